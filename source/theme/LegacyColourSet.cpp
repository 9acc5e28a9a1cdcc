/*
 * Converts themes into a flat, index-addressed colour set and copies part of that set into
 * process-wide colours. A single table, fieldRows, ties each index to its name, theme token, two
 * preset colours and published member, and the lookups and loops here all work from it. A set is
 * either resolved from a theme by deriveLegacyColourSet, or starts from the defaults and has its
 * untouched fields completed by fillDerivedLegacyColours. Neither affects the shared colours until
 * publishColourGlobals is called with the result.
 */
#include "theme/LegacyColourSet.h"

#include "theme/ThemeTokens.h"

#include <algorithm>

namespace qel
{
namespace
{
// Colours are ARGB: defaultValue is what a new set starts with, and naturalFallback belongs to the
// separate preset below. The member pointer lets one loop copy any published field without a
// switch over names.
struct FieldRow
{
    int field;
    std::string_view name;
    std::string_view token;
    std::uint32_t defaultValue;
    std::uint32_t naturalFallback;
    juce::Colour PublishedColours::*published; // null: not published
};

using P = PublishedColours;

// Index order; the width (56) has no row.
const FieldRow fieldRows[] = {
    { 0, "shell.window", "surface.window", 0xff0f0f16, 0xffe1ded4, &P::shellWindow },
    { 1, "shell.card", "surface.card", 0xff191924, 0xffe5e3da, &P::shellCard },
    { 2, "shell.elevated", "surface.elevated", 0xff252535, 0xffe8decd, &P::shellElevated },
    { 3, "shell.border", "border.default", 0xff3a3a4a, 0xff000000, &P::shellBorder },
    { 4, "shell.text", "text.primary", 0xffe8e8f2, 0xff000000, &P::shellText },
    { 5, "shell.textDim", "text.dim", 0xff8a8a9a, 0xff34506c, &P::shellTextDim },
    { 6, "shell.accent", "accent.major", 0xffe0a830, 0xff10a5b4, &P::shellAccent },
    { 7, "shell.accentBass", "status.success", 0xff00e050, 0xff6ca863, &P::shellAccentBass },
    { 8, "shell.accentScale", "status.info", 0xff3b92f0, 0xff3d7cbf, nullptr },
    { 9, "shell.accentAlert", "status.danger", 0xffe04038, 0xfff45c4b, &P::shellAccentAlert },
    { 10, "shell.scrollbarBg", "surface.sunken", 0xff1e1e2a, 0xffe5e3da, &P::shellScrollbarBg },
    { 11, "shell.scrollbarHandle", "scrollbar.thumb", 0xff4a4a5c, 0xff456a90, &P::shellScrollbarHandle },
    { 12, "shell.controlActive", "control.active", 0xffe0a830, 0xfffdc91f, &P::shellControlActive },
    { 13, "shell.controlInactive", "control.background", 0xff191924, 0xffffffff, &P::shellControlInactive },
    { 14, "shell.knobTrack", "border.default", 0xff3a3a4a, 0xff000000, &P::shellKnobTrack },
    { 15, "shell.knob", "knob.arc", 0xffe0a830, 0xff10a5b4, &P::shellKnob },
    { 16, "shell.filterCurve", "filter.curve", 0xffe0a830, 0xff10a5b4, &P::shellFilterCurve },
    { 17, "shell.distortionCurve", "distortion.curve", 0xffe0a830, 0xff10a5b4, &P::shellDistortionCurve },
    { 18, "shell.reverbCurve", "reverb.curve", 0xff6a4fa3, 0xff6a4fa3, &P::shellReverbCurve },
    { 19, "shell.delayCurve", "delay.curve", 0xff10a5b4, 0xff10a5b4, &P::shellDelayCurve },
    { 20, "shell.analogDelayCurve", "analogDelay.curve", 0xffe06030, 0xfff45c4b, &P::shellAnalogDelayCurve },
    { 21, "shell.chorusCurve", "chorus.curve", 0xff5560b8, 0xff666eb1, &P::shellChorusCurve },
    { 22, "shell.compLow", "comp.low", 0xffa2468a, 0xffa2468a, nullptr },
    { 23, "shell.compMid", "comp.mid", 0xff10a5b4, 0xff10a5b4, nullptr },
    { 24, "shell.compHigh", "comp.high", 0xffc8692b, 0xffc8692b, nullptr },
    { 25, "shell.compMono", "comp.mono", 0xff5560b8, 0xff5560b8, nullptr },
    { 26, "shell.controlBorder", "control.border", 0xff3a3a4a, 0xff000000, &P::shellControlBorder },
    { 27, "shell.checkboxFill", "toggle.on", 0xffe0a830, 0xfffdc91f, nullptr },
    { 28, "shell.checkboxMark", "text.onAccent", 0xffffffff, 0xff000000, &P::shellCheckboxMark },
    { 29, "shell.sliderTrack", "slider.track", 0xff191924, 0xfffdc91f, &P::shellSliderTrack },
    { 30, "shell.sliderFill", "slider.fill", 0xffe0a830, 0xff10a5b4, &P::shellSliderFill },
    { 31, "shell.sliderThumb", "slider.thumb", 0xffe0a830, 0xff10a5b4, &P::shellSliderThumb },
    { 32, "piano.gap", "piano.black", 0xff000000, 0xff000000, &P::pianoGap },
    { 33, "piano.whiteKey", "piano.white", 0xffffffff, 0xffffffff, &P::pianoWhiteKey },
    { 34, "piano.blackKey", "piano.black", 0xff000000, 0xff000000, &P::pianoBlackKey },
    { 35, "piano.highlightChord", "piano.highlight", 0xffea4335, 0xff10a5b4, &P::pianoHighlightChord },
    { 36, "piano.highlightBass", "status.success", 0xff0f9d58, 0xff6ca863, &P::pianoHighlightBass },
    { 37, "piano.highlightScale", "status.info", 0xff4285f4, 0xff3d7cbf, &P::pianoHighlightScale },
    { 38, "piano.scaleTone", "status.warning", 0xfffbbc05, 0xffffe55f, &P::pianoScaleTone },
    { 39, "fretboard.background", "fretboard.wood", 0xffffffff, 0xffe1ded4, &P::fretboardBackground },
    { 40, "fretboard.string", "fretboard.string", 0xff000000, 0xff000000, &P::fretboardString },
    { 41, "fretboard.fret", "fretboard.wire", 0xff000000, 0xff456a90, &P::fretboardFret },
    { 42, "fretboard.label", "text.primary", 0xff000000, 0xff000000, &P::fretboardLabel },
    { 43, "fretboard.labelDim", "text.dim", 0xff606060, 0xff34506c, &P::fretboardLabelDim },
    { 44, "fretboard.nut", "border.strong", 0xff000000, 0xff000000, &P::fretboardNut },
    { 45, "fretboard.marker", "fretboard.marker", 0xff787878, 0xff456a90, nullptr },
    { 46, "fretboard.markerDouble", "fretboard.marker", 0xff787878, 0xff456a90, nullptr },
    { 47, "fretboard.chord", "note.active", 0xffea4335, 0xff10a5b4, &P::fretboardChord },
    { 48, "fretboard.root", "status.success", 0xff0f9d58, 0xff6ca863, &P::fretboardRoot },
    { 49, "fretboard.muted", "status.danger", 0xffe04038, 0xfff45c4b, &P::fretboardMuted },
    { 50, "fretboard.open", "status.success", 0xff0f9d58, 0xff6ca863, &P::fretboardOpen },
    { 51, "fretboard.scaleTone", "status.info", 0xff3b92f0, 0xffffe55f, nullptr },
    { 52, "chordCell.fill", "chord.cell", 0xffffffff, 0xffffffff, &P::chordCellFill },
    { 53, "chordCell.outline", "border.default", 0xff000000, 0xff000000, &P::chordCellOutline },
    { 54, "chordCell.selected", "chord.cellActive", 0xffea4335, 0xff10a5b4, nullptr },
    { 55, "chordCell.playBar", "status.success", 0xff0f9d58, 0xff6ca863, &P::chordCellPlayBar },
    { 57, "chordCell.keybindAccent", "accent.major", 0xffe0a830, 0xff10a5b4, &P::chordCellKeybindAccent },
    { 58, "chordDetails.headerBackground", "surface.window", 0xffffffff, 0xffe1ded4, nullptr },
    { 59, "shell.adsr1Curve", "envelope.1", 0xffe0a830, 0xff6ca863, nullptr },
    { 60, "shell.adsr2Curve", "envelope.2", 0xff3b92f0, 0xff10a5b4, nullptr },
    { 61, "shell.adsr3Curve", "envelope.3", 0xff00e050, 0xff3d7cbf, nullptr },
    { 62, "shell.adsr4Curve", "envelope.4", 0xffe04038, 0xff34506c, nullptr },
};

// Searches by index instead of subscripting, because the gap at 56 shifts later rows: field 57 is
// at position 56. Returns null for 56 and for any index outside the table.
const FieldRow* rowOfField (int field)
{
    for (const auto& row : fieldRows)
        if (row.field == field)
            return &row;
    return nullptr;
}

// The single shared instance, created on first use. Callers outside get const access through
// published(), so publishColourGlobals is the only writer. No lock is taken, so publish on the
// thread that reads the colours.
PublishedColours& mutablePublished()
{
    static PublishedColours colours;
    return colours;
}
} // namespace

// Slot 56 has no row and therefore stays transparent black, while every other slot takes its row's
// default. fillDerivedLegacyColours relies on these values to recognise untouched fields.
LegacyColourSet::LegacyColourSet()
{
    colours.fill (juce::Colour (0x00000000u));
    for (const auto& row : fieldRows)
        colours[(size_t) row.field] = juce::Colour (row.defaultValue);
}

// Every row is overwritten, so none of the table's default colours remain in the result.
LegacyColourSet naturalFallbackLegacyColours()
{
    LegacyColourSet set;
    for (const auto& row : fieldRows)
        set[row.field] = juce::Colour (row.naturalFallback);
    set.chordCellBorderWidth = 1.0f;
    return set;
}

// Built once from the table. The names and tokens are views of string literals, so the rows stay
// valid until the program ends.
const std::vector<LegacyTokenRow>& legacyTokenMap()
{
    static const std::vector<LegacyTokenRow> map = [] {
        std::vector<LegacyTokenRow> rows;
        auto addRange = [&rows] (int first, int last) {
            for (const auto& row : fieldRows)
                if (row.field >= first && row.field <= last)
                    rows.push_back ({ row.name, row.field, row.token });
        };
        // Both ends are inclusive. The envelope fields 59 to 62 are placed right after the first
        // 32 rows, so position 32 holds field 59: use a row's field member, not its position, as
        // the index. The ranges cover all 62 rows once, and a new row outside them would be left
        // out of the map and of deriveLegacyColourSet.
        addRange (0, 31);
        addRange (59, 62);
        addRange (32, 38);
        addRange (39, 51);
        addRange (52, 55);
        addRange (57, 57);
        addRange (58, 58);
        return rows;
    }();
    return map;
}

// The match is exact and case-sensitive. The border width has no row, so no name leads to index
// 56.
std::optional<int> legacyFieldIndex (std::string_view legacyName)
{
    for (const auto& row : fieldRows)
        if (row.name == legacyName)
            return row.field;
    return std::nullopt;
}

// Gives an empty view for index 56 and for unknown indexes.
std::string_view legacyFieldName (int field)
{
    auto* row = rowOfField (field);
    return row != nullptr ? row->name : std::string_view {};
}

// Overwrites every colour, and leaves the border width at its initial 1. Several fields can share
// a token: status.success supplies 7, 36, 48, 50 and 55, so changing it in a theme moves all five.
LegacyColourSet deriveLegacyColourSet (const Theme& theme)
{
    LegacyColourSet set;
    for (const auto& row : legacyTokenMap())
        set[row.field] = ThemeTokens::resolveToken (theme, row.token);
    return set;
}

// Completes a partly specified set in place. Fields listed in namedFields are kept as they are,
// even when their value equals the default; that is why the names are passed in as well as the
// colours.
void fillDerivedLegacyColours (LegacyColourSet& set, const std::vector<juce::String>& namedFields)
{
    using namespace LegacyField;
    const LegacyColourSet defaults;
    // Brightness is the largest of red, green and blue. The default window 0f0f16 gives 22 / 255,
    // about 0.09, and counts as dark; e1ded4 gives 225 / 255, about 0.88, and counts as light. The
    // window is never a fill target, so the answer holds for the whole function.
    const bool light = set[shellWindow].getBrightness() > 0.52f;

    auto isNamed = [&namedFields] (int field) {
        const auto name = juce::String (std::string (legacyFieldName (field)));
        return std::find (namedFields.begin(), namedFields.end(), name) != namedFields.end();
    };
    // An unnamed field that already differs from its default is also left alone, so a colour
    // assigned by other means survives.
    auto fillable = [&] (int field) { return ! isNamed (field) && set[field] == defaults[field]; };
    auto fill = [&] (int target, juce::Colour source) {
        if (fillable (target))
            set[target] = source;
    };
    // Reads the source at the moment of the call, so a source that is itself filled must come
    // earlier. The source need not have changed: with the default accent, an untouched
    // pianoHighlightChord still goes from ea4335 to e0a830.
    auto fillFrom = [&] (int target, int source) { fill (target, set[source]); };

    const juce::Colour white (0xffffffffu), black (0xff000000u);

    // The light values of these six fields equal their defaults, so only a dark window changes
    // them, taking its colours from the shell.
    fill (fretboardBackground, light ? white : set[shellCard]);
    fill (fretboardLabel, light ? black : set[shellText]);
    fill (fretboardLabelDim, light ? juce::Colour (0xff606060u) : set[shellTextDim]);
    fill (fretboardNut, light ? black : set[shellBorder]);
    fill (fretboardString, light ? black : set[shellText]);
    fill (fretboardFret, light ? black : set[shellBorder].brighter (0.15f));

    // The two keys change together or not at all. Filling just one could set a dark key from here
    // beside a colour chosen for the other, and lose the contrast between them.
    if (fillable (pianoWhiteKey) && fillable (pianoBlackKey))
    {
        set[pianoWhiteKey] = light ? white : juce::Colour (0xff22242au);
        set[pianoBlackKey] = light ? black : juce::Colour (0xff060608u);
    }

    fillFrom (pianoHighlightChord, shellAccent);
    fillFrom (pianoHighlightBass, shellAccentBass);
    fillFrom (pianoHighlightScale, shellAccentScale);
    fillFrom (pianoScaleTone, shellAccentAlert);
    fillFrom (shellScrollbarBg, shellElevated);
    fillFrom (shellScrollbarHandle, shellBorder);
    fillFrom (shellControlBorder, shellBorder);
    fillFrom (shellCheckboxFill, shellAccent);
    fill (shellControlInactive, light ? white : set[shellCard]);
    // Must follow the checkbox fill: an untouched checkbox has just taken the accent, and a named
    // one passes on its own colour. The same order matters for chordCellFill before
    // shellSliderTrack, fretboardMarker before fretboardMarkerDouble, and pianoScaleTone before
    // fretboardScaleTone.
    fillFrom (shellControlActive, shellCheckboxFill);
    fillFrom (shellFilterCurve, shellAccent);
    fillFrom (shellDistortionCurve, shellAccent);
    fillFrom (shellKnobTrack, shellBorder);
    fillFrom (shellKnob, shellAccent);
    fillFrom (chordCellFill, shellCard);
    fillFrom (chordCellOutline, shellBorder);
    fillFrom (chordCellSelected, shellAccent);
    fillFrom (chordCellPlayBar, shellAccentBass);
    fillFrom (shellSliderTrack, chordCellFill);
    fillFrom (shellSliderFill, shellAccent);
    fillFrom (shellSliderThumb, shellAccent);
    fillFrom (chordDetailsHeaderBackground, shellWindow);
    fillFrom (fretboardChord, shellAccent);
    fillFrom (fretboardRoot, shellAccentBass);
    fillFrom (fretboardMuted, shellAccentAlert);
    fillFrom (fretboardOpen, shellAccentBass);
    fillFrom (fretboardMarker, shellTextDim);
    fillFrom (fretboardMarkerDouble, fretboardMarker);
    fillFrom (fretboardScaleTone, pianoScaleTone);
    fillFrom (chordCellKeybindAccent, shellAccent);
    fillFrom (shellAdsr1Curve, shellAccent);
    fillFrom (shellAdsr2Curve, shellAccentScale);
    fillFrom (shellAdsr3Curve, shellAccentBass);
    fillFrom (shellAdsr4Curve, shellAccentAlert);
}

const PublishedColours& published() { return mutablePublished(); }

// Returns a copy of the current colour. Field 6 has a member and gives its colour; field 8 has a
// row but no member and gives nothing, as does 56.
std::optional<juce::Colour> publishedColour (int field)
{
    auto* row = rowOfField (field);
    if (row == nullptr || row->published == nullptr)
        return std::nullopt;
    return mutablePublished().*(row->published);
}

int publishedColourCount()
{
    // Counted from the table, so it follows any edit there: 62 rows, 15 of them without a member,
    // give 47.
    return (int) std::count_if (std::begin (fieldRows), std::end (fieldRows),
                                [] (const FieldRow& row) { return row.published != nullptr; });
}

// Overwrites the shared instance in place, so references obtained earlier from published() show
// the new colours. The border width and the unpublished fields are not carried over, and nothing
// is repainted here.
void publishColourGlobals (const LegacyColourSet& set)
{
    auto& target = mutablePublished();
    for (const auto& row : fieldRows)
        if (row.published != nullptr)
            target.*(row.published) = set[row.field];
}
} // namespace qel

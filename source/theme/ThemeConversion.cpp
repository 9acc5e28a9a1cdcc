/*
 * Turns theme objects in the older layouts into ramps, token overrides and warnings, then hands
 * them to palette building. Control enters at convertOlderTheme, and readOlderThemeFamilies picks
 * one of three routes by version and by whether a "shell" member exists. The two flat layouts are
 * read into a LegacyColourSet, whose colours become both ramps and overrides; the later layout
 * reads ramps and overrides directly and derives the ramps it was not given. A FamilyTheme passed
 * by reference collects the results, and its id must be set first because the warnings quote it.
 * Reads start from default colours and replace only what they can read, so the order of reads
 * decides which member wins.
 */
#include "theme/ThemeConversion.h"

#include "theme/PaletteBuilder.h"
#include "theme/ThemeLibrary.h"
#include "theme/ThemeTokens.h"

namespace qel
{
namespace
{
namespace F = LegacyField;

// Arrays count as objects without members.
bool objectLike (const juce::var& value) { return value.isObject() || value.isArray(); }

void readField (const juce::var& object, const char* member, LegacyColourSet& set, int field)
{
    // The field's current value is the fallback, so a missing or malformed member changes nothing.
    // This lets callers read several members into one field, with the last readable one winning.
    set[field] = readColourProperty (object, member, set[field]);
}

// A version-3 member: recorded as present whatever it holds, read when it is a colour.
void readPresentField (const juce::var& object, const char* member, LegacyColourSet& set, int field,
                       LegacyNameSet& presentKeys)
{
    // A JSON null counts as absent here, so it is neither recorded nor read.
    if (! hasJsonMember (object, member))
        return;
    // Recorded under the field's full legacy name, not the short member name, because
    // recordLegacyOverrides looks keys up by the names in the token map.
    presentKeys.insert (juce::String (std::string (legacyFieldName (field))));
    readField (object, member, set, field);
}

juce::Colour fieldColour (const LegacyColourSet& set, std::string_view name)
{
    // The lookup result is dereferenced unchecked, so the name must be one that legacyFieldIndex
    // knows. The names passed in come from the fixed lists in familiesFromLegacyColours; a
    // misspelt entry there would fail here.
    return set[*legacyFieldIndex (name)];
}
} // namespace

// Reads the layout that keeps its colours under "colors", "piano" and "fretboard". Those members
// cover only part of the set, so the rest is copied from related shell colours or filled in by
// fillDerivedLegacyColours. A missing group leaves its fields at their defaults.
LegacyColourSet readLegacyColors (const juce::var& theme)
{
    LegacyColourSet set;
    const auto colors = theme["colors"];
    const std::pair<const char*, int> colorMembers[] = {
        { "surfaceDarkest", F::shellWindow },
        { "surfaceCard", F::shellCard },
        { "surfaceElevated", F::shellElevated },
        { "surfaceBorder", F::shellBorder },
        { "textPrimary", F::shellText },
        { "textDim", F::shellTextDim },
        { "accentAmber", F::shellAccent },
        { "accentGreen", F::shellAccentBass },
        { "accentBlue", F::shellAccentScale },
        { "accentRed", F::shellAccentAlert },
    };
    for (const auto& [member, field] : colorMembers)
        readField (colors, member, set, field);

    const auto piano = theme["piano"];
    // An untouched set, kept to tell whether a read changed a field.
    const LegacyColourSet defaults;
    readField (piano, "gap", set, F::pianoGap);
    readField (piano, "naturalKey", set, F::pianoWhiteKey);
    // "naturalKey" takes precedence over "whiteKey". The second name is consulted only while the
    // field still equals its default, which is also the case when "naturalKey" spells out exactly
    // that default.
    if (set[F::pianoWhiteKey] == defaults[F::pianoWhiteKey])
        readField (piano, "whiteKey", set, F::pianoWhiteKey);
    readField (piano, "blackKey", set, F::pianoBlackKey);
    readField (piano, "highlightChord", set, F::pianoHighlightChord);
    readField (piano, "highlightBass", set, F::pianoHighlightBass);
    readField (piano, "highlightScale", set, F::pianoHighlightScale);
    readField (piano, "scaleTone", set, F::pianoScaleTone);

    const auto fretboard = theme["fretboard"];
    readField (fretboard, "wood", set, F::fretboardBackground);
    readField (fretboard, "string", set, F::fretboardString);
    readField (fretboard, "fret", set, F::fretboardFret);

    // This layout has no members for these fields, so they follow the shell colours. The copies
    // must come after the "colors" reads, or they would pick up defaults instead of the theme's
    // own values.
    set[F::chordCellFill] = set[F::shellCard];
    set[F::chordCellOutline] = set[F::shellBorder];
    set[F::chordCellSelected] = set[F::shellAccent];
    set[F::chordCellPlayBar] = set[F::shellAccentBass];
    set[F::fretboardChord] = set[F::shellAccent];
    set[F::fretboardRoot] = set[F::shellAccentBass];
    set[F::fretboardMuted] = set[F::shellAccentAlert];
    set[F::fretboardOpen] = set[F::shellAccentBass];
    set[F::fretboardMarker] = set[F::shellTextDim];

    // Runs last because it works from the fields filled above. The empty list says that no field
    // is recorded as given by the theme, unlike in readShellColours, which passes the names it
    // found.
    fillDerivedLegacyColours (set, {});
    return set;
}

void legacyShortKeyMap (const juce::var& shell, LegacyColourSet& set, LegacyNameSet& presentKeys)
{
    // One row per shell field. A row with an olderName accepts two spellings of the same member,
    // and both are recorded under the same field.
    struct Member
    {
        const char* name;
        int field;
        const char* olderName;
    };
    static const Member members[] = {
        { "window", F::shellWindow, nullptr },
        { "card", F::shellCard, nullptr },
        { "elevated", F::shellElevated, nullptr },
        { "border", F::shellBorder, nullptr },
        { "text", F::shellText, nullptr },
        { "textDim", F::shellTextDim, nullptr },
        { "accent", F::shellAccent, nullptr },
        { "accentBass", F::shellAccentBass, "accentGreen" },
        { "accentScale", F::shellAccentScale, "accentBlue" },
        { "accentAlert", F::shellAccentAlert, "accentRed" },
        { "scrollbarBg", F::shellScrollbarBg, nullptr },
        { "scrollbarHandle", F::shellScrollbarHandle, nullptr },
        { "controlActive", F::shellControlActive, nullptr },
        { "controlInactive", F::shellControlInactive, nullptr },
        { "knobTrack", F::shellKnobTrack, nullptr },
        { "knob", F::shellKnob, nullptr },
        { "filterCurve", F::shellFilterCurve, nullptr },
        { "distortionCurve", F::shellDistortionCurve, nullptr },
        { "reverbCurve", F::shellReverbCurve, nullptr },
        { "delayCurve", F::shellDelayCurve, nullptr },
        { "analogDelayCurve", F::shellAnalogDelayCurve, nullptr },
        { "chorusCurve", F::shellChorusCurve, nullptr },
        { "compLow", F::shellCompLow, nullptr },
        { "compMid", F::shellCompMid, nullptr },
        { "compHigh", F::shellCompHigh, nullptr },
        { "compMono", F::shellCompMono, nullptr },
        { "controlBorder", F::shellControlBorder, nullptr },
        { "checkboxFill", F::shellCheckboxFill, nullptr },
        { "checkboxMark", F::shellCheckboxMark, nullptr },
        { "sliderTrack", F::shellSliderTrack, nullptr },
        { "sliderFill", F::shellSliderFill, nullptr },
        { "sliderThumb", F::shellSliderThumb, nullptr },
        { "adsr1Curve", F::shellAdsr1Curve, nullptr },
        { "adsr2Curve", F::shellAdsr2Curve, nullptr },
        { "adsr3Curve", F::shellAdsr3Curve, nullptr },
        { "adsr4Curve", F::shellAdsr4Curve, nullptr },
    };
    if (! shell.isObject())
        return;
    for (const auto& m : members)
    {
        // The older spelling is read first so that the newer one overrides it. With "accentGreen"
        // 112233 and "accentBass" 445566 the field ends as 445566; if "accentBass" is malformed,
        // 112233 stays.
        if (m.olderName != nullptr)
            readPresentField (shell, m.olderName, set, m.field, presentKeys);
        readPresentField (shell, m.name, set, m.field, presentKeys);
    }
}

// Reads the layout grouped by "shell", "piano", "fretboard", "chordCell" and "chordDetails".
// Besides the colours it tracks which fields the theme named, so that later steps can tell a given
// colour from a default. presentKeysOut may be null when the caller needs only the colours.
LegacyColourSet readShellColours (const juce::var& theme, LegacyNameSet* presentKeysOut)
{
    LegacyColourSet set;
    LegacyNameSet presentKeys;
    legacyShortKeyMap (theme["shell"], set, presentKeys);

    auto readGroup = [&] (const char* object, std::initializer_list<std::pair<const char*, int>> members) {
        const auto value = theme[object];
        // A group that is missing or of another type is skipped whole: its fields keep their
        // defaults and are not recorded as present.
        if (! value.isObject())
            return;
        for (const auto& [member, field] : members)
            readPresentField (value, member, set, field, presentKeys);
    };
    readGroup ("piano", { { "gap", F::pianoGap },
                          { "whiteKey", F::pianoWhiteKey },
                          { "blackKey", F::pianoBlackKey },
                          { "highlightChord", F::pianoHighlightChord },
                          { "highlightBass", F::pianoHighlightBass },
                          { "highlightScale", F::pianoHighlightScale },
                          { "scaleTone", F::pianoScaleTone } });
    readGroup ("fretboard", { { "background", F::fretboardBackground },
                              { "string", F::fretboardString },
                              { "fret", F::fretboardFret },
                              { "label", F::fretboardLabel },
                              { "labelDim", F::fretboardLabelDim },
                              { "nut", F::fretboardNut },
                              { "marker", F::fretboardMarker },
                              { "markerDouble", F::fretboardMarkerDouble },
                              { "chord", F::fretboardChord },
                              { "root", F::fretboardRoot },
                              { "muted", F::fretboardMuted },
                              { "open", F::fretboardOpen },
                              { "scaleTone", F::fretboardScaleTone } });
    readGroup ("chordCell", { { "fill", F::chordCellFill },
                              { "outline", F::chordCellOutline },
                              { "selected", F::chordCellSelected },
                              { "playBar", F::chordCellPlayBar },
                              { "keybindAccent", F::chordCellKeybindAccent } });
    // The border width is a number, not a colour, so it bypasses readGroup and does not appear
    // among the present keys.
    if (const auto chordCell = theme["chordCell"]; chordCell.isObject() && hasJsonMember (chordCell, "borderWidth"))
        set.chordCellBorderWidth = (float) jsonNumber (chordCell["borderWidth"]);
    readGroup ("chordDetails", { { "headerBackground", F::chordDetailsHeaderBackground } });

    // The names found go along so that the derivation knows which fields the theme gave. It must
    // follow all the group reads, or the list would be incomplete.
    fillDerivedLegacyColours (set, std::vector<juce::String> (presentKeys.begin(), presentKeys.end()));
    if (presentKeysOut != nullptr)
        *presentKeysOut = presentKeys;
    return set;
}

// Builds ramps from a legacy set by collecting, for each of ten families, the colours that used to
// play its part and passing them to rampFromMostSaturated. A field may appear in several lists, so
// one legacy colour can feed several families.
FamilyRamps familiesFromLegacyColours (const LegacyColourSet& set)
{
    // The position in this array is the family index, so the order must match that of the family
    // table. Reordering either one alone would give families each other's colours.
    static const std::vector<std::string_view> fields[10] = {
        { "shell.window", "shell.scrollbarBg", "shell.card", "shell.elevated", "shell.border", "shell.textDim", "shell.text" },
        { "shell.accent", "shell.controlActive", "shell.knob", "shell.sliderFill", "shell.checkboxFill", "shell.filterCurve" },
        { "shell.accentScale" },
        { "shell.accentAlert" },
        { "shell.accentScale", "piano.highlightScale", "fretboard.scaleTone" },
        { "shell.textDim", "shell.scrollbarHandle", "shell.border" },
        { "shell.accentBass", "fretboard.open", "piano.highlightBass" },
        { "piano.scaleTone" },
        { "shell.accentAlert", "piano.highlightChord", "fretboard.chord", "fretboard.muted" },
        { "shell.accentScale", "piano.highlightScale" },
    };
    // Starts from the default seeds because the loop writes only indices 0 to 9; a family beyond
    // those would keep its seed.
    auto families = defaultFamilySeeds();
    for (size_t f = 0; f < 10; ++f)
    {
        std::vector<juce::Colour> colours;
        for (auto name : fields[f])
            colours.push_back (fieldColour (set, name));
        families[f] = rampFromMostSaturated (colours);
    }
    return families;
}

// Keeps the look of a flat theme: ramps come from its colours, and each mapped field listed in
// presentKeys is also pinned as an override on its token. Fields not listed get no override, so
// their tokens follow the ramps.
void recordLegacyOverrides (const LegacyColourSet& set, const LegacyNameSet& presentKeys, FamilyTheme& theme)
{
    theme.families = familiesFromLegacyColours (set);
    for (const auto& row : legacyTokenMap())
    {
        const juce::String name (std::string (row.legacyName));
        if (presentKeys.count (name) == 0)
            continue;
        const auto colour = set[row.field];
        // Alpha zero stands for "no colour" throughout this conversion, so a fully transparent
        // value leads to a warning rather than an override. emplace does not replace, so if a
        // token already has an override, the earlier one stays.
        if (colour.getAlpha() != 0)
            theme.overrides.emplace (std::string (row.token), colour);
        else
            theme.warnings.push_back ("theme '" + theme.id + "': field '" + name
                                      + "' is not a valid colour; no override recorded");
    }
    reportUnmappedLegacyFields (theme);
}

void reportUnmappedLegacyFields (FamilyTheme& theme)
{
    static const juce::StringArray legacyFieldsWithoutToken { "chordCellBorderWidth (float, not a colour)" };
    // Added on each call, whether or not the theme gave a border width.
    theme.warnings.push_back ("theme '" + theme.id + "': no canonical token for " + legacyFieldsWithoutToken.joinIntoString (", ")
                              + "; left at defaults");
}

void addBaseFamilyWarning (FamilyTheme& theme, const juce::String& key, const juce::String& message)
{
    theme.warnings.push_back ("theme '" + theme.id + "' base." + key + ": " + message);
}

// Replaces one family's ramp with the entries of a JSON array and fills the gaps from their
// neighbours. When nothing usable is given, the ramp already in theme.families stays, so the
// caller must have put a derived one there beforehand.
void readFamilyRamp (const juce::var& value, int family, FamilyTheme& theme)
{
    const juce::String key (std::string (colourFamilyTable()[(size_t) family].key));
    if (value.isVoid())
        return;
    const auto* array = value.getArray();
    if (array == nullptr)
    {
        addBaseFamilyWarning (theme, key, "value is not an array; keeping the derived ramp");
        return;
    }
    if (array->size() > familyRampSize)
        addBaseFamilyWarning (theme, key, "more than 12 entries; using the first 12");

    // An empty optional marks a gap, either an entry that did not parse or one past the end of a
    // short array. Only the first kind gets a warning of its own; the second shows up in the count
    // of the partial-ramp warning.
    std::array<std::optional<juce::Colour>, familyRampSize> entries;
    int filled = 0;
    for (int i = 0; i < std::min (array->size(), familyRampSize); ++i)
    {
        const auto colour = parseHexColour (array->getReference (i).toString());
        if (colour.getAlpha() != 0)
        {
            entries[(size_t) i] = colour;
            ++filled;
        }
        else
        {
            addBaseFamilyWarning (theme, key, "entry " + juce::String (i) + " is not a colour; interpolating over it");
        }
    }
    // This return also guards the filling below: with at least one entry present, each gap has a
    // neighbour on one side or the other.
    if (filled == 0)
    {
        addBaseFamilyWarning (theme, key, "no usable entries; keeping the derived ramp");
        return;
    }
    if (filled < familyRampSize)
        addBaseFamilyWarning (theme, key, "partial ramp (" + juce::String (filled) + "/12 entries); gaps interpolated");

    auto& ramp = theme.families[(size_t) family];
    for (int k = 0; k < familyRampSize; ++k)
    {
        if (entries[(size_t) k])
        {
            ramp[(size_t) k] = *entries[(size_t) k];
            continue;
        }
        // Finds the nearest given entry on each side. The search looks at entries, not at ramp, so
        // colours filled in for earlier gaps never serve as sources for later ones.
        int lo = -1, hi = -1;
        for (int i = k - 1; i >= 0 && lo < 0; --i)
            if (entries[(size_t) i])
                lo = i;
        for (int i = k + 1; i < familyRampSize && hi < 0; ++i)
            if (entries[(size_t) i])
                hi = i;
        // A gap before the first given entry or after the last copies that entry; one between two
        // is mixed by distance. With entries only at 0 and 4, index 1 mixes them at (1 - 0) / (4 -
        // 0) = 0.25, and index 7 copies entry 4.
        if (lo < 0)
            ramp[(size_t) k] = *entries[(size_t) hi];
        else if (hi < 0)
            ramp[(size_t) k] = *entries[(size_t) lo];
        else
            ramp[(size_t) k] = mixColours (*entries[(size_t) lo], *entries[(size_t) hi], (float) (k - lo) / (float) (hi - lo));
    }
}

void readTokenOverrides (const juce::var& value, FamilyTheme& theme)
{
    if (value.isVoid())
        return;
    if (! objectLike (value))
    {
        theme.warnings.push_back ("theme '" + theme.id + "': overrides is not an object; ignored");
        return;
    }
    // An array gets past the check above but has no members, so it ends here without a warning.
    auto* object = value.getDynamicObject();
    if (object == nullptr)
        return;
    for (const auto& member : object->getProperties())
    {
        const auto name = member.name.toString();
        if (! isKnownToken (name.toStdString()))
        {
            theme.warnings.push_back ("theme '" + theme.id + "': unknown override token '" + name + "' skipped");
            continue;
        }
        const auto colour = parseHexColour (member.value.toString());
        // Assigning replaces an override the token already has, whereas recordLegacyOverrides
        // keeps the earlier one.
        if (colour.getAlpha() != 0)
            theme.overrides.insert_or_assign (name.toStdString(), colour);
        else
            theme.warnings.push_back ("theme '" + theme.id + "': override '" + name + "' is not a valid colour; skipped");
    }
}

// Runs the token rules backwards into the legacy layout, so that familiesFromLegacyColours can
// make ramps from the result. Fields without a row in the token map keep their defaults, and where
// rows share a field the last one counts.
LegacyColourSet deriveLegacyColourSetFromRules (const FamilyTheme& theme)
{
    LegacyColourSet set;
    for (const auto& row : legacyTokenMap())
        set[row.field] = deriveTokenColour (theme, row.token);
    return set;
}

// Works in two passes. The first gives each family a provisional ramp from the legacy colours,
// then lays the theme's own ramps and overrides on top. The second derives colours from that
// mixture and rebuilds the families the theme did not give. reportMissing governs only the
// warnings about missing and unknown families; malformed values are reported either way.
void convertFamilyTheme (const juce::var& themeObject, FamilyTheme& theme, bool reportMissing)
{
    theme.families = familiesFromLegacyColours (readShellColours (themeObject, nullptr));

    std::array<bool, familyCount> given {};
    const auto base = themeObject["base"];
    if (objectLike (base))
    {
        auto* object = base.getDynamicObject();
        const auto& table = colourFamilyTable();
        for (int f = 0; f < familyCount; ++f)
        {
            const juce::Identifier key (juce::String (std::string (table[(size_t) f].key)));
            // An array as "base" has no members, so each family then counts as missing.
            if (object == nullptr || ! hasJsonMember (base, key))
            {
                if (reportMissing)
                    addBaseFamilyWarning (theme, key.toString(), "family missing; derived ramp used");
                continue;
            }
            readFamilyRamp (object->getProperty (key), f, theme);
            // Set even when readFamilyRamp rejected the value. Such a family keeps its provisional
            // ramp and is left out of the second pass.
            given[(size_t) f] = true;
        }
        if (reportMissing && object != nullptr)
            for (const auto& member : object->getProperties())
            {
                const auto name = member.name.toString().toStdString();
                const bool known = std::any_of (table.begin(), table.end(), [&name] (const ColourFamilyInfo& info) {
                    return info.key == name;
                });
                if (! known)
                    addBaseFamilyWarning (theme, member.name.toString(), "unknown family ignored");
            }
    }
    else if (! base.isVoid())
    {
        theme.warnings.push_back ("theme '" + theme.id + "': base is not an object; derived ramps used");
    }

    // Overrides are read before the second pass, so the theme that deriveTokenColour receives
    // already holds them.
    readTokenOverrides (themeObject["overrides"], theme);

    // The whole derived set is computed before the loop changes any family, so the replacements
    // cannot influence one another.
    const auto derived = familiesFromLegacyColours (deriveLegacyColourSetFromRules (theme));
    for (int f = 0; f < familyCount; ++f)
        if (! given[(size_t) f])
            theme.families[(size_t) f] = derived[(size_t) f];
}

FamilyTheme readOlderThemeFamilies (const juce::var& themeObject, int version, const juce::String& id,
                                    const juce::String& name)
{
    FamilyTheme family;
    // Set before any reading starts, since the warnings are built from theme.id as they are added.
    family.id = id;
    family.name = name;
    if (version >= 4)
    {
        // Only version 5 reports missing and unknown families; version 4 passes over them
        // silently.
        convertFamilyTheme (themeObject, family, version == 5);
    }
    else if (version == 3 && hasJsonMember (themeObject, "shell"))
    {
        LegacyNameSet presentKeys;
        const auto set = readShellColours (themeObject, &presentKeys);
        recordLegacyOverrides (set, presentKeys, family);
    }
    else
    {
        // Catches version 2 and also version 3 themes without a "shell" member. The mapped fields
        // are all marked present, so each one with a visible colour becomes an override, even
        // where its value is a default or was copied from a shell colour.
        LegacyNameSet presentKeys;
        for (const auto& row : legacyTokenMap())
            presentKeys.insert (juce::String (std::string (row.legacyName)));
        recordLegacyOverrides (readLegacyColors (themeObject), presentKeys, family);
    }
    return family;
}

// An empty result makes parseThemeLibrary refuse the whole library, not just this theme.
std::optional<Theme> convertOlderTheme (const juce::var& themeObject, int version, const juce::String& id,
                                        const juce::String& name)
{
    return buildPaletteFromColours (readOlderThemeFamilies (themeObject, version, id, name));
}
} // namespace qel

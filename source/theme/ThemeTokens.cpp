/*
 * Holds the token vocabulary with its default bindings, and the registry that turns a working
 * theme into one finished colour per token. Each setter that accepts its input changes the working
 * theme and then resolves the whole vocabulary again, after which the listeners are told. Drawing
 * code reads the finished map and does no palette work. Token names, groups, defaults and
 * resolution order come from a single row table, so a new token is added there and the lookup
 * tables follow from it.
 */
#include "theme/ThemeTokens.h"

namespace qel
{
namespace
{
// One vocabulary entry. The group indexes the headings in tokenGroupName, while slot, variant and
// alpha form the default binding. The views refer to string literals, which live as long as the
// program, so other tables may copy the views without copying the text.
struct TokenRow
{
    std::string_view name;
    std::string_view label;
    int group;
    int slot;
    PaletteVariant variant;
    float alpha;
};

constexpr auto D = PaletteVariant::dark;
constexpr auto B = PaletteVariant::base;
constexpr auto L = PaletteVariant::light;

// Vocabulary in resolution and presentation order, with each token's default binding.
const TokenRow tokenRows[] = {
    // Surface
    { "surface.window", "Window", 0, 0, B, 1.0f },
    { "surface.card", "Card", 0, 1, B, 1.0f },
    { "surface.elevated", "Elevated", 0, 2, B, 1.0f },
    { "surface.sunken", "Sunken", 0, 0, D, 1.0f },
    { "surface.overlay", "Overlay scrim", 0, 0, B, 0.72f },
    { "border.default", "Border", 0, 3, B, 1.0f },
    { "border.strong", "Border strong", 0, 3, L, 1.0f },
    { "divider", "Divider", 0, 3, D, 1.0f },
    { "shadow", "Shadow", 0, 0, D, 0.55f },
    // Text
    { "text.primary", "Text", 1, 4, B, 1.0f },
    { "text.secondary", "Text secondary", 1, 4, D, 1.0f },
    { "text.dim", "Text dim", 1, 5, B, 1.0f },
    { "text.disabled", "Text disabled", 1, 5, D, 1.0f },
    { "text.onAccent", "Text on accent", 1, 0, B, 1.0f },
    { "text.onActive", "Text on active", 1, 0, B, 1.0f },
    { "text.link", "Link", 1, 6, B, 1.0f },
    // Accent
    { "accent.major", "Accent", 2, 6, B, 1.0f },
    { "accent.majorHover", "Accent hover", 2, 6, L, 1.0f },
    { "accent.majorPressed", "Accent pressed", 2, 6, D, 1.0f },
    { "accent.majorSubtle", "Accent subtle", 2, 6, B, 0.22f },
    { "accent.minor", "Accent minor", 2, 7, B, 1.0f },
    { "accent.minorHover", "Accent minor hover", 2, 7, L, 1.0f },
    { "accent.minorPressed", "Accent minor pressed", 2, 7, D, 1.0f },
    { "accent.minorSubtle", "Accent minor subtle", 2, 7, B, 0.22f },
    { "accent.neutral", "Accent neutral", 2, 3, B, 1.0f },
    { "accent.neutralHover", "Accent neutral hover", 2, 3, L, 1.0f },
    { "accent.neutralPressed", "Accent neutral pressed", 2, 3, D, 1.0f },
    { "accent.neutralSubtle", "Accent neutral subtle", 2, 3, B, 0.22f },
    // Control
    { "control.background", "Control background", 3, 2, B, 1.0f },
    { "control.border", "Control border", 3, 3, B, 1.0f },
    { "control.active", "Control active", 3, 6, B, 1.0f },
    { "control.disabled", "Control disabled", 3, 1, B, 1.0f },
    { "control.focus", "Control focus", 3, 6, B, 1.0f },
    { "slider.track", "Slider track", 3, 0, B, 1.0f },
    { "slider.fill", "Slider fill", 3, 6, B, 1.0f },
    { "slider.thumb", "Slider thumb", 3, 6, L, 1.0f },
    { "knob.fill", "Knob fill", 3, 6, B, 1.0f },
    { "knob.arc", "Knob arc", 3, 6, B, 1.0f },
    { "toggle.on", "Toggle on", 3, 6, B, 1.0f },
    { "toggle.off", "Toggle off", 3, 2, B, 1.0f },
    { "combo.background", "Combo background", 3, 2, B, 1.0f },
    { "combo.backgroundActive", "Combo background active", 3, 6, B, 1.0f },
    { "textEditor.background", "Text editor background", 3, 2, B, 1.0f },
    { "textEditor.outline", "Text editor outline", 3, 3, B, 1.0f },
    { "textEditor.backgroundActive", "Text editor background active", 3, 6, B, 1.0f },
    { "scrollbar.thumb", "Scrollbar thumb", 3, 3, L, 1.0f },
    // Status
    { "status.success", "Success", 4, 10, B, 1.0f },
    { "status.warning", "Warning", 4, 11, B, 1.0f },
    { "status.danger", "Danger", 4, 12, B, 1.0f },
    { "status.info", "Info", 4, 13, B, 1.0f },
    // Data
    { "graph.grid", "Graph grid", 5, 3, D, 1.0f },
    { "graph.curve", "Graph curve", 5, 6, B, 1.0f },
    { "filter.curve", "Filter curve", 5, 6, B, 1.0f },
    { "distortion.curve", "Distortion curve", 5, 6, B, 1.0f },
    { "reverb.curve", "Reverb curve", 5, 14, B, 1.0f },
    { "delay.curve", "Delay curve", 5, 9, B, 1.0f },
    { "analogDelay.curve", "Analog delay curve", 5, 8, B, 1.0f },
    { "chorus.curve", "Chorus curve", 5, 13, B, 1.0f },
    { "comp.low", "Comp low band", 5, 14, B, 1.0f },
    { "comp.mid", "Comp mid band", 5, 9, B, 1.0f },
    { "comp.high", "Comp high band", 5, 2, B, 1.0f },
    { "comp.mono", "Comp bass mono", 5, 13, B, 1.0f },
    { "envelope.1", "Envelope 1", 5, 6, B, 1.0f },
    { "envelope.2", "Envelope 2", 5, 7, B, 1.0f },
    { "envelope.3", "Envelope 3", 5, 10, B, 1.0f },
    { "envelope.4", "Envelope 4", 5, 12, B, 1.0f },
    { "meter", "Meter", 5, 10, B, 1.0f },
    { "playhead", "Playhead", 5, 6, B, 1.0f },
    // Musical
    { "piano.white", "Piano white key", 6, 4, L, 1.0f },
    { "piano.black", "Piano black key", 6, 0, B, 1.0f },
    { "piano.highlight", "Piano highlight", 6, 6, B, 1.0f },
    { "fretboard.wood", "Fretboard wood", 6, 8, D, 1.0f },
    { "fretboard.wire", "Fretboard fret wire", 6, 3, B, 1.0f },
    { "fretboard.string", "Fretboard string", 6, 8, L, 1.0f },
    { "fretboard.marker", "Fretboard marker", 6, 3, L, 1.0f },
    { "fretboard.scaleDot", "Fretboard scale dot", 6, 13, B, 1.0f },
    { "fretboard.scaleDotRoot", "Fretboard root dot", 6, 13, B, 1.0f },
    { "note.active", "Active note", 6, 6, B, 1.0f },
    { "chord.cell", "Chord cell", 6, 1, B, 1.0f },
    { "chord.cellActive", "Chord cell active", 6, 6, B, 1.0f },
    { "harmony.tonic", "Harmony tonic", 6, 9, B, 1.0f },
    { "harmony.predominant", "Harmony predominant", 6, 11, B, 1.0f },
    { "harmony.dominant", "Harmony dominant", 6, 12, B, 1.0f },
    { "harmony.outside", "Harmony outside key", 6, 14, B, 1.0f },
    { "harmony.mediant", "Harmony mediant", 6, 13, B, 1.0f },
    { "harmony.smooth", "Harmony smooth motion", 6, 9, L, 1.0f },
    // Instrument
    { "cell.idle", "Step cell idle", 7, 1, B, 1.0f },
    { "cell.beat", "Step cell beat", 7, 6, B, 1.0f },
    { "cell.active", "Step cell active", 7, 6, L, 1.0f },
    { "cell.hover", "Step cell hover", 7, 2, B, 1.0f },
    { "pad.idle", "Pad idle", 7, 1, B, 1.0f },
    { "pad.active", "Pad active", 7, 6, B, 1.0f },
    { "pad.triggered", "Pad triggered", 7, 6, L, 1.0f },
    { "pad.muted", "Pad muted", 7, 12, B, 1.0f },
    { "pad.solo", "Pad solo", 7, 11, B, 1.0f },
    { "mixer.channel", "Mixer channel", 7, 1, B, 1.0f },
    { "mixer.strip", "Mixer strip", 7, 2, B, 1.0f },
    { "mixer.fader", "Mixer fader", 7, 6, B, 1.0f },
    // Series
    { "series.0", "Series 1", 8, 6, B, 1.0f },
    { "series.1", "Series 2", 8, 7, B, 1.0f },
    { "series.2", "Series 3", 8, 9, B, 1.0f },
    { "series.3", "Series 4", 8, 14, B, 1.0f },
    { "series.4", "Series 5", 8, 15, B, 1.0f },
    { "series.5", "Series 6", 8, 8, B, 1.0f },
    { "series.6", "Series 7", 8, 12, B, 1.0f },
    { "series.7", "Series 8", 8, 10, B, 1.0f },
    // Modulation
    { "mod.env.1", "ADSR 1", 9, 15, B, 1.0f },
    { "mod.env.2", "ADSR 2", 9, 12, B, 1.0f },
    { "mod.env.3", "ADSR 3", 9, 10, B, 1.0f },
    { "mod.env.4", "ADSR 4", 9, 12, L, 1.0f },
    { "mod.lfo.1", "LFO A", 9, 6, D, 1.0f },
    { "mod.lfo.2", "LFO B", 9, 10, L, 1.0f },
};

// Built on the first call and then shared. The transparent comparator lets a string_view be looked
// up without building a std::string. If two rows had the same name, emplace would keep the binding
// of the first.
const std::map<std::string, TokenAssignment, std::less<>>& defaultAssignmentTable()
{
    static const auto table = [] {
        std::map<std::string, TokenAssignment, std::less<>> map;
        for (const auto& row : tokenRows)
            map.emplace (std::string (row.name), TokenAssignment { row.slot, row.variant, row.alpha });
        return map;
    }();
    return table;
}

// Kept because resolveToken needs it for every token without a binding of its own, and would
// otherwise build the palette again each time.
const ThemePalette& sharedDefaultPalette()
{
    static const ThemePalette palette = defaultPalette();
    return palette;
}
} // namespace

// The limit of 10 must match the number of headings: a new group needs both a heading here and a
// higher limit, or its rows appear under "Tokens".
juce::String tokenGroupName (int group)
{
    static const char* const names[] = { "Surface", "Text", "Accent", "Control", "Status",
                                         "Data", "Musical", "Instrument", "Series", "Modulation" };
    return group >= 0 && group < 10 ? juce::String (names[group]) : juce::String ("Tokens");
}

// Keeps the order of the rows, which is also the order in which resolveAll works and the one
// callers see.
const std::vector<TokenInfo>& ThemeTokens::getTokenTable()
{
    static const std::vector<TokenInfo> table = [] {
        std::vector<TokenInfo> rows;
        for (const auto& row : tokenRows)
            rows.push_back ({ row.name, row.label, row.group });
        return rows;
    }();
    return table;
}

bool isKnownToken (std::string_view token)
{
    for (const auto& row : ThemeTokens::getTokenTable())
        if (row.name == token)
            return true;
    return false;
}

// The lookup is exact and case-sensitive. Callers can tell an unknown name from a real binding by
// its negative slot.
TokenAssignment getDefaultAssignment (std::string_view token)
{
    const auto& table = defaultAssignmentTable();
    auto it = table.find (token);
    return it != table.end() ? it->second : TokenAssignment {};
}

ThemeTokens& ThemeTokens::getInstance()
{
    static ThemeTokens instance;
    return instance;
}

// Resolves a built-in theme at once, so colours can be read before any setTheme call. No listener
// can be registered yet, so the notification inside resolveAll reaches nobody and cannot call back
// into getInstance while the instance is still being constructed.
ThemeTokens::ThemeTokens()
{
    Theme builtIn;
    builtIn.id = "default";
    builtIn.name = "Default";
    builtIn.palette = defaultPalette();
    workingTheme = builtIn;
    resolveAll();
}

// Only a map lookup. The map has an entry for each vocabulary name once the constructor is done,
// so the fallback is for names outside it.
juce::Colour ThemeTokens::getColour (std::string_view token) const
{
    auto it = resolved.find (token);
    return it != resolved.end() ? it->second : juce::Colour (0xff000000u);
}

// Replaces palette, assignments and warnings together. The listeners have already run when this
// returns.
void ThemeTokens::setTheme (const Theme& theme)
{
    workingTheme = theme;
    resolveAll();
}

// Keeps the theme's assignments. Only tokens bound by the theme itself can change colour here,
// because the rest resolve over the default palette and not over this one.
void ThemeTokens::setPalette (const ThemePalette& palette)
{
    workingTheme.palette = palette;
    resolveAll();
}

// A binding with a negative slot is stored but treated as no binding, so passing one takes the
// token back to its default colour.
void ThemeTokens::setAssignment (std::string_view token, const TokenAssignment& assignment)
{
    if (! isKnownToken (token))
    {
        // An unknown name leaves a warning in the working theme and changes no colour, so nothing
        // is resolved and no listener runs.
        workingTheme.warnings.push_back ("setAssignment: unknown token '"
                                         + juce::String (std::string (token)) + "' ignored");
        return;
    }
    workingTheme.assignments.insert_or_assign (std::string (token), assignment);
    resolveAll();
}

TokenAssignment ThemeTokens::getEffectiveAssignment (std::string_view token) const
{
    auto it = workingTheme.assignments.find (token);
    // The same slot test as in resolveToken and isCustomised. The three must agree, or the editor
    // would show a binding that is not the one being drawn.
    if (it != workingTheme.assignments.end() && it->second.slot >= 0)
        return it->second;
    return getDefaultAssignment (token);
}

// Compares bindings, not colours. A theme that spells out a token's default, such as slot 6, base,
// alpha 1 for "accent.major", does not count as customised, even though that binding is read from
// the theme's own palette.
bool ThemeTokens::isCustomised (std::string_view token) const
{
    auto it = workingTheme.assignments.find (token);
    if (it == workingTheme.assignments.end() || it->second.slot < 0)
        return false;
    const auto& own = it->second;
    const auto def = getDefaultAssignment (token);
    // A NaN alpha compares unequal and so counts as customised.
    return ! (own.slot == def.slot && own.variant == def.variant && own.alpha == def.alpha);
}

juce::Colour ThemeTokens::resolveToken (const Theme& theme, std::string_view token)
{
    if (! isKnownToken (token))
        return juce::Colour (0xff000000u);

    juce::Colour colour;
    auto it = theme.assignments.find (token);
    // The binding and the palette switch together: a default binding is never laid over the
    // theme's palette.
    if (it != theme.assignments.end() && it->second.slot >= 0)
        colour = resolveAssignment (theme.palette, it->second);
    else
        colour = resolveAssignment (sharedDefaultPalette(), getDefaultAssignment (token));

    // Fully transparent colours become one value, so two of them compare equal whatever their red,
    // green and blue were.
    return colour.getAlpha() == 0 ? juce::Colour (0x00000000u) : colour;
}

// Rebuilds the map even when one assignment changed. Listeners are called last because they may
// read any token, and before the loop ends the map is incomplete.
void ThemeTokens::resolveAll()
{
    resolved.clear();
    for (const auto& row : getTokenTable())
        resolved.insert_or_assign (std::string (row.name), resolveToken (workingTheme, row.name));
    notifyListeners();
}

// Ids count up from 1 and are not handed out again after a removal, so a stale id cannot remove
// someone else's listener. The listener is not called on registration; the caller reads the
// current colours itself.
int ThemeTokens::addListener (std::function<void()> listener)
{
    const int id = nextListenerId++;
    listeners.emplace (id, std::move (listener));
    return id;
}

void ThemeTokens::removeListener (int id) { listeners.erase (id); }

void ThemeTokens::notifyListeners()
{
    // Listeners may add or remove listeners while they run, which could invalidate an iterator
    // over the map. Walking a copy of the ids avoids that. The map is ordered by id, so calls
    // follow the order of registration, and one added during the pass waits for the next change.
    std::vector<int> ids;
    for (const auto& [id, fn] : listeners)
        ids.push_back (id);

    for (int id : ids)
    {
        auto it = listeners.find (id);
        // A listener removed earlier in this pass is no longer found and is skipped. An empty
        // function is skipped too, since calling one throws.
        if (it != listeners.end() && it->second)
            it->second();
    }
}
juce::Colour token (std::string_view name)
{
    return ThemeTokens::getInstance().getColour (name);
}
} // namespace qel

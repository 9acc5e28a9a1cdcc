/*
 * Derives token colours from a set of colour family ramps by means of a rule table. A rule takes a
 * ramp step, or asks the running derivation for other tokens and alters their colours, so
 * resolving one token may recurse through several rules. Each run keeps a cache, the caller's
 * overrides, a stack of tokens in progress and a list of warnings. An override takes the place of
 * a rule and so also reaches the tokens derived from it. Ramps come from seed colours, where zero
 * alpha stands for a colour that is not set.
 */
#include "theme/TokenDerivation.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace qel
{
namespace
{
// The values index both the ramps and colourFamilyTable, so the order must match the first ten
// rows there. The table's rows from hue1 on have no name here.
enum Family
{
    neutral,
    accentMajor,
    accentMinor,
    accentWarm,
    accentCool,
    accentNeutral,
    success,
    warning,
    danger,
    info
};

using RuleFn = std::function<juce::Colour (TokenDerivation&)>;

// The function receives the run as an argument, so one shared table serves every run and holds no
// colours.
struct Rule
{
    std::string_view token;
    RuleFn fn;
};

// This and the builders below return closures that do nothing until a run calls them. They capture
// by value because they outlive the builder call. For a token name only the view is copied, so the
// text must live as long as the static table, as a literal does.
RuleFn stepOf (int family, int s)
{
    return [=] (TokenDerivation& d) { return d.step (family, s); };
}
RuleFn same (std::string_view t)
{
    return [=] (TokenDerivation& d) { return d.resolve (t); };
}
// The base goes through resolve, so overriding "accent.major" also moves "accent.majorHover".
RuleFn lighten (std::string_view t, float a)
{
    return [=] (TokenDerivation& d) { return lightenColour (d.resolve (t), a); };
}
RuleFn darken (std::string_view t, float a)
{
    return [=] (TokenDerivation& d) { return darkenColour (d.resolve (t), a); };
}
RuleFn alphaOver (std::string_view t, float a)
{
    return [=] (TokenDerivation& d) { return withAlphaClamped (d.resolve (t), a); };
}
RuleFn mix (std::string_view from, std::string_view toward, float a)
{
    return [=] (TokenDerivation& d) {
        // Resolved in a statement of its own because the order in which arguments are evaluated is
        // unspecified. This fixes the order in which tokens enter the cache and warnings are
        // listed.
        const auto target = d.resolve (toward);
        return mixColours (d.resolve (from), target, a);
    };
}
// Offers the two ends of the neutral ramp as candidates against the token's colour. In a ramp from
// makeFamilyRamp, step 11 is the brightest and step 0 the darkest.
RuleFn contrastPick (std::string_view t)
{
    return [=] (TokenDerivation& d) { return pickByContrast (d.resolve (t), d.step (neutral, 11), d.step (neutral, 0)); };
}
RuleFn series (int k)
{
    return [=] (TokenDerivation& d) { return seriesColour (d, k); };
}

// A rule may name a token further down, since names are looked up only during a run.
// "text.onActive" asks for "control.active", which asks for "accent.major", which is step 6 of the
// accentMajor ramp. The rules must not form a loop. Their order is the order of
// derivationTokenNames.
const std::vector<Rule>& derivationRuleTable()
{
    static const std::vector<Rule> rules = {
        // Surface
        { "surface.window", stepOf (neutral, 0) },
        { "surface.card", stepOf (neutral, 1) },
        { "surface.elevated", stepOf (neutral, 2) },
        { "surface.sunken", [] (TokenDerivation& d) { return darkenColour (d.step (neutral, 0), 0.25f); } },
        { "surface.overlay", [] (TokenDerivation& d) { return withAlphaClamped (d.step (neutral, 0), 0.72f); } },
        { "border.default", stepOf (neutral, 4) },
        { "border.strong", stepOf (neutral, 6) },
        { "divider", stepOf (neutral, 3) },
        { "shadow", [] (TokenDerivation&) { return withAlphaClamped (juce::Colour (0xff000000u), 0.55f); } },
        // Text
        { "text.primary", contrastPick ("surface.card") },
        { "text.secondary", mix ("text.primary", "surface.card", 0.32f) },
        { "text.dim", mix ("text.primary", "surface.card", 0.55f) },
        { "text.disabled", mix ("text.primary", "surface.card", 0.76f) },
        { "text.onAccent", contrastPick ("accent.major") },
        { "text.onActive", contrastPick ("control.active") },
        { "text.link", same ("accent.major") },
        // Accent
        { "accent.major", stepOf (accentMajor, 6) },
        { "accent.majorHover", lighten ("accent.major", 0.14f) },
        { "accent.majorPressed", darken ("accent.major", 0.2f) },
        { "accent.majorSubtle", alphaOver ("accent.major", 0.22f) },
        { "accent.minor", stepOf (accentMinor, 6) },
        { "accent.minorHover", lighten ("accent.minor", 0.14f) },
        { "accent.minorPressed", darken ("accent.minor", 0.2f) },
        { "accent.minorSubtle", alphaOver ("accent.minor", 0.22f) },
        { "accent.neutral", stepOf (accentNeutral, 6) },
        { "accent.neutralHover", lighten ("accent.neutral", 0.14f) },
        { "accent.neutralPressed", darken ("accent.neutral", 0.2f) },
        { "accent.neutralSubtle", alphaOver ("accent.neutral", 0.22f) },
        // Control
        { "control.background", same ("surface.elevated") },
        { "control.border", same ("border.default") },
        { "control.active", same ("accent.major") },
        { "control.disabled", mix ("control.background", "surface.window", 0.55f) },
        { "control.focus", same ("accent.major") },
        { "slider.track", same ("surface.sunken") },
        { "slider.fill", same ("accent.major") },
        { "slider.thumb", lighten ("accent.major", 0.08f) },
        { "knob.fill", same ("accent.major") },
        { "knob.arc", same ("accent.major") },
        { "toggle.on", same ("accent.major") },
        { "toggle.off", same ("surface.elevated") },
        { "combo.background", same ("control.background") },
        { "combo.backgroundActive", same ("control.active") },
        { "textEditor.background", same ("control.background") },
        { "textEditor.outline", same ("control.border") },
        { "textEditor.backgroundActive", same ("control.active") },
        { "scrollbar.thumb", stepOf (neutral, 5) },
        // Status
        { "status.success", stepOf (success, 4) },
        { "status.warning", stepOf (warning, 4) },
        { "status.danger", stepOf (danger, 4) },
        { "status.info", stepOf (info, 4) },
        // Data
        { "graph.grid", mix ("border.default", "surface.card", 0.55f) },
        { "graph.curve", same ("accent.major") },
        { "filter.curve", same ("accent.major") },
        { "distortion.curve", same ("accent.major") },
        { "reverb.curve", same ("accent.minor") },
        { "delay.curve", same ("accent.major") },
        { "analogDelay.curve", same ("status.danger") },
        { "chorus.curve", same ("accent.minor") },
        { "comp.low", same ("accent.minor") },
        { "comp.mid", same ("accent.major") },
        { "comp.high", same ("status.danger") },
        { "comp.mono", same ("accent.minor") },
        { "envelope.1", same ("accent.major") },
        { "envelope.2", same ("accent.minor") },
        { "envelope.3", same ("status.success") },
        { "envelope.4", same ("status.danger") },
        { "meter", same ("status.success") },
        { "playhead", same ("accent.major") },
        // Musical
        { "piano.white", stepOf (neutral, 10) },
        { "piano.black", stepOf (neutral, 0) },
        { "piano.highlight", same ("accent.major") },
        { "fretboard.wood", stepOf (accentWarm, 1) },
        { "fretboard.wire", stepOf (neutral, 6) },
        { "fretboard.string", stepOf (accentWarm, 7) },
        { "fretboard.marker", stepOf (neutral, 5) },
        { "fretboard.scaleDot", same ("status.info") },
        { "fretboard.scaleDotRoot", same ("status.info") },
        { "note.active", same ("accent.major") },
        { "chord.cell", same ("surface.card") },
        { "chord.cellActive", same ("accent.major") },
        { "harmony.tonic", same ("accent.minor") },
        { "harmony.predominant", same ("status.warning") },
        { "harmony.dominant", same ("status.danger") },
        { "harmony.outside", same ("accent.major") },
        { "harmony.mediant", same ("status.info") },
        { "harmony.smooth", same ("accent.minor") },
        // Instrument
        { "cell.idle", mix ("surface.card", "border.default", 0.3f) },
        { "cell.beat", same ("accent.major") },
        { "cell.active", lighten ("accent.major", 0.18f) },
        { "cell.hover", mix ("surface.elevated", "accent.major", 0.3f) },
        { "pad.idle", same ("surface.card") },
        { "pad.active", same ("accent.major") },
        { "pad.triggered", lighten ("accent.major", 0.18f) },
        { "pad.muted", same ("status.danger") },
        { "pad.solo", same ("status.warning") },
        { "mixer.channel", same ("surface.card") },
        { "mixer.strip", same ("surface.elevated") },
        { "mixer.fader", same ("accent.major") },
        // Series
        { "series.0", series (0) },
        { "series.1", series (1) },
        { "series.2", series (2) },
        { "series.3", series (3) },
        { "series.4", series (4) },
        { "series.5", series (5) },
        { "series.6", series (6) },
        { "series.7", series (7) },
        // Modulation
        { "mod.env.1", same ("status.danger") },
        { "mod.env.2", same ("status.success") },
        { "mod.env.3", same ("status.warning") },
        { "mod.env.4", same ("status.info") },
        { "mod.lfo.1", series (4) },
        { "mod.lfo.2", series (5) },
    };
    return rules;
}

// The pointer stays valid because the table is never changed after it is built.
const Rule* findRule (std::string_view token)
{
    for (const auto& rule : derivationRuleTable())
        if (rule.token == token)
            return &rule;
    return nullptr;
}

const juce::Colour transparent (0x00000000u);
// A conspicuous marker for a token whose derivation had to be cut short by a loop or by the depth
// limit.
const juce::Colour magenta (0xffff00ffu);
} // namespace

// The row number is the family number, so reordering rows would give families the wrong seed.
// Seeds are written as alpha, red, green, blue.
const std::array<ColourFamilyInfo, familyCount>& colourFamilyTable()
{
    static const std::array<ColourFamilyInfo, familyCount> table { {
        { "neutral", 0xff4a4a5c },
        { "accentMajor", 0xffe0a830 },
        { "accentMinor", 0xff3b92f0 },
        { "accentWarm", 0xffe06030 },
        { "accentCool", 0xff10a5b4 },
        { "accentNeutral", 0xff8a8a9a },
        { "success", 0xff0f9d58 },
        { "warning", 0xffe0a020 },
        { "danger", 0xffe04038 },
        { "info", 0xff3b92f0 },
        { "hue1", 0xff7c4dff },
        { "hue2", 0xffe0409a },
        { "hue3", 0xff8bc420 },
        { "hue4", 0xff4a5ae0 },
        { "hue5", 0xffe0355e },
        { "hue6", 0xffb08550 },
    } };
    return table;
}

// Families that are never filled in read as transparent, the mark of a missing colour, instead of
// some arbitrary one.
FamilyTheme::FamilyTheme()
{
    for (auto& ramp : families)
        ramp.fill (transparent);
}

// Only hue, saturation and alpha of the seed count; its brightness is ignored, so the seed itself
// need not appear in the ramp. From first step to last, brightness rises from 0.08 to 1 while the
// share of the seed's saturation falls from 0.92 to 0.32. Step 6 has t = 6 / 11, which gives a
// brightness of about 0.61 and about 0.69 of the saturation.
FamilyRamp makeFamilyRamp (juce::Colour seed)
{
    FamilyRamp ramp;
    ramp.fill (transparent);
    if (seed.getAlpha() == 0)
        return ramp;

    const float h = seed.getHue();
    const float s = seed.getSaturation();
    const int alphaByte = juce::jlimit (0, 255, juce::roundToInt (seed.getFloatAlpha() * 255.0f));
    for (int i = 0; i < familyRampSize; ++i)
    {
        const float t = (float) i / 11.0f;
        const float v = std::pow (t, 0.9f) * 0.92f + 0.08f;
        // Seeds with a saturation of 0.08 or less are treated as grey, so the faint hue of a
        // near-grey does not tint the ramp.
        const float si = s > 0.08f ? (0.92f - std::pow (t, 1.6f) * 0.6f) * s : 0.0f;
        // The cast selects the constructor that takes alpha as a byte; the float one expects 0 to
        // 1. Each step gets the seed's alpha.
        ramp[(size_t) i] = juce::Colour (h, si, v, (juce::uint8) alphaByte);
    }
    return ramp;
}

FamilyRamp rampFromMostSaturated (const std::vector<juce::Colour>& colours)
{
    const juce::Colour* best = nullptr;
    for (const auto& c : colours)
    {
        if (c.getAlpha() == 0)
            continue;
        if (best == nullptr || c.getSaturation() > best->getSaturation()
            || (c.getSaturation() == best->getSaturation() && c.getBrightness() > best->getBrightness()))
            best = &c;
    }
    if (best == nullptr)
    {
        FamilyRamp ramp;
        ramp.fill (transparent);
        return ramp;
    }
    return makeFamilyRamp (*best);
}

FamilyRamps defaultFamilySeeds()
{
    FamilyRamps ramps;
    const auto& table = colourFamilyTable();
    for (size_t i = 0; i < ramps.size(); ++i)
        ramps[i] = makeFamilyRamp (juce::Colour (table[i].seed));
    return ramps;
}

// Texts are compared whole, so the same problem met by several rules is listed once.
void addWarningOnce (std::vector<juce::String>& list, const juce::String& text)
{
    if (std::find (list.begin(), list.end(), text) == list.end())
        list.push_back (text);
}

TokenDerivation::TokenDerivation (const FamilyRamps& familiesIn, std::map<std::string, juce::Colour, std::less<>> overridesIn)
    : families (familiesIn), overrides (std::move (overridesIn))
{
}

// Both indices must be in range, as the indexing does not check them; the rules here use steps 0
// to 11.
juce::Colour TokenDerivation::step (int family, int s) const
{
    const auto colour = families[(size_t) family][(size_t) s];
    return colour.getAlpha() == 0 ? transparent : colour;
}

// Starts at the token's first place on the stack, leaving out the tokens that merely led into the
// loop. With x, a, b on the stack and a asked for again, the text ends in "a -> b -> a".
juce::String TokenDerivation::describeDerivationCycle (std::string_view token) const
{
    juce::String text ("token derivation cycle: ");
    auto first = std::find (stack.begin(), stack.end(), token);
    for (auto it = first; it != stack.end(); ++it)
        text << juce::String (*it) << " -> ";
    return text + juce::String (std::string (token));
}

juce::Colour TokenDerivation::resolve (std::string_view token)
{
    if (auto it = cache.find (token); it != cache.end())
        return it->second;

    // Checked before the rules, so an override also works for a name that has no rule. Its colour
    // is used unchanged.
    if (auto it = overrides.find (token); it != overrides.end())
    {
        cache.emplace (std::string (token), it->second);
        return it->second;
    }

    const auto* rule = findRule (token);
    if (rule == nullptr)
    {
        addWarningOnce (warnings, "unknown token referenced: " + juce::String (std::string (token)));
        return juce::Colour (0xff000000u);
    }

    // A token enters the cache only when finished, so one that is on the stack here is waiting for
    // itself. Returning a colour ends the recursion.
    if (std::find (stack.begin(), stack.end(), token) != stack.end())
    {
        addWarningOnce (warnings, describeDerivationCycle (token));
        cache.emplace (std::string (token), magenta);
        return magenta;
    }

    // Bounds the recursion for long chains without a loop. The present rules nest at most three
    // deep.
    if (stack.size() >= 64)
    {
        addWarningOnce (warnings, "token derivation depth exceeded at: " + juce::String (std::string (token)));
        cache.emplace (std::string (token), magenta);
        return magenta;
    }

    // The token must be on the stack while its rule runs, or the nested calls could not detect a
    // loop back to it.
    stack.emplace_back (token);
    const auto colour = rule->fn (*this);
    stack.pop_back();
    cache.emplace (std::string (token), colour);
    return colour;
}

// Spreads eight series colours between the two accents: k = 0 gives an amount of 0, k = 4 about
// 0.57 and k = 7 gives 1.
juce::Colour seriesColour (TokenDerivation& run, int k)
{
    const auto minor = run.resolve ("accent.minor");
    return mixColours (run.resolve ("accent.major"), minor, (float) k / 7.0f);
}

// Starts a fresh run for each call, so neither cached colours nor warnings outlast it.
juce::Colour deriveTokenColour (const FamilyTheme& theme, std::string_view token)
{
    TokenDerivation run (theme.families, theme.overrides);
    return run.resolve (token);
}

const std::vector<std::string>& derivationTokenNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const auto& rule : derivationRuleTable())
            list.emplace_back (rule.token);
        return list;
    }();
    return names;
}
} // namespace qel

// The plug-in's host parameters as laid out from their table and the sound settings.
#include "stores/HostParameters.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

using namespace qel;

namespace
{
// Default stream formatting keeps six significant digits, and the expected texts further down rely
// on it: 359.999 stays 359.999, and a float 0.1, widened to 0.10000000149, still prints as 0.1.
std::string show (double v)
{
    std::ostringstream s;
    s << v;
    return s.str();
}
} // namespace

TEST (HostParameters, LayoutHasFiftyNineUniqueIdsWithBothLfoBlocksInPlace)
{
    const auto layout = hostParameterLayout();
    // Stops the test on a wrong count, since the table below indexes up to 58 without a bounds
    // check.
    ASSERT_EQ (layout.size(), 59u);
    std::set<std::string> ids;
    for (const auto& p : layout)
        EXPECT_TRUE (ids.insert (p.id).second) << p.id;

    struct Case
    {
        std::size_t at;
        const char* id;
        const char* name;
    };
    // Positions 12 and 31 lie just outside the two LFO blocks, 13 and 22 switch each LFO on. An
    // entry inserted or removed ahead of one of these shifts it and fails here, even when another
    // change keeps the total at 59.
    for (const Case c : { Case { 0, "waveform", "Waveform" }, Case { 12, "osc2_detune", "OSC 2 Detune" }, Case { 13, "lfo_a_enabled", "LFO A On" },
                          Case { 19, "lfo_a_phase", "LFO A Phase" }, Case { 22, "lfo_b_enabled", "LFO B On" },
                          Case { 30, "lfo_b_fade", "LFO B Fade" }, Case { 31, "portamento", "Portamento" }, Case { 58, "midi_thru", "MIDI Thru" } })
    {
        EXPECT_EQ (layout[c.at].id, c.id) << c.at;
        EXPECT_EQ (layout[c.at].name, c.name) << c.at;
    }
    ASSERT_TRUE (layout[22].setting.has_value());
    EXPECT_EQ (layout[22].setting->index, 1) << "LFO B's parameters are LFO 1's settings";
}

TEST (HostParameters, ValuesComeFromTheSoundSettings)
{
    struct Case
    {
        const char* id;
        float low, high, defaultValue;
        const char* unit;
    };
    const Case cases[] = {
        { "glide_time", 0.0f, 1000.0f, 150.0f, "ms" },
        { "osc2_level", 0.0f, 1.0f, 0.0f, "" }, // "Init" silences oscillator 2
        { "filter_cutoff", 20.0f, 20000.0f, 2000.0f, "Hz" },
        { "lfo_b_rate", 0.01f, 20.0f, 1.0f, "Hz" },
        { "osc1_foot", 0.0f, 4.0f, 2.0f, "" }, // a choice: five names, default index 2
        { "limit_polyphony", 0.0f, 1.0f, 1.0f, "" },
        { "playback_mode", 0.0f, 2.0f, 2.0f, "" }, // no sound setting: its own default
    };
    const auto layout = hostParameterLayout();
    for (const auto& c : cases)
    {
        // Looked up by id, so reordering the layout does not affect this test; the ASSERT then
        // keeps a missing id from dereferencing end().
        const auto it = std::find_if (layout.begin(), layout.end(), [&] (const auto& p) { return p.id == c.id; });
        ASSERT_NE (it, layout.end()) << c.id;
        EXPECT_EQ (it->low, c.low) << c.id;
        EXPECT_EQ (it->high, c.high) << c.id;
        EXPECT_EQ (it->defaultValue, c.defaultValue) << c.id;
        EXPECT_EQ (it->unit, c.unit) << c.id;
    }
}

// Every place where a host parameter that is a sound setting shows other values than the
// setting does. Each is on purpose; a new one must be added here to pass.
TEST (HostParameters, EveryDifferenceFromTheSoundSettingsIsListed)
{
    std::vector<std::string> differences;
    for (const auto& p : hostParameterLayout())
    {
        if (! p.setting.has_value())
            continue;
        const auto info = settingInfo (*p.setting);
        // Both sides are narrowed to float first: 0.01 as a double and as a float are different
        // numbers, and comparing them directly would list a difference of precision only.
        const auto differ = [&] (const char* what, double host, double setting) {
            if ((float) host != (float) setting)
                differences.push_back (p.id + " " + what + " " + show (host) + " (setting " + show (setting) + ")");
        };
        // A switch is compared against 0 to 1, not against the low and high of its setting.
        differ ("low", p.low, info.kind == SettingKind::Switch ? 0.0 : info.low);
        differ ("high", p.high, info.kind == SettingKind::Switch ? 1.0 : info.high);
        differ ("default", p.defaultValue, settingDefault (*p.setting));
        if (p.kind == HostParameterKind::Float && p.unit != info.unit)
            differences.push_back (p.id + " unit " + p.unit + " (setting " + info.unit + ")");
        if ((p.kind == HostParameterKind::Switch) != (info.kind == SettingKind::Switch))
            differences.push_back (p.id + " kind");
    }
    const std::vector<std::string> expected {
        "lfo_a_phase high 360 (setting 359.999)",
        "lfo_b_phase high 360 (setting 359.999)",
        // The amplitude envelope starts where the engine's does, and a little slower to attack.
        "env_attack low 0.001 (setting 0.0001)",
        "env_attack default 0.1 (setting 0.005)",
        "env_decay default 0.3 (setting 0.03)",
        "env_sustain default 0.6 (setting 1)",
        "env_release default 0.15 (setting 0.2)",
        "filter_resonance default 5 (setting 0.5)",
    };
    EXPECT_EQ (differences, expected);
}

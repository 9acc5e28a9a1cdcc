// The sound settings tables: the preset text they drive, byte for byte, and the reader's
// clamps for every row.
#include "SoundSettingsSupport.h"
#include "stores/SoundSettings.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

using namespace qel;

namespace
{
// JUCE gives an empty string for a file it cannot open, so a missing fixture shows up as a text
// mismatch and not as an error here.
std::string fixtureText (const char* name)
{
    return juce::File (QEL_TEST_FIXTURES).getChildFile (name).loadFileAsString().toStdString();
}

// A preset text that holds only this setting, at its record index.
std::string textWith (SettingRef ref, const std::string& value)
{
    std::string member = "{\"";
    member += settingInfo (ref).key;
    member += "\":";
    member += value;
    member += '}';
    if (ref.record == SettingRecord::Preset)
        return member;
    // A record is known only by its place in the array, so empty objects fill the places before
    // it: level 0.5 at oscillator index 1 becomes {"osc":[{},{"level":0.5}]}.
    std::string text = ref.record == SettingRecord::Oscillator ? "{\"osc\":[" : (ref.record == SettingRecord::Envelope ? "{\"adsr\":[" : "{\"lfo\":[");
    for (int i = 0; i < ref.index; ++i)
        text += "{},";
    text += member;
    text += "]}";
    return text;
}

// The value goes into the text as it stands, so callers pass JSON, quotes included. The check is
// an EXPECT because ASSERT returns without a value and would not compile in a function that
// returns a double.
double readBack (SettingRef ref, const std::string& value)
{
    SynthPreset p;
    const auto text = textWith (ref, value);
    EXPECT_TRUE (parseSynthPresetText (text, p)) << text;
    return settingValue (p, ref);
}

std::string number (double v)
{
    // Nine significant digits bring a finite float back exactly, so callers can compare for
    // equality.
    char buffer[40];
    std::snprintf (buffer, sizeof buffer, "%.9g", v);
    return buffer;
}
} // namespace

TEST (SynthPresetText, TheFactorySoundIsWrittenExactlyAsStored)
{
    auto p = makeInitSynthPreset();
    setInitEffectDefaults (p);
    EXPECT_EQ (serialiseSynthPreset (p), fixtureText ("synth_preset_init.json"));
}

TEST (SynthPresetText, APresetWithEveryFieldSetReadsAndWritesBackByteForByte)
{
    const auto text = fixtureText ("synth_preset_every_field.json");
    // Stops on a missing fixture, which would otherwise look like a parser failure.
    ASSERT_FALSE (text.empty());
    SynthPreset p;
    ASSERT_TRUE (parseSynthPresetText (text, p));
    EXPECT_EQ (serialiseSynthPreset (p), text);
    // Guards against a fixture that holds nothing but defaults, which would round-trip even if
    // fields were ignored.
    EXPECT_NE (p, makeInitSynthPreset());
}

TEST (SynthPresetText, NonFiniteNumbersAreWrittenAsTheConstructorValues)
{
    // Oscillator 2's level is written as 1, the constructor's value, not 0, the "Init" one.
    auto p = makeInitSynthPreset();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    p.osc[1].level = nan;
    p.osc[0].shape = -inf;
    p.volume = nan;
    p.filter_cutoff = inf;
    p.reverb_mix = nan;
    p.chorus_depth = nan;
    p.adsr[1].attack = nan;
    p.adsr[3].release = inf;
    p.lfo[1].rate = nan;
    p.lfo[0].phase = -inf;
    // The literal is split because the f of "finite" is a hex digit and would be taken into the
    // \x91 escape.
    p.name = "Non\xe2\x80\x91"
             "finite";
    EXPECT_EQ (serialiseSynthPreset (p), fixtureText ("synth_preset_non_finite.json"));
}

TEST (SoundSettings, TheReaderClampsEveryValueToItsRow)
{
    for (const SettingRef ref : test::allSingleSettings())
    {
        const auto info = settingInfo (ref);
        const std::string where = settingPath (ref);
        if (info.kind == SettingKind::Switch)
        {
            EXPECT_EQ (readBack (ref, "true"), 1.0) << where;
            EXPECT_EQ (readBack (ref, "false"), 0.0) << where;
            continue;
        }
        const double low = info.low, high = info.high;
        if (info.kind == SettingKind::Integer)
        {
            EXPECT_EQ (readBack (ref, number (low - 1)), low) << where;
            EXPECT_EQ (readBack (ref, number (high + 1)), high) << where;
            // An integer inside the range must come back unchanged; floor keeps the midpoint
            // whole, so a range of 0 to 3 tests 1.
            EXPECT_EQ (readBack (ref, number (std::floor ((low + high) / 2))), std::floor ((low + high) / 2)) << where;
            continue;
        }
        // Rounded to float first, so that the expected value is one a float field can hold
        // exactly.
        const double inside = (float) (0.25 * low + 0.75 * high);
        // The margin grows with the bound and stays outside it whatever its sign: a low of 20
        // tests -1, a low of -12 tests -25.
        EXPECT_EQ (readBack (ref, number (low - 1.0 - std::fabs (low))), low) << where;
        EXPECT_EQ (readBack (ref, number (high + 1.0 + std::fabs (high))), high) << where;
        EXPECT_EQ (readBack (ref, number (inside)), inside) << where;
    }
}

TEST (SoundSettings, KeysAreUniqueWithinEachRecord)
{
    // Returns the first repeated key, so a failure names it, or an empty string when there is
    // none. The parameter is generic because the tables are arrays of different types or lengths.
    const auto unique = [] (const auto& table) {
        std::set<std::string> keys;
        for (const auto& s : table)
            if (! keys.insert (s.key).second)
                return std::string (s.key);
        return std::string();
    };
    EXPECT_EQ (unique (synthPresetSettings), "");
    EXPECT_EQ (unique (oscillatorSettings), "");
    EXPECT_EQ (unique (envelopeSettings), "");
    EXPECT_EQ (unique (lfoSettings), "");
}

TEST (SoundSettings, DefaultsAreWhatAPresetWithoutTheKeyHolds)
{
    struct Case
    {
        SettingRef ref;
        double expected;
    };
    const Case cases[] = {
        { oscillatorSetting (1, "level"), 0.0 }, // "Init" silences oscillator 2
        { oscillatorSetting (0, "level"), 1.0 },
        { envelopeSetting (1, "attack"), 0.1f }, // the filter envelope's own times
        { envelopeSetting (2, "enabled"), 0.0 },
        { presetSetting ("reverb_mix"), 0.25f }, // effect keys keep the constructor values
        { presetSetting ("chorus_voices"), 3.0 },
        { presetSetting ("filter_resonance"), 0.5f },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (settingDefault (c.ref), c.expected) << settingPath (c.ref);
        // A string is no use to a number or a switch, so the reader must fall back to the same
        // default as for an absent key.
        EXPECT_EQ (readBack (c.ref, "\"not a value\""), c.expected) << settingPath (c.ref);
    }
}

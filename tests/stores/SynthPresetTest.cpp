/*
 * Checks how a synth preset turns into JSON text and back, first in memory and then through the
 * preset list file. The helper read parses a text that must be accepted, and randomPreset supplies
 * presets whose values already lie in range, so that a write and a read must reproduce them.
 * Tables of small texts then cover what the reader repairs: clamped numbers, wrong types, insert
 * order, rack and routing. The file tests run on StoresTest, whose temporary data folder keeps
 * saved lists and backups apart from those of other tests.
 */
#include "DecimalCommaLocale.h"
#include "StoresFixture.h"
#include "stores/JsonValue.h"
#include "stores/PresetFile.h"
#include "stores/SynthPreset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace qel;
using qel::test::StoresTest;

namespace
{
// The name is set beforehand so that a parse which left the preset alone would show: "{}" must
// turn "untouched" into "Init".
SynthPreset read (const std::string& text)
{
    SynthPreset p;
    p.name = "untouched";
    EXPECT_TRUE (parseSynthPresetText (text, p)) << text;
    return p;
}

// A preset with every value drawn from its accepted range.
SynthPreset randomPreset (std::mt19937& rng)
{
    // The helpers share the caller's generator by reference, so successive presets differ while a
    // fixed seed repeats the same series.
    const auto f = [&] (float lo, float hi) { return std::uniform_real_distribution<float> (lo, hi) (rng); };
    const auto i = [&] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); };
    const auto b = [&] { return i (0, 1) == 1; };

    SynthPreset p;
    // The names exercise UTF-8, quotes, a backslash, a tab and an empty start. The first is split
    // because the c of "cke" is a hex digit and would join the \xbc escape.
    const char* names[] = { "Pad", "Br\xc3\xbc"
                                   "cke \"x\"",
                            "a\\b\tc", "" };
    p.name = names[i (0, 3)] + std::to_string (i (0, 999));
    // Braced initialisers are evaluated from left to right, so the draws happen in field order and
    // stay repeatable for a seed.
    for (auto& o : p.osc)
        o = { i (0, 3), i (0, 4), f (0, 1), f (0, 1) };
    p.osc2_detune = f (-12, 12);
    p.slop = f (0, 50);
    p.volume = f (0, 1);
    p.glide_enabled = b();
    p.glide_time = f (0, 1000);
    p.glide_proportional = b();
    p.filter_type = i (0, 2);
    p.filter_style = i (0, 3);
    p.filter_cutoff = f (20, 20000);
    p.filter_resonance = f (0.1f, 20);
    p.filter_mix = f (0, 1);
    p.filter_enabled = b();
    p.key_track = b();
    p.dist_style = i (0, 4);
    p.dist_drive = f (0, 10);
    p.dist_mix = f (0, 1);
    p.dist_level = f (0, 2);
    p.dist_enabled = b();
    p.dist_auto_level = b();
    std::array<int, 3> order { 0, 1, 2 };
    std::shuffle (order.begin(), order.end(), rng);
    // Set through the function and not by assignment, because chain_filter_first has to agree with
    // the order. The reader reorders a text where they disagree, and the round trip would then
    // fail.
    setChainOrder (p, order[0], order[1], order[2]);
    p.reverb_enabled = b();
    p.reverb_mix = f (0, 1);
    p.reverb_decay = f (0.3f, 20);
    p.reverb_size = f (0, 1);
    p.reverb_pre_delay = f (0, 250);
    p.reverb_damping = f (1000, 20000);
    p.reverb_low_cut = f (20, 1000);
    std::vector<int> rack { 0, 1, 2, 3 };
    std::shuffle (rack.begin(), rack.end(), rng);
    // Cutting a shuffled list of distinct numbers gives a rack of nought to four entries without
    // duplicates, which the reader would drop.
    rack.resize (static_cast<std::size_t> (i (0, 4)));
    p.fx_rack = rack;
    p.delay_enabled = b();
    p.delay_time = f (0.02f, 1.5f);
    p.delay_sync = b();
    p.delay_division = i (0, 7);
    p.delay_feedback = f (0, 0.95f);
    p.delay_tone = f (1200, 16000);
    p.delay_mix = f (0, 1);
    p.delay_ping_pong = b();
    p.analog_enabled = b();
    p.analog_time = f (0.04f, 1);
    p.analog_feedback = f (0, 1.1f);
    p.analog_warmth = f (0, 1);
    p.analog_wobble = f (0, 1);
    p.analog_mix = f (0, 1);
    p.analog_freeze = b();
    p.chorus_enabled = b();
    p.chorus_rate = f (0.05f, 5);
    p.chorus_depth = f (0, 5);
    p.chorus_voices = i (2, 4);
    p.chorus_width = f (0, 1);
    p.chorus_mix = f (0, 1);
    p.sub_osc = b();
    p.limit_polyphony = b();
    // The lower bounds of attack and release are above zero because the reader raises smaller
    // values, to 0.0001 and 0.001.
    for (auto& e : p.adsr)
        e = { b(), f (0.0001f, 5), f (0, 5), f (0, 1), f (0.001f, 5), f (-1, 1) };
    for (auto& l : p.lfo)
        l = { b(), i (0, 4), f (0.01f, 20), b(), i (0, 12), f (-1, 1), f (0, 359.999f), b(), f (0, 2) };
    // -1 is a value of its own here, and what the reader puts in place of a route outside -1 to 3.
    for (auto& r : p.adsr_route)
        r = i (-1, 3);
    for (auto& m : p.lfo_mask)
        m = i (0, 3);
    return p;
}

// Compares the stored bytes, so a NaN would also match an identical NaN, which == never does.
bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }
} // namespace

TEST (SynthPreset, AnEmptyObjectReadsAsInitWithTheEffectsAsConstructed)
{
    const auto p = read ("{}");
    EXPECT_EQ (p, makeInitSynthPreset());
    EXPECT_EQ (p.name, "Init");
    EXPECT_EQ (p.osc[1].level, 0.0f);
    EXPECT_FALSE (p.reverb_enabled);
    EXPECT_EQ (p.fx_rack, std::vector<int> { 0 });
    EXPECT_EQ (p.adsr_route[1], 0);
    EXPECT_EQ (p.adsr_route[4], 1);
    EXPECT_EQ (p.adsr_route[0], -1);
    EXPECT_FALSE (p.adsr[2].enabled);

    auto full = makeInitSynthPreset();
    // The effect defaults are a separate step on top of Init: reverb goes from off to on and the
    // rack from {0} to {3,2,0}, while delay_time keeps its constructor value. A text without
    // effect keys must not pick these up.
    setInitEffectDefaults (full);
    EXPECT_TRUE (full.reverb_enabled);
    EXPECT_EQ (full.fx_rack, (std::vector<int> { 3, 2, 0 }));
    EXPECT_EQ (full.delay_time, SynthPreset().delay_time);
    EXPECT_EQ (full.chorus_voices, 4);
}

TEST (SynthPreset, TextsThatAreNoObjectLeaveTheOutputUntouched)
{
    // Covers other JSON types, an empty text, an unclosed object and a second object after the
    // first: the text must be exactly one object, and a refusal may not write to the output.
    for (const char* text : { "[]", "5", "\"x\"", "", "{", "{} {}" })
    {
        SynthPreset p;
        p.name = "untouched";
        EXPECT_FALSE (parseSynthPresetText (text, p)) << text;
        EXPECT_EQ (p.name, "untouched") << text;
    }
}

TEST (SynthPreset, ThousandRandomPresetsSurviveWriteAndReadBitForBit)
{
    // The fixed seed makes a failure repeatable, and the message carries the text that caused it.
    std::mt19937 rng (42);
    for (int n = 0; n < 1000; ++n)
    {
        const auto original = randomPreset (rng);
        const auto text = serialiseSynthPreset (original);
        const auto back = read (text);
        ASSERT_EQ (back, original) << text;
        // == treats 0 and -0 alike; the stored bits must match too.
        ASSERT_TRUE (sameBits (back.filter_cutoff, original.filter_cutoff) && sameBits (back.adsr[3].depth, original.adsr[3].depth)
                     && sameBits (back.lfo[1].phase, original.lfo[1].phase));
    }
}

TEST (SynthPreset, TheTextIsCompactAndKeysComeInTheFixedOrder)
{
    auto p = makeInitSynthPreset();
    setInitEffectDefaults (p);
    const auto text = serialiseSynthPreset (p);
    // rfind with position 0 can match only at the start, so this tests the prefix without
    // searching the rest.
    EXPECT_EQ (text.rfind ("{\"version\":1,\"name\":\"Init\",\"osc\":[{\"wave\":1,\"foot\":2,\"level\":1,\"shape\":0.5},", 0), 0u) << text;
    EXPECT_EQ (text.find ('\n'), std::string::npos);

    // Some entries carry their values to pin the number format too: 0.005 as a float is written
    // 0.00499999989 with nine digits.
    const char* order[] = { "\"osc2_detune\"", "\"glide_proportional\"", "\"filter_type\"", "\"key_track\"", "\"dist_style\"",
                            "\"dist_auto_level\"", "\"chain_filter_first\"", "\"fx_order\":[1,0,2]", "\"reverb_enabled\"",
                            "\"reverb_low_cut\"", "\"fx_rack\":[3,2,0]", "\"delay_enabled\"", "\"delay_ping_pong\"",
                            "\"analog_enabled\"", "\"analog_freeze\"", "\"chorus_enabled\"", "\"chorus_mix\"", "\"sub_osc\"",
                            "\"limit_polyphony\"", "\"adsr\":[{\"enabled\":true,\"attack\":0.00499999989,", "\"lfo\":[{",
                            "\"adsr_route\":[-1,0,-1,-1,1,", "\"lfo_mask\":[0," };
    std::size_t last = 0;
    for (const char* key : order)
    {
        const auto at = text.find (key);
        ASSERT_NE (at, std::string::npos) << key;
        // Strictly growing positions prove the order. Starting from 0 works because the text opens
        // with a brace and the version, so no listed key can be at 0.
        EXPECT_GT (at, last) << key;
        last = at;
    }
    EXPECT_EQ (text.substr (text.size() - 3), "0]}");

    // An empty rack has to be written out, since a text without the key reads back as {0} and the
    // cleared rack would be lost.
    p.fx_rack.clear();
    EXPECT_NE (serialiseSynthPreset (p).find ("\"fx_rack\":[]"), std::string::npos);
}

TEST (SynthPreset, ValuesOutsideTheirRangeAreClamped)
{
    struct Row
    {
        const char* json;
        std::function<bool (const SynthPreset&)> check;
    };
    // A wrong type gives the default, not a bound: "loud" leaves volume at 0.75. A phase of 400
    // stops at 359.999 and is not wrapped to 40. A switch accepts the integer 1 but not 1.0. For
    // 9999999999, which does not fit 32 bits, only the range is checked.
    const Row table[] = {
        { R"({"filter_cutoff":5})", [] (const SynthPreset& p) { return p.filter_cutoff == 20.0f; } },
        { R"({"filter_cutoff":1e300})", [] (const SynthPreset& p) { return p.filter_cutoff == 20000.0f; } },
        { R"({"chorus_voices":9})", [] (const SynthPreset& p) { return p.chorus_voices == 4; } },
        { R"({"chorus_voices":9999999999})", [] (const SynthPreset& p) { return p.chorus_voices >= 2 && p.chorus_voices <= 4; } },
        { R"({"delay_division":-3})", [] (const SynthPreset& p) { return p.delay_division == 0; } },
        { R"({"lfo":[{"phase":400}]})", [] (const SynthPreset& p) { return p.lfo[0].phase == 359.999f; } },
        { R"({"adsr":[{"attack":0},{"release":0}]})", [] (const SynthPreset& p) { return p.adsr[0].attack == 0.0001f && p.adsr[1].release == 0.001f; } },
        { R"({"osc":[{"wave":7,"foot":-1,"level":2}]})", [] (const SynthPreset& p) { return p.osc[0].wave == 3 && p.osc[0].foot == 0 && p.osc[0].level == 1.0f; } },
        { R"({"volume":"loud"})", [] (const SynthPreset& p) { return p.volume == 0.75f; } },
        { R"({"glide_enabled":1.0})", [] (const SynthPreset& p) { return ! p.glide_enabled; } },
        { R"({"glide_enabled":1})", [] (const SynthPreset& p) { return p.glide_enabled; } },
        { R"({"name":5})", [] (const SynthPreset& p) { return p.name == "Init"; } },
        { R"({"analog_feedback":1.5})", [] (const SynthPreset& p) { return p.analog_feedback == 1.1f; } },
        { R"({"osc2_detune":-40.5})", [] (const SynthPreset& p) { return p.osc2_detune == -12.0f; } },
    };
    for (const auto& row : table)
        EXPECT_TRUE (row.check (read (row.json))) << row.json;
}

TEST (SynthPreset, InsertOrderFollowsTheFilterFirstFlag)
{
    struct Row
    {
        const char* json;
        std::array<int, 3> order;
    };
    // The flag decides whether 0 comes before 1, and counts as false when absent: [2,0,1] alone
    // becomes 2,1,0, with 2 keeping its place. Lists that are not a permutation of 0, 1 and 2 in
    // integers give the default 1,0,2. 4294967297 is 2^32 + 1; cut to 32 bits it would pass as 1
    // and give 2,1,0 instead.
    const Row table[] = {
        { R"({"fx_order":[0,1,2],"chain_filter_first":false})", { 1, 0, 2 } },
        { R"({"fx_order":[2,1,0],"chain_filter_first":false})", { 2, 1, 0 } },
        { R"({"fx_order":[2,1,0],"chain_filter_first":true})", { 2, 0, 1 } },
        { R"({"chain_filter_first":true})", { 0, 1, 2 } },
        { R"({"fx_order":[0,0,1]})", { 1, 0, 2 } },
        { R"({"fx_order":[0,1]})", { 1, 0, 2 } },
        { R"({"fx_order":[0,1,2,1]})", { 1, 0, 2 } },
        { R"({"fx_order":[2.0,0,1]})", { 1, 0, 2 } },
        { R"({"fx_order":[2,0,1]})", { 2, 1, 0 } },
        { R"({"fx_order":[2,0,4294967297]})", { 1, 0, 2 } },
    };
    for (const auto& row : table)
    {
        const auto p = read (row.json);
        EXPECT_EQ (p.fx_order, row.order) << row.json;
        // Whatever the text said, the flag must afterwards match the positions of 0 and 1 in the
        // order.
        EXPECT_EQ (p.chain_filter_first, std::find (p.fx_order.begin(), p.fx_order.end(), 0) < std::find (p.fx_order.begin(), p.fx_order.end(), 1))
            << row.json;
    }

    SynthPreset p;
    setChainOrder (p, 0, 2, 2);
    EXPECT_EQ (p.fx_order, (std::array<int, 3> { 1, 0, 2 })) << "an invalid order changes nothing";
    // 0 and 1 need not be neighbours: with 2 between them, 0 still comes first and the flag turns
    // true.
    setChainOrder (p, 0, 2, 1);
    EXPECT_TRUE (p.chain_filter_first);
}

TEST (SynthPreset, RackAndRoutingValuesAreNormalised)
{
    struct RackRow
    {
        const char* json;
        std::vector<int> rack;
    };
    // Unusable entries are dropped one by one and the rest keep their order: the second 3, the 7
    // and the -1 go. An array left with nothing stays empty, whereas a value that is no array
    // gives the default {0}. 4294967298 is 2^32 + 2 and must not pass as 2.
    const RackRow racks[] = {
        { R"({"fx_rack":[3,3,1,7,-1,0]})", { 3, 1, 0 } },
        { R"({"fx_rack":[]})", {} },
        { R"({"fx_rack":[1.0,2]})", { 2 } },
        { R"({"fx_rack":"0,1"})", { 0 } },
        { R"({"fx_rack":[4294967298]})", {} },
    };
    for (const auto& row : racks)
        EXPECT_EQ (read (row.json).fx_rack, row.rack) << row.json;

    // Routes and masks are repaired differently. A route outside its range becomes -1, so 5 does
    // not turn into 3. A mask keeps its low two bits, so both 7 and -1 give 3, where clamping
    // would turn -1 into 0.
    const auto p = read (R"({"adsr_route":[5,-2,3,"x",0],"lfo_mask":[7,-1,2,1.0]})");
    EXPECT_EQ (p.adsr_route[0], -1);
    EXPECT_EQ (p.adsr_route[1], -1);
    EXPECT_EQ (p.adsr_route[2], 3);
    EXPECT_EQ (p.adsr_route[3], -1) << "a non-int keeps the Init entry";
    EXPECT_EQ (p.adsr_route[4], 0);
    // The text has only five routes, so the sixth keeps its Init entry.
    EXPECT_EQ (p.adsr_route[5], -1);
    EXPECT_EQ (p.lfo_mask[0], 3);
    EXPECT_EQ (p.lfo_mask[1], 3);
    EXPECT_EQ (p.lfo_mask[2], 2);
    EXPECT_EQ (p.lfo_mask[3], 0);

    EXPECT_EQ (normaliseFxRack ({ 2, 2, 2 }), std::vector<int> { 2 });
    EXPECT_TRUE (isValidChainOrder (2, 0, 1));
    EXPECT_FALSE (isValidChainOrder (3, 0, 1));
}

TEST (SynthPreset, NestedRecordsReadOnlyTheirObjects)
{
    // An element that is no object still takes up its place: the 5 leaves oscillator 0 at Init and
    // 0.25 lands in oscillator 1. The third element has no oscillator left and is ignored.
    const auto p = read (R"({"osc":[5,{"level":0.25},{"level":0.75}],"adsr":[{},[],{"sustain":0.5}]})");
    EXPECT_EQ (p.osc[0], makeInitSynthPreset().osc[0]);
    EXPECT_EQ (p.osc[1].level, 0.25f);
    EXPECT_EQ (p.adsr[1], makeInitSynthPreset().adsr[1]);
    EXPECT_EQ (p.adsr[2].sustain, 0.5f);
}

TEST (SynthPreset, NonFiniteValuesAreWrittenAsTheFieldDefault)
{
    auto p = makeInitSynthPreset();
    p.filter_cutoff = std::numeric_limits<float>::quiet_NaN();
    p.adsr[2].attack = -std::numeric_limits<float>::infinity();
    const auto text = serialiseSynthPreset (p);
    JsonValue root;
    // JSON has no notation for NaN or infinity, so writing them as they are would make the whole
    // text unreadable.
    ASSERT_TRUE (parseJsonDocument (text, root));
    const auto back = read (text);
    EXPECT_EQ (back.filter_cutoff, 2000.0f);
    // Minus infinity becomes the default 0.005 and is not clamped to the lower bound of 0.0001.
    EXPECT_EQ (back.adsr[2].attack, 0.005f);
}

// Negative zero is written as "0": "-0" has no point, reads back as the integer 0 and would be
// written "0" the next time, so the text of a sound would change on its second save.
TEST (SynthPreset, NegativeZeroIsWrittenSoThatTheTextStaysTheSame)
{
    const auto text = juce::File (QEL_TEST_FIXTURES).getChildFile ("synth_preset_negative_zero.json").loadFileAsString().toStdString();
    SynthPreset first;
    ASSERT_TRUE (parseSynthPresetText (text, first));
    // Makes sure the fixture really delivers a negative zero; == could not tell, and the checks
    // below would then prove nothing.
    ASSERT_TRUE (std::signbit (first.volume));
    const auto written = synthPresetToJson (first);
    EXPECT_NE (written.find ("\"volume\":0,"), std::string::npos);
    SynthPreset second;
    ASSERT_TRUE (parseSynthPresetText (written, second));
    EXPECT_EQ (synthPresetToJson (second), written);
}

TEST (SynthPreset, TextIsTheSameUnderADecimalCommaLocale)
{
    std::mt19937 rng (7);
    const auto preset = randomPreset (rng);
    // Must be written before the locale object exists, as it is the reference for the text written
    // under the other locale.
    const auto expected = serialiseSynthPreset (preset);
    qel::test::DecimalCommaLocale locale;
    if (! locale.active())
        GTEST_SKIP() << "no decimal-comma locale available";
    EXPECT_EQ (serialiseSynthPreset (preset), expected);
    EXPECT_EQ (read (expected), preset);
    // A conversion that followed the locale would stop at the point and read 0.
    EXPECT_EQ (read (R"({"volume":0.5})").volume, 0.5f);
}

// A suite of its own, since GoogleTest does not allow TEST and TEST_F under one suite name.
class SynthPresetFile : public StoresTest
{
};

TEST_F (SynthPresetFile, PresetsAreSavedAndLoadedInOrder)
{
    EXPECT_TRUE (loadSynthPresets().empty());
    std::mt19937 rng (3);
    const std::vector<SynthPreset> presets { randomPreset (rng), randomPreset (rng), makeInitSynthPreset() };
    ASSERT_TRUE (saveSynthPresets (presets));
    EXPECT_EQ (getSynthPresetsFilePath(), dataFolder().getChildFile ("synth_presets.json"));
    EXPECT_EQ (loadSynthPresets(), presets);
    const auto text = readText (getSynthPresetsFilePath());
    // The list and the presets inside it carry separate version members.
    EXPECT_EQ (text.rfind ("{\"version\":1,\"presets\":[{\"version\":1,", 0), 0u);

    ASSERT_TRUE (saveSynthPresets ({}));
    EXPECT_TRUE (loadSynthPresets().empty());
    // Saving an empty list writes an empty array and does not delete the file.
    EXPECT_EQ (readText (getSynthPresetsFilePath()), "{\"version\":1,\"presets\":[]}");
}

TEST_F (SynthPresetFile, ListsDropWhatIsNotAPresetAndDamagedFilesGiveNone)
{
    writeText (getSynthPresetsFilePath(), R"({"presets":[{"name":"A"},7,"x",{"name":"B"}]})");
    const auto loaded = loadSynthPresets();
    ASSERT_EQ (loaded.size(), 2u);
    EXPECT_EQ (loaded[0].name, "A");
    EXPECT_EQ (loaded[1].name, "B");

    for (const char* text : { "", "{\"presets\":5}", "[]", "{\"version\":1}", "{\"presets\":[{}" })
    {
        writeText (getSynthPresetsFilePath(), text);
        EXPECT_TRUE (loadSynthPresets().empty()) << text;
        // Starts with one element so that a parser which clears the list before failing is caught.
        std::vector<SynthPreset> untouched (1);
        EXPECT_FALSE (parseSynthPresetList (text, untouched)) << text;
        EXPECT_EQ (untouched.size(), 1u);
    }
}

TEST_F (SynthPresetFile, ADamagedFileIsKeptAsideBeforeTheFirstSave)
{
    const auto file = getSynthPresetsFilePath();
    // The text breaks off after the comma, so the list cannot be read although a whole preset is
    // still in it. Saving over it without a backup would lose that preset.
    const std::string damaged = R"({"version":1,"presets":[{"name":"Mine","volume":0.5},)";
    writeText (file, damaged);
    ASSERT_TRUE (loadSynthPresets().empty());
    ASSERT_TRUE (saveSynthPresets ({ makeInitSynthPreset() }));
    EXPECT_EQ (readText (presetBackupFile (file)), damaged);
    EXPECT_EQ (loadSynthPresets().size(), 1u);

    // A readable file is simply replaced, and an earlier backup is never overwritten.
    ASSERT_TRUE (saveSynthPresets ({}));
    writeText (file, "garbage");
    ASSERT_TRUE (saveSynthPresets ({}));
    EXPECT_EQ (readText (presetBackupFile (file)), damaged);
    // Two backups, one for each damaged file. A third would mean that replacing the readable list
    // had made one as well.
    EXPECT_EQ (dataFolder().getNumberOfChildFiles (juce::File::findFiles, "*.bak"), 2);
}

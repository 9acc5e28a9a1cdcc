// SynthCore's single-field setters (waveform, shape, quality, LFO, filter first), the
// displayed key-tracked cutoff, and the chord start and release the sequencer calls inside
// a render.
#include "sound/SynthCore.h"

#include "AllocationCounter.h"
#include "SoundMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace qel_chords;
using qel::test::maxAbs;
using qel::test::zeroCrossingFrequency;

namespace
{
// Empties the ring into a list without applying anything, so the engine keeps its old state while
// the core's getters already show the new one. Tests also call it just to throw away earlier
// commands before the step they measure.
std::vector<SynthCommand> takeWaiting (SynthCore& core)
{
    std::vector<SynthCommand> out;
    core.engine.commands.drain ([&] (const SynthCommand& c) { out.push_back (c); });
    return out;
}

struct Core : SynthCore
{
    // Counts calls of the virtual hook that setQuality runs, so a test can tell a real change from
    // a repeated value.
    int qualityHooks = 0;
    void applyQuality() override { ++qualityHooks; }
};

struct Fixture : ::testing::Test
{
    Core core;

    void SetUp() override
    {
        // Prepare comes first, then the waiting commands are applied rather than thrown away. Each
        // test so starts with the default sound in the engine and an empty ring, and whatever it
        // finds there later is its own.
        core.prepare (48000.0f);
        core.engine.drainCommands(); // the construction's sound
    }

    // Rendering also applies what waits in the ring, so a call with a few samples is enough to
    // bring posted settings into the engine. Only the left channel is returned.
    std::vector<float> render (int samples)
    {
        std::vector<float> left ((size_t) samples), right ((size_t) samples);
        float* ch[2] { left.data(), right.data() };
        core.render (ch, 2, samples);
        return left;
    }
};

using SynthCoreSingleFields = Fixture;

// Equal temperament with note 69 at 440 Hz; note 57 is twelve semitones lower and gives 220 Hz.
float hzOf (int note) { return 440.0f * std::exp2 ((float) (note - 69) / 12.0f); }
} // namespace

TEST_F (SynthCoreSingleFields, WaveformAndWaveShapeAddressTheFirstOscillatorOnly)
{
    core.setWaveform (3);
    core.setWaveShape (1.5f);
    const auto posted = takeWaiting (core);
    ASSERT_EQ (posted.size(), 2u);
    for (const auto& c : posted)
    {
        EXPECT_EQ (c.opcode, opOscillator);
        EXPECT_EQ (c.payload.oscillator.index, 0);
    }
    // The mask tells which field of the oscillator payload counts: 1 for the wave, 8 for the
    // shape. Each setter marks its own field alone, so posting a wave can't overwrite the shape.
    EXPECT_EQ (posted[0].payload.oscillator.mask, 1);
    EXPECT_EQ (posted[0].payload.oscillator.wave, 3);
    EXPECT_EQ (posted[1].payload.oscillator.mask, 8);
    EXPECT_EQ (posted[1].payload.oscillator.shape, 1.0f) << "the shape is clamped to 0..1";
    // Oscillator 1 must still read its defaults, wave 1 and shape 0.5.
    EXPECT_EQ (core.getOscWave (0), 3);
    EXPECT_EQ (core.getOscWave (1), 1);
    EXPECT_EQ (core.getOscShape (0), 1.0f);
    EXPECT_EQ (core.getOscShape (1), 0.5f);
}

TEST_F (SynthCoreSingleFields, QualityPostsAndCallsItsHookOnlyWhenTheByteChanges)
{
    struct Case
    {
        int value;
        bool posts;
        uint8_t stored;
    };
    // Starts at 0 (Legacy).
    const Case cases[] = { { 0, false, 0 }, { 2, true, 2 }, { 2, false, 2 }, { 256 + 2, false, 2 }, { 1, true, 1 } };
    // The core's counter runs on through all cases, so the expected number is a running total too:
    // 0, 1, 1, 1, 2.
    int hooks = 0;
    for (const auto& c : cases)
    {
        // The value is narrowed to a byte before it is compared with the stored one. 256 + 2
        // becomes 2, equals what is stored, and so neither posts nor calls the hook.
        core.setQuality (c.value);
        const auto posted = takeWaiting (core);
        hooks += c.posts ? 1 : 0;
        ASSERT_EQ (posted.size(), c.posts ? 1u : 0u) << c.value;
        if (c.posts)
        {
            EXPECT_EQ (posted[0].opcode, opQuality);
            EXPECT_EQ (posted[0].payload.byte.value, c.stored);
        }
        EXPECT_EQ (core.quality, c.stored) << c.value;
        EXPECT_EQ (core.qualityHooks, hooks) << c.value;
    }
}

TEST_F (SynthCoreSingleFields, LfoValuesAreClampedIntoTheMirrorAndTheCommand)
{
    struct Case
    {
        const char* what;
        LfoSettings in;
        float rate, depth, phase, fade;
    };
    // Fills the four clamped fields and leaves the rest at their defaults. The ranges the cases
    // show are rate 0.01 to 20, depth -1 to 1, phase 0 to 359.999 and fade 0 to 2.
    const auto with = [] (float rate, float depth, float phase, float fade) {
        LfoSettings s;
        s.rate = rate;
        s.depth = depth;
        s.phase = phase;
        s.fade = fade;
        return s;
    };
    // Phase is clamped, not wrapped: 360 and 720 both end at 359.999 instead of going back to 0.
    const Case cases[] = {
        { "in range", with (2.5f, -0.5f, 90.0f, 1.0f), 2.5f, -0.5f, 90.0f, 1.0f },
        { "rate 0", with (0.0f, 1.0f, 0.0f, 0.0f), 0.01f, 1.0f, 0.0f, 0.0f },
        { "negative rate", with (-4.0f, 1.0f, 0.0f, 0.0f), 0.01f, 1.0f, 0.0f, 0.0f },
        { "phase 360", with (1.0f, 1.0f, 360.0f, 0.0f), 1.0f, 1.0f, 359.999f, 0.0f },
        { "above every range", with (99.0f, 3.0f, 720.0f, 9.0f), 20.0f, 1.0f, 359.999f, 2.0f },
        { "below every range", with (0.001f, -3.0f, -10.0f, -1.0f), 0.01f, -1.0f, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        // LFO 1 is used so that LFO 0 can show at the end that its record kept the default rate.
        core.setLfo (1, c.in);
        const auto posted = takeWaiting (core);
        ASSERT_EQ (posted.size(), 1u) << c.what;
        const auto& p = posted[0].payload.lfo;
        EXPECT_EQ (posted[0].opcode, opLfo) << c.what;
        EXPECT_EQ (p.lfo, 1) << c.what;
        EXPECT_FLOAT_EQ (p.rate, c.rate) << c.what;
        EXPECT_FLOAT_EQ (p.depth, c.depth) << c.what;
        EXPECT_FLOAT_EQ (p.phase, c.phase) << c.what;
        EXPECT_FLOAT_EQ (p.fade, c.fade) << c.what;
        const auto mirror = core.getLfoSettings (1);
        EXPECT_FLOAT_EQ (mirror.rate, c.rate) << c.what;
        EXPECT_FLOAT_EQ (mirror.depth, c.depth) << c.what;
        EXPECT_FLOAT_EQ (mirror.phase, c.phase) << c.what;
        EXPECT_FLOAT_EQ (mirror.fade, c.fade) << c.what;
    }
    EXPECT_EQ (core.getLfoSettings (0).rate, 1.0f) << "LFO 0 untouched";
}

TEST_F (SynthCoreSingleFields, ADisabledLfoRunsAtDepthZeroAndGetsItsDepthBackWhenEnabled)
{
    // Disabling is sent as depth 0, while wave and division still go out unchanged. The mirror
    // holds the real depth, which is the only place it can be restored from.
    LfoSettings s;
    s.depth = -0.7f;
    s.wave = 4;
    s.division = 7;
    s.enabled = false;
    core.setLfo (0, s);
    auto posted = takeWaiting (core);
    ASSERT_EQ (posted.size(), 1u);
    EXPECT_EQ (posted[0].payload.lfo.depth, 0.0f);
    EXPECT_EQ (posted[0].payload.lfo.wave, 4);
    EXPECT_EQ (posted[0].payload.lfo.division, 7);
    EXPECT_FLOAT_EQ (core.getLfoSettings (0).depth, -0.7f) << "the mirror keeps the depth";
    EXPECT_FALSE (core.getLfoSettings (0).enabled);

    // Starts from the mirror's record, as an editor would, and flips only the enabled flag. The
    // depth sent is then -0.7 again.
    auto again = core.getLfoSettings (0);
    again.enabled = true;
    core.setLfo (0, again);
    posted = takeWaiting (core);
    ASSERT_EQ (posted.size(), 1u);
    EXPECT_FLOAT_EQ (posted[0].payload.lfo.depth, -0.7f);

    // And in the engine once rendered.
    core.setLfo (0, s);
    // 64 samples are enough, because the command is applied when the render drains the ring.
    render (64);
    EXPECT_EQ (core.engine.lfos[0].depth, 0.0f);
    core.setLfo (0, again);
    render (64);
    EXPECT_FLOAT_EQ (core.engine.lfos[0].depth, -0.7f);
}

TEST_F (SynthCoreSingleFields, LfoCallsThatCannotApplyChangeNothing)
{
    const auto before = core.getLfoSettings (0);
    LfoSettings s;
    s.rate = 7.0f;
    // Valid LFO indices are 0 and 1. A record with one non-finite field is refused as a whole: in
    // the last call the rate of 7 is fine, but the infinite fade keeps it out of the mirror as
    // well.
    core.setLfo (2, s);
    core.setLfo (-1, s);
    s.rate = std::numeric_limits<float>::quiet_NaN();
    core.setLfo (0, s);
    s.rate = 7.0f;
    s.fade = std::numeric_limits<float>::infinity();
    core.setLfo (0, s);
    EXPECT_TRUE (takeWaiting (core).empty());
    EXPECT_EQ (core.getLfoSettings (0).rate, before.rate);
    EXPECT_EQ (core.getLfoSettings (5).rate, LfoSettings {}.rate) << "another index reads the default record";
}

TEST_F (SynthCoreSingleFields, FilterFirstSwapsFilterAndDistortionWhereverTheySit)
{
    // Slots hold stage numbers: 0 is the filter, 1 the distortion and 2 the voice sum. Only 0 and
    // 1 trade places, and the slot holding 2 never moves, so { 1, 2, 0 } becomes { 0, 2, 1 }.
    struct Case
    {
        uint8_t order[3];
        bool filterFirst;
        uint8_t expected[3];
    };
    const Case cases[] = {
        { { 1, 0, 2 }, true, { 0, 1, 2 } }, // the default order
        { { 0, 1, 2 }, true, { 0, 1, 2 } }, // already so
        { { 0, 1, 2 }, false, { 1, 0, 2 } },
        { { 2, 0, 1 }, false, { 2, 1, 0 } }, // both after the voice sum
        { { 1, 2, 0 }, true, { 0, 2, 1 } },  // one on each side
        { { 0, 2, 1 }, true, { 0, 2, 1 } },
    };
    for (const auto& c : cases)
    {
        core.setInsertOrder (c.order[0], c.order[1], c.order[2]);
        // Removes the command of setInsertOrder, so the count below belongs to setFilterFirst
        // alone.
        takeWaiting (core);
        core.setFilterFirst (c.filterFirst);
        const auto order = core.getInsertOrder();
        EXPECT_EQ (std::vector<uint8_t> (order.slots, order.slots + 3), std::vector<uint8_t> (c.expected, c.expected + 3))
            << (int) c.order[0] << (int) c.order[1] << (int) c.order[2] << " " << c.filterFirst;
        EXPECT_EQ (core.isFilterFirst(), c.filterFirst);
        // One command is posted even when the order was already the wanted one.
        const auto posted = takeWaiting (core);
        ASSERT_EQ (posted.size(), 1u);
        EXPECT_EQ (posted[0].opcode, opFilterFirst);
        EXPECT_EQ (posted[0].payload.flag.value, c.filterFirst);
    }
}

TEST_F (SynthCoreSingleFields, DisplayedCutoffFollowsTheNoteWithKeyTrackingAndForgetsTheHeldChord)
{
    std::vector<float> shown;
    core.onCutoffChanged = [&] (float hz) { shown.push_back (hz); };
    // The stored cutoff is the base for all later results. Playing the chord reports to the hook
    // as well, so the list is cleared afterwards and counts only the direct updates.
    core.setFilterCutoff (2000.0f);
    core.playChord ({ 60, 64, 67 }, { 1.0f, 1.0f, 1.0f }, { 60, 64, 67 }, false, true);
    shown.clear();
    takeWaiting (core);

    core.updateKeyTrackedCutoff (60);
    // The shown value is the cutoff times the note's frequency over 261.63. Note 60 is 261.6256
    // Hz, which gives 1999.97 and not quite 2000.
    EXPECT_NEAR (core.getDisplayedCutoff(), 2000.0f * 261.6256f / 261.63f, 0.01f);
    EXPECT_NEAR (core.getDisplayedCutoff(), 1999.97f, 0.01f);
    // The update also drops the held chord, so a later press of the same chord isn't taken for a
    // repeat.
    EXPECT_TRUE (core.getHeldChord().empty());

    core.updateKeyTrackedCutoff (72);
    EXPECT_NEAR (core.getDisplayedCutoff(), 2.0f * 2000.0f * 261.6256f / 261.63f, 0.02f);

    // Turning tracking off posts a command but doesn't call the hook. It is drained here so that
    // the last check speaks for the updates only.
    core.setKeyTrack (false);
    takeWaiting (core);
    core.updateKeyTrackedCutoff (72);
    EXPECT_EQ (core.getDisplayedCutoff(), 2000.0f);

    ASSERT_EQ (shown.size(), 3u);
    EXPECT_EQ (shown.back(), 2000.0f);
    EXPECT_TRUE (takeWaiting (core).empty()) << "nothing is posted";
}

TEST_F (SynthCoreSingleFields, PlayChordNowStartsAtMostSixteenNotesAtOnceWithoutTheRing)
{
    // Lifts the voice limit, which is 5 by default, so that the 16 found below comes from the cap
    // in playChordNow.
    core.setLimitPolyphony (false);
    int notes[20];
    float velocities[20];
    for (int i = 0; i < 20; ++i)
    {
        notes[i] = 40 + i;
        velocities[i] = 0.8f;
    }
    core.playChordNow (notes, velocities, 20, false, true);
    EXPECT_EQ (core.engine.commands.waiting(), 0u);
    EXPECT_EQ (core.engine.countActiveVoices(), 16);

    std::vector<float> pitches;
    for (const auto& v : core.engine.voices)
        if (v.isActive())
            pitches.push_back (v.getPitch());
    // Voices needn't be in note order, so the pitches are sorted before the ends are compared.
    // Sixteen notes from 40 up end at 55.
    std::sort (pitches.begin(), pitches.end());
    ASSERT_EQ (pitches.size(), 16u);
    EXPECT_NEAR (pitches.front(), hzOf (40), 0.01f);
    EXPECT_NEAR (pitches.back(), hzOf (55), 0.01f) << "the first sixteen, not the last";
}

TEST_F (SynthCoreSingleFields, PlayChordNowIgnoresMissingNotesAndStartsTheSubOscillatorOnTheFirstNote)
{
    int notes[] = { 57, 61, 64 };
    float velocities[] = { 1.0f, 1.0f, 1.0f };
    // A null list, a zero count and a negative count must each start nothing.
    core.playChordNow (nullptr, velocities, 3, false, true);
    core.playChordNow (notes, nullptr, 3, false, true);
    core.playChordNow (notes, velocities, 0, false, true);
    core.playChordNow (notes, velocities, -2, false, true);
    EXPECT_EQ (core.engine.countActiveVoices(), 0);

    // Note 57 is 220 Hz, and the sub voice runs at half of that.
    core.setSubOscillator (true);
    core.playChordNow (notes, velocities, 3, false, true);
    EXPECT_EQ (core.engine.subOscillatorOn, 1);
    EXPECT_TRUE (core.engine.subVoice.isActive());
    EXPECT_NEAR (core.engine.subVoice.getPitch(), 110.0f, 0.01f) << "an octave under the first note (A3)";
}

TEST_F (SynthCoreSingleFields, PlayChordNowSoundsTheNoteAndAllNotesOffNowReleasesItWithoutACommand)
{
    // One oscillator without filter and distortion gives a tone whose pitch can be measured. The
    // settings are drained at once because playChordNow bypasses the ring and would otherwise
    // start before they apply.
    core.setOscLevel (1, 0.0f);
    core.setFilterEnabled (false);
    core.setDistortionEnabled (false);
    core.engine.drainCommands();

    int note = 69;
    float velocity = 1.0f;
    // The buffers are allocated before the counter starts, so it sees only the chord start and the
    // render.
    std::vector<float> sounding (48000 / 4), right (sounding.size());
    float* ch[2] { sounding.data(), right.data() };
    qel::test::ScopedAllocationCount count;
    core.playChordNow (&note, &velocity, 1, false, true);
    core.render (ch, 2, (int) sounding.size());
    EXPECT_EQ (count.allocations(), 0u);
    EXPECT_NEAR (zeroCrossingFrequency (sounding, 48000.0, 4800), 440.0, 2.0);

    core.allNotesOffNow();
    EXPECT_EQ (core.engine.commands.waiting(), 0u);
    // Right after the release no voice counts as sounding, though its tail may still be heard.
    // Silence is therefore checked only after another second has been rendered.
    for (const auto& v : core.engine.voices)
        EXPECT_FALSE (v.isSounding());
    render (48000); // the release (0.15 s) runs out
    const auto after = render (4800);
    EXPECT_LT (maxAbs (after), 1e-4f);
}

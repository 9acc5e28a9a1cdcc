// SynthCore: setter clamps and mirror, the Toggle rule, chord posting, scopes, render.
#include "sound/SynthCore.h"
#include "sound/SynthCoreSettings.h"

#include "AllocationCounter.h"
#include "SoundMeasure.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

using namespace qel_chords;

namespace
{
// Hands out a core prepared at 48000 Hz. Tests that count commands empty the ring themselves
// before their first step.
std::unique_ptr<SynthCore> makeCore()
{
    auto core = std::make_unique<SynthCore>();
    core->prepare (48000.0f);
    return core;
}

// Takes what waits in the ring without applying it (the test plays the audio thread).
std::vector<SynthCommand> takeWaiting (SynthCore& core)
{
    std::vector<SynthCommand> out;
    core.engine.commands.drain ([&] (const SynthCommand& c) { out.push_back (c); });
    return out;
}

// Drains the whole ring and keeps one opcode; the others are lost. A test that needs two opcodes
// from the same step must take everything once and search the list.
std::vector<SynthCommand> takeOpcode (SynthCore& core, uint8_t opcode)
{
    std::vector<SynthCommand> out;
    for (const auto& c : takeWaiting (core))
        if (c.opcode == opcode)
            out.push_back (c);
    return out;
}

// The pointers in ch refer to this object's own vectors, which are declared first and so exist
// before ch is filled. A copy would still point into the original's buffers, so pass it by
// reference.
struct Stereo
{
    explicit Stereo (int n) : left ((size_t) n), right ((size_t) n) {}
    std::vector<float> left, right;
    float* ch[2] { left.data(), right.data() };
};

// Joins the left channel of all blocks into one list: 20 blocks of 256 give 5120 samples. State
// carries on between calls, so a call whose result is ignored serves to let a change settle.
std::vector<float> renderLeft (SynthCore& core, int blocks, int n = 256)
{
    Stereo s (n);
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b)
    {
        core.render (s.ch, 2, n);
        out.insert (out.end(), s.left.begin(), s.left.end());
    }
    return out;
}
} // namespace

TEST (SynthCore, ConstructionPostsTheDefaultSoundAndLeavesTheRackEmpty)
{
    // Built without makeCore, since prepare would change the sample rate checked below from its
    // initial 44100.
    SynthCore core;
    auto posted = takeWaiting (core);
    std::vector<uint8_t> opcodes;
    for (const auto& c : posted)
        opcodes.push_back (c.opcode);
    // The order is part of the check, not just the set: 18 commands, from the amplitude envelope
    // to the two LFOs.
    const std::vector<uint8_t> expected { opAmpEnvelope, opFilter, opFilter, opFilter, opFilter, opFilter,
                                          opDistortion, opDistortion, opDistortion, opDistortion, opDistortion,
                                          opSetInsertOrder, opQuality, opOscillator, opOscillator, opOsc2Detune, opLfo, opLfo };
    EXPECT_EQ (opcodes, expected);
    // The voice limit isn't a command. It reads 5 although the ring was emptied without applying
    // anything.
    EXPECT_EQ (core.engine.maxVoices.load(), 5);
    uint8_t ids[4];
    EXPECT_EQ (unpackFxOrder (core.fxChain.order.load(), ids), 0);
    EXPECT_EQ (core.getSampleRate(), 44100.0f);
    // Both the type and this very object must lie on a 64-byte boundary; the first alone wouldn't
    // prove the second.
    EXPECT_EQ (alignof (SynthCore) % 64, 0u);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (&core) % 64, 0u);
}

TEST (SynthCore, SettersClampIntoTheMirrorAndTheCommand)
{
    auto core = makeCore();
    takeWaiting (*core);

    core->setGlideTime (1500.0f);
    EXPECT_EQ (core->getGlideTime(), 1000.0f);
    // at() throws when nothing was posted, so the test fails cleanly instead of reading past the
    // end.
    EXPECT_EQ (takeOpcode (*core, opGlideTime).at (0).payload.real.value, 1000.0f);

    struct Case
    {
        float in, slop, detune, level, shape;
    };
    // One input goes to four setters with different ranges. -3 is a valid detune but becomes 0 for
    // slop, level and shape; 20 fits slop but is cut to 12 for detune and 1 for the others; 80
    // shows slop's upper end at 50.
    for (const Case& k : { Case { -3.0f, 0.0f, -3.0f, 0.0f, 0.0f }, Case { 20.0f, 20.0f, 12.0f, 1.0f, 1.0f },
                           Case { 80.0f, 50.0f, 12.0f, 1.0f, 1.0f } })
    {
        core->setSlop (k.in);
        core->setOsc2Detune (k.in);
        core->setOscLevel (1, k.in);
        core->setOscShape (0, k.in);
        EXPECT_EQ (core->getSlop(), k.slop) << k.in;
        EXPECT_EQ (core->getOsc2Detune(), k.detune) << k.in;
        EXPECT_EQ (core->getOscLevel (1), k.level) << k.in;
        EXPECT_EQ (core->getOscShape (0), k.shape) << k.in;
        // The ring keeps posting order, so the indices below follow the four calls above: slop,
        // detune, level, shape.
        auto w = takeWaiting (*core);
        ASSERT_EQ (w.size(), 4u);
        EXPECT_EQ (w[0].payload.real.value, k.slop);
        EXPECT_EQ (w[1].payload.real.value, k.detune);
        EXPECT_EQ (w[2].payload.oscillator.level, k.level);
        // Bit 4 marks the level as the field to apply.
        EXPECT_EQ (w[2].payload.oscillator.mask, 4);
        EXPECT_EQ (w[3].payload.oscillator.shape, k.shape);
    }

    // Attack and release have small positive floors, 0.0001 and 0.001, so neither can reach 0.
    // Decay may be 0, and sustain is held at 1 or below.
    core->setAmpEnvelope (0.0f, -1.0f, 2.0f, 0.0f);
    const auto env = takeOpcode (*core, opAmpEnvelope).at (0).payload.envelope;
    EXPECT_EQ (env.attack, 0.0001f);
    EXPECT_EQ (env.decay, 0.0f);
    EXPECT_EQ (env.sustain, 1.0f);
    EXPECT_EQ (env.release, 0.001f);
    EXPECT_EQ (core->getAmpAttack(), 0.0001f);
    EXPECT_EQ (core->getAmpSustain(), 1.0f);

    core->setEnvelopeDepth (4, -3.0f);
    EXPECT_EQ (takeOpcode (*core, opEnvelopeDepth).at (0).payload.envelopeDepth.depth, -1.0f);

    // Filter and distortion values pass unclamped: the stages clamp them.
    core->setFilterCutoff (50000.0f);
    // Both the mirror and the command carry the raw number, so what a getter returns here can lie
    // outside the range in which the stage works.
    core->setDistortionDrive (99.0f);
    EXPECT_EQ (core->getFilterCutoff(), 50000.0f);
    auto w = takeWaiting (*core);
    EXPECT_EQ (w.at (0).payload.filter.cutoff, 50000.0f);
    EXPECT_EQ (w.at (0).payload.filter.mask, 4);
    EXPECT_EQ (w.at (1).payload.distortion.drive, 99.0f);
    EXPECT_EQ (w.at (1).payload.distortion.flags, 2);
}

TEST (SynthCore, OutOfRangeIndicesAreIgnored)
{
    auto core = makeCore();
    takeWaiting (*core);
    // Oscillators and LFOs are numbered 0 and 1, and route targets run from 1 to 43, so 0 and 44
    // both fall outside. The insert order is refused because it names stage 0 twice and leaves out
    // stage 1.
    core->setOscWave (2, 3);
    core->setOscLevel (5, 0.2f);
    core->setLfoRoute (2, 4, true);
    core->setLfoRoute (0, 0, true);
    core->setLfoRoute (0, 44, true);
    core->setInsertOrder (0, 0, 2);
    EXPECT_TRUE (takeWaiting (*core).empty());
    // Getters with a bad index answer with fixed values (level 0, wave 1, foot 2, shape 0.5)
    // instead of reading out of bounds.
    EXPECT_EQ (core->getOscLevel (2), 0.0f);
    EXPECT_EQ (core->getOscWave (7), 1);
    EXPECT_EQ (core->getOscFoot (9), 2);
    EXPECT_EQ (core->getOscShape (3), 0.5f);
    EXPECT_EQ (core->getInsertOrder().slots[0], 1);

    // The route mask has one bit for each LFO. It goes 2, then 3 with LFO 0 added, then 1 once LFO
    // 1 is removed; each of the three calls posts a command.
    core->setLfoRoute (1, modCutoff, true);
    core->setLfoRoute (0, modCutoff, true);
    core->setLfoRoute (1, modCutoff, false);
    EXPECT_EQ (core->getLfoRouteMask (modCutoff), 1);
    EXPECT_EQ (takeOpcode (*core, opLfoRoute).size(), 3u);
}

TEST (SynthCore, InsertOrderDerivesFilterFirst)
{
    struct Case
    {
        uint8_t a, b, c;
        bool filterFirst;
    };
    auto core = makeCore();
    // The flag is true when 0 stands somewhere before 1; the position of 2 doesn't matter, as { 0,
    // 2, 1 } shows.
    for (const Case& k : { Case { 0, 1, 2, true }, Case { 1, 0, 2, false }, Case { 2, 1, 0, false }, Case { 0, 2, 1, true } })
    {
        core->setInsertOrder (k.a, k.b, k.c);
        EXPECT_EQ (core->isFilterFirst(), k.filterFirst);
        EXPECT_EQ (core->getInsertOrder().slots[2], k.c);
    }
}

TEST (SynthCore, TempoMirrorIsClampedButTheEngineGetsTheRawValue)
{
    struct Case
    {
        float in, mirror, engine;
    };
    auto core = makeCore();
    // Zero and negative tempos become 120 everywhere. A positive tempo outside 20 to 400 is
    // clamped only in the mirror: 10 reads back as 20, while the engine and the effects' tempo
    // slot get 10.
    for (const Case& k : { Case { 0.0f, 120.0f, 120.0f }, Case { -5.0f, 120.0f, 120.0f }, Case { 10.0f, 20.0f, 10.0f },
                           Case { 900.0f, 400.0f, 900.0f }, Case { 133.0f, 133.0f, 133.0f } })
    {
        core->setTempo (k.in);
        EXPECT_EQ (core->getTempo(), k.mirror) << k.in;
        EXPECT_EQ (core->engine.tempo.load(), k.engine) << k.in;
        EXPECT_EQ (core->fxChain.slots[FxChain::tempoSlot].load(), k.engine) << k.in;
    }
}

TEST (SynthCore, VoiceLimitFollowsLimitPolyphonyAndRootBass)
{
    auto core = makeCore();
    EXPECT_EQ (core->engine.maxVoices.load(), 5);
    // With the limit on, there are 5 voices with root bass and 4 without. With it off there are
    // 32.
    core->setRootBass (false);
    EXPECT_EQ (core->engine.maxVoices.load(), 4);
    core->setLimitPolyphony (false);
    EXPECT_EQ (core->engine.maxVoices.load(), 32);
    // Changing root bass while the limit is off must not bring the limit back, but the choice is
    // remembered: switching the limit on again gives 4, since root bass was last set to false.
    core->setRootBass (true);
    core->setRootBass (false);
    EXPECT_EQ (core->engine.maxVoices.load(), 32);
    core->setLimitPolyphony (true);
    EXPECT_EQ (core->engine.maxVoices.load(), 4);
}

TEST (SynthCore, PlayChordSendsAsManyNotesAsBothListsHoldUpToSixteen)
{
    struct Case
    {
        int notes, velocities, sent;
    };
    // The count is the smallest of the notes, the velocities and 16. With three notes and no
    // velocities a chord command is still posted, holding no notes.
    for (const Case& k : { Case { 20, 20, 16 }, Case { 4, 2, 2 }, Case { 2, 4, 2 }, Case { 3, 0, 0 } })
    {
        auto core = makeCore();
        takeWaiting (*core);
        std::vector<int> notes;
        for (int i = 0; i < k.notes; ++i)
            notes.push_back (48 + i);
        core->playChord (notes, std::vector<float> ((size_t) k.velocities, 0.7f), notes, false, true);
        auto chord = takeOpcode (*core, opChordOn);
        ASSERT_EQ (chord.size(), 1u);
        EXPECT_EQ (chord[0].payload.chordOn.count, k.sent);
        // Mode 2 is the playback mode the core starts with.
        EXPECT_EQ (chord[0].payload.chordOn.mode, 2);
        if (k.sent > 0)
        {
            // Note 48 lies 21 semitones under 440 Hz, about 130.81 Hz. The command carries
            // frequencies, not note numbers.
            EXPECT_FLOAT_EQ (chord[0].payload.chordOn.hz[0], 440.0f * std::exp2 ((48.0f - 69.0f) / 12.0f));
        }
    }
    auto core = makeCore();
    takeWaiting (*core);
    // An empty note list ends the call early: unlike the case with missing velocities, not even
    // the cutoff is posted.
    core->playChord ({}, {}, {}, false, true);
    EXPECT_TRUE (takeWaiting (*core).empty());
}

TEST (SynthCore, PlayChordPostsCutoffChordAndSubOscillatorInOrder)
{
    auto core = makeCore();
    core->setSubOscillator (true);
    // Drops the commands of the setup, so only those of playChord are counted.
    takeWaiting (*core);
    core->playChord ({ 57, 60, 64 }, { 1.0f, 1.0f, 1.0f }, { 57, 60, 64 }, true, true);
    auto w = takeWaiting (*core);
    // The cutoff goes ahead of the chord, so that it is applied before the voices start, and the
    // sub-oscillator command comes last.
    ASSERT_EQ (w.size(), 3u);
    EXPECT_EQ (w[0].opcode, opFilter);
    EXPECT_EQ (w[0].payload.filter.cutoff, 2000.0f); // not key-tracked: the voices track
    EXPECT_EQ (w[1].opcode, opChordOn);
    EXPECT_TRUE (w[1].payload.chordOn.legato);
    EXPECT_EQ (w[2].opcode, opSubOscillator);
    EXPECT_TRUE (w[2].payload.subOscillator.on);
    // The command holds the first note's own frequency, 220 Hz for note 57, although the
    // sub-oscillator sounds an octave lower.
    EXPECT_FLOAT_EQ (w[2].payload.subOscillator.hz, 220.0f);

    // Switching off must reach the engine at once, without waiting for the next chord.
    core->setSubOscillator (false);
    auto off = takeOpcode (*core, opSubOscillator);
    ASSERT_EQ (off.size(), 1u);
    EXPECT_FALSE (off[0].payload.subOscillator.on);
}

TEST (SynthCore, CutoffHookReceivesTheKeyTrackedCutoff)
{
    auto core = makeCore();
    std::vector<float> seen;
    // The hook runs inside the call itself, so the list can be read straight after. Only the two
    // chords report; the setters for cutoff and key tracking don't.
    core->onCutoffChanged = [&] (float hz) { seen.push_back (hz); };
    core->setFilterCutoff (1000.0f);
    core->playChord ({ 72, 76 }, { 1.0f, 1.0f }, { 72, 76 }, false, true);
    core->setKeyTrack (false);
    core->playChord ({ 72, 76 }, { 1.0f, 1.0f }, { 72, 76 }, false, true);
    ASSERT_EQ (seen.size(), 2u);
    // Note 72 is 523.25 Hz, twice the reference, so a cutoff of 1000 is shown as about 2000.
    // Without tracking the stored 1000 comes through.
    EXPECT_NEAR (seen[0], 523.25f * 1000.0f / 261.63f, 0.5f);
    EXPECT_EQ (seen[1], 1000.0f);
}

TEST (SynthCore, ToggleRuleStopsARepeatedChordOnlyOnANewPressWithoutLegato)
{
    // One playChord call and its outcome. When plays is false the call must post a release, start
    // no chord and leave no held chord.
    struct Step
    {
        std::vector<int> notes;
        bool legato, newPress;
        bool plays;
    };
    struct Case
    {
        const char* name;
        uint8_t mode;
        std::vector<Step> steps;
    };
    // A stop needs all of these: mode 0, no legato, a new press and the same pitch classes. In the
    // first case 52, 60, 67, 76 reduce to 4, 0, 7, 4, the same set as 60, 64, 67. That stop
    // forgets the chord, which is why the third press plays again.
    const std::vector<Case> cases {
        { "toggle: press, other voicing stops, third plays", 0, { { { 60, 64, 67 }, false, true, true }, { { 52, 60, 67, 76 }, false, true, false }, { { 60, 64, 67 }, false, true, true } } },
        { "toggle with legato never stops", 0, { { { 60, 64, 67 }, true, true, true }, { { 60, 64, 67 }, true, true, true } } },
        { "toggle re-send never stops", 0, { { { 60, 64, 67 }, false, true, true }, { { 60, 64, 67 }, false, false, true } } },
        { "toggle, another chord plays", 0, { { { 60, 64, 67 }, false, true, true }, { { 62, 65, 69 }, false, true, true } } },
        { "hold never stops", 2, { { { 60, 64, 67 }, false, true, true }, { { 60, 64, 67 }, false, true, true } } },
        { "one shot never stops", 1, { { { 60, 64, 67 }, false, true, true }, { { 60, 64, 67 }, false, true, true } } },
    };
    for (const auto& k : cases)
    {
        auto core = makeCore();
        core->setPlaybackMode (k.mode);
        for (size_t i = 0; i < k.steps.size(); ++i)
        {
            const Step& s = k.steps[i];
            // Changing the playback mode posts a release, which would be mistaken for a stop if it
            // stayed in the ring. The held chord lives in the core and not in the ring, so it
            // survives this drain from step to step.
            takeWaiting (*core);
            core->playChord (s.notes, std::vector<float> (s.notes.size(), 0.8f), s.notes, s.legato, s.newPress);
            auto w = takeWaiting (*core);
            // Only these two opcodes decide the outcome; a playing chord also posts its cutoff,
            // which is ignored.
            bool chordOn = false, releaseAll = false;
            for (const auto& c : w)
            {
                chordOn = chordOn || c.opcode == opChordOn;
                releaseAll = releaseAll || c.opcode == opReleaseAll;
            }
            EXPECT_EQ (chordOn, s.plays) << k.name << " step " << i;
            EXPECT_EQ (releaseAll, ! s.plays) << k.name << " step " << i;
            EXPECT_EQ (core->getHeldChord().empty(), ! s.plays) << k.name << " step " << i;
        }
    }
}

TEST (SynthCore, PlaybackModeChangeReleasesAndForgetsTheHeldChord)
{
    auto core = makeCore();
    core->playChord ({ 60, 64 }, { 1.0f, 1.0f }, { 60, 64 }, false, true);
    takeWaiting (*core);
    // The core starts in mode 2, so this is a real change. Without the release, notes started
    // under the old mode could keep sounding with no held chord to stop them.
    core->setPlaybackMode (0);
    EXPECT_TRUE (core->getHeldChord().empty());
    EXPECT_EQ (takeOpcode (*core, opReleaseAll).size(), 1u);
    core->playChord ({ 60, 64 }, { 1.0f, 1.0f }, { 60, 64 }, false, true);
    // In mode 0 the next press would stop the chord just played. Once the held chord is cleared,
    // it starts as a fresh one.
    core->clearHeldChord();
    takeWaiting (*core);
    core->playChord ({ 60, 64 }, { 1.0f, 1.0f }, { 60, 64 }, false, true); // nothing held: plays
    EXPECT_EQ (takeOpcode (*core, opChordOn).size(), 1u);
}

TEST (SynthCore, SamePitchClassSetIgnoresOctavesDuplicatesAndOrder)
{
    struct Case
    {
        std::vector<int> a, b;
        bool same;
    };
    // Notes are compared by their remainder modulo 12 as sets, so { 0, 0, 12 } equals { 24 }. The
    // remainder must not be negative: -1 counts as 11, where plain % in C++ would give -1.
    for (const Case& k : { Case { { 60, 64, 67 }, { 67, 52, 72, 76 }, true }, Case { {}, {}, true }, Case { { 60 }, {}, false },
                           Case { { -1 }, { 11 }, true }, Case { { 60, 64 }, { 60, 63 }, false }, Case { { 0, 0, 12 }, { 24 }, true } })
        EXPECT_EQ (samePitchClassSet (k.a, k.b), k.same);
}

TEST (SynthCore, MutedSilencesUntilUnmutedWithTheStoredVolume)
{
    auto core = makeCore();
    // No decay and full sustain hold the level steady, so loudness measured at different times can
    // be compared.
    core->setAmpEnvelope (0.002f, 0.0f, 1.0f, 0.1f);
    core->playChord ({ 69 }, { 1.0f }, { 69 }, false, true);
    const double loud = qel::test::rms (renderLeft (*core, 20));
    ASSERT_GT (loud, 0.01);
    core->setMuted (true);
    // A volume set while muted is stored but not sent on: the engine's level stays 0 until the
    // unmute.
    core->setVolume (0.9f);
    // Two blocks are left out of the measurement, giving the level time to reach its new value
    // before exact silence is expected.
    renderLeft (*core, 2);
    EXPECT_EQ (qel::test::maxAbs (renderLeft (*core, 4)), 0.0f);
    EXPECT_EQ (core->engine.masterLevel.load(), 0.0f);
    core->setMuted (false);
    EXPECT_EQ (core->engine.masterLevel.load(), 0.9f);
    renderLeft (*core, 2);
    // The first measurement was made at volume 0.75, so 0.9 should be 1.2 times as loud, within
    // five percent of the first value.
    EXPECT_NEAR (qel::test::rms (renderLeft (*core, 20)), loud * 0.9 / 0.75, loud * 0.05);
}

TEST (SynthCore, ReadScopeClampsTheCountAndReturnsNewestSamplesOldestFirst)
{
    auto core = makeCore();
    core->setAmpEnvelope (0.002f, 0.0f, 1.0f, 0.1f);
    core->playChord ({ 69 }, { 1.0f }, { 69 }, false, true);
    const auto out = renderLeft (*core, 40, 256); // 10240 samples: the ring has wrapped
    // The lists are longer than the ring and filled with 9, so a write past the clamped count
    // would show.
    std::vector<float> l (5000, 9.0f), r (5000, 9.0f);
    core->readScope (l.data(), r.data(), 5000, true);
    // The ring holds 4096 samples. Of the 10240 rendered, l[0] must equal sample 6144 and l[4095]
    // the very last one.
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (l[(size_t) i], out[out.size() - 4096 + (size_t) i]) << i;
    EXPECT_EQ (l[4096], 9.0f);
    std::vector<float> none (4, 9.0f);
    // A negative count is treated as nothing to read, and the buffers stay untouched.
    core->readScope (none.data(), none.data(), -3, false);
    EXPECT_EQ (none[0], 9.0f);
}

TEST (SynthCore, OneChannelRenderFillsBothScopeRingsFromTheLeft)
{
    auto core = makeCore();
    core->playChord ({ 60, 64, 67 }, { 1.0f, 1.0f, 1.0f }, { 60, 64, 67 }, false, true);
    std::vector<float> mono (512);
    float* ch[1] = { mono.data() };
    // Each block overwrites the last, so mono ends up holding the newest 512 samples, which are
    // exactly those the scope returns.
    for (int i = 0; i < 10; ++i)
        core->render (ch, 1, 512);
    std::vector<float> l (512), r (512);
    core->readScope (l.data(), r.data(), 512, true);
    EXPECT_EQ (l, mono);
    // With no right channel given, the right scope gets the left signal and not stale or empty
    // data.
    EXPECT_EQ (r, mono);
    // The other setting of the last argument must return the same block; no effect was put in the
    // rack that could make the two differ.
    core->readScope (l.data(), r.data(), 512, false);
    EXPECT_EQ (l, mono);
}

TEST (SynthCore, ChannelsBeyondTheSecondStaySilent)
{
    auto core = makeCore();
    core->playChord ({ 60, 64, 67 }, { 1.0f, 1.0f, 1.0f }, { 60, 64, 67 }, false, true);
    // The buffers start at 0.5, so silence in channels 2 and 3 proves that render writes zeros
    // there and doesn't merely skip them.
    std::vector<std::vector<float>> data (4, std::vector<float> (256, 0.5f));
    float* ch[4] = { data[0].data(), data[1].data(), data[2].data(), data[3].data() };
    for (int i = 0; i < 10; ++i)
        core->render (ch, 4, 256);
    EXPECT_GT (qel::test::rms (data[0]), 0.01);
    EXPECT_EQ (data[0], data[1]);
    EXPECT_EQ (qel::test::maxAbs (data[2]), 0.0f);
    EXPECT_EQ (qel::test::maxAbs (data[3]), 0.0f);
}

TEST (SynthCore, PrepareIgnoresARateThatIsNotPositive)
{
    auto core = makeCore();
    // A refused rate leaves the earlier 48000 in both the core and the engine. NaN and infinity
    // need a check of their own, since infinity passes a plain test for being positive.
    for (float bad : { 0.0f, -44100.0f, NAN, INFINITY })
    {
        core->prepare (bad);
        EXPECT_EQ (core->getSampleRate(), 48000.0f);
        EXPECT_EQ (core->engine.sampleRate, 48000.0f);
    }
    // A valid rate must reach the engine and the effects alike, or their timings would drift
    // apart.
    core->prepare (96000.0f);
    EXPECT_EQ (core->engine.sampleRate, 96000.0f);
    EXPECT_EQ (core->fxChain.sampleRate, 96000.0f);
}

TEST (SynthCore, RateChangeSilencesVoicesButKeepsWaitingChanges)
{
    auto core = makeCore();
    core->playChord ({ 60, 64, 67 }, { 1.0f, 1.0f, 1.0f }, { 60, 64, 67 }, false, true);
    renderLeft (*core, 4);
    ASSERT_TRUE (core->engine.isAnyVoiceActive());
    // This change is still waiting in the ring when the rate changes.
    core->setFilterCutoff (700.0f);
    core->prepare (44100.0f);
    EXPECT_FALSE (core->engine.isAnyVoiceActive());
    // No render has run since, so prepare itself must have applied the waiting cutoff and not
    // dropped it along with the voices.
    EXPECT_EQ (core->engine.voices[0].cutoff, 700.0f);
}

TEST (SynthCore, FullSoundPushFollowedByAChordArrivesWhole)
{
    auto core = makeCore();
    // Starts from a ring that holds nothing of the construction, so the count below comes from the
    // pushes and the chord.
    renderLeft (*core, 1);
    // What the sound page posts for a whole sound (about 160 commands), three times over,
    // then a chord, with no render in between: the ring must take it all.
    auto pushSound = [&core] (float cutoff) {
        for (uint8_t i = 0; i < 2; ++i)
        {
            core->setOscWave (i, 2);
            core->setOscFoot (i, 2);
            core->setOscLevel (i, 0.8f);
            core->setOscShape (i, 0.5f);
        }
        core->setOsc2Detune (3.0f);
        core->setSlop (2.0f);
        core->setGlideTime (120.0f);
        core->setGlideProportional (false);
        core->setFilterType (0);
        core->setFilterStyle (1);
        core->setFilterCutoff (cutoff);
        core->setFilterResonance (1.0f);
        core->setFilterMix (1.0f);
        core->setFilterEnabled (true);
        core->setKeyTrack (true);
        core->setDistortionStyle (1);
        core->setDistortionDrive (1.5f);
        core->setDistortionMix (0.5f);
        core->setDistortionLevel (1.0f);
        core->setDistortionEnabled (true);
        core->setInsertOrder (1, 0, 2);
        core->engine.postReverbParams (false, 0.2f, 2.0f, 0.5f, 20.0f, 7000.0f, 120.0f);
        core->setSubOscillator (false);
        core->setLimitPolyphony (true);
        // The largest part of a push: 43 valid targets for each of two LFOs. Target 0 is ignored,
        // so 86 of the 88 calls count.
        for (uint8_t l = 0; l < 2; ++l)
            for (uint8_t d = 0; d < 44; ++d)
                core->setLfoRoute (l, d, false);
        // Target 4 is the cutoff. It is skipped here because its depth is set at the end of the
        // push, after its envelope.
        for (uint8_t d = 2; d < 44; ++d)
            if (d != 4)
                core->setEnvelopeDepth (d, 0.0f);
        core->setAmpEnvelope (0.003f, 0.1f, 0.7f, 0.2f);
        core->setEnvelopeDepth (1, 1.0f);
        core->setEnvelopeInvert (1, false);
        core->setEnvelope (4, 0.01f, 0.2f, 0.5f, 0.3f);
        core->setEnvelopeDepth (4, 0.4f);
    };
    // Each push has its own cutoff, so the value found at the end tells which one was applied
    // last.
    for (float cutoff : { 900.0f, 1200.0f, 1800.0f })
        pushSound (cutoff);
    core->playChord ({ 60, 64, 67, 71 }, { 1.0f, 1.0f, 1.0f, 1.0f }, { 60, 64, 67, 71 }, false, true);

    // Three pushes and a chord must all be waiting together, with none dropped, or a big preset
    // change could lose its final settings.
    EXPECT_GT (core->engine.commands.waiting(), 450u);
    EXPECT_EQ (core->engine.getDroppedCommands(), 0u);
    // A single block has to apply all of them. Four voices and the cutoff of 1800 show that both
    // the chord and the last push arrived, in order.
    renderLeft (*core, 1);
    EXPECT_EQ (core->engine.getDroppedCommands(), 0u);
    EXPECT_EQ (core->engine.countActiveVoices(), 4);
    EXPECT_EQ (core->engine.voices[0].cutoff, 1800.0f);
    EXPECT_EQ (core->engine.envelopeRoutes[modCutoff].depth, 0.4f);
    EXPECT_EQ (core->engine.envelopeRoutes[modAmpLevel].sustain, 0.7f);
}

namespace
{
// Renders in pieces and starts a chord at a fixed sample of the second block.
struct PieceSequencer : SynthSequencer
{
    // Counts finished render calls; the value 1 picks out the second block, the only one that is
    // split.
    int blocks = 0;
    int startAt = 100;
    std::vector<int> pieces;
    void render (SynthEngine& engine, float** channels, int numChannels, int numSamples, double) override
    {
        // The waiting settings are applied before any piece is rendered, so the envelope is in
        // place when the chord starts.
        engine.drainCommands();
        // In every other block the cut lies at the end, so the loop runs once over the whole
        // block.
        const int cut = blocks == 1 ? startAt : numSamples;
        float* piece[2];
        for (int offset = 0; offset < numSamples;)
        {
            // In the second block the first pass runs from 0 to 100. The next finds offset equal
            // to the cut, starts the chord and renders the remaining 156 samples.
            const int end = offset < cut ? cut : numSamples;
            if (offset == cut && blocks == 1)
            {
                // The engine takes frequencies and starts the voices at once. Posting a command
                // instead would delay the chord until the next drain.
                const float hz[2] = { 220.0f, 330.0f }, vel[2] = { 1.0f, 1.0f };
                engine.playChordNow (hz, vel, 2, 2, false, true);
            }
            // Moves the channel pointers forward so each piece lands behind the previous one. The
            // array has two entries, so this sequencer is for one or two channels.
            for (int c = 0; c < numChannels; ++c)
                piece[c] = channels[c] + offset;
            engine.render (piece, numChannels, end - offset);
            pieces.push_back (end - offset);
            offset = end;
        }
        ++blocks;
    }
};
} // namespace

TEST (SynthCore, SequencerRendersTheBlockAndStartsAChordMidBlock)
{
    auto core = makeCore();
    // An attack of 0.0001 s is about five samples at 48000 Hz, short enough for the chord to show
    // within the ten samples checked.
    core->setAmpEnvelope (0.0001f, 0.0f, 1.0f, 0.1f);
    PieceSequencer seq;
    core->sequencer = &seq;
    Stereo s (256);
    core->render (s.ch, 2, 256);
    EXPECT_EQ (qel::test::maxAbs (s.left), 0.0f);
    core->render (s.ch, 2, 256);
    EXPECT_EQ (qel::test::maxAbs (s.left, 0, 100), 0.0f);
    EXPECT_GT (qel::test::maxAbs (s.left, 100, 110), 0.0f); // the chord starts at sample 100
    // The piece lengths add up to the two blocks, so no sample was rendered twice or left out.
    EXPECT_EQ ((std::vector<int> { 256, 100, 156 }), seq.pieces);
    std::vector<float> scope (256);
    // The scope must also see what a sequencer rendered. A null right buffer is allowed and simply
    // not filled.
    core->readScope (scope.data(), nullptr, 256, true);
    EXPECT_EQ (scope, s.left);
    // The sequencer is destroyed before the core, being declared later, so the core must not keep
    // its address.
    core->sequencer = nullptr;
}

// Message thread posting chords and parameter changes while the audio thread renders;
// the render thread must not allocate.
TEST (SynthCore, RenderOnAnotherThreadAllocatesNothingWhileTheMessageThreadPosts)
{
    auto core = makeCore();
    std::atomic<bool> done { false };
    std::atomic<uint64_t> renderAllocations { 0 };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        // Marks this thread as the one whose allocations are counted; the posting thread may
        // allocate freely, for instance for its note lists.
        qel::test::ScopedWatchedThread watched;
        // The buffers are created before the starting count is read, so they don't add to the
        // result.
        Stereo s (256);
        const uint64_t before = qel::test::AllocationCounter::watchedAllocations();
        // Runs on after the last post until 200 blocks are done, so the test renders a fair amount
        // even if posting ends early.
        while (! done.load() || blocks.load() < 200)
        {
            core->render (s.ch, 2, 256);
            ++blocks;
        }
        renderAllocations = qel::test::AllocationCounter::watchedAllocations() - before;
    });
    // Mixes legato and plain chords on roots 48 to 59 with cutoff, volume and release calls, so
    // that many kinds of command cross between the threads.
    for (int i = 0; i < 3000; ++i)
    {
        const int root = 48 + i % 12;
        core->playChord ({ root, root + 4, root + 7 }, { 0.8f, 0.8f, 0.8f }, { root, root + 4, root + 7 }, i % 3 == 0, true);
        core->setFilterCutoff (400.0f + (float) (i % 40) * 50.0f);
        core->setVolume ((float) (i % 10) / 10.0f);
        if (i % 100 == 0)
            core->allNotesOff();
        // Gives the render thread a chance to run in between, so posting and rendering overlap
        // even on a machine with few cores.
        if (i % 50 == 0)
            std::this_thread::yield();
    }
    // The flag must be set before the join, or the thread would never leave its loop. The count is
    // read only after the join, when it has been written.
    done = true;
    audio.join();
    EXPECT_EQ (renderAllocations.load(), 0u);
    EXPECT_GT (blocks.load(), 0);
}

TEST (SynthCore, TenThousandBlocksWithChordChangesAllocateNothingInRender)
{
    auto core = makeCore();
    // The heaviest setup: up to 32 voices and four effects in the rack, so allocation is checked
    // along all those paths.
    core->setLimitPolyphony (false);
    uint8_t rack[4] = { 0, 1, 2, 3 };
    core->fxChain.setOrder (rack, 4);
    Stereo s (256);
    uint64_t allocations = 0;
    for (int b = 0; b < 10000; ++b)
    {
        // A new chord every 25 blocks makes 400 in all, with every second one played legato and
        // roots going round from 40 to 63.
        if (b % 25 == 0)
        {
            const int root = 40 + (b / 25) % 24;
            core->playChord ({ root, root + 3, root + 7, root + 10 }, { 0.9f, 0.8f, 0.8f, 0.7f }, { root, root + 3, root + 7 }, (b / 25) % 2 == 0, true);
        }
        // Created after the chord call, so that its lists aren't counted and only the render is
        // measured.
        qel::test::ScopedAllocationCount count;
        core->render (s.ch, 2, 256);
        allocations += count.allocations();
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (core->engine.getDroppedCommands(), 0u);
}

// The rack's reverb follows the engine's reverb mix and decay modulation block by block.
TEST (SynthCore, RackReverbReceivesTheEnginesReverbModulationEveryBlock)
{
    auto core = makeCore();
    // Each LFO drives one value, so a mix-up of mix and decay would show as a mismatch.
    core->setLfoRoute (0, modReverbMix, true);
    core->setLfoRoute (1, modReverbDecay, true);
    Stereo s (480);
    float mixSeen = 0.0f, decaySeen = 0.0f;
    for (int b = 0; b < 50; ++b) // 0.5 s of the 1 Hz LFOs: they swing well away from 0
    {
        core->render (s.ch, 2, 480);
        // Compared exactly after every block: the effect must have the value of this same block,
        // not that of the one before. The reverb isn't placed in the rack here and still receives
        // it.
        ASSERT_EQ (core->fxChain.reverb->mixModulation, core->engine.reverbModulation[0]) << b;
        ASSERT_EQ (core->fxChain.reverb->decayModulation, core->engine.reverbModulation[1]) << b;
        mixSeen = std::max (mixSeen, std::fabs (core->fxChain.reverb->mixModulation));
        decaySeen = std::max (decaySeen, std::fabs (core->fxChain.reverb->decayModulation));
    }
    // Makes sure the equality above wasn't just 0 compared with 0. Absolute values are used
    // because an LFO swings both ways.
    EXPECT_GT (mixSeen, 0.5f);
    EXPECT_GT (decaySeen, 0.5f);

    // After the routes are removed, one block must bring both values back to 0, so no old
    // modulation stays stuck in the effect.
    core->setLfoRoute (0, modReverbMix, false);
    core->setLfoRoute (1, modReverbDecay, false);
    core->render (s.ch, 2, 480);
    EXPECT_EQ (core->fxChain.reverb->mixModulation, 0.0f);
    EXPECT_EQ (core->fxChain.reverb->decayModulation, 0.0f);
}

// The Toggle rule as heard: press sounds, the same chord again falls silent, a third press
// sounds again.
TEST (SynthCore, ToggleStopAndReplayAreHeard)
{
    auto core = makeCore();
    core->setPlaybackMode (0);
    core->setAmpEnvelope (0.005f, 0.0f, 1.0f, 0.05f);
    const std::vector<int> chord { 60, 64, 67 };
    const std::vector<float> vel (3, 0.9f);
    // Plays the notes as a new press without legato. The velocity list has three entries, so a
    // longer chord would be cut to three notes.
    auto press = [&] (const std::vector<int>& notes) {
        core->playChord (notes, vel, notes, false, true);
        return renderLeft (*core, 50, 480); // 0.5 s
    };
    const auto first = press (chord);
    // Listens only to the second quarter of a second, well after the attack of 5 ms.
    EXPECT_GT (qel::test::rms (first, 12000, 24000), 0.02);
    const auto second = press ({ 52, 60, 67 }); // another voicing of the same chord
    // The 0.05 s release is long over by sample 12000, which is 0.25 s at 48000 Hz, so the rest
    // must be practically silent.
    EXPECT_LT (qel::test::maxAbs (second, 12000), 1e-4f);
    EXPECT_FALSE (core->engine.isAnyVoiceActive());
    // The stop cleared the held chord, so the same notes count as a new chord.
    const auto third = press (chord);
    EXPECT_GT (qel::test::rms (third, 12000, 24000), 0.02);
}

namespace
{
// A core with a sound of its own and a chord waiting, so a changed setting would be heard.
std::unique_ptr<SynthCore> makeSoundingCore()
{
    // The caller starts the chord itself, after it has made its change. Two cores from here have
    // equal settings, which allows their output to be compared sample by sample.
    auto core = makeCore();
    core->setTempo (90.0f);
    core->setOscLevel (1, 0.6f);
    core->setOsc2Detune (3.0f);
    core->setAmpEnvelope (0.01f, 0.1f, 0.6f, 0.2f);
    core->setEnvelope (modCutoff, 0.02f, 0.2f, 0.4f, 0.3f);
    core->setEnvelopeDepth (modCutoff, 0.5f);
    core->setFilterCutoff (900.0f);
    core->setDistortionDrive (3.0f);
    return core;
}

// Collects every entry of the settings table as numbers. Tempo is added twice, because the mirror
// is clamped and the engine's value is not. A NaN that got in would fail the comparison, since NaN
// never equals itself.
std::vector<double> mirrorOf (const SynthCore& core)
{
    std::vector<double> values;
    for (const auto& s : synthCoreSettings)
        values.push_back (s.get (core));
    values.push_back (core.getTempo());
    values.push_back (core.engine.tempo.load());
    return values;
}
} // namespace

// NaN or an infinity given to any float setter: the mirror and the sound stay as they were.
TEST (SynthCore, NonFiniteValuesLeaveEverySettingAsItWas)
{
    struct Setter
    {
        const char* name;
        // Setters with several arguments put the bad value in one place and give the others the
        // values of makeSoundingCore, so only the bad one could cause a difference.
        std::function<void (SynthCore&, float)> set;
    };
    const Setter setters[] = {
        { "glide time", [] (SynthCore& c, float v) { c.setGlideTime (v); } },
        { "oscillator level", [] (SynthCore& c, float v) { c.setOscLevel (1, v); } },
        { "oscillator shape", [] (SynthCore& c, float v) { c.setOscShape (0, v); } },
        { "detune", [] (SynthCore& c, float v) { c.setOsc2Detune (v); } },
        { "slop", [] (SynthCore& c, float v) { c.setSlop (v); } },
        { "amplitude attack", [] (SynthCore& c, float v) { c.setAmpEnvelope (v, 0.1f, 0.6f, 0.2f); } },
        { "amplitude sustain", [] (SynthCore& c, float v) { c.setAmpEnvelope (0.01f, 0.1f, v, 0.2f); } },
        { "envelope decay", [] (SynthCore& c, float v) { c.setEnvelope (modCutoff, 0.02f, v, 0.4f, 0.3f); } },
        { "envelope depth", [] (SynthCore& c, float v) { c.setEnvelopeDepth (modCutoff, v); } },
        { "tempo", [] (SynthCore& c, float v) { c.setTempo (v); } },
        { "volume", [] (SynthCore& c, float v) { c.setVolume (v); } },
        { "filter cutoff", [] (SynthCore& c, float v) { c.setFilterCutoff (v); } },
        { "filter resonance", [] (SynthCore& c, float v) { c.setFilterResonance (v); } },
        { "filter mix", [] (SynthCore& c, float v) { c.setFilterMix (v); } },
        { "distortion drive", [] (SynthCore& c, float v) { c.setDistortionDrive (v); } },
        { "distortion mix", [] (SynthCore& c, float v) { c.setDistortionMix (v); } },
        { "distortion level", [] (SynthCore& c, float v) { c.setDistortionLevel (v); } },
    };
    const float inf = std::numeric_limits<float>::infinity();
    for (const auto& setter : setters)
        for (const float bad : { std::numeric_limits<float>::quiet_NaN(), inf, -inf })
        {
            // A fresh pair for each of the 51 combinations keeps the effect of one bad value out
            // of the next check.
            auto reference = makeSoundingCore();
            auto probed = makeSoundingCore();
            setter.set (*probed, bad);
            EXPECT_EQ (mirrorOf (*probed), mirrorOf (*reference)) << setter.name << " " << bad;

            // Both cores play the same chord, since a bad value might pass the mirror unseen and
            // show only in the voices.
            for (auto* core : { reference.get(), probed.get() })
                core->playChord ({ 48, 55, 64 }, { 0.9f, 0.8f, 0.8f }, { 48, 55, 64 }, false, true);
            const auto heard = renderLeft (*probed, 40);
            // The two outputs must match exactly; even a tiny change to a setting would fail here.
            EXPECT_EQ (heard, renderLeft (*reference, 40)) << setter.name << " " << bad;
            // Two silent outputs would match too, so the probed core must really be heard.
            EXPECT_GT (qel::test::rms (heard), 0.01) << setter.name;
            // Reads the cutoff envelope in the engine itself, where the values set at the start
            // must still stand after the render has applied every command.
            EXPECT_EQ (probed->engine.envelopeRoutes[modCutoff].decay, 0.2f) << setter.name << " " << bad;
            EXPECT_EQ (probed->engine.envelopeRoutes[modCutoff].depth, 0.5f) << setter.name << " " << bad;
        }
}

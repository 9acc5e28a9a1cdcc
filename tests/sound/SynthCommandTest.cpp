// The engine's post operations and what each command does when the audio thread applies it.
#include "sound/SynthEngine.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace qel_chords;

namespace
{
// The engine comes back with an empty ring, so a test can count exactly the commands it posts
// itself.
std::unique_ptr<SynthEngine> makeEngine()
{
    auto e = std::make_unique<SynthEngine>();
    e->setSampleRate (48000.0f);
    return e;
}

// Takes the waiting commands off the ring without applying them.
std::vector<SynthCommand> takeWaiting (SynthEngine& e)
{
    // Drains the ring directly instead of calling drainCommands, so the payloads can be inspected
    // while the engine's state stays as it was.
    std::vector<SynthCommand> out;
    e.commands.drain ([&] (const SynthCommand& c) { out.push_back (c); });
    return out;
}

// Rendering also applies the waiting commands, so tests use this both to start posted notes and to
// let time pass. The audio is discarded; one default block is 256 frames, about 5.3 ms at 48 kHz.
void renderBlocks (SynthEngine& e, int blocks, int n = 256)
{
    std::vector<float> l ((size_t) n), r ((size_t) n);
    float* ch[2] = { l.data(), r.data() };
    for (int b = 0; b < blocks; ++b)
        e.render (ch, 2, n);
}
} // namespace

TEST (SynthCommand, ChordOnCarriesAtMostSixteenNotes)
{
    auto e = makeEngine();
    float hz[20], vel[20];
    for (int i = 0; i < 20; ++i)
    {
        hz[i] = 100.0f + (float) i;
        vel[i] = 0.5f;
    }
    // Twenty notes are cut to the first sixteen, 100 to 115 Hz, so hz[15] is 115. The negative
    // count below becomes 0, and its command is still posted.
    e->postChordOn (hz, vel, 20, 2, false, true);
    e->postChordOn (hz, vel, -3, 2, false, true);
    auto waiting = takeWaiting (*e);
    ASSERT_EQ (waiting.size(), 2u);
    EXPECT_EQ (waiting[0].payload.chordOn.count, 16);
    EXPECT_EQ (waiting[0].payload.chordOn.hz[15], 115.0f);
    EXPECT_EQ (waiting[1].payload.chordOn.count, 0);
}

TEST (SynthCommand, InsertOrderIsPostedOnlyWhenItIsAPermutation)
{
    struct Case
    {
        uint8_t a, b, c;
        bool posted;
    };
    // A valid order names 0, 1 and 2 once each. The first case repeats 1 and lacks 0, the third
    // has 3, which is out of range; both must leave the ring empty.
    for (const Case& k : { Case { 1, 1, 2, false }, Case { 2, 0, 1, true }, Case { 0, 1, 3, false }, Case { 0, 1, 2, true } })
    {
        auto e = makeEngine();
        e->postInsertOrder (k.a, k.b, k.c);
        // The casts make the three bytes print as numbers rather than as characters.
        EXPECT_EQ (takeWaiting (*e).size(), k.posted ? 1u : 0u) << (int) k.a << (int) k.b << (int) k.c;
    }
}

TEST (SynthCommand, RouteAndMacroAmountsAreClampedWhenPosted)
{
    struct Case
    {
        float in, out;
    };
    // Amounts are held to -1 to 1. NaN needs its own rule, since comparisons with it are false and
    // a plain clamp would let it through; it becomes 0.
    for (const Case& k : { Case { 3.0f, 1.0f }, Case { -7.0f, -1.0f }, Case { 0.25f, 0.25f }, Case { NAN, 0.0f } })
    {
        auto e = makeEngine();
        e->postLfoRouteAmount (0, modCutoff, k.in);
        e->postMacroAmount (0, modReverbMix, k.in);
        auto w = takeWaiting (*e);
        ASSERT_EQ (w.size(), 2u);
        // Reading the payload before anything is applied shows that the limit is enforced at
        // posting, so the audio thread receives amounts already in range.
        EXPECT_EQ (w[0].payload.lfoRoute.amount, k.out);
        EXPECT_EQ (w[1].payload.macroAmount.amount, k.out);
    }
    // Posting a route as a switch stores full amount 1. The call names the LFO first, while the
    // table is indexed by target first.
    auto e = makeEngine();
    e->postLfoRoute (1, modPan, true);
    e->drainCommands();
    EXPECT_EQ (e->lfoRoute[modPan][1], 1.0f);
}

TEST (SynthCommand, FilterCommandChangesOnlyItsOwnField)
{
    auto e = makeEngine();
    e->postFilterResonance (3.0f);
    e->postFilterMix (0.4f);
    e->drainCommands();
    // The cutoff goes in a drain of its own, after the other two have been applied. If its command
    // also carried resonance or mix, the 3.0 and 0.4 set before would be overwritten here.
    e->postFilterCutoff (800.0f);
    e->drainCommands();
    for (const auto& v : e->voices)
    {
        ASSERT_EQ (v.cutoff, 800.0f);
        ASSERT_EQ (v.resonance, 3.0f);
        ASSERT_EQ (v.filterMix, 0.4f);
    }
    EXPECT_EQ (e->subVoice.cutoff, 800.0f);
    // The insert keeps its cutoff as a base-2 logarithm, about 9.64 for 800 Hz, so this comparison
    // allows for rounding while the plain copies above must match exactly.
    EXPECT_FLOAT_EQ (e->insert.cutoffLog2.target, std::log2 (800.0f));
    EXPECT_EQ (e->insert.resonance.target, 3.0f);
}

TEST (SynthCommand, DistortionEnabledTravelsInBitFive)
{
    auto e = makeEngine();
    // Built by hand rather than through a post call, so that the test chooses the flag bits
    // itself.
    SynthCommand off (opDistortion);
    off.payload.distortion.flags = 16;
    e->pushCommand (off);
    e->drainCommands();
    for (const auto& v : e->voices)
        ASSERT_EQ (v.distEnabled, 0);
    EXPECT_EQ (e->subVoice.distEnabled, 0);
    EXPECT_FALSE (e->insert.distortionOn);

    SynthCommand on (opDistortion);
    // 48 is 32 + 16. Bit 4 (16) is set in both commands, so bit 5 (32) alone makes the difference
    // between off and on.
    on.payload.distortion.flags = 48;
    on.payload.distortion.drive = 4.0f; // drive bit clear: must not change
    e->pushCommand (on);
    e->drainCommands();
    for (const auto& v : e->voices)
    {
        ASSERT_EQ (v.distEnabled, 1);
        ASSERT_EQ (v.drive, 2.0f);
    }
    EXPECT_TRUE (e->insert.distortionOn);
}

TEST (SynthCommand, OscillatorWaveReachesTheSubVoiceOnlyForOscillatorOne)
{
    auto e = makeEngine();
    // Remembered because the sub voice must keep whatever wave it had when oscillator 2 changes on
    // the main voices.
    const uint8_t subWaveBefore = e->subVoice.oscillators[1].wave;
    e->postOscWave (1, SynthOscillator::square);
    e->drainCommands();
    for (const auto& v : e->voices)
        ASSERT_EQ (v.oscillators[1].wave, SynthOscillator::square);
    EXPECT_EQ (e->subVoice.oscillators[1].wave, subWaveBefore);

    e->postOscWave (0, SynthOscillator::saw);
    // Octave and wave follow different rules: the wave of oscillator 1 is copied to the sub voice,
    // the octave is not.
    e->postOscFoot (0, 4);
    e->drainCommands();
    for (const auto& v : e->voices)
    {
        ASSERT_EQ (v.oscillators[0].wave, SynthOscillator::saw);
        ASSERT_EQ (v.foot[0], 4);
    }
    EXPECT_EQ (e->subVoice.oscillators[0].wave, SynthOscillator::saw);
    EXPECT_EQ (e->subVoice.foot[0], 2); // the sub voice keeps its own octave

    // Index 2 is past the last oscillator. The command must have no effect, and the first level
    // must still be 1.
    e->postOscLevel (2, 0.1f); // no third oscillator
    e->drainCommands();
    EXPECT_EQ (e->voices[0].level[0], 1.0f);
}

TEST (SynthCommand, CommandsApplyInPostingOrder)
{
    auto e = makeEngine();
    e->postGlideTime (10.0f);
    e->postGlideTime (20.0f);
    // Two values for one setting make the order visible: applied as posted they leave 9, applied
    // the other way round they would leave 5.
    e->postSlop (5.0f);
    e->postSlop (9.0f);
    e->drainCommands();
    EXPECT_EQ (e->voices[3].slopCents, 9.0f);
    EXPECT_EQ (e->subVoice.slopCents, 9.0f);
}

TEST (SynthCommand, ReleaseNearReleasesOnlyTheFirstMatchingSoundingVoice)
{
    auto e = makeEngine();
    e->postNoteOn (440.0f, 1.0f, 0.0f);
    e->postNoteOn (660.0f, 1.0f, 0.0f);
    // The notes must have started before the release is posted, because it looks for voices that
    // are already sounding.
    renderBlocks (*e, 2);
    // 0.9 Hz away from the first note is close enough to match it, while 660 Hz is far out of
    // reach and must play on.
    e->postReleaseNear (440.9f);
    e->drainCommands();
    int releasing = 0, sounding = 0;
    for (const auto& v : e->voices)
    {
        // A released voice stays active while it fades but no longer counts as sounding, so the
        // two notes give one of each.
        releasing += v.isActive() && v.isReleasing() ? 1 : 0;
        sounding += v.isSounding() ? 1 : 0;
    }
    EXPECT_EQ (releasing, 1);
    EXPECT_EQ (sounding, 1);
}

TEST (SynthCommand, EngineReverbCommandSwitchesAndSetsTheEngineReverb)
{
    auto e = makeEngine();
    e->postReverbParams (true, 0.5f, 1.5f, 0.4f, 10.0f, 6000.0f, 100.0f);
    e->drainCommands();
    EXPECT_TRUE (e->engineReverb.enabled);
    EXPECT_EQ (e->engineReverb.mix, 0.5f);
    // The same numbers again with the switch off, so any difference comes from the switch alone.
    e->postReverbParams (false, 0.5f, 1.5f, 0.4f, 10.0f, 6000.0f, 100.0f);
    e->drainCommands();
    EXPECT_FALSE (e->engineReverb.enabled);
}

TEST (SynthCommand, ResetAppliesWaitingCommandsBeforeSilencing)
{
    auto e = makeEngine();
    e->postNoteOn (220.0f, 1.0f, 0.0f);
    renderBlocks (*e, 4);
    // Without a note playing at this point, the later check that reset silences the voices would
    // pass for nothing.
    ASSERT_TRUE (e->isAnyVoiceActive());
    e->postFilterCutoff (555.0f);
    e->postSubOscillator (true, 200.0f);
    e->setSampleRate (44100.0f);
    // The cutoff must survive, so waiting commands are applied and not thrown away. The sub
    // oscillator must end up off, although a waiting command turns it on: that works only if
    // silencing comes after the commands.
    e->reset();
    EXPECT_EQ (e->voices[0].cutoff, 555.0f);
    EXPECT_FALSE (e->isAnyVoiceActive());
    EXPECT_EQ (e->subOscillatorOn, 0);
    EXPECT_EQ (e->previousChordCount, 0);
    EXPECT_EQ (e->commands.waiting(), 0u);
}

TEST (SynthCommand, UnknownOpcodeIsIgnored)
{
    auto e = makeEngine();
    SynthCommand c;
    // No command uses this opcode. Applying it must leave the voices idle.
    c.opcode = 200;
    e->pushCommand (c);
    e->drainCommands();
    EXPECT_FALSE (e->isAnyVoiceActive());
}

TEST (SynthCommand, ReleaseAllPostedIntoAFullRingStillReachesTheVoices)
{
    auto e = makeEngine();
    e->postNoteOn (220.0f, 1.0f, 0.0f);
    e->postNoteOn (330.0f, 1.0f, 0.0f);
    // This also empties the ring of the two note commands, so the loop below fills it exactly and
    // the single drop counted later is the slop command.
    renderBlocks (*e, 2);
    for (uint32_t i = 0; i < SynthCommandRing::capacity - 1; ++i)
        e->postGlideTime ((float) (i % 100));
    e->postReleaseAll();
    e->postSlop (10.0f); // cannot overtake the waiting release: dropped and counted
    EXPECT_EQ (e->getDroppedCommands(), 1u);
    // One block is enough to apply the whole full ring and then the release waiting behind it.
    renderBlocks (*e, 1);
    for (const auto& v : e->voices)
        ASSERT_FALSE (v.isSounding());
    EXPECT_EQ (e->voices[0].slopCents, 0.0f);
    EXPECT_EQ (e->commands.waiting(), 0u);
}

// Which voices each per-voice command reaches: all 32 always, the sub voice only where the
// opcode says so (it keeps its own glide time and oscillator 2 detune).
TEST (SynthCommand, PerVoiceCommandsReachTheVoicesTheirOpcodeNames)
{
    // Each row posts one setting and reads it back as a float, so waves, switches and amounts
    // share one comparison. The lambdas capture nothing, which lets them convert to plain function
    // pointers.
    struct Case
    {
        const char* name;
        void (*post) (SynthEngine&);
        float (*read) (const SynthVoice&);
        float expected;
        // When false, the sub voice must still hold its earlier value: a glide time of 420 reaches
        // the 32 voices and leaves the sub voice's own time alone.
        bool reachesSubVoice;
    };
    const Case cases[] = {
        { "AllOsc1Wave", [] (SynthEngine& e) { e.postAllOsc1Wave (SynthOscillator::square); },
          [] (const SynthVoice& v) { return (float) v.oscillators[0].wave; }, (float) SynthOscillator::square, true },
        { "AllOsc1Shape", [] (SynthEngine& e) { e.postAllOsc1Shape (0.9f); },
          [] (const SynthVoice& v) { return v.oscillators[0].shapeTarget; }, 0.9f, true },
        { "Portamento", [] (SynthEngine& e) { e.postPortamento (true); },
          [] (const SynthVoice& v) { return (float) v.glide.enabled; }, 1.0f, true },
        { "GlideTime", [] (SynthEngine& e) { e.postGlideTime (420.0f); },
          [] (const SynthVoice& v) { return v.glide.timeMs; }, 420.0f, false },
        { "GlideProportional", [] (SynthEngine& e) { e.postGlideProportional (true); },
          [] (const SynthVoice& v) { return (float) v.glide.proportional; }, 1.0f, true },
        { "Slop", [] (SynthEngine& e) { e.postSlop (7.0f); }, [] (const SynthVoice& v) { return v.slopCents; }, 7.0f, true },
        { "KeyTrack", [] (SynthEngine& e) { e.postKeyTrack (false); }, [] (const SynthVoice& v) { return (float) v.keyTrack; },
          0.0f, true },
        { "Osc2Detune", [] (SynthEngine& e) { e.postOsc2Detune (-7.5f); }, [] (const SynthVoice& v) { return v.osc2Detune; },
          -7.5f, false },
        { "OscShape1", [] (SynthEngine& e) { e.postOscShape (0, 0.2f); },
          [] (const SynthVoice& v) { return v.oscillators[0].shapeTarget; }, 0.2f, true },
        { "OscLevel1", [] (SynthEngine& e) { e.postOscLevel (0, 0.3f); }, [] (const SynthVoice& v) { return v.level[0]; }, 0.3f,
          false },
        { "OscShape2", [] (SynthEngine& e) { e.postOscShape (1, 0.8f); },
          [] (const SynthVoice& v) { return v.oscillators[1].shapeTarget; }, 0.8f, false },
    };
    for (const Case& k : cases)
    {
        auto e = makeEngine();
        const float subBefore = k.read (e->subVoice);
        // If the sub voice already held the expected value, the final check could not tell a
        // command that reached it from one that did not.
        ASSERT_NE (subBefore, k.expected) << k.name << ": pick a value the sub voice does not start with";
        k.post (*e);
        e->drainCommands();
        for (int i = 0; i < SynthEngine::voiceCount; ++i)
            ASSERT_EQ (k.read (e->voices[i]), k.expected) << k.name << ", voice " << i;
        EXPECT_EQ (k.read (e->subVoice), k.reachesSubVoice ? k.expected : subBefore) << k.name;
    }
}

TEST (SynthCommand, FilterSwitchLfoAndMacroRouteCommandsReachEveryTarget)
{
    auto e = makeEngine();
    e->postFilterEnabled (false);
    e->postLfo (1, SynthLfo::square, 2.5f, true, 4, -0.5f, 90.0f, false, 0.3f);
    // Its values differ from those of the LFO before it, so a write that landed on a neighbour
    // would show in the checks below.
    e->postLfo (2, SynthLfo::saw, 9.0f, false, 1, 1.0f, 0.0f, true, 0.0f); // no third LFO
    e->postMacroRoute (modCutoff, 2, 0.4f);
    // Posted after the valid route to the same target: were it accepted, mode 2 and amount 0.4
    // would be replaced.
    e->postMacroRoute (modCutoff, 4, 0.9f); // no mode 4: ignored
    e->drainCommands();

    for (const auto& v : e->voices)
    {
        ASSERT_EQ (v.filterEnabled, 0);
        ASSERT_EQ (v.destMode[modCutoff], 2);
        ASSERT_FLOAT_EQ (v.destAmount[modCutoff], 0.4f);
    }
    EXPECT_EQ (e->subVoice.filterEnabled, 0);
    EXPECT_FALSE (e->insert.filterOn);
    EXPECT_EQ (e->subVoice.destMode[modCutoff], 2);
    EXPECT_FLOAT_EQ (e->subVoice.destAmount[modCutoff], 0.4f);
    // The engine keeps its own copy of the route's mode besides those in the voices, and it has to
    // change with them.
    EXPECT_EQ (e->envelopeRoutes[modCutoff].mode, 2);

    const SynthLfo& b = e->lfos[1];
    EXPECT_EQ (b.wave, SynthLfo::square);
    EXPECT_EQ (b.rate, 2.5f);
    EXPECT_EQ (b.sync, 1);
    EXPECT_EQ (b.division, 4);
    EXPECT_EQ (b.depth, -0.5f);
    EXPECT_EQ (b.retrigger, 0);
    EXPECT_EQ (b.fadeSeconds, 0.3f);
    EXPECT_EQ (e->lfos[0].wave, SynthLfo::sine); // untouched by either command
    EXPECT_EQ (e->lfos[0].rate, 1.0f);
}

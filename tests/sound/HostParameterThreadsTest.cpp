// Host automation on its own thread, the sound page on the message thread and the audio
// thread all at once (run under ThreadSanitizer by scripts/sanitize.sh thread).
#include "sound/HostParameterDispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace qel_chords;

namespace
{
// The order matters: a field's position here is the case number in lfoValue and its offset in the
// list of automated indices.
const char* const lfoFields[] = { "enabled", "wave", "rate", "sync", "division", "depth", "phase", "retrigger", "fade" };

// The value the automation gives field f of LFO l in round r.
float lfoValue (int l, int f, int r)
{
    // Adding l gives the two LFOs different values in the same round, so a mix-up between them
    // shows. The remainders keep values in range: the depth runs from -1 to 0.99.
    switch (f)
    {
        case 0: return (float) ((r + l) % 2);
        case 1: return (float) ((r + l) % 5);
        case 2: return 0.5f + (float) ((r * 7 + l) % 190) * 0.1f;
        case 3: return (float) ((r + l + 1) % 2);
        case 4: return (float) ((r + l) % 13);
        case 5: return -1.0f + (float) ((r * 3 + l) % 200) * 0.01f;
        case 6: return (float) ((r * 11 + l) % 360);
        case 7: return (float) ((r + l) % 2);
        default: return (float) ((r + l) % 200) * 0.01f;
    }
}

float cutoffValue (int r) { return 100.0f + (float) (r % 1000) * 10.0f; }
float driveValue (int r) { return (float) (r % 100) * 0.1f; }
float resonanceValue (int r) { return 0.5f + (float) (r % 50) * 0.1f; }
float distortionMixValue (int r) { return (float) (r % 100) * 0.01f; }
// The offset of 37 keeps this mix apart from the distortion mix: in round 2999 they are 0.36 and
// 0.99.
float filterMixValue (int r) { return (float) ((r + 37) % 100) * 0.01f; }
float detuneValue (int r) { return -12.0f + (float) (r % 240) * 0.1f; }
} // namespace

// Each parameter is changed by one side only: LFOs, cutoff and drive by the automation, resonance,
// mixes and detune by the message thread. However the threads interleave, the final value of each
// is therefore known.
TEST (HostParameterThreads, AutomationTheSoundPageAndTheAudioThreadEndAtEachSidesLastValues)
{
    juce::MessageManager::getInstance(); // this thread is the message thread
    SynthCore core;
    core.prepare (48000.0f);
    HostParameterDispatch dispatch (core);

    // Indices are looked up beforehand: 0 to 8 are the first LFO, 9 to 17 the second, then cutoff
    // and drive.
    std::vector<int> automated;
    for (const char* prefix : { "lfo_a_", "lfo_b_" })
        for (const char* field : lfoFields)
            automated.push_back (dispatch.indexOf (std::string (prefix) + field));
    automated.push_back (dispatch.indexOf ("filter_cutoff"));
    automated.push_back (dispatch.indexOf ("dist_drive"));
    ASSERT_EQ (automated.size(), 20u);
    for (int i : automated)
        ASSERT_GE (i, 0);

    constexpr int rounds = 3000;
    std::atomic<bool> stop { false }, go { false };
    // Renders without pause, so blocks fall at arbitrary points between the changes of the other
    // two threads.
    std::thread audio ([&] {
        std::vector<float> left (128), right (128);
        float* ch[2] { left.data(), right.data() };
        while (! stop.load())
            core.render (ch, 2, 128);
    });
    std::thread automation ([&] {
        // Waits for the message thread to be ready, so that both series of changes overlap.
        while (! go.load())
            std::this_thread::yield();
        for (int r = 0; r < rounds; ++r)
        {
            for (int l = 0; l < 2; ++l)
                for (int f = 0; f < 9; ++f)
                    dispatch.parameterChanged (automated[(size_t) (l * 9 + f)], lfoValue (l, f, r));
            dispatch.parameterChanged (automated[18], cutoffValue (r));
            dispatch.parameterChanged (automated[19], driveValue (r));
        }
    });

    go.store (true);
    for (int r = 0; r < rounds; ++r)
    {
        // The ring has limited room and this loop is faster than real use. Waiting until at most
        // 256 commands remain gives the audio thread time to catch up, which the check for zero
        // dropped commands relies on.
        while (core.engine.commands.waiting() > 256)
            std::this_thread::yield();
        core.setFilterResonance (resonanceValue (r));
        core.setDistortionMix (distortionMixValue (r));
        core.setFilterMix (filterMixValue (r));
        core.setOsc2Detune (detuneValue (r));
        if (r % 16 == 0)
            dispatch.syncMirrors(); // the processor's timer
    }
    // The automation ends first, while audio is still running. Once the audio thread has been
    // joined too, this thread may render on its own.
    automation.join();
    stop.store (true);
    audio.join();

    // One more block and timer tick, now that everything is in.
    std::vector<float> left (128), right (128);
    float* ch[2] { left.data(), right.data() };
    // A change may have arrived after the audio thread's last block. This block takes it into the
    // engine, and the sync then carries it to the mirror.
    core.render (ch, 2, 128);
    dispatch.syncMirrors();

    const int last = rounds - 1;
    EXPECT_EQ (core.engine.getDroppedCommands(), 0u);
    EXPECT_FLOAT_EQ (core.engine.insert.cutoffLog2.target, std::log2 (cutoffValue (last)));
    EXPECT_FLOAT_EQ (core.engine.insert.drive.target, driveValue (last));
    EXPECT_FLOAT_EQ (core.engine.insert.resonance.target, resonanceValue (last));
    EXPECT_FLOAT_EQ (core.engine.insert.distortionMix.target, distortionMixValue (last));
    EXPECT_FLOAT_EQ (core.engine.insert.filterMix.target, filterMixValue (last));
    EXPECT_FLOAT_EQ (core.getFilterCutoff(), cutoffValue (last));
    EXPECT_FLOAT_EQ (core.getDistortionDrive(), driveValue (last));
    EXPECT_FLOAT_EQ (core.getFilterResonance(), resonanceValue (last));
    EXPECT_FLOAT_EQ (core.getOsc2Detune(), detuneValue (last));

    for (int l = 0; l < 2; ++l)
    {
        const auto m = core.getLfoSettings (l);
        const auto& e = core.engine.lfos[l];
        // In round 2999 the first LFO is on and the second off, so both outcomes of the depth
        // check below are used: 0.97 reaches the engine for the first, 0 for the second, whose
        // mirror keeps 0.98.
        const bool enabled = lfoValue (l, 0, last) != 0.0f;
        EXPECT_EQ (m.enabled, enabled) << l;
        EXPECT_EQ (m.wave, (uint8_t) lfoValue (l, 1, last)) << l;
        EXPECT_EQ (e.wave, (uint8_t) lfoValue (l, 1, last)) << l;
        EXPECT_FLOAT_EQ (m.rate, lfoValue (l, 2, last)) << l;
        EXPECT_FLOAT_EQ (e.rate, lfoValue (l, 2, last)) << l;
        EXPECT_EQ (e.sync, (uint8_t) lfoValue (l, 3, last)) << l;
        EXPECT_EQ (e.division, (uint8_t) lfoValue (l, 4, last)) << l;
        EXPECT_FLOAT_EQ (m.depth, lfoValue (l, 5, last)) << l;
        EXPECT_FLOAT_EQ (e.depth, enabled ? lfoValue (l, 5, last) : 0.0f) << l;
        // The parameter is in degrees and the engine holds a fraction of a turn: 229 degrees for
        // the first LFO is about 0.636.
        EXPECT_NEAR (e.startPhase, lfoValue (l, 6, last) / 360.0f, 1e-6f) << l;
        EXPECT_EQ (e.retrigger, (uint8_t) lfoValue (l, 7, last)) << l;
        EXPECT_FLOAT_EQ (e.fadeSeconds, lfoValue (l, 8, last)) << l;
    }
}

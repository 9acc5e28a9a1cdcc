/*
 * Runs a render loop on one thread while the test's own thread polls the engine and writes to it
 * until the loop reports its end. The envelope and LFO setters are called only before the audio
 * thread starts. From then on that thread alone plays chords, and the other side keeps to state
 * reads, setMaxVoices and stores to two atomics.
 */
#include "sound/SynthEngine.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace qel_chords;

// The message thread reads activity and monitors and writes the voice limit, tempo and
// master level while the audio thread renders.
TEST (SynthEngineThreads, ReadersAndAtomicWritersRunAlongsideRendering)
{
    auto e = std::make_unique<SynthEngine>();
    e->setSampleRate (48000.0f);
    e->setAmpEnvelope (0.002f, 0.0f, 1.0f, 0.02f);
    e->setLfo (0, SynthLfo::triangle, 4.0f, false, 2, 1.0f, 0.0f, true, 0.0f);
    e->setLfoRouteAmount (0, modCutoff, 0.5f);

    std::atomic<bool> done { false };
    std::atomic<uint64_t> audioAllocations { 0 };
    std::thread audio ([&] {
        qel::test::ScopedAllocationCount count;
        const float notes[3] = { 220.0f, 277.2f, 329.6f }, vel[3] = { 0.8f, 0.8f, 0.8f };
        float left[256], right[256];
        for (int b = 0; b < 2000; ++b)
        {
            // Every 50 blocks, about 0.27 s, a three-note chord alternates with an empty one, so
            // voices both start and end during the run.
            if (b % 50 == 0)
                e->playChordNow (notes, vel, (b / 50) % 2 == 0 ? 3 : 0, 0, false, true);
            for (int i = 0; i < 256; ++i)
                left[i] = right[i] = 0.0f;
            e->renderVoices (left, right, 256);
        }
        // Stored before done, and the thread is joined before the value is checked.
        audioAllocations = count.allocations();
        done = true;
    });

    int activeSeen = 0, idleSeen = 0;
    float sink = 0.0f;
    while (! done)
    {
        (e->isAnyVoiceActive() ? activeSeen : idleSeen)++;
        sink += e->getDestinationMonitor (modCutoff) + e->getLfoMonitor (0) + e->getPartMonitor (0, 4) + e->getMacroMonitor (0);
        e->setMaxVoices (activeSeen % 32 + 1);
        e->tempo.store (100.0f + (float) (idleSeen % 50));
        e->masterLevel.store (0.5f);
    }
    audio.join();
    EXPECT_EQ (audioAllocations.load(), 0u);
    EXPECT_GT (activeSeen, 0);
    EXPECT_TRUE (std::isfinite (sink));
}

// The engine's block render: draining, channel layout, the engine reverb, output gain.
#include "sound/SynthEngine.h"

#include "AllocationCounter.h"
#include "SoundMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace qel_chords;

namespace
{
// Samples start at 0.5 rather than zero, so a channel that render leaves unwritten keeps a value
// unlike the audio in the others.
struct Block
{
    // The pointers are taken once data has its full size, and stay valid because no inner vector
    // is resized later. Use a Block in place: a copy would hold pointers into the source's
    // samples.
    explicit Block (int channels, int n) : data ((size_t) channels, std::vector<float> ((size_t) n, 0.5f))
    {
        for (auto& c : data)
            pointers.push_back (c.data());
    }
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
    float** channels() { return pointers.data(); }
};

std::unique_ptr<SynthEngine> makeEngine()
{
    auto e = std::make_unique<SynthEngine>();
    e->setSampleRate (48000.0f);
    // The envelope is posted, not set, so it waits in the command queue along with whatever the
    // test posts next and takes effect at the first render. The 50 ms release matters to the
    // reverb test, which waits for the voice to end.
    e->postAmpEnvelope (0.002f, 0.0f, 1.0f, 0.05f);
    return e;
}
} // namespace

TEST (SynthEngineRender, CommandsPostedBeforeABlockSoundInThatBlock)
{
    auto e = makeEngine();
    const float hz[1] = { 440.0f }, vel[1] = { 1.0f };
    e->postChordOn (hz, vel, 1, 2, false, true);
    Block b (1, 512);
    e->render (b.channels(), 1, 512);
    // Looking only at the first 128 of 512 samples checks that the note starts early in the block.
    // At 48 kHz that is 2.7 ms, just longer than the 2 ms attack.
    EXPECT_GT (qel::test::maxAbs (b.data[0], 0, 128), 0.0f);
    EXPECT_EQ (e->commands.waiting(), 0u);
}

TEST (SynthEngineRender, WithoutPanOrReverbTheRightChannelIsAnExactCopy)
{
    auto e = makeEngine();
    const float hz[3] = { 261.6f, 329.6f, 392.0f }, vel[3] = { 1.0f, 0.8f, 0.6f };
    e->postChordOn (hz, vel, 3, 2, false, true);
    Block b (2, 256);
    for (int i = 0; i < 8; ++i)
    {
        e->render (b.channels(), 2, 256);
        // The comparison covers whole vectors, sample for sample and without tolerance, so both
        // channels must come from one computed signal. Rendering each side on its own could differ
        // in the last bit.
        ASSERT_EQ (b.data[0], b.data[1]);
    }
    // Two silent channels would also be equal, so the level is checked as well.
    EXPECT_GT (qel::test::rms (b.data[0]), 0.01);
}

TEST (SynthEngineRender, FourChannelStereoBlockCopiesBothChannels)
{
    auto e = makeEngine();
    e->postNoteOn (330.0f, 1.0f, -0.8f); // a panned note makes the block stereo
    Block b (4, 256);
    for (int i = 0; i < 4; ++i)
        e->render (b.channels(), 4, 256);
    // This must hold for the next two checks to mean anything: if left and right were equal, they
    // could not tell which side was copied where. Channel 2 repeats the left and channel 3 the
    // right.
    EXPECT_NE (b.data[0], b.data[1]);
    EXPECT_EQ (b.data[2], b.data[0]);
    EXPECT_EQ (b.data[3], b.data[1]);
    EXPECT_GT (qel::test::rms (b.data[0]), qel::test::rms (b.data[1])); // panned left
}

TEST (SynthEngineRender, MonoBlockIsCopiedToEveryOtherChannel)
{
    auto e = makeEngine();
    e->postNoteOn (330.0f, 1.0f, 0.0f);
    // Three channels give an odd count, so a copy that worked in left and right pairs would miss
    // the last one.
    Block b (3, 128);
    for (int i = 0; i < 4; ++i)
        e->render (b.channels(), 3, 128);
    EXPECT_EQ (b.data[1], b.data[0]);
    EXPECT_EQ (b.data[2], b.data[0]);
}

TEST (SynthEngineRender, EngineReverbMakesTheBlockStereoAndRingsOn)
{
    auto e = makeEngine();
    e->postReverbParams (true, 0.6f, 2.0f, 0.7f, 5.0f, 8000.0f, 80.0f);
    e->postNoteOn (440.0f, 1.0f, 0.0f);
    Block b (2, 256);
    for (int i = 0; i < 20; ++i)
        e->render (b.channels(), 2, 256);
    EXPECT_NE (b.data[0], b.data[1]);
    // The release lasts 50 ms, or 2400 samples, which is under ten of the 40 blocks that follow.
    // Whatever the last block holds can therefore only come from the reverb.
    e->postReleaseAll();
    for (int i = 0; i < 40; ++i) // 0.2 s: the voice has ended, the tail has not
        e->render (b.channels(), 2, 256);
    EXPECT_FALSE (e->isAnyVoiceActive());
    EXPECT_GT (qel::test::rms (b.data[0]), 1e-4);
}

TEST (SynthEngineRender, MasterLevelReachesItsTargetWithinFiveMilliseconds)
{
    auto e = makeEngine();
    e->postNoteOn (220.0f, 1.0f, 0.0f);
    Block b (1, 480);
    for (int i = 0; i < 10; ++i)
        e->render (b.channels(), 1, 480);
    // The level is an atomic that is stored directly and bypasses the command queue. The ramp
    // covers 240 samples at 48 kHz, so the silent range starts at 250 to leave a small margin, and
    // the ramp has to land on exactly zero.
    e->masterLevel.store (0.0f);
    e->render (b.channels(), 1, 480); // 10 ms: the 5 ms ramp ends inside the block
    EXPECT_GT (qel::test::maxAbs (b.data[0], 0, 40), 0.0f);
    EXPECT_EQ (qel::test::maxAbs (b.data[0], 250, 480), 0.0f);
}

TEST (SynthEngineRender, OutputStaysFiniteAndWithinFullScale)
{
    auto e = makeEngine();
    e->setMaxVoices (32);
    float hz[16], vel[16];
    for (int i = 0; i < 16; ++i)
    {
        // Four notes per octave upwards from 55 Hz: i = 4 gives 110 Hz and i = 15 about 740 Hz.
        // The raised voice limit leaves room for all sixteen.
        hz[i] = 55.0f * std::exp2 ((float) i / 4.0f);
        vel[i] = 1.0f;
    }
    e->postDistortionDrive (5.0f);
    e->postFilterResonance (30.0f);
    e->postChordOn (hz, vel, 16, 2, false, true);
    Block b (2, 256);
    float peak = 0.0f;
    for (int i = 0; i < 40; ++i)
    {
        e->render (b.channels(), 2, 256);
        for (const auto& c : b.data)
            for (float s : c)
            {
                ASSERT_TRUE (std::isfinite (s));
                peak = std::max (peak, std::fabs (s));
            }
    }
    EXPECT_LE (peak, 1.0f);
    // The lower bound keeps a silent render from passing the full-scale check.
    EXPECT_GT (peak, 0.1f);
}

TEST (SynthEngineRender, RenderAllocatesNothingWhileCommandsArrive)
{
    auto e = makeEngine();
    Block b (2, 256);
    const float a[3] = { 220.0f, 277.2f, 329.6f }, c[3] = { 246.9f, 311.1f, 370.0f }, vel[3] = { 0.9f, 0.9f, 0.9f };
    uint64_t allocations = 0;
    for (int i = 0; i < 2000; ++i)
    {
        if (i % 10 == 0)
            e->postChordOn (i % 20 == 0 ? a : c, vel, 3, 2, i % 40 == 0, true);
        if (i % 7 == 0)
            e->postFilterCutoff (500.0f + (float) (i % 50) * 40.0f);
        // The LFO route and the reverb arrive hundreds of blocks into the run, so switching them
        // on must not allocate either, even when they were idle from the start.
        if (i == 500)
            e->postLfoRouteAmount (0, modCutoff, 0.5f);
        if (i == 900)
            e->postReverbParams (true, 0.3f, 1.0f, 0.5f, 10.0f, 7000.0f, 100.0f);
        // The counter is created after the posts and read straight after render, so only the
        // render call, including its draining of the queue, is measured.
        qel::test::ScopedAllocationCount count;
        e->render (b.channels(), 2, 256);
        allocations += count.allocations();
    }
    EXPECT_EQ (allocations, 0u);
}

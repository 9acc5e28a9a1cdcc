// The end of the signal path: the rack runs after the soft clip, so a last stage keeps what
// leaves the instrument within full scale and leaves everything below -1 dBFS as it was.
#include "../../tools/render/OfflineRender.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

using namespace qel_chords;
using qel::test::ScopedAllocationCount;

namespace
{
const float minusOneDb = std::pow (10.0f, -1.0f / 20.0f);

// A chord of up to 16 notes, held, then a second one without legato while the first still
// rings: every one of the 32 voices sounds.
struct Played
{
    float outputPeak = 0.0f;
    float rackPeak = 0.0f; // what the post-effects scope saw
    bool belowKneeUntouched = true;
    bool finite = true;
};

Played play (const qel::SynthPreset& sound, const std::vector<int>& first, const std::vector<int>& second, float velocity,
             int channels = 2)
{
    auto core = std::make_unique<SynthCore>();
    offline::RenderRequest r;
    r.preset = sound;
    r.voiceLimit = false;
    offline::setUp (*core, r);

    constexpr int block = 256;
    std::vector<float> left (block), right (block), scopeLeft (block), scopeRight (block);
    float* out[2] = { left.data(), right.data() };
    Played p;
    uint64_t allocations = 0;
    for (int b = 0; b < 48000 * 3 / block; ++b)
    {
        if (b == 0 || (b == 48000 / block && ! second.empty()))
        {
            const auto& notes = b == 0 ? first : second;
            core->playChord (notes, std::vector<float> (notes.size(), velocity), notes, false, true);
        }
        if (b == 48000 * 2 / block)
            core->allNotesOff();
        {
            ScopedAllocationCount count;
            core->render (out, channels, block);
            allocations += count.allocations();
        }
        core->readScope (scopeLeft.data(), scopeRight.data(), block, false);
        for (int c = 0; c < channels; ++c)
        {
            const auto& o = c == 0 ? left : right;
            const auto& s = c == 0 ? scopeLeft : scopeRight;
            for (int i = 0; i < block; ++i)
            {
                p.outputPeak = std::max (p.outputPeak, std::fabs (o[(size_t) i]));
                p.rackPeak = std::max (p.rackPeak, std::fabs (s[(size_t) i]));
                p.finite = p.finite && std::isfinite (o[(size_t) i]);
                if (std::fabs (s[(size_t) i]) < minusOneDb && std::memcmp (&o[(size_t) i], &s[(size_t) i], sizeof (float)) != 0)
                    p.belowKneeUntouched = false;
            }
        }
    }
    EXPECT_EQ (allocations, 0u);
    return p;
}

// Every unit on, loud and long, in the order that stacks the most.
qel::SynthPreset fullRack()
{
    auto p = qel::makeInitSynthPreset();
    qel::setInitEffectDefaults (p);
    p.volume = 1.0f;
    p.osc[0] = { 2, 2, 1.0f, 0.5f };
    p.osc[1] = { 3, 1, 1.0f, 0.5f };
    p.dist_drive = 5.0f;
    p.dist_level = 2.0f;
    p.adsr[0].release = 3.0f;
    p.fx_rack = { 3, 1, 2, 0 };
    p.delay_sync = false;
    p.delay_feedback = 0.95f;
    p.delay_mix = 0.5f;
    p.analog_feedback = 1.0f;
    p.analog_mix = 0.5f;
    p.reverb_mix = 0.5f;
    p.reverb_decay = 8.0f;
    p.chorus_mix = 0.5f;
    return p;
}

// All four units as the first sound sets them, and the voices as loud as they go.
qel::SynthPreset rackAtItsDefaults()
{
    auto p = fullRack();
    qel::setInitEffectDefaults (p);
    p.fx_rack = { 3, 1, 2, 0 };
    return p;
}

std::vector<int> sixteen (int from)
{
    std::vector<int> notes;
    for (int i = 0; i < 16; ++i)
        notes.push_back (from + 3 * i);
    return notes;
}
} // namespace

TEST (OutputLimit, TheLoudestFullRackChordStaysWithinFullScale)
{
    struct Row
    {
        const char* name;
        qel::SynthPreset sound;
        std::vector<int> first, second;
        float velocity;
        int channels;
    };
    auto initSound = qel::makeInitSynthPreset();
    qel::setInitEffectDefaults (initSound);
    const Row rows[] = {
        { "32 voices through the full rack", fullRack(), sixteen (36), sixteen (37), 1.0f, 2 },
        { "32 voices through the first sound's units", rackAtItsDefaults(), sixteen (36), sixteen (37), 1.0f, 2 },
        { "the same in mono", fullRack(), sixteen (36), sixteen (37), 1.0f, 1 },
        { "a host note's chord with the first sound", initSound, { 52, 55, 59, 64, 71 }, {}, 100.0f / 127.0f, 2 },
    };
    for (const auto& row : rows)
    {
        const auto p = play (row.sound, row.first, row.second, row.velocity, row.channels);
        EXPECT_TRUE (p.finite) << row.name;
        EXPECT_GT (p.rackPeak, 1.0f) << row.name; // the rack itself goes over
        EXPECT_LE (p.outputPeak, 1.0f) << row.name;
        EXPECT_TRUE (p.belowKneeUntouched) << row.name;
        std::printf ("%s: rack peak %+.1f dBFS, output peak %+.2f dBFS\n", row.name, 20.0f * std::log10 (p.rackPeak),
                     20.0f * std::log10 (p.outputPeak));
    }
}

TEST (OutputLimit, AQuietChordPassesBitForBit)
{
    auto sound = fullRack();
    sound.volume = 0.3f;
    sound.dist_enabled = false;
    sound.analog_feedback = 0.6f;
    const auto p = play (sound, { 48, 55, 64 }, {}, 0.5f);
    EXPECT_LT (p.rackPeak, minusOneDb);
    EXPECT_GT (p.rackPeak, 0.05f);
    EXPECT_TRUE (p.belowKneeUntouched);
}

TEST (OutputLimit, LeavesSamplesBelowTheKneeAndNeverPassesFullScale)
{
    // Below -1 dBFS every float is itself, bit for bit.
    for (float x : { 0.0f, -0.0f, 1.0e-30f, 0.25f, -0.5f, 0.8f, std::nextafter (minusOneDb, 0.0f), -std::nextafter (minusOneDb, 0.0f) })
    {
        const float y = SynthCore::limitOutputSample (x);
        EXPECT_EQ (std::memcmp (&x, &y, sizeof (float)), 0) << x;
    }
    // Above it the curve bends on smoothly and stays below 1 until it saturates.
    float previous = SynthCore::limitOutputSample (minusOneDb);
    EXPECT_NEAR (previous, minusOneDb, 1.0e-6f);
    for (float x = minusOneDb; x < 40.0f; x *= 1.001f)
    {
        const float y = SynthCore::limitOutputSample (x);
        EXPECT_GE (y, previous) << x;
        EXPECT_LE (y, 1.0f) << x;
        EXPECT_LE (y - previous, (x - x / 1.001f) * 1.0001f) << x; // slope at most 1
        EXPECT_EQ (SynthCore::limitOutputSample (-x), -y) << x;
        previous = y;
    }
    EXPECT_LT (SynthCore::limitOutputSample (1.0f), 0.99f);
    EXPECT_EQ (SynthCore::limitOutputSample (1.0e30f), 1.0f);
    EXPECT_EQ (SynthCore::limitOutputSample (std::numeric_limits<float>::infinity()), 1.0f);
    EXPECT_EQ (SynthCore::limitOutputSample (-std::numeric_limits<float>::infinity()), -1.0f);
    EXPECT_EQ (SynthCore::limitOutputSample (std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

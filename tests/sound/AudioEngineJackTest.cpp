// AudioEngine on a real audio server: the test command starts jackd with its dummy driver
// and names it in JACK_DEFAULT_SERVER. Without a reachable server these tests skip.
#include "sound/standalone/AudioEngine.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

using namespace qel_chords;

#if defined(__SANITIZE_THREAD__)
#define QEL_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
// Clang answers through __has_feature. The nested #if keeps the call away from preprocessors that
// lack it and could not parse it.
#define QEL_UNDER_TSAN 1
#endif
#endif

namespace
{
// Probes with a device type of its own, before a test builds an engine. The pointer is null when
// JUCE was built without JACK, and an empty output list counts as no server.
bool jackServerAnswers()
{
    std::unique_ptr<juce::AudioIODeviceType> jack (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
    if (jack == nullptr)
        return false;
    // JUCE requires a scan before the names can be asked for.
    jack->scanForDevices();
    return ! jack->getDeviceNames (false).isEmpty();
}

// Watches its callback thread for allocations and keeps what the callback produced.
struct WatchedEngine : AudioEngine
{
    // Must happen here and not only in the base class: by then the atomics below would be gone and
    // the virtual callback would no longer reach this override, while the device thread might
    // still be calling.
    ~WatchedEngine() override { detachCallback(); }

    void audioDeviceIOCallbackWithContext (const float* const* in, int numIn, float* const* out, int numOut, int n,
                                           const juce::AudioIODeviceCallbackContext& context) override
    {
        qel::test::ScopedWatchedThread watched;
        // The counter is read right before and after the engine's own callback, so only its
        // allocations are added, not those of the measuring code.
        const uint64_t before = qel::test::AllocationCounter::watchedAllocations();
        AudioEngine::audioDeviceIOCallbackWithContext (in, numIn, out, numOut, n, context);
        allocations.fetch_add (qel::test::AllocationCounter::watchedAllocations() - before);
        float peak = 0.0f;
        bool finite = true;
        for (int c = 0; c < numOut; ++c)
            if (out[c] != nullptr)
                for (int i = 0; i < n; ++i)
                {
                    // Tracked apart from the peak because std::max (peak, NaN) returns peak, so a
                    // NaN would leave no trace there.
                    finite = finite && std::isfinite (out[c][i]);
                    peak = std::max (peak, std::fabs (out[c][i]));
                }
        // A separate load and store is enough, since only the callback writes this value.
        if (peak > peakOut.load())
            peakOut.store (peak);
        if (! finite)
            nonFinite.store (true);
        channels.store (numOut);
        // Counted last, so a test that sees the new count also sees this block's peak, channels
        // and allocations.
        callbacks.fetch_add (1);
    }

    // Waits for callbacks that come after the call, not for a total, so success proves that audio
    // is running now. Returns false on timeout instead of hanging when the device has stalled.
    bool waitForCallbacks (int count, double seconds = 5.0)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
        const int target = callbacks.load() + count;
        while (callbacks.load() < target)
        {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        return true;
    }

    std::atomic<int> callbacks { 0 };
    std::atomic<int> channels { 0 };
    std::atomic<uint64_t> allocations { 0 };
    std::atomic<float> peakOut { 0.0f };
    std::atomic<bool> nonFinite { false };
};

class AudioEngineJack : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Creates JUCE's message manager on this thread before any device or engine is used.
        juce::MessageManager::getInstance();
#ifdef QEL_UNDER_TSAN
        // The sanitizer's runtime deadlocks in its own thread registry while libjack joins
        // its threads on close (seen with GCC 12), which would hang the run.
        GTEST_SKIP() << "not run under ThreadSanitizer: its runtime hangs in libjack's thread teardown";
#endif
        // A skip in SetUp also keeps the test body from running, so no engine is built without a
        // server.
        if (! jackServerAnswers())
            GTEST_SKIP() << "no JACK server reachable (set JACK_DEFAULT_SERVER to a running jackd)";
    }
};
} // namespace

TEST_F (AudioEngineJack, OpensTheServerAndPlaysAChordWithoutAllocating)
{
    WatchedEngine e;
    EXPECT_EQ (e.getDeviceManager().getCurrentAudioDeviceType(), "JACK");
    auto* device = e.getDeviceManager().getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (e.getOutputDeviceNames()[0], "System Default");
    // Index 0 is the "System Default" entry, so the engine must report the actual output behind
    // it.
    EXPECT_GE (e.getCurrentOutputIndex(), 1);

    e.attachCallback();
    EXPECT_EQ (e.getSampleRate(), (float) device->getCurrentSampleRate());
    ASSERT_TRUE (e.waitForCallbacks (10));
    // Exact zero: the engine may not add even faint noise before the first note.
    EXPECT_EQ (e.peakOut.load(), 0.0f); // nothing played yet

    e.playChord ({ 48, 60, 64, 67 }, { 0.9f, 0.8f, 0.8f, 0.8f }, { 48, 60, 64, 67 }, false, true);
    ASSERT_TRUE (e.waitForCallbacks (50));
    EXPECT_GT (e.peakOut.load(), 0.05f);
    EXPECT_LE (e.peakOut.load(), 1.0f);
    EXPECT_FALSE (e.nonFinite.load());
    EXPECT_GE (e.channels.load(), 2);

    // What the callback produced is also what the output scope shows.
    std::vector<float> l (2048), r (2048);
    // Reads the scope while the device is still running, so the chord is still in it.
    e.readScope (l.data(), r.data(), 2048, false);
    float scopePeak = 0.0f;
    for (float s : l)
        scopePeak = std::max (scopePeak, std::fabs (s));
    EXPECT_GT (scopePeak, 0.05f);

    // Chord changes and parameter changes while the device runs.
    for (int i = 0; i < 20; ++i)
    {
        // Cycles through five pairs, from 50 and 57 up to 54 and 61, flipping one flag each time,
        // while the cutoff climbs from 500 to 2400.
        e.playChord ({ 50 + i % 5, 57 + i % 5 }, { 0.8f, 0.8f }, { 50 + i % 5, 57 + i % 5 }, i % 2 == 0, true);
        e.setFilterCutoff (500.0f + 100.0f * (float) i);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    // Lets blocks run with the last changes before the callback is detached and the totals are
    // read.
    ASSERT_TRUE (e.waitForCallbacks (20));
    e.detachCallback();
    // Covers every callback since attachCallback, the chord and parameter changes included.
    EXPECT_EQ (e.allocations.load(), 0u);
    EXPECT_FALSE (e.isCallbackAttached());
}

TEST_F (AudioEngineJack, SwitchesBetweenTheServersOutputsAndKeepsRendering)
{
    WatchedEngine e;
    e.attachCallback();
    const auto names = e.getOutputDeviceNames();
    ASSERT_GE (names.size(), 2);
    // Starts at 1 to go through the named outputs; the default entry at 0 is selected after the
    // loop.
    for (int i = 1; i < names.size(); ++i)
    {
        // Gives the switch a held chord to drop, without which the empty check below would prove
        // nothing.
        e.playChord ({ 69 }, { 1.0f }, { 69 }, false, true);
        ASSERT_TRUE (e.selectOutputDevice (i)) << names[i];
        EXPECT_TRUE (e.getHeldChord().empty());
        EXPECT_EQ (e.getCurrentOutputIndex(), i);
        EXPECT_TRUE (e.isCallbackAttached());
        EXPECT_TRUE (e.waitForCallbacks (5)) << names[i];
    }
    EXPECT_TRUE (e.selectOutputDevice (0));
    ASSERT_NE (e.getDeviceManager().getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (e.waitForCallbacks (5));
    // One past the last valid index: the call must be refused and the current output must keep
    // playing.
    EXPECT_FALSE (e.selectOutputDevice (names.size()));
    EXPECT_TRUE (e.waitForCallbacks (5));
    e.detachCallback();
    EXPECT_EQ (e.allocations.load(), 0u);
}

TEST_F (AudioEngineJack, QualityChangeWhileRunningKeepsTheCallbackAttached)
{
    WatchedEngine e;
    e.attachCallback();
    ASSERT_TRUE (e.waitForCallbacks (5));
    e.quality = 2;
    e.applyQuality();
    EXPECT_TRUE (e.isCallbackAttached());
    // Only callbacks after applyQuality count here, so this shows that rendering goes on with the
    // new setting.
    EXPECT_TRUE (e.waitForCallbacks (5));
    e.detachCallback();
}

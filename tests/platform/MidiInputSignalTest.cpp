/*
 * Checks a signal that is raised on one thread and answered by a callback on the message thread.
 * The fixture makes the test's own thread the message thread, so answers arrive only while a test
 * runs the dispatch loop; raises made before that wait and may be merged. Both ways of waking are
 * covered, the system descriptor and the timer that stands in for it, along with destruction while
 * a raise is pending.
 */
#include "platform/MidiInputSignal.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <thread>

using qel::platform::MidiInputSignal;

namespace
{
class MidiInputSignalTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;

    // Runs the loop in 2 ms slices until the condition holds or the limit passes. The condition is
    // evaluated repeatedly, and once more at the end so that a change in the last slice counts.
    static bool pumpUntil (const std::function<bool()>& condition, int limitMs = 3000)
    {
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;
        while (! condition() && juce::Time::getMillisecondCounter() < until)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        return condition();
    }
};
} // namespace

TEST_F (MidiInputSignalTest, RaisesFromAnotherThreadAreAnsweredOnTheMessageThread)
{
    std::atomic<int> calls { 0 };
    std::atomic<bool> onMessageThread { true };
    MidiInputSignal signal ([&] {
        // Once false, the flag stays false, so one answer on a wrong thread is not hidden by later
        // ones.
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        ++calls;
    });

    std::thread raiser ([&] {
        for (int i = 0; i < 1000; ++i)
            signal.raise();
    });
    raiser.join();

    EXPECT_TRUE (pumpUntil ([&] { return calls.load() > 0; }));
    // Gives surplus answers time to arrive before the upper bound is checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_GE (calls.load(), 1);
    EXPECT_LE (calls.load(), 1000) << "raises waiting together are answered together";
    EXPECT_TRUE (onMessageThread.load());

    const int before = calls.load();
    signal.raise();
    EXPECT_TRUE (pumpUntil ([&] { return calls.load() > before; })) << "a later raise is answered again";
}

TEST_F (MidiInputSignalTest, RaisingAllocatesNothing)
{
    MidiInputSignal signal ([] {});
    // Declared after the signal, so the allocations of its construction are not counted.
    qel::test::ScopedAllocationCount count;
    for (int i = 0; i < 1000; ++i)
        signal.raise();
    EXPECT_EQ (count.allocations(), 0u);
}

TEST_F (MidiInputSignalTest, NoAnswerAfterDestruction)
{
    int calls = 0;
    {
        MidiInputSignal signal ([&] { ++calls; });
        signal.raise();
    }
    // The raise was still pending when the signal went; running the loop now would deliver any
    // answer left behind.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (calls, 0);
}

// Without a wake-up descriptor a message-loop timer answers: raises still arrive, merged,
// on the message thread, and raising still allocates nothing.
TEST_F (MidiInputSignalTest, WithoutADescriptorATimerAnswersTheRaises)
{
    // Must be in place before the signal is built, since the failed descriptor is what makes it
    // poll.
    qel::platform::ScopedWakeDescriptorFactory failing ([] { return -1; });
    std::atomic<int> calls { 0 };
    std::atomic<bool> onMessageThread { true };
    auto signal = std::make_unique<MidiInputSignal> ([&] {
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        ++calls;
    });
    EXPECT_TRUE (signal->isPolling());

    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (calls.load(), 0) << "no raise, no answer";

    std::thread raiser ([&] {
        // Counting starts inside the thread, which leaves out the cost of starting it.
        qel::test::ScopedAllocationCount count;
        for (int i = 0; i < 1000; ++i)
            signal->raise();
        EXPECT_EQ (count.allocations(), 0u);
    });
    raiser.join();
    EXPECT_TRUE (pumpUntil ([&] { return calls.load() > 0; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // Exactly one, because all 1000 raises were finished before the loop ran again.
    EXPECT_EQ (calls.load(), 1) << "raises waiting together are answered together";
    EXPECT_TRUE (onMessageThread.load());

    signal->raise();
    EXPECT_TRUE (pumpUntil ([&] { return calls.load() == 2; }));
    // Raised and destroyed with no loop run between, so this raise must be lost and the count stay
    // at 2.
    signal->raise();
    signal.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (calls.load(), 2) << "no answer after destruction";
}

TEST_F (MidiInputSignalTest, TheSystemDescriptorIsUsedWhenNothingReplacesIt)
{
    MidiInputSignal signal ([] {});
    EXPECT_FALSE (signal.isPolling());
}

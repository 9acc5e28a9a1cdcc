#include "ReverbCardTestSupport.h"

#include <system_error>
#include <thread>

using namespace qel::ui;
using namespace qel::test;

namespace
{

void setDecay (ReverbCard& card, double decay, double preDelay)
{
    card.decayKnob.setValue (decay, juce::sendNotificationSync);
    card.preDelayKnob.setValue (preDelay, juce::sendNotificationSync);
}

// Waits, without running the message loop, until the worker has taken the request.
bool waitUntilTaken (const ReverbCard& card)
{
    for (int i = 0; i < 5000; ++i)
    {
        if (! card.getWorkerState().requestPending)
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return false;
}

//==============================================================================
// Positions written while the worker is busy replace each other; once the knob rests, the
// picture is of its final position.
TEST (ReverbCardWorker, AQuickKnobTurnSkipsPositionsAndEndsOnTheLast)
{
    QEL_REQUIRE_DISPLAY();
    ScopedProbes probes;
    ShownReverbCard<> f;
    ASSERT_TRUE (f.waitForFirstAnalysis());
    auto& card = *f.card;

    const auto before = analyses();
    const int sentBefore = card.getWorkerState().requestsSent;

    for (int size = 10; size < 60; ++size)
    {
        card.sizeKnob.setValue (size, juce::sendNotificationSync);
        card.ensureAnalysis(); // as the paint that follows would
        pump (1);
    }

    ASSERT_TRUE (pumpUntil ([&] { return settled (card); }));
    const auto ran = analyses() - before;

    EXPECT_EQ (card.getWorkerState().requestsSent - sentBefore, 50) << "every position was asked for";
    EXPECT_GE (ran, 1u);
    EXPECT_LT (ran, 25u) << "far fewer analyses than positions";
    EXPECT_EQ (card.getShownAnalysis().request.size, 59.0);
    EXPECT_TRUE (card.getWorkerState().started);
}

TEST (ReverbCardWorker, AnIdenticalOutstandingRequestIsNotSentTwice)
{
    QEL_REQUIRE_DISPLAY();
    ScopedProbes probes;
    ShownReverbCard<> f;
    ASSERT_TRUE (f.waitForFirstAnalysis());
    auto& card = *f.card;
    ASSERT_TRUE (pumpUntil ([&] { return settled (card); }));

    const int sent = card.getWorkerState().requestsSent;
    setDecay (card, 20.0, 250.0); // the longest analysis: its result is still out below
    card.ensureAnalysis();
    card.ensureAnalysis();
    card.ensureAnalysis();

    EXPECT_EQ (card.getWorkerState().requestsSent, sent + 1);
    EXPECT_TRUE (card.getWorkerState().requestOutstanding);

    ASSERT_TRUE (pumpUntil ([&] { return settled (card); }));
    EXPECT_EQ (card.getShownAnalysis().request.decay, 20.0);

    // Settled: painting again asks for nothing.
    card.ensureAnalysis();
    EXPECT_EQ (card.getWorkerState().requestsSent, sent + 1);
}

// The destructor waits for the analysis in progress, drops the one not yet taken, and the
// posted result finds no card.
TEST (ReverbCardWorker, DestroyingTheCardMidAnalysisDeliversNothing)
{
    QEL_REQUIRE_DISPLAY();
    ScopedProbes probes;
    ShownReverbCard<> f;
    ASSERT_TRUE (f.waitForFirstAnalysis());
    auto& card = *f.card;

    const auto ranBefore = analyses();
    setDecay (card, 20.0, 250.0);
    card.ensureAnalysis();
    ASSERT_TRUE (waitUntilTaken (card));

    setDecay (card, 19.0, 250.0); // waits in the slot behind the running one
    card.ensureAnalysis();
    EXPECT_TRUE (card.getWorkerState().requestPending);

    const auto appliedBefore = appliedAnalyses();
    f.card.reset();

    EXPECT_EQ (analyses() - ranBefore, 1u) << "the running analysis finished before the destructor returned; the waiting one never ran";
    pump (300);
    EXPECT_EQ (appliedAnalyses(), appliedBefore) << "its result reached no card";
}

TEST (ReverbCardWorker, ACardNeverPaintedInAMeasuredViewStartsNoWorker)
{
    QEL_REQUIRE_DISPLAY();
    ScopedProbes probes;
    const auto before = analyses();
    ShownReverbCard<> f (ReverbCard::roomView);
    auto& card = *f.card;

    pump (100);
    for (double decay : { 4.0, 8.0, 12.0 })
    {
        card.decayKnob.setValue (decay, juce::sendNotificationSync);
        pump (40);
    }

    EXPECT_FALSE (card.getWorkerState().started);
    EXPECT_FALSE (card.hasAnalysis());
    EXPECT_EQ (analyses(), before);

    // The first paint of a measured view measures at once, on this thread.
    card.viewSelector.setSelectedIndex (ReverbCard::bloomView, juce::sendNotificationSync);
    ASSERT_TRUE (f.waitForFirstAnalysis());
    EXPECT_FALSE (card.getWorkerState().started);
    EXPECT_EQ (card.getShownAnalysis().request.decay, 12.0);

    // Later changes go to the worker.
    card.decayKnob.setValue (3.0, juce::sendNotificationSync);
    ASSERT_TRUE (pumpUntil ([&] { return settled (card); }));
    EXPECT_TRUE (card.getWorkerState().started);
    EXPECT_EQ (card.getShownAnalysis().request.decay, 3.0);
}

TEST (ReverbCardWorker, AHiddenCardMeasuresAtOnce)
{
    QEL_REQUIRE_DISPLAY();
    ScopedProbes probes;
    ShownReverbCard<> f;
    ASSERT_TRUE (f.waitForFirstAnalysis());
    auto& card = *f.card;

    card.setVisible (false);
    const auto before = analyses();
    setDecay (card, 6.0, 100.0);
    card.ensureAnalysis();

    EXPECT_EQ (analyses() - before, 1u);
    EXPECT_TRUE (settled (card));
    EXPECT_EQ (card.getShownAnalysis().request.decay, 6.0);
    EXPECT_EQ (card.getWorkerState().requestsSent, 0);
    EXPECT_FALSE (card.getWorkerState().started);
}

// A system out of threads: the card measures on the message thread rather than leave the
// picture frozen, and tries the thread again next time.
struct CardWithoutThreads : ReverbCard
{
    std::thread launchWorker (std::function<void()>) override
    {
        ++attempts;
        throw std::system_error (std::make_error_code (std::errc::resource_unavailable_try_again));
    }

    int attempts = 0;
};

TEST (ReverbCardWorker, AWorkerThatCannotStartLeavesTheMeasurementOnTheMessageThread)
{
    QEL_REQUIRE_DISPLAY();
    ScopedProbes probes;
    ShownReverbCard<CardWithoutThreads> f;
    ASSERT_TRUE (f.waitForFirstAnalysis());
    auto& card = *f.card;

    for (double decay : { 5.0, 9.0 })
    {
        const auto before = analyses();
        card.decayKnob.setValue (decay, juce::sendNotificationSync);
        card.ensureAnalysis();

        EXPECT_EQ (analyses() - before, 1u) << decay;
        EXPECT_TRUE (settled (card)) << decay;
        EXPECT_EQ (card.getShownAnalysis().request.decay, decay);
        EXPECT_FALSE (card.getWorkerState().started);
    }
    EXPECT_EQ (card.attempts, 2);
}

} // namespace

#pragma once

// Shared by the reverb card's tests: counting the card's analyses through its timing probes,
// waiting on the message loop, and the card shown in a real window.

#include "UiTestSupport.h"

#include "theme/ProfileScope.h"
#include "ui/ReverbCard.h"

#include <cstring>
#include <functional>
#include <memory>

namespace qel::test
{

// How often a named probe has closed since the process started (probes must be switched on).
inline std::uint64_t probeCount (const char* name)
{
    std::uint64_t count = 0;
    for (int i = 0; i < registeredProfileScopeCount(); ++i)
    {
        const char* probe = profileRecord (i).name.load();
        if (probe != nullptr && std::strcmp (probe, name) == 0)
            count += profileRecord (i).count.load();
    }
    return count;
}

inline std::uint64_t analyses() { return probeCount ("ReverbCard::analyse"); }
inline std::uint64_t appliedAnalyses() { return probeCount ("ReverbCard::applyAnalysis"); }

// Probes on for the test's life, with statistics (their counts) kept.
struct ScopedProbes
{
    ScopedProbes() { setProfilingSwitches (true, true, false); }
    ~ScopedProbes() { setProfilingSwitches (false, false, false); }
};

// Runs the message loop until the condition holds, at most `milliseconds`.
inline bool pumpUntil (const std::function<bool()>& condition, int milliseconds = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pump (5);
    }
    return true;
}

// The shown analysis is of the knobs' settings, and nothing more is asked or awaited.
inline bool settled (const ui::ReverbCard& card)
{
    const auto state = card.getWorkerState();
    return card.hasAnalysis() && ! state.dirty && ! state.requestOutstanding && ! state.requestPending
           && card.getShownAnalysis().request.sameSettings (card.getRequest());
}

// A card on screen: inside a plain parent in a desktop window, so the card itself may be
// destroyed while the window stays.
template <typename Card = ui::ReverbCard>
struct ShownReverbCard
{
    explicit ShownReverbCard (int view = ui::ReverbCard::waterfallView, int width = ui::ReverbCard::defaultWidth)
    {
        card = std::make_unique<Card>();
        card->setSize (width, ui::ReverbCard::defaultHeight);
        card->viewSelector.setSelectedIndex (view, juce::dontSendNotification);
        root.setSize (width, ui::ReverbCard::defaultHeight);
        root.addAndMakeVisible (*card);
        window = std::make_unique<DesktopWindow> (root, width, ui::ReverbCard::defaultHeight);
    }

    ~ShownReverbCard()
    {
        window.reset();
        card.reset();
    }

    // Waits for the first paint, which measures at once.
    bool waitForFirstAnalysis()
    {
        return pumpUntil ([this] { return card->hasAnalysis(); });
    }

    juce::Component root;
    std::unique_ptr<Card> card;
    std::unique_ptr<DesktopWindow> window;
};

} // namespace qel::test

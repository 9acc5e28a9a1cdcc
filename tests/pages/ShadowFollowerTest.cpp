/*
 * Checks which areas a ShadowFollower asks the cards' parent to repaint. The tests move or resize
 * child components, and a recorder on the parent lists the requested rectangles in order.
 */
#include "ui/UiTestSupport.h"

#include "pages/ShadowFollower.h"

#include <memory>
#include <vector>

using namespace qel::test;
using qel::chords::cards::ShadowFollower;
using Rects = std::vector<juce::Rectangle<int>>;

namespace
{
// The follower is declared after the components, so it is destroyed before the card it watches.
struct Page
{
    Page()
    {
        parent.setBounds (0, 0, 800, 600);
        parent.setVisible (true);
        watched.setBounds (20, 300, 200, 120);
        other.setBounds (400, 300, 200, 120);
        parent.addAndMakeVisible (watched);
        parent.addAndMakeVisible (other);
        follower = std::make_unique<ShadowFollower>();
        follower->addTarget (&watched);
        // Attached last, so the list starts with what a test does, not with this layout.
        recorder = &RepaintRecorder::attach (parent);
    }

    juce::Component parent, watched, other;
    std::unique_ptr<ShadowFollower> follower;
    RepaintRecorder* recorder = nullptr;
};

TEST (ShadowFollower, AMoveRepaintsWhatTheCardLeftAndReachedWithItsShadow)
{
    Page page;

    // The area left comes first, then the one reached, each five pixels wider and taller than the
    // card: 200 x 120 gives 205 x 125.
    page.watched.setTopLeftPosition (50, 300);
    EXPECT_EQ (page.recorder->requests, (Rects { { 20, 300, 205, 125 }, { 50, 300, 205, 125 } }));

    page.recorder->requests.clear();
    page.watched.setSize (180, 100);
    EXPECT_EQ (page.recorder->requests, (Rects { { 50, 300, 205, 125 }, { 50, 300, 185, 105 } })) << "a resize too";

    page.recorder->requests.clear();
    page.other.setTopLeftPosition (430, 300);
    EXPECT_TRUE (page.recorder->requests.empty()) << "an unwatched card";
}

TEST (ShadowFollower, ACardThatDiedFirstIsSkipped)
{
    Page page;
    auto doomed = std::make_unique<juce::Component>();
    page.parent.addAndMakeVisible (*doomed);
    page.follower->addTarget (doomed.get());
    doomed.reset();

    // Two requests are the live card's old and new areas; the dead target adds none.
    page.watched.setTopLeftPosition (20, 330);
    EXPECT_EQ (page.recorder->requests.size(), 2u);
    page.follower.reset(); // leaves the live card alone and forgets the dead one

    page.recorder->requests.clear();
    page.watched.setTopLeftPosition (20, 360);
    EXPECT_TRUE (page.recorder->requests.empty());
}
} // namespace

/*
 * These tests cover the order of the filter and distortion stages: how it is shown on the cards,
 * how a card is dragged to another slot, and when the result reaches the sound and the engine.
 * During a drag the page shows the new order on its own; the sound, the engine and the pending
 * save follow on release. The drag tests run in a real desktop window with simulated mouse events,
 * and they pump the message loop so that gliding cards can reach their slots.
 */
#include "SoundPaneTestSupport.h"

using namespace qel;
using namespace qel::test;
using Order = SoundPane::StageOrder;
using Rects = std::vector<juce::Rectangle<int>>;

namespace
{
// Copying the slots into a vector lets GoogleTest compare them with a plain list and print both on
// a failure.
std::vector<int> engineOrder (const qel_chords::SynthCore& engine)
{
    const auto o = engine.getInsertOrder();
    return { o.slots[0], o.slots[1], o.slots[2] };
}

using SoundPaneOrder = SoundPaneTest;

TEST_F (SoundPaneOrder, HandlesShowEachStagesPositionAndAnInvalidOrderIsIgnored)
{
    auto& p = makePage();
    p.setSize (1280, p.getContentHeight (1280));

    const struct
    {
        // The rows share one page and depend on their order. A refused order must leave the one
        // from the row before: { 0, 0, 2 } keeps { 0, 1, 2 }, which differs from the page's
        // starting order of { 1, 0, 2 }, so a reset would be noticed.
        Order given, kept;
        // A handle shows the stage's index in the order plus one. In { 2, 1, 0 } the filter, stage
        // 0, stands at index 2 and shows 3, while the distortion, stage 1, shows 2. This call
        // leaves the voice sum, stage 2, where it was given.
        int filterNumber, distortionNumber;
    } cases[] = {
        { { 1, 0, 2 }, { 1, 0, 2 }, 2, 1 },
        { { 0, 1, 2 }, { 0, 1, 2 }, 1, 2 },
        { { 0, 0, 2 }, { 0, 1, 2 }, 1, 2 }, // not a permutation
        { { 1, 0, 3 }, { 0, 1, 2 }, 1, 2 },
        { { 2, 1, 0 }, { 2, 1, 0 }, 3, 2 }, // the voice sum's place shows on no card
    };
    for (const auto& c : cases)
    {
        p.setInsertOrder (c.given, false);
        EXPECT_EQ (p.getInsertOrder(), c.kept);
        EXPECT_EQ (p.filterCard.orderHandle.getOrderNumber(), c.filterNumber);
        EXPECT_EQ (p.distortionCard.orderHandle.getOrderNumber(), c.distortionNumber);
        const auto l = p.computeLayout (1280, c.kept);
        EXPECT_EQ (p.filterCard.getBounds(), l.filter) << "laid out at once without animation";
        EXPECT_EQ (p.distortionCard.getBounds(), l.distortion);
    }
}

TEST_F (SoundPaneOrder, AMovingInsertCardRepaintsOnlyItsOldAndNewPlaceWithTheShadow)
{
    auto& p = makePage();
    p.setSize (1280, p.getContentHeight (1280));
    p.setVisible (true);
    // The recorder is attached after the page has its size and is visible, so the repaints of that
    // setup are not among the requests compared below.
    auto& recorder = RepaintRecorder::attach (p);

    const auto from = p.filterCard.getBounds();
    p.filterCard.setTopLeftPosition (from.getX() - 30, from.getY());
    // Both areas reach 5 px further right and down than the card, because the page draws the
    // shadow outside the card's bounds. Without that margin a strip of shadow would stay behind at
    // the old place.
    EXPECT_EQ (recorder.requests, (Rects { from.withSize (from.getWidth() + 5, from.getHeight() + 5),
                                           from.translated (-30, 0).withSize (from.getWidth() + 5, from.getHeight() + 5) }));
}

//==============================================================================
class SoundPaneDrag : public SoundPaneTest
{
protected:
    void SetUp() override
    {
        QEL_REQUIRE_DISPLAY();
        auto& p = makePage();
        p.setSize (1280, p.getContentHeight (1280));
        window = std::make_unique<DesktopWindow> (p, 1280, p.getHeight());
        renderBlock();
    }

    // The window was built around the page, so it is taken down here while the page still exists.
    void TearDown() override { window.reset(); }

    // The result is in the page's coordinates, which the window's mouse calls expect. The tests
    // take it once before pressing, since the handle moves along with its card.
    juce::Point<float> handleCentre (ui::OrderHandle& handle)
    {
        return page->getLocalPoint (&handle, handle.getLocalBounds().toFloat().getCentre());
    }

    std::unique_ptr<DesktopWindow> window;
};

TEST_F (SoundPaneDrag, DraggingTheFilterOntoTheDistortionsSlotSwapsTheNumbersAndCommitsOnRelease)
{
    auto& p = *page;
    const auto start = handleCentre (p.filterCard.orderHandle);
    const auto before = p.getCurrentSound();
    const auto cardStart = p.filterCard.getPosition();
    ASSERT_EQ (before.fx_order, (Order { 1, 0, 2 }));

    window->press (p, start);
    // The dragged card is named by its stage number, 0 for the filter, as in the order. After the
    // release it is -1.
    EXPECT_EQ (p.getDraggedCard(), 0);
    window->dragTo (p, start.translated (-200.0f, 0.0f));
    // The slots lie 616 + 16 = 632 px apart, so this puts the filter, which starts at 648, exactly
    // on the distortion's place at 16. The shorter step before it makes the drag arrive in more
    // than one move.
    window->dragTo (p, start.translated (-632.0f, 0.0f));

    EXPECT_EQ (p.filterCard.getPosition(), cardStart.translated (-632, 0)) << "the card follows the mouse";
    EXPECT_EQ (p.getInsertOrder(), (Order { 0, 1, 2 }));
    EXPECT_EQ (p.filterCard.orderHandle.getOrderNumber(), 1);
    EXPECT_EQ (p.distortionCard.orderHandle.getOrderNumber(), 2);
    EXPECT_EQ (p.getCurrentSound().fx_order, before.fx_order) << "nothing is committed during the drag";
    // The engine is checked during the drag as well, since the order shown by the page has already
    // changed at this point.
    EXPECT_EQ (engineOrder (engine), (std::vector<int> { 1, 0, 2 }));
    EXPECT_FALSE (p.isSavePending());

    pump (300); // the other card glides out of the way
    EXPECT_EQ (p.distortionCard.getBounds(), p.computeLayout (1280, { 0, 1, 2 }).distortion);

    window->releaseAt (p, start.translated (-632.0f, 0.0f));
    EXPECT_EQ (p.getDraggedCard(), -1);
    EXPECT_EQ (p.getCurrentSound().fx_order, (Order { 0, 1, 2 }));
    // The flag repeats what the order says, so the two have to change together, in the sound and
    // in the engine.
    EXPECT_TRUE (p.getCurrentSound().chain_filter_first);
    EXPECT_EQ (engineOrder (engine), (std::vector<int> { 0, 1, 2 }));
    EXPECT_TRUE (engine.isFilterFirst());
    EXPECT_TRUE (p.isSavePending());

    pump (300);
    EXPECT_EQ (p.filterCard.getBounds(), p.computeLayout (1280, { 0, 1, 2 }).filter) << "settled in its slot";
}

TEST_F (SoundPaneDrag, ADropWhereTheDragBeganChangesNothing)
{
    auto& p = *page;
    const auto start = handleCentre (p.distortionCard.orderHandle);
    const auto sound = p.getCurrentSound();
    const auto slot = p.distortionCard.getBounds();

    window->press (p, start);
    window->dragTo (p, start.translated (120.0f, 40.0f));
    window->dragTo (p, start);
    window->releaseAt (p, start);
    // The wait gives a card that is still gliding back time to arrive before its bounds are
    // compared.
    pump (300);

    EXPECT_EQ (p.getInsertOrder(), (Order { 1, 0, 2 }));
    EXPECT_EQ (p.getCurrentSound(), sound);
    EXPECT_EQ (engineOrder (engine), (std::vector<int> { 1, 0, 2 }));
    EXPECT_FALSE (p.isSavePending());
    // No pending save could also mean that one has already been written, so the preferences are
    // checked for a stored sound too.
    EXPECT_EQ (storedSoundText (loadPreferences()), nullptr);
    EXPECT_EQ (p.distortionCard.getBounds(), slot);
}
} // namespace

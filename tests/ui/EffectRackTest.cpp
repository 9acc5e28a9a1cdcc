#include "UiTestSupport.h"

#include "theme/ThemeFonts.h"
#include "ui/CardDrawing.h"
#include "ui/EffectRack.h"

#include <map>
#include <memory>

using namespace qel::ui;
using namespace qel::test;
using Ids = std::vector<int>;

namespace
{

// A stand-in for an effect card: a titled card with its order handle where the real ones have it.
struct StandInCard : juce::Component
{
    explicit StandInCard (const juce::String& t) : title (t)
    {
        // The handle's own centre is (17, 11), the point at which the drag tests press it; in card
        // coordinates that is (31, 29).
        handle.setBounds (14, 18, 34, 22);
        addAndMakeVisible (handle);
    }

    void paint (juce::Graphics& g) override
    {
        drawCardBackground (g, getLocalBounds().toFloat());
        drawCardTitle (g, title, juce::Rectangle<float> (92.0f, 14.0f, 200.0f, 30.0f));
    }

    juce::String title;
    OrderHandle handle;
};

// The FX page's four effects on a rack 811 px wide with a 5 px margin.
struct RackFixture
{
    // An id doubles as the index into `colours` and `cards`, so the effects must be listed in id
    // order from 0 without gaps.
    RackFixture()
    {
        const struct
        {
            int id;
            const char* title;
            int span;
            int height;
        } effects[] = {
            { 0, "Reverb", 2, 336 },
            { 1, "Digital Delay", 1, 332 },
            { 2, "Analog Delay", 1, 332 },
            { 3, "Chorus", 1, 332 },
        };
        // Copied when the fixture is built: a test that wants another theme must publish it before
        // constructing the fixture.
        const juce::Colour colours[] = { qel::published().shellReverbCurve, qel::published().shellDelayCurve,
                                         qel::published().shellAnalogDelayCurve, qel::published().shellChorusCurve };

        for (const auto& e : effects)
        {
            cards.push_back (std::make_unique<StandInCard> (e.title));
            EffectRack::Entry entry;
            entry.id = e.id;
            entry.title = e.title;
            entry.icon = e.id;
            // Captures the colour by value, because `colours` is a local array that is gone by the
            // time the rack asks.
            entry.tileColour = [c = colours[e.id]] { return c; };
            entry.card = cards.back().get();
            entry.handle = &cards.back()->handle;
            // Goes through card (id), so the card must still exist. A rack that numbered a deleted
            // card would dereference an empty pointer here.
            entry.onOrderNumber = [this, id = e.id] (int n) {
                orderNumbers[id] = n;
                card (id).handle.setOrderNumber (n);
            };
            entry.span = e.span;
            entry.height = e.height;
            rack.addEffect (entry);
        }

        rack.onOrderChanged = [this] (const Ids& chain) { fired.push_back (chain); };
        // The shadow is shifted by the same 5 px as the margin, so it shows as a 5 px edge to the
        // right of a card and below it. Empty rectangles are skipped.
        rack.onPaintShadow = [] (juce::Graphics& g, juce::Rectangle<int> r) {
            if (! r.isEmpty())
            {
                g.setColour (qel::published().shellBorder);
                g.fillRect (r.translated (5, 5));
            }
        };
        rack.setMargin (5);
        // 816 less the 5 px margin leaves 811 px for the cards, the width that most expected
        // rectangles here are worked out for.
        rack.setSize (816, 1200);
    }

    StandInCard& card (int id) { return *cards[(size_t) id]; }

    // Declared before the rack: members are destroyed in reverse order, so the rack goes while its
    // remaining cards still exist.
    std::vector<std::unique_ptr<StandInCard>> cards;
    EffectRack rack;
    std::map<int, int> orderNumbers;
    std::vector<Ids> fired;
};

//==============================================================================
TEST (EffectRackLayout, TwoColumnsAt811)
{
    RackFixture f;
    f.rack.setMargin (0);
    const auto layout = f.rack.computeLayout (811, { 0, 1, 2 });

    EXPECT_EQ (layout.strip, juce::Rectangle<int> (0, 0, 811, 68));
    EXPECT_EQ (layout.cards.at (0), juce::Rectangle<int> (0, 84, 811, 336));
    // With a 16 px gap the column pitch is (811 + 16) / 2 = 413.5. Card 1 ends at 397.5, rounded
    // to 398, and card 2 starts at 413.5, rounded to 414. Edges are rounded rather than widths, so
    // the two cards differ by 1 px and the row still ends exactly at 811.
    EXPECT_EQ (layout.cards.at (1), juce::Rectangle<int> (0, 436, 398, 332));
    EXPECT_EQ (layout.cards.at (2), juce::Rectangle<int> (414, 436, 397, 332));
    // The second row's top plus its height, 436 + 332: no gap follows the last row, and the margin
    // is 0 here.
    EXPECT_EQ (layout.height, 768);
}

// A column needs 380 px: 776 holds two and the 16 px gap, while 775 would leave 379.5 each and
// falls back to one. At 1200 three columns fit with a pitch of 1216 / 3 = 405.33, so a span of 2
// measures 2 * 405.33 - 16 = 794.67, rounded to 795.
TEST (EffectRackLayout, ColumnCountAndSpans)
{
    RackFixture f;
    f.rack.setMargin (0);

    const struct
    {
        int width;
        Ids order;
        int id;
        juce::Rectangle<int> expected;
    } cases[] = {
        { 776, { 1, 2 }, 2, { 396, 84, 380, 332 } },     // two columns from 776
        { 775, { 1, 2 }, 2, { 0, 432, 775, 332 } },      // one below
        { 775, { 0 }, 0, { 0, 84, 775, 336 } },          // a span-2 card fills the one column
        { 1200, { 1, 2, 3 }, 3, { 811, 84, 389, 332 } }, // three columns, pitch 405.33
        { 1200, { 1, 0 }, 0, { 405, 84, 795, 336 } },    // span 2 beside a span 1
        { 1200, { 1, 2, 0 }, 0, { 0, 432, 795, 336 } },  // a span 2 that does not fit starts a row
        { 0, { 1 }, 1, { 0, 84, 1, 332 } },              // no width counts as 1
    };

    for (const auto& c : cases)
        EXPECT_EQ (f.rack.computeLayout (c.width, c.order).cards.at (c.id), c.expected) << c.width << " id " << c.id;
}

TEST (EffectRackLayout, HeightsWithMarginAndTheReservedSlot)
{
    RackFixture f; // margin 5
    EXPECT_EQ (f.rack.computeLayout (811, {}).height, 68 + 5) << "an empty chain: the strip and the margin";
    EXPECT_EQ (f.rack.computeLayout (816, { 1 }).cards.at (1).getWidth(), 398) << "the margin is taken off the width";

    // At 505 px the margin leaves 500, a single column, so each card adds its full height and a 16
    // px gap. The reserved slot is 332 px high even in the last case, where the inactive effect is
    // the 336 px Reverb.
    const struct
    {
        Ids chain;
        int height;
    } cases[] = {
        { {}, 84 + 332 + 5 },                                              // the dropped card's slot alone
        { { 0, 1, 2 }, 84 + 336 + 16 + 332 + 16 + 332 + 16 + 332 + 5 },    // one 332 px slot reserved
        { { 0, 1, 2, 3 }, 84 + 336 + 16 + 332 + 16 + 332 + 16 + 332 + 5 }, // all active: no reserve
        { { 1, 2, 3 }, 84 + 332 + 16 + 332 + 16 + 332 + 16 + 332 + 5 },
    };
    for (const auto& c : cases)
    {
        // getHeightForWidth works from the rack's current chain, unlike computeLayout, which is
        // given an order; the chain must therefore be set first.
        f.rack.setOrder (c.chain, false);
        EXPECT_EQ (f.rack.getHeightForWidth (505), c.height) << c.chain.size() << " active";
    }
}

TEST (EffectRackLayout, TilesInRegistrationOrder)
{
    RackFixture f;
    // The tile width is asked of the rack instead of being fixed here; the positions follow from
    // it. At 172 px, for example, tile 3 would start at 3 * 182 + 10 = 556.
    const int w = f.rack.getTileWidth();
    EXPECT_GE (w, 172);
    EXPECT_EQ (f.rack.getTileBounds (0), juce::Rectangle<int> (10, 10, w, 48));
    EXPECT_EQ (f.rack.getTileBounds (3), juce::Rectangle<int> (3 * (w + 10) + 10, 10, w, 48));
    // An id that was never registered yields an empty rectangle.
    EXPECT_TRUE (f.rack.getTileBounds (7).isEmpty());
    EXPECT_EQ (f.rack.getTile (2)->getBounds(), f.rack.getTileBounds (2));
}

//==============================================================================
TEST (EffectRackEntries, RefusedEntries)
{
    RackFixture f;
    // Declared after the fixture, so it is destroyed before the rack that holds it at the end of
    // the test.
    StandInCard extra ("Extra");

    EffectRack::Entry noCard;
    noCard.id = 7;
    f.rack.addEffect (noCard);

    EffectRack::Entry placeholderId;
    placeholderId.id = -1;
    placeholderId.card = &extra;
    f.rack.addEffect (placeholderId);

    EffectRack::Entry duplicate;
    duplicate.id = 2;
    duplicate.card = &extra;
    f.rack.addEffect (duplicate);

    EXPECT_EQ (f.rack.getEntryCount(), 4);
    // Still without a parent: a refused entry must be turned away before its card is added to the
    // rack.
    EXPECT_EQ (extra.getParentComponent(), nullptr);

    EffectRack::Entry wide;
    wide.id = 9;
    wide.card = &extra;
    wide.span = 5;
    f.rack.addEffect (wide);
    EXPECT_EQ (f.rack.getEntryCount(), 5);
    // 1205 less the margin is 1200, which gives three columns. A span of 5 limited only by the
    // column count would fill all 1200 px, so 795 shows the clamp to 2.
    EXPECT_EQ (f.rack.computeLayout (1205, { 9 }).cards.at (9).getWidth(), 795) << "span clamped to 2";
    f.rack.setOrder ({}, false); // before `extra` goes
}

// The owner may keep its cards longer than the rack: their handles must not call into it.
TEST (EffectRackEntries, HandlesOutlivingTheRackLoseItsHooks)
{
    StandInCard card ("Chorus");
    {
        EffectRack rack;
        EffectRack::Entry entry;
        entry.id = 3;
        entry.card = &card;
        entry.handle = &card.handle;
        rack.addEffect (entry);
        // Proves the hooks were set at all; otherwise the null checks after the rack is gone would
        // pass without testing anything.
        EXPECT_TRUE (card.handle.onPress != nullptr);
    }
    EXPECT_TRUE (card.handle.onPress == nullptr);
    EXPECT_TRUE (card.handle.onDrag == nullptr);
    EXPECT_TRUE (card.handle.onRelease == nullptr);
    EXPECT_EQ (card.getParentComponent(), nullptr);
}

// The owner may delete a card before the rack: the rack forgets it and never touches it again.
TEST (EffectRackEntries, DeletedCardsAreForgotten)
{
    RackFixture f;
    f.rack.setOrder ({ 1, 2, 3 }, false);
    // Emptied so that the map holds just the numbers sent after the deletion. Card 1 is told its
    // number again although it stays 1.
    f.orderNumbers.clear();

    f.cards[2].reset(); // active, in the middle of the chain
    EXPECT_EQ (f.rack.getEntryCount(), 3);
    EXPECT_EQ (f.rack.getChain(), (Ids { 1, 3 }));
    EXPECT_EQ (f.rack.getPreview(), (Ids { 1, 3 }));
    EXPECT_EQ (f.orderNumbers, (std::map<int, int> { { 1, 1 }, { 3, 2 } })) << "the rest renumbered";
    EXPECT_TRUE (f.fired.empty()) << "the owner's own change";
    EXPECT_EQ (f.rack.getTile (2), nullptr);
    // As third in the chain it lay at (0, 432). The check runs without waiting, so the remaining
    // cards must be placed at once.
    EXPECT_EQ (f.card (3).getBounds(), juce::Rectangle<int> (414, 84, 397, 332)) << "moved up beside card 1";

    f.cards[0].reset(); // inactive: only its tile goes
    EXPECT_EQ (f.rack.getEntryCount(), 2);
    EXPECT_EQ (f.rack.getChain(), (Ids { 1, 3 }));
    EXPECT_EQ (f.rack.getTileBounds (1).getX(), 10) << "the tiles close up";
    EXPECT_EQ (f.rack.getTile (1)->getBounds(), f.rack.getTileBounds (1));

    f.rack.setOrder ({ 0, 1, 2, 3 }, false);
    EXPECT_EQ (f.rack.getChain(), (Ids { 1, 3 })) << "a forgotten id is unregistered";
    // A hand-made event needs no window. The point (600, 200) lies inside card 3, which covers x
    // 414 to 811 and y 84 to 416, so finding it makes the rack search its remaining entries.
    f.rack.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 600.0f, 200.0f }, {}, 0.0f, 0.0f,
                                        0.0f, 0.0f, 0.0f, &f.rack, &f.rack, juce::Time(), {}, juce::Time(), 0, false));
    EXPECT_EQ (f.rack.getHovered(), 3);
    // Painting the whole rack visits the tiles and cards that are left; a leftover pointer to a
    // deleted card would be used here.
    const auto image = f.rack.createComponentSnapshot (f.rack.getLocalBounds());
    EXPECT_EQ (image.getWidth(), 816);
} // the rack goes before the cards it still holds, after the two it lost

// Of { 3, 9, 3, 0 }, 9 is unregistered and the second 3 is a duplicate, which leaves { 3, 0 }.
// Numbers count from 1 by place in the filtered chain, and the owner is not told of an order it
// set itself.
TEST (EffectRackOrder, SetOrderFiltersShowsNumbersAndFiresNothing)
{
    RackFixture f;
    f.rack.setOrder ({ 3, 9, 3, 0 }, false);

    EXPECT_EQ (f.rack.getChain(), (Ids { 3, 0 }));
    EXPECT_TRUE (f.card (3).isVisible());
    EXPECT_TRUE (f.card (0).isVisible());
    EXPECT_FALSE (f.card (1).isVisible());
    EXPECT_FALSE (f.card (2).isVisible());
    EXPECT_EQ (f.orderNumbers, (std::map<int, int> { { 3, 1 }, { 0, 2 } }));
    EXPECT_TRUE (f.fired.empty());
    EXPECT_TRUE (f.rack.isActive (3));
    EXPECT_FALSE (f.rack.isActive (1));

    // Placed at once without animation.
    EXPECT_EQ (f.card (3).getBounds(), juce::Rectangle<int> (0, 84, 398, 332));
    // Card 3 takes one of the two columns, so the span-2 card does not fit beside it and starts
    // the next row at 84 + 332 + 16 = 432.
    EXPECT_EQ (f.card (0).getBounds(), juce::Rectangle<int> (0, 432, 811, 336));
}

TEST (EffectRackOrder, SetActiveOrderFiresOnlyForARealChange)
{
    RackFixture f;
    f.rack.setOrder ({ 1, 2 }, false);

    f.rack.setActiveOrder ({ 1, 2 });
    // Filtered to { 1, 2 } before it is compared, so a list that differs only by a duplicate and
    // an unknown id is no change.
    f.rack.setActiveOrder ({ 1, 2, 2, 8 });
    EXPECT_TRUE (f.fired.empty()) << "the same chain";

    f.rack.setActiveOrder ({ 2, 1 });
    ASSERT_EQ (f.fired.size(), 1u);
    EXPECT_EQ (f.fired[0], (Ids { 2, 1 }));
    EXPECT_EQ (f.orderNumbers[2], 1);

    f.rack.removeEffect (3);      // not active
    f.rack.activateEffect (1, 0); // already active
    EXPECT_EQ (f.fired.size(), 1u);

    f.rack.activateEffect (3, 1);
    EXPECT_EQ (f.rack.getChain(), (Ids { 2, 3, 1 }));
    f.rack.activateEffect (0, 99);
    EXPECT_EQ (f.rack.getChain(), (Ids { 2, 3, 1, 0 })) << "past the end: appended";
    f.rack.removeEffect (3);
    EXPECT_EQ (f.rack.getChain(), (Ids { 2, 1, 0 }));
    // One report for the reorder, two for the activations and one for the removal; the calls
    // without effect add none.
    EXPECT_EQ (f.fired.size(), 4u);
}

// The dragged card is tried at each place in the chain and the place whose slot centre lies
// nearest the point wins. At x = 405.75 both centres are 206.75 px away, so the earlier one is
// taken; at 406 the distances are 207 and 206.5, so the later one wins.
TEST (EffectRackOrder, DropOrderPicksTheNearestSlotAndTheEarlierOnATie)
{
    RackFixture f;
    f.rack.setMargin (0);
    // computeDropOrder takes no width, so the rack's own size has to give the 811 px that the slot
    // centres are based on.
    f.rack.setSize (811, 1200);

    // Card 2 before card 1 centres at (199, 250), after it at (612.5, 250).
    const struct
    {
        juce::Point<float> at;
        Ids expected;
    } cases[] = {
        { { 405.75f, 250.0f }, { 2, 1 } },
        { { 406.0f, 250.0f }, { 1, 2 } },
        { { 100.0f, 600.0f }, { 2, 1 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (f.rack.computeDropOrder (2, { 1 }, c.at), c.expected) << c.at.toString();

    // The placeholder's slots centre at (199, 250), (612.5, 250) and (199, 598). From (800, 500)
    // the second is 312.5 px away and the third about 609, so it goes between the two cards.
    EXPECT_EQ (f.rack.computeDropOrder (EffectRack::kPlaceholderId, { 1, 2 }, { 800.0f, 500.0f }), (Ids { 1, -1, 2 }));
    EXPECT_EQ (f.rack.computeDropOrder (EffectRack::kPlaceholderId, { 1, 2 }, { 100.0f, 600.0f }), (Ids { 1, 2, -1 }));
    // With no other card there is one place to try, whatever the point.
    EXPECT_EQ (f.rack.computeDropOrder (3, {}, { 0.0f, 0.0f }), (Ids { 3 }));
}

// The X server's own pointer may rest where this large window opens: its enter report,
// arriving late and without buttons, would end the first drag. Move it off the window (the
// display lock is held) and let its reports pass before any gesture.
void parkSystemPointer()
{
    juce::Desktop::setMousePosition ({ 1590, 990 });
    pump (200);
}

//==============================================================================
class RackWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        QEL_REQUIRE_DISPLAY();
        // Set without animation and sized before the window opens, so the gestures start from
        // cards at rest: 1 and 2 side by side at y = 84, 3 below at (0, 432).
        f.rack.setOrder ({ 1, 2, 3 }, false);
        f.rack.setSize (816, f.rack.getHeightForWidth (816));
        window = std::make_unique<DesktopWindow> (f.rack, 816, f.rack.getHeight());
        parkSystemPointer();
    }

    // Drops the window while the rack it shows is still alive. If SetUp returned early the pointer
    // is empty and the reset does nothing.
    void TearDown() override { window.reset(); }

    // Converted to rack coordinates, in which the gestures are given. It reads where the card is
    // now, so a value kept from before a move is out of date.
    juce::Point<float> handleCentre (int id) { return f.rack.getLocalPoint (&f.card (id).handle, juce::Point<float> (17.0f, 11.0f)); }
    juce::Point<float> tileCentre (int id) { return f.rack.getTileBounds (id).getCentre().toFloat(); }

    // Runs the 140 ms moves to their end.
    void finishAnimations() { pump (400); }

    RackFixture f;
    std::unique_ptr<DesktopWindow> window;
};

TEST_F (RackWindow, ClickingAnInactiveTileAppendsItsCardOutOfTheTile)
{
    window->click (f.rack, tileCentre (0));
    EXPECT_EQ (f.rack.getChain(), (Ids { 1, 2, 3, 0 }));
    ASSERT_EQ (f.fired.size(), 1u);
    EXPECT_EQ (f.fired[0], (Ids { 1, 2, 3, 0 }));
    EXPECT_EQ (f.orderNumbers[0], 4);
    EXPECT_TRUE (f.card (0).isVisible());
    // Must be checked before any time passes, while the card still has its tile's bounds.
    EXPECT_EQ (f.card (0).getBounds(), f.rack.getTileBounds (0)) << "starts on its tile";
    EXPECT_TRUE (f.rack.isAnimating (0));

    finishAnimations();
    EXPECT_FALSE (f.rack.isAnimating (0));
    // The second row has one free column beside card 3, too few for a span of 2, so the card opens
    // a third row at 432 + 332 + 16 = 780.
    EXPECT_EQ (f.card (0).getBounds(), juce::Rectangle<int> (0, 780, 811, 336));
}

TEST_F (RackWindow, ClickingAnActiveTileDoesNothing)
{
    const auto before = f.card (2).getBounds();
    window->click (f.rack, tileCentre (2));
    finishAnimations();
    EXPECT_EQ (f.rack.getChain(), (Ids { 1, 2, 3 }));
    EXPECT_TRUE (f.fired.empty());
    EXPECT_EQ (f.card (2).getBounds(), before);
}

TEST_F (RackWindow, TileDraggedIntoTheBodyInsertsAtThePlaceholder)
{
    window->press (f.rack, tileCentre (0));
    window->dragTo (f.rack, tileCentre (0).translated (3.0f, 3.0f));
    EXPECT_EQ (f.rack.getPreview(), (Ids { 1, 2, 3 })) << "not yet a drag: 4 px or less";

    window->dragTo (f.rack, { 200.0f, 150.0f }); // over the first slot
    EXPECT_EQ (f.rack.getDraggedTile(), 0);
    // The placeholder takes a single column although the dragged effect spans two. It pushes card
    // 1 to the second column and cards 2 and 3 into the next row.
    EXPECT_EQ (f.rack.getPreview(), (Ids { -1, 1, 2, 3 }));
    EXPECT_FALSE (f.card (0).isVisible());
    finishAnimations();
    EXPECT_EQ (f.rack.getDraggedTile(), 0) << "still held";
    render (f.rack, "effect_rack_tile_drag");
    EXPECT_EQ (f.card (1).getBounds(), juce::Rectangle<int> (414, 84, 397, 332)) << "moved aside for the placeholder";
    EXPECT_EQ (f.card (3).getBounds(), juce::Rectangle<int> (414, 432, 397, 332));

    window->releaseAt (f.rack, { 200.0f, 150.0f });
    // The release puts the dragged id where the placeholder stood: { -1, 1, 2, 3 } becomes { 0, 1,
    // 2, 3 }.
    EXPECT_EQ (f.rack.getChain(), (Ids { 0, 1, 2, 3 }));
    ASSERT_EQ (f.fired.size(), 1u);
    EXPECT_EQ (f.rack.getDraggedTile(), -1);
}

TEST_F (RackWindow, TileDroppedAboveTheLineCommitsNothingAndRestoresTheLayout)
{
    const auto restingBounds = f.card (1).getBounds();
    window->press (f.rack, tileCentre (0));
    window->dragTo (f.rack, { 200.0f, 150.0f });
    EXPECT_NE (f.rack.getPreview(), f.rack.getChain());
    // At y = 60 the pointer is above the line at 76, so the placeholder leaves the preview and a
    // release here has nothing to insert.
    window->dragTo (f.rack, { 200.0f, 60.0f });
    EXPECT_EQ (f.rack.getPreview(), f.rack.getChain()) << "back over the strip";
    window->releaseAt (f.rack, { 200.0f, 60.0f });
    finishAnimations();

    EXPECT_EQ (f.rack.getChain(), (Ids { 1, 2, 3 }));
    EXPECT_TRUE (f.fired.empty());
    EXPECT_EQ (f.card (1).getBounds(), restingBounds);
    EXPECT_FALSE (f.card (0).isVisible());
}

TEST_F (RackWindow, CardDraggedByItsHandleReorders)
{
    // Move card 1 from the top left to the second row's start, behind 2 and 3.
    const auto start = handleCentre (1);
    window->press (f.rack, start);
    EXPECT_EQ (f.rack.getDraggedCard(), 1);
    window->dragTo (f.rack, start.translated (200.0f, 200.0f));
    // The card rested at (0, 84) and moves by the same (200, 200) as the pointer, keeping the grip
    // point under it.
    EXPECT_EQ (f.card (1).getPosition(), juce::Point<int> (200, 284)) << "the card follows the pointer";
    // 348 is one row, 332 + 16, so the card lies exactly on the slot at (0, 432), which is third
    // in the chain.
    window->dragTo (f.rack, start.translated (0.0f, 348.0f));
    EXPECT_EQ (f.rack.getPreview(), (Ids { 2, 3, 1 }));
    EXPECT_TRUE (f.fired.empty()) << "nothing commits before the release";

    window->releaseAt (f.rack, start.translated (0.0f, 348.0f));
    EXPECT_EQ (f.rack.getChain(), (Ids { 2, 3, 1 }));
    ASSERT_EQ (f.fired.size(), 1u);
    EXPECT_EQ (f.orderNumbers[1], 3);
    finishAnimations();
    EXPECT_EQ (f.card (1).getBounds(), juce::Rectangle<int> (0, 432, 398, 332));
    EXPECT_EQ (f.card (3).getBounds(), juce::Rectangle<int> (414, 84, 397, 332));
}

// The line at 76 is the middle of the gap between the strip's bottom at 68 and the first row at
// 84. It is the pointer's y that counts, and 76 itself still belongs to the cards.
TEST_F (RackWindow, CardReleasedAt76StaysAt75Goes)
{
    const auto start = handleCentre (2);

    window->press (f.rack, start);
    window->dragTo (f.rack, { start.x, 76.0f });
    EXPECT_FALSE (f.rack.isOverStrip());
    window->releaseAt (f.rack, { start.x, 76.0f });
    EXPECT_TRUE (f.rack.isActive (2));
    finishAnimations();

    window->pause();
    // Looked up again because the first drag moved the card and its handle.
    const auto again = handleCentre (2);
    window->press (f.rack, again);
    window->dragTo (f.rack, { again.x, 75.0f });
    EXPECT_TRUE (f.rack.isOverStrip());
    // JUCE keeps a component's alpha in 8 bits, so 0.45 comes back as 115 / 255 = 0.451; the
    // tolerance allows for that rounding.
    EXPECT_NEAR (f.card (2).getAlpha(), 0.45f, 0.005f) << "faded while over the strip";
    render (f.rack, "effect_rack_card_drag");
    window->releaseAt (f.rack, { again.x, 75.0f });

    EXPECT_FALSE (f.rack.isActive (2));
    EXPECT_FALSE (f.card (2).isVisible());
    // The fade must be undone on removal, or the card would still be faint when it is next
    // activated.
    EXPECT_NEAR (f.card (2).getAlpha(), 1.0f, 0.005f);
    ASSERT_FALSE (f.fired.empty());
    // Looks at the last report alone, so the outcome does not depend on whether the first release
    // sent one.
    EXPECT_EQ (f.fired.back(), (Ids { 1, 3 }));
}

TEST_F (RackWindow, HandleOfAnInactiveCardDoesNothing)
{
    // Calls the drag start directly, since a hidden card's handle cannot receive a press through
    // the window.
    f.rack.beginCardDrag (0, juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                               &f.card (0), &f.card (0), juce::Time(), {}, juce::Time(), 1, false));
    EXPECT_EQ (f.rack.getDraggedCard(), -1);
}

TEST_F (RackWindow, RemoveButtonShowsOverAnActiveCardAndRemovesIt)
{
    auto* button = f.rack.getRemoveButton (2);
    ASSERT_NE (button, nullptr);
    EXPECT_FALSE (button->isVisible());

    const auto card = f.card (2).getBounds();
    window->moveTo (f.rack, card.getCentre().toFloat().translated (0.0f, 40.0f));
    window->moveTo (f.rack, card.getCentre().toFloat());
    EXPECT_EQ (f.rack.getHovered(), 2);
    EXPECT_TRUE (button->isVisible());
    // The 22 px button overhangs the card's corner by 6 px to the right and at the top.
    EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (card.getRight() - 16, card.getY() - 6, 22, 22));
    EXPECT_FALSE (f.rack.getRemoveButton (1)->isVisible());

    // Hidden while a card is dragged.
    window->press (f.rack, handleCentre (2));
    EXPECT_FALSE (button->isVisible());
    // Released where it was pressed: the order stays as it was, so the single report expected
    // further down can come from the removal alone.
    window->releaseAt (f.rack, handleCentre (2));
    finishAnimations();

    window->pause();
    window->moveTo (f.rack, card.getCentre().toFloat());
    ASSERT_TRUE (button->isVisible());
    // For this card the button's centre is (806, 89), which is still inside the card's bounds.
    window->click (f.rack, button->getBounds().getCentre().toFloat());
    EXPECT_FALSE (f.rack.isActive (2));
    EXPECT_FALSE (button->isVisible());
    ASSERT_EQ (f.fired.size(), 1u);
    EXPECT_EQ (f.fired[0], (Ids { 1, 3 }));

    window->moveTo (f.rack, { 5.0f, 5.0f });
    EXPECT_EQ (f.rack.getHovered(), -1);
}

TEST_F (RackWindow, TilesAndRemoveButtonsLightUnderThePointerAndTakeNoFocus)
{
    // The remove button shows only while its card is hovered, so the pointer has to reach the card
    // before the button can be tested.
    window->moveTo (f.rack, f.card (2).getBounds().getCentre().toFloat());
    auto* tile = f.rack.getTile (0);
    auto* button = f.rack.getRemoveButton (2);
    ASSERT_TRUE (button->isVisible());

    const struct
    {
        EffectRack::EffectPart* part;
        juce::MouseCursor::StandardCursorType cursor;
    } parts[] = { { tile, juce::MouseCursor::DraggingHandCursor }, { button, juce::MouseCursor::PointingHandCursor } };

    for (const auto& p : parts)
    {
        EXPECT_TRUE (p.part->getMouseCursor() == juce::MouseCursor (p.cursor)) << p.part->getId();
        EXPECT_FALSE (p.part->getWantsKeyboardFocus());
        EXPECT_FALSE (p.part->getMouseClickGrabsKeyboardFocus());
    }

    window->moveTo (f.rack, button->getBounds().getCentre().toFloat());
    EXPECT_TRUE (button->isHovered());
    EXPECT_FALSE (tile->isHovered());

    // Moving to the tile also leaves card 2, which is why its button is now hidden as well as
    // unlit.
    window->moveTo (f.rack, tileCentre (0));
    EXPECT_TRUE (tile->isHovered());
    EXPECT_FALSE (button->isHovered());
    EXPECT_FALSE (button->isVisible());

    window->moveTo (f.rack, { 600.0f, 800.0f });
    EXPECT_FALSE (tile->isHovered());
}

// At 811 px the four tiles leave too little of the strip for the remove zone; a wider rack shows it.
TEST (EffectRackWide, RemoveZoneLightsUpWhileACardIsOverTheStrip)
{
    QEL_REQUIRE_DISPLAY();
    RackFixture f;
    f.rack.setOrder ({ 1, 2, 3 }, false);
    f.rack.setSize (1105, f.rack.getHeightForWidth (1105));
    DesktopWindow window (f.rack, 1105, f.rack.getHeight());
    parkSystemPointer();

    // The zone begins 20 px past the last tile's right edge and ends 10 px before the edge of the
    // 1100 px that the margin leaves. At 811 px, with tiles of at least 172 px, it could have at
    // most 801 - 748 = 53 px.
    const int zoneLeft = 10 + 4 * (f.rack.getTileWidth() + 10) + 10;
    const int zoneRight = 1100 - 10;
    ASSERT_GT (zoneRight - zoneLeft, 80);
    const float textWidth = measureTextWidth (qel::getAppFont (15.0f).boldened(), "Remove");
    // The zone's content, 32 px and the word "Remove", is centred in it. The samples are taken 1
    // px inside its left end at y = 34, half the strip's height.
    const int boxX = (int) ((float) zoneLeft + ((float) (zoneRight - zoneLeft) - (32.0f + textWidth)) / 2.0f);
    const auto& colours = qel::published();

    const auto handle = f.rack.getLocalPoint (&f.card (1).handle, juce::Point<float> (17.0f, 11.0f));
    window.press (f.rack, handle);
    // Starts the drag but stays below the line at 76, so the zone is drawn without being lit.
    window.dragTo (f.rack, { handle.x, 200.0f });
    const auto below = f.rack.createComponentSnapshot (f.rack.getLocalBounds());
    EXPECT_TRUE (pixelIs (below, boxX + 1, 34, colours.shellTextDim, 12)) << "dim while the card is below the line";

    window.dragTo (f.rack, { handle.x, 40.0f });
    const auto above = render (f.rack, "effect_rack_card_drag_wide");
    EXPECT_TRUE (pixelIs (above, boxX + 1, 34, colours.shellAccent, 12)) << "lit over the strip";
    EXPECT_TRUE (pixelIs (above, 600, 1, colours.shellAccent, 12)) << "the strip's outline too";

    window.releaseAt (f.rack, { handle.x, 40.0f });
    EXPECT_FALSE (f.rack.isActive (1));
    const auto after = f.rack.createComponentSnapshot (f.rack.getLocalBounds());
    // The same pixel that was dim during the drag, so this shows that the zone itself is gone.
    EXPECT_FALSE (pixelIs (after, boxX + 1, 34, colours.shellTextDim, 12)) << "no zone without a drag";
}

//==============================================================================
class EffectRackRender : public testing::TestWithParam<NamedTheme>
{};

TEST_P (EffectRackRender, ThreeActiveAtRest)
{
    // Must come before the fixture, which copies its tile colours from the published theme, and
    // must outlive the rendering.
    ScopedTheme theme (GetParam().make());
    RackFixture f;
    f.rack.setOrder ({ 0, 1, 2 }, false);
    f.rack.setSize (816, f.rack.getHeightForWidth (816));
    const auto image = render (f.rack, juce::String ("effect_rack_") + GetParam().name);
    const auto& colours = qel::published();

    // The inactive Chorus tile at full strength, an active tile faded to 35 %.
    const auto chorus = f.rack.getTileBounds (3);
    EXPECT_TRUE (pixelIs (image, chorus.getX() + 3, chorus.getY() + 1, colours.shellBorder, 8));
    const auto reverb = f.rack.getTileBounds (0);
    // At 35 % strength the tile's border blends into the strip behind it, so the expected colour
    // is 35 % of the way from the card colour to the border colour.
    EXPECT_TRUE (pixelIs (image, reverb.getX() + 3, reverb.getY() + 1,
                          colours.shellCard.interpolatedWith (colours.shellBorder, 0.35f), 8));

    // The strip's outline and the shadow under the Reverb card.
    EXPECT_TRUE (pixelIs (image, 400, 1, colours.shellBorder, 4));
    // The Reverb card ends at x = 811 and its shadow at 816, so x = 813 lies in the shadow alone.
    EXPECT_TRUE (pixelIs (image, 813, 200, colours.shellBorder, 4));
    // No placeholder at rest.
    const auto slot = f.rack.computeLayout (816, { 0, 1, 2, -1 }).cards.at (-1);
    EXPECT_TRUE (isTransparent (image, slot.getX() + 2, slot.getCentreY()));
}

// The theme's name becomes part of the test's name, for which GoogleTest accepts only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P (Themes, EffectRackRender, testing::ValuesIn (testThemes),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace

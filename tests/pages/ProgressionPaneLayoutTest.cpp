/*
 * Checks the geometry of the palette page: first the calculation that turns a page rectangle, a
 * white-key count and the header's wished widths into boxes, then a live page that must place its
 * children in those boxes. The calculation tests share one fixed set of widths, so their pixel
 * numbers can be worked out by hand. Height is handed out from the bottom up: the suggestions
 * first, then the chord card, and the palette gets what is left. The tests on a real pane go on to
 * wording, keyboard focus and mouse clicks, with numbers that follow from a page of 1060 x 900.
 */
#include "ProgressionPaneTestSupport.h"

using namespace qel;
using namespace qel::test;

namespace
{
using Rect = juce::Rectangle<int>;
using Layout = ProgressionPane::Layout;

// The expected header boxes are derived from these widths, so changing one moves them: the title's
// 92 puts the preset box at 30 + 92 = 122, and a wider Stop pushes Print and the switch to the
// left.
ProgressionPane::HeaderWidths sampleWidths()
{
    ProgressionPane::HeaderWidths widths;
    widths.title = 92;
    widths.stop = 58;
    widths.print = 59;
    widths.mapSwitch = 146;
    widths.presetButtons = { 59, 59, 78, 56, 70, 92 };
    return widths;
}

// Comparing strings makes a failed check print coordinates; GoogleTest shows a type it cannot
// print as raw bytes.
juce::String text (Rect r)
{
    return r.toString();
}

TEST (PalettePageLayout, NormalWindowOfAThousandInnerPixels)
{
    const auto l = ProgressionPane::computeLayout ({ 0, 0, 1060, 900 }, 10, sampleWidths());

    // The keys ask for min(4 x 1,000 / 10 + 68, 420) = 420, leaving 464: one row of
    // suggestions more than the smallest card.
    EXPECT_EQ (text (l.suggestionCard), text ({ 16, 632, 1028, 252 }));
    // The content of a card is inset by 14 on each side: 16 + 14 = 30, 1028 - 28 = 1000 and 252 -
    // 28 = 224.
    EXPECT_EQ (text (l.picker), text ({ 30, 646, 1000, 224 }));
    // The cards stack upwards from 900 - 16 = 884 with gaps of 16: 884 - 252 = 632, then 632 - 16
    // - 224 = 392, which leaves 392 - 16 = 376 for the palette.
    EXPECT_EQ (text (l.chordCard), text ({ 16, 392, 1028, 224 }));
    EXPECT_EQ (text (l.details), text ({ 30, 406, 1000, 196 }));
    EXPECT_EQ (text (l.paletteCard), text ({ 16, 0, 1028, 376 }));
    // The piano starts below the header row at 54 and ends 14 above the card's edge: 376 - 14 - 54
    // = 308.
    EXPECT_EQ (text (l.piano), text ({ 30, 54, 1000, 308 }));

    // Header: title and presets from the left, Stop, Print and the switch from the right.
    EXPECT_EQ (text (l.header), text ({ 30, 14, 92, 30 }));
    // Placed from the inner right edge, 1030: Stop at 1030 - 58 = 972, Print 6 further left at
    // 907, and the switch 16 left of Print at 745.
    EXPECT_EQ (text (l.stop), text ({ 972, 15, 58, 28 }));
    EXPECT_EQ (text (l.print), text ({ 907, 15, 59, 28 }));
    EXPECT_EQ (text (l.mapSwitch), text ({ 745, 17, 146, 24 }));
    EXPECT_EQ (text (l.presetBox), text ({ 122, 15, 200, 28 }));
    // The buttons start 12 after the preset box and stand 6 apart. The row must end 12 before the
    // switch, at 733, so the sixth gets 733 - 686 = 47 of the 92 it asked for.
    const Rect buttons[] = { { 334, 15, 59, 28 }, { 399, 15, 59, 28 }, { 464, 15, 78, 28 }, { 548, 15, 56, 28 }, { 610, 15, 70, 28 }, { 686, 15, 47, 28 } };
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ (text (l.presetButtons[i]), text (buttons[i])) << "button " << i << ": the last one gets what is left";
}

TEST (PalettePageLayout, SuggestionsGrowByRowsOnceMoreThan444PixelsRemain)
{
    struct Case
    {
        int width, height, whiteKeys;
        int suggestions, chordCard, palette;
    };
    // What remains is the height less 16 less the keys' wish. 444 is the smallest suggestion card,
    // 188, plus 224 and two gaps of 16; each started 64 pixels beyond that adds a row, which the
    // palette pays for. At 881, 445 remain, so the suggestions get 252 and the palette 865 - 252 -
    // 224 - 32 = 357. With 17 white keys, 884 - 303 = 581 is 137 too many: three rows, 188 + 192 =
    // 380.
    const Case cases[] = {
        { 1060, 880, 10, 188, 224, 420 }, // 444 left
        { 1060, 881, 10, 252, 224, 357 }, // 445
        { 1060, 944, 10, 252, 224, 420 }, // 508
        { 1060, 945, 10, 316, 224, 357 }, // 509
        { 1060, 900, 17, 380, 224, 248 }, // 17 white keys ask for 235 + 68
        { 1060, 900, 0, 252, 224, 376 },  // no keys count as one
        { 300, 900, 10, 508, 224, 120 },  // 240 inner pixels: the keys ask for 164
        { 1060, 300, 10, 188, 80, 0 },    // the palette gives way first
        { 1060, 100, 10, 84, 0, 0 },      // the suggestions take all there is
    };

    for (const auto& c : cases)
    {
        const auto l = ProgressionPane::computeLayout ({ 0, 0, c.width, c.height }, c.whiteKeys, sampleWidths());
        const auto name = juce::String (c.width) + " x " + juce::String (c.height) + ", " + juce::String (c.whiteKeys);
        EXPECT_EQ (l.suggestionCard.getHeight(), c.suggestions) << name;
        EXPECT_EQ (l.chordCard.getHeight(), c.chordCard) << name;
        EXPECT_EQ (l.paletteCard.getHeight(), c.palette) << name;
        EXPECT_EQ (l.suggestionCard.getBottom(), c.height - 16) << name;
        // Gaps are checked only next to a card that has height. At 300 high, 284 - 188 - 16 leaves
        // 80 for the chord card and nothing for the palette.
        if (c.chordCard > 0)
        {
            EXPECT_EQ (l.chordCard.getBottom() + 16, l.suggestionCard.getY()) << name;
        }
        if (c.palette > 0)
        {
            EXPECT_EQ (l.paletteCard.getBottom() + 16, l.chordCard.getY()) << name;
        }
    }
}

TEST (PalettePageLayout, ANarrowHeaderGivesUpThePresetsFirst)
{
    struct Case
    {
        int width;
        // Expected widths; 0 means the control got no room at all.
        int stop, print, map, box;
        std::array<int, 6> buttons;
    };
    // At 700 the switch starts at 385, so the buttons must end at 373 and the first, at 334, gets
    // 39. At 400 the switch itself is cut to what lies between the title's end and its right edge,
    // 231 - 122 = 109. At 180 Stop has only 150 - 122 = 28.
    const Case cases[] = {
        { 1200, 58, 59, 146, 200, { 59, 59, 78, 56, 70, 92 } },
        { 700, 58, 59, 146, 200, { 39, 0, 0, 0, 0, 0 } },
        { 400, 58, 59, 109, 0, { 0, 0, 0, 0, 0, 0 } },
        { 180, 28, 0, 0, 0, { 0, 0, 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        const auto l = ProgressionPane::computeLayout ({ 0, 0, c.width, 900 }, 10, sampleWidths());
        EXPECT_EQ (l.stop.getWidth(), c.stop) << c.width;
        EXPECT_EQ (l.print.getWidth(), c.print) << c.width;
        EXPECT_EQ (l.mapSwitch.getWidth(), c.map) << c.width;
        EXPECT_EQ (l.presetBox.getWidth(), c.box) << c.width;
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ (l.presetButtons[i].getWidth(), c.buttons[i]) << c.width << " button " << i;

        // Nothing overlaps, and everything stays inside the card's inner width.
        const int innerRight = 16 + (c.width - 32) - 14;
        // Stop keeps its right edge even when it is squeezed, as at 180, so it shrinks from the
        // left.
        EXPECT_EQ (l.stop.getRight(), innerRight) << c.width;
        EXPECT_LE (l.mapSwitch.getRight(), l.print.getX()) << c.width;
        EXPECT_LE (l.print.getRight(), l.stop.getX()) << c.width;
        EXPECT_GE (l.presetBox.getX(), l.header.getRight()) << c.width;
        // Walks the buttons from left to right, carrying the last right edge along. Buttons of
        // width 0 take part too, so they need an x in order as well.
        int right = l.presetBox.getRight();
        for (const auto& button : l.presetButtons)
        {
            EXPECT_GE (button.getX(), right) << c.width;
            right = button.getRight();
        }
        EXPECT_LE (right, l.mapSwitch.getX()) << c.width;
    }
}

TEST (PalettePageLayout, AVerySmallPageGivesEmptyBoxes)
{
    // Each size is used up by the margins: 32 wide is exactly the two side margins of 16, 16 high
    // is exactly the bottom margin, and 20 x 10 would come out negative without a clamp.
    for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (32, 500), juce::Point<int> (600, 16),
                             juce::Point<int> (20, 10) })
    {
        const auto l = ProgressionPane::computeLayout ({ 0, 0, size.x, size.y }, 10, sampleWidths());
        for (const auto& box : { l.paletteCard, l.chordCard, l.suggestionCard, l.header, l.piano, l.details, l.picker })
            EXPECT_TRUE (box.isEmpty()) << size.toString() << ": " << box.toString();
    }
}

//==============================================================================
using PalettePageChildren = PalettePageTest;

TEST_F (PalettePageChildren, TakeTheirBoxesFromTheLayout)
{
    pane->setSize (1060, 900);
    const auto& l = pane->getLayout();
    EXPECT_EQ (text (l.details), text ({ 30, 406, 1000, 196 }));
    EXPECT_EQ (text (pane->getChordDetails().getBounds()), text (l.details));
    EXPECT_EQ (text (pane->getPiano().getBounds()), text (l.piano));
    EXPECT_EQ (text (pane->getStopButton().getBounds()), text (l.stop));
    EXPECT_EQ (text (pane->getPrintButton().getBounds()), text (l.print));
    EXPECT_EQ (text (pane->getMapAsCScaleSwitch().getBounds()), text (l.mapSwitch));
    EXPECT_EQ (text (pane->getPresetBox().getBounds()), text (l.presetBox));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (text (pane->getPresetButton (i).getBounds()), text (l.presetButtons[(size_t) i]));

    // The header's controls as wide as they like where there is room, Stop at the right edge.
    EXPECT_EQ (pane->getStopButton().getWidth(), pane->getStopButton().getPreferredWidth());
    // The page's 1060 less the margin of 16 and the inset of 14.
    EXPECT_EQ (pane->getStopButton().getRight(), 1030);
    EXPECT_EQ (pane->getMapAsCScaleSwitch().getWidth(), pane->getMapAsCScaleSwitch().getPreferredWidth());
    EXPECT_EQ (pane->getPresetBox().getWidth(), 200);
}

TEST_F (PalettePageChildren, TextsTooltipsAndFocus)
{
    EXPECT_EQ (pane->getStopButton().getButtonText(), "Stop");
    EXPECT_EQ (pane->getStopButton().getTooltip(), "Release all voices");
    EXPECT_EQ (pane->getPrintButton().getTooltip(), "Save a chord sheet to print (Ctrl+P)");
    EXPECT_EQ (pane->getMapAsCScaleSwitch().getButtonText(), "Map as C Scale");
    EXPECT_TRUE (pane->getMapAsCScaleSwitch().getToggleState());
    EXPECT_TRUE (pane->getMapAsCScaleSwitch().getTooltip().startsWith ("Treat the keyboard as a C-anchored"));
    // The dash is written as its UTF-8 bytes, so the string has to go through fromUTF8; a plain
    // char literal is taken as ASCII by juce::String. The last escape ends by itself because V is
    // not a hex digit.
    EXPECT_TRUE (pane->getMapAsCScaleSwitch().getTooltip().contains (juce::String::fromUTF8 ("(I\xe2\x80\x93VII)")));
    EXPECT_EQ (pane->getPresetBox().getTextWhenNothingSelected(), "Choose");

    const char* const names[] = { "Load", "Save", "Save As", "New", "Delete", "Transpose" };
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (pane->getPresetButton (i).getButtonText(), names[i]);
        EXPECT_TRUE (pane->getPresetButton (i).getTooltip().isNotEmpty()) << names[i];
    }
    EXPECT_EQ (pane->getPresetButton (5).getTooltip(), "Transpose the whole progression to a new key");

    // The owner keeps the keyboard focus: no child takes it, the page itself would.
    EXPECT_TRUE (pane->getWantsKeyboardFocus());
    // Both flags matter: a child could take the focus by asking for it or merely by being clicked,
    // and the letters would then no longer reach the page first.
    for (auto* child : pane->getChildren())
    {
        EXPECT_FALSE (child->getWantsKeyboardFocus()) << child->getName();
        EXPECT_FALSE (child->getMouseClickGrabsKeyboardFocus()) << child->getName();
    }

    // The toolbar is the page's own, hidden here, without Diatonic, Auto Invert or Save Changes.
    auto& toolbar = pane->getKeyScaleToolbar();
    // The toolbar is a child although it is invisible; tests change key and scale through it.
    EXPECT_EQ (toolbar.getParentComponent(), pane.get());
    EXPECT_FALSE (toolbar.isVisible());
    EXPECT_FALSE (toolbar.getDiatonicSwitch().isVisible());
    EXPECT_FALSE (toolbar.getAutoInvertSwitch().isVisible());
    EXPECT_FALSE (toolbar.getSaveChangesSwitch().isVisible());

    // The card: editable, with Save and Lock, without its own keyboard; the piano plays palette keys.
    auto& card = pane->getChordDetails();
    EXPECT_TRUE (card.isEditable() && card.isPianoHidden());
    EXPECT_TRUE (card.getSaveToggle().isVisible() && card.getLockToggle().isVisible());
    EXPECT_TRUE (pane->getPiano().isPaletteMode());
    EXPECT_EQ (pane->getPiano().getRangeMode(), 0);
    // The keys run from 60 to 76, and a slot's number is its note less 60, so key 67 is slot 7.
    EXPECT_EQ (pane->getPiano().getLowestNote(), 60);
    EXPECT_EQ (pane->getPiano().getKeyCount(), 17);
}

//==============================================================================
using PalettePageWindow = PalettePageTest;

TEST_F (PalettePageWindow, ClickingAKeySelectsItUnlessThePaletteIsEmpty)
{
    QEL_REQUIRE_DISPLAY();
    DesktopWindow window (*pane, 1060, 900);
    pane->setBounds (0, 0, 1060, 900);
    auto& piano = pane->getPiano();
    const auto centreOf = [&] (int note) { return piano.getKeyBounds (note).getCentre(); };

    window.click (piano, centreOf (67));
    EXPECT_EQ (pane->getSelectedSlot(), 7);
    EXPECT_EQ (pane->getChordDetails().getRoot(), "G");
    window.pause();
    window.click (piano, centreOf (61)); // an empty black key
    // An empty key is selected like a filled one; only the card goes blank.
    EXPECT_EQ (pane->getSelectedSlot(), 1);
    EXPECT_TRUE (pane->getChordDetails().isEmpty());

    auto& toolbar = pane->getKeyScaleToolbar();
    toolbar.setDiatonicVisible (true);
    toolbar.setDiatonic (false, true);
    toolbar.setScale ("Pentatonic Major", true);
    window.pause();
    // With the five-tone scale set, neither a left click on 64 nor a right click on 65 may select
    // a key or ask for a menu.
    window.click (piano, centreOf (64));
    window.pause();
    window.click (piano, centreOf (65), juce::ModifierKeys::rightButtonModifier);
    pump (20);
    EXPECT_EQ (pane->getSelectedSlot(), -1);
    EXPECT_TRUE (pane->getChordDetails().isEmpty());
    EXPECT_TRUE (dialogs.asked.empty()) << "no key menu";
}
} // namespace

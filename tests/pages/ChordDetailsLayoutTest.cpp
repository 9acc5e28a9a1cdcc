/*
 * Pins the chord card's geometry to exact pixels and checks the fitting functions it relies on. A
 * card test makes a card, gives it a mode and a size, mostly through makeCompact or makeEditable,
 * and then reads bounds and visibility back through the getters. The KeyboardFit and FretViewFits
 * tests call fitKeyboardBounds, fitNeckBox and fitFret5Box without a card, so a failure there
 * points at the fit itself and not at the card's arithmetic. The expected numbers hang together:
 * changing one padding, gap or card width moves most of the rectangles after it.
 */
#include "ChordCardTestSupport.h"

using namespace qel;
using namespace qel::test;

namespace
{
using Rect = juce::Rectangle<int>;

// Puts x, y, width and height into one string, so a single EXPECT_EQ checks a whole rectangle and
// a failure prints both in readable form.
std::string text (Rect r)
{
    return r.toString().toStdString();
}

//==============================================================================
using ChordCardCompactLayout = ChordCardTest;

TEST_F (ChordCardCompactLayout, ChordsPageCardAtItsPageSize)
{
    // The height is the stack of cards and gaps, 222 + 16 + 218 + 16 + 298 = 770, plus 5 px for
    // the shadow of the lowest card. The argument is the height of the degree row.
    EXPECT_EQ (ChordDetails::getCompactDetailsHeight (96), 775);

    ChordDetails card;
    makeCompact (card);

    // The shadow's 5 px come off the width: 1098 - 5 = 1093. With 14 px of padding the header is
    // 1093 - 28 = 1065 wide, and the degree row starts 10 px below it, at 14 + 88 + 10 = 112. Its
    // 96 px and the lower padding end the card at 222.
    EXPECT_EQ (text (card.getTopCardArea()), text ({ 0, 0, 1093, 222 }));
    EXPECT_EQ (text (card.getHeader().getBounds()), text ({ 14, 14, 1065, 88 }));
    EXPECT_TRUE (card.getHeader().isVisible());
    EXPECT_FALSE (card.getTitleLabel().isVisible()) << "the header stands for the three labels";
    EXPECT_EQ (text (card.getDegreeArea()), text ({ 14, 112, 1065, 96 }));
    // The Voicing card has a width of 360 px and the Keys card gets what is left: 1093 - 16 - 360
    // = 717.
    EXPECT_EQ (text (card.getKeysCardArea()), text ({ 0, 238, 717, 218 }));
    EXPECT_EQ (text (card.getVoicingCardArea()), text ({ 733, 238, 360, 218 }));
    EXPECT_EQ (text (card.getFretboardCardArea()), text ({ 0, 472, 1093, 298 }));
    EXPECT_TRUE (card.getValueBoxArea().isEmpty());

    auto& piano = card.getPiano();
    EXPECT_EQ (piano.getOctaveCount(), 3);
    EXPECT_EQ (piano.getKeyCount(), 36);
    EXPECT_EQ (piano.getLowestNote(), 36) << "preferred octave 4 with three octaves";
    // The space for the keyboard is 689 x 150, the Keys card less its padding and a 40 px title
    // row. Three octaves have 21 white keys and an aspect of 1030 / 242, so 150 px of height give
    // 638 px of width, centred at 14 + 25 = 39.
    EXPECT_EQ (text (piano.getBounds()), text ({ 39, 292, 638, 150 }));

    // Voicing rows 61 px apart, each ending at the card's inner right edge.
    const auto metrics = card.getLayoutMetrics();
    EXPECT_EQ (card.getInversionTag().getY(), 292);
    EXPECT_EQ (card.getOctaveTag().getY(), 353);
    EXPECT_EQ (card.getGuitarVoicingTag().getY(), 414);
    EXPECT_EQ (card.getInversionUp().getRight(), 733 + 14 + 332);
    EXPECT_EQ (card.getInversionValue().getWidth(), metrics.valueWidth);
    EXPECT_EQ (card.getInversionValue().getX(), card.getInversionDown().getRight() - 2) << "overlaps the button";

    // Neck and diagram side by side, centred together in the Fretboard card.
    EXPECT_EQ (text (card.getNeckView().getBounds()), text ({ 107, 552, 607, 177 }));
    // Neck 607, gap 32 and diagram 240 make 879 px. Centred in the inner 1065 px they start at 14
    // + 93 = 107, which puts the diagram at 107 + 607 + 32 = 746. The diagram takes the full 230
    // px of height and the neck is centred against it.
    EXPECT_EQ (text (card.getChordDiagram().getBounds()), text ({ 746, 526, 240, 230 }));
    EXPECT_TRUE (card.getNeckView().isVisible());
    EXPECT_TRUE (card.getChordDiagram().isVisible()) << "both fret views, whatever the neck-view flag";
    EXPECT_FALSE (card.getFretViewButton().isVisible());
}

// A compact card's size and the keyboard it must get. The name becomes part of the test's name, so
// it has to be unique and may hold letters, digits and underscores.
struct KeysCase
{
    const char* name;
    int width, height;
    int keysWidth; // -1: not checked
    int octaves;
};

class ChordCardKeysOctaves : public ChordCardTest, public testing::WithParamInterface<KeysCase>
{};

TEST_P (ChordCardKeysOctaves, FromTheKeysCardsShape)
{
    const auto& c = GetParam();
    ChordDetails card;
    makeCompact (card, c.width, c.height);

    if (c.keysWidth >= 0)
    {
        EXPECT_EQ (card.getKeysCardArea().getWidth(), c.keysWidth);
    }
    EXPECT_EQ (card.getPiano().getOctaveCount(), c.octaves);
    // The keys stay within notes 24 to 119. With three octaves the highest start allowed is 120 -
    // 36 = 84, and the last key is then 119.
    EXPECT_GE (card.getPiano().getLowestNote(), 24);
    EXPECT_LE (card.getPiano().getLowestNote(), 120 - 12 * c.octaves);
    // The padding on both sides takes 28 px, so a Keys card no wider than that has nothing left
    // for keys.
    if (card.getKeysCardArea().getWidth() <= 28)
    {
        EXPECT_EQ (card.getPiano().getWidth(), 0) << "no room, no keyboard";
    }
}

// 381 and 382 lie on either side of the width where the Keys card vanishes: 381 - 5 - 16 - 360 =
// 0, and one pixel more gives 1. For a card of no size the same sum would be negative, and the
// width is held at 0. A wide, low card gets five octaves, a narrow one or one without content
// height two.
INSTANTIATE_TEST_SUITE_P (Sizes, ChordCardKeysOctaves,
                          testing::Values (KeysCase { "page", 1098, 775, 717, 3 },
                                           KeysCase { "at381", 381, 775, 0, 2 },
                                           KeysCase { "at382", 382, 775, 1, 2 },
                                           KeysCase { "wideAndLow", 3000, 775, -1, 5 },
                                           KeysCase { "narrowAndTall", 450, 775, -1, 2 },
                                           KeysCase { "noContentHeight", 1098, 300, -1, 2 },
                                           KeysCase { "noSize", 0, 0, 0, 2 }),
                          [] (const auto& info) { return std::string (info.param.name); });

// Cards too low for the keyboard's content (ph <= 0) and cards of no size lay out and paint.
TEST_F (ChordCardCompactLayout, LowAndEmptyCardsLayOutAndPaint)
{
    for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (1098, 300), juce::Point<int> (1098, 311),
                             juce::Point<int> (3, 3), juce::Point<int> (60, 40) })
    {
        SCOPED_TRACE (size.toString().toStdString());
        ChordDetails card;
        makeCompact (card, size.x, size.y);
        EXPECT_EQ (card.getPiano().getOctaveCount(), 2);
        // Stepping makes the card update its views while the keyboard has no usable size. The
        // outcome is not compared; the steps and the painting below just have to run through.
        card.stepOctave (1, false);
        card.stepInversion (1, false);

        // An image needs at least one pixel each way, hence the lower limit for the card of size 0
        // x 0.
        juce::Image image (juce::Image::ARGB, std::max (size.x, 1), std::max (size.y, 1), true);
        juce::Graphics g (image);
        card.paintEntireComponent (g, false);
    }
}

//==============================================================================
struct FitCase
{
    const char* name;
    Rect area;
};

class KeyboardFit : public testing::TestWithParam<FitCase>
{};

TEST_P (KeyboardFit, KeepsTheAspectAtLeast80HighAndInsideTheArea)
{
    const auto area = GetParam().area;
    // The white keys of two, three and five octaves, the counts that the Keys card cases above
    // arrive at.
    for (const int whiteKeys : { 14, 21, 35 })
    {
        const auto fitted = fitKeyboardBounds (area, whiteKeys, 5.0f);
        SCOPED_TRACE (std::to_string (whiteKeys) + " keys: " + text (fitted));
        EXPECT_TRUE (area.contains (fitted));
        // Enlarged to 80 px, then cut to the area.
        EXPECT_EQ (fitted.getHeight() >= 80, area.getHeight() >= 80);
        if (area.getHeight() < 80)
        {
            EXPECT_EQ (fitted.getHeight(), area.getHeight());
        }
        const double aspect = (49.0 * whiteKeys + 1.0) / 242.0;
        // A side as long as the area's may have been cut, which breaks the aspect, so the ratio is
        // compared only when both sides are shorter.
        if (fitted.getWidth() < area.getWidth() && fitted.getHeight() < area.getHeight())
        {
            EXPECT_NEAR ((double) fitted.getWidth() / fitted.getHeight(), aspect, 0.05);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Areas, KeyboardFit,
                          testing::Values (FitCase { "wide", { 14, 292, 689, 150 } },
                                           FitCase { "tall", { 0, 0, 300, 900 } },
                                           FitCase { "narrow", { 10, 10, 100, 90 } },
                                           FitCase { "low", { 10, 10, 600, 50 } },
                                           FitCase { "tiny", { 3, 4, 5, 6 } },
                                           FitCase { "exactlyEighty", { 0, 0, 2000, 80 } }),
                          [] (const auto& info) { return std::string (info.param.name); });

// With a zero side there is nothing to fit, and the 80 px minimum must not turn such an area into
// a visible keyboard.
TEST (KeyboardFit, AreaWithoutPositiveSizeComesBackUnchanged)
{
    for (const auto area : { Rect (14, 292, 0, 150), Rect (5, 5, 0, 0), Rect (7, 9, 300, 0) })
        EXPECT_EQ (text (fitKeyboardBounds (area, 21, 5.0f)), text (area));
}

// In the narrow area a width of 100 would give a height of about 23. That is raised to 80 about
// the centre at y = 55, so the result starts at 15, and the matching width of about 340 is cut to
// 100.
TEST (KeyboardFit, SpecificSizes)
{
    EXPECT_EQ (text (fitKeyboardBounds ({ 14, 292, 689, 150 }, 21, 5.0f)), text ({ 39, 292, 638, 150 }));
    // A narrow area: the keyboard grows to 80 px about its centre and is cut to the area.
    EXPECT_EQ (text (fitKeyboardBounds ({ 10, 10, 100, 90 }, 21, 5.0f)), text ({ 10, 15, 100, 80 }));
}

// An area and the boxes that the neck and diagram fits must return for it. A box starts at the
// area's top left corner and can be larger than the area, so centring or shrinking it is left to
// the caller.
struct BoxCase
{
    Rect area;
    Rect neck, diagram; // horizontal neck, upright diagram
};

TEST (FretViewFits, NeverSmallerThanTheirMinimumsWhenThereIsSpace)
{
    // The neck keeps the ratio 480 : 140. A width of 607 gives a height of 177, while 426 would
    // give 124, below the minimum, so the box becomes 480 x 140 and sticks out of the area. The
    // diagram has its own minimum of 150 x 143.
    const BoxCase cases[] = {
        { { 0, 0, 607, 230 }, { 0, 0, 607, 177 }, { 0, 0, 240, 230 } },
        { { 0, 0, 426, 230 }, { 0, 0, 480, 140 }, { 0, 0, 240, 230 } },
        { { 5, 6, 10, 10 }, { 5, 6, 480, 140 }, { 5, 6, 150, 143 } },
        { { 0, 0, 2000, 50 }, { 0, 0, 480, 140 }, { 0, 0, 150, 143 } },
        { { 0, 0, 402, 160 }, { 0, 0, 480, 140 }, { 0, 0, 167, 160 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (text (c.area));
        EXPECT_EQ (text (fitNeckBox (c.area, true)), text (c.neck));
        EXPECT_EQ (text (fitFret5Box (c.area, true)), text (c.diagram));

        // Turning a view swaps the sides of its minimum: 150 x 143 upright is 143 x 150 on its
        // side.
        const auto upright = fitFret5Box (c.area, true), onItsSide = fitFret5Box (c.area, false);
        EXPECT_GE (upright.getWidth(), 150);
        EXPECT_GE (upright.getHeight(), 143);
        EXPECT_GE (onItsSide.getWidth(), 143);
        EXPECT_GE (onItsSide.getHeight(), 150);
        const auto vertical = fitNeckBox (c.area, false);
        EXPECT_GE (vertical.getWidth(), 140);
        EXPECT_GE (vertical.getHeight(), 480);
    }

    // An area with a zero side comes back unchanged, so a caller can get an empty box in spite of
    // the minimums.
    for (const auto empty : { Rect (3, 4, 0, 120), Rect (3, 4, 200, 0) })
    {
        EXPECT_EQ (text (fitNeckBox (empty, true)), text (empty));
        EXPECT_EQ (text (fitFret5Box (empty, true)), text (empty));
    }
}

TEST_F (ChordCardCompactLayout, CardsFretViewsKeepTheirMinimumsInASmallCard)
{
    ChordDetails card;
    makeCompact (card, 500, 560);
    // The minimums do not hold for an empty area, so the card must first have height left beyond
    // its 40 px title row and 28 px of padding. The inner width is 500 - 5 - 28 = 467, less than
    // the neck's 480, which brings the minimum into play.
    ASSERT_GT (card.getFretboardCardArea().getHeight(), 40 + 28);
    EXPECT_GE (card.getNeckView().getWidth(), 480);
    EXPECT_GE (card.getNeckView().getHeight(), 140);
    EXPECT_GE (card.getChordDiagram().getWidth(), 150);
    EXPECT_GE (card.getChordDiagram().getHeight(), 143);
}

//==============================================================================
using ChordCardToggleRow = ChordCardTest;

// The two pages order Show Notes and Show Scale differently, so both modes are checked. Comparing
// one toggle's right edge with the next one's left edge also rules out an overlap.
TEST_F (ChordCardToggleRow, OrderOnEachPage)
{
    ChordDetails compact;
    makeCompact (compact);
    const auto& lh = compact.getLeftHandedToggle();
    const auto& notes = compact.getShowNotesToggle();
    const auto& scale = compact.getShowScaleToggle();
    EXPECT_TRUE (lh.isVisible() && notes.isVisible() && scale.isVisible());
    EXPECT_LT (lh.getRight(), notes.getX()) << "Left-Handed, Show Notes, Show Scale";
    EXPECT_LT (notes.getRight(), scale.getX());
    EXPECT_GE (lh.getX(), 14 + 176) << "right of the Fretboard title and the hover label";
    EXPECT_LE (scale.getRight(), 14 + 1065);
    EXPECT_EQ (lh.getY(), 472 + 14 + 1);
    // The label follows the 112 px kept for the title and ends at 126 + 64 = 190, the leftmost
    // place where the toggles may start.
    EXPECT_EQ (text (compact.getFretViewLabel().getBounds()), text ({ 14 + 112, 486, 64, 30 }));

    ChordDetails editable;
    makeEditable (editable);
    auto& elh = editable.getLeftHandedToggle();
    auto& escale = editable.getShowScaleToggle();
    auto& enotes = editable.getShowNotesToggle();
    EXPECT_TRUE (elh.isVisible() && escale.isVisible() && enotes.isVisible());
    EXPECT_LT (elh.getRight(), escale.getX()) << "Left-Handed, Show Scale, Show Notes";
    EXPECT_LT (escale.getRight(), enotes.getX());
    EXPECT_GE (elh.getX(), 598) << "inside the neck area";
    EXPECT_LE (enotes.getRight(), 1000);
}

//==============================================================================
using ChordCardEditableLayout = ChordCardTest;

TEST_F (ChordCardEditableLayout, ProgressionPageCard)
{
    ChordDetails card;
    makeEditable (card);

    EXPECT_TRUE (card.getHeader().isVisible());
    EXPECT_EQ (text (card.getHeader().getBounds()), text ({ 0, 0, 280, 196 }));
    for (auto* hidden : std::initializer_list<juce::Component*> { &card.getTitleLabel(), &card.getPiano(),
                                                                  &card.getChordDiagram(), &card.getShapeLabel(),
                                                                  &card.getFretViewButton() })
        EXPECT_FALSE (hidden->isVisible());
    EXPECT_TRUE (card.getNeckView().isVisible());

    // The middle column runs from 280 + 28 = 308 to 570. Root 76, gap 8, quality 108, gap 8, Save
    // 28, gap 6 and Lock 28 add up to its 262 px.
    EXPECT_EQ (text (card.getRootSelector().getBounds()), text ({ 308, 0, 76, 28 }));
    EXPECT_EQ (text (card.getQualitySelector().getBounds()), text ({ 392, 0, 108, 28 }));
    EXPECT_EQ (text (card.getLockToggle().getBounds()), text ({ 542, 0, 28, 28 }));
    EXPECT_EQ (text (card.getSaveToggle().getBounds()), text ({ 508, 0, 28, 28 }));
    EXPECT_TRUE (card.getSaveToggle().isVisible() && card.getLockToggle().isVisible());

    EXPECT_EQ (card.getInversionTag().getY(), 56);
    EXPECT_EQ (card.getOctaveTag().getY(), 112);
    EXPECT_EQ (card.getGuitarVoicingTag().getY(), 168);
    EXPECT_EQ (card.getInversionUp().getRight(), 308 + 262);

    // The neck's area (402 x 160) is narrower than its smallest size, 480 x 140: the whole
    // neck is scaled into it, centred, so that frets 10 to 12 stay on the card.
    EXPECT_EQ (text (card.getNeckView().getBounds()), text ({ 598, 57, 401, 117 }));
    // The scale is 402 / 480, which turns the height of 140 into 117. These two checks state the
    // aim in general terms: the neck neither leaves the card nor covers the step buttons.
    EXPECT_LE (card.getNeckView().getRight(), card.getWidth());
    EXPECT_GE (card.getNeckView().getX(), card.getInversionUp().getRight());
    EXPECT_EQ (text (card.getValueBoxArea()), text ({ 0, 0, 1000, 196 }));

    // With room for it the neck keeps its smallest size or grows.
    card.setSize (1100, 196);
    // The extra 100 px make the area 502 x 160, wide enough for the minimum, and the neck fills it
    // at its own ratio: 501 x 146.
    EXPECT_EQ (text (card.getNeckView().getBounds()), text ({ 598, 43, 501, 146 }));
}

// Covers a card with no mode set and an editable one that keeps its piano. The first shows the
// header, the second shows the separate labels in its place.
TEST_F (ChordCardEditableLayout, OtherModesLayOutAndShowWhatTheyHold)
{
    ChordDetails plain;
    plain.setBounds (0, 0, 1065, ChordDetails::getDefaultDetailsHeight());
    EXPECT_TRUE (plain.getHeader().isVisible());
    EXPECT_TRUE (plain.getPiano().isVisible());
    EXPECT_TRUE (plain.getFretViewButton().isVisible());
    // Unequal visibility means that exactly one of the two fret views is shown, whichever it is.
    EXPECT_TRUE (plain.getNeckView().isVisible() != plain.getChordDiagram().isVisible());
    EXPECT_FALSE (plain.getPiano().getBounds().isEmpty());

    ChordDetails withPiano;
    withPiano.setEditable (true);
    withPiano.setBounds (0, 0, 1000, 600);
    EXPECT_FALSE (withPiano.getHeader().isVisible());
    EXPECT_TRUE (withPiano.getTitleLabel().isVisible() && withPiano.getNotesLabel().isVisible());
    EXPECT_TRUE (withPiano.getRootSelector().isVisible() && withPiano.getShapeLabel().isVisible());
    EXPECT_FALSE (withPiano.getPiano().getBounds().isEmpty());

    for (auto* card : { &plain, &withPiano })
    {
        juce::Image image (juce::Image::ARGB, card->getWidth(), card->getHeight(), true);
        juce::Graphics g (image);
        card->paintEntireComponent (g, false);
    }
}
} // namespace

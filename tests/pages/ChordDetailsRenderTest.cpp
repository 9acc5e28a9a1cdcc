/*
 * Paints the chord card and its step buttons in each test theme and compares single pixels with
 * the theme's published colours. A test sets the theme before it builds and paints anything, and
 * keeps the ScopedTheme alive until its last check. The card is rendered on a Backdrop that stands
 * for its page; the compact card is also captured alone, because the gaps between its parts must
 * stay transparent. The sample points are derived from the card's pixel layout, so a change of
 * paddings or card sizes moves them too.
 */
#include "ChordCardTestSupport.h"

#include "theme/LegacyColourSet.h"
#include "ui/CardDrawing.h"

using namespace qel;
using namespace qel::test;

namespace
{
// What stands behind the card on its page: the window colour on the chords page, the card
// box of the progression page.
struct Backdrop : juce::Component
{
    explicit Backdrop (bool cardBox) : drawsCardBox (cardBox) {}

    void paint (juce::Graphics& g) override
    {
        g.fillAll (published().shellWindow);
        if (drawsCardBox)
            ui::drawCardBackground (g, getLocalBounds().toFloat());
    }

    bool drawsCardBox;
};

class ChordCardRender : public ChordCardTest, public testing::WithParamInterface<NamedTheme>
{};

TEST_P (ChordCardRender, CompactCardOfTheChordsPage)
{
    ScopedTheme theme (GetParam().make());
    const auto& colours = published();
    ChordDetails card;
    makeCompact (card);
    card.setChord ("C", "M", {}, "C", "Major", 0, false);

    Backdrop page (false);
    page.setBounds (0, 0, 1098, 775);
    page.addAndMakeVisible (card);
    render (page, juce::String ("pages_chord_card_compact_") + GetParam().name);

    // Captures the card without the backdrop at scale 1, so image pixels equal card coordinates
    // and whatever the card does not paint stays transparent.
    const auto image = card.createComponentSnapshot (card.getLocalBounds(), true, 1.0f);

    // Shadows: each card's rectangle moved 5 px right and down, in the border colour.
    EXPECT_TRUE (pixelIsOpaque (image, 1095, 100, colours.shellBorder)) << "right of the top card";
    // The top card covers x to 1093 and y to 222, its shadow 5 to 1098 and 5 to 227. So x = 1095
    // is shadow at y = 100 but empty at y = 2.
    EXPECT_TRUE (isTransparent (image, 1095, 2)) << "the shadow starts 5 px down";
    EXPECT_TRUE (pixelIsOpaque (image, 719, 300, colours.shellBorder)) << "right of the Keys card";
    // The Keys shadow ends at 717 + 5 = 722 and the Voicing card starts at 733, which leaves 726
    // in the open gap.
    EXPECT_TRUE (isTransparent (image, 726, 300)) << "between the Keys and Voicing shadows";
    // The Fretboard card ends at 472 + 298 = 770 and its shadow at 775, so 772 hits the shadow
    // alone.
    EXPECT_TRUE (pixelIsOpaque (image, 400, 772, colours.shellBorder)) << "below the Fretboard card";
    EXPECT_TRUE (pixelIsOpaque (image, 20, 225, colours.shellBorder)) << "below the top card";

    // Card backgrounds and titles.
    EXPECT_TRUE (pixelIsOpaque (image, 1, 300, colours.shellBorder)) << "the Keys card's outline";
    EXPECT_TRUE (pixelIsOpaque (image, 700, 250, colours.shellCard)) << "inside the Keys card";
    // Looks for columns with text colour in a box that starts at the padding. The tolerance of 3
    // px below allows for the space a font leaves beside its first letter.
    const auto title = inkColumns (image, colours.shellText, colours.shellCard, { 14, 252, 100, 30 });
    EXPECT_NEAR (title.getStart(), 14, 3) << "the title \"Keys\" at the inner left edge";

    // Value boxes under the three values.
    for (auto* value : { &card.getInversionValue(), &card.getOctaveValue(), &card.getGuitarVoicingValue() })
    {
        const auto b = value->getBounds();
        EXPECT_TRUE (pixelIsOpaque (image, b.getX() + 5, b.getY() + 1, colours.shellBorder)) << "outline";
        EXPECT_TRUE (pixelIsOpaque (image, b.getX() + 3, b.getY() + 4, colours.shellControlInactive)) << "fill";
    }
}

// The locked card is painted because locking changes several colours at once: step buttons lose
// their normal fill and Lock takes the accent colour, while the value boxes keep theirs.
TEST_P (ChordCardRender, EditableCardOfTheProgressionPage)
{
    ScopedTheme theme (GetParam().make());
    const auto& colours = published();
    ChordDetails card;
    makeEditable (card);
    card.setChord ("A", "m7", {}, "C", "Major", 0, false);
    card.setFunctionLabel ("vi");
    card.setLocked (true, false);

    Backdrop box (true);
    // The box is the card plus 14 px on each side: 1000 + 28 by 196 + 28. The image shows the box,
    // so bounds taken from the card need that offset before they are used as pixels.
    box.setBounds (0, 0, 1028, 224);
    box.addAndMakeVisible (card);
    card.setTopLeftPosition (14, 14);
    const auto image = render (box, juce::String ("pages_chord_card_editable_") + GetParam().name);

    // Locked: the step buttons are disabled, Save and Lock on.
    const auto down = card.getInversionDown().getBounds() + juce::Point<int> (14, 14);
    EXPECT_TRUE (pixelIsOpaque (image, down.getX() + 4, down.getY() + 4, colours.chordCellFill));
    const auto lock = card.getLockToggle().getBounds() + juce::Point<int> (14, 14);
    EXPECT_TRUE (pixelIsOpaque (image, lock.getX() + 4, lock.getY() + 4, colours.shellAccent));
    const auto value = card.getOctaveValue().getBounds() + juce::Point<int> (14, 14);
    EXPECT_TRUE (pixelIsOpaque (image, value.getX() + 3, value.getY() + 4, colours.shellControlInactive));
}

INSTANTIATE_TEST_SUITE_P (Themes, ChordCardRender, testing::ValuesIn (testThemes),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
class StepButtonRender : public testing::TestWithParam<NamedTheme>
{};

TEST_P (StepButtonRender, DisabledDrawsADimChevronOnTheCellFill)
{
    ScopedTheme theme (GetParam().make());
    const auto& colours = published();
    // Direction 0 points left and 1 points right. Enabling changes fill and chevron colour, while
    // the outline is the same in both states.
    for (const int direction : { 0, 1 })
    {
        for (const bool enabled : { true, false })
        {
            StepButton button (direction);
            button.setBounds (0, 0, 28, 28);
            button.setEnabled (enabled);
            const auto image = render (button, juce::String ("pages_step_button_") + juce::String (direction)
                                                   + (enabled ? "_enabled_" : "_disabled_") + GetParam().name);
            SCOPED_TRACE (juce::String (direction) + (enabled ? " enabled" : " disabled"));

            const auto fill = enabled ? colours.shellControlInactive : colours.chordCellFill;
            const auto ink = enabled ? colours.shellText : colours.shellTextDim;
            EXPECT_TRUE (pixelIsOpaque (image, 1, 14, colours.shellBorder));
            EXPECT_TRUE (pixelIsOpaque (image, 4, 4, fill));
            // The chevron's tip points away from the middle: left for 0, right for 1.
            const int tip = direction == 0 ? 11 : 16;
            // The tips mirror each other across the 28 px button, since 11 + 16 = 27. A tip's
            // pixel can be a blend of both colours, so it need only be nearer to the ink than to
            // the fill.
            EXPECT_TRUE (pixelCloserTo (image, tip, 14, ink, fill));
            // The same row at the mirrored place must be plain fill, which catches a chevron drawn
            // the wrong way round.
            EXPECT_TRUE (pixelIsOpaque (image, direction == 0 ? 16 : 11, 14, fill)) << "open on the other side";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Themes, StepButtonRender, testing::ValuesIn (testThemes),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace

// The theme studio's layout in both forms and when cramped, its status line and title, and
// renders of the whole studio for review.
#include "ThemeStudioTestSupport.h"

using namespace qel;
using namespace qel::test;

namespace
{
using R = juce::Rectangle<int>;

// The layout tests give a studio a size and compare its children's bounds with figures worked out
// from the margins, gaps and limits, all in studio coordinates. Selection also drives the layout,
// since it decides whether the editor card holds the grid or the variant row and colour selector.
// The status and title tests feed themes in through the registry or through pushUndo() followed by
// undo(), then read the labels. The last test renders the studio on a backdrop and samples a few
// pixels.
class StudioEditor : public StudioTest
{};

// One studio size with the form and card bounds it must produce. A card may come out with height 0
// when there is no room for it.
struct LayoutCase
{
    int width, height;
    bool wide;
    R tokenCard, editorCard;
};

// Side by side, the token card takes 42% of the width up to 440, then a gap of 12: at 700 that is
// 294, and the editor starts at 306. Stacked, at height 600 the cards share 536; the editor takes
// 335 and, after a gap of 10, the token card gets 191. At height 1000 the editor stops at 460, and
// at 300 it takes all 236 and leaves the token card nothing.
TEST_F (StudioEditor, CardsStackBelow700AndStandSideBySideFrom700)
{
    // Below the 28-pixel toolbar, a 10-pixel gap; the 16-pixel status line and 10 above it
    // at the bottom: the cards share the height from 38 to H - 26.
    const LayoutCase cases[] = {
        { 699, 600, false, { 0, 38, 699, 536 - 335 - 10 }, { 0, 574 - 335, 699, 335 } },
        { 700, 600, true, { 0, 38, 294, 536 }, { 306, 38, 394, 536 } },
        { 1000, 700, true, { 0, 38, 420, 636 }, { 432, 38, 568, 636 } },
        { 1200, 700, true, { 0, 38, 440, 636 }, { 452, 38, 748, 636 } },
        { 600, 1000, false, { 0, 38, 600, 936 - 460 - 10 }, { 0, 974 - 460, 600, 460 } },
        { 600, 300, false, { 0, 38, 600, 0 }, { 0, 38, 600, 236 } },
    };

    // One studio goes through all the sizes, so switching from side by side back to stacked is
    // covered as well.
    QelThemeStudio studio;
    for (const auto& c : cases)
    {
        studio.setSize (c.width, c.height);
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        EXPECT_EQ (studio.isWideLayout(), c.wide);
        EXPECT_EQ (studio.getTokenCardBounds(), c.tokenCard);
        EXPECT_EQ (studio.getEditorCardBounds(), c.editorCard);
        EXPECT_EQ (studio.statusLabel.getBounds(), R (0, c.height - 16, c.width, 16));
        // The card's content is inset by 14 at top and bottom, so a card of 28 pixels or less has
        // no room for the tree and its position is not checked.
        if (c.tokenCard.getHeight() > 28)
        {
            EXPECT_EQ (studio.tokenTree.getBounds().getBottom(), c.tokenCard.getBottom() - 14);
        }
    }
}

TEST_F (StudioEditor, ToolbarAndEditorCardInTheWideForm)
{
    QelThemeStudio studio;
    studio.setSize (1000, 700);

    // Button widths depend on text and font, so they are asked for here instead of being written
    // as numbers.
    const int exportW = studio.exportButton.getPreferredWidth(), redoW = studio.redoButton.getPreferredWidth(),
              undoW = studio.undoButton.getPreferredWidth();
    EXPECT_EQ (studio.exportButton.getBounds(), R (1000 - exportW, 0, exportW, 28));
    EXPECT_EQ (studio.redoButton.getBounds(), R (1000 - exportW - 6 - redoW, 0, redoW, 28));
    // What the three right-hand buttons and their gaps leave. The theme selector gets a third of
    // it, but never less than 120 or more than 240.
    const int left = 1000 - exportW - redoW - undoW - 18 - 12;
    EXPECT_EQ (studio.themeSelector.getBounds(), R (0, 0, juce::jlimit (120, 240, left / 3), 28));
    EXPECT_EQ (studio.newButton.getX(), studio.themeSelector.getRight() + 6);
    EXPECT_EQ (studio.restoreButton.getX(), studio.deleteButton.getRight() + 6);

    // Token card: title, search field and tree 14 pixels inside.
    EXPECT_EQ (studio.titleLabel.getBounds(), R (14, 52, 392, 30));
    EXPECT_EQ (studio.searchField.getBounds(), R (14, 92, 392, 28));
    // The card ends at 38 + 636 = 674, so the tree runs from 130 to 660, 14 short of the edge.
    EXPECT_EQ (studio.tokenTree.getBounds(), R (14, 130, 392, 636 + 38 - 14 - 130));

    // Editor card with nothing selected: the palette grid fills the content.
    const R inner (446, 52, 540, 608);
    EXPECT_EQ (studio.colourSwatch->getBounds(), R (inner.getRight() - 64, 52, 64, 48));
    // Header: the tag at the right of what the swatch and a 12-pixel gap leave, the title
    // beside it, the subtitle below both.
    EXPECT_EQ (studio.editorTag.getBounds(), R (800, 52, 110, 30));
    // The swatch starts at 986 - 64 = 922, which leaves the header up to 910. The 110-pixel tag
    // starts at 800, so the title gets 800 - 446 = 354 and the subtitle the full 464.
    EXPECT_EQ (studio.editorTitle.getBounds(), R (446, 52, 354, 30));
    EXPECT_EQ (studio.editorSubtitle.getBounds(), R (446, 82, 464, 18));
    EXPECT_EQ (studio.commitButton.getBounds().getBottom(), inner.getBottom());
    EXPECT_EQ (studio.commitButton.getRight(), inner.getRight());
    // The grid spans 121 to 622, which leaves 10 pixels above the 28-pixel button row at the
    // bottom of the card.
    EXPECT_EQ (studio.paletteGrid->getBounds(), R (446, 52 + 48 + 21, 540, 608 - 48 - 21 - 28 - 10));
    // Editors that are not in use get empty bounds, so they cannot keep an old place under the
    // grid.
    EXPECT_TRUE (studio.variantRow->getBounds().isEmpty());
    EXPECT_TRUE (studio.colourSelector->getBounds().isEmpty());
}

TEST_F (StudioEditor, EditorCardPerSelection)
{
    QelThemeStudio studio;
    studio.setSize (1000, 700);
    const R content (446, 52 + 48 + 21, 540, 608 - 48 - 21 - 28 - 10);

    studio.selectSlot (3);
    // The content is 501 high, and a fifth of that is 100, so the band is held at 72. The colour
    // selector then starts 82 pixels below the content's top.
    const int band = juce::jlimit (48, 72, content.getHeight() / 5);
    EXPECT_EQ (studio.variantRow->getBounds(), content.withHeight (band));
    EXPECT_EQ (studio.colourSelector->getBounds(), content.withTrimmedTop (band + 10));
    EXPECT_TRUE (studio.paletteGrid->getBounds().isEmpty());
    EXPECT_TRUE (studio.resetButton.getBounds().isEmpty());
    EXPECT_FALSE (studio.opacityKnob.isVisible());

    // A translucent token shows the knob at the bottom left, the grid above it.
    selectTokenNamed (studio, "surface.overlay");
    ASSERT_TRUE (studio.opacityKnob.isVisible());
    EXPECT_EQ (studio.opacityKnob.getBounds(),
               R (446, content.getBottom() - 34, studio.opacityKnob.getPreferredWidth(), 34));
    // The knob's 34 pixels and a gap of 10 come off the grid's height.
    EXPECT_EQ (studio.paletteGrid->getBounds(), content.withTrimmedBottom (44));
    EXPECT_EQ (studio.resetButton.getX(), 446);
    EXPECT_GE (studio.resetButton.getWidth(), 72);

    // An opaque one: no knob, the grid takes it all.
    selectTokenNamed (studio, "surface.window");
    EXPECT_FALSE (studio.opacityKnob.isVisible());
    // The 44 pixels taken for the knob must go back to the grid when the selection changes.
    EXPECT_EQ (studio.paletteGrid->getBounds(), content);
}

TEST_F (StudioEditor, CrampedStudioGivesNoNegativeWidthsAndNothingOverlaps)
{
    QelThemeStudio studio;
    studio.selectSlot (0);
    // The sizes begin at zero because the layout subtracts fixed margins and button widths, which
    // would give negative results wherever a limit were missing.
    for (const auto& size : { juce::Point<int> (0, 0), { 60, 10 }, { 200, 40 }, { 320, 90 }, { 500, 200 } })
    {
        studio.setSize (size.x, size.y);
        SCOPED_TRACE (juce::String (size.x) + " x " + juce::String (size.y));
        juce::Component* toolbar[] = { &studio.themeSelector, &studio.newButton, &studio.saveButton,
                                       &studio.deleteButton, &studio.restoreButton, &studio.undoButton,
                                       &studio.redoButton, &studio.exportButton };
        for (auto* c : toolbar)
        {
            EXPECT_GE (c->getWidth(), 0);
            EXPECT_GE (c->getX(), 0);
            EXPECT_LE (c->getRight(), juce::jmax (size.x, 0));
        }
        // Each pair is compared once. Empty rectangles never intersect, so buttons squeezed to
        // zero width may share a position.
        for (size_t i = 0; i < std::size (toolbar); ++i)
            for (size_t j = i + 1; j < std::size (toolbar); ++j)
                EXPECT_FALSE (toolbar[i]->getBounds().intersects (toolbar[j]->getBounds()))
                    << toolbar[i]->getName() << i << " and " << j;

        for (auto* c : studio.getChildren())
        {
            EXPECT_GE (c->getWidth(), 0);
            EXPECT_GE (c->getHeight(), 0);
        }
    }
}

TEST_F (StudioEditor, StatusCountsLoaderWarnings)
{
    // Works on a copy of "natural", which must have no warnings of its own: a count of 0 has to
    // give "Ready" below.
    auto withWarnings = [] (int count) {
        auto theme = *findTheme ("natural");
        for (int i = 0; i < count; ++i)
            theme.warnings.push_back ("unknown token " + juce::String (i));
        return theme;
    };

    struct Case
    {
        int warnings;
        const char* step; // "" (none), "undo" or "redo"
        const char* shown;
    };
    // The last step and the warning count are joined by a dash when both exist, and "Ready"
    // appears only when there is neither.
    const Case cases[] = {
        { 3, "", "warnings: 3" },
        { 3, "undo", "Undo - warnings: 3" },
        { 0, "", "Ready" },
        { 0, "undo", "Undo" },
        { 1, "redo", "Redo - warnings: 1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shown);
        const auto theme = withWarnings (c.warnings);
        // Set before the studio is built, because the cases without a step read the status it
        // starts with.
        ThemeTokens::getInstance().setTheme (theme);
        QelThemeStudio studio;
        // Wrapping the literal in a juce::String compares the text; two plain char pointers would
        // compare addresses.
        if (c.step == juce::String ("undo"))
        {
            // The snapshot brings its warnings back with it.
            studio.pushUndo (theme);
            ASSERT_TRUE (studio.undo());
        }
        else if (c.step == juce::String ("redo"))
        {
            // The undo goes to a theme without warnings and puts the current one on the redo side.
            // Redo then brings that one back, so the count of 1 must have been kept with it.
            studio.pushUndo (withWarnings (0));
            ASSERT_TRUE (studio.undo());
            ASSERT_TRUE (studio.redo());
        }
        EXPECT_EQ (studio.statusLabel.getText(), c.shown);
    }
}

TEST_F (StudioEditor, TitleShowsTheNameOrElseTheId)
{
    QelThemeStudio studio;
    EXPECT_EQ (studio.titleLabel.getText(), "Natural");

    auto unnamed = workingTheme();
    unnamed.id = "nameless_one";
    unnamed.name = {};
    // Pushing a theme and undoing at once makes the studio itself switch to it, so the title is
    // refreshed on the normal path.
    studio.pushUndo (unnamed);
    ASSERT_TRUE (studio.undo());
    EXPECT_EQ (studio.titleLabel.getText(), "nameless_one");
}

//==============================================================================
TEST_F (StudioEditor, RendersInBothForms)
{
    struct Case
    {
        const char* name;
        int width, height;
        bool slot;
    };
    // The studio is 32 pixels narrower than the backdrop: 1040 leaves 1008, which is side by side,
    // and 680 leaves 648, which is stacked.
    const Case cases[] = {
        { "theme-studio-wide-token", 1040, 760, false },
        { "theme-studio-wide-slot", 1040, 760, true },
        { "theme-studio-stacked-token", 680, 760, false },
        { "theme-studio-stacked-slot", 680, 760, true },
    };

    for (const auto& c : cases)
    {
        QelThemeStudio studio;
        if (c.slot)
            selectSlotItem (studio, 2);
        else
            selectTokenNamed (studio, "accent.majorSubtle");
        // The selection was made while the studio had no size, so the layout that follows has to
        // take it into account.
        PageBackdrop backdrop (studio);
        backdrop.setSize (c.width, c.height);
        studio.setBounds (backdrop.getLocalBounds().reduced (16));
        pump (30); // the tree lays its rows out asynchronously
        const auto image = renderToFile (backdrop, c.name);

        // Card fill inside the token card, window colour outside the studio.
        const auto card = studio.getTokenCardBounds();
        // Six pixels in is past the outline but still within the 14-pixel inset, so no text or
        // field can cover the sample.
        EXPECT_TRUE (pixelIs (image, 16 + card.getX() + 6, 16 + card.getY() + 6, published().shellCard)) << c.name;
        EXPECT_TRUE (pixelIs (image, 4, 4, published().shellWindow)) << c.name;
        // The card's 3-pixel outline.
        EXPECT_TRUE (pixelIs (image, 16 + card.getX() + 1, 16 + card.getY() + 20, published().shellBorder)) << c.name;
    }
}
} // namespace

// Colour editing in the studio: previews of slot colours, token bindings and opacity, their
// commit and revert, the 64-step undo and redo history, and the drawing of swatches.
#include "ThemeStudioTestSupport.h"

using namespace qel;
using namespace qel::test;

namespace
{
// The editing tests build a studio, select a slot or token, start a preview and then read the
// result from workingTheme() and the token registry, not from the studio alone. A preview writes
// to that shared working theme at once. Committing turns it into one undo step, while reverting
// puts the earlier theme back and leaves the history as it was. The registry outlives each studio,
// so tests copy the theme before they edit it, and StudioTest::TearDown restores "natural" for the
// next one. The last tests check hit areas and pixels, partly on components made without a studio.
class StudioEditing : public StudioTest
{
protected:
    // A committed step: slot 0's base colour changed to a colour made from n.
    static void commitStep (QelThemeStudio& studio, int n)
    {
        // A slot must already be selected, since the preview applies to the current selection. For
        // n up to 70 the product is at most 147770, which stays inside the 24 colour bits, so
        // alpha remains 0xff and each n gives a different colour. A failed ASSERT leaves only this
        // helper, not the calling test.
        ASSERT_TRUE (studio.previewThemePaletteSlot (juce::Colour (0xff000000u | (juce::uint32) (n * 2111))));
        ASSERT_TRUE (studio.commitPreview());
    }
};

TEST_F (StudioEditing, SelectorStepsChangeOnlyTheSelectedColourAndRevertRestoresTheTheme)
{
    QelThemeStudio studio;
    int changes = 0;
    studio.onThemeChanged = [&changes] { ++changes; };
    // This must be a copy: workingTheme() returns a reference to the registry's theme, and a
    // reference would change along with the previews.
    const Theme before = workingTheme();

    selectSlotItem (studio, 2);
    studio.variantRow->onVariant (PaletteVariant::dark);
    ASSERT_EQ (studio.getSelectedVariant(), PaletteVariant::dark);

    juce::Colour last;
    for (int i = 0; i < 20; ++i)
    {
        // The channels stay in byte range: at i = 19 red is 190 and green is 105.
        last = juce::Colour ((juce::uint8) (10 * i), (juce::uint8) (200 - 5 * i), (juce::uint8) 77, (juce::uint8) 255);
        studio.colourSelector->setCurrentColour (last, juce::sendNotification);
        // The selector posts its change message asynchronously and merges pending ones. Delivering
        // it in each round makes 20 separate previews, where otherwise a single one could arrive
        // after the loop.
        studio.colourSelector->dispatchPendingMessages();
    }
    EXPECT_EQ (changes, 20);
    EXPECT_EQ (studio.getStatusMessage(), "Preview palette slot 2 dark");
    EXPECT_EQ (studio.editorTag.getText(), "Unsaved");
    EXPECT_TRUE (studio.commitButton.isEnabled());

    // Only one field of the old theme is replaced, so comparing whole themes also catches a change
    // to another variant, slot or assignment.
    auto expected = before;
    expected.palette[2].dark = last;
    EXPECT_TRUE (themesEqual (workingTheme(), expected));
    // The selector did not hear its own colour set back.
    EXPECT_EQ (studio.colourSelector->getCurrentColour(), last);

    studio.revertButton.triggerClick();
    // triggerClick() posts the click, so the message loop has to run before its effect can be
    // checked.
    pump (10);
    EXPECT_FALSE (studio.isPreviewActive());
    EXPECT_TRUE (themesEqual (workingTheme(), before));
    EXPECT_EQ (studio.getStatusMessage(), "Reverted preview");
    // Twenty previews and one revert. The revert notifies as well, so listeners also hear about
    // the restored colours.
    EXPECT_EQ (changes, 21);
    // However many previews were shown, none of them enters the history without a commit.
    EXPECT_EQ (studio.getUndoDepth(), 0u);
}

TEST_F (StudioEditing, SeventyCommitsLeaveSixtyFourUndos)
{
    QelThemeStudio studio;
    selectSlotItem (studio, 0);
    for (int n = 1; n <= 70; ++n)
        commitStep (studio, n);
    EXPECT_EQ (studio.getUndoDepth(), 64u);
    // A commit only adds a step to the history; the edits still count as unsaved.
    EXPECT_TRUE (studio.hasUnsavedEdits());

    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE (studio.undo()) << i;
    // The oldest kept snapshot is the theme before commit 7.
    const Theme oldest = workingTheme();
    // Seventy commits push the snapshots taken before commits 1 to 70, and the limit of 64 drops
    // the first six. The snapshot before commit 7 holds the colour of commit 6: 6 * 2111 = 12666,
    // or 0xff00317a.
    EXPECT_EQ (oldest.palette[0].base, juce::Colour (0xff000000u | (juce::uint32) (6 * 2111)));

    // An undo with no history left returns false and must touch neither the theme nor the redo
    // side, which still holds 64 steps below.
    EXPECT_FALSE (studio.undo());
    EXPECT_TRUE (themesEqual (workingTheme(), oldest));
    EXPECT_FALSE (studio.undoButton.isEnabled());
    EXPECT_EQ (studio.getRedoDepth(), 64u);
}

TEST_F (StudioEditing, CommitEmptiesRedoAndUndoThenRedoReturns)
{
    QelThemeStudio studio;
    selectSlotItem (studio, 0);
    commitStep (studio, 1);
    commitStep (studio, 2);
    const Theme committed = workingTheme();

    ASSERT_TRUE (studio.undo());
    EXPECT_EQ (studio.getStatusMessage(), "Undo");
    EXPECT_EQ (studio.getRedoDepth(), 1u);
    EXPECT_TRUE (studio.redoButton.isEnabled());
    ASSERT_TRUE (studio.redo());
    EXPECT_EQ (studio.getStatusMessage(), "Redo");
    EXPECT_TRUE (themesEqual (workingTheme(), committed));

    // Step 2 goes back on the redo side here, so the next commit has something to discard. Redoing
    // it after step 3 would bring back a theme that did not follow from the current one.
    ASSERT_TRUE (studio.undo());
    commitStep (studio, 3);
    EXPECT_EQ (studio.getRedoDepth(), 0u);
    EXPECT_FALSE (studio.redo());
    EXPECT_FALSE (studio.redoButton.isEnabled());
}

TEST_F (StudioEditing, UndoAndRedoDuringAPreview)
{
    QelThemeStudio studio;
    selectSlotItem (studio, 0);
    commitStep (studio, 1);
    const Theme afterFirst = workingTheme();
    commitStep (studio, 2);
    const Theme afterSecond = workingTheme();
    // From here one step can be undone and one redone, and the working theme equals afterFirst.
    // The previews below start from this state.
    ASSERT_TRUE (studio.undo());

    // Undo during a preview only reverts it.
    ASSERT_TRUE (studio.previewThemePaletteSlot (juce::Colours::hotpink));
    EXPECT_TRUE (studio.undoButton.isEnabled());
    ASSERT_TRUE (studio.undo());
    EXPECT_FALSE (studio.isPreviewActive());
    EXPECT_TRUE (themesEqual (workingTheme(), afterFirst));
    EXPECT_EQ (studio.getStatusMessage(), "Reverted preview");
    // The committed step is still there: the call was used up on the preview, and a second undo
    // would be needed to take back commit 1.
    EXPECT_EQ (studio.getUndoDepth(), 1u);

    // Redo during a preview reverts it, then redoes one step.
    ASSERT_TRUE (studio.previewThemePaletteSlot (juce::Colours::hotpink));
    ASSERT_TRUE (studio.redo());
    EXPECT_FALSE (studio.isPreviewActive());
    EXPECT_TRUE (themesEqual (workingTheme(), afterSecond));
    EXPECT_EQ (studio.getStatusMessage(), "Redo");

    // With nothing to redo a preview is still reverted.
    ASSERT_TRUE (studio.previewThemePaletteSlot (juce::Colours::hotpink));
    // The result only tells whether a step was redone. It is false here even though the call
    // changed the theme by dropping the preview.
    EXPECT_FALSE (studio.redo());
    EXPECT_FALSE (studio.isPreviewActive());
    EXPECT_TRUE (themesEqual (workingTheme(), afterSecond));
}

TEST_F (StudioEditing, BindingATokenToASlot)
{
    QelThemeStudio studio;
    selectTokenNamed (studio, "accent.major");
    // previewAssignment() takes no opacity, so the token's present alpha is read first to check
    // that the new binding keeps it.
    const auto alpha = ThemeTokens::getInstance().getEffectiveAssignment ("accent.major").alpha;

    ASSERT_TRUE (studio.previewAssignment (6, PaletteVariant::light));
    EXPECT_EQ (studio.getStatusMessage(), "Preview: accent.major -> slot 6");
    const TokenAssignment bound { 6, PaletteVariant::light, alpha };
    EXPECT_EQ (ThemeTokens::getInstance().getEffectiveAssignment ("accent.major"), bound);
    EXPECT_EQ (ThemeTokens::getInstance().getColour ("accent.major"), workingTheme().palette[6].light);

    // Slots run from 0 to 15. A refused call leaves the running preview of slot 6 alone, which is
    // why the commit button is still enabled below.
    EXPECT_FALSE (studio.previewAssignment (16, PaletteVariant::base));
    EXPECT_FALSE (studio.previewAssignment (-1, PaletteVariant::base));

    ASSERT_TRUE (studio.commitButton.isEnabled());
    studio.commitButton.triggerClick();
    pump (10);
    EXPECT_EQ (studio.getStatusMessage(), "Saved assignment: accent.major");
    EXPECT_EQ (studio.editorTag.getText(), "Custom");
    EXPECT_EQ (studio.getUndoDepth(), 1u);

    // Nothing to commit, and no token: no step.
    EXPECT_FALSE (studio.commitPreview());
    // Selecting a slot deselects the token, so there is nothing left to bind.
    selectSlotItem (studio, 1);
    EXPECT_FALSE (studio.previewAssignment (2, PaletteVariant::base));
}

TEST_F (StudioEditing, OpacityKnobShowsForTranslucentTokensAndClampsItsValue)
{
    auto theme = *findTheme ("natural");
    theme.assignments["text.dim"] = { 5, PaletteVariant::base, 0.5f };
    theme.assignments["text.primary"] = { 4, PaletteVariant::base, 0.9995f };
    // The theme is set before the studio is built, so the selections below read these opacities
    // from the start.
    ThemeTokens::getInstance().setTheme (theme);
    QelThemeStudio studio;

    const std::pair<const char*, bool> cases[] = {
        { "surface.window", false }, // default 1, own 1
        { "text.primary", false },   // own 0.9995: still opaque enough
        { "surface.overlay", true }, // default 0.72
        { "text.dim", true },        // own 0.5
    };
    for (const auto& [token, shown] : cases)
    {
        selectTokenNamed (studio, token);
        EXPECT_EQ (studio.opacityKnob.isVisible(), shown) << token;
    }

    selectTokenNamed (studio, "text.dim");
    // 0.5 has an exact float form, so widening the stored alpha to double loses nothing and the
    // strict comparison holds.
    EXPECT_DOUBLE_EQ (studio.opacityKnob.getValue(), 0.5);
    EXPECT_EQ (studio.opacityKnob.getValueText(), "50%");
    // Calling the callback directly passes by any limit in the knob itself, so this checks the
    // clamp behind it: 1.2 becomes 1 and, below, -0.3 becomes 0.
    studio.opacityKnob.onValueChange (1.2);
    EXPECT_EQ (ThemeTokens::getInstance().getEffectiveAssignment ("text.dim").alpha, 1.0f);
    EXPECT_EQ (studio.getStatusMessage(), "Preview opacity: text.dim");
    studio.opacityKnob.onValueChange (-0.3);
    EXPECT_EQ (ThemeTokens::getInstance().getEffectiveAssignment ("text.dim").alpha, 0.0f);
    // Still shown: the value it started from was translucent.
    EXPECT_TRUE (studio.opacityKnob.isVisible());
    EXPECT_EQ (studio.opacityKnob.getTextFromValue (0.754), "75%");
}

TEST_F (StudioEditing, GridPicksSelectASlotOrBindTheToken)
{
    QelThemeStudio studio;
    // Without a size the layout would have no room to give the variant row, and its bounds check
    // below would fail.
    studio.setSize (1000, 700);
    ASSERT_EQ (studio.getSelectionKind(), QelThemeStudio::SelectionKind::None);

    studio.paletteGrid->onPick (9, PaletteVariant::light);
    EXPECT_EQ (studio.getSelectionKind(), QelThemeStudio::SelectionKind::PaletteSlot);
    EXPECT_EQ (studio.getSelectedSlot(), 9);
    EXPECT_EQ (studio.getSelectedVariant(), PaletteVariant::light);
    EXPECT_TRUE (studio.getSlotItems()[9]->isSelected());
    EXPECT_TRUE (studio.variantRow->isVisible());
    EXPECT_FALSE (studio.variantRow->getBounds().isEmpty());
    EXPECT_TRUE (studio.colourSelector->isVisible());
    // Picking a cell with no token selected only moves the selection; no colour changes.
    EXPECT_FALSE (studio.isPreviewActive());

    auto theme = workingTheme();
    // An alpha of 0.3 differs from what a fresh binding would have if it fell back to opaque, so a
    // lost opacity would show.
    theme.assignments["accent.majorSubtle"] = { 6, PaletteVariant::base, 0.3f };
    ThemeTokens::getInstance().setTheme (theme);
    selectTokenNamed (studio, "accent.majorSubtle");
    // The same callback now binds, because a token is selected. Slot and variant come from the
    // pick and the opacity from the old assignment.
    studio.paletteGrid->onPick (11, PaletteVariant::dark);
    const TokenAssignment kept { 11, PaletteVariant::dark, 0.3f };
    EXPECT_EQ (ThemeTokens::getInstance().getEffectiveAssignment ("accent.majorSubtle"), kept);
    EXPECT_EQ (studio.paletteGrid->getGrid().getSelectedSlot(), 11);
    EXPECT_EQ (studio.paletteGrid->getGrid().getSelectedVariant(), PaletteVariant::dark);
}

TEST_F (StudioEditing, GridAndVariantRowMapPointsToCells)
{
    using Grid = QelThemeStudio::PaletteSwatchGrid::Grid;
    // Width 420: label column 120, cells (420 - 120 - 22) / 3 = 92 wide, 100 apart.
    EXPECT_EQ (Grid::labelWidth (420), 120);
    EXPECT_EQ (Grid::cellWidth (420), 92);
    // Column 2 starts at 120 + 2 * 100 = 320. Rows are 28 high with the cell 4 pixels down, so row
    // 3 starts at 3 * 28 + 4 = 88.
    EXPECT_EQ (Grid::cellBounds (420, 3, 2), juce::Rectangle<int> (320, 88, 92, 20));
    EXPECT_EQ (Grid::labelWidth (150), 70);
    // (150 - 70 - 22) / 3 would give 19, so 20 is the least width a cell gets.
    EXPECT_EQ (Grid::cellWidth (150), 20);

    Grid grid;
    // 448 is 16 rows of 28, one for each slot.
    grid.setSize (420, 448);
    std::vector<std::pair<int, int>> picks;
    grid.onPick = [&picks] (int slot, PaletteVariant variant) { picks.push_back ({ slot, (int) variant }); };
    struct Case
    {
        int x, y;
        std::vector<std::pair<int, int>> expected;
    };
    // Row is y / 28 and column is (x - 120) / 100. So (120, 50) gives row 1, column 0, and x = 219
    // still gives column 0. At y = 1000 the row would be 35 and is held at 15, while a point in
    // the label column picks nothing.
    const Case cases[] = {
        { 119, 50, {} }, // in the label column
        { 120, 50, { { 1, 0 } } },
        { 219, 0, { { 0, 0 } } }, // the gap after a cell counts for that cell
        { 320, 447, { { 15, 2 } } },
        { 420 - 1, 1000, { { 15, 2 } } },
    };
    for (const auto& c : cases)
    {
        picks.clear();
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), { (float) c.x, (float) c.y }, {},
                                  0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &grid, &grid, juce::Time(), { (float) c.x, (float) c.y },
                                  juce::Time(), 1, false);
        grid.mouseDown (e);
        EXPECT_EQ (picks, c.expected) << c.x << ", " << c.y;
    }

    using Row = QelThemeStudio::VariantRow;
    // Width 320: cells 100 wide, a step of 110.
    EXPECT_EQ (Row::variantAt (-5, 320), PaletteVariant::dark);
    // The index is x / 110 held between 0 and 2: 109 gives 0, 110 gives 1, 320 gives 2, and 5000
    // is held at 2.
    EXPECT_EQ (Row::variantAt (109, 320), PaletteVariant::dark);
    EXPECT_EQ (Row::variantAt (110, 320), PaletteVariant::base);
    EXPECT_EQ (Row::variantAt (320, 320), PaletteVariant::light);
    EXPECT_EQ (Row::variantAt (5000, 320), PaletteVariant::light);
    // A row that has not been laid out yet has width 0 and must still give a variant.
    EXPECT_EQ (Row::variantAt (0, 0), PaletteVariant::dark);
}

TEST_F (StudioEditing, SwatchDrawsNothingWhenTransparentAndACheckerboardUnderTranslucentColours)
{
    QelThemeStudio::ColourSwatch swatch;
    swatch.setSize (64, 48);

    // The red channel is set but alpha is 0. The samples include the edge at x = 0 and y = 0, so
    // the border must be left out too.
    swatch.setColour (juce::Colour (0x00ff0000u));
    auto image = renderApp (swatch, "theme-studio-swatch-transparent");
    for (int y = 0; y < 48; y += 5)
        for (int x = 0; x < 64; x += 5)
            ASSERT_TRUE (isTransparent (image, x, y)) << x << ", " << y;

    swatch.setColour (juce::Colour (0x80000000u)); // half-transparent black
    image = renderApp (swatch, "theme-studio-swatch-half");
    // Squares of 6 counted from the corner: (8, 8) is in a grey one, (14, 8) in a white one.
    EXPECT_TRUE (pixelIsOpaque (image, 8, 8, juce::Colour (0xffc8c8c8u).interpolatedWith (juce::Colours::black, 0.5f), 3));
    // White at half strength is about 128 and the grey 0xc8 about 100. The tolerance of 3 covers
    // rounding and 0x80 being slightly more than half.
    EXPECT_TRUE (pixelIsOpaque (image, 14, 8, juce::Colours::white.interpolatedWith (juce::Colours::black, 0.5f), 3));
    EXPECT_TRUE (pixelIs (image, 0, 20, published().shellBorder));

    swatch.setColour (juce::Colours::teal);
    image = renderApp (swatch, "theme-studio-swatch-opaque");
    EXPECT_TRUE (pixelIsOpaque (image, 8, 8, juce::Colours::teal));
    // Both sample points now have the same colour, so no checkerboard shows through.
    EXPECT_TRUE (pixelIsOpaque (image, 14, 8, juce::Colours::teal));
}

TEST_F (StudioEditing, EditorCardRendersWithAPreview)
{
    for (const bool slot : { false, true })
    {
        QelThemeStudio studio;
        PageBackdrop backdrop (studio);
        backdrop.setSize (1040, 760);
        studio.setBounds (backdrop.getLocalBounds().reduced (16));
        if (slot)
        {
            selectSlotItem (studio, 7);
            ASSERT_TRUE (studio.previewThemePaletteSlot (juce::Colour (0xffd02090u)));
        }
        else
        {
            selectTokenNamed (studio, "surface.overlay");
            ASSERT_TRUE (studio.previewAssignment (12, PaletteVariant::base));
            // The opacity change joins the binding preview already running, so both are shown
            // together.
            studio.opacityKnob.onValueChange (0.45);
        }
        pump (30);
        ASSERT_EQ (studio.editorTag.getText(), "Unsaved");
        // The card's bounds are in studio coordinates, and the studio sits 16 pixels inside the
        // backdrop.
        const auto card = studio.getEditorCardBounds() + juce::Point<int> (16, 16);
        auto image = backdrop.createComponentSnapshot (card, true, 1.0f);
        saveAppPng (image, slot ? "theme-studio-editor-slot-preview" : "theme-studio-editor-token-preview");
        // The swatch holds the previewed colour (over the checkerboard when translucent).
        const auto swatch = studio.colourSwatch->getBounds() - studio.getEditorCardBounds().getPosition();
        const auto expected = slot ? juce::Colour (0xffd02090u) : workingTheme().palette[12].base;
        // At 45% opacity over the checkerboard the exact colour cannot match, so the pixel only
        // has to be nearer to the previewed colour than to the card behind it.
        EXPECT_TRUE (pixelCloserTo (image, swatch.getX() + 10, swatch.getY() + 10, expected, published().shellCard));
    }
}
} // namespace

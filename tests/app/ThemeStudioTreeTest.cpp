// The studio's tree: what the search keeps, the group order, the editor card's texts for each
// selection, and which selection changes revert a running preview.
#include "ThemeStudioTestSupport.h"

using namespace qel;
using namespace qel::test;

namespace
{
class StudioTree : public StudioTest
{};

// Typed into the search field: the field reports its change from the message loop.
void search (QelThemeStudio& studio, const juce::String& text)
{
    // The second argument asks the field to send its change notification; without it the tree
    // would keep its old rows. The pump then gives the message loop time to deliver it, so a
    // caller can read the tree as soon as this returns.
    studio.searchField.setText (text, true);
    pump (10);
}

std::vector<std::string> tokensShown (QelThemeStudio& studio)
{
    // Takes the studio's own list of token items instead of walking the tree, so the names come
    // flat, without the groups, in the order the studio keeps them.
    std::vector<std::string> names;
    for (auto* item : studio.getTokenItems())
        names.push_back (item->getToken());
    return names;
}

juce::StringArray groupsShown (QelThemeStudio& studio)
{
    juce::StringArray names;
    auto* root = studio.getRootItem();
    // Looks at the root's direct children only. Each of them must be a GroupItem, because the
    // result of the cast is used directly; a new kind of top-level row would need a change here.
    for (int i = 0; i < root->getNumSubItems(); ++i)
        names.add (dynamic_cast<QelThemeStudio::GroupItem*> (root->getSubItem (i))->getName());
    return names;
}

void expectThemeColorsGroup (QelThemeStudio& studio)
{
    // An ASSERT in this helper ends only the helper, not the test that called it, so a failing
    // search case still lets the following cases run.
    auto* colours = studio.getRootItem()->getSubItem (0);
    ASSERT_NE (colours, nullptr);
    EXPECT_EQ (colours->getUniqueName(), "group:Theme Colors");
    EXPECT_TRUE (colours->isOpen());
    ASSERT_EQ (colours->getNumSubItems(), 16);
    // The unique names carry the slot index, so this checks the order as well as the count: child
    // 0 is "palette:0" and child 15 is "palette:15", whatever the search text is.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (colours->getSubItem (i)->getUniqueName(), "palette:" + juce::String (i));
}

TEST_F (StudioTree, SearchKeepsTokensWhoseNameOrLabelHoldsTheText)
{
    struct Case
    {
        const char* search;
        std::vector<std::string> tokens;
        juce::StringArray groups;
    };
    // The first case shows that surrounding spaces and upper case are ignored. "hover" matches in
    // two groups and so fixes the order across groups too, and the last case leaves just the slot
    // group standing.
    const Case cases[] = {
        { "  WINDOW ", { "surface.window" }, { "Theme Colors", "Surface" } },
        // "scrim" is only in the label of surface.overlay
        { "Scrim", { "surface.overlay" }, { "Theme Colors", "Surface" } },
        { "hover",
          { "accent.majorHover", "accent.minorHover", "accent.neutralHover", "cell.hover" },
          { "Theme Colors", "Accent", "Instrument" } },
        { "no such colour", {}, { "Theme Colors" } },
    };

    QelThemeStudio studio;
    // One studio serves every case, so each search has to start from the whole table again. After
    // "WINDOW" has left only surface.window, "Scrim" must still be able to bring surface.overlay
    // back.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.search);
        search (studio, c.search);
        EXPECT_EQ (tokensShown (studio), c.tokens);
        EXPECT_EQ (groupsShown (studio), c.groups);
        expectThemeColorsGroup (studio);
    }

    // Empty text lifts the filter. It follows the case that hid every token, so the full count
    // proves that the items were made again.
    search (studio, {});
    EXPECT_EQ (studio.getTokenItems().size(), ThemeTokens::getTokenTable().size());
}

TEST_F (StudioTree, GroupsKeepTheOrderOfTheirFirstToken)
{
    QelThemeStudio studio;
    EXPECT_EQ (groupsShown (studio), juce::StringArray ({ "Theme Colors", "Surface", "Text", "Accent", "Control",
                                                          "Status", "Data", "Musical", "Instrument", "Series",
                                                          "Modulation" }));
    // Starts at 1 because group 0 holds the palette slots and is checked by expectThemeColorsGroup
    // in the search test.
    for (int i = 1; i < studio.getRootItem()->getNumSubItems(); ++i)
        EXPECT_TRUE (studio.getRootItem()->getSubItem (i)->isOpen()) << i;

    // Tokens under each group keep the table order too.
    const auto& table = ThemeTokens::getTokenTable();
    const auto& items = studio.getTokenItems();
    ASSERT_EQ (items.size(), table.size());
    // An item's index is its place in the token table. It equals the place in the list only while
    // no search is active, which is why this test never searches.
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ (items[i]->getIndex(), (int) i);
    EXPECT_EQ (items[0]->getLabel(), "Window");
    EXPECT_EQ (items[tokenIndexOf ("surface.overlay")]->getLabel(), "Overlay Scrim");
}

TEST_F (StudioTree, SearchMatchingNothingKeepsTheSelectionOnTheEditorCard)
{
    QelThemeStudio studio;
    selectTokenNamed (studio, "text.dim");
    ASSERT_EQ (studio.getSelectionKind(), QelThemeStudio::SelectionKind::Token);

    search (studio, "zzz");
    EXPECT_TRUE (studio.getTokenItems().empty());
    // The list of items is empty here, yet the token is still known by name. The selection
    // therefore cannot live in the tree items alone, and code that rebuilds the tree must not
    // clear it.
    EXPECT_EQ (studio.getSelectedToken(), "text.dim");
    EXPECT_EQ (studio.editorTitle.getText(), "Text Dim");

    // The item comes back selected when the search lets it through again.
    search (studio, "dim");
    // Read after the second search, since the first one left the list empty. The item found here
    // must have been selected by the rebuild itself, as the test selects nothing again.
    auto items = studio.getTokenItems();
    auto it = std::find_if (items.begin(), items.end(), [] (auto* item) { return item->getToken() == "text.dim"; });
    ASSERT_NE (it, items.end());
    EXPECT_TRUE ((*it)->isSelected());
}

TEST_F (StudioTree, EditorCardTextsPerSelection)
{
    // Set before the studio is made so that it opens on this theme, and destroyed after it,
    // because locals go in reverse order.
    ScopedTheme theme (defaultTheme()); // slot 0 is called "Window"
    QelThemeStudio studio;

    EXPECT_EQ (studio.editorTitle.getText(), "Palette");
    EXPECT_EQ (studio.editorSubtitle.getText(), "16 Slots / Dark, Base, Light");
    EXPECT_EQ (studio.editorTag.getText(), "");
    EXPECT_FALSE (studio.commitButton.isEnabled());

    selectSlotItem (studio, 2);
    studio.pickVariant (PaletteVariant::light);
    EXPECT_EQ (studio.editorTitle.getText(), "Elevated");
    // The card counts slots from 1, so index 2 reads as "Palette Slot 3". Status messages use the
    // index itself: slot index 6 is reported as "slot 6" in the window tests.
    EXPECT_EQ (studio.editorSubtitle.getText(), "Palette Slot 3 / Light");
    EXPECT_EQ (studio.colourSwatch->getColour(), workingTheme().palette[2].light);
    EXPECT_TRUE (studio.variantRow->isVisible());
    EXPECT_TRUE (studio.colourSelector->isVisible());
    EXPECT_FALSE (studio.paletteGrid->isVisible());
    EXPECT_FALSE (studio.resetButton.isEnabled());

    selectTokenNamed (studio, "surface.window");
    EXPECT_EQ (studio.editorTitle.getText(), "Window");
    EXPECT_EQ (studio.editorSubtitle.getText(), "surface.window / Surface / Window Base");
    EXPECT_EQ (studio.editorTag.getText(), "Default");
    EXPECT_EQ (studio.editorTag.findColour (juce::Label::textColourId), published().shellTextDim);
    auto& grid = studio.paletteGrid->getGrid();
    EXPECT_TRUE (grid.isSelectionOn());
    // For a token the grid marks what the token is bound to, here slot 0 base, and not the slot
    // and variant picked just before, which were 2 and light.
    EXPECT_EQ (grid.getSelectedSlot(), 0);
    EXPECT_EQ (grid.getSelectedVariant(), PaletteVariant::base);
    EXPECT_FALSE (studio.resetButton.isEnabled());

    // The selected variant survives the trip through a token.
    selectSlotItem (studio, 5);
    EXPECT_EQ (studio.getSelectedVariant(), PaletteVariant::light);
}

TEST_F (StudioTree, CustomisedTokenIsTaggedAndCanBeReset)
{
    auto theme = defaultTheme();
    // Slot 9 dark differs from this token's default binding. The tag then reads "Custom", the
    // reset button is on, and the subtitle takes "Accent Cool Dark" from that slot's name and
    // variant.
    theme.assignments["text.dim"] = { 9, PaletteVariant::dark, 1.0f };
    ScopedTheme scoped (theme);
    QelThemeStudio studio;

    selectTokenNamed (studio, "text.dim");
    EXPECT_EQ (studio.editorTag.getText(), "Custom");
    EXPECT_EQ (studio.editorTag.findColour (juce::Label::textColourId), published().shellText);
    EXPECT_EQ (studio.editorSubtitle.getText(), "text.dim / Text / Accent Cool Dark");
    EXPECT_TRUE (studio.resetButton.isEnabled());

    // triggerClick only posts the click, so the pump is needed before anything can be checked. The
    // reset is itself a preview: the binding in effect is the default one at once, while the tag
    // moves from "Custom" to "Unsaved" until it is committed or reverted.
    studio.resetButton.triggerClick();
    pump (10);
    EXPECT_TRUE (studio.isPreviewActive());
    EXPECT_EQ (studio.getStatusMessage(), "Preview reset: text.dim");
    EXPECT_EQ (studio.editorTag.getText(), "Unsaved");
    EXPECT_EQ (ThemeTokens::getInstance().getEffectiveAssignment ("text.dim"), getDefaultAssignment ("text.dim"));
}

TEST_F (StudioTree, BindingWithoutASlotNamesTheFirstSlotAndMarksNoCell)
{
    const auto palette = defaultPalette();
    // A slot outside 0 to 15 still has to give a name: -1 reads as slot 0, "Window", and 99 as
    // "Magenta". For the token "x" the group part falls back to "Tokens".
    EXPECT_EQ (ui::tokenSubtitle ("surface.window", 0, palette, { -1, PaletteVariant::base, 1.0f }),
               "surface.window / Surface / Window Base");
    EXPECT_EQ (ui::tokenSubtitle ("x", 42, palette, { 99, PaletteVariant::light, 1.0f }), "x / Tokens / Magenta Light");

    // A grid with its selection on slot -1 draws no selection outline anywhere.
    QelThemeStudio::PaletteSwatchGrid::Grid grid;
    grid.setSize (420, 448);
    grid.setPalette (palette);
    grid.setSelection (-1, PaletteVariant::base, true);
    // Slot -1 still resolves to a colour, and that colour is handed over as the marked one. Even
    // so, the samples below must find no ring around any of the 48 cells.
    grid.setMarkedColour (resolveAssignment (palette, { -1, PaletteVariant::base, 1.0f }));
    const auto image = renderApp (grid, "theme-studio-grid-unbound");
    for (int slot = 0; slot < 16; ++slot)
        for (int variant = 0; variant < 3; ++variant)
        {
            // The width must be the one given to setSize above. With another value the computed
            // cells would not lie where the grid drew them, and the samples would miss.
            const auto cell = QelThemeStudio::PaletteSwatchGrid::Grid::cellBounds (420, slot, variant);
            // Outside the cell's own 2-pixel outline, where the selection rings would go.
            EXPECT_TRUE (isTransparent (image, cell.getX() - 1, cell.getY() + 10)) << slot << "/" << variant;
            // Three pixels in is past the cell's 2-pixel outline, so this reads the fill. Variants
            // 0, 1 and 2 are the dark, base and light columns.
            EXPECT_TRUE (pixelIs (image, cell.getX() + 3, cell.getY() + 10,
                                  variant == 0   ? palette[(size_t) slot].dark
                                  : variant == 1 ? palette[(size_t) slot].base
                                                 : palette[(size_t) slot].light))
                << slot << "/" << variant;
        }
}

TEST_F (StudioTree, LabelsAndVariantNames)
{
    // Runs of spaces shrink to one and the ends are trimmed, then the first letter of each word is
    // raised. The empty and one-letter labels are the smallest inputs.
    const std::pair<const char*, const char*> labels[] = {
        { "window background", "Window Background" },
        { "  text   dim ", "Text Dim" },
        { "Overlay scrim", "Overlay Scrim" },
        { "", "" },
        { "x", "X" },
    };
    for (const auto& [label, shown] : labels)
        EXPECT_EQ (ui::formatTokenLabel (label), shown) << label;

    EXPECT_EQ (ui::capitalisedVariantName (PaletteVariant::dark), "Dark");
    EXPECT_EQ (ui::capitalisedVariantName (PaletteVariant::base), "Base");
    EXPECT_EQ (ui::capitalisedVariantName (PaletteVariant::light), "Light");
    EXPECT_EQ (ui::slotSubtitle (15, PaletteVariant::dark), "Palette Slot 16 / Dark");
}

TEST_F (StudioTree, OnlyAChangeOfSelectionRevertsAPreview)
{
    QelThemeStudio studio;
    // A copy, not a reference, so it still holds the unedited theme when the reverts are compared
    // with it later.
    const Theme before = workingTheme();

    selectTokenNamed (studio, "accent.major");
    ASSERT_TRUE (studio.previewAssignment (2, PaletteVariant::dark));
    // The same token is selected twice more, once through its tree row and once directly on the
    // studio. Neither is a change, so the preview must outlive both.
    selectTokenNamed (studio, "accent.major");
    studio.selectToken (tokenIndexOf ("accent.major"));
    EXPECT_TRUE (studio.isPreviewActive());

    // The tree rebuilt by a search keeps the preview and the selection.
    search (studio, "accent");
    EXPECT_TRUE (studio.isPreviewActive());
    EXPECT_EQ (studio.getSelectedToken(), "accent.major");

    // The search text is still "accent" here. Slot rows can be selected all the same, because the
    // palette group stays in the tree during any search.
    selectSlotItem (studio, 4);
    EXPECT_FALSE (studio.isPreviewActive());
    EXPECT_EQ (studio.getStatusMessage(), "Reverted preview");
    EXPECT_TRUE (themesEqual (workingTheme(), before));

    search (studio, {});
    ASSERT_TRUE (studio.previewThemePaletteSlot (juce::Colours::red));
    selectSlotItem (studio, 4);
    studio.selectSlot (4);
    EXPECT_TRUE (studio.isPreviewActive());
    EXPECT_TRUE (studio.getSlotItems()[4]->isSelected());

    selectSlotItem (studio, 5);
    EXPECT_FALSE (studio.isPreviewActive());
    EXPECT_EQ (studio.getStatusMessage(), "Reverted preview");
    EXPECT_EQ (studio.getSelectedSlot(), 5);
    EXPECT_TRUE (themesEqual (workingTheme(), before));
}

TEST_F (StudioTree, ClicksOnTreeRowsSelect)
{
    QEL_REQUIRE_DISPLAY();
    QelThemeStudio studio;
    DesktopWindow window (studio, 1040, 760);
    studio.setBounds (0, 0, 1040, 760);
    pump (30);

    // Rows under the tree: "Theme Colors" (30 high), then the slots (26 each).
    const auto tree = studio.tokenTree.getBounds();
    // The slot rows begin 30 below the top of the tree, so the row of slot 3 covers 108 to 134 and
    // the click at 30 + 78 + 13 = 121 hits its middle.
    window.click (studio, { (float) tree.getX() + 80.0f, (float) tree.getY() + 30.0f + 26.0f * 3 + 13.0f });
    EXPECT_EQ (studio.getSelectionKind(), QelThemeStudio::SelectionKind::PaletteSlot);
    EXPECT_EQ (studio.getSelectedSlot(), 3);

    // The next click adds up the same way: 30 for the first heading, 416 for the slots, 30 for the
    // "Surface" heading and 13 for half a row make 489, the middle of the first token's row.
    window.pause();
    // The first token, under the "Surface" heading after the 16 slots.
    window.click (studio, { (float) tree.getX() + 80.0f, (float) tree.getY() + 30.0f + 26.0f * 16 + 30.0f + 13.0f });
    EXPECT_EQ (studio.getSelectionKind(), QelThemeStudio::SelectionKind::Token);
    EXPECT_EQ (studio.getSelectedToken(), "surface.window");

    // Group headings cannot be selected.
    window.pause();
    window.click (studio, { (float) tree.getX() + 80.0f, (float) tree.getY() + 15.0f });
    EXPECT_EQ (studio.getSelectedToken(), "surface.window");
}
} // namespace

/*
 * Builds the searchable tree of palette slots and tokens, and keeps the editor panel in step with
 * what is selected there. Selecting a row calls selectSlot or selectToken, which reverts any
 * active preview, stores the new selection and calls refreshPaletteView. That method reads the
 * selection, the preview fields and ThemeTokens to decide which editors and buttons to show.
 * Rebuilding the tree replaces its items but keeps the selection, which is stored as a slot number
 * or token name and not as a pointer to an item.
 */
#include "app/ThemeStudio.h"

#include "theme/LegacyColourSet.h"
#include "theme/ThemeFonts.h"
#include "theme/ThemeTokens.h"

namespace qel::ui
{
namespace
{
void drawChip (juce::Graphics& g, juce::Rectangle<int> chip, juce::Colour colour)
{
    if (! colour.isOpaque())
        drawCheckerboard (g, chip);
    g.setColour (colour);
    g.fillRect (chip);
    g.setColour (published().shellBorder);
    g.drawRect (chip, 2);
}

juce::Colour itemTextColour (bool selected)
{
    return selected ? ThemeTokens::getInstance().getColour ("text.onActive") : published().shellText;
}

// Unlike variantOf, an unknown variant gives transparent here, not the base colour.
juce::Colour variantColour (const ThemePaletteSlot& slot, PaletteVariant variant)
{
    switch ((int) variant)
    {
        case 0: return slot.dark;
        case 1: return slot.base;
        case 2: return slot.light;
        default: return juce::Colour (0x00000000u);
    }
}

// Linear search by exact name; -1 means the table has no such token.
int tokenIndex (const std::string& token)
{
    const auto& table = ThemeTokens::getTokenTable();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].name == token)
            return (int) i;
    return -1;
}
} // namespace

//==============================================================================
QelThemeStudio::GroupItem::GroupItem (const juce::String& groupName) : name (groupName) {}

void QelThemeStudio::GroupItem::paintItem (juce::Graphics& g, int width, int height)
{
    g.setColour (published().shellText);
    g.setFont (getAppFont (13.0f).boldened());
    g.drawText (name, 2, 0, width - 4, height, juce::Justification::centredLeft, true);
}

// Deselection is ignored, because the newly selected row reports the change itself.
void QelThemeStudio::LeafItem::itemSelectionChanged (bool isNowSelected)
{
    if (isNowSelected)
        select();
}

QelThemeStudio::SlotItem::SlotItem (QelThemeStudio& owner, int slotIndex) : LeafItem (owner), slot (slotIndex) {}

// Reads the live palette on each paint, so a repaint is enough to show a previewed colour. At
// width 200 the name ends at x = 128 and the three chips start at 134, 156 and 178.
void QelThemeStudio::SlotItem::paintItem (juce::Graphics& g, int width, int height)
{
    const auto& entry = ThemeTokens::getInstance().getPalette()[(size_t) slot];
    g.setColour (itemTextColour (isSelected()));
    g.setFont (getAppFont (13.0f));
    g.drawText (entry.name, 2, 0, juce::jmax (0, width - 74), height, juce::Justification::centredLeft, true);

    const juce::Colour colours[] = { entry.dark, entry.base, entry.light };
    for (int i = 0; i < 3; ++i)
        drawChip (g, { width - 66 + 22 * i, (height - 16) / 2, 16, 16 }, colours[i]);
}

void QelThemeStudio::SlotItem::select()
{
    studio.selectSlot (slot);
}

QelThemeStudio::TokenItem::TokenItem (QelThemeStudio& owner, int tokenIndexIn, std::string tokenName,
                                      juce::String displayLabel)
    : LeafItem (owner), index (tokenIndexIn), token (std::move (tokenName)), label (std::move (displayLabel))
{
}

void QelThemeStudio::TokenItem::paintItem (juce::Graphics& g, int width, int height)
{
    const auto& tokens = ThemeTokens::getInstance();
    const bool customised = tokens.isCustomised (token);
    g.setColour (itemTextColour (isSelected()));
    g.setFont (getAppFont (13.0f));
    // A customised token gives up 14 more pixels of label width to make room for the marker dot.
    // At width 200 the label ends at 160, the dot covers 168 to 174 and the chip starts at 178.
    g.drawText (label, 2, 0, juce::jmax (0, width - (customised ? 42 : 28)), height, juce::Justification::centredLeft,
                true);

    drawChip (g, { width - 22, (height - 16) / 2, 16, 16 }, tokens.getColour (token));

    if (customised)
    {
        g.setColour (published().shellAccent);
        g.fillRect (width - 32, (height - 16) / 2 + 5, 6, 6);
    }
}

void QelThemeStudio::TokenItem::select()
{
    studio.selectToken (index);
}

//==============================================================================
void QelThemeStudio::buildTokenTree()
{
    // Makes selectSlot and selectToken return early, so selection callbacks during the rebuild
    // cannot change the selection or revert a preview.
    suppressSelection = true;
    // The TreeView does not own its root item, so it is detached before rootItem is replaced. The
    // two vectors hold plain pointers into the old tree and are emptied for the same reason.
    tokenTree.setRootItem (nullptr);
    tokenItems.clear();
    slotItems.clear();

    rootItem = std::make_unique<GroupItem> (juce::String());

    auto* colours = new GroupItem ("Theme Colors");
    // The parent item takes ownership, so deleting rootItem deletes the whole tree.
    rootItem->addSubItem (colours);
    colours->setOpen (true);
    // Slots are added whatever the search text is, so an index into slotItems equals the slot
    // number. pickFromGrid and restoreTreeSelection depend on that.
    for (int slot = 0; slot < themePaletteSize; ++slot)
    {
        auto* item = new SlotItem (*this, slot);
        colours->addSubItem (item);
        slotItems.push_back (item);
    }

    const auto search = searchField.getText().trim().toLowerCase();
    std::vector<GroupItem*> groups;
    const auto& table = ThemeTokens::getTokenTable();
    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& row = table[i];
        const auto name = juce::String (std::string (row.name));
        const auto label = juce::String (std::string (row.label));
        // A token stays if either its name or its label contains the search text, ignoring case;
        // an empty search keeps every token.
        if (search.isNotEmpty() && ! name.toLowerCase().contains (search) && ! label.toLowerCase().contains (search))
            continue;

        const auto groupName = tokenGroupName (row.group);
        auto group = std::find_if (groups.begin(), groups.end(),
                                   [&groupName] (const GroupItem* item) { return item->getName() == groupName; });
        GroupItem* parent = group != groups.end() ? *group : nullptr;
        // Groups are created when their first matching token turns up, so they follow table order
        // and a group without matches does not appear.
        if (parent == nullptr)
        {
            parent = new GroupItem (groupName);
            rootItem->addSubItem (parent);
            parent->setOpen (true);
            groups.push_back (parent);
        }

        // Stores the row's position in the full table, not in the filtered list, because
        // selectToken uses it to index the table.
        auto* item = new TokenItem (*this, (int) i, std::string (row.name), formatTokenLabel (label));
        parent->addSubItem (item);
        tokenItems.push_back (item);
    }

    tokenTree.setRootItem (rootItem.get());
    tokenTree.setRootItemVisible (false);
    restoreTreeSelection();
    suppressSelection = false;
}

// Marks the row for the stored selection without notifying. If the search has filtered the
// selected token out, no row is marked, but selectedToken stays and the editor keeps showing it.
void QelThemeStudio::restoreTreeSelection()
{
    if (selectionKind == SelectionKind::PaletteSlot && selectedSlot >= 0 && selectedSlot < (int) slotItems.size())
    {
        slotItems[(size_t) selectedSlot]->setSelected (true, true, juce::dontSendNotification);
        return;
    }

    if (selectedToken.empty())
        return;
    for (auto* item : tokenItems)
        if (item->getToken() == selectedToken)
        {
            item->setSelected (true, true, juce::dontSendNotification);
            return;
        }
}

void QelThemeStudio::selectToken (int index)
{
    const auto& table = ThemeTokens::getTokenTable();
    if (suppressSelection || index < 0 || index >= (int) table.size())
        return;

    const auto token = std::string (table[(size_t) index].name);
    // Selecting the same token again must not discard its unsaved preview.
    if (token == selectedToken && selectionKind == SelectionKind::Token)
        return;

    // Reverts while the old selection is still set, because the preview belongs to it. Otherwise
    // refreshPaletteView would show the old token's previewTokenAssignment under the new token's
    // name.
    revertPreview();
    selectedToken = token;
    selectedSlot = -1;
    selectionKind = SelectionKind::Token;
    refreshPaletteView();
}

void QelThemeStudio::selectSlot (int slot)
{
    if (suppressSelection || slot < 0 || slot >= themePaletteSize)
        return;
    if (selectionKind == SelectionKind::PaletteSlot && selectedSlot == slot)
        return;

    // selectedVariant is left alone, so the new slot opens on the variant that was last chosen.
    revertPreview();
    selectedSlot = slot;
    selectedToken.clear();
    selectionKind = SelectionKind::PaletteSlot;
    refreshPaletteView();
}

// Also checks that the name is in the token table, so refreshPaletteView can use the index without
// testing for -1.
bool QelThemeStudio::hasSelectedToken() const
{
    return selectionKind == SelectionKind::Token && tokenIndex (selectedToken) >= 0;
}

//==============================================================================
void QelThemeStudio::refreshPaletteView()
{
    const auto& tokens = ThemeTokens::getInstance();
    const auto& palette = tokens.getPalette();
    const auto& c = published();

    auto showEditors = [this] (bool grid, bool variants, bool selector, bool knob) {
        paletteGrid->setVisible (grid);
        variantRow->setVisible (variants);
        colourSelector->setVisible (selector);
        opacityKnob.setVisible (knob);
    };

    if (selectionKind == SelectionKind::PaletteSlot && selectedSlot >= 0 && selectedSlot < themePaletteSize)
    {
        const auto& slot = palette[(size_t) selectedSlot];
        // previewColour is valid here because changing the selection ends a preview, so an active
        // one was made for this slot and variant.
        const auto colour = previewActive ? previewColour : variantColour (slot, selectedVariant);

        editorTitle.setText (slot.name, juce::dontSendNotification);
        editorSubtitle.setText (slotSubtitle (selectedSlot, selectedVariant), juce::dontSendNotification);
        editorTag.setText (previewActive ? "Unsaved" : "", juce::dontSendNotification);
        editorTag.setColour (juce::Label::textColourId, c.shellText);

        colourSwatch->setColour (colour);
        variantRow->setColours (slot.dark, slot.base, slot.light, selectedVariant);
        colourSelector->setCurrentColour (colour, juce::dontSendNotification);
        showEditors (false, true, true, false);

        commitButton.setEnabled (previewActive);
        revertButton.setEnabled (previewActive);
        // Reset stays off for slots, since previewReset only acts on a selected token.
        resetButton.setEnabled (false);
    }
    else if (hasSelectedToken())
    {
        const auto index = (size_t) tokenIndex (selectedToken);
        const auto& row = ThemeTokens::getTokenTable()[index];
        const bool customised = tokens.isCustomised (selectedToken);
        const auto assignment = previewActive ? previewTokenAssignment : tokens.getEffectiveAssignment (selectedToken);
        const auto colour = resolveAssignment (palette, assignment);

        editorTitle.setText (formatTokenLabel (juce::String (std::string (row.label))), juce::dontSendNotification);
        editorSubtitle.setText (tokenSubtitle (juce::String (selectedToken), row.group, palette, assignment),
                                juce::dontSendNotification);
        // An active preview takes precedence over the customised state.
        const auto tag = previewActive ? "Unsaved" : customised ? "Custom"
                                                                : "Default";
        editorTag.setText (tag, juce::dontSendNotification);
        editorTag.setColour (juce::Label::textColourId, previewActive || customised ? c.shellText : c.shellTextDim);

        colourSwatch->setColour (colour);
        auto& grid = paletteGrid->getGrid();
        grid.setPalette (palette);
        grid.setSelection (assignment.slot, assignment.variant, true);
        grid.setMarkedColour (colour);

        // The opacity knob appears if either the default or the current alpha is below 0.999. A
        // token with default alpha 0.5 keeps its knob when turned up to 1.0, while one with both
        // at 1.0 has none.
        const bool translucent = getDefaultAssignment (selectedToken).alpha < 0.999f || assignment.alpha < 0.999f;
        opacityKnob.setValue (assignment.alpha, juce::dontSendNotification);
        showEditors (true, false, false, translucent);

        commitButton.setEnabled (previewActive);
        revertButton.setEnabled (previewActive);
        resetButton.setEnabled (customised || previewActive);
    }
    else
    {
        editorTitle.setText ("Palette", juce::dontSendNotification);
        editorSubtitle.setText (juce::String (themePaletteSize) + " Slots / Dark, Base, Light", juce::dontSendNotification);
        editorTag.setText ({}, juce::dontSendNotification);

        colourSwatch->setColour (juce::Colour (0x00000000u));
        auto& grid = paletteGrid->getGrid();
        grid.setPalette (palette);
        // Slot -1 with the flag off clears the rings, so the grid acts as a plain slot picker
        // through pickFromGrid.
        grid.setSelection (-1, PaletteVariant::base, false);
        showEditors (true, false, false, false);

        commitButton.setEnabled (false);
        revertButton.setEnabled (false);
        resetButton.setEnabled (false);
    }

    // Called directly so that layout runs after the editors' visibility has changed, even though
    // the component's size has not.
    resized();
}
} // namespace qel::ui

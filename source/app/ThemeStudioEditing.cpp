/*
 * Turns clicks and colour changes from the swatch widgets into previews that are written straight
 * into the shared ThemeTokens, then commits or reverts them. beginPreview copies the working theme
 * into previewBase before the first change; commitPreview puts that copy on the undo stack, while
 * revertPreview makes it the theme again. Undo and redo pass whole Theme copies between two
 * bounded stacks. Preview state belongs to the current selection, so the pick handlers here revert
 * an active preview before they change slot or variant.
 */
#include "app/ThemeStudio.h"

#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "theme/ThemeFonts.h"
#include "theme/ThemeTokens.h"

namespace qel::ui
{
namespace
{
constexpr int gridRowHeight = 28;

// Pushes first and then drops the oldest entry, so a full stack stays at maxUndoSteps and the
// newest step survives. One erase is enough because each call adds a single theme.
void appendBounded (std::vector<Theme>& stack, const Theme& theme)
{
    stack.push_back (theme);
    if (stack.size() > (size_t) QelThemeStudio::maxUndoSteps)
        stack.erase (stack.begin());
}

// Returns a reference into the given slot, so writing to the result edits the caller's palette.
// Values 0 and 2 pick dark and light, and any other value falls back to base.
juce::Colour& variantOf (ThemePaletteSlot& slot, PaletteVariant variant)
{
    switch ((int) variant)
    {
        case 0: return slot.dark;
        case 2: return slot.light;
        default: return slot.base;
    }
}
} // namespace

//==============================================================================
void QelThemeStudio::ColourSwatch::setColour (juce::Colour newColour)
{
    if (colour == newColour)
        return;
    colour = newColour;
    repaint();
}

void QelThemeStudio::ColourSwatch::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("QelThemeStudio::ColourSwatch::paint");
    const auto bounds = getLocalBounds();
    // A fully transparent colour draws nothing, not even the border. refreshPaletteView relies on
    // this to blank the swatch when nothing is selected.
    if (bounds.isEmpty() || colour.isTransparent())
        return;
    // The checkerboard goes under the fill so that a translucent colour can be told from an opaque
    // one.
    drawCheckerboard (g, bounds);
    g.setColour (colour);
    g.fillRect (bounds);
    g.setColour (published().shellBorder);
    g.drawRect (bounds, 2);
}

//==============================================================================
int QelThemeStudio::PaletteSwatchGrid::Grid::labelWidth (int width) { return juce::jlimit (70, 120, width / 3); }

// Holds back 22 pixels beside the label, 16 of them for the two 8-pixel gaps between cells. At
// width 300 the label takes 100 and each cell gets (300 - 100 - 22) / 3 = 59.
int QelThemeStudio::PaletteSwatchGrid::Grid::cellWidth (int width)
{
    return juce::jlimit (20, 96, (width - labelWidth (width) - 22) / 3);
}

// At width 300, slot 1 and variant 2 give x = 100 + 67 * 2 = 234 and y = 28 + 4 = 32. mouseDown
// repeats the cell-plus-8 step and the row height, so the two must change together.
juce::Rectangle<int> QelThemeStudio::PaletteSwatchGrid::Grid::cellBounds (int width, int slot, int variant)
{
    const int cw = cellWidth (width);
    return { labelWidth (width) + (cw + 8) * variant, gridRowHeight * slot + 4, cw, 20 };
}

void QelThemeStudio::PaletteSwatchGrid::Grid::setPalette (const ThemePalette& newPalette)
{
    palette = newPalette;
    repaint();
}

void QelThemeStudio::PaletteSwatchGrid::Grid::setSelection (int slot, PaletteVariant variant, bool on)
{
    selectedSlot = slot;
    selectedVariant = variant;
    selectionOn = on;
    repaint();
}

void QelThemeStudio::PaletteSwatchGrid::Grid::setMarkedColour (juce::Colour colour)
{
    markedColour = colour;
    repaint();
}

void QelThemeStudio::PaletteSwatchGrid::Grid::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("QelThemeStudio::PaletteGrid::paint");
    const auto& c = published();
    const int width = getWidth();
    const int L = labelWidth (width);
    const int cw = cellWidth (width);

    for (int i = 0; i < themePaletteSize; ++i)
    {
        const auto& slot = palette[(size_t) i];
        g.setColour (c.shellText);
        g.setFont (getAppFont (12.0f));
        g.drawText (slot.name, 2, gridRowHeight * i, L - 6, gridRowHeight, juce::Justification::centredLeft, false);

        const juce::Colour colours[] = { slot.dark, slot.base, slot.light };
        for (int j = 0; j < 3; ++j)
        {
            const auto cell = cellBounds (width, i, j);
            g.setColour (colours[j]);
            g.fillRect (cell);
            g.setColour (c.shellBorder);
            g.drawRect (cell, 2);

            // With the selection off, neither the selected ring nor the matching-colour rings are
            // drawn.
            if (! selectionOn)
                continue;
            if (i == selectedSlot && j == (int) selectedVariant)
            {
                g.setColour (c.shellBorder);
                g.drawRect (cell.getX() - 2, cell.getY() - 2, cw + 4, 24, 2);
                g.setColour (c.shellAccent);
                g.drawRect (cell.getX() + 2, cell.getY() + 2, cw - 4, 16, 2);
            }
            else if (colours[j] == markedColour)
            {
                // Other cells holding exactly the marked colour get a thin, faint ring. The
                // comparison includes alpha, so a translucent marked colour does not match an
                // opaque cell.
                g.setColour (c.shellBorder.withAlpha (0.5f));
                g.drawRect (cell.getX() - 2, cell.getY() - 2, cw + 4, 24, 1);
            }
        }
    }
}

void QelThemeStudio::PaletteSwatchGrid::Grid::mouseDown (const juce::MouseEvent& e)
{
    const int width = getWidth();
    const int L = labelWidth (width);
    if (e.x < L)
        return;
    // The gap after a cell counts as part of that cell. Cells stop growing at 96, so wide grids
    // have spare space on the right: at width 600, x = 450 gives (450 - 120) / 104 = 3, which is
    // ignored.
    const int variant = (e.x - L) / (cellWidth (width) + 8);
    if (variant > 2)
        return;
    // Clicks above or below the rows are clamped to the first or last slot, so onPick receives a
    // valid index.
    const int slot = juce::jlimit (0, themePaletteSize - 1, juce::jmax (e.y, 0) / gridRowHeight);
    if (onPick)
        onPick (slot, (PaletteVariant) variant);
}

QelThemeStudio::PaletteSwatchGrid::PaletteSwatchGrid()
{
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (8);
    // Passing false leaves ownership with this object; grid is a member, so the viewport must not
    // delete it.
    viewport.setViewedComponent (&grid, false);
    // The outer onPick is read at click time, so it can be assigned after construction.
    grid.onPick = [this] (int slot, PaletteVariant variant) {
        if (onPick)
            onPick (slot, variant);
    };
    addAndMakeVisible (viewport);
}

void QelThemeStudio::PaletteSwatchGrid::resized()
{
    viewport.setBounds (getLocalBounds());
    // The viewport needs its bounds first, because the grid takes its width from the visible area.
    // Its height covers the whole palette, and the viewport scrolls whatever does not fit.
    grid.setSize (juce::jmax (viewport.getMaximumVisibleWidth(), 140), gridRowHeight * themePaletteSize);
}

//==============================================================================
void QelThemeStudio::VariantRow::setColours (juce::Colour dark, juce::Colour base, juce::Colour light,
                                             PaletteVariant newSelected)
{
    colours = { dark, base, light };
    selected = newSelected;
    repaint();
}

// Uses the same D and S as paint, so hits line up with the drawn swatches. At width 200, D is 60
// and S is 70: x = 65 lies in the first gap and gives 0, x = 150 gives 2, and positions outside
// the row clamp to the nearest end.
PaletteVariant QelThemeStudio::VariantRow::variantAt (int x, int width)
{
    const int D = juce::jmax (1, (width - 20) / 3);
    const int S = D + 10;
    return (PaletteVariant) juce::jlimit (0, 2, x < 0 ? 0 : x / S);
}

void QelThemeStudio::VariantRow::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("QelThemeStudio::VariantRow::paint");
    const auto& c = published();
    const int D = juce::jmax (1, (getWidth() - 20) / 3);
    const int S = D + 10;
    const int H = juce::jmax (1, getHeight());
    // The label takes up to 18 pixels from the bottom. In a row no taller than that, B is 0 and
    // the swatch height clamps to 0.
    const int LH = juce::jmin (H, 18);
    const int B = H - LH;

    for (int i = 0; i < 3; ++i)
    {
        const juce::Rectangle<int> swatch (S * i + 2, 2, juce::jmax (0, D - 4), juce::jmax (0, B - 4));
        g.setColour (colours[(size_t) i]);
        g.fillRect (swatch);
        g.setColour (c.shellBorder);
        g.drawRect (swatch, 2);

        const bool isSelected = i == (int) selected;
        if (isSelected)
        {
            g.setColour (c.shellBorder);
            g.drawRect (swatch.expanded (2), 2);
            g.setColour (c.shellAccent);
            g.drawRect (swatch.reduced (2), 2);
        }

        g.setFont (isSelected ? getAppFont (12.0f).boldened() : getAppFont (12.0f));
        g.setColour (isSelected ? c.shellText : c.shellTextDim);
        g.drawText (capitalisedVariantName ((PaletteVariant) i), S * i, B, D, LH, juce::Justification::centred, false);
    }
}

void QelThemeStudio::VariantRow::mouseDown (const juce::MouseEvent& e)
{
    if (onVariant)
        onVariant (variantAt (e.x, getWidth()));
}

//==============================================================================
void QelThemeStudio::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == colourSelector.get())
        previewThemePaletteSlot (colourSelector->getCurrentColour());
}

void QelThemeStudio::beginPreview (bool copyAssignment)
{
    // Later steps of the same preview keep the first snapshot, so dragging through many colours
    // still reverts to the theme from before the drag.
    if (previewActive)
        return;
    const auto& tokens = ThemeTokens::getInstance();
    previewBase = tokens.getWorkingTheme();
    previewActive = true;
    // Starting from the effective assignment lets a step change only the opacity, or only slot and
    // variant, and keep the rest.
    if (copyAssignment)
        previewTokenAssignment = tokens.getEffectiveAssignment (selectedToken);
}

// Restores the theme without refreshing any view or calling onThemeChanged, unlike revertPreview.
void QelThemeStudio::dropPreviewSilently()
{
    if (previewActive)
        ThemeTokens::getInstance().setTheme (previewBase);
    previewActive = false;
    previewTokenAssignment = {};
}

void QelThemeStudio::finishPreviewStep()
{
    updateStatus();
    refreshPaletteView();
    tokenTree.repaint();
    if (onThemeChanged)
        onThemeChanged();
}

// A click has two meanings: with a token selected it previews that slot and variant for the token,
// and with no selection it selects the palette slot itself.
void QelThemeStudio::pickFromGrid (int slot, PaletteVariant variant)
{
    if (selectionKind != SelectionKind::None)
    {
        previewAssignment (slot, variant);
        return;
    }
    if (slot < 0 || slot >= themePaletteSize)
        return;

    revertPreview();
    selectedVariant = variant;
    selectedSlot = slot;
    selectedToken.clear();
    selectionKind = SelectionKind::PaletteSlot;
    refreshPaletteView();
    // Highlights the tree row without a notification, which would otherwise call back into
    // selectSlot.
    if (slot < (int) slotItems.size())
        slotItems[(size_t) slot]->setSelected (true, true, juce::dontSendNotification);
}

void QelThemeStudio::pickVariant (PaletteVariant variant)
{
    if (selectionKind != SelectionKind::PaletteSlot)
        return;
    // The previewed colour was meant for the old variant, so it is dropped before selectedVariant
    // changes. Clicking the current variant drops it too.
    revertPreview();
    selectedVariant = variant;
    refreshPaletteView();
}

void QelThemeStudio::previewOpacity (double value)
{
    if (! hasSelectedToken())
        return;
    beginPreview (true);
    previewTokenAssignment.alpha = (float) juce::jlimit (0.0, 1.0, value);
    ThemeTokens::getInstance().setAssignment (selectedToken, previewTokenAssignment);
    statusMessage = "Preview opacity: " + juce::String (selectedToken);
    finishPreviewStep();
}

void QelThemeStudio::previewReset()
{
    if (! hasSelectedToken())
        return;
    beginPreview (false);
    // The default replaces the whole assignment, so nothing is copied beforehand. Like other
    // previews, it can still be reverted until it is committed.
    previewTokenAssignment = getDefaultAssignment (selectedToken);
    ThemeTokens::getInstance().setAssignment (selectedToken, previewTokenAssignment);
    statusMessage = "Preview reset: " + juce::String (selectedToken);
    finishPreviewStep();
}

bool QelThemeStudio::previewAssignment (int slot, PaletteVariant variant)
{
    if (! hasSelectedToken() || slot < 0 || slot >= themePaletteSize)
        return false;
    beginPreview (true);
    previewTokenAssignment.slot = slot;
    previewTokenAssignment.variant = variant;
    ThemeTokens::getInstance().setAssignment (selectedToken, previewTokenAssignment);
    statusMessage = "Preview: " + juce::String (selectedToken) + " -> slot " + juce::String (slot);
    finishPreviewStep();
    return true;
}

bool QelThemeStudio::previewThemePaletteSlot (juce::Colour colour)
{
    if (selectionKind != SelectionKind::PaletteSlot || selectedSlot < 0 || selectedSlot >= themePaletteSize)
        return false;
    // The snapshot must come before setPalette, or previewBase would already contain the new
    // colour.
    beginPreview (false);
    previewColour = colour;
    auto& tokens = ThemeTokens::getInstance();
    auto palette = tokens.getPalette();
    variantOf (palette[(size_t) selectedSlot], selectedVariant) = colour;
    tokens.setPalette (palette);
    statusMessage = "Preview palette slot " + juce::String (selectedSlot) + " " + variantName (selectedVariant);
    finishPreviewStep();
    return true;
}

bool QelThemeStudio::commitPreview()
{
    if (! previewActive)
        return false;
    if (selectionKind == SelectionKind::Token && selectedToken.empty())
        return false;
    if (selectionKind == SelectionKind::PaletteSlot && selectedSlot < 0)
        return false;

    // ThemeTokens already holds the previewed theme, so committing only has to record the theme
    // from before it.
    pushUndo (previewBase);
    hasUnsavedChanges = true;
    previewActive = false;
    previewTokenAssignment = {};
    statusMessage = selectionKind == SelectionKind::PaletteSlot ? "Saved palette slot " + juce::String (selectedSlot)
                                                                : "Saved assignment: " + juce::String (selectedToken);
    updateStatus();
    refreshPaletteView();
    updateUndoRedoButtons();
    tokenTree.repaint();
    if (onThemeChanged)
        onThemeChanged();
    return true;
}

void QelThemeStudio::revertPreview()
{
    if (! previewActive)
        return;
    ThemeTokens::getInstance().setTheme (previewBase);
    // Cleared before the refresh calls, since refreshPaletteView reads this flag to choose between
    // preview values and theme values.
    previewActive = false;
    previewTokenAssignment = {};
    statusMessage = "Reverted preview";
    updateStatus();
    applyColours();
    refreshPaletteView();
    tokenTree.repaint();
    updateUndoRedoButtons();
    if (onThemeChanged)
        onThemeChanged();
}

void QelThemeStudio::pushUndo (const Theme& theme)
{
    appendBounded (undoStack, theme);
    // A new edit starts a new line of history, so the old redo steps no longer apply. undo and
    // redo call appendBounded directly to avoid this clearing.
    redoStack.clear();
    updateUndoRedoButtons();
}

void QelThemeStudio::afterHistoryStep()
{
    hasUnsavedChanges = true;
    updateStatus();
    applyColours();
    updateTitle();
    refreshPaletteView();
    updateUndoRedoButtons();
    tokenTree.repaint();
    if (onThemeChanged)
        onThemeChanged();
}

bool QelThemeStudio::undo()
{
    // During a preview, undo only cancels the preview and leaves both stacks as they were.
    if (previewActive)
    {
        revertPreview();
        return true;
    }
    if (undoStack.empty())
        return false;

    auto& tokens = ThemeTokens::getInstance();
    appendBounded (redoStack, tokens.getWorkingTheme());
    // The snapshot is moved out before pop_back destroys the element.
    const auto snapshot = std::move (undoStack.back());
    undoStack.pop_back();
    tokens.setTheme (snapshot);
    statusMessage = "Undo";
    afterHistoryStep();
    return true;
}

bool QelThemeStudio::redo()
{
    // Reverting first keeps the uncommitted theme off the undo stack. After a commit from A to B,
    // undo leaves A active with B on the redo stack, and redo makes B active with A back on the
    // undo stack.
    if (previewActive)
        revertPreview();
    if (redoStack.empty())
        return false;

    auto& tokens = ThemeTokens::getInstance();
    appendBounded (undoStack, tokens.getWorkingTheme());
    const auto snapshot = std::move (redoStack.back());
    redoStack.pop_back();
    tokens.setTheme (snapshot);
    statusMessage = "Redo";
    afterHistoryStep();
    return true;
}

void QelThemeStudio::updateUndoRedoButtons()
{
    undoButton.setEnabled (! undoStack.empty() || previewActive);
    redoButton.setEnabled (! redoStack.empty());
}
} // namespace qel::ui

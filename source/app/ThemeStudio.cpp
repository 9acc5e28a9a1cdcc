/*
 * Builds, lays out and draws a theme editing panel with a toolbar, a card holding the searchable
 * token tree and a card for editing the selection. The constructor connects each control to the
 * method that handles it and then refreshes the whole view. Layout stores the two card rectangles
 * and the divider position, and painting reads them back, so the panel's frames follow the last
 * layout. The studio look reads the published colours whenever it draws, but colours stored in
 * components or in the look itself are copies, which applyColours must set again after each theme
 * change.
 */
#include "app/ThemeStudio.h"

#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "theme/QelLookAndFeel.h"
#include "theme/ThemeFonts.h"
#include "theme/ThemeTokens.h"

#include <algorithm>

namespace qel::ui
{
//==============================================================================
juce::String formatTokenLabel (const juce::String& label)
{
    // Runs of spaces collapse because the empty words are removed. Only the first letter of a word
    // changes, so "shell  textDim" becomes "Shell TextDim".
    auto words = juce::StringArray::fromTokens (label, " ", {});
    words.removeEmptyStrings();
    for (auto& word : words)
        word = word.substring (0, 1).toUpperCase() + word.substring (1);
    return words.joinIntoString (" ");
}

juce::String capitalisedVariantName (PaletteVariant variant)
{
    const auto name = variantName (variant);
    return name.substring (0, 1).toUpperCase() + name.substring (1);
}

juce::String slotSubtitle (int slot, PaletteVariant variant)
{
    // Slots count from 0 in code and from 1 on screen: slot 0 reads "Palette Slot 1".
    return "Palette Slot " + juce::String (slot + 1) + " / " + capitalisedVariantName (variant);
}

juce::String tokenSubtitle (const juce::String& token, int group, const ThemePalette& palette,
                            const TokenAssignment& assignment)
{
    // An assignment may carry a slot outside the palette; clamping it to the nearest end keeps the
    // array access in range.
    const auto slot = (size_t) juce::jlimit (0, themePaletteSize - 1, (int) assignment.slot);
    return token + " / " + tokenGroupName (group) + " / " + palette[slot].name + " "
           + capitalisedVariantName (assignment.variant);
}

void drawCheckerboard (juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setColour (juce::Colours::white);
    g.fillRect (area);

    // The squares at the right and bottom edges may overshoot, so they are clipped to the area. In
    // a 20 pixel wide area the fourth column starts at 18 and would reach 24. The saved state
    // lifts the clip again on return.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (area);
    g.setColour (juce::Colour (0xffc8c8c8u));
    constexpr int square = 6;
    for (int row = 0; row * square < area.getHeight(); ++row)
        for (int column = 0; column * square < area.getWidth(); ++column)
            if ((row + column) % 2 == 0)
                g.fillRect (area.getX() + column * square, area.getY() + row * square, square, square);
}

void markPrimaryButton (juce::AlertWindow& dialog)
{
    // The alert window lines its buttons up from the left in the order they were added.
    juce::TextButton* first = nullptr;
    // Compares x positions rather than trusting the child order, so call this after the buttons
    // have been added and laid out. On equal positions the earlier child wins.
    for (auto* child : dialog.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            if (first == nullptr || button->getX() < first->getX())
                first = button;
    if (first != nullptr)
    {
        // Only a mark on the button; the studio look reads it through isPrimary when it draws the
        // background and the text.
        first->getProperties().set ("qelPrimary", true);
        first->repaint();
    }
}

// The studio's look fills its fields in the elevated colour.
void applyTextFieldColours (juce::TextEditor& field)
{
    const auto& p = published();
    // The text, caret and highlight colours are worked out against the elevated fill, which is
    // also what fillTextEditorBackground paints. Change both together, or the text may lose its
    // contrast.
    const auto c = textFieldColoursOver (p.shellElevated, p.shellControlActive.withAlpha (0.5f));
    field.setColour (juce::TextEditor::textColourId, c.text);
    // Setting the text colour id affects only text added later; this recolours what the field
    // already holds.
    field.applyColourToAllText (c.text, true);
    field.setColour (juce::CaretComponent::caretColourId, c.caret);
    field.setColour (juce::TextEditor::highlightColourId, c.highlight);
    field.setColour (juce::TextEditor::highlightedTextColourId, c.highlightedText);
}

namespace
{
bool isPrimary (const juce::Button& button)
{
    // A button that was never marked has no such property and counts as not primary.
    return (bool) button.getProperties().getWithDefault ("qelPrimary", false);
}

void setUpLabel (juce::Label& label, juce::Font font, juce::Justification justification)
{
    label.setFont (font);
    label.setJustificationType (justification);
    // No border, so the text starts exactly at the label's bounds and lines up with the controls
    // around it.
    label.setBorderSize (juce::BorderSize<int> (0));
    label.setInterceptsMouseClicks (false, false);
}

// The preferred width, never more than what is left of the row.
void placeFromLeft (juce::Rectangle<int>& row, RuledButton& button, int gap)
{
    // Buttons placed earlier take their width first. With 60 pixels left, a button that prefers 90
    // gets 60 and the next one gets an empty rectangle, so nothing runs past the row.
    button.setBounds (row.removeFromLeft (juce::jmin (button.getPreferredWidth(), row.getWidth())));
    row.removeFromLeft (gap);
}

void placeFromRight (juce::Rectangle<int>& row, RuledButton& button, int gap)
{
    button.setBounds (row.removeFromRight (juce::jmin (button.getPreferredWidth(), row.getWidth())));
    row.removeFromRight (gap);
}

// Editor card buttons: the preferred width, at least 72, at most what is left.
int editorButtonWidth (const RuledButton& button, int available)
{
    // The minimum is applied before the limit, so the limit wins: a preferred width of 50 becomes
    // 72, but only 60 if that is all there is.
    return juce::jmin (juce::jmax (button.getPreferredWidth(), 72), available);
}
} // namespace

//==============================================================================
QelThemeStudio::QelThemeStudio()
    : studioLook (std::make_unique<StudioLook>()),
      colourSwatch (std::make_unique<ColourSwatch>()),
      paletteGrid (std::make_unique<PaletteSwatchGrid>()),
      variantRow (std::make_unique<VariantRow>()),
      colourSelector (std::make_unique<juce::ColourSelector> (juce::ColourSelector::showColourspace
                                                                  | juce::ColourSelector::showSliders
                                                                  | juce::ColourSelector::editableColour
                                                                  | juce::ColourSelector::showAlphaChannel,
                                                              4, 7))
{
    setUpLabel (titleLabel, getAppFont (18.0f).boldened(), juce::Justification::centredLeft);
    addAndMakeVisible (titleLabel);
    undoButton.onClick = [this] { undo(); };
    redoButton.onClick = [this] { redo(); };
    exportButton.onClick = [this] { exportTheme(); };
    addAndMakeVisible (undoButton);
    addAndMakeVisible (redoButton);
    addAndMakeVisible (exportButton);

    // The look belongs to this component and is only lent to the children, so the destructor must
    // take back each one set here.
    searchField.setLookAndFeel (studioLook.get());
    searchField.setFont (getAppFont (13.0f));
    searchField.setIndents (8, 6);
    // Each edit of the search text rebuilds the tree before the palette view is refreshed, so the
    // refresh sees the new tree.
    searchField.onTextChange = [this] {
        buildTokenTree();
        refreshPaletteView();
    };
    addAndMakeVisible (searchField);

    tokenTree.setLookAndFeel (studioLook.get());
    // The root only groups the items; hiding it makes its children the top level.
    tokenTree.setRootItemVisible (false);
    tokenTree.setIndentSize (16);
    tokenTree.getViewport()->setScrollBarThickness (8);
    addAndMakeVisible (tokenTree);

    setUpLabel (editorTitle, getAppFont (18.0f).boldened(), juce::Justification::centredLeft);
    setUpLabel (editorSubtitle, getAppFont (12.0f), juce::Justification::centredLeft);
    setUpLabel (editorTag, getAppFont (12.0f).boldened(), juce::Justification::centredRight);
    addAndMakeVisible (editorTitle);
    addAndMakeVisible (editorSubtitle);
    addAndMakeVisible (editorTag);

    addAndMakeVisible (*colourSwatch);
    paletteGrid->setLookAndFeel (studioLook.get());
    paletteGrid->onPick = [this] (int slot, PaletteVariant variant) { pickFromGrid (slot, variant); };
    addAndMakeVisible (*paletteGrid);
    variantRow->onVariant = [this] (PaletteVariant variant) { pickVariant (variant); };
    addAndMakeVisible (*variantRow);
    colourSelector->setLookAndFeel (studioLook.get());
    // The colour selector reports through a change listener rather than a function member, so it
    // needs the matching removal in the destructor.
    colourSelector->addChangeListener (this);
    addAndMakeVisible (*colourSelector);

    opacityKnob.setInlineLayout (true);
    opacityKnob.setRange (0.0, 1.0, 0.01, false);
    opacityKnob.setResetValue (1.0);
    // Rounds instead of truncating: 0.29 * 100 comes out just under 29 in floating point and would
    // otherwise show as 28%.
    opacityKnob.setTextFromValue ([] (double v) { return juce::String (juce::roundToInt (v * 100.0)) + "%"; });
    opacityKnob.onValueChange = [this] (double v) { previewOpacity (v); };
    addAndMakeVisible (opacityKnob);

    commitButton.setActive (true);
    commitButton.onClick = [this] { commitPreview(); };
    // Without an active preview there is nothing to take back, so the click is ignored.
    revertButton.onClick = [this] {
        if (previewActive)
            revertPreview();
    };
    resetButton.onClick = [this] { previewReset(); };
    addAndMakeVisible (commitButton);
    addAndMakeVisible (revertButton);
    addAndMakeVisible (resetButton);

    setUpLabel (statusLabel, getAppFont (12.0f), juce::Justification::centredLeft);
    addAndMakeVisible (statusLabel);

    themeSelector.setTextWhenNothingSelected ("Working Copy");
    themeSelector.setWantsKeyboardFocus (false);
    themeSelector.onChange = [this] { selectorChanged(); };
    addAndMakeVisible (themeSelector);
    newButton.onClick = [this] { showNewThemeDialog(); };
    saveButton.onClick = [this] { showSaveDialog(); };
    deleteButton.onClick = [this] { confirmDeleteOrReset(); };
    restoreButton.onClick = [this] { showRestoreMenu(); };
    addAndMakeVisible (newButton);
    addAndMakeVisible (saveButton);
    addAndMakeVisible (deleteButton);
    addAndMakeVisible (restoreButton);

    // Comes last, when the children, their looks and their callbacks are all in place.
    refreshAll();
}

QelThemeStudio::~QelThemeStudio()
{
    // A dialog still on screen goes first, while the panel it was opened from is still whole.
    if (auto* dialog = openDialog.getComponent())
        delete dialog;
    colourSelector->removeChangeListener (this);
    // The children must let go of the studio look before it is destroyed; JUCE asserts when a look
    // is deleted while still in use.
    colourSelector->setLookAndFeel (nullptr);
    paletteGrid->setLookAndFeel (nullptr);
    searchField.setLookAndFeel (nullptr);
    tokenTree.setLookAndFeel (nullptr);
    // The tree view does not own its root item, so it is detached here before the items can be
    // destroyed.
    tokenTree.setRootItem (nullptr);
}

juce::AlertWindow* QelThemeStudio::getOpenDialog() const { return openDialog.getComponent(); }

//==============================================================================
void QelThemeStudio::applyColours()
{
    const auto& c = published();
    tokenTree.setColour (juce::TreeView::backgroundColourId, c.shellCard);
    // Odd and even rows share the card's colour, which switches off the striping; the connecting
    // lines are made transparent below for the same plain surface.
    tokenTree.setColour (juce::TreeView::oddItemsColourId, c.shellCard);
    tokenTree.setColour (juce::TreeView::evenItemsColourId, c.shellCard);
    tokenTree.setColour (juce::TreeView::selectedItemBackgroundColourId, c.shellControlActive);
    tokenTree.setColour (juce::TreeView::linesColourId, juce::Colours::transparentBlack);

    searchField.setColour (juce::TextEditor::backgroundColourId, c.shellElevated);
    applyTextFieldColours (searchField);
    // The placeholder keeps the colour passed with its text, so it has to be set again whenever
    // the theme changes.
    searchField.setTextToShowWhenEmpty ("Search", c.shellTextDim);

    colourSelector->setColour (juce::ColourSelector::backgroundColourId, c.shellCard);
    // The selector's sliders and their value boxes draw with the studio look's colours; its
    // stock dark scheme is unreadable on light themes.
    studioLook->setColour (juce::ColourSelector::labelTextColourId, c.shellTextDim);
    studioLook->setColour (juce::Slider::backgroundColourId, c.shellControlInactive);
    studioLook->setColour (juce::Slider::trackColourId, c.shellControlBorder);
    studioLook->setColour (juce::Slider::thumbColourId, c.shellControlActive);
    studioLook->setColour (juce::Slider::textBoxTextColourId, c.shellText);
    studioLook->setColour (juce::Slider::textBoxBackgroundColourId, c.shellElevated);
    studioLook->setColour (juce::Slider::textBoxOutlineColourId, c.shellBorder);
    studioLook->setColour (juce::Slider::textBoxHighlightColourId, c.shellControlActive.withAlpha (0.5f));
    studioLook->setColour (juce::TextEditor::textColourId, c.shellText);
    studioLook->setColour (juce::TextEditor::backgroundColourId, c.shellElevated);
    studioLook->setColour (juce::Label::textColourId, c.shellText);
    // Setting colours on a look notifies no component. This makes the selector and its children
    // fetch them again; it travels downwards only, so it does not re-enter this component's
    // lookAndFeelChanged.
    colourSelector->sendLookAndFeelChange();

    titleLabel.setColour (juce::Label::textColourId, c.shellText);
    editorTitle.setColour (juce::Label::textColourId, c.shellText);
    editorSubtitle.setColour (juce::Label::textColourId, c.shellTextDim);
    editorTag.setColour (juce::Label::textColourId, c.shellTextDim);
    statusLabel.setColour (juce::Label::textColourId, c.shellTextDim);
    repaint();
}

void QelThemeStudio::lookAndFeelChanged()
{
    QEL_PROFILE_SCOPE ("QelThemeStudio::lookAndFeelChanged");
    // Colours first, then the palette view, so that the refresh works on components that already
    // carry the new theme.
    applyColours();
    refreshPaletteView();
    repaint();
}

void QelThemeStudio::updateTitle()
{
    const auto& theme = ThemeTokens::getInstance().getWorkingTheme();
    // A theme without a name is shown by its id, so the title does not go blank.
    titleLabel.setText (theme.name.isNotEmpty() ? theme.name : theme.id, juce::dontSendNotification);
}

void QelThemeStudio::updateStatus()
{
    // Works on a copy, so the count is not added to the stored message again on each call. "Saved"
    // with two warnings reads "Saved - warnings: 2"; no message and no warnings reads "Ready".
    auto text = statusMessage;
    if (const auto warnings = ThemeTokens::getInstance().getWorkingTheme().warnings.size(); warnings > 0)
    {
        const auto count = "warnings: " + juce::String ((int) warnings);
        text = text.isEmpty() ? count : text + " - " + count;
    }
    statusLabel.setText (text.isEmpty() ? juce::String ("Ready") : text, juce::dontSendNotification);
}

void QelThemeStudio::setStatus (const juce::String& message)
{
    // The message is kept, so a later updateStatus can join it with a newer warning count.
    statusMessage = message;
    updateStatus();
}

//==============================================================================
void QelThemeStudio::resized()
{
    QEL_PROFILE_SCOPE ("QelThemeStudio::resized");
    auto area = getLocalBounds();
    const int W = area.getWidth();
    wideLayout = W >= 700;

    auto toolbar = area.removeFromTop (juce::jmin (28, area.getHeight()));
    // Filled from the right edge inwards, which reads Undo, Redo, Export from left to right. These
    // three are placed before the rest and so keep their width longest when the toolbar gets
    // narrow.
    placeFromRight (toolbar, exportButton, 6);
    placeFromRight (toolbar, redoButton, 6);
    placeFromRight (toolbar, undoButton, 6);
    toolbar.removeFromRight (12);
    const int rest = toolbar.getWidth();
    // A third of what is left, between 120 and 240: 600 gives 200 and 900 gives 240. With only 90
    // left the lower limit of 120 would not fit, so the selector takes 90.
    themeSelector.setBounds (toolbar.removeFromLeft (juce::jmin (rest, juce::jlimit (120, 240, rest / 3))));
    toolbar.removeFromLeft (6);
    placeFromLeft (toolbar, newButton, 6);
    placeFromLeft (toolbar, saveButton, 6);
    placeFromLeft (toolbar, deleteButton, 6);
    placeFromLeft (toolbar, restoreButton, 6);

    area.removeFromTop (10);
    // Taken off the bottom before the cards are split, so the status line spans the full width in
    // both layouts.
    statusLabel.setBounds (area.removeFromBottom (juce::jmin (16, area.getHeight())));
    area.removeFromBottom (10);

    const int u = area.getHeight();
    if (wideLayout)
    {
        // The token card takes 42% of the width, between 280 and 440. At 700 it gets 294 and
        // leaves the editor 394 after the gap; at 1200 the 504 is cut to 440 and the editor gets
        // the extra space.
        tokenCard = area.removeFromLeft (juce::jmin (W, juce::jlimit (280, 440, W * 42 / 100)));
        area.removeFromLeft (12);
        editorCard = area;
    }
    else
    {
        // Stacked, the editor card takes five eighths of the height, between 260 and 460: 600
        // gives 375, while 400 gives 260 rather than 250. If only 200 are left it takes them all
        // and the token card ends up empty, which paint skips.
        editorCard = area.removeFromBottom (juce::jmin (u, juce::jlimit (260, 460, u * 5 / 8)));
        area.removeFromBottom (10);
        tokenCard = area;
    }

    auto first = tokenCard.reduced (14);
    titleLabel.setBounds (first.removeFromTop (juce::jmin (30, first.getHeight())));
    first.removeFromTop (10);
    searchField.setBounds (first.removeFromTop (juce::jmin (28, first.getHeight())));
    first.removeFromTop (10);
    tokenTree.setBounds (first);

    layoutEditorCard (editorCard.reduced (14));
    repaint();
}

void QelThemeStudio::layoutEditorCard (juce::Rectangle<int> area)
{
    // The header is 48 high at most: the title line takes 30 and the subtitle the remaining 18.
    // The swatch is cut off first and spans both lines.
    const int hh = juce::jmin (area.getHeight(), 48);
    auto header = area.removeFromTop (hh);
    colourSwatch->setBounds (header.removeFromRight (juce::jmin (header.getWidth(), 64)));
    header.removeFromRight (12);
    const int e = header.getWidth();
    auto line = header.removeFromTop (juce::jmin (hh, 30));
    // The tag may use a third of the line, up to 110, so a long tag cannot push out the title.
    editorTag.setBounds (line.removeFromRight (juce::jmin (e / 3, 110)));
    editorTitle.setBounds (line);
    editorSubtitle.setBounds (header);

    // The divider sits 10 below the header. The 21 removed next are those 10, the line itself and
    // another 10 beneath it, so change the two numbers together.
    dividerY = area.getY() + 10;
    auto content = area;
    content.removeFromTop (juce::jmin (content.getHeight(), 21));

    auto buttons = content.removeFromBottom (juce::jmin (content.getHeight(), 28));
    // Commit is placed first and so gets its width before Revert and Reset when the card is
    // narrow.
    commitButton.setBounds (buttons.removeFromRight (editorButtonWidth (commitButton, buttons.getWidth())));
    buttons.removeFromRight (6);
    revertButton.setBounds (buttons.removeFromRight (editorButtonWidth (revertButton, buttons.getWidth())));
    // A palette slot has no Reset here. The empty bounds also clear a position left over from an
    // earlier token selection.
    if (selectionKind == SelectionKind::PaletteSlot)
        resetButton.setBounds ({});
    else
        resetButton.setBounds (buttons.removeFromLeft (editorButtonWidth (resetButton, buttons.getWidth())));
    content.removeFromBottom (10);

    if (selectionKind == SelectionKind::PaletteSlot)
    {
        opacityKnob.setBounds ({});
        paletteGrid->setBounds ({});
        const int rest = content.getHeight();
        // A fifth of the height, between 48 and 72: 300 gives 60. The colour selector takes
        // everything below the gap.
        variantRow->setBounds (content.removeFromTop (juce::jmin (rest, juce::jlimit (48, 72, rest / 5))));
        content.removeFromTop (10);
        colourSelector->setBounds (content);
        return;
    }

    variantRow->setBounds ({});
    colourSelector->setBounds ({});
    // The layout depends on the knob's visibility as well as on the selection kind, so both must
    // be settled before this runs, and a change to either needs a new layout.
    if (opacityKnob.isVisible())
    {
        auto knobRow = content.removeFromBottom (juce::jmin (content.getHeight(), 34));
        opacityKnob.setBounds (knobRow.withWidth (juce::jmin (opacityKnob.getPreferredWidth(), knobRow.getWidth())));
        content.removeFromBottom (10);
    }
    else
    {
        opacityKnob.setBounds ({});
    }

    // Below 90 pixels the grid is dropped altogether instead of being squeezed.
    if (paletteGrid->isVisible() && content.getHeight() >= 90)
        paletteGrid->setBounds (content);
    else
        paletteGrid->setBounds ({});
}

void QelThemeStudio::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("QelThemeStudio::paint");
    const auto& c = published();
    for (const auto& card : { tokenCard, editorCard })
    {
        // A card can shrink to nothing in a small window; without this its frame could still be
        // drawn.
        if (card.getWidth() <= 0 || card.getHeight() <= 0)
            continue;
        g.setColour (c.shellCard);
        g.fillRect (card);
        g.setColour (c.shellBorder);
        g.drawRect (card, 3);
    }

    if (dividerY > 0)
    {
        g.setColour (c.shellBorder.withAlpha (0.25f));
        // The 14 on each side matches the inset given to layoutEditorCard, so the line is as wide
        // as the card's content.
        g.fillRect (editorCard.getX() + 14, dividerY, juce::jmax (0, editorCard.getWidth() - 28), 1);
    }
}

//==============================================================================
void QelThemeStudio::StudioLook::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width,
                                                int height, bool isScrollbarVertical, int thumbStartPosition,
                                                int thumbSize, bool isMouseOver, bool isMouseDown)
{
    // No thumb means there is nothing to scroll, and no track is drawn either.
    if (thumbSize <= 0)
        return;
    g.setColour (published().shellBorder.withAlpha (isMouseDown ? 0.8f : isMouseOver ? 0.6f
                                                                                     : 0.4f));
    // The thumb is inset by 2 on each side: the tree's 8 pixel bar shows a thumb 4 wide.
    if (isScrollbarVertical)
        g.fillRect (x + 2, thumbStartPosition, width - 4, thumbSize);
    else
        g.fillRect (thumbStartPosition, y + 2, thumbSize, height - 4);
}

void QelThemeStudio::StudioLook::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                       bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto& c = published();
    const auto bounds = button.getLocalBounds().toFloat();
    const bool primary = isPrimary (button);

    // A primary button keeps its fill in every state; the others change theirs. Pressed is tested
    // before highlighted, because a pressed button is normally under the mouse too.
    if (primary)
        g.setColour (c.shellControlActive);
    else if (shouldDrawButtonAsDown)
        g.setColour (c.shellControlActive.darker (0.2f));
    else if (shouldDrawButtonAsHighlighted)
        g.setColour (c.shellElevated);
    else
        g.setColour (c.shellControlInactive);
    g.fillRect (bounds);

    // Since its fill stays the same, a primary button shows hover and press as a thin wash of the
    // text colour, twice as strong when pressed.
    if (primary && (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown))
    {
        g.setColour (c.shellText.withAlpha (shouldDrawButtonAsDown ? 0.16f : 0.08f));
        g.fillRect (bounds);
    }

    g.setColour (button.hasKeyboardFocus (false) ? c.shellAccent : c.shellControlBorder);
    g.drawRect (bounds, 2.0f);
}

void QelThemeStudio::StudioLook::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (getAppFont (13.0f).boldened());
    // The primary fill is the active control colour, so its text takes the token meant for that
    // surface instead of the ordinary text colour.
    g.setColour (isPrimary (button) ? ThemeTokens::getInstance().getColour ("text.onActive") : published().shellText);
    auto area = button.getLocalBounds();
    area = area.withTrimmedLeft (4).withTrimmedRight (4);
    g.drawText (button.getButtonText(), area, juce::Justification::centred, false);
}

void QelThemeStudio::StudioLook::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (published().shellElevated);
    g.fillRect (0, 0, width, height);
}

void QelThemeStudio::StudioLook::drawTextEditorOutline (juce::Graphics& g, int width, int height,
                                                        juce::TextEditor& editor)
{
    const auto& c = published();
    // True also counts focus held by a child of the editor.
    g.setColour (editor.hasKeyboardFocus (true) ? c.shellAccent : c.shellBorder);
    g.drawRect (0, 0, width, height, 2);
}

void QelThemeStudio::StudioLook::drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area,
                                                           juce::Colour, bool isOpen, bool)
{
    const auto cx = area.getCentreX(), cy = area.getCentreY();
    juce::Path chevron;
    // An open item points down and a closed one right. Both chevrons are 7 by 3.5, turned about
    // the same centre, so the mark does not jump when an item is toggled.
    if (isOpen)
    {
        chevron.startNewSubPath (cx - 3.5f, cy - 1.75f);
        chevron.lineTo (cx, cy + 1.75f);
        chevron.lineTo (cx + 3.5f, cy - 1.75f);
    }
    else
    {
        chevron.startNewSubPath (cx - 1.75f, cy - 3.5f);
        chevron.lineTo (cx + 1.75f, cy);
        chevron.lineTo (cx - 1.75f, cy + 3.5f);
    }
    g.setColour (published().shellText);
    g.strokePath (chevron, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::square));
}

void QelThemeStudio::StudioLook::drawAlertBox (juce::Graphics& g, juce::AlertWindow& dialog,
                                               const juce::Rectangle<int>& textArea, juce::TextLayout& layout)
{
    const auto& c = published();
    g.setColour (c.shellCard);
    // Covers the whole window, not just the text area, so the dialog's buttons and fields sit on
    // the card colour as well.
    g.fillRect (dialog.getLocalBounds());
    g.setColour (c.shellBorder);
    g.drawRect (dialog.getLocalBounds(), 2);
    layout.draw (g, textArea.toFloat());
}

// The alert window also measures its title and message with these fonts, so a new size changes the
// dialog's layout and not only its look.
juce::Font QelThemeStudio::StudioLook::getAlertWindowTitleFont() { return getAppFont (18.0f).boldened(); }
juce::Font QelThemeStudio::StudioLook::getAlertWindowMessageFont() { return getAppFont (13.0f); }
juce::Font QelThemeStudio::StudioLook::getAlertWindowFont() { return getAppFont (13.0f); }
} // namespace qel::ui

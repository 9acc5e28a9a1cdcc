#pragma once

#include "theme/Theme.h"
#include "theme/ThemeStore.h"
#include "ui/RingKnob.h"
#include "ui/RuledButton.h"
#include "ui/SelectBox.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qel::ui
{
// Every word's first letter upper-cased, words joined by single blanks ("window background"
// gives "Window Background").
juce::String formatTokenLabel (const juce::String& label);
// "Dark", "Base" or "Light".
juce::String capitalisedVariantName (PaletteVariant variant);
// What the editor card's subtitle says of a slot ("Palette Slot 3 / Light") and of a token
// ("surface.window / Surface / Window Base"); a binding without a slot names the first slot.
juce::String slotSubtitle (int slot, PaletteVariant variant);
juce::String tokenSubtitle (const juce::String& token, int group, const ThemePalette& palette,
                            const TokenAssignment& assignment);
// White with light grey 6-pixel squares, under colours that are not opaque.
void drawCheckerboard (juce::Graphics& g, juce::Rectangle<int> area);
// Gives the dialog's first button the emphasised look.
void markPrimaryButton (juce::AlertWindow& dialog);
// The published text, caret and selection colours on one of the studio's text fields.
void applyTextFieldColours (juce::TextEditor& field);

// The theme editor: edits the live theme of ThemeTokens in place, so every window follows
// each step, and keeps the user's themes in the user themes file through its own store.
// Left card: the palette slots and colour tokens, filtered by the search field. Right card:
// the editor of the selected slot or token. Each edit is a preview until the card's "Save"
// commits it as an undo step; the toolbar loads, saves, creates, deletes, restores and
// exports whole themes. Message thread only.
class QelThemeStudio : public juce::Component, private juce::ChangeListener
{
public:
    enum class SelectionKind
    {
        None = 0,
        Token = 1,
        PaletteSlot = 2
    };

    class StudioLook;
    class ColourSwatch;
    class PaletteSwatchGrid;
    class VariantRow;
    class GroupItem;
    class LeafItem;
    class SlotItem;
    class TokenItem;

    static constexpr int maxUndoSteps = 64;

    QelThemeStudio();
    ~QelThemeStudio() override;

    // Called after every change of the live theme.
    std::function<void()> onThemeChanged;

    // Empty for an unsaved working copy.
    const juce::String& getSavedThemeId() const noexcept { return savedThemeId; }
    bool hasUnsavedEdits() const noexcept { return hasUnsavedChanges; }
    bool isPreviewActive() const noexcept { return previewActive; }
    const juce::String& getStatusMessage() const noexcept { return statusMessage; }
    size_t getUndoDepth() const noexcept { return undoStack.size(); }
    size_t getRedoDepth() const noexcept { return redoStack.size(); }
    ThemeStore& getStore() noexcept { return themeStore; }

    SelectionKind getSelectionKind() const noexcept { return selectionKind; }
    const std::string& getSelectedToken() const noexcept { return selectedToken; }
    int getSelectedSlot() const noexcept { return selectedSlot; }
    PaletteVariant getSelectedVariant() const noexcept { return selectedVariant; }
    bool isWideLayout() const noexcept { return wideLayout; }
    juce::Rectangle<int> getTokenCardBounds() const noexcept { return tokenCard; }
    juce::Rectangle<int> getEditorCardBounds() const noexcept { return editorCard; }
    // The studio's dialog while one is open.
    juce::AlertWindow* getOpenDialog() const;

    // Views
    void applyColours();
    void updateTitle();
    void updateStatus();
    void refreshPaletteView();
    void refreshAll();

    // Token tree and selection
    void buildTokenTree();
    void restoreTreeSelection();
    void selectToken (int index);
    void selectSlot (int slot);
    const std::vector<TokenItem*>& getTokenItems() const noexcept { return tokenItems; }
    const std::vector<SlotItem*>& getSlotItems() const noexcept { return slotItems; }
    GroupItem* getRootItem() const noexcept { return rootItem.get(); }

    // Colour editing
    bool previewAssignment (int slot, PaletteVariant variant);
    bool previewThemePaletteSlot (juce::Colour colour);
    bool commitPreview();
    void revertPreview();
    bool undo();
    bool redo();
    void pushUndo (const Theme& theme);
    void updateUndoRedoButtons();
    void pickFromGrid (int slot, PaletteVariant variant);
    void pickVariant (PaletteVariant variant);
    void previewOpacity (double value);
    void previewReset();

    // Theme commands
    void refreshThemeList();
    void confirmDiscardChanges (std::function<void()> then);
    bool loadTheme (const juce::String& id);
    void showSaveDialog();
    bool saveTheme (bool overwrite, juce::String& error);
    void showSaveAsNewDialog();
    bool validateNewTheme (const juce::String& name, const juce::String& id);
    juce::String suggestThemeId (const juce::String& name) const;
    void showNewThemeDialog();
    bool startNewTheme (const juce::String& source, const juce::String& id, const juce::String& name);
    void updateDeleteButton();
    void confirmDeleteOrReset();
    bool deleteOrResetTheme (const juce::String& id, juce::String& error);
    // The Restore button's menu: 1 "Restore Last Backup", 2 "Restore Original", each enabled
    // when its snapshot file exists.
    juce::PopupMenu makeRestoreMenu() const;
    void showRestoreMenu();
    void showRestoreDialog (bool first);
    bool restoreThemes (bool first, juce::String& error);
    void exportTheme();
    // The export chooser's answer; an empty file means it was cancelled.
    void reportExport (const juce::File& file);
    juce::AlertWindow& createDialog (const juce::String& title);
    juce::String getDisplayName (const juce::String& id) const;

    void resized() override;
    void paint (juce::Graphics&) override;
    void lookAndFeelChanged() override;

private:
    std::unique_ptr<StudioLook> studioLook;
    juce::Component::SafePointer<juce::AlertWindow> openDialog;
    ThemeStore themeStore;

public:
    // The controls, in the order they are built; the owner and the tests reach them here.
    SelectBox themeSelector;
    RuledButton newButton { "New" }, saveButton { "Save" }, deleteButton { "Delete" }, restoreButton { "Restore" };
    juce::Label titleLabel;
    RuledButton undoButton { "Undo" }, redoButton { "Redo" }, exportButton { "Export" };
    juce::TextEditor searchField;
    juce::TreeView tokenTree;
    juce::Label editorTitle, editorSubtitle, editorTag;
    std::unique_ptr<ColourSwatch> colourSwatch;
    std::unique_ptr<PaletteSwatchGrid> paletteGrid;
    std::unique_ptr<VariantRow> variantRow;
    std::unique_ptr<juce::ColourSelector> colourSelector;
    RingKnob opacityKnob { "Opacity" };
    RuledButton commitButton { "Save" }, revertButton { "Revert" }, resetButton { "Reset" };
    juce::Label statusLabel;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void selectorChanged();
    void layoutEditorCard (juce::Rectangle<int> area);
    // A preview step's start: the theme as it was is held aside once; token steps also take
    // the token's current binding as the one they change.
    void beginPreview (bool copyAssignment);
    // Puts the held theme back without a message (loading and new themes).
    void dropPreviewSilently();
    void finishPreviewStep();
    void afterHistoryStep();
    bool hasSelectedToken() const;
    void setStatus (const juce::String& message);
    void addNameField (juce::AlertWindow& dialog, const juce::String& text);
    void enterDialog (juce::AlertWindow& dialog, std::function<void (int result, juce::String name)> onResult);
    bool isBuiltInTheme (const juce::String& id) const;
    // A valid id no theme has yet; else says why not.
    bool checkNewThemeId (const juce::String& id);
    // The theme of that id when the store has it, else the first theme, else none.
    void loadThemeOrFirst (const juce::String& id);
    // Shows the error, or the fallback when the store gave none; always false.
    bool reportFailure (juce::String& error, const juce::String& fallback);

    std::unique_ptr<GroupItem> rootItem;
    std::vector<TokenItem*> tokenItems;
    std::vector<SlotItem*> slotItems;

    std::string selectedToken;
    int selectedSlot = -1;
    PaletteVariant selectedVariant = PaletteVariant::base;
    SelectionKind selectionKind = SelectionKind::None;

    juce::String savedThemeId;
    bool hasUnsavedChanges = false;
    bool previewActive = false;
    TokenAssignment previewTokenAssignment;
    juce::Colour previewColour { 0x00000000u };
    Theme previewBase;
    std::vector<Theme> undoStack, redoStack;

    std::unique_ptr<juce::FileChooser> exportChooser;
    juce::String statusMessage;

    juce::Rectangle<int> tokenCard, editorCard;
    int dividerY = 0;
    bool wideLayout = true;
    bool suppressSelection = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelThemeStudio)
};

//==============================================================================
class QelThemeStudio::StudioLook : public juce::LookAndFeel_V4
{
public:
    bool areScrollbarButtonsVisible() override { return false; }
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTreeviewPlusMinusBox (juce::Graphics&, const juce::Rectangle<float>& area, juce::Colour backgroundColour,
                                   bool isOpen, bool isMouseOver) override;
    bool areLinesDrawnForTreeView (juce::TreeView&) override { return false; }
    int getTreeViewIndentSize (juce::TreeView&) override { return 16; }
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
};

class QelThemeStudio::ColourSwatch : public juce::Component
{
public:
    void setColour (juce::Colour newColour);
    juce::Colour getColour() const noexcept { return colour; }
    void paint (juce::Graphics&) override;

private:
    juce::Colour colour { 0x00000000u };
};

class QelThemeStudio::PaletteSwatchGrid : public juce::Component
{
public:
    class Grid : public juce::Component
    {
    public:
        std::function<void (int slot, PaletteVariant variant)> onPick;

        // Label column, cell width and the cell of a slot and variant, for a grid width.
        static int labelWidth (int width);
        static int cellWidth (int width);
        static juce::Rectangle<int> cellBounds (int width, int slot, int variant);

        void setPalette (const ThemePalette& newPalette);
        void setSelection (int slot, PaletteVariant variant, bool on);
        void setMarkedColour (juce::Colour colour);
        const ThemePalette& getPalette() const noexcept { return palette; }
        int getSelectedSlot() const noexcept { return selectedSlot; }
        PaletteVariant getSelectedVariant() const noexcept { return selectedVariant; }
        bool isSelectionOn() const noexcept { return selectionOn; }

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;

    private:
        ThemePalette palette {};
        int selectedSlot = -1;
        PaletteVariant selectedVariant = PaletteVariant::base;
        bool selectionOn = false;
        juce::Colour markedColour { 0x00000000u };
    };

    PaletteSwatchGrid();

    std::function<void (int slot, PaletteVariant variant)> onPick;

    Grid& getGrid() noexcept { return grid; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    void resized() override;

private:
    juce::Viewport viewport;
    Grid grid;
};

class QelThemeStudio::VariantRow : public juce::Component
{
public:
    std::function<void (PaletteVariant)> onVariant;

    void setColours (juce::Colour dark, juce::Colour base, juce::Colour light, PaletteVariant selected);
    PaletteVariant getSelected() const noexcept { return selected; }
    juce::Colour getColour (int variant) const { return colours[(size_t) juce::jlimit (0, 2, variant)]; }

    // The variant under a mouse-down at x, for a row width.
    static PaletteVariant variantAt (int x, int width);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    std::array<juce::Colour, 3> colours {};
    PaletteVariant selected = PaletteVariant::base;
};

class QelThemeStudio::GroupItem : public juce::TreeViewItem
{
public:
    explicit GroupItem (const juce::String& name);

    const juce::String& getName() const noexcept { return name; }
    bool mightContainSubItems() override { return true; }
    juce::String getUniqueName() const override { return "group:" + name; }
    int getItemHeight() const override { return 30; }
    bool canBeSelected() const override { return false; }
    void paintItem (juce::Graphics&, int width, int height) override;

private:
    juce::String name;
};

// A row of the tree that selects what it shows in the editor card: a palette slot or a token.
class QelThemeStudio::LeafItem : public juce::TreeViewItem
{
public:
    bool mightContainSubItems() override { return false; }
    int getItemHeight() const override { return 26; }
    bool canBeSelected() const override { return true; }
    void itemSelectionChanged (bool isNowSelected) override;

protected:
    explicit LeafItem (QelThemeStudio& owner) : studio (owner) {}
    virtual void select() = 0;

    QelThemeStudio& studio;
};

class QelThemeStudio::SlotItem : public LeafItem
{
public:
    SlotItem (QelThemeStudio& owner, int slot);

    int getSlot() const noexcept { return slot; }
    juce::String getUniqueName() const override { return "palette:" + juce::String (slot); }
    void paintItem (juce::Graphics&, int width, int height) override;

private:
    void select() override;

    int slot;
};

class QelThemeStudio::TokenItem : public LeafItem
{
public:
    TokenItem (QelThemeStudio& owner, int index, std::string token, juce::String label);

    int getIndex() const noexcept { return index; }
    const std::string& getToken() const noexcept { return token; }
    const juce::String& getLabel() const noexcept { return label; }
    juce::String getUniqueName() const override { return "token:" + juce::String (token); }
    void paintItem (juce::Graphics&, int width, int height) override;

private:
    void select() override;

    int index;
    std::string token;
    juce::String label;
};
} // namespace qel::ui

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qel
{
// Capitalises the first letter of every word except the short joining words ("a", "an",
// "and", "of", "on", "or", "the", "to") after the first; blanks stay exactly as they are.
juce::String toTitleCase (const juce::String& text);

// The editor's blocks, one per category (given by its number of actions), for a width:
// two columns from 760 pixels on, each block moving to the second column once it would
// end more than half-way down the total.
std::vector<juce::Rectangle<int>> layoutKeybindSections (const std::vector<int>& actionsPerSection, int width);

// The text over one category's rows.
class SectionHeader : public juce::Component
{
public:
    explicit SectionHeader (const juce::String& text);

    void resized() override;
    void lookAndFeelChanged() override;

    juce::Label label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionHeader)
};

// One action: its description on the left, its key on a cap at the right. A click on the cap
// of an editable action asks for a new key.
class KeybindRow : public juce::Component
{
public:
    KeybindRow (const std::string& actionId, bool editable);

    std::function<void (const std::string&)> onClick;

    const std::string& getActionId() const noexcept { return actionId; }
    bool isEditable() const noexcept { return editable; }
    bool isCapturing() const noexcept { return capturing; }
    void setCapturing (bool shouldCapture);

    // The cap shows the action's current key.
    void refreshKeyLabel();
    juce::Rectangle<int> getKeyCapBounds() const { return keyLabel.getBounds(); }

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;

    juce::Label descriptionLabel;
    juce::Label keyLabel;

private:
    void applyColours();

    const std::string actionId;
    const bool editable;
    bool capturing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeybindRow)
};

// Every action of the key-binding table under its category, with its key. Clicking a key
// cap starts a capture: the next key pressed (Escape cancels; Ctrl combinations pass on to
// the window's own shortcuts) becomes the action's key in memory. Writing the file is the
// settings page's "Save Keybinds".
class KeybindEditorContent : public juce::Component
{
public:
    KeybindEditorContent();
    ~KeybindEditorContent() override;

    // Called after a capture ended with a key, also when it was the action's key already.
    std::function<void()> onBindingChanged;

    // Builds the headers and rows from the table.
    void rebuild();
    // Height for the current width; the page calls it after setting the width.
    void updateHeight();
    void refreshKeyLabels();

    void beginCapture (const std::string& actionId);
    void endCapture (bool changed);

    std::vector<juce::Rectangle<int>> computeSectionLayout (int width) const;

    const std::string& getCaptureId() const noexcept { return captureId; }
    KeybindRow* getCapturingRow() const noexcept { return capturingRow; }
    const std::vector<std::unique_ptr<KeybindRow>>& getRows() const noexcept { return rows; }
    const std::vector<std::unique_ptr<SectionHeader>>& getHeaders() const noexcept { return headers; }
    const std::vector<juce::Rectangle<int>>& getSections() const noexcept { return sections; }
    KeybindRow* findRow (const std::string& actionId) const;

    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void paint (juce::Graphics&) override;

private:
    std::vector<std::unique_ptr<SectionHeader>> headers;
    std::vector<std::unique_ptr<KeybindRow>> rows;
    std::vector<juce::Rectangle<int>> sections;
    std::vector<int> actionsPerSection;
    std::string captureId;
    KeybindRow* capturingRow = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeybindEditorContent)
};
} // namespace qel

/*
 * Declares a combo box that carries its own look-and-feel, so its flat drawing stays with the
 * control instead of depending on the application's default. The nested Look overrides the JUCE
 * hooks for the closed box, its label and its popup list.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace qel::ui
{

// A drop-down list in the program's flat look, for lists too long for a segmented row.
class SelectBox : public juce::ComboBox
{
public:
    SelectBox();
    ~SelectBox() override;

    class Look : public juce::LookAndFeel_V4
    {
    public:
        void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                           int buttonW, int buttonH, juce::ComboBox&) override;
        juce::Font getComboBoxFont (juce::ComboBox&) override;
        juce::Font getPopupMenuFont() override;
        void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
        void drawLabel (juce::Graphics&, juce::Label&) override;
        void drawComboBoxTextWhenNothingSelected (juce::Graphics&, juce::ComboBox&, juce::Label&) override;
        void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
        void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                const juce::Colour* textColour) override;
    };

private:
    // JUCE components keep a non-owning pointer to their look-and-feel, so the object must outlive
    // its use. This member is destroyed before the juce::ComboBox base.
    std::unique_ptr<Look> look;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelectBox)
};

} // namespace qel::ui

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The chord card's two icon toggles that keep the shown chord's voicing: Save (a floppy disk)
// and Lock (a padlock). They hold only their state; the card reads it and acts on the clicks.
namespace qel
{
// The square both toggles draw in: side min(w, h), centred in the bounds.
juce::Rectangle<float> voicingToggleSquare (juce::Rectangle<float> bounds);

class SaveToggleButton : public juce::ToggleButton
{
public:
    SaveToggleButton();
    ~SaveToggleButton() override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaveToggleButton)
};

class LockToggleButton : public juce::ToggleButton
{
public:
    LockToggleButton();
    ~LockToggleButton() override;

    // A right-button press reports here and leaves the state alone.
    std::function<void (const juce::MouseEvent&)> onRightClick;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    bool rightPress = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LockToggleButton)
};
} // namespace qel

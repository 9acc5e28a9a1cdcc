#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qel::ui
{

// The grip by which a card is dragged to a new place in a chain. Shows six dots and the
// card's position number; the owner does the reordering through the hooks.
class OrderHandle : public juce::Component
{
public:
    OrderHandle();

    std::function<void (const juce::MouseEvent&)> onPress;
    std::function<void (const juce::MouseEvent&)> onDrag;
    std::function<void (const juce::MouseEvent&)> onRelease;

    void setOrderNumber (int n);
    int getOrderNumber() const noexcept { return orderNumber; }

    bool isHovered() const noexcept { return hovered; }
    bool isPressed() const noexcept { return pressed; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;

private:
    int orderNumber = 1;
    bool hovered = false;
    bool pressed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrderHandle)
};

} // namespace qel::ui

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qel::ui
{

// The rotary control: a 270-degree ring with a value arc, pointer, value text and label.
// Vertical drags, arrow keys, double click (reset), a context menu and a typed value move it.
class RingKnob : public juce::Component
{
public:
    RingKnob();
    explicit RingKnob (const juce::String& label);

    std::function<void()> onLiveValueChange;
    std::function<void (double)> onValueChange;
    std::function<juce::PopupMenu()> menuProvider;
    std::function<void()> onRightClick; // replaces the menu when set
    // When set: colour of an extra outer ring and of the live arc.
    std::function<juce::Colour()> ringColourProvider;

    void setRange (double min, double max, double step, bool logarithmic);
    void setValue (double v, juce::NotificationType notification);
    void setProportion (double p, juce::NotificationType notification);
    void setResetValue (double v);

    double getValue() const noexcept { return value; }
    double getMinimum() const noexcept { return minimum; }
    double getMaximum() const noexcept { return maximum; }
    double getStep() const noexcept { return step; }
    double getResetValue() const noexcept { return resetValue; }
    bool isLogarithmic() const noexcept { return logarithmic; }

    double getProportion() const;
    double getDisplayValue() const;

    // Shows a read-only second value (a modulated one, say) as a thin arc beside the ring.
    void setLiveValue (double v);
    double getLiveProportion() const noexcept { return liveProportion; }

    juce::String getTextFromValue (double v) const;
    juce::String getValueText() const;

    void setTextFromValue (std::function<juce::String (double)> formatter);
    void setColourProvider (std::function<juce::Colour()> provider);
    void setLabel (const juce::String& newLabel);
    const juce::String& getLabel() const noexcept { return label; }
    void setInlineLayout (bool shouldBeInline);
    bool isInlineLayout() const noexcept { return inlineLayout; }
    void setHighlighted (bool shouldBeHighlighted);

    int getPreferredWidth() const;
    juce::Rectangle<float> getKnobArea() const;
    juce::Rectangle<float> getValueTextBounds() const;
    // Where the value editor opens.
    juce::Rectangle<int> getValueEditorArea() const;

    void showValueEditor();

    // The range's value at a proportion (clamped to 0..1), and back; snapping to the step.
    double valueAtProportion (double p) const;
    double proportionOfValue (double v) const;
    double snapValue (double v) const;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    float getKnobSize() const;
    void storeUserValue (double v);

    juce::String label;
    double minimum = 0.0, maximum = 1.0;
    double step = 0.0;
    double value = 0.0;
    double resetValue = 0.0;
    bool logarithmic = false;
    bool inlineLayout = false;
    bool highlighted = false;
    std::function<juce::String (double)> textFromValue;
    std::function<juce::Colour()> colourProvider;
    double dragStartProportion = 0.0;
    bool pressedOnValueText = false;
    bool dragging = false;
    double liveProportion = -1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RingKnob)
};

} // namespace qel::ui

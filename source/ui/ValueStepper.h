#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qel::ui
{

// A compact integer control: the value between a lowering and a raising button.
// Buttons and arrow keys step by one; a click on the value or Return opens the value editor.
class ValueStepper : public juce::Component
{
public:
    enum GlyphStyle
    {
        plusMinus = 0,
        chevrons = 1
    };

    explicit ValueStepper (int glyphStyle);

    std::function<void (int)> onChange;
    bool wrapAround = false; // stepping past one end continues at the other

    void setRange (int a, int b);
    void setValue (int v, bool notify);
    void step (int delta, bool notify);
    void setTextFromValue (std::function<juce::String (int)> formatter);
    void setValueWidth (int width);
    int getPreferredWidth() const;
    void showValueEditor();

    int getValue() const noexcept { return value; }
    int getMinimum() const noexcept { return minimum; }
    int getMaximum() const noexcept { return maximum; }
    int getValueWidth() const noexcept { return valueWidth; }
    int getHoverPart() const noexcept { return hoverPart; }
    juce::String getValueText() const;

    // 1 over the lowering button's hit zone, 2 over the raising one's, else 0.
    int partAt (juce::Point<int> position) const;

    juce::Rectangle<int> getValueEditorArea() const;

    // The value after stepping `delta` from `value` in [min, max], with or without wrap-around.
    static int steppedValue (int value, int delta, int min, int max, bool wrap);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    void paintButton (juce::Graphics&, juce::Rectangle<float> area, int part, int direction);
    bool canStep (int direction) const;

    const int glyphStyle;
    std::function<juce::String (int)> formatter;
    int minimum = 0;
    int maximum = 10;
    int value = 0;
    int valueWidth = 56;
    int hoverPart = 0;
    bool pressedOnValue = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueStepper)
};

} // namespace qel::ui

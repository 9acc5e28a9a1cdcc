#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qel::ui
{

// The oscillator waves in picker order. The engine numbers them 0 Sine, 1 Triangle, 2 Saw,
// 3 Square: the first two swap.
enum class Waveform
{
    triangle = 0,
    sine = 1,
    saw = 2,
    square = 3
};

// Picker index (0..3) to the engine's wave number and back; both are the same swap.
int engineWaveOfPickerIndex (int pickerIndex);
int pickerIndexOfEngineWave (int engineWave);

const char* waveformName (int pickerIndex); // "Triangle", "Sine", "Saw", "Square"

// The wave of a picker index as a 241-point path across `area`: `cycles` cycles from phase
// `phase`, `amplitude` times half the height around the middle.
juce::Path waveShapePath (int pickerIndex, float shape, juce::Rectangle<float> area, float cycles, float amplitude,
                          float phase);

// Four cells, Triangle, Sine, Saw, Square, each with a small picture of its wave.
// Click or Left / Right (wrapping) pick one; nothing while disabled.
class WaveformPicker : public juce::Component
{
public:
    WaveformPicker();

    std::function<void (Waveform)> onChange;

    void setWaveform (int index, bool notify);
    int getSelected() const noexcept { return selected; }
    int getHovered() const noexcept { return hovered; }

    // The cell under a point, or -1.
    int cellAt (juce::Point<float> position) const;
    juce::Rectangle<float> getCellBounds (int index) const;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }

private:
    void select (int index);

    int selected = 0;
    int hovered = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformPicker)
};

} // namespace qel::ui

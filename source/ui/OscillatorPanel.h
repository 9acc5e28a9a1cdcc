#pragma once

#include "ui/RingKnob.h"
#include "ui/SwitchToggle.h"
#include "ui/WaveformPicker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qel::ui
{

// One oscillator's editor: wave picker, a preview of the wave, and the Level, Shape, Octave
// and Slop (Osc 1) or Detune (Osc 2) knobs. Osc 2 has an on/off switch of its own.
class OscillatorPanel : public juce::Component
{
public:
    explicit OscillatorPanel (int index); // 0 Osc 1, 1 Osc 2

    std::function<void()> onChange;

    const int index;
    WaveformPicker picker;
    RingKnob levelKnob { "Level" };
    RingKnob shapeKnob { "Shape" };
    RingKnob octaveKnob { "Octave" };
    RingKnob fourthKnob;                // "Slop" on Osc 1, "Detune" on Osc 2
    SwitchToggle oscSwitch { "Osc 2" }; // a child of Osc 2 only

    bool isOscOn() const;

    // A faint second wave in the preview (Osc 2 shows Osc 1 there).
    void setGhostWave (int waveIndex, float shape, float level, int octave);
    int getGhostWave() const noexcept { return ghostWave; }
    float getGhostShape() const noexcept { return ghostShape; }
    float getGhostLevel() const noexcept { return ghostLevel; }
    int getGhostOctave() const noexcept { return ghostOctave; }

    juce::Rectangle<int> getPreviewArea() const noexcept { return previewArea; }

    // The panel's wave colour, made legible on the preview background.
    juce::Colour getWaveColour() const;
    static juce::Colour legibleOnPreview (juce::Colour colour);

    // Knob texts of the panel.
    static juce::String octaveText (double octaves); // "+1 oct", "0 oct", "-1 oct"
    static juce::String slopText (double cents);     // "12.5 ct"
    static juce::String detuneText (double cents);   // "+1.5 ct", "0.0 ct", "-3.0 ct"

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void changed();

    int ghostWave = 0;
    float ghostShape = 0.5f;
    float ghostLevel = 0.0f;
    int ghostOctave = 0;
    juce::Rectangle<int> previewArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscillatorPanel)
};

} // namespace qel::ui

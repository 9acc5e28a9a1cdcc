#pragma once

#include "ui/PianoWidget.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace qel
{
// One vertical meter of the keyboard monitor. A maximum above 127 makes it a centred meter
// (pitch bend, drawn from the centre line), else it fills from the bottom (mod wheel).
class MidiPianoBar : public juce::Component
{
public:
    MidiPianoBar (int initialValue, int maximumValue) : value (initialValue), maximum (maximumValue) {}

    void setValue (int newValue);
    int getValue() const noexcept { return value; }
    int getMaximum() const noexcept { return maximum; }

    void paint (juce::Graphics&) override;

private:
    int value;
    int maximum;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiPianoBar)
};

// A pedal lamp with its label.
class MidiPianoDot : public juce::Component
{
public:
    explicit MidiPianoDot (const juce::String& labelText) : label (labelText) {}

    void setLit (bool shouldBeLit);
    bool isLit() const noexcept { return lit; }
    const juce::String& getLabel() const noexcept { return label; }

    void paint (juce::Graphics&) override;

private:
    bool lit = false;
    juce::String label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiPianoDot)
};

// The "Keyboard Monitor" card: notes held on the MIDI input and notes the program sends, on
// a keyboard from C0 to B6, coloured by velocity (soft blue to loud red), with the pitch-bend
// and mod-wheel meters and the sustain and soft lamps.
class MidiPiano : public juce::Component
{
public:
    MidiPiano();
    ~MidiPiano() override;

    // The i-th velocity belongs to the i-th note; a missing velocity counts as 64.
    void setNotes (const std::vector<int>& inputNotes, const std::vector<int>& inputVelocities,
                   const std::vector<int>& sentNotes, const std::vector<int>& sentVelocities);
    void setPitchBend (int value);
    void setModWheel (int value);
    // "Sustain" or "Soft"; other names are ignored.
    void setPedal (const juce::String& name, bool down);

    int getPitchBend() const noexcept { return pitchBend; }
    int getModWheel() const noexcept { return modWheel; }
    bool isSustainDown() const noexcept { return sustainDown; }
    bool isSoftDown() const noexcept { return softDown; }

    // Between 164 and 200: the keyboard's height for the width, within limits, plus the frame.
    int getPreferredHeight (int width) const;

    // The key colour of a velocity.
    static juce::Colour velocityColour (int velocity);

    PianoWidget& getKeyboard() noexcept { return keyboard; }
    const PianoWidget& getKeyboard() const noexcept { return keyboard; }
    MidiPianoBar& getPitchBendMeter() noexcept { return pitchBendMeter; }
    MidiPianoBar& getModWheelMeter() noexcept { return modWheelMeter; }
    MidiPianoDot& getSustainLamp() noexcept { return sustainLamp; }
    MidiPianoDot& getSoftLamp() noexcept { return softLamp; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void updateNoteColours();

    PianoWidget keyboard;
    MidiPianoBar pitchBendMeter { 8192, 16383 };
    MidiPianoBar modWheelMeter { 0, 127 };
    MidiPianoDot sustainLamp { "Sustain" };
    MidiPianoDot softLamp { "Soft" };
    std::vector<int> inputNotes, inputVelocities, sentNotes, sentVelocities;
    int pitchBend = 8192;
    int modWheel = 0;
    bool sustainDown = false;
    bool softDown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiPiano)
};
} // namespace qel

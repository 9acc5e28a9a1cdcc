#pragma once

#include "ui/RingKnob.h"
#include "ui/SwitchToggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace qel::ui
{

// One ADSR envelope in user units (ms and %): an enable switch, a Depth knob, a graph with
// three draggable handles (attack peak, decay end, release end) and four readouts that open
// the value editor. Passive: every edit calls onChange.
class EnvelopeCard : public juce::Component
{
public:
    struct Envelope
    {
        double attack = 5.0;    // ms, 1..2000
        double decay = 30.0;    // ms, 1..2000
        double sustain = 100.0; // %, 0..100
        double release = 200.0; // ms, 1..2000
    };

    // The envelope number is clamped to 1..4; it picks the colour and the default title.
    explicit EnvelopeCard (int index);

    std::function<void()> onChange;

    WatchedSwitch enableSwitch { juce::String() }; // the Depth knob dims with it, however it is set
    RingKnob depthKnob { "Depth" };

    int getIndex() const noexcept { return index; }

    void setEnvelope (const Envelope& envelope, bool notify);
    const Envelope& getEnvelope() const noexcept { return values; }
    double getAttack() const noexcept { return values.attack; }
    double getDecay() const noexcept { return values.decay; }
    double getSustain() const noexcept { return values.sustain; }
    double getRelease() const noexcept { return values.release; }

    void setTitle (const juce::String& title);
    juce::String getTitle() const; // the custom title, else "ADSR n"

    // Whether the card paints its own background and frame.
    void setDrawFrame (bool shouldDraw);

    static Envelope clamped (Envelope envelope);

    // The handle points in the 240 x 110 design space: attack peak, decay end, sustain end,
    // release end (the curve starts at 10, 100).
    static std::array<juce::Point<float>, 4> designPoints (const Envelope& envelope);

    // The handle (1 attack, 2 decay, 3 release) nearest a design point within 30 units; 0 for none.
    static int pickHandle (const Envelope& envelope, juce::Point<float> design);

    // A drag of handle 1..3 to a design point; the other values stay.
    static Envelope dragHandle (const Envelope& envelope, int handle, juce::Point<float> design);

    // "999 ms", "1.00 s"; "56%".
    static juce::String timeText (double milliseconds);
    static juce::String sustainText (double percent);

    juce::Point<float> toDesign (juce::Point<float> local) const;
    juce::Point<float> fromDesign (juce::Point<float> design) const;

    juce::Rectangle<int> getGraphArea() const noexcept { return graphArea; }
    juce::Rectangle<int> getReadoutArea() const noexcept { return readoutArea; }
    int getDraggedHandle() const noexcept { return draggedHandle; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    void switchOrDepthChanged();
    void showSwitchState();
    void openEditor (int column);
    juce::Colour getEnvelopeColour() const;

    const int index;
    juce::String title;
    bool drawFrame = true;
    Envelope values;
    juce::Rectangle<int> graphArea, readoutArea;
    int draggedHandle = 0;
    bool pressedInReadout = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopeCard)
};

} // namespace qel::ui

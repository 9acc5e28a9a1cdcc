#pragma once

#include "ui/RingKnob.h"
#include "ui/SegmentedControl.h"
#include "ui/SwitchToggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qel::ui
{

// Portamento: on/off (the switch, or a click on the word "Glide"), the glide time, constant
// or scaled by the interval, the key that toggles it, and a picture of the pitch gliding
// from C4 up to G4. Passive: any change calls onChange; the owner reads the controls and
// sets them quietly.
class GlideCard : public juce::Component
{
public:
    GlideCard();

    std::function<void()> onChange;

    SwitchToggle enableSwitch { juce::String() };
    RingKnob timeKnob { "Time" };
    SegmentedControl modeSelector { { "Constant", "Key Scaled" }, 0 };

    // The badge beside the title; an empty hint shows none.
    void setKeyHint (const juce::String& hint);
    const juce::String& getKeyHint() const noexcept { return keyHint; }

    bool isKeyScaled() const noexcept { return modeSelector.getSelectedIndex() == 1; }

    // The word "Glide" at the right of the switch; a click there toggles the switch.
    juce::Rectangle<int> getTitleBounds() const;
    juce::Rectangle<int> getGraphArea() const noexcept { return graphArea; }

    // The picture's design space, scaled onto the graph area.
    static constexpr float designWidth = 300.0f, designHeight = 64.0f;
    // Where the glide ends in design units: 70 with the switch off, at most 240 (half a second and longer).
    static float glideEndX (double timeMs, bool on);
    juce::Point<float> designToGraph (juce::Point<float> design) const;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void controlChanged();
    void paintGraph (juce::Graphics& g) const;

    juce::String keyHint { "Q" };
    juce::Rectangle<int> graphArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlideCard)
};

} // namespace qel::ui

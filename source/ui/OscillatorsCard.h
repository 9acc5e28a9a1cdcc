#pragma once

#include "ui/OscillatorPanel.h"
#include "ui/SegmentedControl.h"
#include "ui/SwitchToggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qel::ui
{

// The two oscillator panels side by side (from 560 px) or stacked, under an optional header
// with the title and the play controls Legato, Limit Voices and Toggle | Hold.
// Passive: any change calls onChange; the owner reads and quietly sets the controls.
class OscillatorsCard : public juce::Component
{
public:
    OscillatorsCard();

    std::function<void()> onChange;

    OscillatorPanel osc1 { 0 };
    OscillatorPanel osc2 { 1 };
    SwitchToggle legatoSwitch { "Legato" };
    SwitchToggle limitVoicesSwitch { "Limit Voices" };
    SegmentedControl triggerMode { { "Toggle", "Hold" }, 1 };

    // Hiding the header hides the three play controls too. Showing it again shows the title
    // and lays out whichever play controls are visible; it does not show hidden ones.
    void setHeaderShown (bool shouldShow);
    bool isHeaderShown() const noexcept { return headerShown; }

    int getPreferredHeight (int width) const;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void osc1Changed();
    void changed();
    int getPlayRowWidth() const;
    static float getTitleWidth();

    bool headerShown = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscillatorsCard)
};

} // namespace qel::ui

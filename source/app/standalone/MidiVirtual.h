#pragma once

#include "ui/SwitchToggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qel
{
// The "Virtual Port" switch of the ports card. A click only asks (onToggle with the state
// wanted); the switch moves when the page answers with setEnabled or setUnsupported. Its
// tooltip carries the port's state.
class MidiVirtual : public juce::Component
{
public:
    MidiVirtual();
    ~MidiVirtual() override;

    std::function<void (bool)> onToggle;

    // Whether the port is on (not the component's enablement, which this name hides); on
    // leaves the unsupported state.
    void setEnabled (bool on);
    // Also shows the switch off.
    void setUnsupported (bool isUnsupported);
    void setPortName (const juce::String& name);

    bool isOn() const noexcept { return enabled; }
    bool isUnsupported() const noexcept { return unsupported; }
    const juce::String& getPortName() const noexcept { return portName; }

    int getPreferredWidth() const { return toggle.getPreferredWidth(); }
    ui::SwitchToggle& getSwitch() noexcept { return toggle; }
    juce::String getStatusText() { return toggle.getTooltip(); }

    void resized() override;

private:
    void updateStatusText();

    ui::SwitchToggle toggle { "Virtual Port" };
    bool enabled = false;
    bool unsupported = false;
    juce::String portName { "Qel_Chords" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiVirtual)
};
} // namespace qel

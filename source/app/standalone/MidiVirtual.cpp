/*
 * Wraps a switch whose position follows the stored state and not the click. A click sends the
 * opposite of that state to onToggle, and the setters update the state, the switch and finally the
 * tooltip, which is built from all three fields.
 */
#include "app/standalone/MidiVirtual.h"

#include "theme/ProfileScope.h"

namespace qel
{
MidiVirtual::MidiVirtual()
{
    toggle.setClickingTogglesState (false);
    toggle.onClick = [this] {
        if (onToggle)
            onToggle (! enabled);
    };
    addAndMakeVisible (toggle);
    updateStatusText();
}

MidiVirtual::~MidiVirtual() = default;

void MidiVirtual::setEnabled (bool on)
{
    // Switching off keeps the unsupported state, so its explanation stays in the tooltip.
    if (on)
        unsupported = false;
    enabled = on;
    // Silent, so that moving the switch from code is not taken for a new request.
    toggle.setToggleState (on, juce::dontSendNotification);
    updateStatusText();
}

void MidiVirtual::setUnsupported (bool isUnsupported)
{
    unsupported = isUnsupported;
    enabled = false;
    toggle.setToggleState (false, juce::dontSendNotification);
    updateStatusText();
}

void MidiVirtual::setPortName (const juce::String& name)
{
    portName = name;
    updateStatusText();
}

void MidiVirtual::updateStatusText()
{
    // The unsupported text takes precedence over the name and the on/off state.
    if (unsupported)
        toggle.setTooltip ("Virtual MIDI ports not supported on this platform.\n"
                           "Use loopMIDI (Windows) or IAC Driver (macOS).");
    else
        toggle.setTooltip ("\"" + portName + "\" virtual MIDI bus is " + (enabled ? "on" : "off"));
}

void MidiVirtual::resized()
{
    QEL_PROFILE_SCOPE ("MidiVirtual::resized");
    toggle.setBounds (getLocalBounds());
}
} // namespace qel

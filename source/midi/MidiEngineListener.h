#pragma once

#include "midi/MidiLog.h"

#include <juce_core/juce_core.h>

namespace qel_chords
{
// What the MIDI engine tells the pages and the shell; every call arrives on the message thread.
class MidiEngineListener
{
public:
    virtual ~MidiEngineListener() = default;

    virtual void heldNotesChanged() {}
    virtual void pitchBendChanged (int /*value 0..16383*/) {}
    virtual void modWheelChanged (int /*value 0..127*/) {}
    virtual void transportChanged() {}
    virtual void controllerChanged (int /*controller*/, int /*value*/, const juce::String& /*shortName*/) {}
    virtual void logEntryAdded (const MidiLogEntry&) {}
    virtual void devicesChanged() {}
    virtual void noteOnReceived (int /*note*/, juce::uint8 /*velocity*/) {}
    virtual void noteOffReceived (int /*note*/) {}
    virtual void allNotesOffReceived() {}
};
} // namespace qel_chords

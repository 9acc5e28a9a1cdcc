#pragma once

#include "app/standalone/MidiCCTable.h"
#include "app/standalone/MidiLog.h"
#include "app/standalone/MidiPC.h"
#include "app/standalone/MidiPiano.h"
#include "app/standalone/MidiPortBar.h"
#include "app/standalone/MidiVirtual.h"
#include "midi/MidiEngine.h"
#include "midi/MidiEngineListener.h"
#include "pages/PageDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace qel
{
// The standalone program's MIDI page: ports and the virtual port, program change, the
// keyboard monitor, the event log and the controller monitor. It follows the engine as a
// listener, passes the cards' requests to the engine and to the preferences, and tells its
// owner about clock beats and controller mappings. The engine outlives the page.
class MidiPane : public juce::Component, public qel_chords::MidiEngineListener
{
public:
    // The engine is never null.
    explicit MidiPane (qel_chords::MidiEngine* engine);
    ~MidiPane() override;

    // Every sixth transport notification (a quarter note of MIDI clock).
    std::function<void()> onClockBeat;
    // A controller mapped to a target by the user (target 0: mapping removed).
    std::function<void (int controller, int target)> onCcMappingChanged;

    // Shows a mapping loaded from the preferences; reports nothing.
    void setCcMapping (int controller, int target);
    // The program's own notes, shown with the notes held on the input until the next call
    // or the next change of held notes.
    void showPlayedNotes (const std::vector<int>& notes, const std::vector<juce::uint8>& velocities);

    // Ports.
    void refreshPortLists();
    void connectOutputPort (const juce::String& name);
    void disconnectOutputPort();
    void refreshVirtualPortStatus();
    void setVirtualPortEnabled (bool on);
    void updateKeyboardMonitor();

    // The word of the Windows MIDI Services package for this processor: "arm64" or "x64".
    static juce::String architectureWord();
    // The box that offers Windows MIDI Services when virtual ports are unsupported: "Download"
    // answers 1, "Not Now" 0.
    static AlertRequest virtualPortServiceBox (const juce::String& architecture);
    // Where "Download" in that box leads (a setting of the build).
    static juce::String virtualPortServiceAddress();

    MidiPortBar& getPortBar() noexcept { return portBar; }
    MidiVirtual& getVirtualSwitch() noexcept { return virtualSwitch; }
    MidiPC& getProgramCard() noexcept { return programCard; }
    MidiLog& getEventLog() noexcept { return eventLog; }
    MidiPiano& getKeyboardMonitor() noexcept { return keyboardMonitor; }
    MidiCCTable& getCcMonitor() noexcept { return ccMonitor; }

    // juce::Component
    void paint (juce::Graphics&) override;
    void resized() override;

    // MidiEngineListener
    void heldNotesChanged() override;
    void pitchBendChanged (int value) override;
    void modWheelChanged (int value) override;
    void transportChanged() override;
    void controllerChanged (int controller, int value, const juce::String& name) override;
    void logEntryAdded (const qel_chords::MidiLogEntry& entry) override;
    void devicesChanged() override;

private:
    void installCallbacks();
    void refreshProgramCard();
    void heldInputNotes (std::vector<int>& notes, std::vector<int>& velocities) const;
    void showVirtualPortServiceBox();

    qel_chords::MidiEngine& engine;

    MidiPortBar portBar;
    MidiVirtual virtualSwitch;
    MidiPC programCard;
    MidiLog eventLog;
    MidiPiano keyboardMonitor;
    MidiCCTable ccMonitor;

    int beatCounter = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiPane)
};
} // namespace qel

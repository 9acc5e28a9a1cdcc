/*
 * Opens and closes the MIDI ports, sends chords and transport through them, and turns incoming
 * bytes into state, listener calls and log entries. Input takes two steps: the MIDI input thread
 * queues raw bytes and raises a signal, then drainInput decodes them on the message thread. Output
 * funnels through send, which feeds either the sink or the open ports under outputLock. A
 * one-second timer compares the device lists with the last ones seen and closes or auto-connects
 * ports when they differ. The port-opening calls fail until initialise has run.
 */
#include "midi/MidiEngine.h"

#include "midi/MidiInputQueue.h"
#include "platform/MidiInputSignal.h"
#include "platform/MidiPorts.h"

#include "core/hc/HcMidi.h"

namespace qel_chords
{
namespace
{
// Also the resolution of the silent-input warning, which is tested on the same tick and so can
// come up to about a second late.
constexpr int watchPeriodMs = 1000;
constexpr double silentInputWarningSeconds = 5.0;
// Discarded records count towards this too. With 600 records waiting and none arriving, the rounds
// take 256, 256 and 88.
constexpr int maxRecordsPerDrain = 256;

bool isValidNote (int note) { return note >= 0 && note < 128; }
// The engine counts channels from 0 and JUCE messages from 1. Clamping comes first, so 20 becomes
// 15 and then 16, and -1 becomes 0 and then 1.
int midiChannel (int channel) { return juce::jlimit (0, 15, channel) + 1; }

// The result points into the caller's array, so that array must outlive it. If two devices share a
// name, the first one wins.
const juce::MidiDeviceInfo* findDevice (const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& name)
{
    for (const auto& d : devices)
        if (d.name == name)
            return &d;
    return nullptr;
}

juce::String modeName (PCMode mode)
{
    switch (mode)
    {
        case PCMode::Roland: return "Roland";
        case PCMode::Yamaha: return "Yamaha";
        case PCMode::GM: break;
    }
    return "GM";
}
} // namespace

MidiEngine::MidiEngine() : MidiEngine (qel::platform::midiPorts()) {}

// The queue exists from construction on, so the input callback and getDroppedInputCount can use it
// without a null check. The wake-up signal comes later, in initialise.
MidiEngine::MidiEngine (qel::platform::MidiPorts& p)
    : ports (p), lifetimeToken (std::make_shared<LifetimeToken>()), inputQueue (std::make_unique<MidiInputQueue>())
{
    // Clock starts switched off because it would flood the log: at 120 BPM it brings 48 messages a
    // second, enough to push out all 200 entries in little more than four seconds.
    for (int category = 0; category < midiLogCategoryCount; ++category)
        logCategories[category] = category != MidiLogCategory::Clock;
}

MidiEngine::~MidiEngine()
{
    // Input already handed over must not reach a dying engine.
    lifetimeToken->alive.store (false);
    // Called while all members still exist, because a shutdown may send messages, write log
    // entries and call listeners. It returns at once if the engine is not initialised.
    shutdown();
    stopTimer();
    inputSignal.reset();
}

double MidiEngine::now() const
{
    return clockForTesting ? clockForTesting() : juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

//==============================================================================
bool MidiEngine::initialise()
{
    if (! initialised)
    {
        // Set before the first log entry, since log times are counted from here.
        startTime = now();
        initialised = true;
        if (inputSignal == nullptr)
        {
            // The callback owns a share of the token, so it can ask whether the engine is alive
            // without touching the engine itself.
            inputSignal = std::make_unique<qel::platform::MidiInputSignal> ([this, token = lifetimeToken] {
                if (token->alive.load())
                    drainInput();
            });
            if (inputSignal->isPolling())
                logSys ("MIDI input wake-up unavailable: checking for input every "
                        + juce::String (qel::platform::MidiInputSignal::pollIntervalMs) + " ms instead.");
        }
        // Needs initialised to be set already. It gives the timer its first lists to compare with,
        // so a device present at start-up is not a change and does not trigger auto-connect by
        // itself.
        refreshDeviceLists();
        startTimer (watchPeriodMs);
        logSys ("MIDI engine initialised.");
    }
    return true;
}

void MidiEngine::shutdown()
{
    if (! initialised)
        return;

    // Raised first, so that from here on drainInput discards records and a timer tick does
    // nothing.
    shuttingDown.store (true);
    stopTimer();

    // Open ports decide whether the panic is sent; an output sink alone does not trigger it.
    bool anyPort;
    {
        const juce::ScopedLock sl (outputLock);
        anyPort = deviceOutput != nullptr || virtualActive;
    }
    if (anyPort)
    {
        // Must run before the ports close. Channels here are already JUCE's 1 to 16, which is why
        // this calls send directly and not sendController, which expects 0 to 15. Controller 123
        // is All Notes Off and 120 is All Sound Off.
        for (int channel = 1; channel <= 16; ++channel)
        {
            send (juce::MidiMessage::controllerEvent (channel, 123, 0));
            send (juce::MidiMessage::controllerEvent (channel, 120, 0));
        }
        clearHeldNotes();
        soundingChord.clear();
        notifyHeldNotesChanged();
        logSys ("Panic: all notes off on all 16 channels.");
    }

    closeInput();
    closeOutput();
    closeVirtualOutput();
    // Cleared after the ports are closed, so closeVirtualOutput still refreshes the lists and
    // tells the listeners.
    initialised = false;
    logSys ("MIDI engine shut down.");
}

//==============================================================================
juce::StringArray MidiEngine::listedNames (const juce::Array<juce::MidiDeviceInfo>& devices) const
{
    // The own port is recognised by name alone, so virtualName has to be set before the lists are
    // built.
    const bool hideOwnPort = virtualActive && virtualName.isNotEmpty();
    juce::StringArray names;
    for (const auto& d : devices)
        if (! (hideOwnPort && d.name == virtualName))
            names.add (d.name);
    return names;
}

void MidiEngine::refreshDeviceLists()
{
    // The lists written below are also what the timer compares against, so a change picked up here
    // is no longer a change at the next tick.
    if (! initialised)
        return;
    inputNames = listedNames (ports.externalInputDevices());
    outputNames = listedNames (ports.outputDevices());
}

bool MidiEngine::openInput (const juce::String& name)
{
    if (! initialised)
        return false;
    // Asking for the input that is already open succeeds without interrupting it.
    if (input != nullptr && inputName == name)
        return true;

    const auto devices = ports.externalInputDevices();
    logSys ("Opening input: \"" + name + "\" (" + juce::String (devices.size()) + " devices available)");

    // The old input goes before the new one is looked up, so a failed call leaves no input open.
    closeInput();

    const auto* device = findDevice (devices, name);
    if (device == nullptr)
    {
        logSys ("Input device not found: " + name);
        return false;
    }

    logSys ("Calling openDevice for: \"" + name + "\" (identifier: " + device->identifier + ")");

    if (auto port = ports.openInput (device->identifier, *this))
    {
        input = std::move (port);
        input->start();
        inputName = name;
        // Starts the wait for the silent-input warning in timerCallback.
        inputOpenTime = now();
        logSys ("Input connected: " + name);
        return true;
    }

    logSys ("Failed to open input: " + name);
    return false;
}

void MidiEngine::closeInput()
{
    if (input == nullptr)
        return;

    // Stopped before the generation moves on, so that nothing the old port still delivers
    // can carry the new generation.
    input->stop();
    // Records still queued from the old port carry the old number: those tagged 3 are dropped by
    // drainInput once the counter reads 4.
    inputGeneration.fetch_add (1);
    input.reset();
    inputName.clear();
    logSys ("Input disconnected.");
    // The note-offs for these keys can no longer arrive through the closed port, so the keys would
    // otherwise stay held.
    clearHeldNotes();
    notifyHeldNotesChanged();
}

bool MidiEngine::openOutput (const juce::String& name)
{
    if (! initialised)
        return false;
    if (deviceOutput != nullptr && outputName == name)
        return true;

    closeOutput();

    const auto devices = ports.outputDevices();
    const auto* device = findDevice (devices, name);
    if (device == nullptr)
    {
        logSys ("Output device not found: " + name);
        return false;
    }

    // Opened into a local and swapped in under the lock, so a sender holding the lock finds either
    // no port or a complete one. The result is noted before the swap, because afterwards port
    // holds the previous, empty pointer.
    auto port = ports.openOutput (device->identifier);
    const bool opened = port != nullptr;
    {
        const juce::ScopedLock sl (outputLock);
        std::swap (deviceOutput, port);
    }

    if (opened)
    {
        outputName = name;
        logSys ("Output connected: " + name);
        return true;
    }

    logSys ("Failed to open output: " + name);
    return false;
}

void MidiEngine::closeOutput()
{
    if (deviceOutput == nullptr)
        return;
    {
        const juce::ScopedLock sl (outputLock);
        deviceOutput.reset();
    }
    outputName.clear();
    logSys ("Output disconnected.");
}

// Looks at input and output names alike. If "Keys" and "Keys 1" are taken, the result is "Keys 2".
// Once all suffixes up to 999 are taken, the base name is returned although it is in use.
juce::String MidiEngine::makeUniqueVirtualPortName (const juce::String& baseName)
{
    juce::StringArray taken;
    for (const auto& d : ports.inputDevices())
        taken.add (d.name);
    for (const auto& d : ports.outputDevices())
        taken.add (d.name);

    // The engine's own active port is not someone else's name: re-creating it keeps its name.
    if (virtualActive && virtualName.isNotEmpty())
        taken.removeString (virtualName);

    if (! taken.contains (baseName))
        return baseName;

    for (int i = 1; i <= 999; ++i)
    {
        const auto candidate = baseName + " " + juce::String (i);
        if (! taken.contains (candidate))
            return candidate;
    }
    return baseName;
}

bool MidiEngine::createVirtualOutput (const juce::String& baseName)
{
    // With a sink set, messages bypass the ports, so no virtual port is created.
    if (! initialised || outputSink)
        return false;

    // The engine's own name counts as free, so a repeated request usually yields the name already
    // in use and keeps the port open.
    const auto name = makeUniqueVirtualPortName (baseName);
    if (virtualActive && virtualName == name)
        return true;

    closeVirtualOutput();

    bool created;
    {
        const juce::ScopedLock sl (outputLock);
        // The port and its flag change together under the lock, as send and hasOutput read them
        // under it.
        virtualOutput = ports.openOwnVirtualOutput (name);
        created = virtualOutput != nullptr;
        virtualActive = created;
    }

    if (! created)
    {
        virtualUnsupported = true;
        logSys ("Failed to create virtual output: " + name);
        return false;
    }

    // Must precede refreshDeviceLists, which hides the engine's own port by this name.
    virtualName = name;
    logSys ("Virtual output created: " + name);
    refreshDeviceLists();
    listeners.call ([] (MidiEngineListener& l) { l.devicesChanged(); });
    return true;
}

void MidiEngine::closeVirtualOutput()
{
    // Remembered before the flag is cleared, so listeners hear of a change only if there was a
    // port to close.
    const bool wasActive = virtualActive;
    {
        const juce::ScopedLock sl (outputLock);
        virtualOutput.reset();
        virtualActive = false;
    }
    virtualName.clear();

    if (wasActive && initialised)
    {
        refreshDeviceLists();
        listeners.call ([] (MidiEngineListener& l) { l.devicesChanged(); });
    }
}

void MidiEngine::startVirtualOutput (const VirtualOutputSettings& settings)
{
    // The entry shows the requested name; the port itself may carry a number suffix.
    if (settings.enabled && createVirtualOutput (settings.name))
        logSys ("Virtual output auto-connected: '" + settings.name + "'");
}

//==============================================================================
void MidiEngine::setOutputSink (std::function<void (const juce::MidiMessage&)> sink)
{
    // An empty function hands sending back to the ports.
    outputSink = std::move (sink);
}

bool MidiEngine::hasOutput() const
{
    if (outputSink)
        return true;
    const juce::ScopedLock sl (outputLock);
    return deviceOutput != nullptr || virtualActive;
}

void MidiEngine::send (const juce::MidiMessage& message)
{
    // The sink replaces the ports. Without it the message goes to both the virtual and the device
    // output, as far as they are open, and with neither it is dropped silently.
    if (outputSink)
    {
        outputSink (message);
        return;
    }

    const juce::ScopedLock sl (outputLock);
    if (virtualActive && virtualOutput != nullptr)
        virtualOutput->sendMessageNow (message);
    if (deviceOutput != nullptr)
        deviceOutput->sendMessageNow (message);
}

// Notes outside 0..127 are never sent: the message factories would wrap them onto other keys.
void MidiEngine::sendNoteOn (int note, juce::uint8 velocity, int channel)
{
    if (isValidNote (note))
        send (juce::MidiMessage::noteOn (midiChannel (channel), note, velocity));
}

void MidiEngine::sendNoteOff (int note, juce::uint8 velocity, int channel)
{
    if (isValidNote (note))
        send (juce::MidiMessage::noteOff (midiChannel (channel), note, velocity));
}

void MidiEngine::sendController (int controller, int value, int channel)
{
    send (juce::MidiMessage::controllerEvent (midiChannel (channel), controller, value));
}

void MidiEngine::playChordNotes (const juce::Array<int>& notes, const juce::Array<juce::uint8>& velocities, bool legato)
{
    // An empty list leaves the sounding chord ringing; releaseChord is the call that ends it.
    if (! hasOutput() || notes.isEmpty())
        return;

    // Out-of-range notes leave the chord here, so they are neither sent nor remembered as sounding.
    juce::Array<int> chord;
    juce::Array<juce::uint8> chordVelocities;
    // Note and velocity are kept or dropped as a pair. Notes 60, 200, 64 with velocities 90, 80,
    // 70 become 60, 64 with 90, 70. A note without a velocity gets 64. If no note is valid, the
    // chord is empty and the code below just releases the old one.
    for (int i = 0; i < notes.size(); ++i)
    {
        if (! isValidNote (notes[i]))
            continue;
        chord.add (notes[i]);
        chordVelocities.add (i < velocities.size() ? velocities[i] : (juce::uint8) 64);
    }

    // Clamped here as well as in midiChannel, because the status bytes for the log need a value
    // that fits the low four bits: channel 2 gives 0x82 and 0x92.
    const int channel = juce::jlimit (0, 15, outputChannel);
    const auto noteOffStatus = (juce::uint8) (0x80 | channel);
    const auto noteOnStatus = (juce::uint8) (0x90 | channel);

    if (legato && ! soundingChord.isEmpty())
    {
        // Only the difference is sent. From 60, 64, 67 to 60, 65, 69, notes 64 and 67 are
        // released, 65 and 69 are struck, and 60 rings on. A caller that passes 60 and then 60, 64
        // thus adds 64 without striking 60 again.
        for (int note : soundingChord)
            if (! chord.contains (note))
            {
                sendNoteOff (note, 0, channel);
                logSentMessage (noteOffStatus, (juce::uint8) note, 0);
            }
        for (int i = 0; i < chord.size(); ++i)
            if (! soundingChord.contains (chord[i]))
            {
                sendNoteOn (chord[i], chordVelocities[i], channel);
                logSentMessage (noteOnStatus, (juce::uint8) chord[i], chordVelocities[i]);
            }
    }
    else
    {
        // All old notes end before the new ones start; the other way round, a note common to both
        // chords would be cut off by its own note-off. These note-offs are not logged.
        for (int note : soundingChord)
            sendNoteOff (note, 0, channel);
        for (int i = 0; i < chord.size(); ++i)
        {
            sendNoteOn (chord[i], chordVelocities[i], channel);
            logSentMessage (noteOnStatus, (juce::uint8) chord[i], chordVelocities[i]);
        }
    }

    soundingChord = chord;
}

void MidiEngine::releaseChord()
{
    // Without an output the chord stays remembered as sounding.
    if (! hasOutput() || soundingChord.isEmpty())
        return;

    const int channel = juce::jlimit (0, 15, outputChannel);
    for (int note : soundingChord)
    {
        sendNoteOff (note, 0, channel);
        logSentMessage ((juce::uint8) (0x80 | channel), (juce::uint8) note, 0);
    }
    soundingChord.clear();
}

void MidiEngine::sendStart()
{
    if (! hasOutput())
        return;

    const auto message = juce::MidiMessage::midiStart();
    send (message);
    transportStatus = "Running";
    notifyTransportChanged();
    addLogEntry ("Tx", monitorText (message), MidiLogCategory::Transport);
}

void MidiEngine::sendStop()
{
    if (! hasOutput())
        return;

    const auto message = juce::MidiMessage::midiStop();
    send (message);
    // The note-offs go out after the Stop message but are logged before it, because the Stop entry
    // is added last.
    releaseChord();
    transportStatus = "Stopped";
    notifyTransportChanged();
    addLogEntry ("Tx", monitorText (message), MidiLogCategory::Transport);
}

void MidiEngine::sendProgramChange()
{
    if (! hasOutput())
        return;

    const int channel = juce::jlimit (0, 15, outputChannel);
    // Bank select has to come before the program change, since receivers apply the bank when the
    // program change arrives. Roland mode sends 0 as the low byte, Yamaha mode sends bankLsb, and
    // GM sends no bank at all.
    if (pcMode == PCMode::Roland)
    {
        sendController (0, bankMsb, channel);
        sendController (32, 0, channel);
    }
    else if (pcMode == PCMode::Yamaha)
    {
        sendController (0, bankMsb, channel);
        sendController (32, bankLsb, channel);
    }
    send (juce::MidiMessage::programChange (midiChannel (channel), program));

    // Programs are stored as 0 to 127 and logged as 1 to 128.
    addLogEntry ("Tx",
                 "PC | mode=" + modeName (pcMode) + " bank=" + juce::String (bankMsb) + "/" + juce::String (bankLsb)
                     + " prog=" + juce::String (program + 1),
                 MidiLogCategory::Other);
}

void MidiEngine::nextProgram()
{
    // GM wraps from 127 to 0. The other modes carry into the bank: bank 5, program 127 goes to
    // bank 6, program 0. In bank 127 the bank stays and the program still returns to 0. The new
    // position is kept even when there is no output to send it to.
    if (pcMode == PCMode::GM)
        program = (program + 1) % 128;
    else if (++program >= 128)
    {
        program = 0;
        bankMsb = juce::jmin (bankMsb + 1, 127);
    }
    sendProgramChange();
}

void MidiEngine::previousProgram()
{
    // Adding 127 steps back by one without going negative: 0 becomes 127. In the other modes,
    // program 0 of bank 5 goes to program 127 of bank 4, and program 0 of bank 0 goes to program
    // 127 of bank 0.
    if (pcMode == PCMode::GM)
        program = (program + 127) % 128;
    else if (--program < 0)
    {
        program = 127;
        bankMsb = juce::jmax (bankMsb - 1, 0);
    }
    sendProgramChange();
}

// The setters just store; the value goes out with the next program change.
void MidiEngine::setBankMsb (int value) { bankMsb = juce::jlimit (0, 127, value); }
void MidiEngine::setBankLsb (int value) { bankLsb = juce::jlimit (0, 127, value); }
void MidiEngine::setProgramChangeMode (PCMode mode) { pcMode = mode; }

//==============================================================================
void MidiEngine::addListener (MidiEngineListener* listener) { listeners.add (listener); }
void MidiEngine::removeListener (MidiEngineListener* listener) { listeners.remove (listener); }

void MidiEngine::notifyHeldNotesChanged()
{
    listeners.call ([] (MidiEngineListener& l) { l.heldNotesChanged(); });
}

void MidiEngine::notifyTransportChanged()
{
    listeners.call ([] (MidiEngineListener& l) { l.transportChanged(); });
}

void MidiEngine::clearHeldNotes()
{
    // Calls no listener, so callers follow it with notifyHeldNotesChanged.
    heldNotes.fill ({});
}

//==============================================================================
// MIDI input thread: count, tag, hand over, return. No lock, no listener, no log, no allocation.
void MidiEngine::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    // fetch_add returns the count before this message, so the first callback sees 0. The flag
    // travels with the record because logging has to wait for the message thread.
    const bool first = callbackCount.fetch_add (1) == 0;
    // Without a signal nothing would wake drainInput, so the message is counted but not queued.
    if (inputSignal == nullptr)
        return;

    const int generation = inputGeneration.load();
    // Stamped on arrival, so a busy message thread does not distort the clock tempo worked out
    // from these times. The test clock does not apply here.
    const double received = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    inputQueue->push (message.getRawData(), message.getRawDataSize(), generation, received, first);
    inputSignal->raise();
}

int MidiEngine::getDroppedInputCount() const noexcept
{
    return inputQueue->droppedCount();
}

void MidiEngine::drainInput()
{
    const auto token = lifetimeToken; // a listener may destroy the engine while we are here
    MidiInputQueue::Record record;

    for (int handled = 0; handled < maxRecordsPerDrain; ++handled)
    {
        // The token is tested before the queue, because the queue is a member and is gone once the
        // engine is.
        if (! token->alive.load() || ! inputQueue->pop (record))
            return;

        // Records are taken out and dropped, so the queue still empties during shutdown.
        if (shuttingDown.load())
            continue;

        if (record.firstCallback)
        {
            logSys (juce::String (juce::CharPointer_UTF8 ("MIDI callback active \xe2\x80\x94 receiving messages.")));
            // Logging calls listeners, so the engine has to be checked again before its members
            // are read.
            if (! token->alive.load())
                return;
        }

        if (record.generation != inputGeneration.load() || record.size <= 0)
            continue; // from an input that has since been closed

        processIncomingMessage (juce::MidiMessage (record.bytes.data(), record.size), record.time);
        if (! token->alive.load())
            return;
    }

    // Leave the rest for the next round, so a flood cannot starve the message thread.
    if (! inputQueue->isEmpty())
        inputSignal->raise();
}

void MidiEngine::processIncomingMessage (const juce::MidiMessage& message, double time)
{
    const int size = message.getRawDataSize();
    if (size <= 0)
        return;

    // Decoded from the bytes present, so a short message reads zeros, never past its end.
    const auto* data = message.getRawData();
    const juce::uint8 status = data[0];
    const int data1 = size > 1 ? data[1] : 0;
    const int data2 = size > 2 ? data[2] : 0;
    const auto type = hc_midi_status_type (status);
    const int channel = (status & 0x0F) + 1;
    // inputChannel counts from 0 and channel from 1, so a setting of 2 accepts channel 3. The
    // filter covers notes only: controllers and pitch bend are taken from any channel, and refused
    // notes still reach the log.
    const bool channelAccepted = inputChannel == -1 || channel == inputChannel + 1;

    int category = MidiLogCategory::Other;

    if (status == 0xF8)
    {
        ++clockCount;
        // The first tick has no predecessor, and two ticks with the same time stamp would divide
        // by zero.
        if (lastClockTime > 0.0 && time - lastClockTime > 0.0)
        {
            // There are 24 clocks to a quarter note. Ticks 1/48 s apart make a quarter note of 0.5
            // s, which is 120 BPM.
            const double instant = 60.0 / ((time - lastClockTime) * 24.0);
            // The first measurement is taken as it is; later ones are smoothed to even out jitter.
            // A tempo of 100 with a new reading of 120 moves to 85 + 18 = 103.
            bpm = bpm == 0.0 ? instant : bpm * 0.85 + instant * 0.15;
        }
        lastClockTime = time;
        notifyTransportChanged();
        category = MidiLogCategory::Clock;
    }
    else if (status == 0xFA)
    {
        // Start counts from zero again, while Continue below keeps the count.
        clockCount = 0;
        transportStatus = "Running";
        notifyTransportChanged();
        category = MidiLogCategory::Transport;
    }
    else if (status == 0xFB)
    {
        transportStatus = "Continuing";
        notifyTransportChanged();
        category = MidiLogCategory::Transport;
    }
    else if (status == 0xFC)
    {
        transportStatus = "Stopped";
        notifyTransportChanged();
        category = MidiLogCategory::Transport;
    }
    else if (status == 0xF2)
    {
        // Two 7-bit halves, low one first: bytes 16 and 1 give 16 + 128 = 144.
        songPosition = data1 + 128 * data2;
        notifyTransportChanged();
        category = MidiLogCategory::SongPosition;
    }
    else if (type == 0x90 && data2 > 0)
    {
        if (channelAccepted && isValidNote (data1))
        {
            // Stored before the listeners are called, so they can read the new state from
            // heldNotes.
            heldNotes[(size_t) data1] = { true, (juce::uint8) data2 };
            notifyHeldNotesChanged();
            listeners.call ([&] (MidiEngineListener& l) { l.noteOnReceived (data1, (juce::uint8) data2); });
        }
        category = MidiLogCategory::Note;
    }
    else if (type == 0x80 || type == 0x90)
    {
        // A 0x90 message gets this far only with velocity 0, which MIDI defines as a note-off.
        if (channelAccepted && isValidNote (data1))
        {
            heldNotes[(size_t) data1] = {};
            notifyHeldNotesChanged();
            listeners.call ([&] (MidiEngineListener& l) { l.noteOffReceived (data1); });
        }
        category = MidiLogCategory::Note;
    }
    else if (type == 0xB0)
    {
        if (data1 == 1)
        {
            modWheel = data2;
            listeners.call ([&] (MidiEngineListener& l) { l.modWheelChanged (data2); });
        }
        else if (data1 == 120 || data1 == 123)
        {
            // The controller is still stored and reported below, so listeners receive
            // controllerChanged after allNotesOffReceived.
            clearHeldNotes();
            notifyHeldNotesChanged();
            listeners.call ([] (MidiEngineListener& l) { l.allNotesOffReceived(); });
        }
        const auto name = midiCcName (data1);
        // One entry per controller number, holding the latest value whichever channel it came
        // from.
        ccEntries[data1] = { data1, data2, name };
        listeners.call ([&] (MidiEngineListener& l) { l.controllerChanged (data1, data2, name); });
        category = MidiLogCategory::CC;
    }
    else if (type == 0xE0)
    {
        // Built like the song position, low half first: bytes 0 and 64 give 8192, the centre.
        pitchBend = data1 + 128 * data2;
        listeners.call ([this] (MidiEngineListener& l) { l.pitchBendChanged (pitchBend); });
        category = MidiLogCategory::PitchBend;
    }

    addLogEntry ("Rx", monitorText (message), category);
}

//==============================================================================
void MidiEngine::timerCallback()
{
    if (! initialised || shuttingDown.load())
        return;

    // Without the engine's own virtual port, which would otherwise count as a second input.
    const auto in = ports.externalInputDevices();
    const auto out = ports.outputDevices();
    const auto newIn = listedNames (in);
    const auto newOut = listedNames (out);

    // Ports are closed or auto-connected only when a list differs from the last one seen;
    // otherwise the tick goes straight to the silence check.
    if (newIn != inputNames || newOut != outputNames)
    {
        if (input != nullptr && ! newIn.contains (inputName))
        {
            closeInput();
            logSys ("Input disconnected (device removed).");
        }

        if (autoConnectInput)
        {
            // Auto-connect acts only when there is exactly one candidate, so it does not have to
            // choose between devices.
            if (in.size() == 1 && input == nullptr)
            {
                if (! in[0].name.equalsIgnoreCase (virtualName))
                    openInput (in[0].name);
            }
            else if (input == nullptr && in.size() > 1 && ! multipleInputsLogged)
            {
                // Set once and kept, so later device changes do not repeat the message.
                multipleInputsLogged = true;
                logSys (juce::String (juce::CharPointer_UTF8 (
                    "Multiple MIDI inputs available \xe2\x80\x94 auto-connect skipped; select one in the MIDI tab.")));
            }
        }

        // Read after the input step above, so an input opened in this same tick also counts in the
        // feedback check below.
        const juce::String openInputName = input != nullptr ? inputName : juce::String();

        {
            // closeOutput and openOutput take this lock again, which works because a JUCE
            // CriticalSection is re-entrant.
            const juce::ScopedLock sl (outputLock);
            if (deviceOutput != nullptr && ! newOut.contains (outputName))
            {
                closeOutput();
                logSys ("Output disconnected (device removed).");
            }
            if (autoConnectOutput && out.size() == 1 && deviceOutput == nullptr && ! virtualActive)
            {
                if (openInputName.isNotEmpty() && openInputName.equalsIgnoreCase (out[0].name))
                    logSys ("Skipped auto-connect: output matches the input device (prevents MIDI thru feedback loop).");
                else
                    openOutput (out[0].name);
            }
        }

        // Stored before the listeners run, so they read the new lists.
        inputNames = newIn;
        outputNames = newOut;
        listeners.call ([] (MidiEngineListener& l) { l.devicesChanged(); });
    }

    // The count covers the engine's whole life, not just this input: once any message has arrived,
    // the warning no longer appears.
    if (input != nullptr && callbackCount.load() == 0 && inputOpenTime > 0.0)
    {
        const double seconds = now() - inputOpenTime;
        if (seconds > silentInputWarningSeconds)
        {
            logSys ("WARNING: Input port open for " + juce::String (seconds, 1)
                    + "s but zero callbacks received. Check macOS MIDI permissions or device driver.");
            // A negative time switches the check off, so the warning comes at most once for each
            // opened input.
            inputOpenTime = -1.0;
        }
    }
}

//==============================================================================
void MidiEngine::addLogEntry (const juce::String& tag, const juce::String& text, int category)
{
    // A category without an entry is logged; only an explicit false suppresses it. Suppressed
    // entries are not stored, so enabling the category later does not bring them back.
    const auto it = logCategories.find (category);
    if (it != logCategories.end() && ! it->second)
        return;

    MidiLogEntry entry { tag, text, category, now() - startTime };
    log.add (entry);
    if (log.size() > maxLogEntries)
        log.removeRange (0, log.size() - maxLogEntries);

    // Listeners get the local entry, which stays valid even if a listener adds to the log and so
    // moves or trims the stored ones.
    listeners.call ([&entry] (MidiEngineListener& l) { l.logEntryAdded (entry); });
}

void MidiEngine::logSentMessage (juce::uint8 status, juce::uint8 data1, juce::uint8 data2)
{
    // Builds a message for its text alone; nothing is sent here, so callers send separately.
    addLogEntry ("Tx", monitorText (juce::MidiMessage (status, data1, data2)), MidiLogCategory::Note);
}

juce::String MidiEngine::formatMonitorLine (const juce::MidiMessage& message)
{
    // The namespace is spelled out because this member hides the free function of the same name.
    return qel_chords::formatMonitorLine (message.getRawData(), message.getRawDataSize());
}

juce::String MidiEngine::formatRawMonitorLine (const juce::MidiMessage& message)
{
    return qel_chords::formatRawMonitorLine (message.getRawData(), message.getRawDataSize());
}

juce::String MidiEngine::monitorText (const juce::MidiMessage& message) const
{
    // The form is chosen when an entry is written, so switching hexDisplay leaves older entries as
    // they are.
    return hexDisplay ? formatRawMonitorLine (message) : formatMonitorLine (message);
}
} // namespace qel_chords

#pragma once

#include "plugin/SequencerSnapshot.h"
#include "sound/SynthCore.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace qel::plugin
{
// One incoming host note at its sample offset within the block.
struct SequencerEvent
{
    enum Kind : std::uint8_t
    {
        noteOn = 0,
        noteOff = 1,
        allNotesOff = 2
    };
    std::uint8_t kind = noteOn;
    std::uint8_t note = 0;
    std::int32_t offset = 0;
};

// Voice leading handed from the interface to the sequencer.
struct VoicingSyncMessage
{
    enum Kind : std::uint8_t
    {
        played = 0, // the interface just played a chord: apply now
        refresh = 1 // periodic: apply only when the interface has seen every result
    };
    std::uint8_t kind = refresh;
    HcVoicing voicing {};
    std::uint8_t root = 255;   // pitch class, 255 none
    std::int8_t octave = -1;   // -1 none
    std::int32_t sequence = 0; // played: the new voicing number; refresh: results consumed
};

// One chord the sequencer made, for the interface to show.
struct ChordResult
{
    HcChordifyEvent event {};
    std::int32_t sequence = 0; // the voicing number in force when it was made
    // The host let go of the keys of a chord the interface has since taken over; the event is
    // a chord-off of no key.
    bool releasesInterfaceChord = false;
};

struct StrumSlot
{
    std::int64_t dueSample = 0; // on the sequencer's sample clock
    std::int16_t note = 0;
    std::uint8_t velocity = 0;
};

// Single producer, single consumer; holds at most N - 1 entries and drops what does not fit.
template <typename T, int N>
class SequencerRing
{
public:
    SequencerRing() = default;
    explicit SequencerRing (const T& fill) noexcept { slots.fill (fill); }

    bool push (const T& value) noexcept
    {
        const int w = write.load (std::memory_order_relaxed);
        const int next = (w + 1) % N;
        if (next == read.load (std::memory_order_acquire))
            return false;
        slots[(size_t) w] = value;
        write.store (next, std::memory_order_release);
        return true;
    }

    bool pop (T& value) noexcept
    {
        const int r = read.load (std::memory_order_relaxed);
        if (r == write.load (std::memory_order_acquire))
            return false;
        value = slots[(size_t) r];
        read.store ((r + 1) % N, std::memory_order_release);
        return true;
    }

private:
    alignas (64) std::atomic<int> write { 0 };
    alignas (64) std::atomic<int> read { 0 };
    alignas (64) std::array<T, N> slots {};
};

// Turns the host's notes into chords on the audio thread, sample-accurately: each event goes
// through the chordify core at its offset, chords start at once or strummed note by note at
// their own samples (across blocks), sound through SynthCore's audio-thread entry points and
// go out as note messages into the block's MIDI.
//
// Threads: the constructor, publishSettings, setVoicing, refreshVoicing, popResult and
// getMessageSequence on the message thread; everything else on the audio thread. Between
// them only the triple-buffered snapshot and the two rings.
class RealtimeChordify final : public qel_chords::SynthSequencer
{
public:
    static constexpr int maxEvents = 256;
    static constexpr int ringSize = 64;
    static constexpr int maxStrumNotes = HC_MAX_VOICING_NOTES;

    RealtimeChordify (qel_chords::SynthCore* synth, std::uint32_t seed) noexcept;

    // Message thread
    void publishSettings (const SequencerSnapshot& snapshot) noexcept;
    void setVoicing (const HcVoicing& voicing, std::uint8_t root, std::int8_t octave) noexcept;
    void refreshVoicing (const HcVoicing& voicing, std::uint8_t root, std::int8_t octave, std::int32_t consumed) noexcept;
    bool popResult (ChordResult& result) noexcept { return resultRing.pop (result); }
    std::int32_t getMessageSequence() const noexcept { return messageSequence; }

    // Audio thread, in call order within a block. The events of a block that no render took
    // stay for the next one, at its start.
    void prepare (double newSampleRate) noexcept;
    void beginBlock (juce::MidiBuffer* output) noexcept;
    bool hasSettings() const noexcept { return hasSnapshot; }
    void pushEvent (const SequencerEvent& event) noexcept;
    void trackOutgoingNote (const juce::MidiMessage& message) noexcept;
    void render (qel_chords::SynthEngine& engine, float** channels, int numChannels, int numSamples, double rate) override;

    // Audio thread: what the block holds so far.
    int getEventCount() const noexcept { return eventCount; }
    const SequencerEvent& getEvent (int index) const noexcept { return events[(size_t) index]; }
    const SequencerSnapshot& currentSettings() const noexcept { return snapshot(); }
    double getSampleRate() const noexcept { return sampleRate; }
    std::int64_t getSampleClock() const noexcept { return sampleClock; }

private:
    static constexpr std::int32_t freshFlag = 4;

    void takeSnapshot() noexcept;
    void applyVoicingMessages() noexcept;
    void handleSequencerOutput (const HcChordifyEvent& event, int offset) noexcept;
    void fireDueStrumNotes (int offset) noexcept;
    void reportInterfaceChordReleased (int key) noexcept;
    void startNotes (const std::int16_t* notes, const std::uint8_t* velocities, int count, bool legato, int offset) noexcept;
    void allNotesOff (int offset) noexcept;
    void clearStrum() noexcept { strumCount = strumNext = 0; }
    const SequencerSnapshot& snapshot() const noexcept { return snapshots[(size_t) readSlot]; }

    qel_chords::SynthCore* synth;
    std::array<SequencerSnapshot, 3> snapshots;
    alignas (64) std::atomic<std::int32_t> latestSlot { 1 };
    alignas (64) std::int32_t writeSlot = 0;
    alignas (64) std::int32_t readSlot = 2;
    bool hasSnapshot = false;
    SequencerRing<VoicingSyncMessage, ringSize> voicingRing;
    SequencerRing<ChordResult, ringSize> resultRing;
    alignas (64) std::int32_t messageSequence = 0;
    alignas (64) std::int32_t currentSequence = 0;
    std::int32_t resultsPushed = 0;
    bool interfaceTookHeldChord = false;
    HcChordifyState state;
    double sampleRate = 44100.0;
    std::int64_t sampleClock = 0;
    juce::MidiBuffer* output = nullptr;
    std::array<SequencerEvent, maxEvents> events {};
    int eventCount = 0;
    std::array<StrumSlot, maxStrumNotes> strum {};
    int strumCount = 0;
    int strumNext = 0;
    std::uint8_t heldOut[128] {};
    std::uint8_t heldChannel[128] {};
    std::uint8_t ownedOut[128] {};
};
} // namespace qel::plugin

// The processor's audio side: preparing, the interface's MIDI on its way to the host, and the
// host's block.
#include "plugin/QelChordsAudioProcessor.h"
#include "plugin/RealtimeChordify.h"

#include "sound/SynthCore.h"

#include <algorithm>

namespace qel::plugin
{
namespace
{
// What one block can put out: the sequencer's 256 events, each changing a chord of 16 notes
// (16 note-ons, 16 note-offs, once every note the interface left held), a thru copy of each
// and a full interface ring; each message of 3 bytes costs 9 in a MidiBuffer. JUCE's VST3
// wrapper reserves far less for the buffer the swap takes back.
constexpr int maxBlockMessages = RealtimeChordify::maxEvents * (2 * HC_MAX_VOICING_NOTES + 1) + 128
                                 + QelChordsAudioProcessor::uiMidiRingSize - 1;
constexpr size_t outputMidiBytes = (size_t) maxBlockMessages * (sizeof (int32_t) + sizeof (uint16_t) + 3);

bool isOn (const std::atomic<float>* value) noexcept { return value != nullptr && value->load (std::memory_order_relaxed) >= 0.5f; }
} // namespace

void QelChordsAudioProcessor::prepareToPlay (double sampleRate, int)
{
    synthCore->prepare ((float) sampleRate);
    if (sequencer != nullptr)
        sequencer->prepare (sampleRate);
    outputMidi.ensureSize (outputMidiBytes);
}

void QelChordsAudioProcessor::releaseResources()
{
    // Hosts call this from a thread of their own, and the command ring has one producer (the
    // message thread): the release waits for the next block instead.
    releasePending.store (true);
    uiMidiRead.store (uiMidiWrite.load (std::memory_order_acquire), std::memory_order_release);
}

void QelChordsAudioProcessor::queueOutgoingMidi (const juce::MidiMessage& message)
{
    const int w = uiMidiWrite.load (std::memory_order_relaxed);
    const int next = (w + 1) % uiMidiRingSize;
    if (next == uiMidiRead.load (std::memory_order_acquire))
        return; // full: the message is lost
    uiMidiRing[(size_t) w] = message;
    uiMidiWrite.store (next, std::memory_order_release);
}

void QelChordsAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    if (releasePending.exchange (false))
        synthCore->allNotesOffNow();

    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            if (const auto bpm = position->getBpm())
                synthCore->setTempo ((float) *bpm);

    const bool chordify = isOn (chordifyOn);
    const bool thru = isOn (midiThru);

    // The swap left us the host's buffer of the previous block: it grows once to our size.
    outputMidi.clear();
    outputMidi.ensureSize (outputMidiBytes);
    if (sequencer != nullptr)
        sequencer->beginBlock (&outputMidi);

    const bool realtime = chordify && sequencer != nullptr && sequencer->hasSettings();
    if (wasRealtime && ! realtime && sequencer != nullptr)
        sequencer->pushEvent ({ SequencerEvent::allNotesOff, 0, 0 });
    wasRealtime = realtime;

    const int lastOffset = std::max (0, buffer.getNumSamples() - 1);
    for (const auto event : midi)
    {
        // The host reads only offsets inside the block, thru included.
        const int offset = std::clamp (event.samplePosition, 0, lastOffset);
        if (realtime && event.numBytes >= 3)
        {
            // Read in place: a MidiMessage of a long system-exclusive event would allocate.
            const int type = event.data[0] & 0xf0;
            const auto note = (uint8_t) (event.data[1] & 0x7f);
            if (type == 0x90 && event.data[2] != 0)
                sequencer->pushEvent ({ SequencerEvent::noteOn, note, offset });
            else if (type == 0xb0 && event.data[1] == 123)
                sequencer->pushEvent ({ SequencerEvent::allNotesOff, 0, offset });
            else if (type == 0x80 || type == 0x90)
                sequencer->pushEvent ({ SequencerEvent::noteOff, note, offset });
        }
        if (thru)
            outputMidi.addEvent (event.data, event.numBytes, offset);
    }

    // What the interface sent since the last block, at its start.
    int r = uiMidiRead.load (std::memory_order_relaxed);
    const int end = uiMidiWrite.load (std::memory_order_acquire);
    while (r != end)
    {
        const auto& m = uiMidiRing[(size_t) r];
        outputMidi.addEvent (m.getRawData(), m.getRawDataSize(), 0);
        if (sequencer != nullptr)
            sequencer->trackOutgoingNote (m);
        r = (r + 1) % uiMidiRingSize;
    }
    uiMidiRead.store (r, std::memory_order_release);

    synthCore->render (const_cast<float**> (buffer.getArrayOfWritePointers()), buffer.getNumChannels(), buffer.getNumSamples());
    midi.swapWith (outputMidi);
}
} // namespace qel::plugin

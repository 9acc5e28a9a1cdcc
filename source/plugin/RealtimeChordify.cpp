/*
 * Splits the rendering of a block at host events and due strum notes, so that chord changes land
 * on their own samples. beginBlock takes the newest settings and the interface's voicings,
 * pushEvent and trackOutgoingNote add the block's notes, and render runs the events through the
 * chordify core and renders the audio between them. Chords reach the synth whole, but the MIDI
 * output as the difference from heldOut, the notes still on at the host; ownedOut marks those the
 * sequencer answers for. Results go back through resultRing, and their count decides whether a
 * refreshed voicing is still current.
 */
#include "plugin/RealtimeChordify.h"

#include <algorithm>
#include <cmath>

namespace qel::plugin
{
RealtimeChordify::RealtimeChordify (qel_chords::SynthCore* synthCore, std::uint32_t seed) noexcept : synth (synthCore)
{
    hc_chordify_state_init (&state, seed);
}

// ---------------------------------------------------------------------------------------------
// Message thread

void RealtimeChordify::publishSettings (const SequencerSnapshot& s) noexcept
{
    snapshots[(size_t) writeSlot] = s;
    // The finished slot is traded for the one in latestSlot, so neither thread touches a slot the
    // other is using. From the start, slot 0 goes out as 0 | 4 = 4 and slot 1 comes back; if
    // nobody took slot 0, the next publish gets it back and later overwrites it.
    const auto previous = latestSlot.exchange (writeSlot | freshFlag, std::memory_order_acq_rel);
    writeSlot = previous & 3;
}

void RealtimeChordify::setVoicing (const HcVoicing& voicing, std::uint8_t root, std::int8_t octave) noexcept
{
    // The number is used even when the ring drops the message: results made before it stay
    // hidden until a later one gets through.
    ++messageSequence;
    voicingRing.push ({ VoicingSyncMessage::played, voicing, root, octave, messageSequence });
}

void RealtimeChordify::refreshVoicing (const HcVoicing& voicing, std::uint8_t root, std::int8_t octave, std::int32_t consumed) noexcept
{
    // A refresh leaves messageSequence alone; its sequence field carries the count of results
    // consumed instead.
    voicingRing.push ({ VoicingSyncMessage::refresh, voicing, root, octave, consumed });
}

// ---------------------------------------------------------------------------------------------
// Audio thread

void RealtimeChordify::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    // Due times were worked out at the old rate, so a waiting strum is dropped. heldOut stays, so
    // notes still on can be ended later.
    clearStrum();
    eventCount = 0;
}

void RealtimeChordify::beginBlock (juce::MidiBuffer* out) noexcept
{
    // Set before the voicing messages are applied, because a played chord writes note-offs into
    // it.
    output = out;
    // Render empties the list; what is left came with a call that rendered nothing (some hosts
    // send events in calls of 0 samples), and it plays at this block's first sample.
    for (int i = 0; i < eventCount; ++i)
        events[(size_t) i].offset = 0;
    takeSnapshot();
    applyVoicingMessages();
}

void RealtimeChordify::takeSnapshot() noexcept
{
    // Without this test the exchange would swap an older slot back in. The relaxed load is enough,
    // as the exchange below does the synchronising.
    if ((latestSlot.load (std::memory_order_relaxed) & freshFlag) == 0)
        return;
    const auto previous = latestSlot.exchange (readSlot, std::memory_order_acq_rel);
    readSlot = previous & 3;
    hasSnapshot = true;
}

void RealtimeChordify::applyVoicingMessages() noexcept
{
    VoicingSyncMessage m;
    while (voicingRing.pop (m))
    {
        if (m.kind == VoicingSyncMessage::played)
        {
            currentSequence = m.sequence;
            // The interface's chord now stands for the host's held keys: their release ends it.
            interfaceTookHeldChord = state.keysDown > 0;
            clearStrum();
            allNotesOff (0);
            hc_chordify_clear_sounding (&state);
            hc_chordify_set_last_voicing (&state, &m.voicing, m.root, m.octave);
        }
        else if (m.sequence == resultsPushed)
        {
            // An unequal count means the interface has not yet seen a newer chord made here, and
            // its older voicing would replace that chord's.
            hc_chordify_set_last_voicing (&state, &m.voicing, m.root, m.octave);
        }
    }
}

void RealtimeChordify::pushEvent (const SequencerEvent& event) noexcept
{
    if (eventCount < maxEvents)
        events[(size_t) eventCount++] = event;
}

void RealtimeChordify::trackOutgoingNote (const juce::MidiMessage& m) noexcept
{
    if (! (m.isNoteOn (true) || m.isNoteOff (true)))
        return;
    const int n = m.getNoteNumber();
    if (n < 0 || n > 127)
        return;
    // A note-on of velocity 0 counts as a release. The note is now the interface's, so allNotesOff
    // leaves it alone, while the next startNotes may still end it.
    heldOut[n] = m.isNoteOn (false) ? 1 : 0;
    heldChannel[n] = (std::uint8_t) m.getChannel();
    ownedOut[n] = 0;
}

void RealtimeChordify::render (qel_chords::SynthEngine& engine, float** channels, int numChannels, int numSamples, double rate)
{
    if (rate > 0.0)
        sampleRate = rate;
    engine.drainCommands();

    const auto& settings = snapshot().settings;
    int p = 0;
    int i = 0;
    while (p < numSamples)
    {
        fireDueStrumNotes (p);
        while (i < eventCount && events[(size_t) i].offset <= p)
        {
            const auto& e = events[(size_t) i];
            HcChordifyEvent out;
            if (e.kind == SequencerEvent::noteOn)
                hc_chordify_key_down (&state, &settings, e.note, &out);
            else if (e.kind == SequencerEvent::noteOff)
                hc_chordify_key_up (&state, &settings, e.note, &out);
            else
                hc_chordify_all_off (&state, &out);
            handleSequencerOutput (out, p);
            if (e.kind != SequencerEvent::noteOn)
                reportInterfaceChordReleased (e.note);
            ++i;
        }

        // The piece ends at the nearest of block end, next event and next strum note: with 512
        // samples, an event at 100 and a strum note due at 40, it ends at 40. The p + 1 floor
        // keeps the loop moving.
        int q = numSamples;
        if (i < eventCount)
            q = std::min (numSamples, std::max (p + 1, (int) events[(size_t) i].offset));
        if (strumNext < strumCount)
        {
            const auto due = strum[(size_t) strumNext].dueSample - sampleClock;
            q = (int) std::min<std::int64_t> (q, std::max<std::int64_t> (p + 1, due));
        }

        float* piece[2] = { channels[0] + p, numChannels >= 2 ? channels[1] + p : nullptr };
        engine.render (piece, numChannels >= 2 ? 2 : 1, q - p);
        p = q;
    }

    // Advanced after the loop, since strum times inside the block are compared with sampleClock +
    // p.
    sampleClock += numSamples;
    eventCount = 0;
    output = nullptr;
}

void RealtimeChordify::handleSequencerOutput (const HcChordifyEvent& event, int p) noexcept
{
    if (event.type == HC_CHORDIFY_NOTHING)
    {
        // A tagged event is reported even when no chord changes, and a running strum goes on. A
        // result the full ring refuses is not counted, as the interface can never consume it.
        if (event.tag != HC_NO_TAG && resultRing.push ({ event, currentSequence }))
            ++resultsPushed;
        return;
    }

    clearStrum();
    const auto& s = snapshot();
    if (event.type == HC_CHORDIFY_CHORD_ON)
        interfaceTookHeldChord = false;
    if (event.type == HC_CHORDIFY_CHORD_OFF)
    {
        synth->allNotesOffNow();
        allNotesOff (p);
    }
    else if (event.type == HC_CHORDIFY_CHORD_ON)
    {
        const int count = std::min<int> (event.noteCount, maxStrumNotes);
        if (s.settings.strumEnabled != 0 && s.settings.strum.spread != 0 && count > 1)
        {
            for (int j = 0; j < count; ++j)
            {
                const auto& n = event.notes[j];
                // Offsets are milliseconds: 30 ms at 48000 Hz is 1440 samples, so with the clock
                // at 10000 and p at 100 the note is due at 11540, possibly blocks later.
                const auto delay = std::llround ((double) n.offset * sampleRate / 1000.0);
                strum[(size_t) j] = { sampleClock + p + delay, n.note, n.velocity };
            }
            strumCount = count;
            strumNext = 0;
            fireDueStrumNotes (p);
        }
        else
        {
            std::int16_t notes[maxStrumNotes];
            std::uint8_t velocities[maxStrumNotes];
            for (int j = 0; j < count; ++j)
            {
                notes[j] = event.notes[j].note;
                velocities[j] = event.notes[j].velocity;
            }
            startNotes (notes, velocities, count, s.legato != 0, p);
        }
    }

    if (resultRing.push ({ event, currentSequence }))
        ++resultsPushed;
}

// The host let go of the last key that held a chord the interface has since replaced (a
// re-voicing, another key): the sequencer has no chord to end, so the interface is told to end
// its own, as a released key ends the palette's chord in the program.
void RealtimeChordify::reportInterfaceChordReleased (int key) noexcept
{
    if (! interfaceTookHeldChord || state.keysDown != 0)
        return;
    interfaceTookHeldChord = false;
    HcChordifyEvent off;
    hc_chordify_event_clear (&off, key);
    off.type = HC_CHORDIFY_CHORD_OFF;
    if (resultRing.push ({ off, currentSequence, true }))
        ++resultsPushed;
}

void RealtimeChordify::fireDueStrumNotes (int p) noexcept
{
    if (strumCount == 0)
        return;
    const int from = strumNext;
    // Slots are taken in order, so one placed behind a later due time waits for it.
    while (strumNext < strumCount && strum[(size_t) strumNext].dueSample <= sampleClock + p)
        ++strumNext;
    if (strumNext != from)
    {
        std::int16_t notes[maxStrumNotes];
        std::uint8_t velocities[maxStrumNotes];
        // The chord so far is sent again from its first note, as 60, then 60 and 64. Legato is
        // forced on, or each new note would cut and restart the earlier ones.
        for (int j = 0; j < strumNext; ++j)
        {
            notes[j] = strum[(size_t) j].note;
            velocities[j] = strum[(size_t) j].velocity;
        }
        startNotes (notes, velocities, strumNext, true, p);
    }
    if (strumNext >= strumCount)
        clearStrum();
}

// Gives the synth the full chord and the host the changes. With 60, 64, 67 held and 60, 65, 69
// asked for, legato ends 64 and 67 and starts 65 and 69; without it 60 is ended and struck again
// as well.
void RealtimeChordify::startNotes (const std::int16_t* notes, const std::uint8_t* velocities, int count, bool legato, int p) noexcept
{
    int synthNotes[maxStrumNotes];
    float synthVelocities[maxStrumNotes];
    count = std::min (count, maxStrumNotes);
    for (int j = 0; j < count; ++j)
    {
        synthNotes[j] = notes[j];
        synthVelocities[j] = (float) velocities[j] / 127.0f;
    }
    synth->playChordNow (synthNotes, synthVelocities, count, legato, true);

    if (output == nullptr)
        return;
    const int channel = std::clamp<int> (snapshot().midiChannel, 0, 15) + 1;

    for (int n = 0; n < 128; ++n)
    {
        if (heldOut[n] == 0)
            continue;
        if (legato && std::find (notes, notes + count, (std::int16_t) n) != notes + count)
            continue;
        // The note-off uses the channel the note began on, which may differ from the current
        // setting.
        output->addEvent (juce::MidiMessage::noteOff (heldChannel[n], n, (juce::uint8) 0), p);
        heldOut[n] = 0;
        ownedOut[n] = 0;
    }
    for (int j = 0; j < count; ++j)
    {
        const int n = notes[j];
        if (n < 0 || n > 127)
            continue;
        // Skips notes kept by legato and a pitch listed twice, so a note-on is not doubled.
        if (heldOut[n] == 0)
        {
            output->addEvent (juce::MidiMessage::noteOn (channel, n, velocities[j]), p);
            heldOut[n] = 1;
            heldChannel[n] = (std::uint8_t) channel;
        }
        // Also claims a kept note that the interface started, so the sequencer's chord-off will
        // end it.
        ownedOut[n] = 1;
    }
}

void RealtimeChordify::allNotesOff (int p) noexcept
{
    for (int n = 0; n < 128; ++n)
    {
        if (heldOut[n] == 0 || ownedOut[n] == 0)
            continue;
        if (output != nullptr)
            output->addEvent (juce::MidiMessage::noteOff (heldChannel[n], n, (juce::uint8) 0), p);
        // Cleared even when there is no output to write the note-off to.
        heldOut[n] = 0;
        ownedOut[n] = 0;
    }
}
} // namespace qel::plugin

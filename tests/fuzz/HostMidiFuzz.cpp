// The host's MIDI of a run of blocks, as the plug-in's processBlock takes it: whatever the
// events and block sizes, every outgoing message lies inside its block, every sample is
// finite, and once the host has let go of everything no note is left sounding, in the MIDI
// out or in the synthesizer.
//
// The input: a flags byte (chordify, thru, strum, legato), strum time and jitter, a sample
// rate, then blocks: a header byte (size from a table, the count of events, a tick of the
// interface after the block) and four bytes per event (position, status, two data bytes).
#include "FuzzSupport.h"
#include "PluginFuzzSupport.h"

#include "app/MainContent.h"
#include "pages/AppToolbar.h"
#include "pages/HumanizePane.h"
#include "sound/SynthCore.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace
{
struct Input
{
    const std::uint8_t* data;
    std::size_t size, at = 0;
    bool more() const { return at < size; }
    std::uint8_t next() { return at < size ? data[at++] : 0; }
};

constexpr int blockSizes[] = { 0, 1, 2, 3, 64, 511, 512, 1024 };
constexpr double rates[] = { 44100.0, 48000.0, 96000.0 };

[[noreturn]] void fault (const char* what, int block, int value)
{
    std::fprintf (stderr, "host MIDI: %s (block %d, %d)\n", what, block, value);
    std::abort();
}

// Which notes the outgoing MIDI leaves sounding, per channel and note.
struct Sounding
{
    std::array<std::array<bool, 128>, 16> on {};

    void take (const juce::MidiMessage& m)
    {
        const int ch = m.getChannel() - 1;
        if (ch < 0 || ch > 15)
            return;
        if (m.isNoteOn())
            on[(size_t) ch][(size_t) m.getNoteNumber()] = true;
        else if (m.isNoteOff())
            on[(size_t) ch][(size_t) m.getNoteNumber()] = false;
        else if (m.isAllNotesOff() || m.isAllSoundOff())
            on[(size_t) ch].fill (false);
    }
    int count() const
    {
        int n = 0;
        for (const auto& ch : on)
            for (const bool b : ch)
                n += b ? 1 : 0;
        return n;
    }
};

juce::MidiMessage messageOf (std::uint8_t status, std::uint8_t a, std::uint8_t b)
{
    a &= 0x7f;
    b &= 0x7f;
    if (status < 0x80)
        return juce::MidiMessage::noteOn (1, status, b);
    switch (status & 0xf0)
    {
        case 0xc0:
        case 0xd0: return juce::MidiMessage (status, a);
        case 0xf0:
        {
            // Real-time messages only: clock, start, continue, stop, active sensing.
            constexpr int realTime[] = { 0xf8, 0xfa, 0xfb, 0xfc, 0xfe };
            return juce::MidiMessage (realTime[(status & 0x0f) % std::size (realTime)]);
        }
        default: return juce::MidiMessage (status, a, b);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& p = qel::fuzz::processor();
    auto& mainContent = *p.getMainContent();
    Input in { data, size };

    const auto flags = in.next();
    const auto setSwitch = [&p] (const char* id, bool on) { p.getParameters().getParameter (id)->setValueNotifyingHost (on ? 1.0f : 0.0f); };
    setSwitch ("chordify_on", (flags & 1) != 0);
    setSwitch ("midi_thru", (flags & 2) != 0);
    auto strum = mainContent.getHumanizePage().strumCard.settings;
    strum.enabled = (flags & 4) != 0;
    strum.direction = (flags >> 3) % 5;
    strum.timeMs = in.next() % 251;
    strum.humanizeMs = in.next() % 51;
    mainContent.getHumanizePage().strumCard.setSettings (strum);
    mainContent.getToolbar().setLegato ((flags & 0x80) != 0, false);
    const double rate = rates[in.next() % std::size (rates)];

    // Preparing builds the effects' delay lines: only when the rate changes.
    static double preparedRate = 0.0;
    if (rate != preparedRate)
        p.prepareToPlay (rate, 1024);
    preparedRate = rate;
    p.timerCallback(); // the settings reach the sequencer
    juce::AudioBuffer<float> buffer (2, 1024);
    juce::MidiBuffer midi;
    Sounding sounding;
    int blockNumber = 0;

    const auto play = [&] (int n) {
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                    fault ("a sample that is not finite", blockNumber, i);
        for (const auto event : midi)
        {
            if (event.samplePosition < 0 || event.samplePosition >= std::max (1, n))
                fault ("a message outside its block", blockNumber, event.samplePosition);
            sounding.take (event.getMessage());
        }
        ++blockNumber;
    };

    std::array<std::array<bool, 128>, 16> hostHolds {};
    for (int blocks = 0; in.more() && blocks < 32; ++blocks)
    {
        const auto header = in.next();
        const int n = blockSizes[header & 7];
        const int events = (header >> 3) & 15;
        midi.clear();
        for (int e = 0; e < events && in.more(); ++e)
        {
            const auto pos = in.next();
            const auto status = in.next();
            const auto a = in.next();
            const auto m = messageOf (status, a, in.next());
            // Now and then past the block's end, as some hosts send.
            midi.addEvent (m, (int) pos * (n + 16) / 255);
            if (m.isNoteOn() && m.getChannel() >= 1)
                hostHolds[(size_t) m.getChannel() - 1][(size_t) m.getNoteNumber()] = true;
        }
        play (n);
        if ((header & 0x80) != 0)
            p.timerCallback();
    }

    // The host lets go: a note-off for every note it started and all-notes-off on every
    // channel, then the longest strum with its jitter and more.
    midi.clear();
    for (int ch = 0; ch < 16; ++ch)
    {
        for (int note = 0; note < 128; ++note)
            if (hostHolds[(size_t) ch][(size_t) note])
                midi.addEvent (juce::MidiMessage::noteOff (ch + 1, note), 0);
        midi.addEvent (juce::MidiMessage::allNotesOff (ch + 1), 0);
    }
    play (64);
    p.timerCallback();
    midi.clear();
    for (int samples = 0; samples < (int) (rate * 0.35); samples += 1024)
    {
        play (1024);
        midi.clear();
    }
    if (const int left = sounding.count(); left > 0)
        fault ("notes left sounding in the MIDI out", blockNumber, left);
    for (const auto& voice : p.getSynthCore().engine.voices)
        if (voice.isSounding())
            fault ("a voice left sounding", blockNumber, 0);
    return 0;
}

#pragma once

#include <juce_core/juce_core.h>

#include <map>

namespace qel_chords
{
// What a log entry is about; the MIDI page filters its log view by it. Entries keep it as an
// int, so the names compare with it directly.
struct MidiLogCategory
{
    enum Value : int
    {
        Note = 0,
        CC = 1,
        PitchBend = 2,
        Clock = 3,
        Transport = 4,
        SongPosition = 5,
        System = 6,
        Other = 7
    };
};

constexpr int midiLogCategoryCount = 8;

// One line of the engine's log: "SYS" (engine and port events), "Rx" (received) or "Tx" (sent).
struct MidiLogEntry
{
    juce::String tag;
    juce::String text;
    int category = MidiLogCategory::System;
    double time = 0.0; // seconds since the engine was initialised
};

// Short names of the common controllers, for the monitor and the controller table.
extern const std::map<int, juce::String> midiCcNames;

// The short controller name, or an empty text.
juce::String midiCcName (int controller);

// A song position in sixteenth notes as "n (bar.beat.sixteenth)", counted from 1 in 4/4.
juce::String formatSongPosition (int sixteenths);

// The note name in flat spelling with its octave ("C4" for 60, "Db4" for 61), as the monitor shows it.
juce::String monitorNoteName (int note);

// The decoded and the raw one-line monitor text of a message's bytes.
juce::String formatMonitorLine (const juce::uint8* data, int size);
juce::String formatRawMonitorLine (const juce::uint8* data, int size);
} // namespace qel_chords

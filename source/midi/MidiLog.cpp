/*
 * Turns the bytes of a MIDI message into one line of monitor text, either decoded field by field
 * or as a plain hex dump. Both formatters read the first byte as the status and begin with the
 * same channel prefix; the decoded one then picks its fields by message type and takes note and
 * controller names from the lookups above it. Apart from two constant name tables nothing is kept
 * between calls, so a line depends on its bytes alone.
 */
#include "midi/MidiLog.h"

#include "core/hc/HcMidi.h"

namespace qel_chords
{
const std::map<int, juce::String> midiCcNames {
    { 1, "Mod" },
    { 7, "Vol" },
    { 10, "Pan" },
    { 11, "Expr" },
    { 64, "Sus" },
    { 65, "Port" },
    { 66, "Sost" },
    { 67, "Soft" },
    { 71, "Res" },
    { 74, "Bright" },
    { 91, "Rev" },
    { 93, "Cho" },
    { 120, "SndOff" },
    { 123, "NoteOff" },
};

juce::String midiCcName (int controller)
{
    const auto it = midiCcNames.find (controller);
    return it != midiCcNames.end() ? it->second : juce::String();
}

juce::String formatSongPosition (int n)
{
    // For n = 37: 37 / 16 + 1 = 3, (37 % 16) / 4 + 1 = 2 and 37 % 4 + 1 = 2, giving "37 (3.2.2)".
    return juce::String (n) + " (" + juce::String (n / 16 + 1) + "." + juce::String ((n % 16) / 4 + 1) + "."
           + juce::String (n % 4 + 1) + ")";
}

juce::String monitorNoteName (int note)
{
    static const char* const names[] = { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
    // A negative note would give a negative remainder and index before the table.
    if (note < 0)
        return {};
    return juce::String (names[note % 12]) + juce::String (note / 12 - 1);
}

namespace
{
juce::String hexByte (juce::uint8 b)
{
    return juce::String::toHexString ((int) b).paddedLeft ('0', 2);
}

juce::String padLeft (int value, int width)
{
    return juce::String (value).paddedLeft (' ', width);
}

juce::String channelPrefix (juce::uint8 status)
{
    const int channel = hc_midi_status_channel (status);
    return channel < 0 ? juce::String ("[-]") : "[" + juce::String (channel) + "]";
}

juce::String typeName (juce::uint8 status)
{
    // These statuses are matched on the whole byte, since their low four bits select the message
    // rather than a channel. Channel messages go on to the second switch.
    switch (status)
    {
        case 0xF2: return "Song Pos";
        case 0xF8: return "Clock";
        case 0xFA: return "Start";
        case 0xFB: return "Continue";
        case 0xFC: return "Stop";
        default: break;
    }
    switch (hc_midi_status_type (status))
    {
        case 0x80: return "Note Off";
        case 0x90: return "Note On";
        case 0xB0: return "Control";
        case 0xC0: return "Program";
        case 0xE0: return "Pitch Bend";
        default: return "0x" + juce::String::toHexString ((int) status);
    }
}
} // namespace

juce::String formatMonitorLine (const juce::uint8* data, int size)
{
    if (data == nullptr || size <= 0)
        return {};

    const juce::uint8 s = data[0];
    // Absent data bytes count as 0, so a truncated message still yields a full line.
    const int d1 = size > 1 ? data[1] : 0;
    const int d2 = size > 2 ? data[2] : 0;

    juce::String line = channelPrefix (s) + " | " + typeName (s).paddedRight (' ', 10) + " [" + hexByte (s) + "]";

    // Bend and song position send their low seven bits first: bytes 0 and 64 give 0 + 128 * 64 =
    // 8192.
    const auto type = hc_midi_status_type (s);
    if (type == 0x80 || type == 0x90)
        line << " | Note: " << padLeft (d1, 3) << " (" << monitorNoteName (d1) << ") | Vel: " << padLeft (d2, 3);
    else if (type == 0xB0)
    {
        line << " | CC: " << juce::String (d1);
        const auto name = midiCcName (d1);
        if (name.isNotEmpty())
            line << " (" << name << ")";
        line << " | Val: " << padLeft (d2, 3);
    }
    else if (type == 0xE0)
        line << " | Bend: " << padLeft (d1 + 128 * d2, 5);
    else if (s == 0xF2)
        line << " | Pos: " << padLeft (d1 + 128 * d2, 5);
    else if (s == 0xF8 || s == 0xFA || s == 0xFB || s == 0xFC)
        line << " | Sync";

    return line;
}

juce::String formatRawMonitorLine (const juce::uint8* data, int size)
{
    if (data == nullptr || size <= 0)
        return {};

    juce::StringArray bytes;
    for (int i = 0; i < size; ++i)
        bytes.add (hexByte (data[i]));
    return channelPrefix (data[0]) + " | Msg: [" + bytes.joinIntoString (", ") + "]";
}
} // namespace qel_chords

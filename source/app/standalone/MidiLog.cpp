/*
 * Keeps a bounded list of log entries and acts as the model of the table that shows them. addEntry
 * appends, drops the oldest entry when the list is over its limit, then tells the table, which
 * asks back for the row count. Cell text and colour are looked up from the same list by row and
 * column id, and the message column takes both from one category map filled in the constructor.
 * addEntry and clear touch components, so they belong on the message thread.
 */
#include "app/standalone/MidiLog.h"

#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"

namespace qel
{
namespace
{
// JUCE does not allow 0 as a column id. The ids tie the header columns to the switches below and
// need not be consecutive.
enum Column
{
    timeColumn = 1,
    directionColumn = 2,
    messageColumn = 4,
    dataColumn = 5
};
} // namespace

MidiLog::MidiLog() : MidiTableCard ("Event Log")
{
    using C = qel_chords::MidiLogCategory;
    // Fixed colours: a kind of message looks the same in every theme.
    categories = {
        { C::Note, { "Note", juce::Colour (0xffe0a830) } },
        { C::CC, { "CC", juce::Colour (0xff44cc44) } },
        { C::PitchBend, { "PBend", juce::Colour (0xffff6600) } },
        { C::Clock, { "Clock", juce::Colour (0xff8a8a9a) } },
        { C::Transport, { "Trnsprt", juce::Colour (0xffcc44cc) } },
        { C::SongPosition, { "SongPos", juce::Colour (0xff44cccc) } },
        { C::System, { "Sys", juce::Colour (0xffcc4444) } },
        { C::Other, { "Other", juce::Colour (0xffaaaaaa) } },
    };

    addColumn ("Time", timeColumn, 70);
    addColumn ("Dir", directionColumn, 30);
    addColumn ("Message", messageColumn, 100);
    addColumn ("Data", dataColumn, 80);
    table.setModel (this);
}

MidiLog::~MidiLog()
{
    // The table belongs to the base class and outlives this part of the object, so it must not
    // keep a pointer to a model that is gone.
    table.setModel (nullptr);
}

void MidiLog::addEntry (const qel_chords::MidiLogEntry& entry)
{
    entries.add (entry);
    if (entries.size() > maxEntries)
        entries.remove (0); // the array gives back storage it no longer needs

    // The table must learn the new row count before it can scroll to the last row. The repaint
    // matters once the list is full: the count then stays at 200 while each row's content moves up
    // by one.
    table.updateContent();
    table.scrollToEnsureRowIsOnscreen (entries.size() - 1);
    table.repaint();
}

void MidiLog::clear()
{
    entries.clear();
    table.updateContent();
    table.repaint();
}

juce::String MidiLog::formatTime (double seconds)
{
    const int whole = (int) seconds;
    const int milliseconds = (int) ((seconds - whole) * 1000.0);
    // 75.25 seconds gives whole = 75 and 250 milliseconds, so "01:15.250"; 3725.5 gives
    // "62:05.500".
    return juce::String::formatted ("%02d:%02d.%03d", whole / 60, whole % 60, milliseconds);
}

juce::String MidiLog::getCellText (int row, int columnId) const
{
    if (! juce::isPositiveAndBelow (row, entries.size()))
        return {};

    const auto& entry = entries.getReference (row);
    switch (columnId)
    {
        case timeColumn: return formatTime (entry.time);
        case directionColumn: return entry.tag;
        case messageColumn:
        {
            const auto it = categories.find (entry.category);
            return it != categories.end() ? it->second.text : juce::String ("?");
        }
        case dataColumn: return entry.text;
        default: return {};
    }
}

juce::Colour MidiLog::getCellColour (int row, int columnId) const
{
    const auto& colours = published();
    switch (columnId)
    {
        case timeColumn: return colours.shellTextDim;
        case messageColumn:
        {
            if (! juce::isPositiveAndBelow (row, entries.size()))
                return {};
            const auto it = categories.find (entries.getReference (row).category);
            return it != categories.end() ? it->second.colour : juce::Colour();
        }
        default: return colours.shellText;
    }
}

int MidiLog::getNumRows()
{
    return entries.size();
}

void MidiLog::resized()
{
    QEL_PROFILE_SCOPE ("MidiLog::resized");

    layoutCard();
    // The 200 is the sum of the other three columns (70 + 30 + 100). A table 400 wide with a
    // scroll bar of 8 leaves 192 for the data.
    table.getHeader().setColumnWidth (dataColumn,
                                      juce::jmax (80, table.getWidth() - table.getViewport()->getScrollBarThickness() - 200));
}

void MidiLog::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("MidiLog::paint");
    paintCard (g);
}
} // namespace qel

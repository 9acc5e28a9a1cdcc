#include "app/standalone/MidiLog.h"

#include "app/standalone/MidiTableCard.h"
#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"

namespace qel
{
namespace
{
enum Column
{
    timeColumn = 1,
    directionColumn = 2,
    messageColumn = 4,
    dataColumn = 5
};
} // namespace

MidiLog::MidiLog()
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

    midicard::addColumn (table, "Time", timeColumn, 70);
    midicard::addColumn (table, "Dir", directionColumn, 30);
    midicard::addColumn (table, "Message", messageColumn, 100);
    midicard::addColumn (table, "Data", dataColumn, 80);
    table.setModel (this);

    clearButton.onClick = [this] { clear(); };

    addAndMakeVisible (clearButton);
    addAndMakeVisible (table);
    applyColours();
}

MidiLog::~MidiLog()
{
    table.setModel (nullptr);
}

void MidiLog::addEntry (const qel_chords::MidiLogEntry& entry)
{
    entries.add (entry);
    if (entries.size() > maxEntries)
        entries.remove (0); // the array gives back storage it no longer needs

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

void MidiLog::paintRowBackground (juce::Graphics& g, int, int width, int height, bool rowIsSelected)
{
    midicard::paintRowBackground (g, width, height, rowIsSelected);
}

void MidiLog::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    midicard::drawCellText (g, getCellText (row, columnId), getCellColour (row, columnId), width, height);
}

void MidiLog::applyColours()
{
    midicard::applyTableColours (table);
}

void MidiLog::lookAndFeelChanged()
{
    applyColours();
}

void MidiLog::resized()
{
    QEL_PROFILE_SCOPE ("MidiLog::resized");

    midicard::layoutTableCard (*this, clearButton, table);
    table.getHeader().setColumnWidth (dataColumn,
                                      juce::jmax (80, table.getWidth() - table.getViewport()->getScrollBarThickness() - 200));
}

void MidiLog::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("MidiLog::paint");
    midicard::paintTableCard (g, *this, "Event Log", table);
}
} // namespace qel

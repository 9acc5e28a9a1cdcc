#pragma once

#include "midi/MidiLog.h"
#include "ui/RuledButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

namespace qel
{
// The "Event Log" card: the engine's log lines as they arrive (time, direction, kind, text),
// the last 200 of them, newest scrolled into view. "Clear" empties this view only.
class MidiLog : public juce::Component, public juce::TableListBoxModel
{
public:
    MidiLog();
    ~MidiLog() override;

    static constexpr int maxEntries = 200;

    void addEntry (const qel_chords::MidiLogEntry& entry);
    void clear();
    const juce::Array<qel_chords::MidiLogEntry>& getEntries() const noexcept { return entries; }

    // "mm:ss.mmm", the minutes not wrapped at the hour.
    static juce::String formatTime (double seconds);

    // What a cell shows and in which colour.
    juce::String getCellText (int row, int columnId) const;
    juce::Colour getCellColour (int row, int columnId) const;

    juce::TableListBox& getTable() noexcept { return table; }
    ui::RuledButton& getClearButton() noexcept { return clearButton; }

    // TableListBoxModel
    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int row, int columnId, int width, int height, bool rowIsSelected) override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

private:
    struct Category
    {
        juce::String text;
        juce::Colour colour;
    };

    void applyColours();

    ui::RuledButton clearButton { "Clear" };
    juce::TableListBox table;
    juce::Array<qel_chords::MidiLogEntry> entries;
    std::map<int, Category> categories;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLog)
};
} // namespace qel

#pragma once

#include "app/standalone/MidiTableCard.h"
#include "midi/MidiLog.h"

#include <map>

namespace qel
{
// The "Event Log" card: the engine's log lines as they arrive (time, direction, kind, text),
// the last 200 of them, newest scrolled into view. "Clear" empties this view only.
class MidiLog : public MidiTableCard
{
public:
    MidiLog();
    ~MidiLog() override;

    static constexpr int maxEntries = 200;

    void addEntry (const qel_chords::MidiLogEntry& entry);
    void clear() override;
    const juce::Array<qel_chords::MidiLogEntry>& getEntries() const noexcept { return entries; }

    // "mm:ss.mmm", the minutes not wrapped at the hour.
    static juce::String formatTime (double seconds);

    juce::String getCellText (int row, int columnId) const override;
    juce::Colour getCellColour (int row, int columnId) const override;

    // TableListBoxModel
    int getNumRows() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    struct Category
    {
        juce::String text;
        juce::Colour colour;
    };

    juce::Array<qel_chords::MidiLogEntry> entries;
    std::map<int, Category> categories;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLog)
};
} // namespace qel

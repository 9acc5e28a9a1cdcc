#pragma once

#include "ui/RuledButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qel
{
// What the event log and the controller monitor share: a titled card with "Clear" in its
// title row and a framed table below it whose cells are text, each in its own colour. A card
// adds its columns and installs itself as the table's model.
class MidiTableCard : public juce::Component, public juce::TableListBoxModel
{
public:
    ~MidiTableCard() override;

    // Empties the card; "Clear" calls it.
    virtual void clear() = 0;

    // What a cell shows and in which colour.
    virtual juce::String getCellText (int row, int columnId) const = 0;
    virtual juce::Colour getCellColour (int row, int columnId) const = 0;

    juce::TableListBox& getTable() noexcept { return table; }
    ui::RuledButton& getClearButton() noexcept { return clearButton; }

    // TableListBoxModel
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int row, int columnId, int width, int height, bool rowIsSelected) override;

    void lookAndFeelChanged() override;

protected:
    explicit MidiTableCard (const juce::String& title);

    // Columns that can be dragged and listed in the column menu, but neither resized nor sorted.
    void addColumn (const juce::String& columnTitle, int id, int width);
    // Lays out "Clear" and the table in the card's bounds.
    void layoutCard();
    // The card, its title and the frame around the table.
    void paintCard (juce::Graphics&);

    ui::RuledButton clearButton { "Clear" };
    juce::TableListBox table;

private:
    // The table's own colours from the theme.
    void applyColours();

    juce::String title;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiTableCard)
};
} // namespace qel

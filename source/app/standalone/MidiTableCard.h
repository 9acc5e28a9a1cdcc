#pragma once

#include "ui/RuledButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

// What the event log and the controller monitor share: a titled card with "Clear" in its
// title row and a framed table below it.
namespace qel::midicard
{
// Lays out "Clear" and the table in the card's bounds.
void layoutTableCard (juce::Component& card, ui::RuledButton& clearButton, juce::TableListBox& table);
// The card, its title and the frame around the table.
void paintTableCard (juce::Graphics&, const juce::Component& card, const juce::String& title,
                     const juce::TableListBox& table);
// The table's own colours from the theme.
void applyTableColours (juce::TableListBox& table);
void paintRowBackground (juce::Graphics&, int width, int height, bool rowIsSelected);
void drawCellText (juce::Graphics&, const juce::String& text, juce::Colour colour, int width, int height);
// Columns that can be dragged and listed in the column menu, but neither resized nor sorted.
void addColumn (juce::TableListBox& table, const juce::String& title, int id, int width);
} // namespace qel::midicard

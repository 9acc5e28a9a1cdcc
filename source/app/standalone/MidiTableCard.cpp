#include "app/standalone/MidiTableCard.h"

#include "theme/LegacyColourSet.h"
#include "theme/ThemeFonts.h"
#include "ui/CardDrawing.h"

namespace qel::midicard
{
void layoutTableCard (juce::Component& card, ui::RuledButton& clearButton, juce::TableListBox& table)
{
    const int w = juce::jmax (0, card.getWidth() - 28);
    const int h = juce::jmax (0, card.getHeight() - 28);

    const int buttonWidth = clearButton.getPreferredWidth();
    const int buttonX = w >= buttonWidth ? 14 + w - buttonWidth : 14 + (w - buttonWidth) / 2;
    clearButton.setBounds (buttonX, 14 + (juce::jmin (h, 30) - 28) / 2, buttonWidth, 28);

    const int t = juce::jmin (h, 40);
    table.setBounds (16, 16 + t, juce::jmax (0, card.getWidth() - 32), h - t < 5 ? 0 : h - t - 4);
}

void paintTableCard (juce::Graphics& g, const juce::Component& card, const juce::String& title,
                     const juce::TableListBox& table)
{
    const int w = juce::jmax (0, card.getWidth() - 28);
    const int h = juce::jmax (0, card.getHeight() - 28);

    ui::drawCardBackground (g, card.getLocalBounds().toFloat());
    ui::drawCardTitle (g, title, juce::Rectangle<int> (14, 14, w, juce::jmin (h, 30)).toFloat());

    ui::drawInsetPanel (g, table.getBounds().expanded (2).toFloat());
}

void applyTableColours (juce::TableListBox& table)
{
    const auto& colours = published();
    table.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    table.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    auto& header = table.getHeader();
    header.setColour (juce::TableHeaderComponent::backgroundColourId, colours.shellElevated);
    header.setColour (juce::TableHeaderComponent::textColourId, colours.shellText);
    header.setColour (juce::TableHeaderComponent::outlineColourId, colours.shellBorder);
}

void paintRowBackground (juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    if (rowIsSelected)
    {
        g.setColour (published().shellElevated);
        g.fillRect (0, 0, width, height);
    }
}

void drawCellText (juce::Graphics& g, const juce::String& text, juce::Colour colour, int width, int height)
{
    g.setColour (colour);
    g.setFont (getAppFont (12.0f));
    g.drawText (text, 2, 0, width - 4, height, juce::Justification::centredLeft, true);
}

void addColumn (juce::TableListBox& table, const juce::String& title, int id, int width)
{
    const int flags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::draggable
                    | juce::TableHeaderComponent::appearsOnColumnMenu;
    table.getHeader().addColumn (title, id, width, 30, -1, flags);
}
} // namespace qel::midicard

/*
 * Provides the common frame of a table card: a title, a button that empties it, and a table whose
 * cells are drawn as plain text. The derived class supplies the contents through getCellText and
 * getCellColour, which are asked at each cell paint, so nothing is cached here. layoutCard has to
 * run before paintCard, since the frame is drawn around the table's current bounds.
 */
#include "app/standalone/MidiTableCard.h"

#include "theme/LegacyColourSet.h"
#include "theme/ThemeFonts.h"
#include "ui/CardDrawing.h"

namespace qel
{
MidiTableCard::MidiTableCard (const juce::String& titleIn) : title (titleIn)
{
    // The virtual call is resolved at the click, when the derived card exists, so storing it in
    // the base constructor is fine.
    clearButton.onClick = [this] { clear(); };

    addAndMakeVisible (clearButton);
    addAndMakeVisible (table);
    applyColours();
}

MidiTableCard::~MidiTableCard() = default;

void MidiTableCard::addColumn (const juce::String& columnTitle, int id, int width)
{
    const int flags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::draggable
                      | juce::TableHeaderComponent::appearsOnColumnMenu;
    // The minimum width is 30, and -1 means no maximum. Ids must be unique, as they are what the
    // cell methods receive to tell columns apart.
    table.getHeader().addColumn (columnTitle, id, width, 30, -1, flags);
}

void MidiTableCard::layoutCard()
{
    const int w = juce::jmax (0, getWidth() - 28);
    const int h = juce::jmax (0, getHeight() - 28);

    const int buttonWidth = clearButton.getPreferredWidth();
    // A button wider than the card's inner width keeps its size and is centred instead of
    // right-aligned: 60 in an inner width of 40 starts at 4.
    const int buttonX = w >= buttonWidth ? 14 + w - buttonWidth : 14 + (w - buttonWidth) / 2;
    clearButton.setBounds (buttonX, 14 + (juce::jmin (h, 30) - 28) / 2, buttonWidth, 28);

    const int t = juce::jmin (h, 40);
    // The table sits 2 pixels inside the frame on each side. In a 400 by 300 card it is 368 by 228
    // at (16, 56), and the frame reaches from 14 to the margins at 386 and 286.
    table.setBounds (16, 16 + t, juce::jmax (0, getWidth() - 32), h - t < 5 ? 0 : h - t - 4);
}

void MidiTableCard::paintCard (juce::Graphics& g)
{
    const int w = juce::jmax (0, getWidth() - 28);
    const int h = juce::jmax (0, getHeight() - 28);

    ui::drawCardBackground (g, getLocalBounds().toFloat());
    ui::drawCardTitle (g, title, juce::Rectangle<int> (14, 14, w, juce::jmin (h, 30)).toFloat());

    ui::drawInsetPanel (g, table.getBounds().expanded (2).toFloat());
}

void MidiTableCard::applyColours()
{
    const auto& colours = published();
    // The table covers the inset panel painted by the card, so its background must be transparent
    // for the panel to show.
    table.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    table.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    auto& header = table.getHeader();
    header.setColour (juce::TableHeaderComponent::backgroundColourId, colours.shellElevated);
    header.setColour (juce::TableHeaderComponent::textColourId, colours.shellText);
    header.setColour (juce::TableHeaderComponent::outlineColourId, colours.shellBorder);
}

// The header holds copies of the theme colours, so they have to be set again when the look
// changes.
void MidiTableCard::lookAndFeelChanged()
{
    applyColours();
}

void MidiTableCard::paintRowBackground (juce::Graphics& g, int, int width, int height, bool rowIsSelected)
{
    // Unselected rows paint nothing and let the panel show through.
    if (rowIsSelected)
    {
        g.setColour (published().shellElevated);
        g.fillRect (0, 0, width, height);
    }
}

void MidiTableCard::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    g.setColour (getCellColour (row, columnId));
    g.setFont (getAppFont (12.0f));
    g.drawText (getCellText (row, columnId), 2, 0, width - 4, height, juce::Justification::centredLeft, true);
}
} // namespace qel

/*
 * Shows two rows, input and output, for picking a MIDI device and channel, and reports the user's
 * choices through callbacks. setInputs and setOutputs store the names and the open name, then
 * refill the box and restyle the button; connectClicked later looks the chosen name up in that
 * stored list. Channel changes are stored first and then reported. resized keeps both row
 * rectangles, and paint uses them to draw the lamps and captions around the child components.
 */
#include "app/standalone/MidiPortBar.h"

#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "theme/ThemeTokens.h"
#include "ui/CardDrawing.h"

#include <cmath>

namespace qel
{
namespace
{
// Rounded up so that layoutRow reserves at least the fractional width paintRow draws with.
int channelCaptionWidth()
{
    return (int) std::ceil (ui::getCaptionWidth ("Ch"));
}
} // namespace

MidiPortBar::MidiPortBar()
{
    for (auto* box : { &inputBox, &outputBox, &inputChannelBox, &outputChannelBox })
        addAndMakeVisible (*box);
    addAndMakeVisible (inputButton);
    addAndMakeVisible (outputButton);
    addAndMakeVisible (refreshButton);

    // Input ids are shifted by one against the output ids because "All" takes id 1: channel 1 is
    // id 2 in the input box but id 1 in the output box. The handlers and the channel setters below
    // rely on these two mappings.
    inputChannelBox.addItem ("All", 1);
    for (int channel = 1; channel <= 16; ++channel)
    {
        inputChannelBox.addItem (juce::String (channel), channel + 1);
        outputChannelBox.addItem (juce::String (channel), channel);
    }
    inputChannelBox.setSelectedId (1, juce::dontSendNotification);
    outputChannelBox.setSelectedId (1, juce::dontSendNotification);

    inputChannelBox.onChange = [this] {
        const int id = inputChannelBox.getSelectedId();
        // Turns the id into a zero-based channel: "All" or no selection gives -1, id 2 gives 0 and
        // id 17 gives 15.
        inputChannel = id < 2 ? -1 : id - 2;
        // The callbacks are optional, and calling an empty std::function would throw, so each is
        // tested before use.
        if (onInputChannelChanged)
            onInputChannelChanged (inputChannel);
    };
    outputChannelBox.onChange = [this] {
        const int id = outputChannelBox.getSelectedId();
        // The item "10" has id 10 and is reported as 9. Without a selection the channel falls back
        // to 0, as the output has no "all" value.
        outputChannel = id <= 0 ? 0 : id - 1;
        if (onOutputChannelChanged)
            onOutputChannelChanged (outputChannel);
    };

    inputButton.onClick = [this] { connectClicked (true); };
    outputButton.onClick = [this] { connectClicked (false); };

    refreshButton.setTooltip ("Re-scan MIDI ports");
    refreshButton.onClick = [this] {
        if (onRescan)
            onRescan();
    };
}

MidiPortBar::~MidiPortBar() = default;

//==============================================================================
void MidiPortBar::fillDeviceBox (ui::SelectBox& box, ui::RuledButton& button, const juce::StringArray& names,
                                 const juce::String& openName)
{
    // Refilling is silent, so no change handler runs. It also drops a device that was chosen but
    // not opened: afterwards an item is selected only if it matches the open name.
    box.clear (juce::dontSendNotification);
    int openId = 0;
    for (int i = 0; i < names.size(); ++i)
    {
        // Ids are the list position plus one, which leaves 0 free to mean "no match" in openId.
        box.addItem (names[i], i + 1);
        if (openName.isNotEmpty() && names[i] == openName)
            openId = i + 1; // the last of equal names
    }
    if (openId != 0)
        box.setSelectedId (openId, juce::dontSendNotification);

    const bool connected = openName.isNotEmpty();
    button.setButtonText (connected ? "Disconnect" : "Connect");
    button.setActive (connected);
}

void MidiPortBar::setInputs (const juce::StringArray& names, const juce::String& openName)
{
    // Names are stored in the same order as the box items, which lets connectClicked use the item
    // index directly. The repaint is for the connection lamp, which the card draws itself.
    inputNames = names;
    openInputName = openName;
    repaint();
    fillDeviceBox (inputBox, inputButton, inputNames, openInputName);
}

void MidiPortBar::setOutputs (const juce::StringArray& names, const juce::String& openName)
{
    outputNames = names;
    openOutputName = openName;
    repaint();
    fillDeviceBox (outputBox, outputButton, outputNames, openOutputName);
}

void MidiPortBar::setInputChannel (int channel)
{
    inputChannel = channel;
    // Reverses the mapping of the change handler: channel 9 selects id 11, the item shown as "10".
    // It is silent, so setting the channel from outside does not call onInputChannelChanged.
    inputChannelBox.setSelectedId (channel < 0 ? 1 : channel + 2, juce::dontSendNotification);
}

void MidiPortBar::setOutputChannel (int channel)
{
    outputChannel = channel;
    outputChannelBox.setSelectedId (channel + 1, juce::dontSendNotification);
}

// One button per direction: connect the chosen device, disconnect it, or move to another.
void MidiPortBar::connectClicked (bool isInput)
{
    const auto& box = isInput ? inputBox : outputBox;
    const auto& names = isInput ? inputNames : outputNames;
    const int index = box.getSelectedItemIndex();
    // The index is negative when nothing is selected, and then the click does nothing.
    if (index < 0 || index >= names.size())
        return;

    const auto name = names[index];
    // Both names are copied, not referenced, because disconnect may lead straight back into
    // setInputs or setOutputs, which replace them. With A open and A chosen, a reference would
    // then read an empty open name and the last test would reopen A.
    const auto openName = isInput ? openInputName : openOutputName;
    auto& selected = isInput ? onInputSelected : onOutputSelected;
    auto& disconnect = isInput ? onInputDisconnect : onOutputDisconnect;

    if (openName.isEmpty())
    {
        if (selected)
            selected (name);
        return;
    }

    // The old device is released before another is requested. With A open, choosing A only
    // disconnects, while choosing B disconnects and then selects B.
    if (disconnect)
        disconnect();
    if (name != openName && selected)
        selected (name);
}

//==============================================================================
juce::Rectangle<int> MidiPortBar::getTitleRowBounds() const
{
    const int w = juce::jmax (0, getWidth() - 28);
    const int h = juce::jmax (0, getHeight() - 28);
    // The 38 is the refresh button's 28 plus a gap of 10. A card 400 wide gives a width of 334,
    // ending at 348, and the button starts at 358.
    return { 14, 14, w - juce::jmin (w, 38), juce::jmin (h, 30) };
}

void MidiPortBar::layoutRow (juce::Rectangle<int> row, ui::SelectBox& deviceBox, ui::SelectBox& channelBox,
                             ui::RuledButton& button)
{
    // Space is taken from the right edge inwards: button, gap, channel box, its caption, gap. The
    // left 52 pixels are kept for the lamp and row caption, and the device box gets the remainder,
    // so it is the first to shrink. Each step takes no more than is left, so no width turns
    // negative.
    const int lampWidth = juce::jmin (row.getWidth(), 52);
    int left = row.getWidth() - lampWidth;

    const int buttonWidth = juce::jmin (left, juce::jmax (104, button.getPreferredWidth()));
    button.setBounds (row.getRight() - buttonWidth, row.getY(), buttonWidth, row.getHeight());
    left -= buttonWidth;

    const int buttonGap = juce::jmin (left, 10);
    left -= buttonGap;
    const int channelWidth = juce::jmin (left, 72);
    channelBox.setBounds (button.getX() - buttonGap - channelWidth, row.getY(), channelWidth, row.getHeight());
    left -= channelWidth;

    // Reserves room for "Ch" and its 8 pixel gap, which paintRow draws to the left of the channel
    // box.
    left -= juce::jmin (left, channelCaptionWidth() + 8);
    left -= juce::jmin (left, 10);
    deviceBox.setBounds (row.getX() + lampWidth, row.getY(), left, row.getHeight());
}

void MidiPortBar::resized()
{
    QEL_PROFILE_SCOPE ("MidiPortBar::resized");

    const int w = juce::jmax (0, getWidth() - 28);
    const int h = juce::jmax (0, getHeight() - 28);
    const int titleHeight = juce::jmin (h, 30);

    const int refreshWidth = juce::jmin (w, 28);
    refreshButton.setBounds (14 + w - refreshWidth, 14 + (titleHeight - 28) / 2, refreshWidth, 28);

    // At the preferred height of 134 the inner height is 106: 40 for the title and its gap, 28 for
    // the input row, 10 between and 28 for the output row. The rows then start at 54 and 92. In a
    // lower card the output row gives way first.
    const int top = juce::jmin (h, 40);
    int rest = h - top;
    const int inputHeight = juce::jmin (rest, 28);
    inputRow = { 14, 14 + top, w, inputHeight };
    rest -= inputHeight;
    const int gap = juce::jmin (rest, 10);
    rest -= gap;
    outputRow = { 14, inputRow.getBottom() + gap, w, juce::jmin (rest, 28) };

    layoutRow (inputRow, inputBox, inputChannelBox, inputButton);
    layoutRow (outputRow, outputBox, outputChannelBox, outputButton);
}

//==============================================================================
void MidiPortBar::paintRow (juce::Graphics& g, juce::Rectangle<int> row, const juce::String& caption, bool connected,
                            const ui::SelectBox& channelBox) const
{
    const auto& colours = published();

    // The lamp is 10 pixels across and centred in the row; the offset of 1 leaves room for its
    // outline.
    const juce::Rectangle<float> lamp ((float) row.getX() + 1.0f, (float) row.getY() + (float) (row.getHeight() - 10) / 2.0f,
                                       10.0f, 10.0f);
    g.setColour (connected ? ThemeTokens::getInstance().getColour ("harmony.tonic") : colours.shellElevated);
    g.fillEllipse (lamp);
    g.setColour (colours.shellBorder);
    g.drawEllipse (lamp, 1.5f);

    const int lampWidth = juce::jmin (row.getWidth(), 52);
    ui::drawCaption (g, caption,
                     juce::Rectangle<int> (row.getX() + 18, row.getY(), juce::jmax (0, lampWidth - 18), row.getHeight()).toFloat());

    // A row too narrow for a channel box shows no channel caption either.
    if (channelBox.getWidth() > 0)
    {
        const float width = ui::getCaptionWidth ("Ch");
        const auto box = channelBox.getBounds().toFloat();
        ui::drawCaption (g, "Ch", { box.getX() - width - 8.0f, box.getY(), width + 8.0f, box.getHeight() });
    }
}

void MidiPortBar::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("MidiPortBar::paint");

    const int w = juce::jmax (0, getWidth() - 28);
    const int h = juce::jmax (0, getHeight() - 28);

    ui::drawCardBackground (g, getLocalBounds().toFloat());
    ui::drawCardTitle (g, "MIDI Ports", juce::Rectangle<int> (14, 14, w, juce::jmin (h, 30)).toFloat());

    paintRow (g, inputRow, "In", isInputConnected(), inputChannelBox);
    paintRow (g, outputRow, "Out", isOutputConnected(), outputChannelBox);
}
} // namespace qel

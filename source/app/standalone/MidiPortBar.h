#pragma once

#include "ui/RuledButton.h"
#include "ui/SelectBox.h"
#include "ui/standalone/RefreshButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qel
{
// The "MIDI Ports" card: the input and output device, each with its connect button and
// channel, and the re-scan button. It only asks: the page opens and closes the devices and
// then hands the lists and open names back, so the card always mirrors the engine. Choosing
// a device in a box opens nothing; only the connect button does.
class MidiPortBar : public juce::Component
{
public:
    MidiPortBar();
    ~MidiPortBar() override;

    std::function<void (const juce::String&)> onInputSelected;
    std::function<void()> onInputDisconnect;
    std::function<void (const juce::String&)> onOutputSelected;
    std::function<void()> onOutputDisconnect;
    std::function<void()> onRescan;
    std::function<void (int)> onInputChannelChanged;  // -1 = all channels
    std::function<void (int)> onOutputChannelChanged; // 0..15

    // The device names and the open one (empty: none); fires nothing.
    void setInputs (const juce::StringArray& names, const juce::String& openName);
    void setOutputs (const juce::StringArray& names, const juce::String& openName);
    // -1 (or any negative) selects "All".
    void setInputChannel (int channel);
    void setOutputChannel (int channel);

    int getInputChannel() const noexcept { return inputChannel; }
    int getOutputChannel() const noexcept { return outputChannel; }
    bool isInputConnected() const { return openInputName.isNotEmpty(); }
    bool isOutputConnected() const { return openOutputName.isNotEmpty(); }

    int getPreferredHeight() const { return 134; }
    // The title row less the re-scan button's strip, where the page puts the virtual-port switch.
    juce::Rectangle<int> getTitleRowBounds() const;

    ui::SelectBox& getInputBox() noexcept { return inputBox; }
    ui::SelectBox& getOutputBox() noexcept { return outputBox; }
    ui::RuledButton& getInputButton() noexcept { return inputButton; }
    ui::RuledButton& getOutputButton() noexcept { return outputButton; }
    ui::SelectBox& getInputChannelBox() noexcept { return inputChannelBox; }
    ui::SelectBox& getOutputChannelBox() noexcept { return outputChannelBox; }
    ui::RefreshButton& getRefreshButton() noexcept { return refreshButton; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void connectClicked (bool isInput);
    void layoutRow (juce::Rectangle<int> row, ui::SelectBox& deviceBox, ui::SelectBox& channelBox, ui::RuledButton& button);
    void paintRow (juce::Graphics&, juce::Rectangle<int> row, const juce::String& caption, bool connected,
                   const ui::SelectBox& channelBox) const;
    static void fillDeviceBox (ui::SelectBox& box, ui::RuledButton& button, const juce::StringArray& names,
                               const juce::String& openName);

    ui::SelectBox inputBox, outputBox;
    ui::RuledButton inputButton { "Connect" }, outputButton { "Connect" };
    ui::SelectBox inputChannelBox, outputChannelBox;
    ui::RefreshButton refreshButton;

    juce::StringArray inputNames, outputNames;
    juce::String openInputName, openOutputName;
    int inputChannel = -1;
    int outputChannel = 0;

    juce::Rectangle<int> inputRow, outputRow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiPortBar)
};
} // namespace qel

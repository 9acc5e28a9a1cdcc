#pragma once

#include "midi/MidiEngine.h"
#include "ui/RuledButton.h"
#include "ui/SegmentedControl.h"
#include "ui/ValueStepper.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qel
{
// The "Program Change" card: bank-select scheme, bank, program and "Send". The engine holds
// the truth: the card never moves the program itself, it asks for the next or previous one
// and shows what the page hands back.
class MidiPC : public juce::Component
{
public:
    MidiPC();
    ~MidiPC() override;

    std::function<void (qel_chords::PCMode)> onModeChanged;
    std::function<void (int)> onBankMsbChanged;
    std::function<void (int)> onBankLsbChanged;
    std::function<void()> onPreviousProgram;
    std::function<void()> onNextProgram;
    std::function<void()> onSend;

    // None of these fire a callback.
    void setMode (qel_chords::PCMode mode);
    void setBank (int msb, int lsb);
    void setProgram (int program);

    int getMode() const noexcept { return mode; }
    int getProgram() const noexcept { return program; }
    int getPreferredHeight() const { return 112; }

    ui::SegmentedControl& getModeSelector() noexcept { return modeSelector; }
    ui::ValueStepper& getBankMsbStepper() noexcept { return bankMsbStepper; }
    ui::ValueStepper& getBankLsbStepper() noexcept { return bankLsbStepper; }
    ui::ValueStepper& getProgramStepper() noexcept { return programStepper; }
    ui::RuledButton& getSendButton() noexcept { return sendButton; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void showBankSteppers();
    void programStepped (int value);

    ui::SegmentedControl modeSelector { { "GM", "Roland", "Yamaha" }, 0 };
    ui::ValueStepper bankMsbStepper { ui::ValueStepper::plusMinus };
    ui::ValueStepper bankLsbStepper { ui::ValueStepper::plusMinus };
    ui::ValueStepper programStepper { ui::ValueStepper::chevrons };
    ui::RuledButton sendButton { "Send" };
    int mode = 0;
    int program = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiPC)
};
} // namespace qel

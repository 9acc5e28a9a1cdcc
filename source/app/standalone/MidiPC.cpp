/*
 * Shows the bank-select mode, bank and program, and turns user input into requests through
 * callbacks. The setters go the other way and put the owner's values on the controls without
 * calling back, so an owner can refresh the card from inside a callback. The mode decides which
 * bank steppers are visible, and both the layout and the captions depend on that visibility, so a
 * mode change must update visibility first, then lay out and repaint.
 */
#include "app/standalone/MidiPC.h"

#include "theme/ProfileScope.h"
#include "ui/CardDrawing.h"

namespace qel
{
namespace
{
// Folds any value other than 0 and 1 into the third segment, so 2, 5 and -1 all give 2 and the
// index stays within the selector's three entries.
int segmentOfMode (int mode)
{
    return mode == 0 || mode == 1 ? mode : 2;
}
} // namespace

MidiPC::MidiPC()
{
    addAndMakeVisible (modeSelector);
    // Added hidden, because the card starts in mode 0, which uses no bank stepper.
    addChildComponent (bankMsbStepper);
    addChildComponent (bankLsbStepper);
    addAndMakeVisible (programStepper);
    addAndMakeVisible (sendButton);

    for (auto* bank : { &bankMsbStepper, &bankLsbStepper })
    {
        bank->setRange (0, 127);
        bank->setValueWidth (44);
    }

    programStepper.setRange (0, 127);
    programStepper.wrapAround = true;
    programStepper.setValueWidth (48);
    // Programs are held as 0 to 127 but shown as 1 to 128.
    programStepper.setTextFromValue ([] (int v) { return juce::String (v + 1); });

    sendButton.setActive (true);

    modeSelector.onChange = [this] (int index) {
        mode = segmentOfMode (index);
        if (onModeChanged)
            onModeChanged ((qel_chords::PCMode) mode);
        showBankSteppers();
        // Showing or hiding a child does not lay out its parent, so the row is divided anew here;
        // the repaint moves the captions, which the card draws itself.
        resized();
        repaint();
    };
    bankMsbStepper.onChange = [this] (int v) {
        if (onBankMsbChanged)
            onBankMsbChanged (v);
    };
    bankLsbStepper.onChange = [this] (int v) {
        if (onBankLsbChanged)
            onBankLsbChanged (v);
    };
    programStepper.onChange = [this] (int v) { programStepped (v); };
    sendButton.onClick = [this] {
        if (onSend)
            onSend();
    };
}

MidiPC::~MidiPC() = default;

void MidiPC::setMode (qel_chords::PCMode newMode)
{
    mode = segmentOfMode ((int) newMode);
    modeSelector.setSelectedIndex (mode, juce::dontSendNotification);
    showBankSteppers();
    resized();
    repaint();
}

void MidiPC::setBank (int msb, int lsb)
{
    bankMsbStepper.setValue (msb, false);
    bankLsbStepper.setValue (lsb, false);
}

void MidiPC::setProgram (int newProgram)
{
    program = newProgram;
    programStepper.setValue (newProgram, false);
}

void MidiPC::showBankSteppers()
{
    bankMsbStepper.setVisible (mode != 0);
    bankLsbStepper.setVisible (mode == 2);
}

// The engine steps (and carries into the bank); any value but the next one counts as a step
// down, so a value typed into the stepper is one step, not a jump.
void MidiPC::programStepped (int value)
{
    const int current = program;
    // The old value goes back before any callback runs. The owner may call setProgram from inside
    // the callback, and restoring afterwards would overwrite the program it handed back.
    programStepper.setValue (current, false);

    // The modulo makes the wrap from 127 to 0 a step up. From 0, a value of 127 is not the next
    // one (1), so it asks for the previous program.
    if (value == (current + 1) % 128)
    {
        if (onNextProgram)
            onNextProgram();
    }
    else if (onPreviousProgram)
    {
        onPreviousProgram();
    }
}

void MidiPC::resized()
{
    QEL_PROFILE_SCOPE ("MidiPC::resized");

    const int w = juce::jmax (0, getWidth() - 28);
    const int h = juce::jmax (0, getHeight() - 28);
    // At the preferred height of 112, h is 84 and the controls start at 54; they end at 82, and
    // the captions fill 84 to 98, leaving the 14 margin below.
    const int top = 14 + juce::jmin (h, 40);
    const int left = 14;
    int remaining = w;

    // Space is given out from the right: Send first, then the program stepper, and the rest to the
    // selector and the banks. Each width is cut to what remains, so none turns negative on a
    // narrow card.
    const int sendWidth = juce::jmin (w, juce::jmax (64, sendButton.getPreferredWidth()));
    sendButton.setBounds (left + w - sendWidth, top, sendWidth, 28);
    remaining -= sendWidth;

    int gap = juce::jmin (remaining, 10);
    remaining -= gap;
    const int programWidth = juce::jmin (remaining, programStepper.getPreferredWidth());
    programStepper.setBounds (sendButton.getX() - gap - programWidth, top, programWidth, 28);
    remaining -= programWidth;

    remaining -= juce::jmin (remaining, 10);

    // The bank steppers keep their width before the selector takes its own: a row too short
    // for all of them turns the selector into its drop-down list instead of hiding a stepper.
    int bankWidths = 0;
    for (auto* bank : { &bankMsbStepper, &bankLsbStepper })
        if (bank->isVisible())
            bankWidths += 10 + bank->getPreferredWidth();

    int x = left;
    // With 300 remaining and two visible steppers that prefer 90 each, bankWidths is 200 and the
    // selector gets at most 100.
    const int modeWidth = juce::jmin (modeSelector.getPreferredWidth(), juce::jmax (0, remaining - bankWidths));
    modeSelector.setBounds (x, top, modeWidth, 28);
    x += modeWidth;
    remaining -= modeWidth;

    for (auto* bank : { &bankMsbStepper, &bankLsbStepper })
    {
        if (! bank->isVisible())
            continue;
        gap = juce::jmin (remaining, 10);
        remaining -= gap;
        x += gap;
        const int bankWidth = juce::jmin (bank->getPreferredWidth(), remaining);
        bank->setBounds (x, top, bankWidth, 28);
        x += bankWidth;
        remaining -= bankWidth;
    }
}

void MidiPC::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("MidiPC::paint");

    const int w = juce::jmax (0, getWidth() - 28);
    const int h = juce::jmax (0, getHeight() - 28);
    ui::drawCardBackground (g, getLocalBounds().toFloat());
    ui::drawCardTitle (g, "Program Change", juce::Rectangle<int> (14, 14, w, juce::jmin (h, 30)).toFloat());

    const std::pair<ui::ValueStepper*, const char*> captions[] = {
        { &bankMsbStepper, "Bank MSB" }, { &bankLsbStepper, "Bank LSB" }, { &programStepper, "Program" }
    };
    // A hidden stepper keeps the bounds of its last layout, so without the visibility test its
    // caption would be drawn at a stale place.
    for (const auto& [stepper, caption] : captions)
        if (stepper->isVisible())
        {
            const auto b = stepper->getBounds();
            ui::drawCaption (g, caption, juce::Rectangle<int> (b.getX(), b.getBottom() + 2, b.getWidth(), 14).toFloat());
        }
}
} // namespace qel

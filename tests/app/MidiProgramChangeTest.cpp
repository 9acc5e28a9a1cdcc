/*
 * Drives the program change card in two settings: alone, with lambdas in place of its callbacks,
 * and on the MIDI page, where steps and Send pass through an engine and the bytes put out are
 * recorded. The first tests fix which bank steppers a scheme shows, how the row is laid out and
 * how a stepper change becomes a callback. The page tests follow such changes on to the engine's
 * state, the bytes and the log, then back to the card. A program picked on the card counts only as
 * a request, and the card shows the old one until setProgram gives it another.
 */
#include "MidiPageTestSupport.h"

#include "app/standalone/MidiPC.h"

using namespace qel;
using namespace qel::test;
using namespace qel::test::midipage;
using qel_chords::PCMode;

TEST (MidiProgramCard, BankSteppersShowForTheSchemesThatSendThem)
{
    struct Case
    {
        PCMode mode;
        bool msb, lsb;
    };
    const Case cases[] = { { PCMode::GM, false, false }, { PCMode::Roland, true, false }, { PCMode::Yamaha, true, true } };

    for (const auto& c : cases)
    {
        MidiPC card;
        // The size comes before the mode, so the position checks below hold only if setMode lays
        // out the row again.
        card.setSize (600, 112);
        card.setMode (c.mode);
        EXPECT_EQ (card.getBankMsbStepper().isVisible(), c.msb) << (int) c.mode;
        EXPECT_EQ (card.getBankLsbStepper().isVisible(), c.lsb) << (int) c.mode;
        // The selector's index equals the mode's number: GM 0, Roland 1, Yamaha 2. The page tests
        // rely on this when they choose a scheme by index.
        EXPECT_EQ (card.getModeSelector().getSelectedIndex(), (int) c.mode);
        if (c.msb) // laid out after the selector, each 10 px on
        {
            EXPECT_EQ (card.getBankMsbStepper().getX(), card.getModeSelector().getRight() + 10);
        }
        if (c.lsb)
        {
            EXPECT_EQ (card.getBankLsbStepper().getX(), card.getBankMsbStepper().getRight() + 10);
        }
    }

    // The user's choice does the same and is reported.
    MidiPC card;
    std::vector<int> reported;
    card.onModeChanged = [&] (PCMode m) { reported.push_back ((int) m); };
    card.getModeSelector().setSelectedIndex (1, juce::sendNotification);
    EXPECT_TRUE (card.getBankMsbStepper().isVisible());
    EXPECT_FALSE (card.getBankLsbStepper().isVisible());
    card.setMode (PCMode::GM); // fires nothing
    // A single 1 shows that setMode stayed silent, since a report from it would add a 0 for GM.
    EXPECT_EQ (reported, std::vector<int> { 1 });
    EXPECT_FALSE (card.getBankMsbStepper().isVisible());
}

TEST (MidiProgramCard, AShortRowNarrowsTheSchemeSelectorButKeepsBothBankSteppers)
{
    MidiPC card;
    card.setMode (PCMode::Yamaha);
    auto& selector = card.getModeSelector();
    auto& msb = card.getBankMsbStepper();
    auto& lsb = card.getBankLsbStepper();
    // Five controls side by side have four gaps of 10, and the Send button counts as at least 64
    // wide.
    const int needed = 28 + juce::jmax (64, card.getSendButton().getPreferredWidth()) + 10
                       + card.getProgramStepper().getPreferredWidth() + 10 + selector.getPreferredWidth() + 10
                       + msb.getPreferredWidth() + 10 + lsb.getPreferredWidth();

    card.setSize (needed, 112); // room for all: every control at its own width
    EXPECT_EQ (selector.getWidth(), selector.getPreferredWidth());
    EXPECT_EQ (lsb.getWidth(), lsb.getPreferredWidth());
    // At exactly the needed width no slack is left, so the last bank stepper ends one gap before
    // the program stepper. At 576 below the check is only an upper limit.
    EXPECT_EQ (lsb.getRight() + 10, card.getProgramStepper().getX());
    EXPECT_FALSE (selector.showsSelectBox());

    card.setSize (576, 112); // the card on a page 1,200 wide
    EXPECT_EQ (msb.getWidth(), msb.getPreferredWidth());
    EXPECT_EQ (lsb.getWidth(), lsb.getPreferredWidth());
    EXPECT_LE (lsb.getRight() + 10, card.getProgramStepper().getX());
    EXPECT_LT (selector.getWidth(), selector.getPreferredWidth());
    EXPECT_TRUE (selector.showsSelectBox());

    // The width is still 576: hiding both bank steppers frees enough room, and setMode must lay
    // out the row again to use it.
    card.setMode (PCMode::GM); // nothing to make room for
    EXPECT_EQ (selector.getWidth(), selector.getPreferredWidth());
}

// Only the value one above the current one, taken modulo 128, counts as next. From 127 that is 128
// % 128 = 0; from 9 it is 10, so 49 gives a single "previous" however far away it lies.
TEST (MidiProgramCard, AnyProgramButTheNextCountsAsOneStepDown)
{
    struct Case
    {
        int current;
        int chosen; // stepper value 0..127, shown one higher
        const char* expected;
    };
    const Case cases[] = {
        { 127, 0, "next" },     // up from "128" wraps round
        { 0, 127, "previous" }, // down from "1"
        { 9, 10, "next" },
        { 9, 8, "previous" },
        { 9, 49, "previous" }, // "50" chosen while "10" is current
    };

    for (const auto& c : cases)
    {
        MidiPC card;
        std::vector<std::string> calls;
        card.onNextProgram = [&] { calls.push_back ("next"); };
        card.onPreviousProgram = [&] { calls.push_back ("previous"); };
        // The callbacks are already attached, so the single call expected below also shows that
        // setProgram itself reports nothing.
        card.setProgram (c.current);
        card.getProgramStepper().setValue (c.chosen, true);
        EXPECT_EQ (calls, std::vector<std::string> { c.expected }) << c.current << " -> " << c.chosen;
        // The card waits for the engine's answer.
        EXPECT_EQ (card.getProgramStepper().getValue(), c.current);
    }

    MidiPC card;
    card.setProgram (127);
    EXPECT_EQ (card.getProgramStepper().getValueText(), "128");
    int steps = 0;
    card.onNextProgram = [&] { ++steps; };
    // The raise from 127 has to wrap to 0 to count as a step; a stepper that stopped at its top
    // would leave the count at 0.
    card.getProgramStepper().step (1, true); // the stepper's own raise button
    EXPECT_EQ (steps, 1);
}

TEST (MidiProgramCard, BankSteppersReportEveryChange)
{
    MidiPC card;
    std::vector<std::string> calls;
    card.onBankMsbChanged = [&] (int v) { calls.push_back ("msb " + std::to_string (v)); };
    card.onBankLsbChanged = [&] (int v) { calls.push_back ("lsb " + std::to_string (v)); };
    card.setBank (4, 9); // mirrored: no report
    card.getBankMsbStepper().step (1, true);
    // 200 lies above the top of the range, and the report carries the limited value 127.
    card.getBankLsbStepper().setValue (200, true);
    EXPECT_EQ (calls, (std::vector<std::string> { "msb 5", "lsb 127" }));
}

//==============================================================================
using MidiPageProgramChange = MidiPageTest;

TEST_F (MidiPageProgramChange, SendPutsOutTheBankOfTheSchemeThenTheProgram)
{
    struct Case
    {
        int segment;
        std::vector<Bytes> bytes;
        const char* logLine;
    };
    // All three cases hold bank 2/5 and program 9. Yamaha sends both bank bytes, Roland sends 0 as
    // the second whatever the card holds, and GM sends no bank. The log line shows the held bank
    // in each case and the program one higher than the byte sent.
    const Case cases[] = {
        { 2, { { 0xB0, 0x00, 0x02 }, { 0xB0, 0x20, 0x05 }, { 0xC0, 0x09 } }, "PC | mode=Yamaha bank=2/5 prog=10" },
        { 1, { { 0xB0, 0x00, 0x02 }, { 0xB0, 0x20, 0x00 }, { 0xC0, 0x09 } }, "PC | mode=Roland bank=2/5 prog=10" },
        { 0, { { 0xC0, 0x09 } }, "PC | mode=GM bank=2/5 prog=10" },
    };

    for (const auto& c : cases)
    {
        // The engine is shared by the cases and would still hold bank 2/5 from the one before. It
        // is reset before makePane because the new card takes its first values from it.
        engine->program = 9;
        engine->setProgramChangeMode (PCMode::GM);
        engine->setBankMsb (0);
        engine->setBankLsb (0);
        auto& card = makePane().getProgramCard();
        EXPECT_EQ (card.getProgramStepper().getValueText(), "10");
        recordOutput();
        sent.clear();

        card.getModeSelector().setSelectedIndex (2, juce::sendNotification); // Yamaha shows both steppers
        card.getBankMsbStepper().setValue (2, true);
        card.getBankLsbStepper().setValue (5, true);
        // The bank values must outlast the change of scheme, even to one that hides the steppers.
        card.getModeSelector().setSelectedIndex (c.segment, juce::sendNotification);
        clickButton (card.getSendButton());

        // The whole list is compared, so choosing a scheme or a bank must not send anything by
        // itself.
        EXPECT_EQ (sent, c.bytes) << c.logLine;
        ASSERT_FALSE (logTexts().empty());
        EXPECT_EQ (logTexts().back(), c.logLine);
        pane.reset();
    }
}

TEST_F (MidiPageProgramChange, StepsGoThroughTheEngineAndTheCardShowsItsAnswer)
{
    engine->setProgramChangeMode (PCMode::Roland);
    engine->setBankMsb (4);
    engine->program = 127;
    auto& card = makePane().getProgramCard();
    recordOutput();
    EXPECT_EQ (card.getMode(), 1);
    EXPECT_EQ (card.getBankMsbStepper().getValue(), 4);

    // Up from "128" carries into the bank and sends.
    card.getProgramStepper().step (1, true);
    EXPECT_EQ (engine->program, 0);
    EXPECT_EQ (engine->bankMsb, 5);
    EXPECT_EQ (card.getProgramStepper().getValueText(), "1");
    EXPECT_EQ (card.getBankMsbStepper().getValue(), 5);
    EXPECT_EQ (sent, (std::vector<Bytes> { { 0xB0, 0x00, 0x05 }, { 0xB0, 0x20, 0x00 }, { 0xC0, 0x00 } }));

    // "50" chosen while "10" is current: one step down, to "9".
    engine->program = 9;
    // The engine's field was written directly, which the card can't notice. Without this call it
    // would still compare the choice with program 0.
    card.setProgram (9);
    sent.clear();
    card.getProgramStepper().setValue (49, true);
    EXPECT_EQ (engine->program, 8);
    EXPECT_EQ (card.getProgramStepper().getValueText(), "9");
    EXPECT_EQ (sent.back(), (Bytes { 0xC0, 0x08 }));
}

TEST_F (MidiPageProgramChange, NothingIsSentWithoutAnOutput)
{
    auto& card = makePane().getProgramCard();
    clickButton (card.getSendButton());
    card.getProgramStepper().step (1, true);
    EXPECT_EQ (engine->program, 1); // the step is kept
    EXPECT_EQ (card.getProgramStepper().getValueText(), "2");
    // Other lines may be in the log, so only those that claim a program change was sent are
    // refused.
    for (const auto& line : logTexts())
        EXPECT_FALSE (juce::String (line).startsWith ("PC |")) << line;
}

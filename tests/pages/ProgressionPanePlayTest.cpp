// Playing the palette: letters, piano clicks and MIDI notes, the toggle rule, Hold with its
// poll (called here at exact moments instead of waiting for it), key repeats, the release
// owed to keys a rebuild forgot, and a chord of the chords page shown on the card.
#include "ProgressionPaneTestSupport.h"

#include "stores/KeybindMap.h"

using namespace qel;
using namespace qel::test;

namespace
{
using Probe = ProgressionPaneProbe;

// A log entry is the call's name followed by its notes in rising order: here the bass 36 and the
// triad 60, 64, 67. Entries are joined with " | ".
constexpr const char* playC = "play 36 60 64 67";

// Tests drive the page through key presses, piano clicks and MIDI notes, then read what it asked
// for from the log. They start in Toggle mode with the triads of C major on the keys; a test that
// needs another mode sets it on the synth.
class PalettePlay : public PalettePageTest
{
protected:
    void SetUp() override { triadsIn (playbackToggle); }

    // The poll as its timer would call it.
    void poll() { pane->timerCallback(); }

    // The chord of key `from` copied onto key `to`, marks and voicing included.
    void copyKey (int from, int to)
    {
        // Goes through the page's own clipboard, so a chord copied earlier is replaced.
        pane->copySlot (from);
        pane->pasteSlot (to);
    }
};

//==============================================================================
TEST_F (PalettePlay, EachLetterPlaysTheKeyOfItsRow)
{
    struct Case
    {
        int keyCode;
        int modifiers;
        int slot;
    };
    // The letters follow a piano keyboard: the home row holds the white keys and the row above the
    // black ones, which is why 's' is 2 and 'd' is 4.
    const Case cases[] = {
        { 'a', 0, 0 },
        { 'w', 0, 1 },
        { 'j', 0, 11 },
        { 'k', 0, 12 },
        { ';', 0, 16 },
        { 'A', juce::ModifierKeys::shiftModifier, 0 },
        // Letters play whatever modifiers are held (Ctrl+C, V and P are the page's own).
        { 's', juce::ModifierKeys::altModifier, 2 },
        { 'd', juce::ModifierKeys::ctrlModifier, 4 },
    };
    for (const auto& c : cases)
    {
        // Moves the selection to slot 8, which no case expects, so a letter that did nothing would
        // be caught. Passing false selects without playing.
        pane->playSlot (8, false);
        EXPECT_TRUE (press (c.keyCode, c.modifiers)) << (char) c.keyCode;
        EXPECT_EQ (pane->getSelectedSlot(), c.slot) << (char) c.keyCode;
    }

    // Other keys are passed on.
    for (const int code : { (int) 'z', (int) 'q', (int) '1', juce::KeyPress::returnKey })
        EXPECT_FALSE (press (code)) << code;
}

TEST_F (PalettePlay, TheRootBassGoesInOctaveTwo)
{
    // The bass lock is fixed at octave 2: a C chord voiced from 60 gets 36, not 48.
    EXPECT_TRUE (press ('a'));
    EXPECT_EQ (log.joined(), playC);
    EXPECT_TRUE (pane->isSounding());
    EXPECT_EQ (pane->getPiano().getEditKey(), 60) << "the sounding key is highlighted";

    pane->setRootBass (false);
    press ('a');
    press ('s');
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
    // Only the last call counts, the one for 's', whatever the second 'a' led to.
    EXPECT_EQ (log.calls.back().rfind ("play ", 0), 0u);
    EXPECT_EQ (pane->getSoundingNotes().size(), 3u) << "no bass without the root bass";
}

TEST_F (PalettePlay, AFiveToneScalePassesEveryLetterOn)
{
    auto& toolbar = pane->getKeyScaleToolbar();
    toolbar.setDiatonicVisible (true);
    toolbar.setDiatonic (false, true);
    toolbar.setScale ("Blues", true);
    // Stops the test here if the scale did not take effect, since the letters would then rightly
    // play.
    ASSERT_TRUE (pane->isNonHeptatonic());
    log.clear();

    for (const char letter : paletteLetterKeys)
        EXPECT_FALSE (press (letter)) << letter;
    EXPECT_EQ (log.joined(), "");
}

TEST_F (PalettePlay, AKeyBindingOnALetterWinsOverTheLetter)
{
    auto& bindings = KeybindMap::getInstance();
    bindings.setKeyPress ("show_note_names", juce::KeyPress ('a'));
    // Selects another key without a sound, so that 'a' acting as a letter would show up as a jump
    // to slot 0 and as a log entry.
    pane->playSlot (4, false);
    // The state before is remembered and compared with, so the test does not depend on whether
    // note names are shown by default.
    const bool shown = pane->getChordDetails().isShowNoteNames();

    EXPECT_TRUE (press ('a'));
    EXPECT_NE (pane->getChordDetails().isShowNoteNames(), shown);
    EXPECT_EQ (pane->getSelectedSlot(), 4);
    EXPECT_EQ (log.joined(), "") << "the letter no longer plays";
}

TEST_F (PalettePlay, ASecondPressOfTheSoundingChordStopsIt)
{
    // The same key twice, then the same chord on another key, in every mode.
    copyKey (0, 12);
    // Slot 12 now holds the chord of slot 0, so the second half can show that the rule compares
    // chords and not keys.
    for (const int mode : { playbackToggle, playbackOneShot, playbackHold })
    {
        synth.setPlaybackMode ((uint8_t) mode);
        log.clear();
        keyDown ('a');
        keyUp ('a');
        poll();
        keyDown ('a');
        keyUp ('a');
        poll();
        EXPECT_EQ (log.calls.at (0), playC) << mode;
        // In Hold the poll after the first key-up has already ended the chord, so the second press
        // plays anew. In the other modes letting go logs nothing, and the second entry comes from
        // the second press.
        EXPECT_EQ (log.calls.at (1), mode == playbackHold ? "allReleased" : "release") << mode;

        // Ends whatever the first half left sounding; otherwise the next 'a' could stop a chord
        // instead of starting one. The log is cleared afterwards because this call may add an
        // entry.
        pane->releaseAll();
        log.clear();
        keyDown ('a');
        keyDown ('k');
        EXPECT_EQ (log.joined(), std::string (playC) + " | release") << mode << ": the second key stops it";
        EXPECT_FALSE (pane->isSounding());
        keyUp ('a');
        keyUp ('k');
        // Lets the page notice that both letters are up before the next mode starts.
        poll();
        pane->releaseAll();
    }
}

TEST_F (PalettePlay, PianoClicksPlayUnderTheToggleRule)
{
    auto& piano = pane->getPiano();
    piano.onKeyClicked (64, "E4");
    piano.onKeyClicked (64, "E4");
    piano.onKeyClicked (61, "C#4"); // empty: the chord stops
    // The second click has already stopped the chord, so the third entry comes from the empty key,
    // which releases even in silence.
    EXPECT_EQ (log.joined(), "play 40 64 67 71 | release | release");
    EXPECT_EQ (pane->getSelectedSlot(), 1);
}

TEST_F (PalettePlay, AKeyRepeatIsConsumedAndPlaysNothingInEveryMode)
{
    struct Case
    {
        int mode;
        const char* afterSecondPress; // a real second press after the key went up
    };
    // Letting go ends the chord only in Hold, so only there does the real second press find
    // silence and play; in the other two it meets its own sounding chord and stops it.
    const Case cases[] = { { playbackToggle, "release" }, { playbackOneShot, "release" }, { playbackHold, playC } };
    for (const auto& c : cases)
    {
        synth.setPlaybackMode ((uint8_t) c.mode);
        pane->releaseAll();
        log.clear();

        EXPECT_TRUE (keyDown ('a'));
        // The toolkit repeats the held key: further presses with the key down all along.
        for (int repeat = 0; repeat < 3; ++repeat)
            EXPECT_TRUE (press ('a')) << c.mode;
        poll();
        EXPECT_EQ (log.joined(), playC) << c.mode;
        EXPECT_TRUE (pane->isSounding()) << c.mode;

        keyUp ('a');
        poll();
        // Drops what the key-up led to, such as Hold's allReleased, so that the last entry belongs
        // to the second press.
        log.clear();
        keyDown ('a');
        EXPECT_EQ (log.calls.back(), c.afterSecondPress) << c.mode;
        keyUp ('a');
        poll();
    }
}

TEST_F (PalettePlay, PressesWithoutAKeyDownAlwaysPlay)
{
    // Keys pressed where the page cannot see them go down (the shell's own tests, a press
    // arriving from elsewhere) are never taken for repeats.
    press ('a');
    press ('a');
    press ('a');
    // Had the second and third press been taken for repeats, only the first play would be logged.
    EXPECT_EQ (log.joined(), std::string (playC) + " | release | " + playC);
}

//==============================================================================
TEST_F (PalettePlay, HoldHandsTheSoundBackAtTheNextPoll)
{
    synth.setPlaybackMode (playbackHold);
    keyDown ('a');
    EXPECT_TRUE (pane->isTimerRunning());
    // In milliseconds, so a key that is let go is noticed within about a thirtieth of a second.
    EXPECT_EQ (pane->getTimerInterval(), 33);
    keyDown ('s');
    EXPECT_EQ (log.joined(), std::string (playC) + " | play 38 62 65 69");
    // Held slots are kept in the order they were pressed; the last one still down gets the sound
    // back.
    EXPECT_EQ (pane->getHeldSlots(), (std::vector<int> { 0, 2 }));
    EXPECT_TRUE (pane->hasHeldKeys());

    poll();
    EXPECT_EQ (log.calls.size(), 2u) << "both still down";

    keyUp ('s');
    EXPECT_EQ (log.calls.size(), 2u) << "the poll notices, not the key event";
    poll();
    EXPECT_EQ (log.calls.back(), playC) << "back to A's chord";
    EXPECT_EQ (pane->getSelectedSlot(), 0);
    EXPECT_TRUE (pane->isTimerRunning());

    keyUp ('a');
    poll();
    EXPECT_EQ (log.calls.back(), "allReleased");
    EXPECT_FALSE (pane->isSounding());
    EXPECT_FALSE (pane->isTimerRunning());
    EXPECT_FALSE (pane->hasHeldKeys());
    poll();
    // The four are C, D, C again and allReleased. A further poll with nothing held must not report
    // a second time.
    EXPECT_EQ (log.calls.size(), 4u) << "one release only";
}

TEST_F (PalettePlay, HoldLetsTheOwnerKeepTheSoundWhenAnotherPageTookIt)
{
    synth.setPlaybackMode (playbackHold);
    bool owner = true;
    // The page asks this whenever it needs to know, and the lambda refers to the local variable,
    // so changing it below changes the answer.
    pane->isSoundingOwner = [&owner] { return owner; };
    keyDown ('a');
    keyDown ('s');
    owner = false; // the chords page played meanwhile
    keyUp ('s');
    poll();
    EXPECT_EQ (log.calls.size(), 2u) << "no hand-over to A";
    // Losing the sound does not make the page forget that A is down; the hand-over below depends
    // on that.
    EXPECT_EQ (pane->getHeldSlots(), (std::vector<int> { 0 }));

    // The shell hands the sound back once its own keys are let go.
    owner = true;
    pane->retriggerLastHeld();
    EXPECT_EQ (log.calls.back(), playC);
}

TEST_F (PalettePlay, ANinthLetterDropsTheOldest)
{
    synth.setPlaybackMode (playbackHold);
    const char letters[] = { 'a', 'w', 's', 'e', 'd', 'f', 't', 'g', 'y' };
    for (const char letter : letters)
        keyDown (letter);
    // At most eight letters are held. The nine here are slots 0 to 8 in order, so 'a' with slot 0
    // falls out at the front.
    EXPECT_EQ (pane->getHeldSlots(), (std::vector<int> { 1, 2, 3, 4, 5, 6, 7, 8 }));

    const auto before = log.calls;
    keyUp ('a');
    poll();
    EXPECT_EQ (log.calls, before) << "the dropped key's release changes nothing";
    EXPECT_EQ (pane->getHeldSlots().size(), 8u);
}

TEST_F (PalettePlay, ToggleAndOneShotRunNoPoll)
{
    for (const int mode : { playbackToggle, playbackOneShot })
    {
        synth.setPlaybackMode ((uint8_t) mode);
        log.clear();
        keyDown ('d');
        EXPECT_FALSE (pane->isTimerRunning()) << mode;
        EXPECT_FALSE (pane->hasHeldKeys()) << mode;
        keyUp ('d');
        EXPECT_EQ (log.joined(), "play 40 64 67 71") << mode << ": letting go does nothing";
        // Without this the chord would sound on into the next mode, where the same letter would
        // stop it instead of playing.
        pane->releaseAll();
    }
}

TEST_F (PalettePlay, StopAndSpaceReleaseTheLettersButNotTheMidiNotes)
{
    synth.setPlaybackMode (playbackHold);
    pane->noteOn (62);
    keyDown ('a');
    EXPECT_TRUE (press (juce::KeyPress::spaceKey));
    EXPECT_EQ (log.calls.back(), "release");
    EXPECT_TRUE (pane->getHeldSlots().empty());
    EXPECT_FALSE (pane->isTimerRunning());
    // MIDI notes are tracked apart from the letters and end with their own note-off, so Stop and
    // Space leave the count alone.
    EXPECT_TRUE (pane->isMidiHeld (2));

    log.clear();
    // triggerClick only posts a message, so the message loop has to run before the log can be
    // read.
    pane->getStopButton().triggerClick();
    pump (20);
    EXPECT_EQ (log.joined(), "release");
    EXPECT_EQ (pane->getMidiHeldCount(), 1);
}

TEST_F (PalettePlay, ACardChangeReplaysTheSoundingChord)
{
    press ('a');
    EXPECT_TRUE (press (juce::KeyPress::rightKey)); // the card's next inversion
    // The inversion moves 60 up an octave to 72, while the bass stays at 36. The change is logged
    // as a revoice and not as a new play.
    EXPECT_EQ (log.calls.back(), "revoice 36 64 67 72");
    EXPECT_EQ (pane->getSoundingNotes(), (std::vector<int> { 36, 64, 67, 72 }));

    // Silent, a card change plays nothing.
    pane->releaseAll();
    log.clear();
    press (juce::KeyPress::leftKey);
    EXPECT_EQ (log.joined(), "");
}

//==============================================================================
TEST_F (PalettePlay, MidiNotesPlayTheNearestKeyOfTheirPitchClass)
{
    struct Case
    {
        int note, slot;
    };
    // The keys cover 60 to 76, so pitch classes C to E exist twice. 84 is nearer to 72 than to 60
    // and gives slot 12, 48 is nearer to 60 and gives slot 0; 127 is a G, whose only key is 67,
    // slot 7.
    const Case cases[] = { { 48, 0 }, { 84, 12 }, { 66, 6 }, { 50, 2 }, { 60, 0 }, { 77, 5 }, { 127, 7 } };
    for (const auto& c : cases)
    {
        pane->noteOn (c.note);
        EXPECT_EQ (pane->getSelectedSlot(), c.slot) << c.note;
        EXPECT_TRUE (pane->isMidiHeld (c.slot)) << c.note;
        pane->noteOff (c.note);
        EXPECT_FALSE (pane->isMidiHeld (c.slot)) << c.note;
    }
    EXPECT_EQ (pane->getMidiHeldCount(), 0);
}

TEST_F (PalettePlay, TwoNotesOfOneKeyHoldItOnce)
{
    // MIDI does not depend on the mode: a note-on triggers, the last note-off reports.
    for (const int mode : { playbackToggle, playbackOneShot, playbackHold })
    {
        synth.setPlaybackMode ((uint8_t) mode);
        log.clear();
        // 48 and 60 share a pitch class, and both are nearest to slot 0.
        pane->noteOn (48);
        pane->noteOn (60); // the same key: ignored
        EXPECT_EQ (pane->getMidiHeldCount(), 1) << mode;
        pane->noteOff (61); // never held
        EXPECT_EQ (log.joined(), playC) << mode;

        // The hold belongs to the key and not to the note number: 60 ends it although its own
        // note-on was ignored, which leaves nothing for 48 to release.
        pane->noteOff (60);
        EXPECT_EQ (log.joined(), std::string (playC) + " | allReleased") << mode;
        pane->noteOff (48);
        EXPECT_EQ (log.calls.size(), 2u) << mode << ": the second note-off is ignored";
        EXPECT_FALSE (pane->isTimerRunning());
    }
}

TEST_F (PalettePlay, TheLastMidiReleaseStopsTheChordWithoutAnOwner)
{
    // With no callback to report to, the page has to end the chord itself, so the log shows
    // "release" where it otherwise shows "allReleased".
    pane->onAllKeysReleased = nullptr;
    pane->noteOn (64);
    pane->noteOn (67);
    pane->noteOff (64);
    // Letting go of 64 adds nothing, because 67 is still held and is the one sounding.
    EXPECT_EQ (log.joined(), "play 40 64 67 71 | play 43 67 71 74");
    pane->noteOff (67);
    EXPECT_EQ (log.calls.back(), "release") << "released by the page itself";

    // All notes off releases what MIDI holds; with nothing held it does nothing.
    pane->noteOn (62);
    pane->noteOn (65);
    log.clear();
    pane->allNotesOff();
    EXPECT_EQ (log.joined(), "release");
    EXPECT_EQ (pane->getMidiHeldCount(), 0);
    pane->allNotesOff();
    // Two held notes end in one release, and the second call leaves the log as it was.
    EXPECT_EQ (log.joined(), "release");
}

TEST_F (PalettePlay, AMidiReleaseHandsTheSoundToALetterStillHeld)
{
    synth.setPlaybackMode (playbackHold);
    keyDown ('a');
    pane->noteOn (62);
    pane->noteOff (62);
    // Unlike a letter, a MIDI note that ends hands the sound back at once: no poll is run here.
    EXPECT_EQ (log.joined(), std::string (playC) + " | play 38 62 65 69 | " + playC);

    // A disabled key takes no note.
    Probe::slots (*pane)[4].enabled = false;
    log.clear();
    pane->noteOn (64);
    EXPECT_EQ (log.joined(), "");
    EXPECT_FALSE (pane->isMidiHeld (4));
}

//==============================================================================
TEST_F (PalettePlay, ARebuildThatForgetsHeldLettersStillOwesTheirRelease)
{
    synth.setPlaybackMode (playbackHold);
    keyDown ('a');
    pane->getKeyScaleToolbar().setKey (2, true);
    EXPECT_TRUE (pane->isSounding()) << "a rebuild does not stop the chord";
    EXPECT_FALSE (pane->hasHeldKeys()) << "but forgets the key";
    EXPECT_EQ (log.joined(), playC);

    // The list of held keys is empty by now, yet the timer must go on: the poll is what notices
    // that A has gone up and pays the release.
    poll();
    EXPECT_EQ (log.joined(), playC) << "A still down";
    keyUp ('a');
    poll();
    EXPECT_EQ (log.joined(), std::string (playC) + " | allReleased");
    EXPECT_FALSE (pane->isSounding());
    EXPECT_FALSE (pane->isTimerRunning());

    keyDown ('a');
    keyUp ('a');
    poll();
    keyUp ('a');
    poll();
    // Play and allReleased before, play and allReleased now. The calls are counted because the new
    // key has changed the chord on 'a'.
    EXPECT_EQ (log.calls.size(), 4u) << "a new press and its release; nothing owed twice";
}

TEST_F (PalettePlay, ARebuildThatForgetsHeldMidiNotesStillOwesTheirRelease)
{
    pane->noteOn (60);
    pane->getKeyScaleToolbar().setKey (7, true);
    EXPECT_TRUE (pane->isSounding());
    EXPECT_EQ (pane->getMidiHeldCount(), 0);

    // The held count is already 0, so this release can only come from what the page remembered at
    // the rebuild.
    pane->noteOff (60);
    EXPECT_EQ (log.joined(), std::string (playC) + " | allReleased");
    pane->noteOff (60);
    pane->allNotesOff();
    // The debt is paid once: neither a repeated note-off nor all notes off may report again.
    EXPECT_EQ (log.calls.size(), 2u);

    // Across a five-tone scale, which leaves no key to map the note to.
    auto& toolbar = pane->getKeyScaleToolbar();
    toolbar.setDiatonicVisible (true);
    toolbar.setDiatonic (false, true);
    // The note has to go down before the scale changes, since afterwards it would find no key to
    // play.
    pane->noteOn (67);
    toolbar.setScale ("Pentatonic Minor", true);
    log.clear();
    pane->noteOff (67);
    EXPECT_EQ (log.joined(), "allReleased");
}

TEST_F (PalettePlay, NothingIsOwedForAChordThatEndedOrWasTakenOver)
{
    struct Case
    {
        const char* name;
        // Runs between the key change and the note-off, and must cancel the release owed to the
        // note.
        std::function<void (ProgressionPane&)> meanwhile;
        size_t calls; // logged from the moment after the key change
    };
    // The expected count is what the step itself logs: nothing for losing the sound, one release
    // for Stop, one play for the new note. The late note-off of 60 adds nothing to it.
    const Case cases[] = {
        { "the chords page took the sound", [] (ProgressionPane& page) { page.clearPlayingHighlight(); }, 0 },
        { "Stop", [] (ProgressionPane& page) { page.releaseAll(); }, 1 },
        // A key pressed since owns the chord and reports its own release.
        { "another note", [] (ProgressionPane& page) { page.noteOn (64); }, 1 },
    };
    for (const auto& c : cases)
    {
        pane->releaseAll();
        // Returns to the starting key, so that setting 7 below is a real change that rebuilds the
        // palette for each case.
        pane->getKeyScaleToolbar().setKey (0, true);
        pane->noteOn (60);
        pane->getKeyScaleToolbar().setKey (7, true);
        log.clear();
        c.meanwhile (*pane);
        pane->noteOff (60);
        EXPECT_EQ (log.calls.size(), c.calls) << c.name << ": " << log.joined();
        EXPECT_EQ (std::count (log.calls.begin(), log.calls.end(), "allReleased"), 0) << c.name;
        // The last case still holds 64 at this point.
        pane->allNotesOff();
    }
}

//==============================================================================
TEST_F (PalettePlay, AChordFromTheChordsPageShowsWithoutBecomingThePalettes)
{
    LastVoicing shared;
    auto& card = pane->getChordDetails();
    card.bindLastVoicing (&shared);
    pane->playSlot (5, false);
    // Assigned after the key is selected, so the comparison below starts from a known value
    // whatever the selection did to the bound voicing.
    shared = { { 62, 65, 69 }, 2 }; // the chords page's D minor

    pane->showExternalChord ("A", "m", { "A", "C", "E" }, "C", "Major", { 1, 4, 0 });
    EXPECT_TRUE (pane->isShowingExternalChord());
    EXPECT_EQ (card.getRoot(), "A");
    EXPECT_EQ (card.getVoicingState().inversion, 1);
    EXPECT_FALSE (card.isLocked() || card.isSaved());
    EXPECT_EQ (shared, (LastVoicing { { 62, 65, 69 }, 2 })) << "the shared voicing is the chords page's";
    EXPECT_EQ (pane->buildPaletteState().selectedSlot, -1);
    // Slot 5 was selected before; while a foreign chord is shown, neither the saved state nor the
    // piano may name a palette key as its source.
    EXPECT_EQ (pane->getPiano().getSelectedKey(), -1);

    EXPECT_TRUE (press (juce::KeyPress::rightKey));
    EXPECT_TRUE (press (juce::KeyPress::leftKey));
    // The arrows are passed on as steps of 1 and -1 to whoever owns the chord.
    EXPECT_EQ (log.joined(), "inversion 1 | inversion -1");
    EXPECT_EQ (card.getVoicingState().inversion, 1) << "the card is not stepped";

    // Copy and paste do nothing meanwhile.
    pane->copySlot (0);
    // The clipboard holds slot 0's C beforehand, so a copy would turn its root into "A" and a
    // paste would turn slot 5's "F" into "C". Both shortcuts are still consumed.
    EXPECT_TRUE (press ('c', juce::ModifierKeys::commandModifier));
    EXPECT_TRUE (press ('v', juce::ModifierKeys::commandModifier));
    EXPECT_EQ (pane->getClipboard()->root, "C") << "Ctrl+C took nothing";
    EXPECT_EQ (pane->getSlots()[5].rootName, "F") << "Ctrl+V wrote nothing";

    // Selecting a key ends the display.
    press ('s');
    EXPECT_FALSE (pane->isShowingExternalChord());
    EXPECT_EQ (card.getRoot(), "D");
}

TEST_F (PalettePlay, EndingTheExternalChordShowsTheSelectedKeyAgain)
{
    pane->playSlot (7, false);
    pane->showExternalChord ("D", "m", {}, "C", "Major", {});
    pane->endExternalChord();
    EXPECT_FALSE (pane->isShowingExternalChord());
    EXPECT_EQ (pane->getChordDetails().getRoot(), "G");
    // Slot 7 is the key for note 60 + 7 = 67.
    EXPECT_EQ (pane->getPiano().getSelectedKey(), 67);

    pane->clearSlot (7); // nothing selected now
    pane->showExternalChord ("D", "m", {}, "C", "Major", {});
    pane->endExternalChord();
    EXPECT_TRUE (pane->getChordDetails().isEmpty());
}

TEST_F (PalettePlay, CopyAndPasteKeysWorkOnTheSelection)
{
    pane->playSlot (2, false);
    EXPECT_TRUE (press ('c', juce::ModifierKeys::commandModifier));
    pane->playSlot (1, false);
    EXPECT_TRUE (press ('v', juce::ModifierKeys::commandModifier));
    EXPECT_EQ (pane->getSlots()[1].rootName, "D");
    // The paste goes into the selected slot, so the card has to follow at once and not only at the
    // next selection.
    EXPECT_EQ (pane->getChordDetails().getRoot(), "D");
    EXPECT_EQ (log.joined(), "") << "nothing plays";

    // Ctrl+P prints the palette's chord sheet: the file to write is asked for.
    EXPECT_TRUE (press ('p', juce::ModifierKeys::commandModifier));
    ASSERT_FALSE (dialogs.asked.empty());
    EXPECT_EQ (dialogs.asked.back().kind, ScriptedPageDialogs::Kind::saveFile);
}

//==============================================================================
TEST_F (PalettePlay, ThePlugInsLettersAreNotConsumed)
{
    remakePage (true);
    // The page has been made anew, so its palette is filled again. Hold is the mode in which a
    // letter taken by mistake would also start the timer.
    triadsIn (playbackHold);
    for (const char letter : { 'a', 'k', ';' })
        EXPECT_FALSE (keyDown (letter)) << letter;
    EXPECT_EQ (log.joined(), "");
    EXPECT_FALSE (pane->isTimerRunning());

    // The page's own keys still work.
    EXPECT_TRUE (press ('p', juce::ModifierKeys::commandModifier));
    EXPECT_EQ (dialogs.asked.size(), 1u) << "the chord sheet";
    EXPECT_TRUE (press (juce::KeyPress::spaceKey));
    pane->noteOn (60);
    // Space releases even though nothing sounds, and MIDI notes still play: only the letters are
    // left to the host.
    EXPECT_EQ (log.joined(), std::string ("release | ") + playC);
}
} // namespace

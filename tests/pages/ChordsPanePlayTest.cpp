/*
 * Scripted key, card, toolbar and shell events go into a real page, and the callbacks it fires are
 * compared, as one joined string, with the expected sequence. The usual path is triadsIn to choose
 * the playback mode and empty the log, then events through run or direct calls, then checks on the
 * log and on the page's own state. The held-key poll is called by hand, so a script decides when
 * the page looks at the scripted key state. Tests about the synthesizer's held chord replace
 * onPlayNotes so that the notes reach the engine as well as the log.
 */
#include "ChordsPaneTestSupport.h"

#include <sstream>

using namespace qel;
using namespace qel::test;

namespace
{
// C major triads from root position in octave 4, bass locked at octave 2.
constexpr const char* playC = "chord C M | play 36 60 64 67";
// Octave n starts at 12 * (n + 1), so the locked bass is 36 + 2 = 38 and the triad is 60 + 2, then
// 3 and 7 semitones above that: 62 65 69.
constexpr const char* playDm = "chord D m | play 38 62 65 69";
constexpr const char* playEm = "chord E m | play 40 64 67 71";

// Adds a small event language to the shared fixture, so that a whole sequence of presses fits in
// one table row.
class ChordsPanePlaying : public ChordsPaneTest
{
protected:
    // Events, separated by spaces: "1".."7" a digit key going down, "^1" letting go of it,
    // "1*" the key repeating, "poll" the held-key poll, "c1" a press on card I, "c^1" the
    // button let go over it, "inv" the card's inversion step up, "toggle" the synthesizer
    // switched to Toggle mode.
    void run (const std::string& script)
    {
        // Extraction splits on whitespace, so a script is a plain list of tokens and an empty
        // script does nothing.
        std::istringstream in (script);
        for (std::string t; in >> t;)
        {
            // The order of these tests matters. Whole words come first, because "poll", "inv" and
            // "toggle" would otherwise end in the last branch as digit keys. "c^1" must be tried
            // before the plain "c" branch, which would take '^' for the card number. A repeat
            // calls press without keyDown, so the scripted key state stays as it was and no key
            // change is reported.
            if (t == "poll")
                page->timerCallback();
            else if (t == "inv")
                page->getChordDetails().stepInversion (1, true);
            else if (t == "toggle")
                synth.setPlaybackMode (playbackToggle);
            else if (t[0] == '^')
                keyUp (t[1]);
            else if (t.size() == 2 && t[1] == '*')
                EXPECT_TRUE (press (t[0])) << "a repeat is consumed";
            else if (t[0] == 'c' && t[1] == '^')
                cardUp (t[2] - '1');
            else if (t[0] == 'c')
                cardDown (t[1] - '1');
            else
                EXPECT_TRUE (keyDown (t[0])) << t;
        }
    }
};

// One table row: the playback mode to start in, the script to run and the log it must leave.
struct PlayCase
{
    // Printed when the row fails, since the rows share a single EXPECT_EQ.
    const char* what;
    int mode;
    const char* script;
    // A std::string, so that a row can give either a single constant or the result of join.
    std::string expected;
};

// Uses the same separator as PageLog::joined, so the two strings can be compared directly.
std::string join (std::initializer_list<std::string> parts)
{
    std::string out;
    // The separator is chosen before p is appended, so it goes between parts and not in front of
    // the first: "a", "b" gives "a | b".
    for (const auto& p : parts)
        out += (out.empty() ? "" : " | ") + p;
    return out;
}

TEST_F (ChordsPanePlaying, EventsGiveTheCallbacksOfEachPlaybackMode)
{
    // The rows where a key is let go and pressed again differ from the repeat rows by the "^1"
    // alone: with it the second press counts, without it the press is consumed and plays nothing.
    // In the inversion row the C moves from 60 to 72, giving 64 67 72, and the next press still
    // stops because the pitch classes are unchanged. In Hold rows a digit's release is followed by
    // "poll", while a card's release needs none.
    const PlayCase cases[] = {
        { "Toggle: a second press stops", playbackToggle, "1 ^1 1", join ({ playC, "release" }) },
        { "Toggle: a key repeat plays nothing and stops nothing", playbackToggle, "1 1* 1* 1*", playC },
        { "Toggle: let go after repeating, the next press stops", playbackToggle, "1 1* 1* ^1 1",
          join ({ playC, "release" }) },
        { "Toggle: a repeat of the newer key keeps its chord", playbackToggle, "1 2 2* 2*", join ({ playC, playDm }) },
        { "Toggle: II while I sounds plays II", playbackToggle, "1 2", join ({ playC, playDm }) },
        { "Toggle: same pitch classes in another inversion stop too", playbackToggle, "1 ^1 inv 1",
          join ({ playC, "chord C M | revoice 36 64 67 72", "release" }) },
        { "Toggle: letting go of a digit does nothing", playbackToggle, "1 ^1 poll", playC },
        { "Toggle: the card pressed again stops", playbackToggle, "c1 c^1 c1", join ({ playC, "release" }) },
        { "One Shot: every press plays", playbackOneShot, "1 ^1 1 ^1 1", join ({ playC, playC, playC }) },
        { "One Shot: a key repeat retriggers nothing", playbackOneShot, "1 1* 1*", playC },
        { "One Shot: let go after repeating, the next press plays", playbackOneShot, "1 1* ^1 1",
          join ({ playC, playC }) },
        { "One Shot: a card release does nothing", playbackOneShot, "c2 c^2", playDm },
        { "Hold: a key repeat plays nothing", playbackHold, "1 1*", playC },
        { "Hold: the digit pressed again plays again", playbackHold, "1 ^1 poll 1",
          join ({ playC, "allReleased", playC }) },
        { "Hold: the sounding card pressed again plays the same notes", playbackHold, "c1 c^1 c1",
          join ({ playC, "allReleased", playC }) },
        { "Hold: letting go of the newer key plays the one before", playbackHold, "1 3 ^3 poll",
          join ({ playC, playEm, playC }) },
        { "Hold: the last key let go releases once", playbackHold, "1 3 ^3 poll ^1 poll",
          join ({ playC, playEm, playC, "allReleased" }) },
        { "Hold: letting go of an older key replays nothing", playbackHold, "1 3 ^1 poll", join ({ playC, playEm }) },
        { "Hold: a poll with the keys still down changes nothing", playbackHold, "1 3 poll poll", join ({ playC, playEm }) },
        { "Hold: a card let go while a digit is held changes nothing", playbackHold, "1 c3 c^3",
          join ({ playC, playEm }) },
        { "Hold: a card let go with no digit held releases", playbackHold, "c3 c^3", join ({ playEm, "allReleased" }) },
        { "Hold left while keys are held: their release releases nothing", playbackHold, "1 toggle ^1 poll", playC },
    };

    for (const auto& c : cases)
    {
        // A new page for each row drops the sounding chord and the held digits of the row before.
        // The synthesizer and the scripted key state belong to the fixture and carry over,
        // including digits that a script leaves down.
        makePage();
        // Must follow makePage, because it sets up the toolbar of the current page, and it clears
        // the log last so that callbacks from the setup don't count.
        triadsIn (c.mode);
        run (c.script);
        EXPECT_EQ (log.joined(), c.expected) << c.what;
    }
}

TEST_F (ChordsPanePlaying, TheHeldKeysAndThePollFollowTheDigitsInHoldModeOnly)
{
    triadsIn (playbackHold);
    // Digits are one-based and degrees zero-based, so 1 3 5 are held as 0 2 4, in the order they
    // were pressed.
    run ("1 3 5");
    EXPECT_EQ (page->getHeldDegrees(), (std::vector<int> { 0, 2, 4 }));
    EXPECT_TRUE (page->hasHeldKeys());
    EXPECT_TRUE (page->isTimerRunning());
    // The interval is in whole milliseconds: 1000 / 30 = 33.3, cut to 33.
    EXPECT_EQ (page->getTimerInterval(), 33) << "30 times a second";

    run ("^3 poll");
    EXPECT_EQ (page->getHeldDegrees(), (std::vector<int> { 0, 4 }));
    EXPECT_FALSE (page->isHeld (2));
    run ("3"); // pressed again: the newest
    // Order is by time of press, not by degree. The last entry is the one that sounds, so digit 3
    // moves behind digit 5 when it is pressed again.
    EXPECT_EQ (page->getHeldDegrees(), (std::vector<int> { 0, 4, 2 }));

    // All three keys go up before a single poll, which then has to empty the list, stop the timer
    // and clear the marker in one pass.
    run ("^1 ^3 ^5 poll");
    EXPECT_FALSE (page->hasHeldKeys());
    EXPECT_FALSE (page->isTimerRunning());
    EXPECT_FALSE (page->isSounding());
    EXPECT_EQ (page->getColumn().getPlayingDegree(), -1);

    for (int mode : { (int) playbackToggle, (int) playbackOneShot })
    {
        // triadsIn builds a page only if there is none, so a new one is made here to start without
        // the Hold run's state.
        makePage();
        triadsIn (mode);
        run ("1 3");
        EXPECT_FALSE (page->hasHeldKeys()) << mode;
        EXPECT_FALSE (page->isTimerRunning()) << mode;
    }
}

TEST_F (ChordsPanePlaying, ThePlayMarkerShowsTheSoundingDegree)
{
    triadsIn (playbackToggle);
    auto& column = page->getColumn();
    run ("3");
    // Digit 3 is degree 2; the column's index and the cell's own flag have to agree.
    EXPECT_EQ (column.getPlayingDegree(), 2);
    EXPECT_TRUE (column.getRow (2).getCell().isPlaying());
    // The release in between makes this a new press, which stops the chord in Toggle mode, and -1
    // stands for no playing degree.
    run ("^3 3");
    EXPECT_EQ (column.getPlayingDegree(), -1);
    run ("6");
    EXPECT_EQ (column.getPlayingDegree(), 5);
    // Forgets the sounding notes, root and marker without a callback. The single "release" in the
    // log below comes from the second press of digit 3.
    page->releaseHeldChord();
    EXPECT_EQ (column.getPlayingDegree(), -1);
    EXPECT_FALSE (page->isSounding());
    EXPECT_TRUE (page->getSoundingNotes().empty());
    EXPECT_TRUE (page->getSoundingRoot().isEmpty());
    EXPECT_EQ (log.joined(), "chord E m | play 40 64 67 71 | release | chord A m | play 45 69 72 76")
        << "forgetting the chord sends nothing";
}

TEST_F (ChordsPanePlaying, NoOwnerCallbackSilencesTheSynthesizerItself)
{
    triadsIn (playbackHold);
    // Without this callback the page has to end the sound itself when the last key goes up.
    page->onAllKeysReleased = nullptr;
    // Replaces the logging callback, so it writes its own log line before it passes the notes to
    // the engine.
    page->onPlayNotes = [this] (const std::vector<int>& notes, bool) {
        log.add ("play " + noteList (notes));
        synth.playChord (notes, std::vector<float> (notes.size(), 0.8f), notes, false, true);
    };
    run ("2");
    // Makes sure the engine holds a chord first, or the emptiness check below would pass without
    // proving anything.
    ASSERT_FALSE (synth.getHeldChord().empty());
    run ("^2 poll");
    EXPECT_EQ (log.joined(), "chord D m | play 38 62 65 69 | release");
    // onRelease still only writes to the log in this test, so the empty chord can't be the
    // callback's doing.
    EXPECT_TRUE (synth.getHeldChord().empty()) << "the page cleared the synthesizer's held chord";

    // The same through a card, whose release takes effect without a poll. Together with the
    // digit's release that makes two "release" entries.
    run ("c4");
    ASSERT_FALSE (synth.getHeldChord().empty());
    run ("c^4");
    EXPECT_EQ (log.count ("release"), 2);
    EXPECT_TRUE (synth.getHeldChord().empty());
}

TEST_F (ChordsPanePlaying, AKeyLetGoAfterTheOtherPageTookTheSoundPlaysNothing)
{
    triadsIn (playbackHold);
    bool owner = true;
    // The lambda reads owner by reference, so changing the variable later changes the page's
    // answer without setting the callback again.
    page->isSoundingOwner = [&owner] { return owner; };
    run ("1 3");
    owner = false;
    page->releaseHeldChord(); // the shell, as the palette plays
    // With the sound still its own, the page would go back to digit 1 here and log playC again, as
    // the Hold rows of the table show. Now only the list of held digits changes.
    run ("^3 poll");
    EXPECT_EQ (log.joined(), join ({ playC, playEm }));
    EXPECT_EQ (page->getHeldDegrees(), (std::vector<int> { 0 }));

    // The palette's key let go: the shell hands the sound back to digit 1, still held.
    owner = true;
    log.clear();
    // Plays the newest digit still held, which is digit 1, so the page is sounding again and the
    // release below is reported as usual.
    page->retriggerLastHeld();
    EXPECT_EQ (log.joined(), playC);
    run ("^1 poll");
    EXPECT_EQ (log.joined(), join ({ playC, "allReleased" }));

    log.clear();
    page->retriggerLastHeld();
    EXPECT_EQ (log.joined(), "") << "nothing held, nothing to hand back";
}

TEST_F (ChordsPanePlaying, HandingBackInToggleModePlaysAndDoesNotStop)
{
    triadsIn (playbackHold);
    // Pressed while the mode is still Hold, because digits are not recorded as held in the other
    // modes.
    keyDown ('4');
    // Set on the synthesizer directly, so the page keeps digit 4 in its list while the mode
    // changes under it.
    synth.setPlaybackMode (playbackToggle);
    log.clear();
    page->retriggerLastHeld();
    EXPECT_EQ (log.joined(), "chord F M | play 41 65 69 72") << "the chord it re-sounds is not taken for a repeat";
}

//==============================================================================
TEST_F (ChordsPanePlaying, RootBassLockedUnlockedAndOff)
{
    // Root bass settings and the notes that one press of digit 1 must then send.
    struct BassCase
    {
        bool rootBass, lock;
        int octave;
        std::string notes;
    };
    // A locked bass is 12 * (octave + 1) plus the root's pitch class: octave 2 gives 36, octave 0
    // gives 12, and octave 12 is limited to 8 and gives 108, which stays first although it is the
    // highest note. Unlocked, the bass lies an octave below the root, 60 - 12 = 48.
    const BassCase cases[] = {
        { true, true, 2, "36 60 64 67" },
        { true, false, 2, "48 60 64 67" },
        { true, true, 0, "12 60 64 67" },
        { true, true, 12, "108 60 64 67" }, // clamped to octave 8: the card does not clip or sort
        { false, true, 2, "60 64 67" },
    };
    for (const auto& c : cases)
    {
        // Bass settings live on the page, so each row gets a new one.
        makePage();
        triadsIn (playbackOneShot);
        page->setRootBass (c.rootBass);
        page->setBassOctaveLock (c.lock, c.octave);
        log.clear();
        keyDown ('1');
        EXPECT_EQ (log.joined(), "chord C M | play " + c.notes) << c.rootBass << c.lock << c.octave;
    }
}

TEST_F (ChordsPanePlaying, BassSettingsWhileSoundingSendTheChordAgain)
{
    triadsIn (playbackToggle);
    keyDown ('1');
    log.clear();

    page->setBassOctaveLock (false, 2);
    // Sent as "play" without a "chord" entry: the bass moves from 36 to 48 but the chord is still
    // C major.
    EXPECT_EQ (log.joined(), "play 48 60 64 67");
    page->setBassOctaveLock (false, 2);
    EXPECT_EQ (log.calls.size(), 1u) << "unchanged settings send nothing";
    page->setRootBass (false);
    EXPECT_EQ (log.calls.back(), "play 60 64 67");

    // Without the root bass the lock changes no note, and the chord is sent all the same.
    page->setBassOctaveLock (true, 3);
    EXPECT_EQ (log.joined(), "play 48 60 64 67 | play 60 64 67 | play 60 64 67");

    // Silent: nothing to send, and the marker goes.
    keyUp ('1');
    keyDown ('1');
    log.clear();
    page->setRootBass (true);
    EXPECT_EQ (log.joined(), "");
    EXPECT_EQ (page->getColumn().getPlayingDegree(), -1);
    // The setting is stored even though there was nothing to send.
    EXPECT_TRUE (page->isRootBass());
}

TEST_F (ChordsPanePlaying, BassChangeKeepsTheSynthesizerFromTakingItForAToggleRepeat)
{
    triadsIn (playbackToggle);
    page->onPlayNotes = [this] (const std::vector<int>& notes, bool voicingChange) {
        log.add ("play " + noteList (notes));
        // A bass change arrives with voicingChange false, as the "play" entries of the test above
        // show, so the last argument is true here just as it is for a key press. The flag alone
        // doesn't tell the engine that the same chord is being sent again.
        synth.playChord (notes, std::vector<float> (notes.size(), 0.8f), notes, false, ! voicingChange);
    };
    keyDown ('1');
    page->setBassOctaveLock (false, 2);
    EXPECT_EQ (synth.getHeldChord(), (std::vector<int> { 48, 60, 64, 67 }))
        << "the same pitch classes sent again must not stop the engine's chord";
}

//==============================================================================
TEST_F (ChordsPanePlaying, CardStepsResoundOnlyWhatSounds)
{
    triadsIn (playbackToggle);
    auto& card = page->getChordDetails();

    // Nothing sounds, the engine is silent: the step only moves the card.
    card.stepInversion (1, true);
    EXPECT_EQ (log.joined(), "");
    EXPECT_EQ (card.getVoicingState().inversion, 1);

    keyDown ('1');
    log.clear();
    card.stepInversion (1, true);
    card.stepOctave (-1, true);
    // The silent step already left inversion 1, so this one reaches inversion 2, 67 72 76. The
    // octave step then takes 12 off the triad, 55 60 64, while the locked bass stays at 36.
    EXPECT_EQ (log.joined(), "chord C M | revoice 36 67 72 76 | chord C M | revoice 36 55 60 64");
    EXPECT_EQ (page->getSoundingNotes(), (std::vector<int> { 36, 55, 60, 64 }));

    // A step that changes no note sends nothing.
    log.clear();
    card.setShowNoteNames (! card.isShowNoteNames(), true);
    EXPECT_EQ (log.joined(), "");
}

TEST_F (ChordsPanePlaying, CardStepWhileOnlyTheEngineSoundsTakesTheSound)
{
    triadsIn (playbackToggle);
    // The palette's chord, as the shell would have sent it.
    synth.prepare (48000.0f);
    // Goes straight to the engine, so the page itself has no sounding chord. The A minor notes
    // differ from the card's C major, which shows below whose chord is played.
    synth.playChord ({ 57, 60, 64 }, { 0.8f, 0.8f, 0.8f }, { 57, 60, 64 }, false, true);
    std::vector<float> left (256), right (256);
    float* channels[2] = { left.data(), right.data() };
    synth.render (channels, 2, 256);
    // This is what sets the case apart from a silent step, where the card moves and nothing is
    // sent.
    ASSERT_TRUE (synth.engine.isAnyVoiceActive());

    page->getChordDetails().stepInversion (1, true);
    EXPECT_EQ (log.joined(), "chord C M | revoice 36 64 67 72");
    EXPECT_TRUE (page->isSounding());
    EXPECT_EQ (page->getColumn().getPlayingDegree(), 0);
}

TEST_F (ChordsPanePlaying, ControllerVoicingAndInversionFromTheShellResound)
{
    triadsIn (playbackOneShot);
    keyDown ('2');
    log.clear();
    page->stepInversion (1);
    // The lowest triad note, 62, moves up an octave to 74, and the bass stays at 38.
    EXPECT_EQ (log.joined(), "chord D m | revoice 38 65 69 74");
    log.clear();
    page->setVoicingFromControl (0.0f); // root position in octave 2
    // The triad 62 65 69 drops two octaves to 38 41 45, so its root meets the locked bass and both
    // are sent.
    EXPECT_EQ (log.joined(), "chord D m | revoice 38 38 41 45") << "the bass doubles a low chord's root";
}

TEST_F (ChordsPanePlaying, JazzSymbolsReachColumnAndCardAndResoundNothing)
{
    triadsIn (playbackOneShot);
    keyDown ('7');
    log.clear();
    page->setUseJazzSymbols (true);
    EXPECT_TRUE (page->getColumn().getRow (6).getCell().isUsingJazzSymbols());
    EXPECT_TRUE (page->getChordDetails().isUseJazzSymbols());
    EXPECT_EQ (log.joined(), "") << "the same notes";
}

//==============================================================================
TEST_F (ChordsPanePlaying, KeyChangeWhileIIKeepsSoundingBecomesTheNewII)
{
    triadsIn (playbackToggle);
    page->setKeepPlayingOnScaleChange (true);
    page->setUpdateChordOnScaleChange (true);
    keyDown ('2');
    log.clear();
    // II of G major is A minor, so the whole chord moves up by 7: 38 62 65 69 becomes 45 69 72 76.
    page->getKeyScaleToolbar().setKey (7, true);
    EXPECT_EQ (log.joined(), "play 45 69 72 76") << "A minor, and no chord-changed call";
    EXPECT_EQ (page->getSoundingRoot(), "A");
    EXPECT_EQ (page->getSoundingQuality(), "m");
    EXPECT_EQ (page->getColumn().getPlayingDegree(), 1);
}

TEST_F (ChordsPanePlaying, KeyChangeWithoutUpdateKeepsTheChordAndFindsItsDegree)
{
    triadsIn (playbackToggle);
    page->setKeepPlayingOnScaleChange (true);
    page->setUpdateChordOnScaleChange (false);
    keyDown ('2');
    log.clear();
    auto& toolbar = page->getKeyScaleToolbar();
    toolbar.setKey (5, true); // F major: D minor is VI
    EXPECT_EQ (page->getColumn().getPlayingDegree(), 5);
    EXPECT_EQ (page->getSoundingNotes(), (std::vector<int> { 38, 62, 65, 69 }));
    // G major does have a chord on D, but a major one, so the degree has to match in quality as
    // well as in root.
    toolbar.setKey (7, true); // G major has no D minor
    EXPECT_EQ (page->getColumn().getPlayingDegree(), -1);
    EXPECT_EQ (log.joined(), "") << "the chord sounds on untouched";
    EXPECT_TRUE (page->isSounding());
}

TEST_F (ChordsPanePlaying, ToolbarChangesWithoutKeepPlayingStopEveryTime)
{
    triadsIn (playbackHold);
    auto& toolbar = page->getKeyScaleToolbar();
    toolbar.setKey (2, true);
    EXPECT_EQ (log.joined(), "release") << "silent, still one release";

    keyDown ('3');
    log.clear();
    toolbar.setScale ("Dorian", true);
    EXPECT_EQ (log.joined(), "release");
    EXPECT_FALSE (page->isSounding());
    EXPECT_FALSE (page->hasHeldKeys()) << "a stop forgets the held keys";
    EXPECT_FALSE (page->isTimerRunning());

    // The unary plus turns each captureless lambda into a plain function pointer. Without it the
    // three would have different types and the braced list could not be looped over.
    for (auto change : { +[] (KeyScaleToolbar& t) { t.setSevenths (true, true); },
                         +[] (KeyScaleToolbar& t) { t.setAccidentalStyle (KeyScaleToolbar::sharpSpelling, true); },
                         +[] (KeyScaleToolbar& t) { t.setAutoInvert (true, true); } })
    {
        log.clear();
        change (toolbar);
        // Counts one entry instead of comparing the whole log, since a change may report other
        // things too, as a spelling change does with "flats".
        EXPECT_EQ (log.count ("release"), 1);
    }
}

TEST_F (ChordsPanePlaying, ToolbarRebuildsColumnAndCardForTheNewKey)
{
    triadsIn (playbackToggle);
    page->getColumn().selectDegree (4, false);
    page->getKeyScaleToolbar().setKey (9, true);
    page->getKeyScaleToolbar().setScale ("Natural Minor", true);
    EXPECT_EQ (page->getColumn().getKey(), "A");
    EXPECT_EQ (page->getColumn().getScale(), "Natural Minor");
    // A natural minor runs A B C D E, so degree 4 is E, and its triad E G B is minor.
    EXPECT_EQ (page->getColumn().getDegreeRoot (4), "E");
    EXPECT_EQ (page->getChordDetails().getRoot(), "E");
    EXPECT_EQ (page->getChordDetails().getQuality(), "m");

    page->setAccidentalStyle (KeyScaleToolbar::sharpSpelling);
    EXPECT_EQ (log.calls.back(), "release");
    // The spelling change reports "flats 0" before the release, so it is searched for and not
    // expected at the end.
    EXPECT_NE (std::find (log.calls.begin(), log.calls.end(), "flats 0"), log.calls.end());
    EXPECT_EQ (page->getColumn().getAccidentalStyle(), "sharp");
}

TEST_F (ChordsPanePlaying, SaveChangesRestoresADegreesVoicingInAnyKeyUntilSwitchedOff)
{
    triadsIn (playbackToggle);
    auto& toolbar = page->getKeyScaleToolbar();
    auto& card = page->getChordDetails();
    toolbar.setSaveChanges (true, true);
    keyDown ('2');
    card.stepInversion (1, true);
    EXPECT_TRUE (page->getDegreeVoicing (1).saved);
    EXPECT_EQ (page->getDegreeVoicing (1).inversion, 1);

    toolbar.setKey (7, true);
    EXPECT_EQ (card.getRoot(), "A");
    EXPECT_EQ (card.getVoicingState().inversion, 1) << "kept per degree, not per key";
    toolbar.setKey (0, true);
    EXPECT_EQ (card.getRoot(), "D");
    EXPECT_EQ (card.getVoicingState().inversion, 1);

    // Switching the option off also discards what was stored. The two key changes that follow make
    // the card load degree II again, now without a saved inversion.
    toolbar.setSaveChanges (false, true);
    EXPECT_FALSE (page->getDegreeVoicing (1).saved);
    toolbar.setKey (7, true);
    toolbar.setKey (0, true);
    EXPECT_EQ (card.getVoicingState().inversion, 0);

    // Switched on, it stores what the card shows at once.
    card.stepInversion (2, true);
    toolbar.setSaveChanges (true, true);
    EXPECT_TRUE (page->getDegreeVoicing (1).saved);
    EXPECT_EQ (page->getDegreeVoicing (1).inversion, 2);
}

TEST_F (ChordsPanePlaying, ShapesStepOnCardAndDegreeCardTogether)
{
    triadsIn (playbackToggle);
    auto& card = page->getChordDetails();
    card.stepGuitarVoicing (1, true);
    // The card starts on degree I, so its shape step has to show up at index 0 of the column and
    // in that row.
    EXPECT_EQ (page->getColumn().getVoicingIndex (0), 1);
    EXPECT_EQ (page->getColumn().getRow (0).getShapeIndex(), 1);
    keyDown ('2');
    keyDown ('1');
    EXPECT_EQ (card.getGuitarVoicingIndex(), 1) << "each degree keeps its shape";
}

TEST_F (ChordsPanePlaying, NotesAboveTheMidiRangeReachTheShell)
{
    triadsIn (playbackOneShot);
    auto& card = page->getChordDetails();
    card.setChord ("B", "13", {}, "B", "Major", 0, false);
    // Three octaves up puts the root B at 107, and the 13th chord adds 4, 7, 10, 14, 17 and 21.
    // The top note is 107 + 21 = 128, one above the MIDI limit of 127, while the locked bass is 36
    // + 11 = 47.
    card.stepOctave (3, false);
    page->playSelectedDegree();
    // Calling back() on an empty vector is undefined, so the test ends here if nothing was played.
    ASSERT_FALSE (log.calls.empty());
    EXPECT_EQ (log.calls.back(), "play 47 107 111 114 117 121 124 128") << "the card does not clip notes";
}
} // namespace

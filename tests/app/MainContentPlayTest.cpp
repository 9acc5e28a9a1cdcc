/*
 * Drives a whole MainContent through its toolbar, pages and playChord, and checks one chord at
 * several outlets: the note list with its velocities, the MIDI messages in sent, the synthesizer's
 * voices and the card displays. The fixture rebuilds the shell around a page that records the
 * notes it is shown, so a test calls makeRecording before it uses midiPage. Settings go in first,
 * then the chord is played, then time is pumped or audio rendered, because a strum sends just its
 * first note within the call. The later tests follow which page owns the sound as keys go down and
 * up.
 */
#include "MainContentTestSupport.h"

#include "sound/SoundMeasure.h"

#include <optional>

using namespace qel;
using namespace qel::test::shell;
using qel::test::pump;

namespace
{
// A MIDI page that only records what it is shown.
struct RecordingMidiPage : MainContent::MidiPage
{
    // Handed out by reference, so it has to live as long as the page does.
    juce::Component component;
    // One entry per call, oldest first, so back() is what the page showed last. A test clears it
    // to look at one chord alone.
    std::vector<std::vector<int>> shownNotes;

    juce::Component& getComponent() override { return component; }
    void showPlayedNotes (const std::vector<int>& notes, const std::vector<std::uint8_t>&) override { shownNotes.push_back (notes); }
    void setCcMapping (int, int) override {}
    void setOnClockBeat (std::function<void()>) override {}
    void setOnCcMappingChanged (std::function<void (int, int)>) override {}
};

// Direction, bass mode and humanize stay fixed, so cases differ only in the switch, the time and
// the scope. With the direction up the lowest note leads: { 62, 65, 69 } sends 62 within the call
// and the others later. Scope 1 also strums a re-voicing, scope 0 strums new chords only.
StrumSettings strumOf (bool enabled, int timeMs, int scope)
{
    StrumSettings s;
    s.enabled = enabled;
    s.timeMs = timeMs;
    s.humanizeMs = 0;
    s.direction = StrumSettings::up;
    s.bassMode = StrumSettings::participate;
    s.scope = scope;
    return s;
}

// Adds setters that go through the humanize page, as the user's own edits do, and helpers that
// pull one column out of a note list. The setters work on the current content, so they follow a
// rebuilt shell.
class PlayStepTest : public MainContentTest
{
protected:
    // The reference points into content and goes stale at the next call, so a loop that rebuilds
    // the shell has to take a new one in each round.
    MainContent& makeRecording()
    {
        // The old shell is destroyed before the new one is built, so two shells never share the
        // same synth and midi.
        content.reset();
        MainContent::Flavour flavour;
        flavour.isPlugin = false;
        flavour.makeMidiPage = [this] (qel_chords::MidiEngine&) -> std::unique_ptr<MainContent::MidiPage> {
            auto page = std::make_unique<RecordingMidiPage>();
            // Ownership passes to the caller with the return value, so the fixture can keep just a
            // plain pointer, taken before the page is moved out.
            midiPage = page.get();
            return page;
        };
        content = std::make_unique<MainContent> (&synth, &midi, flavour, &keys);
        content->setSize (content->getDesignWidth(), content->getDesignHeight());
        return *content;
    }

    // As the user edits the strum card.
    void setStrum (const StrumSettings& s)
    {
        auto& humanize = content->getHumanizePage();
        humanize.strumCard.setSettings (s);
        // Called by hand with the values the card has just received, so that what the card shows
        // and what the page passes on agree.
        humanize.onStrumSettings (s);
    }

    // With random velocity off a note gets centre plus range, capped at 127: 100 and 10 give 110.
    // A bass velocity counts only for a note split off as the bass; nullopt lets that note follow
    // the common rule.
    void setVelocity (int centre, int range, std::optional<int> bass)
    {
        auto& card = content->getHumanizePage().velocityCard;
        card.setCenter (centre);
        card.setRange (range);
        card.setBassVelocity (bass);
    }

    // Keeps the order of the list, so the bass can be checked by its place at the front.
    std::vector<int> velocitiesOf (const std::vector<StrumNote>& list)
    {
        std::vector<int> v;
        for (const auto& n : list)
            v.push_back (n.velocity);
        return v;
    }

    std::vector<bool> bassFlagsOf (const std::vector<StrumNote>& list)
    {
        std::vector<bool> v;
        for (const auto& n : list)
            v.push_back (n.bass);
        return v;
    }

    // Points to the page made for the current shell and is replaced when makeRecording builds
    // another.
    RecordingMidiPage* midiPage = nullptr;
};
} // namespace

//==============================================================================
TEST_F (PlayStepTest, VelocityRuleGivesTheTopOfTheRangeAndTheBassItsOwn)
{
    // The split and its velocity are checked apart: a bass may carry the flag and still have the
    // common velocity, as in the third case.
    struct Case
    {
        const char* name;
        bool rootBass;
        std::optional<int> bassVelocity;
        // The last of these is how many of 48, 60, 64 and 67 are played, counted from the front: 3
        // plays 48, 60 and 64.
        int centre, range, notes;
        std::vector<int> velocities;
        std::vector<bool> bass;
    };
    // In the last case the upper note gets 64 + 0 = 64, while the bass velocity of 0 is raised to
    // 1, because in MIDI a note-on with velocity 0 means note-off.
    const std::vector<Case> cases {
        { "bass velocity on the split bass", true, 80, 100, 10, 3, { 80, 110, 110 }, { true, false, false } },
        { "root bass off", false, 80, 100, 10, 3, { 110, 110, 110 }, { false, false, false } },
        { "split bass without its own velocity", true, std::nullopt, 100, 10, 3, { 110, 110, 110 }, { true, false, false } },
        { "one note is never split", true, 80, 100, 10, 1, { 110 }, { false } },
        { "top capped at 127", false, std::nullopt, 120, 20, 2, { 127, 127 }, { false, false } },
        { "a bass velocity of 0 goes out as 1", true, 0, 64, 0, 2, { 1, 64 }, { true, false } },
    };

    auto& shell = makeRecording();
    // Without random draws the velocities are fixed numbers that a table can hold.
    shell.getToolbar().setRandomVelocity (false, true);
    for (const auto& c : cases)
    {
        shell.getToolbar().setRootBass (c.rootBass, true);
        setVelocity (c.centre, c.range, c.bassVelocity);
        const std::vector<int> notes { 48, 60, 64, 67 };
        const auto list = shell.buildNoteList (std::vector<int> (notes.begin(), notes.begin() + c.notes));
        EXPECT_EQ (velocitiesOf (list), c.velocities) << c.name;
        EXPECT_EQ (bassFlagsOf (list), c.bass) << c.name;
    }

    // Each end is limited by itself: 120 + 20 = 140 becomes 127 while the minimum stays at 120 -
    // 20 = 100. Below, 5 - 10 = -5 becomes 0.
    setVelocity (120, 20, std::nullopt);
    EXPECT_EQ (shell.getHumanizePage().velocityCard.getMaxVelocity(), 127);
    EXPECT_EQ (shell.getHumanizePage().velocityCard.getMinVelocity(), 100);
    setVelocity (5, 10, std::nullopt);
    EXPECT_EQ (shell.getHumanizePage().velocityCard.getMinVelocity(), 0);
}

// The same seed gives the same draws, so the test seeds the card, collects the draws it expects,
// seeds it again and lets buildNoteList take them. A draw too many or in another order would show
// up as a different velocity.
TEST_F (PlayStepTest, RandomVelocitiesAreTheCardsDrawsNeverZeroAndNoneWithoutARange)
{
    auto& shell = makeRecording();
    auto& card = shell.getHumanizePage().velocityCard;
    shell.getToolbar().setRandomVelocity (true, true);

    // The split bass with its own velocity takes no draw; the others take the card's draws in order.
    shell.getToolbar().setRootBass (true, true);
    setVelocity (64, 20, 70);
    card.seedGenerator (7);
    // The elements of a braced list are evaluated from left to right, so the first draw belongs to
    // note 60 and the second to 64.
    const std::vector<int> expected { 70, card.sampleVelocity(), card.sampleVelocity() };
    // Collecting the expected values has moved the generator on, so it goes back to the same
    // start.
    card.seedGenerator (7);
    EXPECT_EQ (velocitiesOf (shell.buildNoteList ({ 36, 60, 64 })), expected);

    // Centre 5, range 10: a draw of 0 goes out as 1.
    shell.getToolbar().setRootBass (false, true);
    setVelocity (5, 10, std::nullopt);
    std::optional<std::uint32_t> zeroSeed;
    // Looks for a seed whose first draw is 0. The bound makes the search end in the assertion
    // below if there is no such seed, rather than run on.
    for (std::uint32_t seed = 1; seed < 5000 && ! zeroSeed; ++seed)
    {
        card.seedGenerator (seed);
        if (card.sampleVelocity() == 0)
            zeroSeed = seed;
    }
    ASSERT_TRUE (zeroSeed.has_value());
    // The search has used up the draw of 0; seeding again makes it the next one, which
    // buildNoteList then takes.
    card.seedGenerator (*zeroSeed);
    EXPECT_EQ (velocitiesOf (shell.buildNoteList ({ 60 })), std::vector<int> { 1 });

    // Range 0: no draw at all, every note gets the maximum.
    setVelocity (90, 0, std::nullopt);
    card.seedGenerator (3);
    const auto list = shell.buildNoteList ({ 60, 64, 67 });
    EXPECT_EQ (velocitiesOf (list), (std::vector<int> { 90, 90, 90 }));
    const int next = card.sampleVelocity();
    card.seedGenerator (3);
    EXPECT_EQ (next, card.sampleVelocity()) << "the generator moved";
}

//==============================================================================
TEST_F (PlayStepTest, StrumDecisionAndReleaseBeforeARevoicing)
{
    // Each case starts with 60, 64 and 67 sounding, and says what the next chord sends within the
    // call and whether it leaves a strum behind.
    struct Case
    {
        const char* name;
        StrumSettings strum;
        std::vector<int> notes;
        // The second argument of playChord: true for another voicing of the chord that is playing,
        // false for a new chord.
        bool voicingChange;
        bool strummed;
        std::vector<Sent> sentAtOnce; // what went out within the call
    };
    const int v = 95; // centre 80 + range 15
    // Going from { 60, 64, 67 } to { 64, 67, 72 } at once leaves the shared 64 and 67 alone, so
    // only 60 goes off and 72 on. A strummed re-voicing releases all three first, so that the
    // shared notes can be struck again in their turn.
    const std::vector<Case> cases {
        { "one note", strumOf (true, 30, 1), { 62 }, false, false, { off (60), off (64), off (67), on (62, v) } },
        { "strum time 0", strumOf (true, 0, 1), { 62, 65, 69 }, false, false, { off (60), off (64), off (67), on (62, v), on (65, v), on (69, v) } },
        { "re-voicing, scope 0: at once, changed notes only", strumOf (true, 30, 0), { 64, 67, 72 }, true, false, { off (60), on (72, v) } },
        { "re-voicing, scope 1: released, then strummed", strumOf (true, 30, 1), { 64, 67, 72 }, true, true, { off (60), off (64), off (67), on (64, v) } },
        { "new chord, scope 0: strummed", strumOf (true, 30, 0), { 62, 65, 69 }, false, true, { off (60), off (64), off (67), on (62, v) } },
        { "strumming off", strumOf (false, 30, 1), { 62, 65, 69 }, false, false, { off (60), off (64), off (67), on (62, v), on (65, v), on (69, v) } },
    };

    auto& shell = makeRecording();
    // With no split bass and no random draws each note-on carries the same velocity v.
    shell.getToolbar().setRootBass (false, true);
    shell.getToolbar().setRandomVelocity (false, true);
    synth.setPlaybackMode (2);

    for (const auto& c : cases)
    {
        // The starting chord is played without a strum, so all of its notes are out before the
        // case's own settings come in.
        setStrum (strumOf (false, 30, 1));
        shell.playChord ({ 60, 64, 67 }, false);
        setStrum (c.strum);
        // Drops the messages of the starting chord, which would otherwise stand in front of those
        // in sentAtOnce.
        sent.clear();
        midiPage->shownNotes.clear();

        shell.playChord (c.notes, c.voicingChange);
        EXPECT_EQ (sent, c.sentAtOnce) << c.name;
        // A strummed chord has one event for each of its notes, { 62, 65, 69 } giving 3. A chord
        // sent at once must leave the list empty.
        EXPECT_EQ (shell.getStrummer().getEvents().size(), c.strummed ? c.notes.size() : 0u) << c.name;
        // The last chord is the whole chord straight away, even while a strum has sent only its
        // first note.
        EXPECT_EQ (shell.getLastChordNotes(), c.notes) << c.name;

        // Strummed or not, the whole chord is out once the strum has run.
        pump (c.strummed ? 120 : 10);
        EXPECT_EQ (midi.getSoundingChord(), juce::Array<int> (c.notes.data(), (int) c.notes.size())) << c.name;
        // An assertion rather than an expectation, because back() must not be called on an empty
        // vector.
        ASSERT_FALSE (midiPage->shownNotes.empty()) << c.name;
        EXPECT_EQ (midiPage->shownNotes.back(), c.notes) << c.name;
    }
}

// The second chord is not strummed and has fewer notes, so events or velocities left over from the
// first would be noticed.
TEST_F (PlayStepTest, DisplaysShowTheStrumOrClearIt)
{
    auto& shell = makeRecording();
    auto& humanize = shell.getHumanizePage();
    shell.getToolbar().setRootBass (false, true);
    shell.getToolbar().setRandomVelocity (false, true);

    setStrum (strumOf (true, 40, 1));
    shell.playChord ({ 60, 64, 67 }, false);
    EXPECT_EQ (humanize.strumCard.getTimeline().events.size(), 3u);
    EXPECT_EQ (humanize.velocityCard.getDistributionBar().played.size(), 3);

    setStrum (strumOf (false, 40, 1));
    shell.playChord ({ 62, 65 }, false);
    EXPECT_TRUE (humanize.strumCard.getTimeline().events.empty());
    // The test never sets the velocity card, so 95 comes from its starting centre of 80 plus its
    // range of 15.
    EXPECT_EQ (humanize.velocityCard.getDistributionBar().played, juce::Array<int> ({ 95, 95 }));
}

//==============================================================================
TEST_F (PlayStepTest, StopSilencesTheSynthAndReleasesEveryNoteSentWithOrWithoutAStrum)
{
    // A stop has to release the notes already sent and also drop those still waiting in a strum.
    // The round without a strum checks the first alone; the strummed round, cut short, checks
    // both.
    for (const bool strummed : { true, false })
    {
        auto& shell = makeRecording();
        shell.getToolbar().setRootBass (false, true);
        setStrum (strumOf (strummed, 240, 1));
        sent.clear();
        int chordCalls = 0;
        shell.onChordPlayed = [&chordCalls] { ++chordCalls; };

        std::vector<int> chord { 60, 64, 67, 72 };
        shell.getPalettePage().onPlayNotes (chord, false);
        EXPECT_EQ (shell.getSoundingSource(), MainContent::paletteSource);
        pump (100); // the strum half way
        const auto playing = renderSeconds (0.1);
        EXPECT_GT (test::rms (playing), 0.005) << strummed;

        // Copied before the stop: each of these notes needs a note-off later, and the list of
        // note-ons must not grow any more.
        const auto sentBeforeStop = sentNotes (0x90);
        if (strummed)
        {
            // Guards the premise of the round: with all four notes out there would be no strum
            // left to cut off.
            EXPECT_LT (sentBeforeStop.size(), 4u) << "the strum had already ended";
        }
        EXPECT_FALSE (sentBeforeStop.empty());

        shell.getPalettePage().onRelease();
        EXPECT_EQ (shell.getSoundingSource(), MainContent::noSource);
        EXPECT_EQ (chordCalls, 2) << "once at the start, once at the stop";
        // Runs past the end of the 240 ms strum, so a note still waiting in it would have gone out
        // by now.
        pump (300);

        auto offs = sentNotes (0x80);
        for (int note : sentBeforeStop)
            EXPECT_NE (std::find (offs.begin(), offs.end(), note), offs.end()) << note << " left sounding";
        EXPECT_EQ (sentNotes (0x90), sentBeforeStop) << "the strum went on after the stop";

        // The voices fall silent; what the effects still ring out is not the synthesizer playing.
        renderSeconds (0.6);
        EXPECT_EQ (activeVoices(), 0) << strummed;
        std::vector<float> left (2048), right (2048);
        synth.readScope (left.data(), right.data(), 2048, true);
        EXPECT_LT (test::maxAbs (left), 1.0e-4f) << strummed;
    }
}

//==============================================================================
TEST_F (PlayStepTest, PagesHandTheSoundOverWhenTheirLastKeyGoesUp)
{
    // The order of the steps matters, because each release is judged by the owner the step before
    // has left. The ownership goes from Scale to palette, back to Scale, to none, to palette, to
    // none and to palette again.
    auto& shell = makeRecording();
    auto& scale = shell.getScalePage();
    auto& palette = shell.getPalettePage();
    shell.getToolbar().setTriggerMode (2, true);
    shell.getToolbar().setRootBass (false, true);

    // A Scale key held, then the palette plays over it.
    keys.down.insert ('1');
    // The key is already in keys.down here. The page's timer looks there to see whether it is
    // still held, so a key missing from it would count as released at the next poll.
    ASSERT_TRUE (scale.keyPressed (juce::KeyPress ('1')));
    EXPECT_EQ (shell.getSoundingSource(), MainContent::scaleSource);
    // Copied now, because getLastChordNotes gives the palette's chord as soon as the palette
    // plays.
    const auto scaleChord = shell.getLastChordNotes();
    ASSERT_FALSE (scaleChord.empty());

    std::vector<int> paletteChord { 62, 65, 69 };
    palette.onPlayNotes (paletteChord, false);
    EXPECT_EQ (shell.getSoundingSource(), MainContent::paletteSource);
    EXPECT_FALSE (scale.isSounding());

    // The palette's last key goes up while the Scale key is still held: the Scale chord again.
    sent.clear();
    palette.onAllKeysReleased();
    EXPECT_EQ (shell.getSoundingSource(), MainContent::scaleSource);
    EXPECT_EQ (shell.getLastChordNotes(), scaleChord);
    EXPECT_EQ (midi.getSoundingChord(), juce::Array<int> (scaleChord.data(), (int) scaleChord.size()));
    renderSeconds (0.05);
    EXPECT_EQ (soundingNotes(), scaleChord);

    // The palette's release reaches nothing while the Scale page owns the sound.
    palette.onAllKeysReleased();
    EXPECT_EQ (shell.getSoundingSource(), MainContent::scaleSource);

    // The Scale key goes up at the next poll: its page stops the sound.
    keys.down.clear();
    // The timer callback is run by hand, so the release is noticed at a known point and not
    // whenever the timer fires.
    scale.timerCallback();
    EXPECT_FALSE (scale.hasHeldKeys());
    EXPECT_EQ (shell.getSoundingSource(), MainContent::noSource);

    // Nothing held any more: the palette's last key stops its chord.
    palette.onPlayNotes (paletteChord, false);
    sent.clear();
    palette.onAllKeysReleased();
    EXPECT_EQ (shell.getSoundingSource(), MainContent::noSource);
    EXPECT_TRUE (midi.getSoundingChord().isEmpty());
    // Comparing the whole list also shows that each note is released once and in chord order, with
    // no stray note-off.
    EXPECT_EQ (sentNotes (0x80), paletteChord);

    // The Scale page's last key reaches nothing while the palette owns the sound.
    palette.onPlayNotes (paletteChord, false);
    // No Scale key is held here, so this call could only stop the palette's chord, and must not.
    scale.onAllKeysReleased();
    EXPECT_EQ (shell.getSoundingSource(), MainContent::paletteSource);
    EXPECT_TRUE (palette.isSoundingOwner());
    EXPECT_FALSE (scale.isSoundingOwner());
}

// One chord is compared in three places: the last chord, the note-ons sent and the voices that
// sound. The split bass is on, so it has to be the same note in each of them.
TEST_F (PlayStepTest, ScaleAndPaletteChordsSoundAsTheyGoOutAsMidi)
{
    auto& shell = makeRecording();
    shell.getToolbar().setRootBass (true, true);

    ASSERT_TRUE (shell.getScalePage().keyPressed (juce::KeyPress ('5')));
    const auto chord = shell.getLastChordNotes();
    ASSERT_GE (chord.size(), 3u);
    EXPECT_EQ (sentNotes (0x90), chord);
    const auto sound = renderSeconds (0.2);
    EXPECT_GT (test::rms (sound, 4800), 0.005);
    EXPECT_EQ (soundingNotes(), chord);
}

//==============================================================================
TEST_F (PlayStepTest, NotesBeyondMidiAreLeftOutOfSynthAndMidiAlike)
{
    // MIDI notes run from 0 to 127. Notes outside are dropped before the chord is shared out, so
    // outputs, display and stored chord agree on the same six notes.
    auto& shell = makeRecording();
    shell.getToolbar().setRootBass (false, true);
    // Six notes have to sound together, so the voice limit must not take one of them away.
    synth.setLimitPolyphony (false);
    int chordCalls = 0;
    shell.onChordPlayed = [&chordCalls] { ++chordCalls; };

    // B13 stacked from B7: its top tone G#9 is note 128.
    shell.getScalePage().onPlayNotes ({ 107, 111, 114, 117, 121, 124, 128 }, false);
    const std::vector<int> playable { 107, 111, 114, 117, 121, 124 };
    EXPECT_EQ (sentNotes (0x90), playable);
    EXPECT_EQ (shell.getLastChordNotes(), playable);
    EXPECT_EQ (shell.getHumanizePage().velocityCard.getDistributionBar().played.size(), 6);
    renderSeconds (0.05);
    EXPECT_EQ (soundingNotes(), playable);
    EXPECT_EQ (chordCalls, 1);

    // Nothing playable left: no chord at all.
    sent.clear();
    // A chord with no playable note is ignored, not taken as a stop: it sends nothing, keeps the
    // last chord and does not call onChordPlayed. An empty list ends the same way.
    shell.playChord ({ 128, 130, -1 }, false);
    EXPECT_TRUE (sent.empty());
    EXPECT_EQ (shell.getLastChordNotes(), playable);
    EXPECT_EQ (chordCalls, 1);
    shell.playChord ({}, false);
    EXPECT_EQ (chordCalls, 1);
}

// Here the palette is held by a MIDI note and the Scale page cuts in, the reverse of the earlier
// handover.
TEST_F (PlayStepTest, ScaleKeyGoingUpHandsTheSoundBackToAHeldPaletteNote)
{
    auto& shell = makeRecording();
    auto& scale = shell.getScalePage();
    auto& palette = shell.getPalettePage();
    shell.getToolbar().setTriggerMode (2, true);
    shell.getToolbar().setRootBass (false, true);

    palette.noteOn (67); // G7 on the palette key of G, held from the MIDI keyboard
    ASSERT_EQ (shell.getSoundingSource(), MainContent::paletteSource);
    const auto paletteChord = shell.getLastChordNotes();

    keys.down.insert ('2');
    ASSERT_TRUE (scale.keyPressed (juce::KeyPress ('2')));
    EXPECT_EQ (shell.getSoundingSource(), MainContent::scaleSource);
    // The palette stops showing its chord as playing although note 67 is still held. That held
    // note is what brings the chord back when the Scale key goes up.
    EXPECT_FALSE (palette.isSounding()) << "the palette still shows its chord as playing";
    // If both chords were the same, the checks after the release could not tell whose chord is
    // sounding.
    ASSERT_NE (shell.getLastChordNotes(), paletteChord);

    keys.down.erase ('2');
    scale.timerCallback();
    EXPECT_EQ (shell.getSoundingSource(), MainContent::paletteSource);
    EXPECT_EQ (shell.getLastChordNotes(), paletteChord);
    EXPECT_EQ (midi.getSoundingChord(), juce::Array<int> (paletteChord.data(), (int) paletteChord.size()));

    // The MIDI note goes up too: silence.
    palette.noteOff (67);
    EXPECT_EQ (shell.getSoundingSource(), MainContent::noSource);
    EXPECT_TRUE (midi.getSoundingChord().isEmpty());
}

// The first degree is played before the palette tab is chosen and must leave the card alone; the
// second, played with the tab open, must appear on it.
TEST_F (PlayStepTest, ThePaletteCardShowsTheScaleChordOnlyOnThePaletteTab)
{
    auto& shell = makeRecording();
    auto& scale = shell.getScalePage();
    auto& palette = shell.getPalettePage();
    synth.setPlaybackMode (1);

    scale.selectDegree (3);
    EXPECT_FALSE (palette.isShowingExternalChord());

    shell.getTabs().selectTab (QelTabbedComponent::Palette);
    scale.selectDegree (4);
    EXPECT_TRUE (palette.isShowingExternalChord());
    // Degrees count from 0, so 4 is the fifth step of the scale, here G.
    EXPECT_EQ (palette.getChordDetails().getRoot(), "G");

    // The Scale page's last key up with nothing held on the palette ends the display.
    scale.onAllKeysReleased();
    EXPECT_EQ (shell.getSoundingSource(), MainContent::noSource);
    EXPECT_FALSE (palette.isShowingExternalChord());
}

// Clearing a slot leaves a pending edit, and only commitPaletteEdit turns it into a step. The name
// is saved first, and must not be empty, or undoing the clearing would change nothing that can be
// seen.
TEST_F (PlayStepTest, PaletteEditsAreStepsOfTheSharedHistory)
{
    auto& shell = makeRecording();
    auto& palette = shell.getPalettePage();
    EXPECT_FALSE (shell.getUndoHistory().canUndo()) << "the start-up became a step";

    ASSERT_TRUE (palette.getSlots()[2].enabled);
    const auto before = palette.getSlots()[2].rootName;
    ASSERT_FALSE (before.empty());
    palette.clearSlot (2);
    ASSERT_TRUE (palette.hasPendingEdit());
    palette.commitPaletteEdit();
    ASSERT_TRUE (shell.getUndoHistory().canUndo());

    shell.getUndoHistory().undo();
    EXPECT_EQ (palette.getSlots()[2].rootName, before);
}

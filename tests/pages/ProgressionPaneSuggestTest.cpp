// The palette's suggestions: what the card lists, tile clicks and drops, Fill, Mutate, Clear
// and Dice, through the page and through a real window.
#include "ProgressionPaneTestSupport.h"

#include "pages/HarmonicFunction.h"
#include "stores/UndoHistory.h"

#include <set>
#include <sstream>

using namespace qel;
using namespace qel::test;

namespace
{
using Probe = ProgressionPaneProbe;

// Root and quality make up a chord's identity in these tests, as in "C|M". The root is compared as
// spelled, so "D#" and "Eb" count as different, and numerals and functions are left out.
std::string chordOf (const std::string& root, const std::string& quality)
{
    return root + "|" + quality;
}

std::string chordOf (const Suggestion& s)
{
    return chordOf (s.root, s.quality);
}

std::string chordOf (const PaletteSlot& slot)
{
    return chordOf (slot.rootName, slot.qualityKey);
}

// Keeps the list's order, so comparing two results checks the ranking as well as the chords.
std::vector<std::string> chordsOf (const std::vector<Suggestion>& list)
{
    std::vector<std::string> out;
    for (const auto& s : list)
        out.push_back (chordOf (s));
    return out;
}

class PaletteSuggestions : public PalettePageTest
{
protected:
    void SetUp() override
    {
        // The history is emptied once it is attached and the page then starts its own undo state
        // afresh, so the steps a test counts come from its own edits.
        triadsIn (playbackToggle);
        pane->setUndoHistory (&history);
        history.clear();
        pane->resetUndoHistory();
    }

    // The history is a member of this class and is destroyed before the inherited page, so the
    // page has to let go of it here.
    void TearDown() override { pane->setUndoHistory (nullptr); }

    const PaletteSlot& slot (int index) const { return pane->getSlots().at ((size_t) index); }
    ChordSuggestionPicker& picker() { return pane->getPicker(); }

    // An empty key yields an empty string instead of being skipped, so an index into the result is
    // still the slot's number. Without that test chordOf would give such a key a bare separator.
    std::vector<std::string> paletteChords() const
    {
        std::vector<std::string> out;
        for (const auto& s : pane->getSlots())
            out.push_back (s.rootName.empty() ? std::string() : chordOf (s));
        return out;
    }

    // Locks a key the way the chord card does, through its toggle, which works on the selected
    // key. The state is set silently and onClick called by hand, so the handler runs once. The
    // selection stays on the locked key, so a test that needs another one must select it
    // afterwards.
    void lock (int index)
    {
        pane->playSlot (index, false);
        auto& toggle = pane->getChordDetails().getLockToggle();
        toggle.setToggleState (true, juce::dontSendNotification);
        toggle.onClick();
    }

    // Palette edits reach the history with a delay, so undo steps can be counted only after this.
    // A failed ASSERT leaves just this helper, not the test that called it.
    void settle()
    {
        ASSERT_TRUE (waitFor ([this] { return ! pane->hasPendingEdit(); }));
    }

    UndoHistory history;
};

//==============================================================================
TEST_F (PaletteSuggestions, TheCardListsTheSelectedKeyOrKeyZeroWithoutOne)
{
    ASSERT_EQ (pane->getSelectedSlot(), 0);
    EXPECT_FALSE (picker().getSuggestions().empty());
    EXPECT_EQ (chordsOf (picker().getSuggestions()), chordsOf (pane->buildSuggestionContext (0)));

    pane->playSlot (1, false);
    EXPECT_EQ (chordsOf (picker().getSuggestions()), chordsOf (pane->buildSuggestionContext (1)));
    // Gives the two comparisons above their force: if keys 0 and 1 had the same list, a card that
    // never followed the selection would pass.
    EXPECT_NE (chordsOf (pane->buildSuggestionContext (1)), chordsOf (pane->buildSuggestionContext (0)));

    pane->clearProgression();
    ASSERT_EQ (pane->getSelectedSlot(), -1);
    // Without a selection the card falls back to key 0's list, while suggestionsForSelected stays
    // empty, so actions on the selected key have nothing to place.
    EXPECT_EQ (chordsOf (picker().getSuggestions()), chordsOf (pane->buildSuggestionContext (0)));
    EXPECT_TRUE (pane->suggestionsForSelected().empty());

    // The key and scale judge the tiles' functions; the jazz setting shows at the next list.
    setKeyAndScale (2, "Dorian");
    EXPECT_EQ (picker().getKey(), 2);
    EXPECT_EQ (picker().getScalePitchClasses(), pane->getKeyScaleToolbar().getScalePitchClasses());
    EXPECT_FALSE (picker().isJazz());
    pane->setUseJazzSymbols (true);
    EXPECT_FALSE (picker().isJazz());
    // Selecting a key makes the card build a new list, and the jazz setting comes in with it.
    pane->playSlot (3, false);
    EXPECT_TRUE (picker().isJazz());
}

TEST_F (PaletteSuggestions, AFiveToneScaleEmptiesTheCardAndResetsItsFilter)
{
    picker().setFilter (3);
    // Makes sure the filter really moved, or the later check for "all" would prove nothing.
    ASSERT_NE (picker().getFilter(), "all");
    // As a stored state brings it: the page's own toolbar offers seven-note scales only.
    auto& toolbar = pane->getKeyScaleToolbar();
    toolbar.setDiatonicVisible (true);
    toolbar.setDiatonic (false, true);
    toolbar.setScale ("Blues", true);
    ASSERT_TRUE (pane->isNonHeptatonic());
    EXPECT_EQ (picker().getTileCount(), 0);
    EXPECT_EQ (picker().getFilter(), "all");

    pane->diceFill();
    pane->fillSelectedSlot();
    pane->mutateSelectedSlot();
    // A five-tone scale leaves no slots at all, unlike clearing the palette, which keeps 17 empty
    // ones. The three actions must therefore cope with an empty slot list.
    EXPECT_TRUE (pane->getSlots().empty());
}

TEST_F (PaletteSuggestions, OnlyTheScalesOwnChordsSpeakForTheirNeighbours)
{
    // C#4 sits between C and D, C#5 between two empty keys.
    const auto between = chordsOf (pane->buildSuggestionContext (1));
    // Slot 13 is note 73. C major's own chords sit on slots 0 to 6 of the white keys' octave,
    // notes 60 to 71, so the keys on both sides of it are empty.
    const auto alone = chordsOf (pane->buildSuggestionContext (13));
    ASSERT_NE (between, alone);

    // A chosen tile keeps a key of the scale its place: its new chord speaks.
    pane->playSlot (0, false);
    const auto tiles = pane->suggestionsForSelected();
    // The key already holds C major, and placing the same chord again would leave the neighbour's
    // list as it was.
    const auto other = std::find_if (tiles.begin(), tiles.end(), [] (const Suggestion& s) {
        return chordOf (s) != "C|M";
    });
    ASSERT_NE (other, tiles.end());
    pane->chooseSuggestion (*other);
    EXPECT_TRUE (slot (0).diatonic);
    EXPECT_NE (chordsOf (pane->buildSuggestionContext (1)), between);

    // Chords placed from the list make their keys plain ones, which say nothing.
    pane->setSlotChord (*other, false);
    EXPECT_FALSE (slot (0).diatonic);
    EXPECT_EQ (slot (0).scaleDegree, -1);
    pane->playSlot (2, false);
    pane->setSlotChord (*other, false);
    // Slots 0 and 2 are the neighbours of slot 1. With both made plain it has no more to go on
    // than the lone key, and its list becomes the same.
    EXPECT_EQ (chordsOf (pane->buildSuggestionContext (1)), alone);

    // After New no key speaks: the list is the same for every key.
    pane->clearProgression();
    for (const int key : { 0, 5, 16 })
        EXPECT_EQ (chordsOf (pane->buildSuggestionContext (key)), alone) << key;
}

//==============================================================================
TEST_F (PaletteSuggestions, FillGivesAnEmptyKeyTheBestChordAndPlaysIt)
{
    pane->playSlot (1, false);
    // The first suggestion is the best one. It is copied before the fill, since placing the chord
    // changes the page.
    const auto best = pane->suggestionsForSelected().front();
    log.clear();
    pane->fillSelectedSlot();
    EXPECT_EQ (chordOf (slot (1)), chordOf (best));
    EXPECT_EQ (slot (1).functionLabel, best.roman);
    EXPECT_FALSE (slot (1).diatonic);
    EXPECT_EQ (pane->getSelectedSlot(), 1);
    ASSERT_EQ (log.calls.size(), 1u);
    EXPECT_EQ (log.calls[0].rfind ("play ", 0), 0u) << log.joined();
    EXPECT_EQ (pane->getChordDetails().getRoot(), juce::String (best.root));

    // A filled key, a locked empty one and no selection at all: nothing.
    const auto before = paletteChords();
    log.clear();
    pane->fillSelectedSlot();
    // The lock also selects key 3, so the next fill meets a key that is empty yet locked; the one
    // after it meets no selection.
    lock (3);
    pane->fillSelectedSlot();
    pane->clearProgression();
    const auto empty = paletteChords();
    pane->fillSelectedSlot();
    EXPECT_TRUE (slot (3).rootName.empty());
    EXPECT_EQ (paletteChords(), empty);
    EXPECT_EQ (before[1], chordOf (best));
    EXPECT_TRUE (log.calls.empty()) << log.joined();
}

// Checks the path from a tile to the synth: the numeral picks the tile, its click handler places
// the chord, and the logged notes are reduced to pitch classes. In C, A flat is 8, C is 0, D is 2
// and F sharp is 6.
TEST_F (PaletteSuggestions, TheFrenchSixthTileShowsItsNameAndPlaysItsOwnNotes)
{
    struct Case
    {
        int key;
        juce::String symbol;
        std::set<int> pitchClasses;
    };
    const Case cases[] = {
        { 0, withAccidentalGlyphsCompact ("Ab") + "7b5", { 8, 0, 2, 6 } }, // A flat, C, D, F sharp
        { 7, withAccidentalGlyphsCompact ("D#") + "7b5", { 3, 7, 9, 1 } }, // E flat, G, A, C sharp
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        setKeyAndScale (c.key, "Major");
        pane->playSlot (2, false);
        const ui::ChordTile* french = nullptr;
        for (int i = 0; i < picker().getTileCount(); ++i)
            if (picker().getTile (i)->getChord().roman == "Fr+6")
                french = picker().getTile (i);
        ASSERT_NE (french, nullptr);
        EXPECT_EQ (french->getChord().symbol, c.symbol);
        EXPECT_EQ (french->getChord().function, harmonicOutside);

        log.clear();
        // Taken as a copy, so the argument stays valid even if the handler replaces the tiles
        // while it runs.
        const auto chord = french->getChord();
        french->onClick (chord);
        EXPECT_EQ (slot (2).qualityKey, "7b5");
        EXPECT_EQ (slot (2).functionLabel, "Fr+6");
        ASSERT_EQ (log.calls.size(), 1u) << log.joined();
        ASSERT_EQ (log.calls[0].rfind ("play ", 0), 0u) << log.joined();
        std::set<int> played;
        // Drops the five characters of "play " and reads numbers until none is left. Notes 56 60
        // 62 66 would give 8, 0, 2 and 6; octave, order and doubled notes make no difference.
        std::istringstream notes (log.calls[0].substr (5));
        for (int note; notes >> note;)
            played.insert (note % 12);
        EXPECT_EQ (played, c.pitchClasses) << log.calls[0];
    }
}

TEST_F (PaletteSuggestions, MutateWalksTheListWithoutRepeatsAndWraps)
{
    pane->playSlot (4, false); // E minor
    const auto list = chordsOf (pane->suggestionsForSelected());
    // The walk needs a second chord to move to, and the remainder below needs a list that isn't
    // empty.
    ASSERT_GE (list.size(), 2u);
    EXPECT_EQ (std::set<std::string> (list.begin(), list.end()).size(), list.size()) << "no chord twice";

    const auto positionOf = [&list] (const std::string& chord) {
        const auto found = std::find (list.begin(), list.end(), chord);
        // A chord missing from the list counts as position -1, so the next step is expected at 0,
        // the top of the list.
        return found == list.end() ? -1 : (int) (found - list.begin());
    };
    int position = positionOf (chordOf (slot (4)));
    // One step more than the list is long, so the walk passes its end wherever it began. With five
    // chords, position 4 leads to (4 + 1) % 5 = 0. The list is read once before the loop, so its
    // order must also hold while the key's chord changes.
    for (size_t step = 0; step <= list.size(); ++step)
    {
        pane->mutateSelectedSlot();
        const int expected = (position + 1) % (int) list.size();
        ASSERT_EQ (chordOf (slot (4)), list[(size_t) expected]) << "step " << step;
        position = expected;
    }
    EXPECT_FALSE (slot (4).diatonic);

    // An empty key and a locked one do not change.
    pane->clearSlot (4);
    // Selects the key again after it was emptied, so that Mutate has a selected key with no chord
    // to work on.
    pane->playSlot (4, false);
    pane->mutateSelectedSlot();
    EXPECT_TRUE (slot (4).rootName.empty());
    lock (0);
    const auto locked = chordOf (slot (0));
    pane->mutateSelectedSlot();
    EXPECT_EQ (chordOf (slot (0)), locked);
}

TEST_F (PaletteSuggestions, ClearOnALockedSelectedKeyEmptiesItAndStopsItsChord)
{
    ASSERT_TRUE (keyDown ('a'));
    keyUp ('a');
    lock (0);
    // The chord goes on sounding after the letter is let go, which gives Clear something to stop;
    // the log must then hold a single release.
    ASSERT_TRUE (pane->isSounding());
    log.clear();

    picker().onClear();
    EXPECT_TRUE (slot (0).rootName.empty());
    // Clear takes the lock away along with the chord, so the key is open to Dice again.
    EXPECT_FALSE (pane->getLockedSlots()[0]);
    EXPECT_EQ (pane->getSelectedSlot(), -1);
    EXPECT_TRUE (pane->getChordDetails().isEmpty());
    EXPECT_EQ (log.joined(), "release");
    EXPECT_FALSE (pane->isSounding());

    // Without a selection the card's Clear does nothing.
    const auto before = paletteChords();
    picker().onClear();
    EXPECT_EQ (paletteChords(), before);
}

//==============================================================================
TEST (DiceDraw, WeightsFavourTheBetterScores)
{
    // Lower scores are the better ones. Each weight is the highest score minus the chord's own,
    // plus 1: with 22 the highest, 10 gives 13, 15 gives 8 and 22 itself gives 1. The added 1
    // keeps the worst chord in the draw, and equal scores get equal weights.
    EXPECT_EQ (ProgressionPane::diceWeights ({ 10, 10, 12, 15, 15, 18, 20, 22 }),
               (std::vector<int> { 13, 13, 11, 8, 8, 5, 3, 1 }));
    EXPECT_EQ (ProgressionPane::diceWeights ({ 7 }), (std::vector<int> { 1 }));
    // Negative scores need no special case: 3 - (-4) + 1 = 8.
    EXPECT_EQ (ProgressionPane::diceWeights ({ -4, 0, 3 }), (std::vector<int> { 8, 4, 1 }));
    EXPECT_TRUE (ProgressionPane::diceWeights ({}).empty());
}

TEST (DiceDraw, DrawnValuesPickByWeight)
{
    const std::vector<int> weights { 13, 13, 11, 8, 8, 5, 3, 1 }; // total 62
    // The weights run up to 13, 26, 37, 45, 53, 58, 61 and 62: a draw picks the first above
    // it, after wrapping at 62 (123 is 61 again).
    const std::pair<std::uint32_t, int> draws[] = {
        { 0, 0 },
        { 12, 0 },
        { 13, 1 },
        { 25, 1 },
        { 26, 2 },
        { 36, 2 },
        { 37, 3 },
        { 45, 4 },
        { 53, 5 },
        { 58, 6 },
        { 60, 6 },
        { 61, 7 },
        { 62, 0 },
        { 123, 7 },
    };
    // A draw equal to a running total belongs to the next chord: 45 isn't below 45, so it falls
    // under 53 and picks index 4.
    for (const auto& [draw, pick] : draws)
        EXPECT_EQ (ProgressionPane::dicePick (weights, draw), pick) << draw;
    EXPECT_EQ (4294967295u % 62, 3u);
    // The remainder 3 lies below the first total, 13, so index 0 is picked. Read as a signed
    // number the same draw would be -1 and its remainder negative.
    EXPECT_EQ (ProgressionPane::dicePick (weights, 4294967295u), 0) << "unsigned: no sign trouble at the top";

    // One candidate is placed whatever the draw; nothing to weigh picks the first.
    for (const std::uint32_t draw : { 0u, 1u, 5u, 123456789u, 4294967295u })
    {
        EXPECT_EQ (ProgressionPane::dicePick ({ 1 }, draw), 0) << draw;
        // Weights that add up to 0 can't be used as a divisor, so this case has to be answered
        // before the remainder is taken.
        EXPECT_EQ (ProgressionPane::dicePick ({ 0, 0 }, draw), 0) << draw;
    }
}

TEST_F (PaletteSuggestions, DiceFillsOpenKeysWithChordsNotYetOnThePalette)
{
    // A fixed seed makes the filled palette the same on each run, so a failure can be repeated.
    Probe::diceEngine (*pane).seed (20260311u);
    lock (1);
    lock (3);
    // The locks left key 3 selected. Key 0 is chosen again so the test can show that Dice leaves
    // the selection alone.
    pane->playSlot (0, false);
    const auto before = paletteChords();
    log.clear();

    pane->diceFill();

    const auto after = paletteChords();
    std::set<std::string> seen;
    int filled = 0;
    for (size_t i = 0; i < after.size(); ++i)
    {
        SCOPED_TRACE (i);
        if (! before[i].empty())
        {
            EXPECT_EQ (after[i], before[i]) << "a filled key is left alone";
        }
        else if (i == 1 || i == 3)
        {
            EXPECT_TRUE (after[i].empty()) << "a locked key is left alone";
        }
        else if (! after[i].empty())
        {
            ++filled;
            EXPECT_FALSE (slot ((int) i).diatonic);
            EXPECT_EQ (slot ((int) i).scaleDegree, -1);
            EXPECT_FALSE (slot ((int) i).functionLabel.empty()) << "the numeral comes with the chord";
        }
        if (! after[i].empty())
        {
            // The set also takes in the chords that were there before, so a new chord must differ
            // from those as well as from the other new ones.
            EXPECT_TRUE (seen.insert (after[i]).second) << after[i] << " twice";
        }
    }
    // Seventeen keys, less the seven that C major fills and the two locked ones, leaves eight, and
    // each of them must get a chord.
    EXPECT_EQ (filled, 17 - 7 - 2);
    EXPECT_EQ (pane->getSelectedSlot(), 0);
    EXPECT_TRUE (log.calls.empty()) << "nothing plays: " << log.joined();

    // Nothing open: nothing drawn.
    int draws = 0;
    auto& generator = Probe::diceGenerator (*pane);
    // The generator is a plain function with a user pointer, so the lambda can't capture and
    // reaches its counter through that pointer. The counter must live as long as the page may
    // draw.
    generator.user = &draws;
    generator.next = [] (void* user) -> std::uint32_t {
        auto& count = *static_cast<int*> (user);
        count += 1;
        return (std::uint32_t) count;
    };
    pane->diceFill();
    EXPECT_EQ (draws, 2 - 2) << "the two locked keys are the only empty ones";
    EXPECT_EQ (paletteChords(), after);
}

TEST_F (PaletteSuggestions, ASeededDiceRepeatsAndDrawsOncePerFilledKey)
{
    std::vector<std::vector<std::string>> results;
    for (int run = 0; run < 2; ++run)
    {
        // Each run gets a new page, so both begin with the same palette as well as the same seed;
        // chords left from the first run would change what the second may place.
        auto page = std::make_unique<ProgressionPane> (synth, false, &keys);
        Probe::diceEngine (*page).seed (77u);
        page->diceFill();
        std::vector<std::string> chords;
        for (const auto& s : page->getSlots())
            chords.push_back (s.rootName.empty() ? std::string() : chordOf (s));
        results.push_back (chords);
    }
    EXPECT_EQ (results[0], results[1]);

    // Every filled key takes one value from the generator, whatever it returns.
    struct Scripted
    {
        int calls = 0;
    } scripted;
    auto& generator = Probe::diceGenerator (*pane);
    generator.user = &scripted;
    generator.next = [] (void* user) -> std::uint32_t {
        return (std::uint32_t) (++static_cast<Scripted*> (user)->calls * 7919);
    };
    // With the palette emptied and nothing locked, all 17 keys are open, black ones included. The
    // draws must match that number: a redraw for a repeated chord would raise the count, and a key
    // filled without a draw would lower it.
    pane->clearProgression();
    pane->diceFill();
    int filled = 0;
    for (const auto& s : pane->getSlots())
        filled += s.rootName.empty() ? 0 : 1;
    EXPECT_EQ (scripted.calls, filled);
    EXPECT_EQ (filled, 17);
}

TEST_F (PaletteSuggestions, AllOfDicesFillsAreOnePaletteEditStep)
{
    const auto before = paletteChords();
    pane->diceFill();
    const auto after = paletteChords();
    ASSERT_NE (after, before);
    // The step is recorded only when the pending edit is done. Counting sooner could miss it.
    settle();
    EXPECT_EQ (history.undoCount(), 1u);

    history.undo();
    EXPECT_EQ (paletteChords(), before);
    history.redo();
    EXPECT_EQ (paletteChords(), after);
    // Undo and redo replay the recorded step without adding another, even though both change the
    // palette.
    EXPECT_EQ (history.undoCount(), 1u);
}

// The selection doesn't move, so the card can't rely on a new selection to refresh itself; Dice
// has to update it when the selected key is among those filled.
TEST_F (PaletteSuggestions, DiceFillingTheSelectedKeyShowsItsChordOnTheCard)
{
    pane->playSlot (1, false);
    ASSERT_TRUE (pane->getChordDetails().isEmpty());
    pane->diceFill();
    ASSERT_FALSE (slot (1).rootName.empty());
    EXPECT_EQ (pane->getChordDetails().getRoot(), juce::String (slot (1).rootName));
    EXPECT_EQ (pane->getSelectedSlot(), 1);
}

//==============================================================================
// Tiles dropped on keys, called as the piano calls the page.
TEST_F (PaletteSuggestions, ADropWhilePlayingChangesTheKeyWithoutSelectingIt)
{
    struct Case
    {
        // Each case brings about one way of playing and undoes it again, so that the next one
        // starts in silence.
        const char* what;
        std::function<void()> begin, end;
    };
    const Case cases[] = {
        // Held, while another page has taken the sound over.
        { "a MIDI note held",
          [this] {
              pane->noteOn (60);
              // Ends the sound while the note is still down, which leaves the held note as the
              // sole reason to count as playing.
              pane->clearPlayingHighlight();
          },
          [this] { pane->noteOff (60); } },
        { "a letter held",
          [this] {
              keyDown ('a');
              pane->clearPlayingHighlight();
          },
          [this] { keyUp ('a'); } },
        { "the chord still sounding",
          [this] {
              keyDown ('a');
              keyUp ('a');
          },
          [this] { pane->releaseAll(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Empties the target, so the chord found there later can't be left over from the previous
        // case.
        pane->clearSlot (3);
        pane->playSlot (0, false);
        c.begin();
        // Checks that each case has a single reason to count as playing. The held MIDI note and
        // the held letter must be silent, and the sounding chord must have no key down; the letter
        // is named because hasHeldKeys isn't relied on for it.
        ASSERT_NE (pane->isSounding(), pane->hasHeldKeys() || std::string (c.what) == "a letter held");
        log.clear();

        auto* tile = picker().getTile (2);
        ASSERT_NE (tile, nullptr);
        // Copied before the drop, which may give the tiles new chords.
        const auto dropped = *picker().findSuggestionForTile (tile);
        EXPECT_TRUE (pane->isSuggestionTile (tile));
        // The piano speaks in notes and the palette in slots, 60 apart: note 63 is slot 3.
        pane->dropSuggestionOnKey (63, tile);

        EXPECT_EQ (chordOf (slot (3)), chordOf (dropped));
        EXPECT_EQ (slot (3).functionLabel, dropped.roman);
        EXPECT_FALSE (slot (3).diatonic);
        EXPECT_EQ (pane->getSelectedSlot(), 0);
        EXPECT_EQ (pane->getPiano().getSelectedKey(), 60);
        EXPECT_TRUE (log.calls.empty()) << log.joined();
        c.end();
    }
}

TEST_F (PaletteSuggestions, ADropWhileNothingPlaysSelectsTheKeyWithoutPlaying)
{
    auto* tile = picker().getTile (1);
    ASSERT_NE (tile, nullptr);
    const auto dropped = *picker().findSuggestionForTile (tile);
    log.clear();

    // With nothing playing the drop also selects the key. Note 66 becomes slot 6, and the card and
    // the list must both follow it.
    pane->dropSuggestionOnKey (66, tile);
    EXPECT_EQ (pane->getSelectedSlot(), 6);
    EXPECT_EQ (chordOf (slot (6)), chordOf (dropped));
    EXPECT_EQ (pane->getChordDetails().getRoot(), juce::String (dropped.root));
    EXPECT_TRUE (log.calls.empty()) << log.joined();
    EXPECT_EQ (chordsOf (picker().getSuggestions()), chordsOf (pane->buildSuggestionContext (6)));

    // Not a shown tile, or a key outside the palette: nothing.
    const auto before = paletteChords();
    pane->dropSuggestionOnKey (63, &pane->getPiano());
    pane->dropSuggestionOnKey (63, nullptr);
    // The palette's 17 keys run from note 60 to 76, so 59 and 77 are the nearest notes outside it.
    // The tile is a real one here, which leaves the note as the reason to refuse.
    pane->dropSuggestionOnKey (59, picker().getTile (0));
    pane->dropSuggestionOnKey (77, picker().getTile (0));
    EXPECT_EQ (paletteChords(), before);
    EXPECT_FALSE (pane->isSuggestionTile (&pane->getPiano()));
}

//==============================================================================
class PaletteSuggestionsWindow : public PaletteSuggestions
{
protected:
    void SetUp() override
    {
        QEL_REQUIRE_DISPLAY();
        PaletteSuggestions::SetUp();
        pane->setSize (1060, 900);
        // The window shows the fixture's own page and doesn't replace it, so calls on pane and
        // clicks in the window act on the same object.
        window = std::make_unique<DesktopWindow> (*pane, 1060, 900);
    }

    void TearDown() override
    {
        // The window refers to the page, so it is closed while the page still exists.
        window.reset();
        PaletteSuggestions::TearDown();
    }

    // A point on a key, low down where a white key is clear of the black ones, in the tile's coordinates.
    juce::Point<float> overKey (juce::Component& from, int note)
    {
        auto& piano = pane->getPiano();
        const auto key = piano.getKeyBounds (note);
        // The window's mouse calls take positions relative to the component they act on. During a
        // drag that stays the tile, even when the pointer is over the piano, so the point is
        // converted from the piano's coordinates to the tile's.
        return from.getLocalPoint (&piano, juce::Point<float> (key.getCentreX(), key.getBottom() - 8.0f));
    }

    bool dragEnded()
    {
        // Letting go of the mouse doesn't end the drag at once, so the result is checked only
        // after this wait.
        return waitFor ([this] { return ! pane->isDragAndDropActive(); });
    }

    std::unique_ptr<DesktopWindow> window;
};

TEST_F (PaletteSuggestionsWindow, AClickedTileGoesIntoTheSelectedKeyAndPlays)
{
    pane->playSlot (2, false);
    auto* tile = picker().getTile (0);
    ASSERT_NE (tile, nullptr);
    // Shown chords and tiles share their indexes. This one is copied, because the click places it
    // and the card then lists anew.
    const auto clicked = picker().getShown()[0];
    log.clear();

    window->click (*tile, { 20, 20 });
    pump (20);
    EXPECT_EQ (chordOf (slot (2)), chordOf (clicked));
    EXPECT_EQ (slot (2).functionLabel, clicked.roman);
    EXPECT_TRUE (slot (2).diatonic) << "a chosen chord keeps the key's degree";
    ASSERT_EQ (log.calls.size(), 1u);
    EXPECT_EQ (log.calls[0].rfind ("play ", 0), 0u) << log.joined();
    EXPECT_EQ (pane->getChordDetails().getRoot(), juce::String (clicked.root));

    // With nothing selected a click changes nothing.
    pane->clearProgression();
    log.clear();
    window->pause();
    window->click (*picker().getTile (0), { 20, 20 });
    pump (20);
    for (const auto& s : pane->getSlots())
        EXPECT_TRUE (s.rootName.empty());
    EXPECT_TRUE (log.calls.empty());
}

TEST_F (PaletteSuggestionsWindow, ADraggedTileLandsOnTheKeyAndTheListWaitsForTheDrop)
{
    auto* tile = picker().getTile (3);
    ASSERT_NE (tile, nullptr);
    const auto dragged = picker().getShown()[3];
    const auto listBefore = chordsOf (picker().getSuggestions());
    log.clear();

    window->press (*tile, { 20, 20 });
    // A move of 10 px with the button down turns the press into a drag.
    window->dragTo (*tile, { 30, 20 });
    ASSERT_TRUE (pane->isDragAndDropActive());

    // A change that asks for a new list meanwhile leaves the dragged tile where it is.
    pane->playSlot (4, false);
    EXPECT_TRUE (pane->hasDeferredSuggestions());
    EXPECT_EQ (chordsOf (picker().getSuggestions()), listBefore);
    // The same pointer shows that the tile wasn't rebuilt: the running drag works from it, and the
    // later mouse moves are given relative to it.
    EXPECT_EQ (picker().getTile (3), tile);

    // Comes in from 3 px above and then moves onto the spot, so the piano sees the pointer move
    // over the key before the drop.
    window->dragTo (*tile, overKey (*tile, 63).translated (0, -3));
    window->dragTo (*tile, overKey (*tile, 63));
    pump (20);
    EXPECT_EQ (pane->getPiano().getDropTargetKey(), 63);
    window->releaseAt (*tile, overKey (*tile, 63));
    ASSERT_TRUE (dragEnded());

    EXPECT_EQ (chordOf (slot (3)), chordOf (dragged));
    EXPECT_EQ (pane->getSelectedSlot(), 3);
    EXPECT_FALSE (slot (3).diatonic);
    EXPECT_TRUE (log.calls.empty()) << "a drop plays nothing: " << log.joined();
    EXPECT_FALSE (pane->hasDeferredSuggestions());
    // The waiting list was asked for while key 4 was selected, but the drop selects key 3. The
    // card has to show the list for the key selected now, not for the one that caused the delay.
    EXPECT_EQ (chordsOf (picker().getSuggestions()), chordsOf (pane->buildSuggestionContext (3)));
    EXPECT_EQ (pane->getPiano().getDropTargetKey(), -1);
}

TEST_F (PaletteSuggestionsWindow, ATileDroppedBesideThePianoChangesNothing)
{
    auto* tile = picker().getTile (0);
    ASSERT_NE (tile, nullptr);
    const auto before = paletteChords();
    // Worked out before the press, from the page's coordinates into the tile's. The chord card
    // lies on the page but takes no tiles, so the drag ends without a target.
    const auto cardCentre = tile->getLocalPoint (pane.get(), pane->getLayout().chordCard.getCentre().toFloat());

    window->press (*tile, { 20, 20 });
    window->dragTo (*tile, { 30, 20 });
    window->dragTo (*tile, cardCentre);
    window->releaseAt (*tile, cardCentre);
    ASSERT_TRUE (dragEnded());
    EXPECT_EQ (paletteChords(), before);
    EXPECT_EQ (pane->getSelectedSlot(), 0);
}

//==============================================================================
class PaletteSuggestionsRender : public PaletteSuggestions, public testing::WithParamInterface<NamedTheme>
{
protected:
    void SetUp() override
    {
        theme = std::make_unique<ScopedTheme> (GetParam().make());
        // The inherited page was built before this theme was in force, so it is made again. That
        // comes before the base SetUp, which attaches the undo history to whichever page exists at
        // that moment.
        remakePage (false);
        PaletteSuggestions::SetUp();
        pane->setSize (1060, 900);
    }

    void TearDown() override
    {
        // The base TearDown still calls the page to detach the history, so it runs before the page
        // goes; the theme is released last.
        PaletteSuggestions::TearDown();
        pane.reset();
        theme.reset();
    }

    std::unique_ptr<ScopedTheme> theme;
};

TEST_P (PaletteSuggestionsRender, TheCardShowsItsTitleButtonsAndTilesInTheirColours)
{
    pane->playSlot (4, false);
    const auto image = render (*pane, juce::String ("pages_palette_suggestions_") + GetParam().name);
    const auto& colours = published();
    auto& p = picker();
    // The loop below looks at tiles 0 to 7 without testing for null, so fewer than eight must end
    // the test here.
    ASSERT_GE (p.getTileCount(), 8);

    const auto title = inkColumns (image, colours.shellText, colours.shellCard, p.getTitleArea() + p.getPosition());
    EXPECT_NEAR (title.getStart(), p.getX(), 3);

    // Each tile's face in its function's colour, the card around it.
    for (int i = 0; i < 8; ++i)
    {
        auto* tile = p.getTile (i);
        // The face is worked out in the tile's own coordinates and converted to the page's in one
        // step, as the tile sits inside the picker and adding a single position wouldn't do.
        const auto face = pane->getLocalArea (tile, ui::cellFaceRect (tile->getLocalBounds().toFloat(), false)).toNearestInt();
        const auto colour = ui::harmonyFunctionColour (tile->getChord().function);
        EXPECT_TRUE (pixelIsOpaque (image, face.getX() + 6, face.getBottom() - 6, colour)) << i;
    }
    const auto gap = pane->getLocalArea (p.getTile (0), p.getTile (0)->getLocalBounds());
    // Four pixels past the first tile's right edge lies the gap before the next one, where the
    // card must show through.
    EXPECT_TRUE (pixelIsOpaque (image, gap.getRight() + 4, gap.getCentreY(), colours.shellCard));
}

INSTANTIATE_TEST_SUITE_P (ProgressionPane, PaletteSuggestionsRender, testing::ValuesIn (testThemes),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace

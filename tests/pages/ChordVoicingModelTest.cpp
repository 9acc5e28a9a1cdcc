/*
 * Checks how a chord turns into MIDI notes, first through the free function buildVoicingNotes and
 * then through ChordVoicingModel, which adds octave limits, voice leading, guitar shapes, locking
 * and callbacks. Most tests build a Card, give it a chord, call the model and compare notes, state
 * and the logged callbacks. The model also writes its notes and root pitch class into a
 * LastVoicing record, its own or a bound one, and the next chord is led from that record while
 * auto-invert is on. Card switches auto-invert off, so the leading tests use a bare model instead.
 * The bool that ends many model calls asks for onChange, and set-up calls pass false to keep the
 * log clear.
 */
#include "core/theory/TheoryTables.h"
#include "pages/ChordVoicingModel.h"
#include "pages/VoicingSlot.h"
#include "support/TestNames.h"
#include "theme/AccidentalText.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace qel;

namespace
{
using Notes = std::vector<int>;
using State = ChordVoicingModel::VoicingState;

// A card whose chord starts afresh: without leading, root position in the preferred octave.
struct Card
{
    // The callbacks capture this, so a Card has to stay where it was built: a copy would go on
    // logging into the events of the first one.
    Card()
    {
        // Runs before the callbacks are attached and asks for no notification, so the log starts
        // empty.
        model.setAutoInvert (false, false);
        model.onChange = [this] { events.push_back ("change"); };
        model.onRootQualityChanged = [this] (const juce::String& r, const juce::String& q) {
            events.push_back ("chosen " + r.toStdString() + " " + q.toStdString());
        };
        model.onSaveChanged = [this] (bool on) { events.push_back (on ? "saved" : "unsaved"); };
        model.onLockChanged = [this] (bool on) { events.push_back (on ? "locked" : "unlocked"); };
    }

    // Keeps the key at C major and passes false for the notification, so a test's log shows only
    // what it does after the chord is set. It also works on a locked card, because setChord is not
    // refused there.
    void chord (const char* root, const char* quality, int shapeIndex = 0)
    {
        model.setChord (root, quality, {}, "C", "Major", shapeIndex, false);
    }

    ChordVoicingModel model;
    // Callback entries in call order. A choice is logged as "chosen", root and quality with single
    // spaces between, so an emptied chord reads "chosen" followed by two spaces.
    std::vector<std::string> events;
};

//==============================================================================
struct BuildCase
{
    // Becomes the suffix of the test name, so it has to be unique in the list and made of letters,
    // digits or underscores.
    const char* name;
    // Pitch class counted from C as 0, so 11 is B. The root note is 12 * (octave + 1) + rootPc: A
    // in octave 2 is 36 + 9 = 45.
    int rootPc;
    const char* quality;
    int inversion, octave;
    Notes notes;
};

class BuildVoicingNotes : public testing::TestWithParam<BuildCase>
{};

// An inversion lifts that many of the lowest chord notes by an octave and sorts the result. C
// major is 60 64 67; inversion 1 moves 60 to 72 and gives 64 67 72.
TEST_P (BuildVoicingNotes, StacksAndInverts)
{
    const auto& c = GetParam();
    EXPECT_EQ (buildVoicingNotes (c.rootPc, theory::intervalsForQuality (c.quality), c.inversion, c.octave), c.notes);
}

// The ninth chord shows why sorting matters: inversion 3 of 60 64 67 70 74 lifts three notes to 72
// 76 79, and 74 must end up between 72 and 76. Index -1 of a triad wraps to 2 without lowering the
// octave, unlike a stored inversion of -1 in the model. The B thirteenth reaches 128, so notes
// above the MIDI limit of 127 are not cut off here.
INSTANTIATE_TEST_SUITE_P (
    Chords, BuildVoicingNotes,
    testing::Values (BuildCase { "cMajor", 0, "M", 0, 4, { 60, 64, 67 } },
                     BuildCase { "cMajorFirst", 0, "M", 1, 4, { 64, 67, 72 } },
                     BuildCase { "cMajorSecond", 0, "M", 2, 4, { 67, 72, 76 } },
                     BuildCase { "onlyTheIndexCounts", 0, "M", -1, 4, { 67, 72, 76 } },
                     BuildCase { "cNinthThird", 0, "9", 3, 4, { 70, 72, 74, 76, 79 } },
                     BuildCase { "ninthAboveTheSeventh", 0, "9", 0, 4, { 60, 64, 67, 70, 74 } },
                     BuildCase { "bThirteenthOctave7", 11, "13", 0, 7, { 107, 111, 114, 117, 121, 124, 128 } },
                     BuildCase { "aMinorOctave2", 9, "m", 0, 2, { 45, 48, 52 } },
                     BuildCase { "g7Third", 7, "7", 3, 3, { 65, 67, 71, 74 } }),
    [] (const auto& info) { return std::string (info.param.name); });

// An empty interval list gives an empty result for any caller to handle. With a single interval,
// inversion 3 wraps to 0 and the note stays at 60.
TEST (BuildVoicingNotesEdges, NoIntervalsNoNotes)
{
    EXPECT_TRUE (buildVoicingNotes (0, {}, 0, 4).empty());
    EXPECT_EQ (buildVoicingNotes (0, { 0 }, 3, 4), Notes ({ 60 }));
}

//==============================================================================
struct ChordCase
{
    // Root text exactly as handed to setChord, including spaces and names that are no note.
    const char* root;
    const char* quality;
    Notes notes;
    int pitchClass;
};

class CardVoicesTheChord : public testing::TestWithParam<ChordCase>
{};

// Root position is certain here only because Card has auto-invert off; the preferred octave is
// still the default 4, which starts at note 60.
TEST_P (CardVoicesTheChord, InRootPositionInThePreferredOctave)
{
    const auto& c = GetParam();
    Card card;
    card.chord (c.root, c.quality);
    EXPECT_EQ (card.model.getVoicingNotes(), c.notes);
    EXPECT_EQ (card.model.getRootPitchClass(), c.pitchClass);
    // The pitch class is worked out from the text without rewriting it: " Eb " counts as 3 but is
    // still returned with its spaces.
    EXPECT_EQ (card.model.getRoot(), c.root) << "the root keeps its text";
    EXPECT_EQ (card.model.getNoteNames().size(), (int) c.notes.size());
}

// Bad input falls back instead of failing: an unknown quality is voiced as a major triad, and the
// root "H" as pitch class 0. The surrounding spaces of " Eb " are ignored for the pitch, giving 60
// + 3 = 63 as its lowest note.
INSTANTIATE_TEST_SUITE_P (Chords, CardVoicesTheChord,
                          testing::Values (ChordCase { "C", "M", { 60, 64, 67 }, 0 },
                                           ChordCase { "C", "noSuchQuality", { 60, 64, 67 }, 0 },
                                           ChordCase { "H", "M", { 60, 64, 67 }, 0 },
                                           ChordCase { " Eb ", "m7", { 63, 66, 70, 73 }, 3 },
                                           ChordCase { "G", "7sus4", { 67, 72, 74, 77 }, 7 }),
                          [] (const testing::TestParamInfo<ChordCase>& info) {
                              // A root such as " Eb " holds spaces, which gtest does not accept in
                              // a test name, so both texts go through fieldName first.
                              return test::fieldName (info.param.root) + "_" + test::fieldName (info.param.quality);
                          });

// A new model already holds a full chord and a filled record, not an empty state. The leading and
// record tests below build on this C major as their starting point.
TEST (ChordVoicingModelStart, CMajorInOctaveFourAndItsOwnRecord)
{
    ChordVoicingModel model;
    EXPECT_EQ (model.getVoicingNotes(), Notes ({ 60, 64, 67 }));
    EXPECT_EQ (model.getNoteNames(), juce::StringArray ({ "C4", "E4", "G4" }));
    EXPECT_EQ (model.getVoicingState(), (State { 0, 4, 0 }));
    EXPECT_EQ (model.getLastVoicing(), (LastVoicing { { 60, 64, 67 }, 0 }));
    EXPECT_TRUE (model.isAutoInvert());
    EXPECT_FALSE (model.isLocked() || model.isSaved());
    EXPECT_FALSE (model.getShapes().empty());
    EXPECT_EQ (model.getKeyName(), "C");
    EXPECT_EQ (model.getScaleName(), "Major");
}

// The notes fall back to pitch class 0 for "H", but the shape search does not: it yields an empty
// list, so a card can have notes to play and no shape to draw.
TEST (ChordVoicingModelShapes, RootThatIsNoNoteHasNoShapesAndDoesNotThrow)
{
    Card card;
    EXPECT_NO_THROW (card.model.setChord ("H", "M", {}, "C", "Major", 0, true));
    EXPECT_EQ (card.model.getVoicingNotes(), Notes ({ 60, 64, 67 }));
    EXPECT_TRUE (card.model.getShapes().empty());
    // An index of -1 goes with a chord whose search found no shape, and getShownShape then returns
    // null.
    EXPECT_EQ (card.model.getGuitarVoicingIndex(), -1);
    EXPECT_EQ (card.model.getShownShape(), nullptr);

    // No chord at all: the same (shapes are not searched).
    card.model.clearChord (false);
    EXPECT_TRUE (card.model.getShapes().empty());
    // After clearing, the index is 0 although the list is empty too, so an index of 0 does not
    // prove that a shape exists.
    EXPECT_EQ (card.model.getGuitarVoicingIndex(), 0);
}

// An index that is set is clamped to the list, while a step wraps round its ends. When the list is
// empty the two limits cross, and a negative request still gives 0 while any other gives -1.
TEST (ChordVoicingModelShapes, IndexRequestsClampAndStepsWrap)
{
    const std::tuple<const char*, int, int> requests[] = {
        // root, requested index, index afterwards (C major has 10 shapes)
        { "H", 0, -1 },
        { "H", 4, -1 },
        { "H", -2, 0 },
        { "C", 3, 3 },
        { "C", 99, 9 },
        { "C", -1, 0 },
    };
    for (const auto& [root, requested, expected] : requests)
    {
        Card card;
        card.chord (root, "M", requested);
        EXPECT_EQ (card.model.getGuitarVoicingIndex(), expected) << root << " " << requested;
    }

    Card card;
    card.chord ("C", "M");
    const int count = (int) card.model.getShapes().size();
    // C major fills the list up to its cap, so the last index below is 9 and the wrap sums can be
    // checked by hand.
    ASSERT_EQ (count, ChordVoicingModel::maxGuitarShapes);
    card.model.stepGuitarVoicing (-1, true);
    EXPECT_EQ (card.model.getGuitarVoicingIndex(), count - 1);
    // Comparing addresses shows that the shown shape points into the model's own list and is not a
    // copy.
    EXPECT_EQ (card.model.getShownShape(), &card.model.getShapes().back());
    card.model.stepGuitarVoicing (1, true);
    EXPECT_EQ (card.model.getGuitarVoicingIndex(), 0);
    // Larger steps wrap by the remainder: from 0, -21 with 10 shapes passes the list twice and
    // lands on 9.
    card.model.stepGuitarVoicing (-21, false);
    EXPECT_EQ (card.model.getGuitarVoicingIndex(), count - 1);
    card.model.setGuitarVoicingIndex (50, false);
    EXPECT_EQ (card.model.getGuitarVoicingIndex(), count - 1);
    card.model.setGuitarVoicingIndex (-3, true);
    EXPECT_EQ (card.model.getGuitarVoicingIndex(), 0);
    // Five calls moved the index, but only the three that passed true are logged.
    EXPECT_EQ (card.events, (std::vector<std::string> { "change", "change", "change" }));

    Card none;
    none.chord ("H", "M");
    // With no shapes, both calls leave the index at -1 and send no notification even though they
    // ask for one.
    none.model.stepGuitarVoicing (1, true);
    none.model.setGuitarVoicingIndex (2, true);
    EXPECT_EQ (none.model.getGuitarVoicingIndex(), -1);
    EXPECT_TRUE (none.events.empty()) << "nothing to step";
}

//==============================================================================
TEST (ChordVoicingModelInversion, StepsThroughInversionsAndWrapsAtTheEdgeOctaves)
{
    // Each step moves one more chord note past the octave. The third step has gone through the
    // whole triad, so the card is back in root position, twelve semitones higher.
    Card card;
    card.chord ("C", "M");
    card.model.stepInversion (1, false);
    EXPECT_EQ (card.model.getVoicingNotes(), Notes ({ 64, 67, 72 }));
    card.model.stepInversion (1, false);
    EXPECT_EQ (card.model.getVoicingNotes(), Notes ({ 67, 72, 76 }));
    card.model.stepInversion (1, false);
    EXPECT_EQ (card.model.getVoicingNotes(), Notes ({ 72, 76, 79 })) << "past the last: root position an octave up";
    // The state keeps the running inversion count and the base octave apart. Count 3 of a triad
    // means index 0 and one octave up, so base octave 4 sounds in 5.
    EXPECT_EQ (card.model.getVoicingState(), (State { 3, 4, 0 }));
    EXPECT_EQ (card.model.getEffectiveOctave(), 5);

    // Chords of three, four and seven notes, because the wrap point depends on the number of
    // intervals.
    for (const char* quality : { "M", "7", "13" })
    {
        const int n = (int) theory::intervalsForQuality (quality).size();

        card.chord ("C", quality);
        // The last inversion in the top octave. One more step would need octave 8, so it falls
        // back to index 0 in octave 7, where C is 12 * 8 = 96.
        card.model.setInversionAndOctave (n - 1, 7, false);
        card.model.stepInversion (1, false);
        EXPECT_EQ (card.model.getInversionIndex(), 0) << quality;
        EXPECT_EQ (card.model.getEffectiveOctave(), 7) << quality << ": stays in octave 7";
        EXPECT_EQ (card.model.getVoicingNotes().front(), 96) << quality;

        // The mirror case: one step below root position in octave 2 would need octave 1, so the
        // index goes to the last inversion and the octave stays.
        card.model.setInversionAndOctave (0, 2, false);
        card.model.stepInversion (-1, false);
        EXPECT_EQ (card.model.getInversionIndex(), n - 1) << quality;
        EXPECT_EQ (card.model.getEffectiveOctave(), 2) << quality << ": stays in octave 2";
        EXPECT_EQ (card.model.getVoicingNotes(), buildVoicingNotes (0, theory::intervalsForQuality (quality), n - 1, 2));
    }
}

// The steps ask for a notification on purpose, so a refused step that still called onChange would
// show up in the log.
TEST (ChordVoicingModelInversion, LockedCardsDoNotStep)
{
    Card card;
    card.chord ("C", "M");
    card.model.setLocked (true, false);
    card.events.clear();
    card.model.stepInversion (1, true);
    card.model.stepOctave (1, true);
    EXPECT_EQ (card.model.getVoicingNotes(), Notes ({ 60, 64, 67 }));
    EXPECT_TRUE (card.events.empty());
}

TEST (ChordVoicingModelInversion, StoredStatesRestoreWhereTheySounded)
{
    Card card;
    card.chord ("C", "M");
    // A negative count goes downwards: -1 of a triad is index 2 one octave lower. C in octave 3 is
    // 48 52 55, and its second inversion is 55 60 64. The state keeps the numbers as they were
    // given.
    card.model.setInversionAndOctave (-1, 4, false);
    EXPECT_EQ (card.model.getInversionIndex(), 2);
    EXPECT_EQ (card.model.getEffectiveOctave(), 3);
    EXPECT_EQ (card.model.getVoicingNotes(), Notes ({ 55, 60, 64 }));
    EXPECT_EQ (card.model.getVoicingState(), (State { -1, 4, 0 }));

    // A state stored with the base octave 8 (sounding in 7) comes back in octave 7, not 6.
    card.model.setPreferredOctave (8, false);
    // The chord has to be set again, because changing the preferred octave only pulls the current
    // chord part of the way, while a fresh chord takes 8 as its base octave.
    card.chord ("C", "M");
    const auto stored = card.model.getVoicingState();
    const auto sounded = card.model.getVoicingNotes();
    ASSERT_EQ (stored.octave, 8);
    // Moves the card elsewhere first, so that equal notes afterwards come from the restore and not
    // from a call that did nothing.
    card.model.setInversionAndOctave (1, 4, false);
    card.model.setInversionAndOctave (stored.inversion, stored.octave, false);
    EXPECT_EQ (card.model.getVoicingNotes(), sounded);

    // And one stored with the base octave 0 (sounding in 2) in octave 2.
    card.model.setPreferredOctave (0, false);
    card.chord ("E", "m");
    const auto low = card.model.getVoicingState();
    const auto lowNotes = card.model.getVoicingNotes();
    ASSERT_EQ (low.octave, 0);
    // Base octave 0 is raised to 2 for sounding, and E there is 36 + 4 = 40.
    ASSERT_EQ (lowNotes.front(), 40);
    card.model.setInversionAndOctave (0, 5, false);
    card.model.setInversionAndOctave (low.inversion, low.octave, false);
    EXPECT_EQ (card.model.getVoicingNotes(), lowNotes);
    // The restore brings back the notes but not the numbers: the base octave now reads 2, the
    // octave that was heard, instead of the stored 0.
    EXPECT_EQ (card.model.getVoicingState().octave, 2);

    // Without a chord there is nothing to restore.
    card.model.clearChord (false);
    card.model.setInversionAndOctave (2, 6, false);
    EXPECT_EQ (card.model.getVoicingState().inversion, 0);
}

// The base octave may start at 8, one above the highest octave that sounds, so the state and the
// effective octave can differ.
TEST (ChordVoicingModelOctave, PreferredOctaveEightSoundsInSevenAndStepsFromEight)
{
    Card card;
    card.model.setPreferredOctave (8, false);
    card.chord ("C", "M");
    EXPECT_EQ (card.model.getVoicingState().octave, 8);
    EXPECT_EQ (card.model.getEffectiveOctave(), 7);
    EXPECT_EQ (card.model.getVoicingNotes(), Notes ({ 96, 100, 103 }));
    // Base and sounding octave move down together, 8 to 7 and 7 to 6, so the first step is heard
    // at once and is not used up by the upper limit.
    card.model.stepOctave (-1, false);
    EXPECT_EQ (card.model.getVoicingState().octave, 7);
    EXPECT_EQ (card.model.getEffectiveOctave(), 6);

    // Unlike inversions at the edge, octave steps are clamped: nine down from 7 stops at 2.
    card.model.stepOctave (-9, false);
    EXPECT_EQ (card.model.getVoicingState().octave, 2) << "the steps stay within 2..7";
}

//==============================================================================
TEST (ChordVoicingModelLeading, FMajorAfterCMajorFollowsTheOctavePull)
{
    // With no pull the smallest movement wins: from 60 64 67 to 60 65 69 the voices move 0 + 1 + 2
    // semitones, against 5 each to root position. That voicing is F's second inversion from the
    // octave below, hence inversion -1 with base octave 4. At speed 0.5 the pull towards octave 4
    // outweighs this and gives 65 69 72.
    for (const auto& [speed, notes, inversion] : { std::tuple { 0.5f, Notes { 65, 69, 72 }, 0 },
                                                   { 0.0f, Notes { 60, 65, 69 }, -1 } })
    {
        ChordVoicingModel model;
        model.setOctaveCorrectionSpeed (speed);
        ASSERT_EQ (model.getVoicingNotes(), Notes ({ 60, 64, 67 }));
        model.setChord ("F", "M", {}, "C", "Major", 0, false);
        EXPECT_EQ (model.getVoicingNotes(), notes) << speed;
        EXPECT_EQ (model.getVoicingState(), (State { inversion, 4, 0 })) << speed;
        EXPECT_EQ (model.getLastVoicing(), (LastVoicing { notes, 5 }));
    }
}

TEST (ChordVoicingModelLeading, LeadsFromTheSharedRecordAcrossCards)
{
    LastVoicing shared;
    ChordVoicingModel chordsPage, progressionPage;
    // The record is still empty, so this binding fills it with C major; the second binding finds
    // it filled and leaves it.
    chordsPage.bindLastVoicing (&shared);
    progressionPage.bindLastVoicing (&shared);

    // Without the octave pull the nearest voicing wins: from its own C major (60 64 67) the
    // progression card would pick 60 64 69; from the other card's 64 67 72 it picks 64 69 72.
    progressionPage.setOctaveCorrectionSpeed (0.0f);
    // Writes 64 67 72 into the shared record. A minor as 64 69 72 is then only two semitones away,
    // with one voice moving.
    chordsPage.setInversionAndOctave (1, 4, false);
    progressionPage.setChord ("A", "m", {}, "C", "Major", 0, false);
    EXPECT_EQ (progressionPage.getVoicingNotes(), Notes ({ 64, 69, 72 }));
    EXPECT_EQ (shared.notes, progressionPage.getVoicingNotes());
    EXPECT_EQ (shared.rootPitchClass, 9);
}

// With no notes to lead from, auto-invert has nothing to compare, so both settings give root
// position in the preferred octave.
TEST (ChordVoicingModelLeading, EmptyRecordStartsInRootPositionWhateverAutoInvertSays)
{
    for (const bool autoInvert : { true, false })
    {
        LastVoicing shared;
        ChordVoicingModel model;
        model.bindLastVoicing (&shared);
        model.setAutoInvert (autoInvert, false);
        model.setInversionAndOctave (2, 6, false);
        // Emptied only now, because the call above has just written to it. The card itself still
        // stands at inversion 2 in octave 6, and the new chord must take over neither.
        shared = {};
        model.setChord ("E", "m", {}, "C", "Major", 0, false);
        EXPECT_EQ (model.getVoicingNotes(), Notes ({ 64, 67, 71 })) << autoInvert;
        EXPECT_EQ (model.getVoicingState(), (State { 0, 4, 0 })) << autoInvert;
    }
}

//==============================================================================
TEST (ChordVoicingModelControl, ControllerSpansSixOctavesOfInversions)
{
    // The control value is clamped to 0..1 and spread over the inversions of octaves 2 to 7. A
    // triad has 6 * 3 = 18 positions, 0 to 17. The value 0.5 falls on 8.5 and gives position 8,
    // which is 2 * 3 + 2: index 2, two octaves above octave 2. A seventh chord has 24 positions,
    // so 1.0 gives 23, index 3 in octave 7.
    const std::tuple<const char*, float, int, int> cases[] = {
        // quality, x, inversion index, effective octave
        { "M", 0.0f, 0, 2 },
        { "M", 1.0f, 2, 7 },
        { "M", 0.5f, 2, 4 },
        { "7", 1.0f, 3, 7 },
        { "7", 0.0f, 0, 2 },
        { "M", 2.0f, 2, 7 },
        { "M", -1.0f, 0, 2 },
    };
    for (const auto& [quality, x, index, octave] : cases)
    {
        Card card;
        card.chord ("C", quality);
        card.model.setVoicingFromControl (x, false);
        EXPECT_EQ (card.model.getInversionIndex(), index) << quality << " " << x;
        EXPECT_EQ (card.model.getEffectiveOctave(), octave) << quality << " " << x;
    }

    Card card;
    card.chord ("C", "M");
    card.model.setVoicingFromControl (0.5f, false);
    EXPECT_EQ (card.model.getVoicingNotes(), Notes ({ 67, 72, 76 }));
}

//==============================================================================
TEST (ChordVoicingModelOctave, PreferredOctavePullsTheBaseOctave)
{
    // The base octave moves by speed times the distance to the preferred one, is rounded and then
    // kept within 2..7. From 4 towards 7 at 0.5 gives 5.5, so 6; towards 6 at 0.25 gives 4.5, so
    // 5. The preferred octave is limited to 0..8 before the pull: 9 counts as 8 and gives 6.
    const std::tuple<float, int, int, int> cases[] = {
        // speed, preferred, base octave afterwards (from 4), stored preferred
        { 0.5f, 7, 6, 7 },
        { 0.5f, 0, 2, 0 },
        { 1.0f, 8, 7, 8 },
        { 0.0f, 7, 4, 7 },
        { 0.5f, 9, 6, 8 },
        { 0.5f, -1, 2, 0 },
        { 0.25f, 6, 5, 6 },
        { 1.0f, 1, 2, 1 },
    };
    for (const auto& [speed, preferred, base, stored] : cases)
    {
        Card card;
        card.chord ("C", "M");
        // The speed has to be set first, since the pull happens inside setPreferredOctave with the
        // speed valid at that moment.
        card.model.setOctaveCorrectionSpeed (speed);
        card.events.clear();
        card.model.setPreferredOctave (preferred, true);
        EXPECT_EQ (card.model.getVoicingState().octave, base) << speed << " to " << preferred;
        EXPECT_EQ (card.model.getPreferredOctave(), stored);
        EXPECT_EQ (card.events, std::vector<std::string> { "change" });
    }

    Card card;
    card.model.setPreferredOctave (4, true);
    EXPECT_TRUE (card.events.empty()) << "unchanged";
    // The speed is limited as well, so a value above 1 cannot throw the base octave past the
    // preferred one.
    card.model.setOctaveCorrectionSpeed (3.0f);
    EXPECT_EQ (card.model.getOctaveCorrectionSpeed(), 1.0f);
}

//==============================================================================
TEST (ChordVoicingModelNames, SpelledByTheAccidentalStyleAndEmptyAbove127)
{
    // A new model spells with flats. Changing the style renames the notes of the current chord,
    // with no need to set the chord again.
    Card card;
    card.chord ("Db", "M");
    EXPECT_EQ (card.model.getNoteNames()[0], "D" + flatGlyph() + "4");
    // Only the exact text "flat" gives flats; another case, an empty text or a near miss is stored
    // and reported as "sharp".
    for (const char* style : { "sharp", "Flat", "", "flats" })
    {
        // Goes back to flats before each style, so that the sharp name comes from this round and
        // not from the one before.
        card.model.setAccidentalStyle ("flat", false);
        card.model.setAccidentalStyle (style, false);
        EXPECT_EQ (card.model.getNoteNames()[0], "C" + sharpGlyph() + "4") << style;
        EXPECT_EQ (card.model.getAccidentalStyle(), "sharp");
    }

    card.model.setPreferredOctave (7, false);
    card.chord ("B", "13");
    EXPECT_EQ (card.model.getVoicingNotes(), Notes ({ 107, 111, 114, 117, 121, 124, 128 }));
    const auto& names = card.model.getNoteNames();
    // The list keeps one entry per note, even for a note without a name, so names and notes can be
    // read by the same index.
    ASSERT_EQ (names.size(), 7);
    EXPECT_EQ (names[0], "B7");
    EXPECT_EQ (names[5], "E9");
    EXPECT_EQ (names[6], "") << "no name above 127, but the note stays";
}

//==============================================================================
TEST (ChordVoicingModelLock, LockedCardsTakeOnlyThePagesRestores)
{
    // A lock refuses what the user does on the card: steps, shape changes, the control and the
    // selectors, including the empty root that would otherwise clear the chord.
    // setInversionAndOctave and setChord still work, because the page needs them to restore a
    // stored card.
    Card card;
    card.chord ("C", "M", 2);
    card.model.setLocked (true, false);
    const auto before = card.model.getVoicingState();
    card.events.clear();

    card.model.stepInversion (1, true);
    card.model.stepOctave (-1, true);
    card.model.stepGuitarVoicing (1, true);
    card.model.setGuitarVoicingIndex (5, true);
    card.model.setVoicingFromControl (0.9f, true);
    card.model.chooseRoot ("D");
    card.model.chooseQuality ("m");
    card.model.chooseRoot ("");
    EXPECT_EQ (card.model.getVoicingState(), before);
    EXPECT_EQ (card.model.getRoot(), "C");
    EXPECT_TRUE (card.events.empty());

    card.model.setInversionAndOctave (1, 5, true);
    EXPECT_EQ (card.model.getVoicingNotes(), Notes ({ 76, 79, 84 }));
    card.chord ("G", "7", 4);
    EXPECT_EQ (card.model.getRoot(), "G");
    EXPECT_EQ (card.model.getGuitarVoicingIndex(), 4);
    // Only setInversionAndOctave asked for a notification; the chord helper passes false.
    EXPECT_EQ (card.events, std::vector<std::string> { "change" });
}

// autoInvert is on exactly while neither Save nor Lock is set, after any sequence of these.
TEST (ChordVoicingModelLock, AutoInvertFollowsSaveAndLock)
{
    using Step = std::pair<const char*, std::function<void (ChordVoicingModel&)>>;
    // Direct setters and toggle clicks are mixed, since both change the same flags. The click
    // steps flip whatever state the steps before them left.
    const std::vector<Step> steps = {
        { "save", [] (auto& m) { m.setSaved (true, true); } },
        { "unsave", [] (auto& m) { m.setSaved (false, true); } },
        { "lock", [] (auto& m) { m.setLocked (true, true); } },
        { "unlock", [] (auto& m) { m.setLocked (false, true); } },
        { "saveClick", [] (auto& m) { m.clickSaveToggle (! m.isSaved()); } },
        { "lockClick", [] (auto& m) { m.clickLockToggle (! m.isLockToggleOn()); } },
    };

    const int n = (int) steps.size();
    // Each number from 0 to 6^4 - 1 is read as four base-6 digits, lowest first, and each digit
    // picks a step. Number 8 gives 2, 1, 0, 0: lock, unsave, save, save.
    for (int sequence = 0; sequence < n * n * n * n; ++sequence)
    {
        ChordVoicingModel model;
        std::string trail;
        for (int i = 0, code = sequence; i < 4; ++i, code /= n)
        {
            const auto& [name, step] = steps[(size_t) (code % n)];
            step (model);
            trail += std::string (" ") + name;
            // Checked after each step and not only at the end, so shorter sequences are covered
            // too; trail names the steps that led to a failure.
            ASSERT_EQ (model.isAutoInvert(), ! (model.isSaved() || model.isLocked())) << trail;
            ASSERT_EQ (model.isLockToggleOn(), model.isLocked()) << trail;
        }
    }
}

TEST (ChordVoicingModelLock, TogglesReportTheirClicks)
{
    Card card;
    // Card switched auto-invert off, so it is turned on to start with neither flag set.
    card.model.setAutoInvert (true, false);
    card.model.clickSaveToggle (true);
    card.model.clickSaveToggle (false);
    // Locking also sets the saved flag but reports only "locked", so a listener for saves does not
    // hear of it.
    card.model.clickLockToggle (true);
    EXPECT_TRUE (card.model.isSaved()) << "locking saves";
    card.model.clickSaveToggle (false); // locked: forced back on, nothing reported
    EXPECT_TRUE (card.model.isSaved());
    // Unlocking leaves the saved flag that locking set, and that flag alone keeps auto-invert off.
    card.model.clickLockToggle (false);
    EXPECT_FALSE (card.model.isAutoInvert()) << "still saved after unlocking";
    EXPECT_EQ (card.events, (std::vector<std::string> { "saved", "unsaved", "locked", "unlocked" }))
        << "the toggles report their own events, never onChange";
}

//==============================================================================
TEST (ChordVoicingModelRecord, BindingCopiesIntoAnEmptyRecordAndKeepsAFilledOne)
{
    // Binding gives an empty record the card's own last voicing, so the next chord has something
    // to lead from. A filled record wins, since another card may have written it.
    ChordVoicingModel model;
    LastVoicing empty;
    model.bindLastVoicing (&empty);
    EXPECT_EQ (empty, (LastVoicing { { 60, 64, 67 }, 0 }));
    // The model works directly on the bound record and keeps no copy, which is how several cards
    // share one.
    EXPECT_EQ (&model.getLastVoicing(), &empty);

    LastVoicing filled { { 50, 54, 57 }, 2 };
    model.bindLastVoicing (&filled);
    EXPECT_EQ (filled, (LastVoicing { { 50, 54, 57 }, 2 }));

    // A null pointer returns the model to its own record, which was not touched while the others
    // were bound.
    model.bindLastVoicing (nullptr);
    EXPECT_EQ (model.getLastVoicing(), (LastVoicing { { 60, 64, 67 }, 0 })) << "its own again";

    // A card whose own record is empty leaves an empty record empty.
    model.clearChord (false);
    LastVoicing other;
    model.bindLastVoicing (&other);
    EXPECT_EQ (other, LastVoicing {});
}

TEST (ChordVoicingModelRecord, WritersChangeTheBoundRecordOthersLeaveIt)
{
    using Op = std::pair<const char*, std::function<void (ChordVoicingModel&)>>;
    // The record is written by calls that set or choose the sounding voicing, and also by
    // switching auto-invert or locking the card.
    const std::vector<Op> writers = {
        { "setChord", [] (auto& m) { m.setChord ("F", "M", {}, "C", "Major", 0, true); } },
        { "stepInversion", [] (auto& m) { m.stepInversion (1, true); } },
        { "stepOctave", [] (auto& m) { m.stepOctave (1, true); } },
        { "setInversionAndOctave", [] (auto& m) { m.setInversionAndOctave (1, 5, true); } },
        { "setVoicingFromControl", [] (auto& m) { m.setVoicingFromControl (0.3f, true); } },
        { "setAutoInvert", [] (auto& m) { m.setAutoInvert (false, true); } },
        { "setLocked", [] (auto& m) { m.setLocked (true, true); } },
        { "lockClick", [] (auto& m) { m.clickLockToggle (true); } },
        { "chooseRoot", [] (auto& m) { m.chooseRoot ("D"); } },
        { "chooseQuality", [] (auto& m) { m.chooseQuality ("m"); } },
    };
    // These calls leave the record as it is. A new preferred octave can move the card's own notes,
    // yet the shared starting point for leading stays.
    const std::vector<Op> others = {
        { "setPreferredOctave", [] (auto& m) { m.setPreferredOctave (6, true); } },
        { "setOctaveCorrectionSpeed", [] (auto& m) { m.setOctaveCorrectionSpeed (0.1f); } },
        { "setAccidentalStyle", [] (auto& m) { m.setAccidentalStyle ("sharp", true); } },
        { "stepGuitarVoicing", [] (auto& m) { m.stepGuitarVoicing (1, true); } },
        { "setGuitarVoicingIndex", [] (auto& m) { m.setGuitarVoicingIndex (3, true); } },
        { "clearChord", [] (auto& m) { m.clearChord (true); } },
    };
    // Notes this low cannot come from the model, whose lowest octave starts at 36, so any write is
    // sure to show.
    const LastVoicing sentinel { { 1, 2, 3 }, 5 };

    for (const bool frozen : { false, true })
    {
        for (const auto& [name, op] : writers)
        {
            ChordVoicingModel model;
            LastVoicing shared;
            model.bindLastVoicing (&shared);
            // Set after binding, because binding has just filled the empty record with C major.
            shared = sentinel;
            // While this flag is set, the same calls must leave the record alone. Without it the
            // record has to match the model's notes, which are read back because leading from the
            // sentinel decides the inversion.
            model.freezeLastVoicing = frozen;
            op (model);
            if (frozen)
                EXPECT_EQ (shared, sentinel) << name << " wrote while frozen";
            else
                EXPECT_EQ (shared, (LastVoicing { model.getVoicingNotes(), model.getRootPitchClass() })) << name;
        }
    }

    for (const auto& [name, op] : others)
    {
        ChordVoicingModel model;
        LastVoicing shared;
        model.bindLastVoicing (&shared);
        shared = sentinel;
        op (model);
        EXPECT_EQ (shared, sentinel) << name;
    }
}

// The model's own record is emptied together with the chord, but a bound one is kept, so that
// other cards can still lead from the last chord heard.
TEST (ChordVoicingModelRecord, ClearingEmptiesOnlyTheCardsOwnRecord)
{
    ChordVoicingModel model;
    model.clearChord (false);
    EXPECT_EQ (model.getLastVoicing(), LastVoicing {}) << "own record: no notes, root -1";
    EXPECT_TRUE (model.isEmpty());
    EXPECT_TRUE (model.getVoicingNotes().empty());
    EXPECT_TRUE (model.getNoteNames().isEmpty());
    EXPECT_EQ (model.getVoicingState(), (State { 0, 4, 0 }));

    // The own record is empty here, so G starts in root position at 67. Binding copies that
    // voicing into shared, where it outlasts the clear below.
    model.setChord ("G", "M", {}, "C", "Major", 0, false);
    LastVoicing shared;
    model.bindLastVoicing (&shared);
    model.clearChord (false);
    EXPECT_EQ (shared, (LastVoicing { { 67, 71, 74 }, 7 }));
}

//==============================================================================
TEST (ChordVoicingModelSelectors, UsersRootOrQualityChoice)
{
    Card card;
    // Starts at shape 3 so that the fall back to the first shape after a new root can be seen.
    card.chord ("C", "M", 3);
    card.model.chooseRoot ("C");
    EXPECT_TRUE (card.events.empty()) << "the same root";

    card.model.chooseRoot ("D");
    // The general change comes first and the chosen chord second, so a listener to the choice
    // finds the model already updated.
    EXPECT_EQ (card.events, (std::vector<std::string> { "change", "chosen D M" }));
    EXPECT_EQ (card.model.getVoicingNotes(), Notes ({ 62, 66, 69 }));
    EXPECT_EQ (card.model.getGuitarVoicingIndex(), 0) << "a new chord starts at its first shape";
    EXPECT_EQ (card.model.getNoteNames().joinIntoString (" "), "D4 G" + flatGlyph() + "4 A4");

    card.events.clear();
    card.model.chooseQuality ("m7");
    EXPECT_EQ (card.events, (std::vector<std::string> { "change", "chosen D m7" }));
    EXPECT_EQ (card.model.getVoicingNotes(), Notes ({ 62, 65, 69, 72 }));

    card.events.clear();
    // An empty quality clears the whole chord, root included, and both are reported as empty
    // texts.
    card.model.chooseQuality ("");
    EXPECT_EQ (card.events, (std::vector<std::string> { "change", "chosen  " }));
    EXPECT_TRUE (card.model.isEmpty());
    EXPECT_TRUE (card.model.getVoicingNotes().empty());
    EXPECT_EQ (card.model.getQuality(), "");

    card.events.clear();
    // On a card that is already empty this choice is reported again, whereas choosing the current
    // root "C" above was not.
    card.model.chooseRoot ("");
    EXPECT_EQ (card.events, (std::vector<std::string> { "change", "chosen  " }));
}

TEST (ChordVoicingModelHooks, DisplayHooksRunBeforeThePageHears)
{
    Card card;
    std::vector<std::string> order;
    // Display hooks and the page's onChange share one list here, so their relative order can be
    // compared. The onChange set below replaces the one Card installed.
    card.model.onVoicingApplied = [&] { order.push_back ("voicing"); };
    card.model.onShapeChanged = [&] { order.push_back ("shape"); };
    card.model.onRefresh = [&] { order.push_back ("refresh"); };
    card.model.onTogglesChanged = [&] { order.push_back ("toggles"); };
    card.model.onAccidentalStyleChanged = [&] { order.push_back ("style"); };
    card.model.onChange = [&] { order.push_back ("change"); };

    card.model.setChord ("E", "m", {}, "C", "Major", 0, true);
    // The shape is settled before the voicing, and onChange comes last, when the display has
    // caught up.
    EXPECT_EQ (order, (std::vector<std::string> { "shape", "voicing", "refresh", "change" }));

    order.clear();
    card.model.setAccidentalStyle ("sharp", true);
    // A new style gives the notes new names, so the voicing hook runs too although no pitch has
    // changed.
    EXPECT_EQ (order, (std::vector<std::string> { "voicing", "style", "refresh", "change" }));

    order.clear();
    card.model.setSaved (true, true);
    EXPECT_EQ (order, (std::vector<std::string> { "toggles" })) << "auto-invert was already off";

    order.clear();
    card.model.clearChord (true);
    // Clearing reports the voicing before the shape, the reverse of setting a chord, so a hook
    // must not count on the other having run.
    EXPECT_EQ (order, (std::vector<std::string> { "voicing", "shape", "refresh", "change" }));
}

// Matches the state a new model starts with, {0, 4, 0}, so an unused slot restores the same
// voicing.
TEST (VoicingSlotDefaults, RootPositionInOctaveFourNotSaved)
{
    const VoicingSlot slot;
    EXPECT_EQ (slot, (VoicingSlot { 0, 4, 0, false }));
}
} // namespace

/*
 * Checks the chord suggestions for one cell of a grid and the naming of a cell's notes, using
 * GoogleTest. A test builds a list of cells, picks an index, a key, the sides that count and a row
 * width, and looks at the ranked suggestions that come back. Many tests flatten suggestions to
 * strings and compare them with two baselines, one without neighbours and one with a single
 * neighbour, so they show which cells counted without fixing the scores. Others look for
 * particular suggestions by strategy, root, quality or numeral. Since results are compared in
 * order, the ranking has to be deterministic.
 */
#include "core/theory/SuggestionAdapter.h"
#include "core/theory/TheoryTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

using qel::Suggestion;
using namespace qel::theory;

namespace
{
using Sides = std::map<std::string, bool>;
// The keys are exact side names mapped to on or off. A side that is absent from the map counts as
// switched off.
const Sides leftRight { { "left", true }, { "right", true } };
const Sides allSides { { "left", true }, { "right", true }, { "above", true }, { "below", true } };

// Joins the compared fields into one line, so equality of two suggestions becomes equality of
// strings and a failure prints something readable. The score goes through std::to_string, which
// for a floating-point value keeps six decimals.
std::string describe (const Suggestion& s)
{
    return s.root + " " + s.quality + " " + s.tier + " " + s.roman + " d" + std::to_string (s.distance) + " t:" + s.target
           + (s.special ? " special " : " ") + s.strategy + " " + std::to_string (s.score);
}

// Keeps the list order, so comparing two results also compares their ranking.
std::vector<std::string> describeAll (const std::vector<Suggestion>& list)
{
    std::vector<std::string> out;
    for (const auto& s : list)
        out.push_back (describe (s));
    return out;
}

// The defaults give an unrotated major chord, which lets a test name only the root when nothing
// else matters.
SuggestionCell cell (std::string root, std::string quality = "M", int rotation = 0)
{
    SuggestionCell c;
    c.root = std::move (root);
    c.quality = std::move (quality);
    c.rotation = rotation;
    return c;
}

// The suggestions with exactly one neighbour as context: the cell to the right in a row of two.
std::vector<std::string> withContext (const SuggestionCell& neighbour, const std::string& key = "C")
{
    // The target cell is left default and the neighbour stands on its right. Tests also compare
    // cells reached from the left or from above with this result, so a lone neighbour must count
    // the same whichever side it is on.
    const std::vector<SuggestionCell> cells { SuggestionCell {}, neighbour };
    return describeAll (suggestChords (cells, 0, key, "Major", false, { { "right", true } }, 2));
}

// The baseline for "nothing around the cell counted": a single default cell with no side switched
// on.
std::vector<std::string> noContext (const std::string& key = "C")
{
    return describeAll (suggestChords ({ SuggestionCell {} }, 0, key, "Major", false, {}, 1));
}

// Returns the first match in ranking order, or nullptr. The pointer refers into the caller's
// vector, so that vector must be a named variable that outlives the use of the pointer.
const Suggestion* find (const std::vector<Suggestion>& list, const std::string& strategy, const std::string& root,
                        const std::string& quality)
{
    for (const auto& s : list)
        if (s.strategy == strategy && s.root == root && s.quality == quality)
            return &s;
    return nullptr;
}
} // namespace

TEST (SuggestionAdapter, ChordNoteNamesFollowRotationAndTheRootsSpelling)
{
    using Names = std::vector<std::string>;
    // Rotation moves notes from the front to the back and wraps around the chord size. For three
    // notes, 1 turns C E G into E G C, -1 gives G C E, and 4 acts like 1.
    EXPECT_EQ (chordNoteNames (cell ("C", "M", 1)), (Names { "E", "G", "C" }));
    EXPECT_EQ (chordNoteNames (cell ("C", "M", -1)), (Names { "G", "C", "E" }));
    EXPECT_EQ (chordNoteNames (cell ("C", "M", 4)), (Names { "E", "G", "C" }));
    EXPECT_EQ (chordNoteNames (cell ("C", "m7")), (Names { "C", "Eb", "G", "Bb" })) << "C counts as a flat key";
    EXPECT_EQ (chordNoteNames (cell ("D", "7")), (Names { "D", "F#", "A", "C" }));
    EXPECT_EQ (chordNoteNames (cell ("A", "nonsense")), (Names { "A", "C#", "E" })) << "unknown quality: major triad";
    // An empty root means an empty cell and yields no notes, whereas a root that is text but not a
    // note throws, as the next step checks.
    EXPECT_TRUE (chordNoteNames (cell ("")).empty());
    try
    {
        // The explicit failure after the call is needed: without it, a call that returned normally
        // would let the test pass.
        chordNoteNames (cell ("H"));
        ADD_FAILURE() << "no exception";
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_STREQ (e.what(), "Unknown note: H");
    }
}

TEST (SuggestionAdapter, BadInputGivesNoSuggestions)
{
    // Three cells make 3 the first index past the end, so the first two checks sit just outside
    // the valid range on both sides.
    const std::vector<SuggestionCell> cells (3);
    EXPECT_TRUE (suggestChords (cells, -1, "C", "Major", false, leftRight, 3).empty());
    EXPECT_TRUE (suggestChords (cells, 3, "C", "Major", false, leftRight, 3).empty());
    EXPECT_TRUE (suggestChords ({}, 0, "C", "Major", false, leftRight, 3).empty());
    EXPECT_TRUE (suggestChords (cells, 0, "C", "Ionian", false, leftRight, 3).empty());
    // An unknown key gives an empty list here and not an exception, unlike the chord and scale
    // functions that take a key name.
    EXPECT_TRUE (suggestChords (cells, 0, "H", "Major", false, leftRight, 3).empty());
    // The same call with valid arguments does return suggestions, which proves the empty results
    // above come from the bad input and not from the default cells.
    EXPECT_FALSE (suggestChords (cells, 0, "C", "Major", false, leftRight, 3).empty());
}

TEST (SuggestionAdapter, WithoutNeighboursEveryDistanceIsZeroAndRankingIsStable)
{
    // Every side is switched on, but a lone cell in a row of one has nothing next to it, so there
    // is no chord to measure a distance from.
    const auto first = suggestChords ({ SuggestionCell {} }, 0, "C", "Major", false, allSides, 1);
    ASSERT_FALSE (first.empty());
    for (const auto& s : first)
        EXPECT_EQ (s.distance, 0) << describe (s);
    // Suggestions come in ascending score order, so the lowest score ranks first. Equal scores are
    // allowed, which is why the repeat call below must also match in order.
    EXPECT_TRUE (std::is_sorted (first.begin(), first.end(), [] (const auto& a, const auto& b) { return a.score < b.score; }));
    EXPECT_EQ (describeAll (first), describeAll (suggestChords ({ SuggestionCell {} }, 0, "C", "Major", false, allSides, 1)))
        << "no randomness: equal input, equal output";
}

TEST (SuggestionAdapter, OneRowOfSeventeenUsesOnlyLeftAndRight)
{
    std::vector<SuggestionCell> row (17);
    // Even positions hold G7 and odd ones Am. The two ends and the middle are then cleared to
    // serve as target cells, and each of them has Am as its neighbour.
    for (int i = 0; i < 17; ++i)
        row[static_cast<std::size_t> (i)] = cell (i % 2 == 0 ? "G" : "A", i % 2 == 0 ? "7" : "m");
    row[0] = SuggestionCell {};
    row[16] = SuggestionCell {};
    row[8] = SuggestionCell {};

    // All four sides are on, yet only the right one exists: with a width of 17 the cells above and
    // below would fall outside the single row.
    EXPECT_EQ (describeAll (suggestChords (row, 0, "C", "Major", false, allSides, 17)), withContext (row[1]))
        << "the first cell has only a right neighbour";
    EXPECT_EQ (describeAll (suggestChords (row, 16, "C", "Major", false, allSides, 17)), withContext (row[15]))
        << "the last cell has only a left neighbour";

    // Both neighbours of the middle cell, in order left then right, against the same pair elsewhere.
    const std::vector<SuggestionCell> three { row[7], SuggestionCell {}, row[9] };
    EXPECT_EQ (describeAll (suggestChords (row, 8, "C", "Major", false, leftRight, 17)),
               describeAll (suggestChords (three, 1, "C", "Major", false, leftRight, 3)));
}

TEST (SuggestionAdapter, RowWidthZeroOrOneMakesAColumn)
{
    // The target at index 2 has A minor above it and F below it, two different chords, so mixing
    // up the two directions or reaching too far would change the result.
    const std::vector<SuggestionCell> column { cell ("G", "7"), cell ("A", "m"), SuggestionCell {}, cell ("F"), cell ("E", "m") };
    for (const int width : { 0, 1 })
    {
        EXPECT_EQ (describeAll (suggestChords (column, 2, "C", "Major", false, leftRight, width)), noContext())
            << "left and right never apply, width " << width;

        // The same two neighbours are laid out as a row, above taking the place of left and below
        // that of right, so the order in which the neighbours are read must agree as well.
        const std::vector<SuggestionCell> aboveThenBelow { column[1], SuggestionCell {}, column[3] };
        EXPECT_EQ (describeAll (suggestChords (column, 2, "C", "Major", false, allSides, width)),
                   describeAll (suggestChords (aboveThenBelow, 1, "C", "Major", false, leftRight, 3)))
            << "above is index - 1, below index + 1; width " << width;

        // The target here holds E minor itself, while the baseline's target is a default cell. The
        // results agree, so the chord already in the cell has no influence.
        EXPECT_EQ (describeAll (suggestChords (column, 4, "C", "Major", false, allSides, width)), withContext (column[3]))
            << "the last cell has no cell below it; width " << width;
    }
}

TEST (SuggestionAdapter, SwitchedOffMissingAndEmptyNeighboursAddNothing)
{
    // The left neighbour is a real chord that is switched off, and the right one is switched on
    // but empty, so neither may contribute.
    const std::vector<SuggestionCell> cells { cell ("G", "7"), SuggestionCell {}, SuggestionCell {} };
    EXPECT_EQ (describeAll (suggestChords (cells, 1, "C", "Major", false, { { "left", false }, { "right", true } }, 3)),
               noContext());
    EXPECT_EQ (describeAll (suggestChords (cells, 1, "C", "Major", false, { { "right", true } }, 3)), noContext());
    EXPECT_EQ (describeAll (suggestChords (cells, 1, "C", "Major", false, { { "Left", true } }, 3)), noContext())
        << "side names are exact";
    // The control case: once "left" is on, the G7 changes the result, so the equalities above do
    // not hold merely because neighbours are ignored.
    EXPECT_NE (describeAll (suggestChords (cells, 1, "C", "Major", false, { { "left", true } }, 3)), noContext());
}

TEST (SuggestionAdapter, ANeighbourWhoseRootIsNoNoteIsSkipped)
{
    // "H" is no note, and "Am" is a chord name where a bare root belongs; the quality has its own
    // field. Both are skipped quietly, where chordNoteNames would throw.
    const std::vector<SuggestionCell> cells { cell ("H", "7"), SuggestionCell {}, cell ("Am", "m") };
    std::vector<Suggestion> result;
    EXPECT_NO_THROW (result = suggestChords (cells, 1, "C", "Major", false, leftRight, 3));
    EXPECT_EQ (describeAll (result), noContext());

    // One unusable neighbour does not spoil the other: the right-hand G7 counts exactly as if it
    // stood alone.
    const std::vector<SuggestionCell> oneGood { cell ("X"), SuggestionCell {}, cell ("G", "7") };
    EXPECT_EQ (describeAll (suggestChords (oneGood, 1, "C", "Major", false, leftRight, 3)), withContext (cell ("G", "7")));
}

TEST (SuggestionAdapter, ADominantOnTheLeftProposesItsResolution)
{
    const std::vector<SuggestionCell> cells { cell ("G", "7"), SuggestionCell {} };
    const auto result = suggestChords (cells, 1, "C", "Major", false, leftRight, 2);
    // G7 is the dominant of C, so the cadence strategy is expected to offer C major, the first
    // degree of the key.
    const Suggestion* cadence = find (result, "cadence", "C", "M");
    ASSERT_NE (cadence, nullptr);
    EXPECT_EQ (cadence->tier, "safe");
    EXPECT_EQ (cadence->roman, "I");

    // Counting the mediants keeps the checks inside the loop from passing merely because no
    // suggestion had that tier.
    std::size_t mediants = 0;
    for (const auto& s : result)
        if (s.tier == "chromatic_mediant")
        {
            ++mediants;
            EXPECT_EQ (s.quality, "m") << "above a dominant seventh the mediants are minor: " << describe (s);
            EXPECT_EQ (s.strategy, "functional");
        }
    EXPECT_GT (mediants, 0u);

    const std::vector<SuggestionCell> minor { cell ("A", "m"), SuggestionCell {} };
    // The counter is reset so that the second neighbour has to produce mediants of its own.
    mediants = 0;
    for (const auto& s : suggestChords (minor, 1, "C", "Major", false, leftRight, 2))
        if (s.tier == "chromatic_mediant")
        {
            ++mediants;
            EXPECT_EQ (s.quality, "M") << "above a minor chord the mediants are major: " << describe (s);
        }
    EXPECT_GT (mediants, 0u);
}

TEST (SuggestionAdapter, RootsAreSpelledByTheKeysHabit)
{
    const auto flat = suggestChords ({ SuggestionCell {} }, 0, "Bb", "Major", true, {}, 1);
    ASSERT_FALSE (flat.empty());
    // Bb is a flat key, so no root may contain a sharp. The Eb looked for afterwards proves that
    // an accidental was really spelled and that the list is not made up of plain letters.
    for (const auto& s : flat)
        EXPECT_EQ (s.root.find ('#'), std::string::npos) << describe (s);
    EXPECT_NE (std::find_if (flat.begin(), flat.end(), [] (const auto& s) { return s.root == "Eb"; }), flat.end());

    const auto sharp = suggestChords ({ SuggestionCell {} }, 0, "D", "Major", false, {}, 1);
    // In D a root is either a single letter or has a sharp as its second character. The length is
    // tested first, so the second character is read only for longer names.
    for (const auto& s : sharp)
        EXPECT_TRUE (s.root.size() == 1 || s.root[1] == '#') << describe (s);
    EXPECT_NE (std::find_if (sharp.begin(), sharp.end(), [] (const auto& s) { return s.root == "F#"; }), sharp.end());
}

// A scale tone named against the scale (A# for the Bb of D minor) reads as an altered
// neighbour (a raised v), so every suggestion on it carried the wrong degree.
TEST (SuggestionAdapter, ScaleTonesAreSpelledAsTheScaleSpellsThemAndKeepTheirDegree)
{
    struct Row
    {
        const char* key;
        const char* scale;
        int pitchClass;
        const char* root;
        const char* roman;
    };
    // Each row takes one tone of the scale by pitch class, with the name and numeral the scale
    // gives it. In D natural minor, 10 is the sixth tone, so it must be Bb with VI; in C Lydian, 6
    // is the raised fourth, F# with iv°.
    const Row table[] = {
        { "D", "Natural Minor", 10, "Bb", "VI" },
        { "G", "Natural Minor", 3, "Eb", "VI" },
        { "G", "Natural Minor", 10, "Bb", "III" },
        { "F", "Major", 10, "Bb", "IV" },
        { "C", "Lydian", 6, "F#", "iv\u00B0" },
        { "E", "Dorian", 1, "C#", "vi\u00B0" },
        { "D", "Major", 6, "F#", "iii" },
    };
    for (const auto& row : table)
    {
        const auto result = suggestChords ({ SuggestionCell {} }, 0, row.key, row.scale, false, {}, 1);
        int checked = 0;
        for (const auto& s : result)
        {
            // Matching by pitch class and not by name is what makes the check work: a suggestion
            // spelled A# is still picked up and then fails the comparison with Bb.
            if (pitchClassOf (s.root) != row.pitchClass)
                continue;
            EXPECT_EQ (s.root, row.root) << row.key << " " << row.scale << ": " << describe (s);
            // Functional suggestions may carry a label of their own, such as V/ii or Fr+6, in
            // place of the scale degree, so only their spelling is checked.
            if (s.strategy != "functional")
            {
                EXPECT_EQ (s.roman, row.roman) << row.key << " " << row.scale << ": " << describe (s);
                ++checked;
            }
        }
        // Guards against a row that checks nothing because no suggestion on that tone was left
        // after the filter.
        EXPECT_GT (checked, 0) << row.key << " " << row.scale << " has no labelled suggestion on " << row.root;
    }
}

TEST (SuggestionAdapter, NumeralsTiersAndTargets)
{
    const auto result = suggestChords ({ SuggestionCell {} }, 0, "C", "Major", false, {}, 1);

    // The label is read from the target degree: ii in C is D, and the dominant of D is A, so V/ii
    // has the root A and names ii as its target.
    const Suggestion* secondary = nullptr;
    for (const auto& s : result)
        if (s.strategy == "functional" && s.roman == "V/ii")
            secondary = &s;
    ASSERT_NE (secondary, nullptr);
    EXPECT_EQ (secondary->tier, "secondary_dominant");
    EXPECT_EQ (secondary->target, "ii");
    EXPECT_EQ (secondary->root, "A");

    // The numeral comes from the scale degree and not from the suggested quality: the chord is Bb
    // major, but the seventh degree of C major is vii°, so the label keeps the small letters and
    // the degree sign.
    const Suggestion* modal = find (result, "modal", "Bb", "M");
    ASSERT_NE (modal, nullptr);
    EXPECT_EQ (modal->roman, "\u266Dvii\u00B0") << "the flat is kept on the five-byte numeral";
    EXPECT_EQ (modal->tier, "borrowed");
    EXPECT_TRUE (modal->target.empty());

    // The target field is tied to the tier: only secondary dominants may fill it, and those of the
    // leading_tone strategy hold the fixed word "tritone" instead of a numeral.
    for (const auto& s : result)
    {
        if (s.strategy == "leading_tone")
        {
            EXPECT_EQ (s.tier, "secondary_dominant") << describe (s);
            EXPECT_EQ (s.target, "tritone") << describe (s);
        }
        else if (s.tier != "secondary_dominant")
        {
            EXPECT_TRUE (s.target.empty()) << describe (s);
        }
        EXPECT_NE (s.quality, "?") << describe (s);
    }
    const auto special = std::count_if (result.begin(), result.end(), [] (const auto& s) { return s.special; });
    EXPECT_EQ (special, 4) << "the Neapolitan and three augmented sixths";
}

TEST (SuggestionAdapter, TheFrenchSixthKeepsItsNameAndSoundsItsOwnNotes)
{
    struct Case
    {
        const char* key;
        const char* root;
        std::vector<std::string> notes;
    };
    // The root lies on the lowered sixth of the key and the notes are 0, 4, 6 and 10 semitones
    // above it: from Ab that gives Ab C D Gb. That root is outside the major scale, so the key's
    // habit spells it, flat in C and sharp in G.
    const Case cases[] = {
        { "C", "Ab", { "Ab", "C", "D", "Gb" } },
        { "G", "D#", { "D#", "G", "A", "C#" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        const auto result = suggestChords ({ SuggestionCell {} }, 0, c.key, "Major", false, {}, 1);
        const Suggestion* french = nullptr;
        // Found by its label, since the root and quality are what the test is about to check.
        for (const auto& s : result)
            if (s.roman == "Fr+6")
                french = &s;
        ASSERT_NE (french, nullptr);
        EXPECT_EQ (french->root, c.root);
        EXPECT_EQ (french->quality, "7b5");
        EXPECT_EQ (french->tier, "advanced");
        EXPECT_EQ (french->strategy, "functional");
        EXPECT_TRUE (french->special);
        // The suggested root and quality go back in as a cell, so this also shows that the quality
        // is a key the tables know; an unknown one would sound as a plain major triad.
        EXPECT_EQ (chordNoteNames (cell (french->root, french->quality)), c.notes);
    }
}

TEST (SuggestionAdapter, StrategyIdsAndLabels)
{
    // The order is part of the check, not only the set of ids. The address comparison after it
    // requires each call to return the same object and not a fresh copy.
    EXPECT_EQ (strategyIds(), (std::vector<std::string> { "functional", "voice_leading", "circle", "modal", "leading_tone",
                                                          "relative", "cadence", "extension" }));
    EXPECT_EQ (&strategyIds(), &strategyIds());
    struct Case
    {
        const char* id;
        const char* label;
    };
    // Only the exact ids are translated. Other text comes back unchanged, so a label such as
    // "Voice-Leading" can be passed through a second time without harm, and "all" and the empty
    // string stay as they are.
    const Case cases[] = {
        { "functional", "Functional" },
        { "voice_leading", "Voice-Leading" },
        { "circle", "Circle" },
        { "modal", "Modal" },
        { "leading_tone", "Leading-Tone" },
        { "relative", "Relative" },
        { "cadence", "Cadence" },
        { "extension", "Extension" },
        { "Voice-Leading", "Voice-Leading" },
        { "all", "all" },
        { "Modal", "Modal" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (strategyLabel (c.id), c.label) << c.id;
}

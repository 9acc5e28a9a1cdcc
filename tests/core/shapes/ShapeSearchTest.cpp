/*
 * Exercises the guitar shape search as a whole and then its parts: barre shapes, fret windows,
 * scoring, ordering and fret keys. The search merges named database shapes with generated ones,
 * keeps one shape per fret key, and ranks them by fewest missing chord tones, then lowest score,
 * then fret key. Pitch classes count semitones from C as 0, and a fret key spells the six strings
 * from low E upwards, with x for a muted string and letters from a for fret 10. Helpers near the
 * top convert between these keys, shapes and scores so that expectations stay readable.
 */
#include "core/shapes/ShapeSearch.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace qel::shapes;

namespace
{
// One search result flattened to what the tests compare. The defaulted equality lets whole vectors
// be checked at once, and the stream operator makes a mismatch legible.
struct Ranked
{
    std::string key;
    std::string name;
    int score;
    bool operator== (const Ranked&) const = default;
};

std::ostream& operator<< (std::ostream& out, const Ranked& r)
{
    return out << r.key << " \"" << r.name << "\" " << r.score;
}

// Folds intervals into one octave above the root: root 4 with interval 14 gives 18 % 12 = 6.
// Intervals an octave apart merge in the set. Root and intervals must not be negative, as % would
// then give a negative result.
std::set<int> chordOf (int root, const std::vector<int>& intervals)
{
    std::set<int> pcs;
    for (const int i : intervals)
        pcs.insert ((root + i) % 12);
    return pcs;
}

// The search's result with each shape's score recomputed.
std::vector<Ranked> ranked (const std::string& root, int rootPc, const std::string& quality, const std::vector<int>& intervals,
                            int limit = 10)
{
    // The root comes in twice, as a name for the search and as a pitch class for the scoring. The
    // two must agree, or the scores belong to another chord.
    std::vector<Ranked> out;
    for (const auto& shape : findGuitarShapes (root, quality, intervals, limit))
        out.push_back ({ fretKey (shape), shape.name, scoreShape (shape, rootPc, chordOf (rootPc, intervals)).score });
    return out;
}

// The inverse of fretKey, for keys of at least six characters. Sources and barres matter to the
// score, so tests can supply them; the name stays empty.
GuitarShape shapeFromKey (const std::string& lowEFirst, std::vector<std::string> sources = {}, std::vector<std::int32_t> barres = {})
{
    GuitarShape shape;
    for (std::size_t s = 0; s < 6; ++s)
    {
        // The key begins at low E but frets begins at high E, hence the index 5 - s. In "xac0x9"
        // the a becomes fret 10 in frets[4]. An x leaves the default, which means muted.
        const char c = lowEFirst[s];
        if (c != 'x')
            shape.frets[5 - s] = c <= '9' ? c - '0' : 10 + (c - 'a');
    }
    shape.sources = std::move (sources);
    shape.barres = std::move (barres);
    return shape;
}
} // namespace

TEST (ShapeSearch, CMajorRanksDatabaseBarreAndWindowShapes)
{
    // Lower scores come first. The E-shape barre 8aa988 gets 5*2 for its span, 10 for its highest
    // fret, -12 for the root in the bass, +3 for six strings, +2 for the barre and -4 for its one
    // source: 9.
    const std::vector<Ranked> expected = {
        { "x32010", "open C", -23 },
        { "x35553", "A-shape barre", 1 }, // the database's copy wins over the generated twin
        { "032010", "search from fret 0", 8 },
        { "8aa988", "E-shape barre", 9 },
        { "875558", "search from fret 4", 10 },
        { "87a988", "search from fret 6", 12 },
        { "335553", "search from fret 3", 22 },
        { "332553", "search from fret 2", 27 },
        { "332513", "search from fret 1", 32 },
        { "caa9xc", "search from fret 9", 43 },
    };
    EXPECT_EQ (ranked ("C", 0, "M", { 0, 4, 7 }), expected);

    // Searched again because the flattened results carry no sources, fingers or barres. The
    // indices follow the list above: 1 is x35553, 2 is 032010 and 3 is 8aa988.
    const auto shapes = findGuitarShapes ("C", "M", { 0, 4, 7 }, 10);
    EXPECT_EQ (shapes[1].sources, (std::vector<std::string> { "manual" }));
    EXPECT_EQ (shapes[1].fingers, "013331");
    EXPECT_EQ (shapes[3].sources, (std::vector<std::string> { "generated-caged" }));
    EXPECT_EQ (shapes[3].barres, (std::vector<std::int32_t> { 8 }));
    EXPECT_TRUE (shapes[3].fingers.empty());
    EXPECT_EQ (shapes[2].sources, (std::vector<std::string> { "generated-search" }));
    EXPECT_TRUE (shapes[2].barres.empty());
}

TEST (ShapeSearch, EMajorHasNoEFamilyBarre)
{
    const auto result = ranked ("E", 4, "M", { 0, 4, 7 });
    // Fewer than the ten asked for. The E-family barre is absent because its root on the low E
    // string would sit at fret 0 or 12.
    ASSERT_EQ (result.size(), 9u);
    EXPECT_EQ (result[0], (Ranked { "022100", "open E", -26 }));
    EXPECT_EQ (result[1], (Ranked { "x79997", "A-shape barre", 5 }));
    for (const auto& r : result)
        EXPECT_NE (r.name, "E-shape barre") << r;
}

TEST (ShapeSearch, IncompleteShapesComeAfterEveryCompleteOne)
{
    const auto result = ranked ("C", 0, "7", { 0, 4, 7, 10 });
    // With at least three results, the first two and the last are different entries.
    ASSERT_GE (result.size(), 3u);
    EXPECT_EQ (result[0], (Ranked { "x35353", "A7-shape barre", 1 }));
    // Bass E is not the root, which costs 8: 5*1 + 2 for the frets, -12 for open strings, +3 for
    // six strings and -4 for one source add up to 2.
    EXPECT_EQ (result[1], (Ranked { "012010", "search from fret 0", 2 }));

    // The open C7 lacks the fifth: its score is the lowest, yet it is ranked last.
    EXPECT_EQ (result.back(), (Ranked { "x32310", "open C7", -5 }));
    const auto chord = chordOf (0, { 0, 4, 7, 10 });
    const auto shapes = findGuitarShapes ("C", "7", { 0, 4, 7, 10 }, 10);
    // Writing i + 1 < size() stops before the last shape and also holds for an empty list, where
    // size() - 1 would wrap around.
    for (std::size_t i = 0; i + 1 < shapes.size(); ++i)
        EXPECT_TRUE (scoreShape (shapes[i], 0, chord).missing.empty()) << fretKey (shapes[i]);
    EXPECT_EQ (scoreShape (shapes.back(), 0, chord).missing, (std::set<int> { 7 }));
}

TEST (ShapeSearch, SharpAndFlatRootsGiveTheSameGeneratedShapes)
{
    const auto fSharp = ranked ("F#", 6, "m7", { 0, 3, 7, 10 });
    ASSERT_EQ (fSharp.size(), 6u);
    EXPECT_EQ (fSharp[0], (Ranked { "242222", "Em7-shape barre", 3 }));
    EXPECT_EQ (fSharp[1], (Ranked { "x9b9a9", "Am7-shape barre", 7 }));
    // After the two barre shapes the rest must come from the window search. Finding the prefix
    // with rfind at position 0 is a starts-with test.
    for (std::size_t i = 2; i < fSharp.size(); ++i)
        EXPECT_EQ (fSharp[i].name.rfind ("search from fret ", 0), 0u) << fSharp[i];

    EXPECT_EQ (ranked ("Gb", 6, "m7", { 0, 3, 7, 10 }), fSharp);
    EXPECT_EQ (ranked ("Db", 1, "M", { 0, 4, 7 }), ranked ("C#", 1, "M", { 0, 4, 7 }));
}

TEST (ShapeSearch, EveryShapeSoundsOnlyChordTonesAndTheRoot)
{
    // Properties that must hold for each chord, whatever the exact ranking. The cases mix sharp
    // and flat roots, triads, and chords with intervals above the octave.
    struct Case
    {
        const char* root;
        int pc;
        const char* quality;
        std::vector<int> intervals;
    };
    const Case cases[] = {
        { "C", 0, "M", { 0, 4, 7 } },
        { "A", 9, "m", { 0, 3, 7 } },
        { "Bb", 10, "maj7", { 0, 4, 7, 11 } },
        { "B", 11, "m7b5", { 0, 3, 6, 10 } },
        { "G#", 8, "dim", { 0, 3, 6 } },
        { "D", 2, "sus4", { 0, 5, 7 } },
        { "E", 4, "9", { 0, 4, 7, 10, 14 } },
        { "F", 5, "13", { 0, 4, 7, 10, 14, 17, 21 } },
    };
    for (const auto& c : cases)
    {
        const auto chord = chordOf (c.pc, c.intervals);
        const auto shapes = findGuitarShapes (c.root, c.quality, c.intervals, 10);
        EXPECT_FALSE (shapes.empty()) << c.root << c.quality;
        EXPECT_LE (shapes.size(), 10u);
        std::set<std::string> keys;
        for (const auto& shape : shapes)
        {
            const auto sounded = shapePitchClasses (shape);
            // Other chord tones may be missing, the root may not. F13 has seven pitch classes,
            // more than six strings can sound, so some tone has to be left out.
            EXPECT_TRUE (sounded.count (c.pc)) << c.root << c.quality << " " << fretKey (shape);
            for (const int pc : sounded)
                EXPECT_TRUE (chord.count (pc)) << c.root << c.quality << " " << fretKey (shape) << " sounds " << pc;
            EXPECT_TRUE (keys.insert (fretKey (shape)).second) << "repeated " << fretKey (shape);
        }
        // Compares neighbours in reverse: the later shape must not rank before the earlier one,
        // which still permits ties.
        for (std::size_t i = 0; i + 1 < shapes.size(); ++i)
            EXPECT_FALSE (candidateLess (scoreShape (shapes[i + 1], c.pc, chord), scoreShape (shapes[i], c.pc, chord)))
                << c.root << c.quality << " out of order at " << i;
    }
}

TEST (ShapeSearch, LimitsErrorsAndIntervalsWithoutARoot)
{
    EXPECT_TRUE (findGuitarShapes ("C", "M", { 0, 4, 7 }, 0).empty());
    // A negative limit acts like zero and is not an error.
    EXPECT_TRUE (findGuitarShapes ("C", "M", { 0, 4, 7 }, -3).empty());
    EXPECT_EQ (findGuitarShapes ("C", "M", { 0, 4, 7 }, 3).size(), 3u);
    EXPECT_EQ (findGuitarShapes ("E", "M", { 0, 4, 7 }, 50).size(), 9u) << "the limit never pads";

    // Each result must sound the root and nothing outside the chord. With the root itself outside
    // the chord, no shape can satisfy both.
    EXPECT_TRUE (findGuitarShapes ("C", "M", { 4, 7 }, 10).empty()) << "without 0 the root is no chord tone";
    EXPECT_TRUE (findGuitarShapes ("C", "M", {}, 10).empty());

    // The message is part of what is checked, which EXPECT_THROW could not do. ADD_FAILURE is
    // reached when the call returns normally.
    try
    {
        findGuitarShapes ("H", "M", { 0, 4, 7 }, 10);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_STREQ (e.what(), "Unknown note: H");
    }

    // An unknown quality finds no database or barre shapes: the window search alone decides.
    for (const auto& shape : findGuitarShapes ("C", "M7", { 0, 4, 7 }, 10))
        EXPECT_EQ (shape.sources, (std::vector<std::string> { "generated-search" })) << fretKey (shape);
}

TEST (ShapeSearch, BarreShapesForTheFiveMovableQualities)
{
    struct Case
    {
        int root;
        const char* quality;
        std::vector<std::string> keys;
        std::vector<std::string> names;
    };
    // The family decides which string holds the root. For C that is fret 8 on low E and fret 3 on
    // the A string, and the E family is listed first.
    const Case cases[] = {
        { 0, "M", { "8aa988", "x35553" }, { "E-shape barre", "A-shape barre" } },
        { 0, "maj7", { "8a9988", "x35453" }, { "Emaj7-shape barre", "Amaj7-shape barre" } },
        { 4, "m", { "x79987" }, { "Am-shape barre" } }, // E family would need fret 12
        { 9, "7", { "575655" }, { "E7-shape barre" } }, // A family would need fret 12
    };
    // Root 3 lies at fret 11 on low E, where the m7 shape would reach fret 13. The one shape
    // returned is the A family's at fret 6.
    EXPECT_EQ (barreShapes (3, "m7").size(), 1u);
    EXPECT_EQ (fretKey (barreShapes (3, "m7")[0]), "x68676");
    for (const auto& c : cases)
    {
        const auto shapes = barreShapes (c.root, c.quality);
        // The loop indexes both expected lists by the shape count, so a different count has to
        // stop the test here.
        ASSERT_EQ (shapes.size(), c.keys.size()) << c.root << c.quality;
        for (std::size_t i = 0; i < shapes.size(); ++i)
        {
            EXPECT_EQ (fretKey (shapes[i]), c.keys[i]);
            EXPECT_EQ (shapes[i].name, c.names[i]);
        }
    }
    EXPECT_TRUE (barreShapes (2, "sus4").empty());
    EXPECT_TRUE (barreShapes (0, "Maj7").empty()) << "quality keys compare exactly";
}

TEST (ShapeScore, EachRuleCounts)
{
    const std::set<int> cMajor { 0, 4, 7 };
    struct Case
    {
        const char* what;
        GuitarShape shape;
        int score;
    };
    // The sums beside the cases follow one pattern: five per fret of span plus the highest fret,
    // then the bonuses and penalties. The muted string costs 12 when it lies between sounded ones;
    // a leading x, as in x32010, costs nothing.
    const Case cases[] = {
        // open C, three tags: -12 tags, 5*2+3 fretting, -12 open, -12 root bass
        { "open C", shapeFromKey ("x32010", { "a", "b", "c" }), -23 },
        { "tags count at most three", shapeFromKey ("x32010", { "a", "b", "c", "d", "e" }), -23 },
        { "no tags", shapeFromKey ("x32010"), -11 },
        // bass E is no root: +8 instead of -12; six strings +3
        { "six strings, third in the bass", shapeFromKey ("032010", { "generated-search" }), 8 },
        // a muted string between sounded strings: +12; four strings: no size term
        { "muted inner string", shapeFromKey ("x3x010"), 13 - 12 - 12 + 12 },
        // the root missing +18, nothing fretted, open -12, bass G +8, three strings +8
        { "three open strings", shapeFromKey ("xxx000"), 18 - 12 + 8 + 8 },
        // span 6: 5*6 + 8, then 12*(6-4); muted G +12; three strings +8; root bass -12; barre +2
        { "wide span with a barre", shapeFromKey ("x32x8x", {}, { 3 }), 38 + 24 + 12 + 8 - 12 + 2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (scoreShape (c.shape, 0, cMajor).score, c.score) << c.what;

    // These strings sound D, A and F#, none of them in C major, so all three chord tones are
    // missing at 18 each. The foreign tones add no term of their own.
    EXPECT_EQ (scoreShape (shapeFromKey ("xx0232"), 0, cMajor).missing, (std::set<int> { 0, 4, 7 }));
    EXPECT_EQ (scoreShape (shapeFromKey ("xx0232"), 0, cMajor).score, 18 * 3 + 5 * 1 + 3 - 12 + 8 + 0);
}

TEST (ShapeKeys, FretKeysAndSoundedStrings)
{
    const auto shape = shapeFromKey ("xac0x9");
    EXPECT_EQ (fretKey (shape), "xac0x9");
    // Pairs of string index and fret, with low E as 0. Muted strings are left out, so the indices
    // jump from 3 to 5.
    EXPECT_EQ (soundedStrings (shape), (std::vector<std::pair<int, int>> { { 1, 10 }, { 2, 12 }, { 3, 0 }, { 5, 9 } }));
    EXPECT_EQ (soundedFrets (shape), (std::vector<int> { 10, 12, 0, 9 }));
    // Open strings sound but are not fretted, so the 0 disappears.
    EXPECT_EQ (frettedFrets (shape), (std::vector<int> { 10, 12, 9 }));
    // Open-string pitch class plus fret, modulo 12: A at fret 10 gives 19 % 12 = 7, the open G
    // gives 7 again, and high E at fret 9 gives 13 % 12 = 1.
    EXPECT_EQ (shapePitchClasses (shape), (std::set<int> { 7, 2, 1 }));
    EXPECT_TRUE (soundedStrings (GuitarShape {}).empty());
    EXPECT_EQ (fretKey (GuitarShape {}), "xxxxxx");

    // Candidates with equal missing tones and score fall back to the fret key, digits before letters before x.
    ShapeCandidate a { shapeFromKey ("9xxxxx"), 0, {} };
    ShapeCandidate b { shapeFromKey ("axxxxx"), 0, {} };
    ShapeCandidate c { shapeFromKey ("xxxxx0"), 0, {} };
    EXPECT_TRUE (candidateLess (a, b));
    EXPECT_TRUE (candidateLess (b, c));
    EXPECT_FALSE (candidateLess (c, a));
    // One missing tone outweighs any gap in score here: 100 with nothing missing ranks before -100
    // with the fifth missing.
    ShapeCandidate fewerMissing { shapeFromKey ("xxxxx0"), 100, {} };
    ShapeCandidate lowerScore { shapeFromKey ("0xxxxx"), -100, { 7 } };
    EXPECT_TRUE (candidateLess (fewerMissing, lowerScore));
}

TEST (ShapeSearch, WindowSearchTakesTheLowestChordFretPerString)
{
    // From fret 0, low E is itself a chord tone, the A string first meets one at fret 3 and the D
    // string at fret 2, which begins 032. Repeats stay in this list, as starts 4 and 5 both give
    // 875558; findGuitarShapes removes them.
    const auto shapes = searchFretWindows ({ 0, 4, 7 });
    ASSERT_EQ (shapes.size(), 10u);
    EXPECT_EQ (fretKey (shapes[0]), "032010");
    EXPECT_EQ (shapes[0].name, "search from fret 0");
    // The B string has no C, E or G between frets 9 and 12, so it is muted.
    EXPECT_EQ (fretKey (shapes[9]), "caa9xc") << "the last window ends at fret 12";
    EXPECT_TRUE (searchFretWindows ({}).empty());
}

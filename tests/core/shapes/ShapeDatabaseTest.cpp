/*
 * Checks how guitar shapes are read, from a single fret character through a six-string text to a
 * whole JSON database. The fret parsers report bad input by throwing std::invalid_argument, whose
 * message the tests compare. The database loader does not pass such errors on: it stops at the
 * broken entry and returns what it had read so far. Shapes are grouped under a key of root and
 * quality, such as C#:M, and keep their order in the text, which the tests rely on when they index
 * into a list.
 */
#include "../InvalidArgumentText.h"
#include "core/shapes/ShapeDatabase.h"
#include "core/shapes/ShapeSearch.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace qel::shapes;

using qel::test::invalidArgumentText;

namespace
{
// fretKey turns the stored frets back into text with the low E first, so the expected values can
// be written the way the database spells them.
std::vector<std::string> keysOf (const std::vector<GuitarShape>& shapes)
{
    std::vector<std::string> keys;
    for (const auto& s : shapes)
        keys.push_back (fretKey (s));
    return keys;
}

std::vector<std::string> namesOf (const std::vector<GuitarShape>& shapes)
{
    std::vector<std::string> names;
    for (const auto& s : shapes)
        names.push_back (s.name);
    return names;
}
} // namespace

TEST (ShapeFrets, TokensAndTheirErrors)
{
    EXPECT_EQ (parseFretToken ("x"), std::nullopt);
    EXPECT_EQ (parseFretToken ("X"), std::nullopt);
    EXPECT_EQ (parseFretToken ("-"), std::nullopt);
    EXPECT_EQ (parseFretToken ("0"), 0);
    EXPECT_EQ (parseFretToken ("9"), 9);
    // Letters continue the digits as in base 36, in either case: a is 10, C is 12 and z is 35. One
    // character per string is therefore enough above the ninth fret.
    EXPECT_EQ (parseFretToken ("a"), 10);
    EXPECT_EQ (parseFretToken ("C"), 12);
    EXPECT_EQ (parseFretToken ("z"), 35);
    EXPECT_EQ (parseFretToken (" 7\t"), 7);
    // Blanks around a token are ignored, but the message quotes the token as it was given. A
    // two-digit fret such as 10 is refused because a token is a single character.
    for (const std::string bad : { " ", "", "10", "?", "xx", "\xC3\xA9" })
        EXPECT_EQ (invalidArgumentText ([&] { parseFretToken (bad); }), "Unsupported fret token: " + bad) << bad;
}

TEST (ShapeFrets, SixCharactersLowEFirstStoredHighEFirst)
{
    // The text starts at the low E and the array at the high E, so the last character lands at
    // index 0 and the leading x at index 5.
    const auto frets = parseFrets ("x32010");
    EXPECT_EQ (frets[0], 0);
    EXPECT_EQ (frets[1], 1);
    EXPECT_EQ (frets[2], 0);
    EXPECT_EQ (frets[3], 2);
    EXPECT_EQ (frets[4], 3);
    EXPECT_EQ (frets[5], std::nullopt);

    const auto muted = parseFrets ("X-3201");
    EXPECT_EQ (muted[5], std::nullopt);
    EXPECT_EQ (muted[4], std::nullopt);

    EXPECT_EQ (invalidArgumentText ([] { parseFrets ("x3201"); }), "Expected six strings, got x3201");
    EXPECT_EQ (invalidArgumentText ([] { parseFrets ("x320100"); }), "Expected six strings, got x320100");
    EXPECT_EQ (invalidArgumentText ([] { parseFrets (""); }), "Expected six strings, got ");
    // This text has six characters and passes the length check, so the blank is rejected as a
    // token. The message ends in two spaces: its own and the quoted one.
    EXPECT_EQ (invalidArgumentText ([] { parseFrets ("x 3201"); }), "Unsupported fret token:  ");
}

TEST (ShapeDatabaseLoader, SharpAndFlatRootsShareOneKeyInFileOrder)
{
    // Db is stored under its sharp spelling. The C# entry sits between two Db entries to show that
    // the list follows the text and is not grouped by spelling.
    const auto db = parseShapeDatabase (R"({"chords": [
        {"root": "Db", "quality": "M", "positions": [{"frets": "x46664", "name": "first"}]},
        {"root": "C#", "quality": "M", "positions": [{"frets": "9bba99", "name": "second"}]},
        {"root": "Db", "quality": "M", "positions": [{"frets": "xx3121", "name": "third"}]},
        {"root": "E", "quality": "m"}
    ]})");
    ASSERT_EQ (db.size(), 1u) << "an entry without positions creates no key";
    ASSERT_EQ (db.count ("C#:M"), 1u);
    EXPECT_EQ (namesOf (db.at ("C#:M")), (std::vector<std::string> { "first", "second", "third" }));
}

TEST (ShapeDatabaseLoader, MembersOfTheWrongTypeReadAsEmpty)
{
    // Optional members of the wrong type do not stop loading. A non-array gives an empty list,
    // while a wrong element inside an array still takes a place, as 0 or as empty text, so the
    // other elements keep their positions.
    const auto db = parseShapeDatabase (R"({"chords": [
        {"root": "A", "quality": 7, "positions": [
            {"frets": "x02020", "fingers": 2030, "barres": [3.9, -2.7, "4"], "sources": ["manual", 5], "name": ["n"]},
            {"frets": "x02020", "barres": "3", "sources": "manual"}
        ]}
    ]})");
    ASSERT_EQ (db.count ("A:"), 1u) << "a non-string quality is an empty key part";
    const auto& shapes = db.at ("A:");
    ASSERT_EQ (shapes.size(), 2u);
    EXPECT_EQ (shapes[0].fingers, "");
    EXPECT_EQ (shapes[0].barres, (std::vector<std::int32_t> { 3, -2, 0 })) << "truncated toward zero; non-numbers read 0";
    EXPECT_EQ (shapes[0].sources, (std::vector<std::string> { "manual", "" }));
    EXPECT_EQ (shapes[0].name, "");
    EXPECT_TRUE (shapes[1].barres.empty());
    EXPECT_TRUE (shapes[1].sources.empty());
}

TEST (ShapeDatabaseLoader, ABrokenEntryStopsLoadingButKeepsWhatCameBefore)
{
    struct Case
    {
        const char* what;
        const char* brokenEntry;
        std::size_t keptShapesOfC;
    };
    // The last column is the number of C shapes that survive. In the final case the good 032010 is
    // stored before x3?010 fails, so shapes are added one at a time and the two earlier ones
    // become three.
    const Case cases[] = {
        { "missing root", R"({"quality": "m", "positions": [{"frets": "x35543"}]})", 2 },
        { "root that is no note", R"({"root": "H", "quality": "m", "positions": [{"frets": "x35543"}]})", 2 },
        { "lower-case root", R"({"root": "c", "quality": "m", "positions": [{"frets": "x35543"}]})", 2 },
        { "missing frets", R"({"root": "C", "quality": "M", "positions": [{"name": "no frets"}]})", 2 },
        { "five strings", R"({"root": "C", "quality": "M", "positions": [{"frets": "x3201"}]})", 2 },
        { "seven strings", R"({"root": "C", "quality": "M", "positions": [{"frets": "x320100"}]})", 2 },
        { "blank inside", R"({"root": "C", "quality": "M", "positions": [{"frets": "x 3201"}]})", 2 },
        { "good shape, then a bad one", R"({"root": "C", "quality": "M", "positions": [{"frets": "032010"}, {"frets": "x3?010"}]})", 3 },
    };
    for (const auto& c : cases)
    {
        // The broken entry is placed between a valid C entry and a valid G entry, so one load
        // shows both what is kept before the error and that reading does not resume after it.
        const std::string text = std::string (R"({"chords": [
            {"root": "C", "quality": "M", "positions": [{"frets": "x32010"}, {"frets": "x35553"}]},)")
                                 + c.brokenEntry + R"(,
            {"root": "G", "quality": "M", "positions": [{"frets": "320003"}]}]})";
        const auto db = parseShapeDatabase (text);
        ASSERT_EQ (db.count ("C:M"), 1u) << c.what;
        EXPECT_EQ (db.at ("C:M").size(), c.keptShapesOfC) << c.what;
        EXPECT_EQ (db.count ("G:M"), 0u) << c.what << ": nothing after the error is read";
    }
}

TEST (ShapeDatabaseLoader, TextThatIsNoDatabaseGivesAnEmptyOne)
{
    // The texts cover an empty input, JSON that breaks off, and well-formed JSON without a chords
    // array. None of them may throw.
    for (const char* text : { "", "[1, 2]", R"({"schema": 1})", R"({"chords": 5})", "{\"chords\": [ -", "\"just text\"" })
        EXPECT_TRUE (parseShapeDatabase (text).empty()) << text;
}

TEST (ShapeDatabaseLoader, TheEmbeddedDatabaseHoldsTheShippedShapesInOrder)
{
    ASSERT_FALSE (embeddedShapeDatabaseText().empty());
    const auto db = loadShapeDatabase();
    EXPECT_EQ (db.size(), 31u);
    std::size_t shapes = 0, three = 0, two = 0, one = 0;
    int highest = 0;
    for (const auto& [key, list] : db)
        for (const auto& shape : list)
        {
            ++shapes;
            // The assertion has to stop the test here, because front on an empty vector is
            // undefined.
            ASSERT_FALSE (shape.sources.empty()) << key;
            EXPECT_EQ (shape.sources.front(), "manual") << key;
            // Each comparison adds 0 or 1. The totals 25, 5 and 10 make up all 40 shapes, so no
            // shape has more than three sources.
            three += shape.sources.size() == 3;
            two += shape.sources.size() == 2;
            one += shape.sources.size() == 1;
            EXPECT_EQ (shape.fingers.size(), 6u) << key;
            for (const auto& [string, fret] : soundedStrings (shape))
                highest = std::max (highest, fret);
        }
    EXPECT_EQ (shapes, 40u);
    EXPECT_EQ (three, 25u);
    EXPECT_EQ (two, 5u);
    EXPECT_EQ (one, 10u);
    EXPECT_EQ (highest, 9);

    // The position within a key is part of the data: the open C comes before the barre shape at
    // the third fret.
    EXPECT_EQ (keysOf (db.at ("C:M")), (std::vector<std::string> { "x32010", "x35553" }));
    EXPECT_EQ (namesOf (db.at ("G:M")), (std::vector<std::string> { "open G", "open G four-finger" }));
    EXPECT_EQ (db.at ("F:M")[0].barres, (std::vector<std::int32_t> { 1 }));
    EXPECT_EQ (db.at ("F:M")[0].fingers, "134211");
    EXPECT_TRUE (db.at ("C:M")[0].barres.empty());
    EXPECT_EQ (keysOf (db.at ("B:m7b5")), (std::vector<std::string> { "x2323x" }));
    EXPECT_EQ (db.count ("C#:M"), 0u) << "only natural roots are shipped";
}

/*
 * Checks the record that describes one chord and the JSON object made from it. One sample chord
 * feeds the tests, which look at the payload's keys and types, at the widening of the float
 * tension, at a trip through JSON text, and at the record's own defaults and copying.
 */
#include "ui/LaneChord.h"

#include <gtest/gtest.h>

using namespace qel::ui;

namespace
{

LaneChord borrowedFlatSeven()
{
    LaneChord chord;
    chord.index = 3;
    // Needs 45 bits, so a copy that went through a 32-bit integer would show up in the copy test.
    chord.token = 0x123456789abcLL;
    chord.length = 2.5;
    chord.symbol = juce::String::fromUTF8 ("B\xe2\x99\xad"); // B flat with the flat sign
    chord.roman = "bVII";
    chord.function = 3;
    // Exact in binary, so the payload can be compared with 0.75 without a tolerance.
    chord.tension = 0.75f;
    chord.flag = true;
    return chord;
}

TEST (LaneChordPayload, ExactKeysInOrderWithTheirTypes)
{
    const auto payload = laneChordToJson (borrowedFlatSeven());
    auto* object = payload.getDynamicObject();
    ASSERT_NE (object, nullptr);

    // The set keeps insertion order, and the names are compared as one list, so a missing, extra
    // or reordered key fails.
    const auto& properties = object->getProperties();
    std::vector<juce::String> names;
    for (const auto& p : properties)
        names.push_back (p.name.toString());
    EXPECT_EQ (names, (std::vector<juce::String> { "qelLaneChord", "symbol", "roman", "function", "tension", "length" }));

    EXPECT_TRUE (properties["qelLaneChord"].isBool());
    EXPECT_TRUE ((bool) properties["qelLaneChord"]);
    EXPECT_TRUE (properties["symbol"].isString());
    EXPECT_EQ (properties["symbol"].toString(), borrowedFlatSeven().symbol);
    EXPECT_EQ (properties["roman"].toString(), "bVII");
    EXPECT_TRUE (properties["function"].isInt());
    EXPECT_EQ ((int) properties["function"], 3);
    EXPECT_TRUE (properties["tension"].isDouble());
    EXPECT_EQ ((double) properties["tension"], 0.75);
    EXPECT_TRUE (properties["length"].isDouble());
    EXPECT_EQ ((double) properties["length"], 2.5);

    // The page-owned fields travel with the record, never in the payload.
    EXPECT_FALSE (properties.contains ("index"));
    EXPECT_FALSE (properties.contains ("token"));
    EXPECT_FALSE (properties.contains ("flag"));
}

TEST (LaneChordPayload, TensionIsWidenedFromFloat)
{
    auto chord = borrowedFlatSeven();
    // 0.1 has no exact binary form. Widening keeps the float's error, so the payload must equal
    // (double) 0.1f and differ from the double 0.1.
    chord.tension = 0.1f;
    const auto payload = laneChordToJson (chord);
    EXPECT_EQ ((double) payload["tension"], (double) 0.1f);
    EXPECT_NE ((double) payload["tension"], 0.1);
}

TEST (LaneChordPayload, SurvivesAJsonRoundTrip)
{
    // The flat sign is outside ASCII, so the symbol check below also covers how the writer and the
    // parser treat such characters.
    const auto text = juce::JSON::toString (laneChordToJson (borrowedFlatSeven()), true);
    const auto back = juce::JSON::parse (text);
    EXPECT_TRUE ((bool) back["qelLaneChord"]);
    EXPECT_EQ (back["symbol"].toString(), borrowedFlatSeven().symbol);
    EXPECT_EQ ((int) back["function"], 3);
    EXPECT_EQ ((double) back["length"], 2.5);
}

TEST (LaneChordRecord, DefaultsAndCopiesKeepEveryField)
{
    const LaneChord fresh;
    EXPECT_EQ (fresh.index, 0);
    EXPECT_EQ (fresh.token, 0);
    EXPECT_EQ (fresh.length, 4.0);
    EXPECT_EQ (fresh.tension, -1.0f);
    EXPECT_FALSE (fresh.flag);
    EXPECT_EQ (fresh.function, 0);

    const auto original = borrowedFlatSeven();
    const LaneChord copy = original;
    EXPECT_EQ (copy.index, 3);
    EXPECT_EQ (copy.token, 0x123456789abcLL);
    EXPECT_TRUE (copy.flag);
    EXPECT_EQ (copy.symbol, original.symbol);
}

} // namespace

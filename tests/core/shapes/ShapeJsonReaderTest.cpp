/*
 * Feeds short texts to the JSON reader and checks the value trees it builds, the forms it accepts
 * beyond strict JSON, and the texts it rejects by throwing. Most checks go through a helper that
 * keeps the value and drops the end position; checks on where reading stopped call the reader's
 * static functions directly. The last test pins the nesting limit, first with generated texts and
 * then with a large fixture read from disk.
 */
#include "core/shapes/ShapeJsonReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

using qel::shapes::ShapeJsonReader;
using qel::shapes::ShapeJsonValue;

namespace
{
ShapeJsonValue parse (std::string_view text)
{
    // Reading starts at index 0 and the end position is discarded, so text left over after the
    // first value goes unnoticed here.
    return ShapeJsonReader::parseValue (text, 0).value;
}
} // namespace

TEST (ShapeJsonReader, ReadsEveryKindOfValue)
{
    const auto v = parse (R"( { "s": "text", "n": -12.5, "i": 3, "t": true, "f": false, "z": null,
                                "a": [1, "two", [3]], "o": { "k": "v" } } )");
    // Fatal on purpose: member returns a pointer that is null for an absent name, and the lines
    // below dereference it unchecked.
    ASSERT_EQ (v.kind, ShapeJsonValue::Object);
    EXPECT_EQ (v.member ("s")->text, "text");
    EXPECT_EQ (v.member ("n")->kind, ShapeJsonValue::Number);
    EXPECT_DOUBLE_EQ (v.member ("n")->number, -12.5);
    EXPECT_DOUBLE_EQ (v.member ("i")->number, 3.0);
    EXPECT_EQ (v.member ("t")->kind, ShapeJsonValue::Boolean);
    EXPECT_TRUE (v.member ("t")->boolean);
    EXPECT_FALSE (v.member ("f")->boolean);
    EXPECT_EQ (v.member ("z")->kind, ShapeJsonValue::Null);
    ASSERT_EQ (v.member ("a")->array.size(), 3u);
    EXPECT_EQ (v.member ("a")->array[1].text, "two");
    EXPECT_EQ (v.member ("a")->array[2].array[0].number, 3.0);
    EXPECT_EQ (v.member ("o")->member ("k")->text, "v");
    EXPECT_EQ (v.member ("missing"), nullptr);
    EXPECT_EQ (v.member ("s")->member ("s"), nullptr) << "a string has no members";
}

TEST (ShapeJsonReader, LenientFormsFromTheDataFormat)
{
    EXPECT_EQ (parse (R"({"a": 1, "a": 2})").member ("a")->number, 2.0) << "a later member replaces the earlier";
    EXPECT_EQ (parse ("[1 2 3]").array.size(), 3u) << "commas are optional";
    EXPECT_EQ (parse (R"({"a": 1 "b": 2})").object.size(), 2u);
    EXPECT_EQ (parse (R"("\u00e9")").text, "u00e9") << "no unicode escapes: the letters stand for themselves";
    // The raw literal hands the backslashes to the reader. Known escapes are translated, while an
    // unknown one such as \q loses its backslash and keeps its letter.
    EXPECT_EQ (parse (R"("a\"b\\c\/d\ne\tf\rg\qh")").text, "a\"b\\c/d\ne\tf\rg"
                                                           "qh");
    EXPECT_EQ (parse (R"("unterminated)").text, "unterminated");
    // The text stops right after one backslash, so there is nothing to escape and the backslash
    // itself is kept.
    EXPECT_EQ (parse ("\"ends in backslash\\").text, "ends in backslash\\");
    EXPECT_EQ (parse ("\"caf\xC3\xA9\"").text, "caf\xC3\xA9") << "UTF-8 bytes pass through";
    EXPECT_EQ (parse (R"({"key" "dropped": 1})").object.size(), 1u) << "a key without a colon is dropped";
    EXPECT_EQ (parse (R"({"a": [1, 2)").member ("a")->array.size(), 2u) << "the end of the text ends open values";
    EXPECT_EQ (parse ("").kind, ShapeJsonValue::Null);
    EXPECT_EQ (parse ("   ").kind, ShapeJsonValue::Null);
    EXPECT_EQ (parse ("[] trailing text").array.size(), 0u);
    // Object keys come out in byte order.
    const auto ordered = parse (R"({"b": 1, "B": 2, "a": 3})");
    // Joining the keys exposes the iteration order: B is 0x42, a is 0x61 and b is 0x62, which
    // gives Bab whatever the order in the text.
    std::string keys;
    for (const auto& [key, value] : ordered.object)
        keys += key;
    EXPECT_EQ (keys, "Bab");
}

TEST (ShapeJsonReader, NumbersHaveNoExponentOrPlus)
{
    const auto r = ShapeJsonReader::parseValue ("1e3", 0);
    EXPECT_EQ (r.value.number, 1.0);
    EXPECT_EQ (r.position, 1u) << "the exponent is left for the caller";
    EXPECT_EQ (ShapeJsonReader::parseValue ("-0.25,", 0).position, 5u);

    // An empty text reads as null, but text that starts no valid value throws, and so does a
    // closing brace where a value is due. Literals are case-sensitive, hence True.
    for (const char* bad : { "-", ".", "+1", "abc", "True", "[1, }]", "{\"a\": }" })
        EXPECT_THROW (parse (bad), std::exception) << bad;
    // This is 1e400 written out in digits, while a double ends near 1.8e308. The reader must throw
    // and not return infinity.
    EXPECT_THROW (parse ("1" + std::string (400, '0')), std::exception) << "out of the range of a double";
}

TEST (ShapeJsonReader, PositionsPointJustPastWhatWasRead)
{
    EXPECT_EQ (ShapeJsonReader::skipWhitespace (" \t\r\nx", 0), 4u);
    EXPECT_EQ (ShapeJsonReader::skipWhitespace ("\v", 0), 0u) << "vertical tab is no blank here";
    EXPECT_EQ (ShapeJsonReader::parseString (R"("ab" rest)", 0).position, 4u);
    // The character at the start position is skipped without a look, so the caller has to have
    // recognised the quote already. The closing one must still be a double quote.
    EXPECT_EQ (ShapeJsonReader::parseString ("'ab\"", 0).value.text, "ab") << "any first character opens the string";
    EXPECT_EQ (ShapeJsonReader::parseArray ("[1,2] x", 0).position, 5u);
    EXPECT_EQ (ShapeJsonReader::parseObject ("{} x", 0).position, 2u);
    EXPECT_EQ (ShapeJsonReader::parseValue ("  true!", 0).position, 6u);
    EXPECT_EQ (ShapeJsonReader::parseValue ("null", 0).position, 4u);
}

TEST (ShapeJsonReader, NestingDeeperThanSixtyFourLevelsIsAnErrorNotACrash)
{
    // Wraps the number 1 in depth pairs of brackets: nested (2, "[", "]") gives [[1]]. The
    // innermost number does not count as a level, so 64 pairs still pass.
    const auto nested = [] (int depth, const std::string& open, const std::string& close) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += open;
        text += "1";
        for (int i = 0; i < depth; ++i)
            text += close;
        return text;
    };
    EXPECT_NO_THROW (parse (nested (64, "[", "]")));
    EXPECT_NO_THROW (parse (nested (64, "{\"a\":", "}")));
    EXPECT_THROW (parse (nested (65, "[", "]")), std::invalid_argument);
    EXPECT_THROW (parse (nested (65, "{\"a\":", "}")), std::invalid_argument);
    // Arrays and objects share one level count: 33 rounds of an object holding an array make 66
    // levels, although neither kind alone exceeds 64.
    EXPECT_THROW (parse (nested (33, "{\"a\":[", "]}")), std::invalid_argument);

    // Objects nested many thousand levels deep: recursing through them took the whole stack.
    std::ifstream in (QEL_TEST_FIXTURES "/shapes-deep-objects.json", std::ios::binary);
    // A fixture that failed to open would leave an empty text, which parses as null without an
    // exception and would make the last check fail misleadingly.
    ASSERT_TRUE (in.good());
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string deep ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    ASSERT_GT (deep.size(), 10000u);
    EXPECT_THROW (parse (deep), std::invalid_argument);
}

/*
 * Checks the JSON reader, the UTF-8 repair and the JSON writer against fixed inputs and expected
 * results. Reader tests go through parse(), which checks acceptance and hands back the value tree,
 * so a case can fail on the verdict or on the contents. The reader is strict about structure but
 * lenient about numbers and text: odd numbers become a prefix value or 0, and ill-formed bytes or
 * lone surrogates become U+FFFD. The writer's output has to fit those same rules.
 */
#include "stores/JsonValue.h"

#include <gtest/gtest.h>

using qel::JsonValue;
using Kind = qel::JsonValue::Kind;

namespace
{
// A wrong verdict is recorded without ending the test, and the caller still gets v to look into.
// Pass false for text that must be refused.
JsonValue parse (const std::string& text, bool expectOk = true)
{
    JsonValue v;
    EXPECT_EQ (qel::parseJsonDocument (text, v), expectOk) << text;
    return v;
}
} // namespace

TEST (JsonParser, AcceptsAndRejectsDocumentsAsTheFormatSays)
{
    struct Row
    {
        std::string text;
        bool ok;
    };
    const Row table[] = {
        { "", false },
        { " \t\r\n", false },
        { "[1,2,]", false },
        { "[1 2]", false },
        { "[]", true },
        { "{}", true },
        { " { } ", true },
        { "{\"a\":1}", true },
        { "{\"a\":1} x", false },
        { "{\"a\":1}{}", false },
        { "{\"a\":1}\n  \r\n", true },
        { "{\"a\":1,}", false },
        { "{\"a\" 1}", false },
        { "{a:1}", false },
        { "truex", false },
        { "[truex]", false },
        { "[true,false,null]", true },
        { "nul", false },
        { "tru", false },
        { "\"open", false },
        { "\"bad \\x escape\"", false },
        { "\"ends in backslash\\", false },
        { "\"\\u12\"", false }, // fewer than four bytes before the end fails
        { "// comment\n1", false },
        { "\f1", false }, // form feed is not whitespace here
    };
    for (const auto& row : table)
        parse (row.text, row.ok);
}

TEST (JsonParser, NumbersFollowTheLongestPrefixRulesAndNeverFail)
{
    struct Row
    {
        const char* text;
        Kind kind;
        std::int64_t intValue;
        double doubleValue;
    };
    // Kind follows the characters, not the value: a '.', 'e' or 'E' makes a Double, so e5 is a
    // Double of 0. The longest valid prefix gives the value and the leftover characters are
    // consumed with it, so 1.5.3 is 1.5 and 1-2 is 1. Out of range gives 0 in both fields. A
    // Double's intValue is cut toward zero, -3.9 to -3.
    const Row table[] = {
        { "-", Kind::Int, 0, 0.0 },
        { "+5", Kind::Int, 5, 5.0 },
        { ".5", Kind::Double, 0, 0.5 },
        { "1.5.3", Kind::Double, 1, 1.5 },
        { "e5", Kind::Double, 0, 0.0 },
        { "1e999", Kind::Double, 0, 0.0 },
        { "12345678901234567890", Kind::Int, 0, 0.0 },
        { "-9223372036854775808", Kind::Int, INT64_MIN, -9223372036854775808.0 },
        { "9223372036854775807", Kind::Int, INT64_MAX, 9223372036854775807.0 },
        { "-3.9", Kind::Double, -3, -3.9 },
        { "2.5e+06", Kind::Double, 2500000, 2.5e6 },
        { "1E-2", Kind::Double, 0, 0.01 },
        { "0.349999994", Kind::Double, 0, 0.349999994 },
        { "1-2", Kind::Int, 1, 1.0 },
        { "--5", Kind::Int, 0, 0.0 },
    };
    for (const auto& row : table)
    {
        const auto v = parse (row.text);
        EXPECT_EQ (v.kind, row.kind) << row.text;
        EXPECT_EQ (v.intValue, row.intValue) << row.text;
        EXPECT_DOUBLE_EQ (v.doubleValue, row.doubleValue) << row.text;
    }
}

TEST (JsonParser, TypedGettersConvertOnlyTheKindsTheyAccept)
{
    // 4294967297 is 2^32 + 1, which leaves 1 in the low 32 bits. A kind that a getter does not
    // take yields the caller's fallback, just as a missing key does.
    const auto v = parse (R"({"d":3.9,"n":-3.9,"i":2,"d2":2.0,"s":"7","b":true,"big":4294967297,"dup":1,"dup":2})");
    EXPECT_EQ (v.getInt ("d", 0), 3);
    EXPECT_EQ (v.getInt ("n", 0), -3);
    EXPECT_TRUE (v.getBool ("i", false));
    EXPECT_FALSE (v.getBool ("d2", false)) << "a double is no boolean";
    EXPECT_EQ (v.getInt ("s", 42), 42);
    EXPECT_EQ (v.getInt ("b", 0), 1);
    EXPECT_EQ (v.getInt ("big", 0), 1) << "the low 32 bits";
    EXPECT_FLOAT_EQ (v.getFloat ("i", 0.0f), 2.0f);
    EXPECT_EQ (v.getFloat ("s", 9.0f), 9.0f);
    EXPECT_EQ (v.getString ("i", "x"), "x");
    EXPECT_EQ (v.getString ("s", "x"), "7");
    EXPECT_EQ (v.getInt ("dup", 0), 1) << "the first of a repeated key";
    // Both dup members stay in the object, though lookup finds the first.
    EXPECT_EQ (v.objectValue.size(), 9u);
    EXPECT_EQ (v.getInt ("missing", 11), 11);
    EXPECT_EQ (parse ("[1]").find ("0"), nullptr);
}

TEST (JsonParser, ObjectMembersKeepDocumentOrder)
{
    const auto v = parse (R"({"z":1,"a":[true,{"m":null}],"k":"v"})");
    ASSERT_EQ (v.objectValue.size(), 3u);
    EXPECT_EQ (v.objectValue[0].first, "z");
    EXPECT_EQ (v.objectValue[1].first, "a");
    EXPECT_EQ (v.objectValue[2].first, "k");
    const auto& a = v.objectValue[1].second;
    ASSERT_EQ (a.arrayValue.size(), 2u);
    EXPECT_EQ (a.arrayValue[1].objectValue[0].second.kind, Kind::Null);
}

TEST (JsonParser, UnicodeEscapesBecomeUtf8)
{
    struct Row
    {
        const char* text;
        std::string decoded;
    };
    // The pair d83c dfb8 joins as 0x10000 + (0x3c << 10) + 0x3b8 = U+1F3B8, or f0 9f 8e b8 in
    // UTF-8. The literal before "A" is split because a hex escape takes every hex digit after it,
    // so \xbdA would be one escape.
    const Row table[] = {
        { R"("caf\u00e9")", "caf\xc3\xa9" },
        { R"("\u0041\u20ac")", "A\xe2\x82\xac" },
        { R"("\ud83c\udfb8")", "\xf0\x9f\x8e\xb8" }, // a surrogate pair
        { R"("\ud83c")", "\xef\xbf\xbd" },           // lone high surrogate
        { R"("\udfb8x")", "\xef\xbf\xbdx" },         // lone low surrogate
        { R"("\ud83cA")", "\xef\xbf\xbd"
                          "A" },
        { R"("\uZZZZ!")", "\xef\xbf\xbd!" }, // not hex: replaced, not failed
        { R"("\"\/\\\b\f\n\r\t")", "\"/\\\b\f\n\r\t" },
        { "\"raw \x01 and \xc3\xa9\"", "raw \x01 and \xc3\xa9" },
    };
    for (const auto& row : table)
        EXPECT_EQ (parse (row.text).stringValue, row.decoded) << row.text;
}

// Each ill-formed sequence (its longest bad prefix) becomes one U+FFFD; everything else is
// kept byte for byte.
TEST (Utf8Text, IllFormedSequencesAreReplacedAndGoodTextIsKept)
{
    const std::string bad = "\xef\xbf\xbd";
    struct Row
    {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    // The number of replacements depends on how far the bytes could still begin a valid character.
    // After e0 the next byte must be a0 to bf, so in e0 80 af each byte is bad by itself and gives
    // three; e2 99 before x is a good start cut short and gives one.
    const Row table[] = {
        { "ascii and controls", std::string ("a\x01\x7f", 3), std::string ("a\x01\x7f", 3) },
        { "two, three and four bytes", "caf\xc3\xa9 \xe2\x99\xaf \xf0\x9f\x8e\xb8", "caf\xc3\xa9 \xe2\x99\xaf \xf0\x9f\x8e\xb8" },
        { "edges of the ranges", "\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xf0\x90\x80\x80\xf4\x8f\xbf\xbf",
          "\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xf0\x90\x80\x80\xf4\x8f\xbf\xbf" },
        { "one bad byte in good text", "caf\xc3\xa9 x\xf4y", "caf\xc3\xa9 x" + bad + "y" },
        { "lone continuation", "a\x80"
                               "b",
          "a" + bad + "b" },
        { "overlong two bytes", "\xc0\xaf", bad + bad },
        { "overlong three bytes", "\xe0\x80\xaf", bad + bad + bad },
        { "surrogate", "\xed\xa0\x80", bad + bad + bad },
        { "beyond U+10FFFF", "\xf4\x90\x80\x80", bad + bad + bad + bad },
        { "five-byte lead", "\xf8\x88\x80\x80\x80", bad + bad + bad + bad + bad },
        { "truncated three bytes, then ascii", "\xe2\x99x", bad + "x" },
        { "truncated at the end", "ab\xf0\x9f\x8e", "ab" + bad },
        { "lead at the very end", "{\"a1} \xf8", "{\"a1} " + bad },
        { "bytes of an 8-bit code page", "\xe9t\xe9", bad + "t" + bad },
    };
    for (const auto& row : table)
        EXPECT_EQ (qel::validUtf8 (row.bytes), row.expected) << row.name;
    EXPECT_EQ (qel::validUtf8 (""), "");
}

TEST (JsonParser, MalformedBytesInStringsBecomeReplacementCharacters)
{
    const std::string bad = "\xef\xbf\xbd";
    // Keys are repaired as values are. In the second value e2 99 wants one more continuation byte;
    // the quote is none, so it ends the string.
    const auto v = parse ("{\"caf\xc3\xa9\":\"x\xf4y\",\"k\xff\":\"\xe2\x99\",\"q\":\"\xc3\"}");
    ASSERT_EQ (v.objectValue.size(), 3u);
    EXPECT_EQ (v.objectValue[0].first, "caf\xc3\xa9");
    EXPECT_EQ (v.objectValue[0].second.stringValue, "x" + bad + "y");
    EXPECT_EQ (v.objectValue[1].first, "k" + bad);
    EXPECT_EQ (v.objectValue[1].second.stringValue, bad) << "a cut sequence does not swallow the closing quote";
    EXPECT_EQ (v.objectValue[2].second.stringValue, bad);
}

TEST (JsonParser, NestingBeyondTheLimitFailsCleanly)
{
    // Depth counts the open brackets: nested (2) is [[]].
    const auto nested = [] (int depth) { return std::string (static_cast<std::size_t> (depth), '[') + std::string (static_cast<std::size_t> (depth), ']'); };
    parse (nested (qel::JsonParser::maxDepth), true);
    parse (nested (qel::JsonParser::maxDepth + 1), false);
    parse (nested (200000), false);
    std::string objects;
    // These objects are never closed, so they are refused at any limit; what matters is that
    // 100000 levels return false instead of exhausting the stack.
    for (int i = 0; i < 100000; ++i)
        objects += "{\"a\":";
    parse (objects, false);
}

TEST (JsonWriter, StringsAndNumbersRoundTripThroughTheReader)
{
    std::string out;
    // Nine bytes come out: the two enclosing quotes, two each for tab, quote and backslash, and
    // 0x01 unescaped, which the reader accepts raw.
    qel::appendJsonString (out, std::string ("\t\"\\\x01", 4));
    EXPECT_EQ (out, std::string ("\"\\t\\\"\\\\\x01\"", 9));
    EXPECT_EQ (parse (out).stringValue, std::string ("\t\"\\\x01", 4));

    struct Row
    {
        float value;
        const char* text;
    };
    // Nine significant digits are enough to get the same float back, so 0.35f is written as
    // 0.349999994. JSON has no NaN or infinity; for those the third argument, 0.5, is written.
    const Row table[] = {
        { 0.35f, "0.349999994" },
        { 150.0f, "150" },
        { 0.0001f, "9.99999975e-05" },
        { -2.5f, "-2.5" },
        { 20000.0f, "20000" },
        { 1e-10f, "1.00000001e-10" },
        { -0.0f, "0" }, // "-0" would read back as Int 0

        { std::numeric_limits<float>::quiet_NaN(), "0.5" },
        { std::numeric_limits<float>::infinity(), "0.5" },
    };
    for (const auto& row : table)
    {
        std::string text;
        qel::appendJsonFloat (text, row.value, 0.5f);
        EXPECT_EQ (text, row.text);
    }
    // INT64_MIN has no positive counterpart in 64 bits, so a writer that negates first would
    // overflow.
    std::string ints;
    qel::appendJsonInt (ints, INT64_MIN);
    EXPECT_EQ (ints, "-9223372036854775808");
}

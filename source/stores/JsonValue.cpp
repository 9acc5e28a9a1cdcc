/*
 * Reads JSON text into a tree of JsonValue and provides the pieces for writing JSON back. The
 * parser is a recursive descent over one shared position, pos: parseValue picks a reader by the
 * first character, and arrays and objects call it again for their contents while depth limits the
 * nesting. A false from any reader ends the whole parse, and the output may then be partly filled.
 * Strings leave the parser as well-formed UTF-8, because ill-formed bytes and unpaired surrogates
 * become U+FFFD. Numbers are read and written without regard to the locale.
 */
#include "stores/JsonValue.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace qel
{
namespace
{
// Decides only where a number's text ends, not whether it is well formed; parseNumber sorts that
// out afterwards.
bool isNumberByte (char c) noexcept
{
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

int hexDigitValue (char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Four hex digits, or -1 when any of them is not one.
int readHex4 (const std::string& text, std::size_t at) noexcept
{
    // The caller makes sure that four bytes remain, as there is no bounds check here. "00e9" gives
    // 14 * 16 + 9 = 233; the largest result is 65535, so -1 can't be mistaken for a value.
    int value = 0;
    for (std::size_t i = 0; i < 4; ++i)
    {
        const int digit = hexDigitValue (text[at + i]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

constexpr std::uint32_t replacementCharacter = 0xFFFD;

// length is at least 1 even for an ill-formed sequence, so a loop that advances by it moves on and
// ends.
struct Utf8Sequence
{
    std::size_t length; // bytes taken
    bool valid;         // false: the bytes taken are one ill-formed sequence
};

// The sequence at `at` (which must be inside the text). An ill-formed one takes its lead
// byte and the continuation bytes that still fitted, as Unicode's replacement practice says.
Utf8Sequence utf8SequenceAt (std::string_view text, std::size_t at) noexcept
{
    const auto lead = static_cast<unsigned char> (text[at]);
    if (lead < 0x80)
        return { 1, true };

    std::size_t needed = 0;
    // Only the second byte ever has a narrower range than 0x80 to 0xBF. After lead 0xE0 the byte
    // 0x80 is refused at i = 1, so the lead is taken alone and the 0x80 is then judged as an
    // ill-formed sequence of its own.
    unsigned char low = 0x80, high = 0xBF; // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF)
        needed = 1;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        needed = 2;
        if (lead == 0xE0)
            low = 0xA0; // overlong
        else if (lead == 0xED)
            high = 0x9F; // surrogates
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        needed = 3;
        if (lead == 0xF0)
            low = 0x90; // overlong
        else if (lead == 0xF4)
            high = 0x8F; // beyond U+10FFFF
    }
    else
        return { 1, false };

    for (std::size_t i = 1; i <= needed; ++i)
    {
        // The text ends inside the sequence: E2 82 at the very end stops at i = 2 and counts as
        // one ill-formed sequence of two bytes.
        if (at + i >= text.size())
            return { i, false };
        const auto byte = static_cast<unsigned char> (text[at + i]);
        if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF))
            return { i, false };
    }
    return { needed + 1, true };
}
} // namespace

// A linear search in which the first of several equal keys wins. The pointer leads into this
// object, so it lasts only as long as the member list stays unchanged.
const JsonValue* JsonValue::find (const std::string& key) const
{
    for (const auto& member : objectValue)
        if (member.first == key)
            return &member.second;
    return nullptr;
}

bool JsonValue::getBool (const std::string& key, bool fallback) const
{
    if (const auto* v = find (key))
    {
        if (v->kind == Kind::Bool)
            return v->boolValue;
        // Integers count as true unless 0; a Double, even 1.0, gives the fallback.
        if (v->kind == Kind::Int)
            return v->intValue != 0;
    }
    return fallback;
}

int JsonValue::getInt (const std::string& key, int fallback) const
{
    if (const auto* v = find (key))
    {
        switch (v->kind)
        {
            case Kind::Bool: return v->boolValue ? 1 : 0;
            // Integers outside int keep their low 32 bits instead of saturating as doubles do:
            // 4294967297 gives 1, while 4294967297.0 gives 2147483647.
            case Kind::Int: return static_cast<int> (static_cast<std::uint32_t> (static_cast<std::uint64_t> (v->intValue)));
            case Kind::Double:
            {
                // Truncate toward zero; values beyond int saturate instead of being undefined.
                const double d = v->doubleValue;
                if (! std::isfinite (d))
                    return fallback;
                // Both limits are tested before the cast because converting an out-of-range double
                // to int is undefined. The lowest int is written as a subtraction since 2147483648
                // itself doesn't fit an int.
                if (d >= 2147483647.0)
                    return 2147483647;
                if (d <= -2147483648.0)
                    return -2147483647 - 1;
                return static_cast<int> (d);
            }
            default: break;
        }
    }
    return fallback;
}

float JsonValue::getFloat (const std::string& key, float fallback) const
{
    if (const auto* v = find (key))
    {
        if (v->kind == Kind::Double)
            return static_cast<float> (v->doubleValue);
        if (v->kind == Kind::Int)
            return static_cast<float> (v->intValue);
    }
    return fallback;
}

std::string JsonValue::getString (const std::string& key, const std::string& fallback) const
{
    if (const auto* v = find (key); v != nullptr && v->kind == Kind::String)
        return v->stringValue;
    return fallback;
}

void JsonParser::skipWhitespace()
{
    while (! atEnd())
    {
        const char c = text[pos];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            break;
        ++pos;
    }
}

bool JsonParser::parseDocument (JsonValue& out)
{
    skipWhitespace();
    if (! parseValue (out))
        return false;
    skipWhitespace();
    // Anything but whitespace after the first value makes the document fail.
    return atEnd();
}

bool JsonParser::parseValue (JsonValue& out)
{
    skipWhitespace();
    if (atEnd())
        return false;

    const char c = text[pos];
    const auto remaining = text.size() - pos;
    switch (c)
    {
        case '"':
            out.kind = JsonValue::Kind::String;
            return parseString (out.stringValue);
        case '[': return parseArray (out);
        case '{': return parseObject (out);
        case 't':
        case 'f':
            if (remaining >= 4 && text.compare (pos, 4, "true") == 0)
            {
                pos += 4;
                out.kind = JsonValue::Kind::Bool;
                out.boolValue = true;
                return true;
            }
            if (remaining >= 5 && text.compare (pos, 5, "false") == 0)
            {
                pos += 5;
                out.kind = JsonValue::Kind::Bool;
                out.boolValue = false;
                return true;
            }
            return false;
        case 'n':
            if (remaining >= 4 && text.compare (pos, 4, "null") == 0)
            {
                pos += 4;
                out.kind = JsonValue::Kind::Null;
                return true;
            }
            return false;
        // Any other character ends up here, and parseNumber refuses it when it can't be part of a
        // number. This is also how a stray ']' after a comma makes "[1,]" fail.
        default: return parseNumber (out);
    }
}

bool JsonParser::parseNumber (JsonValue& out)
{
    const auto start = pos;
    bool negative = false;
    if (! atEnd() && (text[pos] == '-' || text[pos] == '+'))
    {
        negative = text[pos] == '-';
        ++pos;
    }
    const auto digitsStart = pos;
    bool floatMark = false;
    // Takes the whole run of number characters, even past the part that gets converted: "1.2.3" is
    // consumed entirely and yields 1.2. A single point or exponent mark makes the value a Double,
    // so "1e5" is never an Int.
    while (! atEnd() && isNumberByte (text[pos]))
    {
        const char c = text[pos];
        floatMark = floatMark || c == '.' || c == 'e' || c == 'E';
        ++pos;
    }
    if (pos == start)
        return false;

    // from_chars reads the same longest prefix as strtod/strtoll, but never looks at the locale.
    const char* first = text.data() + digitsStart;
    const char* last = text.data() + pos;
    // Zero is what remains when the conversion below fails. The token still counts as a number, so
    // 1e999 becomes a Double of 0 rather than an error.
    out.intValue = 0;
    out.doubleValue = 0.0;
    if (floatMark)
    {
        out.kind = JsonValue::Kind::Double;
        double value = 0.0;
        // A second sign ("+-5") is no number for strtod either.
        if (first != last && *first != '+' && *first != '-')
        {
            const auto result = std::from_chars (first, last, value, std::chars_format::general);
            if (result.ec == std::errc() && std::isfinite (value))
            {
                out.doubleValue = negative ? -value : value;
                // Casting a double beyond the 64-bit range is undefined; 9.2e18 lies just under
                // 2^63, which is about 9.223e18. Larger values keep doubleValue and get an
                // intValue of 0.
                out.intValue = (std::fabs (out.doubleValue) < 9.2e18) ? static_cast<std::int64_t> (out.doubleValue) : 0;
            }
        }
    }
    else
    {
        out.kind = JsonValue::Kind::Int;
        if (first != last && *first != '+' && *first != '-')
        {
            // Read the magnitude unsigned so that the most negative value still fits.
            std::uint64_t magnitude = 0;
            const auto result = std::from_chars (first, last, magnitude, 10);
            if (result.ec == std::errc())
            {
                // The negative side reaches one further, 2^63 against 2^63 - 1. A magnitude over
                // the limit leaves both values at 0.
                const std::uint64_t limit = negative ? (std::uint64_t { 1 } << 63) : (std::uint64_t { 1 } << 63) - 1;
                if (magnitude <= limit)
                {
                    // The negation is done unsigned, where wrapping is defined: for 2^63 it gives
                    // 2^63 again, and the cast turns that into the lowest 64-bit integer.
                    out.intValue = negative ? static_cast<std::int64_t> (0 - magnitude) : static_cast<std::int64_t> (magnitude);
                    out.doubleValue = static_cast<double> (out.intValue);
                }
            }
        }
    }
    return true;
}

void JsonParser::appendEscapedCodePoint (std::string& out)
{
    // pos is just after "\u" and at least four bytes remain.
    const int first = readHex4 (text, pos);
    // The four bytes are used up whether or not they were hex digits.
    pos += 4;
    if (first < 0)
    {
        appendUtf8 (out, replacementCharacter);
        return;
    }
    const auto unit = static_cast<std::uint32_t> (first);
    if (unit >= 0xD800 && unit <= 0xDBFF)
    {
        // A high surrogate needs its low half right after it.
        if (text.size() - pos >= 6 && text[pos] == '\\' && text[pos + 1] == 'u')
        {
            const int second = readHex4 (text, pos + 2);
            if (second >= 0xDC00 && second <= 0xDFFF)
            {
                pos += 6;
                // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
                // 0x1F600.
                appendUtf8 (out, 0x10000 + ((unit - 0xD800) << 10) + (static_cast<std::uint32_t> (second) - 0xDC00));
                return;
            }
        }
        appendUtf8 (out, replacementCharacter);
        return;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF)
    {
        appendUtf8 (out, replacementCharacter);
        return;
    }
    appendUtf8 (out, unit);
}

// Expects pos on the opening quote and leaves it just after the closing one. It skips no
// whitespace itself, so callers do that first.
bool JsonParser::parseString (std::string& out)
{
    if (atEnd() || text[pos] != '"')
        return false;
    ++pos;
    out.clear();
    for (;;)
    {
        if (atEnd())
            return false;
        const char c = text[pos];
        if (c == '"')
        {
            ++pos;
            return true;
        }
        if (c == '\\')
        {
            if (pos + 1 >= text.size())
                return false;
            const char e = text[pos + 1];
            pos += 2;
            switch (e)
            {
                case '"':
                case '/':
                case '\\': out.push_back (e); break;
                case 'b': out.push_back ('\b'); break;
                case 'f': out.push_back ('\f'); break;
                case 'n': out.push_back ('\n'); break;
                case 'r': out.push_back ('\r'); break;
                case 't': out.push_back ('\t'); break;
                case 'u':
                    // Guards the four bytes that appendEscapedCodePoint reads unchecked. The
                    // subtraction can't wrap, since the check above leaves pos at most at the end
                    // of the text.
                    if (text.size() - pos < 4)
                        return false;
                    appendEscapedCodePoint (out);
                    break;
                default: return false;
            }
            continue;
        }
        if (static_cast<unsigned char> (c) < 0x80)
        {
            out.push_back (c);
            ++pos;
            continue;
        }
        // Bytes from 0x80 up are copied by whole sequences, so a broken one yields a single U+FFFD
        // and reading resumes after it.
        const auto sequence = utf8SequenceAt (text, pos);
        if (sequence.valid)
            out.append (text, pos, sequence.length);
        else
            appendUtf8 (out, replacementCharacter);
        pos += sequence.length;
    }
}

// Shared by arrays and objects after each item. The closing bracket lowers depth here, matching
// the increase made before the first item was read.
JsonParser::After JsonParser::afterItem (char close)
{
    skipWhitespace();
    if (atEnd())
        return After::Fail;
    if (text[pos] == ',')
    {
        ++pos;
        // Needed for objects, whose next key goes straight to parseString.
        skipWhitespace();
        return After::Next;
    }
    if (text[pos] == close)
    {
        ++pos;
        --depth;
        return After::Closed;
    }
    return After::Fail;
}

bool JsonParser::parseArray (JsonValue& out)
{
    // Checked before going deeper, so the recursion, and with it the stack, stays bounded by
    // maxDepth.
    if (depth >= maxDepth)
        return false;
    ++pos;
    out.kind = JsonValue::Kind::Array;
    skipWhitespace();
    if (! atEnd() && text[pos] == ']')
    {
        // An empty array returns before depth is raised, so it must not go through afterItem,
        // which would lower it.
        ++pos;
        return true;
    }
    ++depth;
    for (;;)
    {
        JsonValue element;
        if (! parseValue (element))
            return false;
        // Elements are appended and arrayValue isn't cleared first, so out must arrive fresh, as
        // the local element does for nested arrays.
        out.arrayValue.push_back (std::move (element));
        const auto after = afterItem (']');
        if (after == After::Next)
            continue;
        return after == After::Closed;
    }
}

bool JsonParser::parseObject (JsonValue& out)
{
    if (depth >= maxDepth)
        return false;
    ++pos;
    out.kind = JsonValue::Kind::Object;
    skipWhitespace();
    if (! atEnd() && text[pos] == '}')
    {
        ++pos;
        return true;
    }
    ++depth;
    for (;;)
    {
        std::string key;
        if (! parseString (key))
            return false;
        skipWhitespace();
        if (atEnd() || text[pos] != ':')
            return false;
        ++pos;
        JsonValue value;
        if (! parseValue (value))
            return false;
        // Repeated keys are all kept in text order; JsonValue::find then returns the first.
        out.objectValue.emplace_back (std::move (key), std::move (value));
        const auto after = afterItem ('}');
        if (after == After::Next)
            continue;
        return after == After::Closed;
    }
}

bool parseJsonDocument (const std::string& text, JsonValue& out)
{
    JsonParser parser (text);
    return parser.parseDocument (out);
}

// Quotes and backslashes are escaped because they would otherwise end the string early or start an
// escape. Bytes of multi-byte characters pass through unchanged.
void appendJsonString (std::string& out, const std::string& text)
{
    out.push_back ('"');
    for (const char c : text)
    {
        switch (c)
        {
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default: out.push_back (c); break;
        }
    }
    out.push_back ('"');
}

void appendJsonFloat (std::string& out, float value, float fallbackIfNotFinite)
{
    if (! std::isfinite (value))
        value = std::isfinite (fallbackIfNotFinite) ? fallbackIfNotFinite : 0.0f;
    // "-0" has no point and would read back as the integer 0: the text would change next time.
    if (value == 0.0f)
        value = 0.0f;
    // Nine significant digits are enough to get the same float back: 0.1f is written as
    // 0.100000001. The longest such text, with sign, point and exponent, is well under 32
    // characters.
    char buffer[32];
    // The same text as printf's "%.9g" in the C locale.
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), static_cast<double> (value),
                                       std::chars_format::general, 9);
    out.append (buffer, result.ptr);
}

void appendJsonInt (std::string& out, std::int64_t value)
{
    // The longest 64-bit value, -9223372036854775808, takes 20 characters.
    char buffer[24];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value);
    out.append (buffer, result.ptr);
}

void appendJsonBool (std::string& out, bool value) { out += value ? "true" : "false"; }

void appendUtf8 (std::string& out, std::uint32_t cp)
{
    // Surrogates and values past the last code point have no UTF-8 form, so the output stays well
    // formed whatever cp is.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = replacementCharacter;
    if (cp < 0x80)
        out.push_back (static_cast<char> (cp));
    else if (cp < 0x800)
    {
        out.push_back (static_cast<char> (0xC0 | (cp >> 6)));
        out.push_back (static_cast<char> (0x80 | (cp & 0x3F)));
    }
    else if (cp < 0x10000)
    {
        // The lead byte holds the top bits and each later byte six more: 0x20AC becomes E2 82 AC.
        out.push_back (static_cast<char> (0xE0 | (cp >> 12)));
        out.push_back (static_cast<char> (0x80 | ((cp >> 6) & 0x3F)));
        out.push_back (static_cast<char> (0x80 | (cp & 0x3F)));
    }
    else
    {
        out.push_back (static_cast<char> (0xF0 | (cp >> 18)));
        out.push_back (static_cast<char> (0x80 | ((cp >> 12) & 0x3F)));
        out.push_back (static_cast<char> (0x80 | ((cp >> 6) & 0x3F)));
        out.push_back (static_cast<char> (0x80 | (cp & 0x3F)));
    }
}

std::string validUtf8 (std::string_view bytes)
{
    std::string out;
    // Only a first guess at the size: a single bad byte grows to the three bytes of U+FFFD.
    // Well-formed input comes out unchanged.
    out.reserve (bytes.size());
    for (std::size_t at = 0; at < bytes.size();)
    {
        const auto sequence = utf8SequenceAt (bytes, at);
        if (sequence.valid)
            out.append (bytes.substr (at, sequence.length));
        else
            appendUtf8 (out, replacementCharacter);
        at += sequence.length;
    }
    return out;
}
} // namespace qel

/*
 * Recursive-descent JSON parsing over a string_view. parseValue looks at the first character after
 * blanks and hands over to the string, object or array reader, or handles literals and numbers
 * itself; objects and arrays call back into it with depth + 1. No state is kept between calls:
 * each one takes a position and returns the value with the position where the caller must go on.
 * Bad numbers and too deep nesting throw, while text that ends early yields what was read so far.
 */
#include "core/shapes/ShapeJsonReader.h"

#include <charconv>
#include <stdexcept>
#include <string>
#include <system_error>

namespace qel::shapes
{
namespace
{
bool isBlank (char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit (char c)
{
    return c >= '0' && c <= '9';
}

bool startsWith (std::string_view text, std::size_t position, std::string_view word)
{
    return text.substr (position, word.size()) == word;
}

void enter (int depth, std::size_t position)
{
    // Depth counts from 0, so containers at depths 0 to 63 pass and the 65th level throws. The
    // check runs before any recursion into the members.
    if (depth >= ShapeJsonReader::maxDepth)
        throw std::invalid_argument ("JSON nested deeper than " + std::to_string (ShapeJsonReader::maxDepth)
                                     + " levels at " + std::to_string (position));
}
} // namespace

const ShapeJsonValue* ShapeJsonValue::member (const std::string& key) const
{
    // Callers can chain lookups without testing the kind first, as long as they test the returned
    // pointer. It points into this value and lasts no longer than it does.
    if (kind != Object)
        return nullptr;
    const auto found = object.find (key);
    return found == object.end() ? nullptr : &found->second;
}

std::size_t ShapeJsonReader::skipWhitespace (std::string_view text, std::size_t position)
{
    while (position < text.size() && isBlank (text[position]))
        ++position;
    return position;
}

ShapeJsonReader::Result ShapeJsonReader::parseValue (std::string_view text, std::size_t position, int depth)
{
    position = skipWhitespace (text, position);
    // Text that ends where a value is due gives Null rather than an error, so a truncated {"a":
    // still gets a member "a".
    if (position >= text.size())
        return { ShapeJsonValue {}, position };

    const char c = text[position];
    if (c == '"')
        return parseString (text, position);
    if (c == '{')
        return parseObject (text, position, depth);
    if (c == '[')
        return parseArray (text, position, depth);

    Result result;
    // Set ahead of the literal tests; the null and number branches overwrite it. For "false" the
    // default boolean value already fits.
    result.value.kind = ShapeJsonValue::Boolean;
    if (startsWith (text, position, "true"))
    {
        result.value.boolean = true;
        result.position = position + 4;
        return result;
    }
    if (startsWith (text, position, "false"))
    {
        result.position = position + 5;
        return result;
    }
    if (startsWith (text, position, "null"))
    {
        result.value.kind = ShapeJsonValue::Null;
        result.position = position + 4;
        return result;
    }

    // Number: optional minus, digits, optional full stop and digits. No plus, no exponent.
    std::size_t end = position;
    if (end < text.size() && text[end] == '-')
        ++end;
    while (end < text.size() && isDigit (text[end]))
        ++end;
    if (end < text.size() && text[end] == '.')
    {
        ++end;
        while (end < text.size() && isDigit (text[end]))
            ++end;
    }
    // Locale-independent, unlike strtod.
    const std::string_view span = text.substr (position, end - position);
    // The scan above limits what from_chars may see, so exponents, "inf" and "nan" never reach it.
    // With "1e5" the span is just "1" and the position returned is that of the "e".
    double number = 0.0;
    const auto [parsedTo, error] = std::from_chars (span.data(), span.data() + span.size(), number);
    // An empty span means that no number starts here, which is also where any unexpected character
    // ends up, such as a stray "}" in an array. A lone "-" and a value out of double's range fail
    // as well.
    if (span.empty() || error != std::errc {} || parsedTo != span.data() + span.size())
        throw std::invalid_argument ("Invalid JSON number at " + std::to_string (position) + ": "
                                     + std::string (span));

    result.value.kind = ShapeJsonValue::Number;
    result.value.number = number;
    result.position = end;
    return result;
}

ShapeJsonReader::Result ShapeJsonReader::parseString (std::string_view text, std::size_t position)
{
    // The character at position is taken as the opening quote, whatever it is.
    Result result;
    result.value.kind = ShapeJsonValue::String;
    std::size_t i = position + 1;
    std::string& out = result.value.text;
    while (i < text.size())
    {
        const char c = text[i];
        if (c == '"')
        {
            result.position = i + 1;
            return result;
        }
        // Needs a character after the backslash; a backslash that ends the text is copied as it
        // stands.
        if (c == '\\' && i + 1 < text.size())
        {
            const char e = text[i + 1];
            switch (e)
            {
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                default: out += e; break; // quote, slash, backslash, and anything else as itself
            }
            i += 2;
            continue;
        }
        out += c;
        ++i;
    }
    result.position = text.size(); // unterminated: runs to the end
    return result;
}

ShapeJsonReader::Result ShapeJsonReader::parseObject (std::string_view text, std::size_t position, int depth)
{
    enter (depth, position);
    Result result;
    result.value.kind = ShapeJsonValue::Object;
    std::size_t i = skipWhitespace (text, position + 1);
    while (i < text.size())
    {
        if (text[i] == '}')
        {
            ++i;
            break;
        }
        i = skipWhitespace (text, i);
        auto key = parseString (text, i);
        i = skipWhitespace (text, key.position);
        if (i < text.size() && text[i] == ':')
        {
            auto value = parseValue (text, skipWhitespace (text, i + 1), depth + 1);
            // A repeated key overwrites the earlier value, so the last one wins.
            result.value.object[key.value.text] = std::move (value.value);
            i = skipWhitespace (text, value.position);
            // The comma is optional, and one before the closing brace does no harm: the next round
            // finds "}" and stops.
            if (i < text.size() && text[i] == ',')
                i = skipWhitespace (text, i + 1);
        }
        // Without a colon the key is dropped and reading goes on after it.
    }
    result.position = i < text.size() ? i : text.size();
    return result;
}

ShapeJsonReader::Result ShapeJsonReader::parseArray (std::string_view text, std::size_t position, int depth)
{
    enter (depth, position);
    Result result;
    result.value.kind = ShapeJsonValue::Array;
    std::size_t i = skipWhitespace (text, position + 1);
    while (i < text.size() && text[i] != ']')
    {
        // Either consumes at least one character or throws, since blanks were skipped and text
        // remains. That is what makes this loop end.
        auto element = parseValue (text, i, depth + 1);
        result.value.array.push_back (std::move (element.value));
        i = skipWhitespace (text, element.position);
        if (i < text.size() && text[i] == ',')
            i = skipWhitespace (text, i + 1);
    }
    // Steps over the "]" when there is one; an unclosed array ends with the text and keeps its
    // elements.
    result.position = i < text.size() ? i + 1 : text.size();
    return result;
}
} // namespace qel::shapes

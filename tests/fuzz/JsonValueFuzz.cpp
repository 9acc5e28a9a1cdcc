// The stores' JSON reader: any bytes, then every value it reads written out again and read
// back to the same tree.
#include "FuzzSupport.h"
#include "stores/JsonValue.h"

#include <charconv>
#include <cstring>

namespace
{
using qel::JsonValue;

// Appends the tree under v to out by recursion and never clears out, so a caller starts with an
// empty string. Nesting depth becomes call depth.
void write (std::string& out, const JsonValue& v)
{
    switch (v.kind)
    {
        case JsonValue::Kind::Null: out += "null"; break;
        case JsonValue::Kind::Bool: qel::appendJsonBool (out, v.boolValue); break;
        case JsonValue::Kind::Int: qel::appendJsonInt (out, v.intValue); break;
        case JsonValue::Kind::Double:
        {
            // Shortest exact form, always with an exponent so that it reads back as a double.
            char buffer[64];
            // 100.0 comes out as 1e+02. The longest finite double takes 24 characters, so 64 are
            // enough and the error code is not looked at.
            const auto end = std::to_chars (buffer, buffer + sizeof buffer, v.doubleValue, std::chars_format::scientific).ptr;
            out.append (buffer, end);
            break;
        }
        case JsonValue::Kind::String: qel::appendJsonString (out, v.stringValue); break;
        case JsonValue::Kind::Array:
            out.push_back ('[');
            for (std::size_t i = 0; i < v.arrayValue.size(); ++i)
            {
                if (i > 0)
                    out.push_back (',');
                write (out, v.arrayValue[i]);
            }
            out.push_back (']');
            break;
        case JsonValue::Kind::Object:
            out.push_back ('{');
            // Members go out in the order the tree holds them, and a name held twice is written
            // twice, so the text shows order and repeats as well as values.
            for (std::size_t i = 0; i < v.objectValue.size(); ++i)
            {
                if (i > 0)
                    out.push_back (',');
                qel::appendJsonString (out, v.objectValue[i].first);
                out.push_back (':');
                write (out, v.objectValue[i].second);
            }
            out.push_back ('}');
            break;
    }
}

// Walks the whole tree, member names included. A string passes when validUtf8 hands it back
// unchanged.
void checkStrings (const JsonValue& v)
{
    if (v.kind == JsonValue::Kind::String && qel::validUtf8 (v.stringValue) != v.stringValue)
        qel::fuzz::roundTripBroken ("a string read is not well-formed UTF-8", v.stringValue, qel::validUtf8 (v.stringValue));
    for (const auto& element : v.arrayValue)
        checkStrings (element);
    for (const auto& member : v.objectValue)
    {
        if (qel::validUtf8 (member.first) != member.first)
            qel::fuzz::roundTripBroken ("a key read is not well-formed UTF-8", member.first, qel::validUtf8 (member.first));
        checkStrings (member.second);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = qel::fuzz::textOf (data, size);
    JsonValue value;
    // Refusing arbitrary bytes is a normal outcome and ends the run. Once a text has been
    // accepted, a refusal of its rewritten form below is a finding.
    if (! qel::parseJsonDocument (text, value))
        return 0;
    // Checked before anything is written, so a bad string is reported against the reader and not
    // as a difference between two texts.
    checkStrings (value);

    std::string first;
    write (first, value);
    JsonValue again;
    if (! qel::parseJsonDocument (first, again))
        qel::fuzz::roundTripBroken ("written tree does not read", text, first);
    // The trees are compared through their texts. A changed kind shows too: a double 1.0 is 1e+00
    // in the first text, and had it come back as an int the second would lack the exponent.
    std::string second;
    write (second, again);
    qel::fuzz::expectSameText ("JSON tree", first, second);

    // The typed getters on every member name of the top level.
    for (const auto& member : value.objectValue)
    {
        (void) value.getBool (member.first, false);
        (void) value.getInt (member.first, 0);
        (void) value.getFloat (member.first, 0.0f);
        (void) value.getString (member.first, {});
    }
    return 0;
}

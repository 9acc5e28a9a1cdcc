#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The small JSON tree that the preset stores read, and the append-style writers they
// use to write their records key by key. Numbers are read and written independently
// of the C locale.
namespace qel
{
struct JsonValue
{
    // A named member of an object. Defined below: std::pair would need JsonValue complete
    // here, which not every standard library accepts.
    struct Member;

    enum class Kind : std::int32_t
    {
        Null = 0,
        Bool = 1,
        Int = 2,
        Double = 3,
        String = 4,
        Array = 5,
        Object = 6
    };

    Kind kind = Kind::Null;
    bool boolValue = false;
    std::int64_t intValue = 0;
    double doubleValue = 0.0;
    std::string stringValue;
    std::vector<JsonValue> arrayValue;
    std::vector<Member> objectValue;

    bool isObject() const noexcept { return kind == Kind::Object; }
    bool isArray() const noexcept { return kind == Kind::Array; }

    // First member with this key, or null.
    const JsonValue* find (const std::string& key) const;

    bool getBool (const std::string& key, bool fallback) const;
    int getInt (const std::string& key, int fallback) const;
    float getFloat (const std::string& key, float fallback) const;
    std::string getString (const std::string& key, const std::string& fallback) const;
};

struct JsonValue::Member
{
    Member (std::string name, JsonValue value) : first (std::move (name)), second (std::move (value)) {}

    std::string first;
    JsonValue second;
};

class JsonParser
{
public:
    // Deeper nesting fails the document, so a hostile file cannot exhaust the stack.
    static constexpr int maxDepth = 64;

    explicit JsonParser (const std::string& textToRead) : text (textToRead) {}

    // One value, surrounded only by whitespace.
    bool parseDocument (JsonValue& out);

    bool parseValue (JsonValue& out);
    bool parseArray (JsonValue& out);
    bool parseObject (JsonValue& out);
    bool parseString (std::string& out);
    bool parseNumber (JsonValue& out);
    void skipWhitespace();

private:
    const std::string& text;
    std::size_t pos = 0;
    int depth = 0;

    bool atEnd() const noexcept { return pos >= text.size(); }
    void appendEscapedCodePoint (std::string& out);

    // After an element or member: a comma leads to the next one, the closing bracket ends
    // the container, anything else (or the end of the text) fails it.
    enum class After
    {
        Next,
        Closed,
        Fail
    };
    After afterItem (char close);
};

// Convenience: parse a whole text; false when it is not one JSON document.
bool parseJsonDocument (const std::string& text, JsonValue& out);

void appendJsonString (std::string& out, const std::string& text);
// Nine significant digits restore the exact float. JSON has no NaN or infinity, so a
// non-finite value is written as the fallback (the field's default); negative zero as 0.
void appendJsonFloat (std::string& out, float value, float fallbackIfNotFinite = 0.0f);
void appendJsonInt (std::string& out, std::int64_t value);
void appendJsonBool (std::string& out, bool value);

// Appends a UTF-8 encoding of a code point (U+FFFD for a value that is not one).
void appendUtf8 (std::string& out, std::uint32_t codePoint);

// The bytes as well-formed UTF-8: good text is kept byte for byte, and each ill-formed
// sequence (its longest bad prefix) becomes one U+FFFD. A file with one bad byte thus
// keeps the rest of its text instead of being read in some 8-bit code page.
std::string validUtf8 (std::string_view bytes);

// Writes one compact object member by member: the brace on construction, a comma before
// every member but the first, the closing brace on end().
class JsonObjectWriter
{
public:
    explicit JsonObjectWriter (std::string& target) : out (target) { out.push_back ('{'); }

    void key (const char* name)
    {
        if (! first)
            out.push_back (',');
        first = false;
        appendJsonString (out, name);
        out.push_back (':');
    }

    void number (const char* name, float value, float fallback)
    {
        key (name);
        appendJsonFloat (out, value, fallback);
    }

    void integer (const char* name, std::int64_t value)
    {
        key (name);
        appendJsonInt (out, value);
    }

    void boolean (const char* name, bool value)
    {
        key (name);
        appendJsonBool (out, value);
    }

    void text (const char* name, const std::string& value)
    {
        key (name);
        appendJsonString (out, value);
    }

    template <typename Container>
    void integers (const char* name, const Container& values)
    {
        key (name);
        out.push_back ('[');
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            if (i > 0)
                out.push_back (',');
            appendJsonInt (out, values[i]);
        }
        out.push_back (']');
    }

    void end() { out.push_back ('}'); }

    std::string& out;

private:
    bool first = true;
};
} // namespace qel

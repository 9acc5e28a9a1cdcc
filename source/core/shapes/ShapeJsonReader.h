#pragma once

// A small JSON reader for the chord-shape data: lenient about commas and unterminated strings,
// no exponents, and object members ordered by key bytes. Errors are raised as exceptions.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qel::shapes
{
struct ShapeJsonValue
{
    enum Kind : int
    {
        Null = 0,
        Boolean = 1,
        Number = 2,
        String = 3,
        Array = 4,
        Object = 5,
    };

    Kind kind = Null;
    bool boolean = false;
    double number = 0.0;
    std::string text;
    std::vector<ShapeJsonValue> array;
    std::map<std::string, ShapeJsonValue> object;

    // The member of an object, or null when absent (or when this is no object).
    const ShapeJsonValue* member (const std::string& key) const;
};

struct ShapeJsonReader
{
    struct Result
    {
        ShapeJsonValue value;
        std::size_t position = 0; // just past what was read
    };

    // Objects and arrays nested deeper than this raise an error instead of exhausting the
    // stack; `depth` counts the containers already open around `position`.
    static constexpr int maxDepth = 64;

    static Result parseValue (std::string_view text, std::size_t position, int depth = 0);
    static Result parseObject (std::string_view text, std::size_t position, int depth = 0);
    static Result parseArray (std::string_view text, std::size_t position, int depth = 0);
    static Result parseString (std::string_view text, std::size_t position);
    static std::size_t skipWhitespace (std::string_view text, std::size_t position);
};
} // namespace qel::shapes

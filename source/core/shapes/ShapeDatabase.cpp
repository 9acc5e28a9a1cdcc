/*
 * Builds the table of guitar fingerings from JSON text, keyed by root and quality.
 * loadShapeDatabase picks the text, embedded first and then a file, and parseShapeDatabase walks
 * its chords and their positions. Missing or mistyped fields turn into empty text or lists, while
 * bad roots and fret strings throw; parseShapeDatabase catches this and returns what it has, so
 * callers of the loader see a smaller or empty table instead of an exception.
 */
#include "core/shapes/ShapeDatabase.h"

#include "core/hc/HcNotes.h"
#include "core/shapes/ShapeJsonReader.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>

namespace qel::shapes
{
namespace
{
// Accepts the null pointer of an absent member, so optional fields such as the name simply stay
// empty.
std::string textOf (const ShapeJsonValue* value)
{
    return value != nullptr && value->kind == ShapeJsonValue::String ? value->text : std::string {};
}

const std::vector<ShapeJsonValue>& listOf (const ShapeJsonValue* value)
{
    // Static because the function returns a reference, which must outlive the call. Callers then
    // loop zero times.
    static const std::vector<ShapeJsonValue> empty;
    return value != nullptr && value->kind == ShapeJsonValue::Array ? value->array : empty;
}

// A value that is no finite number becomes 0 and is still stored, so the barre list keeps its
// length.
std::int32_t barreOf (const ShapeJsonValue& value)
{
    if (value.kind != ShapeJsonValue::Number || ! std::isfinite (value.number))
        return 0;
    // Truncated toward zero; held inside the int range so a wild number cannot overflow.
    const double limited = std::fmax (std::fmin (value.number, std::numeric_limits<std::int32_t>::max()),
                                      std::numeric_limits<std::int32_t>::min());
    return static_cast<std::int32_t> (limited);
}

// Gives each pitch class one spelling, so chords written with Db and C# share a key.
std::string sharpName (int pitchClass)
{
    char name[HC_NAME_BUFFER] = {};
    hc_note_name (pitchClass, HC_SHARPS, name, sizeof (name));
    return name;
}

std::string readFile (const char* path)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return {};
    return std::string (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char> {});
}
} // namespace

// Throws for an unknown name, so direct callers must be ready for the exception.
int rootPitchClass (const std::string& name)
{
    const std::uint8_t pc = hc_note_parse (name.c_str());
    if (pc == HC_NO_PITCH_CLASS)
        throw std::invalid_argument ("Unknown note: " + name);
    return pc;
}

std::optional<std::int32_t> parseFretToken (const std::string& token)
{
    std::size_t begin = 0;
    std::size_t end = token.size();
    const auto blank = [] (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (begin < end && blank (token[begin]))
        ++begin;
    while (end > begin && blank (token[end - 1]))
        --end;

    // Just one character is accepted, so fret 10 is written "a" and 11 "b"; "10" throws.
    if (end - begin == 1)
    {
        char c = token[begin];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char> (c - 'A' + 'a');
        // Must come before the letter rule, which would read "x" as fret 33.
        if (c == 'x' || c == '-')
            return std::nullopt;
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'z')
            return 10 + (c - 'a');
    }
    throw std::invalid_argument ("Unsupported fret token: " + token);
}

std::array<std::optional<std::int32_t>, 6> parseFrets (const std::string& text)
{
    if (text.size() != 6)
        throw std::invalid_argument ("Expected six strings, got " + text);
    std::array<std::optional<std::int32_t>, 6> frets;
    // The text starts at the low E and the array at the high e, so the index is reversed: in
    // "x32010" the x goes to frets[5] and the final 0 to frets[0].
    for (std::size_t i = 0; i < 6; ++i)
        frets[5 - i] = parseFretToken (std::string (1, text[i]));
    return frets;
}

ShapeDatabase parseShapeDatabase (std::string_view text)
{
    ShapeDatabase database;
    ShapeJsonValue root;
    // Text that does not parse as JSON gives an empty database, unlike the second try block, which
    // keeps earlier shapes.
    try
    {
        root = ShapeJsonReader::parseValue (text, 0).value;
    }
    catch (const std::exception&)
    {
        return database;
    }

    try
    {
        for (const auto& chord : listOf (root.member ("chords")))
        {
            const std::string quality = textOf (chord.member ("quality"));
            const std::string key = sharpName (rootPitchClass (textOf (chord.member ("root")))) + ":" + quality;
            for (const auto& position : listOf (chord.member ("positions")))
            {
                GuitarShape shape;
                // Throws before the shape is stored, so no half-filled shape enters the database.
                shape.frets = parseFrets (textOf (position.member ("frets")));
                shape.fingers = textOf (position.member ("fingers"));
                for (const auto& barre : listOf (position.member ("barres")))
                    shape.barres.push_back (barreOf (barre));
                for (const auto& source : listOf (position.member ("sources")))
                    shape.sources.push_back (textOf (&source));
                shape.name = textOf (position.member ("name"));
                // The key is created with its first shape, so a chord without positions leaves no
                // entry, and repeated chords append to the same list.
                database[key].push_back (std::move (shape));
            }
        }
    }
    catch (const std::exception&)
    {
        // A broken entry ends loading; the shapes read so far stay usable.
    }
    return database;
}

ShapeDatabase loadShapeDatabase()
{
    std::string text (embeddedShapeDatabaseText());
    if (text.empty())
    {
        // The paths are relative to the working directory, and the first one that opens ends the
        // search, even if the file is empty.
        for (const char* path : { "source/assets/chords/guitar_standard.json", "../source/assets/chords/guitar_standard.json",
                                  "source/assets/guitar_standard.json", "../source/assets/guitar_standard.json",
                                  "assets/guitar_standard.json", "../assets/guitar_standard.json" })
        {
            // Opened separately because readFile returns the same empty text for a missing file
            // and an empty one.
            std::ifstream probe (path, std::ios::binary);
            if (probe)
            {
                text = readFile (path);
                break;
            }
        }
        if (text.empty())
            return {};
    }
    return parseShapeDatabase (text);
}
} // namespace qel::shapes

/*
 * Reads theme libraries from JSON text, files or embedded bytes, and writes them back in the
 * current format. Input passes through readThemeLibraryText to parseThemeLibrary, which converts
 * themes of older versions and reads current ones directly, then derives a legacy colour set for
 * each theme it keeps. Damage inside a theme mostly costs a default and a warning, while a bad
 * version, a missing theme list or no usable theme refuses the library. Output goes the other way:
 * themes become a tree of JSON values, and a writer here turns the tree into text that replaces
 * the target file. The bundled library and the user file's location are shared by the whole
 * process.
 */
#include "theme/ThemeLibrary.h"

#include "QelThemeData.h"
#include "platform/DataFolder.h"
#include "stores/BoundedJson.h"
#include "stores/PresetFile.h"
#include "theme/ThemeTokens.h"

#include <cmath>
#include <cstdio>

namespace qel
{
namespace
{
// State for the whole process, reached through libraryState(). No lock guards it, so callers must
// not change it on one thread while another uses it.
struct LibraryState
{
    std::optional<ThemeLibrary> bundled;
    juce::File userFile;
};

LibraryState& libraryState()
{
    static LibraryState state;
    return state;
}

// The fallback covers a missing member and a JSON null. An empty string that is present is
// returned as it stands, which is why parseThemeLibrary still has to test the id for emptiness.
juce::String readText (const juce::var& object, const char* member, const juce::String& fallback)
{
    return hasJsonMember (object, member) ? object[member].toString() : fallback;
}

float clampAlpha (float alpha)
{
    if (alpha > 1.0f)
        return 1.0f;
    // Written as a negation so that NaN lands here too: each comparison with NaN is false, so a
    // plain "alpha < 0" would let it through.
    if (! (alpha >= 0.0f))
        return 0.0f;
    return alpha;
}

// Lays the theme's palette over the default one, so each slot and shade the file lacks or garbles
// keeps the default for that position. Ten entries, for example, leave slots 10 to 15 as defaults
// and add a warning; entries past the sixteenth are ignored.
void readPalette (Theme& theme, const juce::var& themeObject)
{
    const auto defaults = defaultPalette();
    theme.palette = defaults;
    const auto* palette = themeObject["palette"].getArray();
    if (! hasJsonMember (themeObject, "palette") || palette == nullptr)
    {
        theme.warnings.push_back ("theme '" + theme.id + "': palette missing; default palette used");
        return;
    }

    const int n = std::min (palette->size(), themePaletteSize);
    for (int i = 0; i < n; ++i)
    {
        const auto& element = palette->getReference (i);
        // The slot is skipped, not closed up, so later entries keep their index and the
        // assignments pointing at them still hold.
        if (! element.isObject())
            continue;
        auto& slot = theme.palette[(size_t) i];
        slot.name = readText (element, "name", "Slot");
        slot.dark = readColourProperty (element, "dark", slot.dark);
        slot.base = readColourProperty (element, "base", slot.base);
        slot.light = readColourProperty (element, "light", slot.light);
    }
    if (palette->size() < themePaletteSize)
        theme.warnings.push_back ("theme '" + theme.id + "': palette has " + juce::String (palette->size())
                                  + " slots; padded");
}

void readAssignments (Theme& theme, const juce::var& themeObject)
{
    auto* assignments = themeObject["assignments"].getDynamicObject();
    if (assignments == nullptr)
        return;

    for (const auto& member : assignments->getProperties())
    {
        const auto token = member.name.toString();
        const auto tokenText = token.toStdString();
        if (! isKnownToken (tokenText))
        {
            theme.warnings.push_back ("theme '" + theme.id + "': unknown token '" + token + "' in assignments; skipped");
            continue;
        }
        const auto& value = member.value;
        if (! value.isObject())
            continue;

        // A missing slot becomes -1 so that it fails the range check below along with bad values.
        const double slot = hasJsonMember (value, "slot") ? jsonNumber (value["slot"]) : -1.0;
        // Checked as a double, before the cast, because converting NaN or a value too large for
        // the integer type is undefined. The cast then drops the fraction: 15.9 becomes slot 15,
        // while 16 is refused. A refused token gets no entry in the map.
        if (! std::isfinite (slot) || slot < 0.0 || slot >= 16.0)
        {
            theme.warnings.push_back ("theme '" + theme.id + "': token '" + token + "' slot out of range; default used");
            continue;
        }

        TokenAssignment assignment;
        assignment.slot = (std::int32_t) slot;
        const auto variantText = readText (value, "variant", "base");
        if (! parseVariant (variantText, assignment.variant))
        {
            theme.warnings.push_back ("theme '" + theme.id + "': token '" + token + "' has unknown variant '"
                                      + variantText + "'; base used");
            // Set again so that the result does not depend on what parseVariant leaves in its
            // output when it fails.
            assignment.variant = PaletteVariant::base;
        }
        assignment.alpha = hasJsonMember (value, "alpha") ? clampAlpha ((float) jsonNumber (value["alpha"])) : 1.0f;
        theme.assignments.insert_or_assign (tokenText, assignment);
    }
}

// --- writer -------------------------------------------------------------------------------

const char* const crlf = "\r\n";

juce::String quoted (const juce::String& text)
{
    juce::String out ("\"");
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        switch (c)
        {
            case '"': out << "\\\""; break;
            case '\\': out << "\\\\"; break;
            case '\n': out << "\\n"; break;
            case '\r': out << "\\r"; break;
            case '\t': out << "\\t"; break;
            default:
                if (c < 0x20)
                    out << juce::String::formatted ("\\u%04x", (int) c);
                else
                    out << juce::String::charToString (c);
        }
    }
    return out + "\"";
}

// Prints a number with at most 15 decimals and no trailing zeros: 0.5 stays "0.5", and 2.0 goes
// from "2.000000000000000" through "2." to "2". An exponent never appears.
juce::String numberText (double value)
{
    char buffer[64];
    std::snprintf (buffer, sizeof (buffer), "%.15f", value);
    juce::String text (buffer);
    // Zeros are trimmed only when there is a decimal point, as otherwise 100 would shrink to 1.
    if (text.containsChar ('.'))
    {
        text = text.trimCharactersAtEnd ("0");
        if (text.endsWithChar ('.'))
            text = text.dropLastCharacters (1);
    }
    // Negative zero, or a negative value too small for 15 decimals, would otherwise come out as
    // "-0".
    return text == "-0" ? juce::String ("0") : text;
}

// Writes one value and calls itself for nested ones. The caller has already written the indent or
// key in front, so only the lines after the first are indented here: members at depth + 1, the
// closing bracket at depth. Object members come out in the order they were set, which fixes the
// layout of the file.
void writeValue (juce::String& out, const juce::var& value, int depth)
{
    const juce::String indent (juce::String::repeatedString ("  ", depth + 1));
    const juce::String closing (juce::String::repeatedString ("  ", depth));

    if (auto* array = value.getArray())
    {
        if (array->isEmpty())
        {
            out << "[]";
            return;
        }
        out << "[" << crlf;
        for (int i = 0; i < array->size(); ++i)
        {
            out << indent;
            writeValue (out, array->getReference (i), depth + 1);
            out << (i + 1 < array->size() ? "," : "") << crlf;
        }
        out << closing << "]";
    }
    else if (auto* object = value.getDynamicObject())
    {
        const auto& properties = object->getProperties();
        if (properties.isEmpty())
        {
            out << "{}";
            return;
        }
        out << "{" << crlf;
        for (int i = 0; i < properties.size(); ++i)
        {
            out << indent << quoted (properties.getName (i).toString()) << ": ";
            writeValue (out, properties.getValueAt (i), depth + 1);
            out << (i + 1 < properties.size() ? "," : "") << crlf;
        }
        // The scalar cases follow. Integers are tested apart from doubles so that 64-bit values
        // are not rounded on the way, and whatever matches no case is written as a quoted string.
        out << closing << "}";
    }
    else if (value.isInt() || value.isInt64())
        out << juce::String ((juce::int64) value);
    else if (value.isDouble())
        out << numberText ((double) value);
    else if (value.isBool())
        out << ((bool) value ? "true" : "false");
    else if (value.isVoid())
        out << "null";
    else
        out << quoted (value.toString());
}

juce::String firstNonEmpty (const juce::String& a, const juce::String& b) { return a.isNotEmpty() ? a : b; }

} // namespace

// Builds a library from parsed JSON, or returns nothing when it cannot be used. A theme that is
// not an object or has no id is skipped, but an older theme that fails to convert refuses the
// whole library.
std::optional<ThemeLibrary> parseThemeLibrary (const juce::var& value)
{
    if (! value.isObject())
        return std::nullopt;

    ThemeLibrary library;
    const double version = hasJsonMember (value, "version") ? jsonNumber (value["version"]) : 3.0;
    // The range is tested before truncation, so 5.9 is read as version 5 while 6.5 is refused. A
    // file without a version counts as 3.
    if (! std::isfinite (version) || version < 2.0 || version > 6.0)
        return std::nullopt;
    library.version = (int) version;
    library.defaultTheme = readText (value, "defaultTheme", "natural");

    const auto* themes = value["themes"].getArray();
    if (themes == nullptr)
        return std::nullopt;

    for (const auto& element : *themes)
    {
        if (! element.isObject())
            continue;
        const auto id = readText (element, "id", {});
        if (id.isEmpty())
            continue;
        const auto name = readText (element, "name", id);
        const auto description = readText (element, "description", {});
        const auto inspiration = readText (element, "inspiration", {});

        Theme theme;
        if (library.version < 6)
        {
            auto converted = convertOlderTheme (element, library.version, id, name);
            if (! converted)
                return std::nullopt;
            theme = std::move (*converted);
        }
        else
        {
            theme.id = id;
            theme.name = name;
            readPalette (theme, element);
            readAssignments (theme, element);
        }
        // Set for both routes. A converted theme was given only the id and name, so its
        // description and inspiration have to be filled in here.
        theme.id = id;
        theme.name = name;
        theme.description = description;
        theme.inspiration = inspiration;

        library.themeList.push_back ({ id, name, description, inspiration });
        // For a repeated id the first theme wins in both maps, though themeList gets an entry for
        // each occurrence.
        if (library.coloursById.count (id) == 0)
        {
            // The colours are derived first because the next line moves the theme away.
            library.coloursById.emplace (id, deriveLegacyColourSet (theme));
            library.themesById.emplace (id, std::move (theme));
        }
    }

    if (library.coloursById.empty())
        return std::nullopt;
    return library;
}

std::optional<ThemeLibrary> readThemeLibraryText (std::string_view bytes)
{
    // A UTF-8 byte order mark, which some editors put in front of a text, is not part of the JSON
    // and is removed before parsing.
    if (bytes.substr (0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix (3);
    // A library nests five levels deep; a text nested far deeper (damaged, or made to crash
    // us) or holding numbers the toolkit's parser overflows on is refused before it is parsed.
    return parseThemeLibrary (parseBoundedJson (bytes));
}

// A missing file, an unreadable one and a refused library all give the same empty result, so the
// caller cannot tell them apart.
std::optional<ThemeLibrary> readThemesFile (const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile())
        return std::nullopt;
    const auto bytes = readPresetFile (file);
    if (! bytes)
        return std::nullopt;
    return readThemeLibraryText (*bytes);
}

bool loadBundledThemes (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return false;
    auto library = readThemeLibraryText (std::string_view (static_cast<const char*> (data), size));
    if (! library)
        return false;
    // Replaced only after a successful parse, so a failed load leaves the earlier bundled library
    // in place.
    libraryState().bundled = std::move (library);
    return true;
}

// Returns a copy: changes to it do not reach the shared state, and each call copies the whole
// library. Empty until loadBundledThemes has succeeded.
std::optional<ThemeLibrary> getBundledThemes() { return libraryState().bundled; }

void resetBundledThemesForTesting() { libraryState().bundled.reset(); }

juce::String bundledThemesText()
{
    return juce::String::fromUTF8 (QelThemeData::themes_json, QelThemeData::themes_jsonSize);
}

void setUserThemesFile (const juce::File& file) { libraryState().userFile = file; }

juce::File getUserThemesFile() { return libraryState().userFile; }

// A member set to null counts as absent, and so does any member of a value that is not an object.
// The readers rely on this to give null the same defaults as a missing member.
bool hasJsonMember (const juce::var& object, const juce::Identifier& member)
{
    auto* dyn = object.getDynamicObject();
    return dyn != nullptr && dyn->hasProperty (member) && ! dyn->getProperty (member).isVoid();
}

// Lenient on purpose of reading: the text "3" counts as 3 and true as 1. Text without a number and
// values of other types give 0, so callers test for presence first when 0 must not stand for
// "missing".
double jsonNumber (const juce::var& value)
{
    if (value.isString())
        return value.toString().getDoubleValue();
    if (value.isBool())
        return (bool) value ? 1.0 : 0.0;
    if (value.isInt() || value.isInt64() || value.isDouble())
        return (double) value;
    return 0.0;
}

// Accepts six digits as an opaque RGB colour or eight as ARGB with alpha first, each with an
// optional '#'. "#1A2B3C" gives 0xff1a2b3c and "80FF0000" a half-transparent red. Other lengths
// give transparent, which the theme conversion takes as "not a colour".
juce::Colour parseHexColour (const juce::String& text)
{
    auto digits = text.trim();
    if (digits.startsWithChar ('#'))
        digits = digits.substring (1);
    if (digits.length() == 6)
        return juce::Colour ((juce::uint32) digits.getHexValue32() | 0xff000000u);
    if (digits.length() == 8)
        return juce::Colour ((juce::uint32) digits.getHexValue32());
    return juce::Colour (0x00000000u);
}

// The reverse of parseHexColour: an opaque colour is shortened to six digits, since reading
// restores the full alpha. Any other alpha needs all eight.
juce::String colourToHex (juce::Colour colour)
{
    return colour.getAlpha() == 0xff ? juce::String::formatted ("%06X", (unsigned) (colour.getARGB() & 0xffffffu))
                                     : juce::String::formatted ("%08X", (unsigned) colour.getARGB());
}

juce::Colour readColourProperty (const juce::var& object, const juce::Identifier& member, juce::Colour fallback)
{
    auto* dyn = object.getDynamicObject();
    if (dyn == nullptr || ! dyn->hasProperty (member))
        return fallback;
    const auto& value = dyn->getProperty (member);
    if (value.isVoid())
        return fallback;
    auto digits = value.toString().trim();
    if (digits.startsWithChar ('#'))
        digits = digits.substring (1);
    // The length is checked here as well because parseHexColour would answer transparent for a
    // wrong one, and the fallback would be lost. Eight digits with alpha 00 do pass, so a colour
    // can be made transparent deliberately.
    if (digits.length() != 6 && digits.length() != 8)
        return fallback;
    return parseHexColour (value.toString());
}

juce::var paletteToJson (const ThemePalette& palette)
{
    juce::Array<juce::var> slots;
    for (const auto& slot : palette)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("name", slot.name);
        object->setProperty ("dark", colourToHex (slot.dark));
        object->setProperty ("base", colourToHex (slot.base));
        object->setProperty ("light", colourToHex (slot.light));
        // The var takes shared ownership of the new object, so nothing has to delete it.
        slots.add (juce::var (object));
    }
    return slots;
}

juce::var assignmentsToJson (const TokenAssignmentMap& assignments)
{
    auto* object = new juce::DynamicObject();
    for (const auto& [token, assignment] : assignments) // std::map: byte-wise ascending
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("slot", (int) assignment.slot);
        entry->setProperty ("variant", variantName (assignment.variant));
        // An alpha close to 1 is left out, and readAssignments takes a missing one as 1. A value
        // such as 0.9995 therefore comes back as exactly 1.
        if (assignment.alpha < 0.999f)
            entry->setProperty ("alpha", (double) assignment.alpha);
        object->setProperty (juce::Identifier (juce::String (token)), juce::var (entry));
    }
    return juce::var (object);
}

juce::String themeLibraryToText (const ThemeLibrary& library)
{
    auto* top = new juce::DynamicObject();
    // Made at once so that the object has an owner while it is being filled; top stays valid as
    // long as root does.
    juce::var root (top);
    // Written as 6 whatever library.version says, because themes in memory are already in the
    // palette and assignment form, even those converted from older files.
    top->setProperty ("version", 6);
    top->setProperty ("defaultTheme", library.defaultTheme);

    juce::Array<juce::var> themes;
    // themeList decides the order in the file. An entry without a theme in themesById is left out.
    for (const auto& info : library.themeList)
    {
        auto it = library.themesById.find (info.id);
        if (it == library.themesById.end())
            continue;
        const auto& theme = it->second;
        auto* object = new juce::DynamicObject();
        object->setProperty ("id", info.id);
        object->setProperty ("name", firstNonEmpty (theme.name, info.name));
        object->setProperty ("description", firstNonEmpty (theme.description, info.description));
        object->setProperty ("inspiration", firstNonEmpty (theme.inspiration, info.inspiration));
        object->setProperty ("palette", paletteToJson (theme.palette));
        object->setProperty ("assignments", assignmentsToJson (theme.assignments));
        themes.add (juce::var (object));
    }
    // Setting the property copies the array, so it has to wait until the loop has added the last
    // theme.
    top->setProperty ("themes", themes);

    juce::String text;
    writeValue (text, root, 0);
    return text + crlf;
}

bool writeThemeLibrary (const ThemeLibrary& library, const juce::File& file)
{
    if (file == juce::File())
        return false;
    file.getParentDirectory().createDirectory();
    // Held in a local because the call below gets only a pointer to its bytes and their count. The
    // count leaves out the terminating zero.
    const auto text = themeLibraryToText (library);
    return platform::replaceFileAtomically (file, { text.toRawUTF8(), text.getNumBytesAsUTF8() });
}

// Wraps one theme in a library of its own, with that theme as the default, so the file can be read
// back through readThemesFile like any other. An empty id is refused because parseThemeLibrary
// would skip such a theme.
bool exportTheme (const Theme& theme, const juce::File& file)
{
    if (theme.id.isEmpty())
        return false;
    ThemeLibrary library;
    library.version = 6;
    library.defaultTheme = theme.id;
    library.themeList.push_back (ThemeInfo::of (theme));
    library.themesById.emplace (theme.id, theme);
    library.coloursById.emplace (theme.id, deriveLegacyColourSet (theme));
    return writeThemeLibrary (library, file);
}
} // namespace qel

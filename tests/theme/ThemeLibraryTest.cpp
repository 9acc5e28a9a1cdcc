/*
 * Checks how theme libraries are read from JSON, repaired, rejected and written back. Text reaches
 * the reader by two roads: parse() hands an already parsed value to parseThemeLibrary, while
 * readThemesFile, readThemeLibraryText and loadBundledThemes take raw text or bytes and also have
 * to refuse input the JSON parser cannot take. A result holds an ordered themeList and an id-keyed
 * themesById, and several tests depend on the two differing. Tests that touch files run in a
 * ThemeLibraryFiles fixture under a per-test root. The writer is checked by exact text or bytes,
 * so a change of spacing, line endings or number format shows up here.
 */
#include "theme/ThemeLibrary.h"
#include "theme/ThemeTokens.h"

#include "support/TestPlatform.h"

#include <gtest/gtest.h>

#include <set>

using namespace qel;

namespace
{
// Goes straight to the toolkit's parser, without the raw-text check that readThemeLibraryText
// makes, so deeply nested or malformed input belongs in the tests that use the other readers.
std::optional<ThemeLibrary> parse (const juce::String& json) { return parseThemeLibrary (juce::JSON::parse (json)); }

// A version-6 library with one theme; `theme` holds the members after "id".
juce::String library (const juce::String& theme, const juce::String& id = "t")
{
    // The comma is added only when members follow: library ("") gives {"version": 6, "themes":
    // [{"id": "t"}]}, which is still valid JSON. The id and members are pasted in unescaped, so
    // callers must pass text that is already JSON.
    return R"({"version": 6, "themes": [{"id": ")" + id + "\"" + (theme.isEmpty() ? "" : ", " + theme) + "}]}";
}

// Returns a copy, so the theme outlives the temporary library passed in. The EXPECT checks record
// a failure without stopping the function, so the argument must hold a library with a theme in it.
Theme only (const std::optional<ThemeLibrary>& lib)
{
    EXPECT_TRUE (lib.has_value());
    EXPECT_EQ (lib->themesById.size(), 1u);
    return lib->themesById.begin()->second;
}

// Long enough to raise no padding warning, which leaves a test's warning list to the assignments
// alone.
const char* fullPalette = R"("palette": [{"name":"A","base":"102030"},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{}])";

struct ThemeLibraryFiles : ::testing::Test
{
    // Constructed anew for each test, so files written by one test are not found by the next.
    platform::ScopedTestPlatform platform;
    // Names the folder without creating it. Tests that put down raw text create it first; tests of
    // the writer leave that to the writer.
    juce::File folder() const { return platform.root().getChildFile ("themes"); }
};

juce::File fixture (const char* name) { return juce::File (QEL_TEST_FIXTURES).getChildFile (name); }

// Reads without decoding, and passes the size explicitly so that zero bytes and broken UTF-8
// arrive unchanged.
std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return std::string (static_cast<const char*> (data.getData()), data.getSize());
}

// The texts that crashed or overflowed the reader when it was fuzzed.
const char* const hostileFixtures[] = {
    "theme-single-quote-hides-nesting.json", // a quote inside a single-quoted text hid deep nesting
    "theme-malformed-utf8-tail.json",        // read past the end of a malformed UTF-8 tail
    "theme-19-digit-integer.json",           // signed overflow reading the number
    "theme-long-exponent.json",              // signed overflow reading the exponent
};
} // namespace

TEST (ThemeLibraryBuiltIn, EightReadableDistinctThemesWithEveryToken)
{
    const auto lib = parse (bundledThemesText());
    ASSERT_TRUE (lib.has_value());
    EXPECT_EQ (lib->version, 6);
    EXPECT_EQ (lib->defaultTheme, "natural");

    const char* ids[] = { "natural", "modern_lab", "subway_map", "sk8", "taco_hell", "granny", "pastel_splash", "juicy" };
    const char* names[] = { "Natural", "Modern Lab", "Subway Map", "Sk8", "Taco Hell", "Granny", "Pastel Splash", "Juicy" };
    ASSERT_EQ (lib->themeList.size(), 8u);
    // Collects the window colours; a set drops duplicates, so its final size of eight proves that
    // no two themes share one.
    std::set<juce::uint32> windows;
    for (size_t i = 0; i < 8; ++i)
    {
        const auto& info = lib->themeList[i];
        EXPECT_EQ (info.id, ids[i]);
        EXPECT_EQ (info.name, names[i]);
        EXPECT_TRUE (info.description.endsWithChar ('.')) << info.id;
        EXPECT_TRUE (info.inspiration.isNotEmpty()) << info.id;

        const auto& theme = lib->themesById.at (info.id);
        // The streamed front() is evaluated only when the check fails, which is when the list has
        // an entry; an empty list is never asked for its front.
        EXPECT_TRUE (theme.warnings.empty()) << info.id << ": " << theme.warnings.front();
        // Exact rather than a minimum: adding or removing a token means changing the shipped
        // library and this count together.
        EXPECT_EQ (theme.assignments.size(), 112u) << info.id;
        int alphas = 0;
        for (const auto& [token, a] : theme.assignments)
            alphas += a.alpha < 1.0f ? 1 : 0;
        // Counts the see-through assignments, so an alpha that was lost or clamped to 1 while
        // reading changes the total.
        EXPECT_EQ (alphas, info.id == "modern_lab" ? 6 : 5) << info.id;

        std::set<juce::String> slotNames;
        for (const auto& slot : theme.palette)
        {
            EXPECT_TRUE (slot.dark.isOpaque() && slot.base.isOpaque() && slot.light.isOpaque()) << info.id;
            slotNames.insert (slot.name);
        }
        // Sixteen distinct names also means sixteen slots, none of them sharing a name or left
        // with the same placeholder.
        EXPECT_EQ (slotNames.size(), 16u) << info.id;

        auto colour = [&theme] (const char* token) { return ThemeTokens::resolveToken (theme, token); };
        // 4.5 is the WCAG AA minimum contrast for normal-sized text. Main text must reach it on
        // all three surfaces it can lie on.
        for (const char* surface : { "surface.window", "surface.card", "surface.elevated" })
            EXPECT_GE (contrastRatio (colour ("text.primary"), colour (surface)), 4.5f) << info.id << " " << surface;
        EXPECT_GE (contrastRatio (colour ("text.onActive"), colour ("control.active")), 4.5f) << info.id;
        windows.insert (colour ("surface.window").getARGB());
    }
    EXPECT_EQ (windows.size(), 8u);

    // "natural" as shipped: a few of its bindings.
    const auto& natural = lib->themesById.at ("natural");
    // Slots count from zero, so this is the eighth.
    EXPECT_EQ (natural.palette[7].name, "Teal");
    EXPECT_EQ (natural.palette[7].base.getARGB(), 0xff10a5b4u);
    EXPECT_EQ (ThemeTokens::resolveToken (natural, "surface.window").getARGB(), 0xffe8decdu);
    EXPECT_EQ (ThemeTokens::resolveToken (natural, "text.primary").getARGB(), 0xff080a0eu);
    // An exact float comparison: the digits in the JSON have to read back to this very value, not
    // merely to one near it.
    EXPECT_EQ (natural.assignments.at ("surface.overlay").alpha, 0.721568644046783f);
}

TEST (ThemeLibraryBuiltIn, ShippedTextIsExactlyWhatTheWriterProduces)
{
    const auto text = bundledThemesText();
    EXPECT_FALSE (text.containsChar ('\t'));
    EXPECT_TRUE (text.contains ("\r\n"));
    // With the CRLF pairs taken out, a line feed that remains would be a bare one, so this rules
    // out mixed line endings.
    EXPECT_EQ (text.replace ("\r\n", "").containsChar ('\n'), false);
    // Reading and writing must reproduce the text character for character. A hand edit of the
    // shipped library therefore has to follow the writer's own spacing, digits and hex case.
    EXPECT_EQ (themeLibraryToText (*parse (text)), text);
}

TEST (ThemeLibraryReader, RejectsTextsThatAreNotUsableLibraries)
{
    // The rows go from text that is no JSON object, through versions that are not the whole number
    // 6, to libraries without a usable theme. 6.5 is refused, not cut down to 6. In the row before
    // last no entry has a non-empty id, which leaves nothing to load and counts the same as an
    // empty list.
    const char* rejected[] = {
        "",
        "not json",
        "[1, 2]",
        R"({"version": 1.9, "themes": [{"id": "a"}]})",
        R"({"version": 6.5, "themes": [{"id": "a"}]})",
        R"({"version": "six", "themes": [{"id": "a"}]})",
        R"({"version": 7, "themes": [{"id": "a"}]})",
        R"({"version": 6})",
        R"({"version": 6, "themes": {"id": "a"}})",
        R"({"version": 6, "defaultTheme": "a", "themes": [{"name": "A"}, {"id": ""}, 3]})",
        R"({"version": 6, "themes": []})",
    };
    for (const char* text : rejected)
        EXPECT_FALSE (parse (text).has_value()) << text;

    // The version goes by value, not by JSON type: the text "6" and the number 6.0 both pass,
    // while "six" above does not.
    EXPECT_TRUE (parse (R"({"version": "6", "themes": [{"id": "a"}]})").has_value());
    EXPECT_EQ (parse (R"({"version": 6.0, "themes": [{"id": "a"}]})")->version, 6);
}

TEST (ThemeLibraryReader, ThemeTextsAndDefaults)
{
    const auto lib = parse (R"({"version": 6, "themes": [{"id": "x"}, {"id": "y", "name": "", "description": 5}]})");
    ASSERT_TRUE (lib.has_value());
    // The default id is filled in even though this library has no theme called "natural", so a
    // reader of defaultTheme cannot assume that it is a key of themesById.
    EXPECT_EQ (lib->defaultTheme, "natural");
    // A missing name takes the id, but a name that is present and empty stays empty, as the next
    // line shows.
    EXPECT_EQ (lib->themeList[0].name, "x");
    EXPECT_EQ (lib->themeList[1].name, "");
    // A number where text is expected is converted, not dropped.
    EXPECT_EQ (lib->themeList[1].description, "5");
    EXPECT_EQ (lib->coloursById.size(), 2u);
}

TEST (ThemeLibraryReader, PaletteWarningsAndPadding)
{
    // A short palette is padded and the warning gives the count found. An empty array is a palette
    // of 0 slots, whereas an absent one or one of the wrong type counts as missing. Slots beyond
    // the sixteenth raise no warning.
    struct Case
    {
        juce::String members;
        std::vector<juce::String> warnings;
    } cases[] = {
        { R"("palette": [{}, {}, {}])", { "theme 't': palette has 3 slots; padded" } },
        { R"("palette": [])", { "theme 't': palette has 0 slots; padded" } },
        { "", { "theme 't': palette missing; default palette used" } },
        { R"("palette": "red")", { "theme 't': palette missing; default palette used" } },
        { R"("palette": [{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{}])", {} },
    };
    for (const auto& k : cases)
        EXPECT_EQ (only (parse (library (k.members))).warnings, k.warnings) << k.members;

    const auto defaults = defaultPalette();
    // Three entries are given, so positions 0 to 2 come from the text where it is usable and
    // positions 3 to 15 come from the default palette at the same index.
    const auto padded = only (parse (library (R"("palette": [7, {"base": "#a0b0c0", "dark": "12345"}, {"name": "Sky"}])")));
    EXPECT_EQ (padded.palette[0], defaults[0]); // a number keeps the default slot
    EXPECT_EQ (padded.palette[1].name, "Slot"); // an object without a name
    EXPECT_EQ (padded.palette[1].base.getARGB(), 0xffa0b0c0u);
    EXPECT_EQ (padded.palette[1].dark, defaults[1].dark); // five digits keep the fallback
    EXPECT_EQ (padded.palette[2].name, "Sky");
    EXPECT_EQ (padded.palette[15], defaults[15]);
}

TEST (ThemeLibraryReader, AssignmentWarningsAndClamping)
{
    // Holds one token for each way an assignment can be odd: unknown name, slot out of range or
    // absent, wrong variant, wrong type, and alpha outside 0 to 1.
    const auto theme = only (parse (library (juce::String (fullPalette) + R"(, "assignments": {
        "no.such": {"slot": 1},
        "surface.window": {"slot": 15.9, "variant": "Light"},
        "surface.card": {"slot": 16},
        "surface.elevated": {"slot": -0.5},
        "text.primary": {"variant": "dark"},
        "text.dim": {"slot": 2, "variant": "light "},
        "text.link": "6",
        "accent.major": {"slot": "4", "alpha": 1.5},
        "accent.minor": {"slot": 3, "alpha": -2},
        "accent.neutral": {"slot": true, "alpha": "0.25"}
    })")));

    // The vectors are compared whole, so the order counts too: warnings follow the order of the
    // tokens in the text. "text.link" adds none, although it is dropped.
    const std::vector<juce::String> expected {
        "theme 't': unknown token 'no.such' in assignments; skipped",
        "theme 't': token 'surface.card' slot out of range; default used",
        "theme 't': token 'surface.elevated' slot out of range; default used",
        "theme 't': token 'text.primary' slot out of range; default used",
        "theme 't': token 'text.dim' has unknown variant 'light '; base used",
    };
    EXPECT_EQ (theme.warnings, expected);

    const auto& a = theme.assignments;
    // 15.9 is cut to 15 and so stays in range, while -0.5 above is refused instead of being cut to
    // 0. "Light" shows that the variant's case does not matter.
    EXPECT_EQ (a.at ("surface.window"), (TokenAssignment { 15, PaletteVariant::light, 1.0f }));
    // A refused assignment is left out of the map altogether, so code that reads assignments must
    // cope with absent tokens.
    EXPECT_EQ (a.count ("surface.card") + a.count ("surface.elevated") + a.count ("text.primary") + a.count ("text.link"), 0u);
    // A bad variant costs only the variant: slot 2 is kept. The trailing space in "light " is
    // enough to spoil the match.
    EXPECT_EQ (a.at ("text.dim"), (TokenAssignment { 2, PaletteVariant::base, 1.0f }));
    // The slot given as text is converted to 4, and alpha 1.5 is clamped to 1. Below, -2 is
    // clamped to 0.
    EXPECT_EQ (a.at ("accent.major"), (TokenAssignment { 4, PaletteVariant::base, 1.0f }));
    EXPECT_EQ (a.at ("accent.minor").alpha, 0.0f);
    // true converts to slot 1, and the text "0.25" converts to a number.
    EXPECT_EQ (a.at ("accent.neutral"), (TokenAssignment { 1, PaletteVariant::base, 0.25f }));
}

TEST (ThemeLibraryReader, RepeatedIdsKeepTheFirstThemeButListEveryEntry)
{
    // Both entries go into the list, but the map takes an id once, so the second theme's content
    // is not kept.
    const auto lib = parse (R"({"version": 6, "themes": [
        {"id": "d", "name": "First", "palette": [{"base": "111111"}]},
        {"id": "d", "name": "Second", "palette": [{"base": "222222"}]}]})");
    ASSERT_TRUE (lib.has_value());
    EXPECT_EQ (lib->themeList.size(), 2u);
    EXPECT_EQ (lib->themesById.at ("d").name, "First");

    // Written back, the first theme's colours appear twice.
    const auto text = themeLibraryToText (*lib);
    // Different first and last positions mean the colour occurs at least twice: the writer follows
    // the list and looks up each id in the map, and both entries lead to the first theme.
    EXPECT_NE (text.indexOf ("\"111111\""), text.lastIndexOf ("\"111111\""));
    EXPECT_FALSE (text.contains ("222222"));
}

TEST (ThemeLibraryColours, HexTextForms)
{
    // Six digits are taken as opaque; eight carry the alpha first, so 80112233 has alpha 0x80. A
    // leading #, outer spaces and lower case are accepted. Any other length tried here, 5 or 7
    // digits or none, gives transparent black.
    struct Case
    {
        const char* text;
        juce::uint32 expected;
    } cases[] = {
        { "10a5b4", 0xff10a5b4 },
        { "#10a5b4", 0xff10a5b4 },
        { "10A5B4", 0xff10a5b4 },
        { " 10A5B4 ", 0xff10a5b4 },
        { "80112233", 0x80112233 },
        { "12345", 0 },
        { "", 0 },
        { "#", 0 },
        { "1234567", 0 },
    };
    for (const auto& k : cases)
        EXPECT_EQ (parseHexColour (k.text).getARGB(), k.expected) << k.text;

    // The alpha digits are left out when the colour is opaque, which is why reading six digits has
    // to supply ff.
    EXPECT_EQ (colourToHex (juce::Colour (0xff10a5b4)), "10A5B4");
    EXPECT_EQ (colourToHex (juce::Colour (0x80112233)), "80112233");
    // Full transparency keeps all eight digits; cut to "000000" it would read back as opaque
    // black.
    EXPECT_EQ (colourToHex (juce::Colour (0x00000000)), "00000000");
}

TEST_F (ThemeLibraryFiles, WriteReadWriteIsByteIdentical)
{
    auto lib = *parse (bundledThemesText());
    auto& theme = lib.themesById.at ("sk8");
    // These edits aim at what text can lose: a fraction without a short decimal form, an alpha
    // just under 1, a colour that needs eight digits, and a name with a non-ASCII sign and quotes
    // to escape.
    theme.assignments["accent.major"].alpha = 0.3333333f;
    theme.assignments["accent.minor"].alpha = 0.9995f;
    theme.palette[3].base = juce::Colour (0x40ff0000);
    theme.name = juce::String::fromUTF8 ("Sk8 \xe2\x99\xaf \"quoted\"");

    const auto first = folder().getChildFile ("deep/er/first.json"); // the folders do not exist yet
    const auto second = folder().getChildFile ("second.json");
    ASSERT_TRUE (writeThemeLibrary (lib, first));
    const auto back = readThemesFile (first);
    ASSERT_TRUE (back.has_value());
    // The second file is written from what was read, not from lib, so a loss on the way in or out
    // would have to repeat itself exactly to go unseen.
    ASSERT_TRUE (writeThemeLibrary (*back, second));

    juce::MemoryBlock a, b;
    first.loadFileAsData (a);
    second.loadFileAsData (b);
    EXPECT_EQ (a, b);

    const auto& again = back->themesById.at ("sk8");
    // The new name was set in themesById alone, and themeList still had the old one, so the writer
    // must take names from the theme itself.
    EXPECT_EQ (again.name, theme.name);
    EXPECT_EQ (again.palette[3].base.getARGB(), 0x40ff0000u);
    EXPECT_EQ (again.assignments.at ("accent.major").alpha, 0.3333333f);
    EXPECT_EQ (again.assignments.at ("accent.minor").alpha, 1.0f); // 0.999 and up is left out
    EXPECT_FALSE (first.loadFileAsString().contains ("0.9995"));
    // Looks for temporary files that a finished write should not leave beside its target.
    EXPECT_FALSE (folder().getChildFile ("deep/er").findChildFiles (juce::File::findFiles, false, "*.tmp*").size() > 0);
}

TEST_F (ThemeLibraryFiles, WriterLeavesOutUnlistedThemesAndWritesEmptyLists)
{
    ThemeLibrary lib;
    // Listed, but with no theme of that id in themesById, so the writer has nothing to write for
    // it.
    lib.themeList.push_back ({ "ghost", "Ghost", "", "" });
    const auto file = folder().getChildFile ("empty.json");
    ASSERT_TRUE (writeThemeLibrary (lib, file));
    // Pins the whole layout: CRLF line ends, two-space indent, an empty list on one line, and a
    // line end after the last brace.
    EXPECT_EQ (file.loadFileAsString(), "{\r\n  \"version\": 6,\r\n  \"defaultTheme\": \"natural\",\r\n  \"themes\": []\r\n}\r\n");
}

TEST_F (ThemeLibraryFiles, ExportWritesOneThemeAndRefusesAnEmptyId)
{
    auto theme = parse (bundledThemesText())->themesById.at ("juicy");
    const auto file = folder().getChildFile ("qel-theme.json");
    ASSERT_TRUE (exportTheme (theme, file));
    const auto back = readThemesFile (file);
    ASSERT_TRUE (back.has_value());
    // The exported theme is made the default of its own small library, so that the default id
    // names a theme the file contains.
    EXPECT_EQ (back->defaultTheme, "juicy");
    ASSERT_EQ (back->themeList.size(), 1u);
    EXPECT_EQ (back->themesById.at ("juicy").assignments, theme.assignments);
    // The derived colours must match those worked out from the theme in memory, which checks that
    // nothing they depend on was lost.
    EXPECT_EQ (back->coloursById.at ("juicy"), deriveLegacyColourSet (theme));

    theme.id = "";
    const auto unnamed = folder().getChildFile ("unnamed.json");
    EXPECT_FALSE (exportTheme (theme, unnamed));
    // The refusal comes before the file is made, so not even an empty one is left.
    EXPECT_FALSE (unnamed.exists());
}

TEST_F (ThemeLibraryFiles, MissingFilesAndNonJsonReadAsNothing)
{
    EXPECT_FALSE (readThemesFile ({}).has_value());
    EXPECT_FALSE (readThemesFile (folder().getChildFile ("absent.json")).has_value());
    const auto junk = folder().getChildFile ("junk.json");
    folder().createDirectory();
    junk.replaceWithText ("{ not json");
    EXPECT_FALSE (readThemesFile (junk).has_value());
}

TEST_F (ThemeLibraryFiles, DeeplyNestedTextIsRefusedWithoutExhaustingTheStack)
{
    // Far deeper than any library nests (five levels); parsing it recursively would crash.
    const int depth = 200000;
    const auto nested = juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth);
    const auto text = library ("\"palette\": " + nested);
    const auto file = folder().getChildFile ("nested.json");
    folder().createDirectory();
    ASSERT_TRUE (file.replaceWithText (text));
    EXPECT_FALSE (readThemesFile (file).has_value());
    // The bundled loader takes bytes and a length instead of a file, so the depth limit has to
    // hold on that road too.
    EXPECT_FALSE (loadBundledThemes (text.toRawUTF8(), text.getNumBytesAsUTF8()));

    // Brackets inside texts are not nesting.
    const auto quoted = library ("\"name\": \"" + juce::String::repeatedString ("[{", 1000) + "\"");
    ASSERT_TRUE (file.replaceWithText (quoted));
    const auto lib = readThemesFile (file);
    ASSERT_TRUE (lib.has_value());
    EXPECT_EQ (lib->themeList.front().name, juce::String::repeatedString ("[{", 1000));
}

TEST_F (ThemeLibraryFiles, TextsThatBrokeTheReaderAreRefusedWithoutHarm)
{
    for (const char* name : hostileFixtures)
    {
        const auto bytes = bytesOf (fixture (name));
        // Without this, an absent or unreadable fixture would be refused for being empty and the
        // checks below would pass for the wrong reason.
        ASSERT_FALSE (bytes.empty()) << name;
        EXPECT_FALSE (readThemesFile (fixture (name)).has_value()) << name;
        EXPECT_FALSE (loadBundledThemes (bytes.data(), bytes.size())) << name;
        EXPECT_FALSE (readThemeLibraryText (bytes).has_value()) << name;
    }
}

// The check before the toolkit's parser reads quotes and numbers as that parser does, so it
// refuses only what would harm it.
TEST (ThemeLibraryReader, QuotesAndNumbersAreCheckedAsTheToolkitParserReadsThem)
{
    // A hundred levels is enough to be refused as structure, so the same string shows in the rows
    // below whether the check took it for text or for nesting.
    const auto deep = std::string (100, '[') + std::string (100, ']');
    struct Row
    {
        const char* name;
        std::string theme; // members after "id"
        bool readable;
    };
    // The quote rows turn on which mark opened the text: in 'a"b' the double quote is an ordinary
    // character, so the brackets that follow are real nesting. The number rows count digits, not
    // value: 18 before the point pass and 19 do not, even where the value would fit in 64 bits.
    // Digits after the point are not limited here, and an exponent may have four digits but not
    // five.
    const Row table[] = {
        { "single-quoted text holding brackets", "\"name\": '" + deep + "'", true },
        { "double quote inside a single-quoted text", "\"name\": 'a\"b', \"palette\": " + deep, false },
        { "single quote inside a double-quoted text", "\"name\": \"a'b\", \"palette\": " + deep, false },
        { "escaped quote inside a text", "\"name\": \"a\\\"" + deep + "\"", true },
        { "escaped single quote inside a single-quoted text", "\"name\": 'a\\'" + deep + "'", true },
        { "18-digit number", "\"description\": 123456789012345678", true },
        { "19-digit number", "\"description\": 1234567890123456789", false },
        { "19-digit negative number", "\"description\": -1234567890123456789", false },
        { "19 digits before a point", "\"description\": 1234567890123456789.5", false },
        { "long fraction", "\"description\": 0.12345678901234567890123456789", true },
        { "four exponent digits", "\"description\": 1e-1234", true },
        { "five exponent digits", "\"description\": 1E+12345", false },
        { "digits inside a text", "\"name\": \"1234567890123456789012345\"", true },
        { "minus before a space and a digit", "\"description\": - 5", true },
        { "minus before no digit", "\"description\": -x12345678901234567", false },
    };
    for (const auto& row : table)
    {
        const auto text = "{\"version\": 6, \"themes\": [{\"id\": \"t\", " + row.theme + "}]}";
        EXPECT_EQ (readThemeLibraryText (text).has_value(), row.readable) << row.name;
    }
    // Being readable is not enough: the brackets must also come through unchanged as the name.
    const auto lib = readThemeLibraryText ("{\"version\": 6, \"themes\": [{\"id\": \"t\", \"name\": '" + deep + "'}]}");
    ASSERT_TRUE (lib.has_value());
    EXPECT_EQ (lib->themeList.front().name, juce::String (deep));
}

// One bad byte used to make the whole file read as an 8-bit code page.
TEST_F (ThemeLibraryFiles, MalformedBytesAreReplacedAndGoodTextSurvivesWritingAndReading)
{
    const auto first = folder().getChildFile ("first.json");
    folder().createDirectory();
    // Starts with a UTF-8 byte order mark. The name is valid UTF-8; the description has a lone
    // lead byte, and the inspiration ends after two bytes of a three-byte character.
    const std::string text = "\xef\xbb\xbf{\"version\": 6, \"themes\": [{\"id\": \"t\", \"name\": \"Caf\xc3\xa9 \xe2\x99\xaf\", "
                             "\"description\": \"x\xf4y\", \"inspiration\": \"\xe2\x99\"}]}";
    // Written as raw bytes, since going through juce::String could alter the broken sequences
    // before the reader sees them.
    ASSERT_TRUE (first.replaceWithData (text.data(), text.size()));
    const auto lib = readThemesFile (first);
    ASSERT_TRUE (lib.has_value());
    EXPECT_EQ (lib->themeList.front().name, juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x99\xaf"));
    EXPECT_EQ (lib->themeList.front().description, juce::String::fromUTF8 ("x\xef\xbf\xbdy"));
    // The two bytes of the cut-off character become one replacement character, not two.
    EXPECT_EQ (lib->themeList.front().inspiration, juce::String::fromUTF8 ("\xef\xbf\xbd"));

    const auto second = folder().getChildFile ("second.json");
    const auto third = folder().getChildFile ("third.json");
    ASSERT_TRUE (writeThemeLibrary (*lib, second));
    const auto back = readThemesFile (second);
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (back->themeList.front().name, lib->themeList.front().name);
    ASSERT_TRUE (writeThemeLibrary (*back, third));
    // Replacement happens once, on the first read. From then on the text is valid, so further
    // rounds of reading and writing leave the bytes alone.
    EXPECT_EQ (bytesOf (third), bytesOf (second));
}

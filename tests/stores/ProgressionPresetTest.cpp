/*
 * Checks how progression presets become JSON text and are read back, how files of them are
 * imported, exported and saved, and that the built-in list equals a stored copy. The field tests
 * go through read(), which expects the parse to succeed and hands back the result, while round
 * trips use samplePreset(), which holds values away from the defaults. The TEST_F cases work on
 * disk through the StoresTest fixture, and the one that lists user presets needs to start with
 * none saved. A failed text parse must leave the caller's object as it was.
 */
#include "StoresFixture.h"
#include "stores/FactoryProgressionPresets.h"
#include "stores/JsonValue.h"
#include "stores/PresetFile.h"
#include "stores/ProgressionPreset.h"

#include <gtest/gtest.h>

using namespace qel;
using qel::test::StoresTest;

namespace
{
ProgressionPreset read (const std::string& text)
{
    ProgressionPreset p;
    // A name the default preset does not have. Comparing read ("{}") with a default preset
    // therefore holds only if a successful parse also resets fields that the text leaves out.
    p.name = "untouched";
    EXPECT_TRUE (parseProgressionPresetText (text, p)) << text;
    return p;
}

juce::File fixture (const char* name) { return juce::File (QEL_TEST_FIXTURES).getChildFile (name); }

ProgressionPreset samplePreset()
{
    ProgressionPreset p;
    // Quotes and a backslash need escaping in JSON, and the name also holds a two-byte and a
    // three-byte UTF-8 character, so a round trip covers both escapes and encoding.
    p.name = "Say \"hi\" \\ to Bj\xc3\xb6rk \xe6\x97\xa5";
    p.key = "Eb";
    p.scale = "Dorian";
    p.sevenths = true;
    p.surface = 0;
    p.cells[0] = ProgressionCell ("Eb", "m7", "i");
    p.cells[0].rotation = -2;
    p.cells[0].base_octave = 5;
    p.cells[0].voicing_idx = 3;
    p.cells[0].saved = true;
    p.cells[5] = ProgressionCell ("F#", "7#9", "V/\"x\"");
    p.cells[5].locked = true;
    return p;
}
} // namespace

TEST (ProgressionPreset, AnEmptyObjectReadsAsTheDefaults)
{
    const auto p = read ("{}");
    EXPECT_EQ (p, ProgressionPreset());
    EXPECT_EQ (p.surface, 1);
    EXPECT_EQ (p.key, "C");
    EXPECT_EQ (p.scale, "Major");
    EXPECT_EQ (p.cells[16].quality, "M");
    EXPECT_EQ (p.cells[16].base_octave, 3);

    // An array, a bare number, empty text and an object with something after it are refused, and
    // the output keeps its old contents.
    for (const char* text : { "[]", "3", "", "{} []" })
    {
        ProgressionPreset untouched;
        untouched.name = "untouched";
        EXPECT_FALSE (parseProgressionPresetText (text, untouched)) << text;
        EXPECT_EQ (untouched.name, "untouched");
    }
}

TEST (ProgressionPreset, FieldsReadOnlyTheirExactWordsAndClampTheCount)
{
    // Words are matched with their case: "Piano" is unknown and leaves the default 1, while
    // "piano" gives 0. An empty scale is a value of its own and does not turn into the default
    // "Major".
    EXPECT_EQ (read (R"({"surface":"Piano"})").surface, 1);
    EXPECT_EQ (read (R"({"surface":"piano"})").surface, 0);
    EXPECT_EQ (read (R"({"layout":"Roles"})").layout, 0);
    EXPECT_EQ (read (R"({"layout":"roles"})").layout, 1);
    EXPECT_EQ (read (R"({"white_count":25})").white_count, 17);
    EXPECT_EQ (read (R"({"white_count":-4})").white_count, 0);
    EXPECT_EQ (read (R"({"scale":""})").scale, "");

    std::string cells = "{\"cells\":[";
    // Twenty elements for seventeen cells, with a number at index 2. Elements 17 to 19 have no
    // cell to go into.
    for (int i = 0; i < 20; ++i)
    {
        if (i > 0)
            cells += ",";
        if (i == 2)
            cells += "5";
        else
            cells += "{\"root\":\"A\",\"rotation\":" + std::to_string (i) + "}";
    }
    cells += "]}";
    const auto p = read (cells);
    EXPECT_EQ (p.cells[1].rotation, 1);
    EXPECT_EQ (p.cells[2], ProgressionCell()) << "a number leaves its cell at the default";
    EXPECT_EQ (p.cells[3].rotation, 3) << "later elements keep their positions";
    EXPECT_EQ (p.cells[16].rotation, 16);
}

TEST (ProgressionPreset, OptionalKeysAreWrittenOnlyWhenTheyMatter)
{
    ProgressionPreset keys;
    // With layout 0 the writer leaves white_count out, so this 6 does not survive the round trip
    // and reads back as 0.
    keys.white_count = 6;
    const auto keysText = progressionPresetToJson (keys);
    EXPECT_EQ (keysText.find ("layout"), std::string::npos);
    EXPECT_EQ (keysText.find ("white_count"), std::string::npos);
    EXPECT_EQ (keysText.find ("diatonic_whites"), std::string::npos);
    EXPECT_EQ (read (keysText).white_count, 0);
    // rfind with position 0 can match just at the start, so this is a prefix test. It fixes the
    // key order, the lack of spaces and that a default cell is still written in full.
    EXPECT_EQ (keysText.rfind ("{\"version\":1,\"name\":\"\",\"factory\":false,\"surface\":\"grid\",\"key\":\"C\",\"scale\":\"Major\",\"sevenths\":false,\"cells\":[{\"root\":\"\",\"quality\":\"M\",\"rotation\":0,\"base_octave\":3,\"voicing_idx\":0,\"function_label\":\"\",\"saved\":false,\"locked\":false},", 0), 0u)
        << keysText;

    ProgressionPreset roles;
    roles.layout = 1;
    roles.white_count = 6;
    roles.follow_sevenths = true;
    const auto rolesText = progressionPresetToJson (roles);
    EXPECT_NE (rolesText.find ("\"sevenths\":false,\"layout\":\"roles\",\"white_count\":6,\"follow_sevenths\":true,\"cells\":["), std::string::npos) << rolesText;
    EXPECT_EQ (read (rolesText), roles);
}

TEST (ProgressionPreset, ListsKeepEveryPresetObjectAndDropTheRest)
{
    std::vector<ProgressionPreset> list;
    // The 42 is skipped without leaving a gap, so B moves up to index 1.
    ASSERT_TRUE (parseProgressionPresetList (R"({"presets":[{"name":"A"},42,{"name":"B"}]})", list));
    ASSERT_EQ (list.size(), 2u);
    EXPECT_EQ (list[1].name, "B");

    std::vector<ProgressionPreset> untouched (3);
    for (const char* text : { "{\"presets\":{}}", "{}", "[]", "{\"presets\":[" })
        EXPECT_FALSE (parseProgressionPresetList (text, untouched)) << text;
    EXPECT_EQ (untouched.size(), 3u);

    const std::vector<ProgressionPreset> two { samplePreset(), ProgressionPreset() };
    const auto text = progressionPresetListToJson (two);
    EXPECT_EQ (text.rfind ("{\"version\":1,\"presets\":[{\"version\":1,", 0), 0u);
    // The list still holds A and B here; equality with two shows that parsing replaces the
    // contents instead of appending.
    ASSERT_TRUE (parseProgressionPresetList (text, list));
    EXPECT_EQ (list, two);
}

TEST (ProgressionPreset, FactoryPresetsMatchTheShippedTable)
{
    const auto& factory = getFactoryProgressionPresets();
    ASSERT_EQ (factory.size(), 7u);
    EXPECT_EQ (&factory, &getFactoryProgressionPresets()) << "built once";

    const auto golden = fixture ("factory_progressions.json").loadFileAsString().toStdString();
    // loadFileAsString gives an empty string when the file cannot be read, so the test stops
    // before comparing against nothing.
    ASSERT_FALSE (golden.empty());
    // Compared as whole text: a change to a factory preset or to the writer's format, even one
    // space, needs the fixture changed with it.
    EXPECT_EQ (progressionPresetListToJson (factory), golden);

    std::vector<ProgressionPreset> parsed;
    ASSERT_TRUE (parseProgressionPresetList (golden, parsed));
    EXPECT_EQ (parsed, factory);

    EXPECT_TRUE (factory[3].sevenths);
    EXPECT_FALSE (factory[3].follow_sevenths);
    EXPECT_EQ (factory[0].scale, "");
    for (int i = 10; i < 17; ++i)
        EXPECT_TRUE (factory[0].cells[static_cast<std::size_t> (i)].root.empty());

    // More than seven colour cells: the rest are not used.
    std::vector<ProgressionCell> many (9, ProgressionCell ("C", "M", "I"));
    const auto p = makeFactoryProgressionPreset ("Many", "C", "Major", many);
    EXPECT_EQ (p.cells[16].root, "C");
    EXPECT_TRUE (p.cells[9].root.empty());
}

TEST (ProgressionPreset, HostileFilesAreReadSafelyOrRejected)
{
    ProgressionPreset p;
    EXPECT_FALSE (importProgressionPreset (fixture ("hostile_deep_nesting.qelc"), p));

    ASSERT_TRUE (importProgressionPreset (fixture ("hostile_numbers.qelc"), p));
    EXPECT_EQ (p.name, "Huge");
    // Just the range is checked, from no cells up to all seventeen.
    EXPECT_GE (p.white_count, 0);
    EXPECT_LE (p.white_count, 17);
    struct Row
    {
        int rotation, baseOctave, voicingIdx;
    };
    const Row expected[] = { { 64, 8, 0 }, { -64, 0, 63 }, { 0, 3, 0 }, { -3, 5, 1 } };
    for (std::size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (p.cells[i].rotation, expected[i].rotation) << i;
        EXPECT_EQ (p.cells[i].base_octave, expected[i].baseOctave) << i;
        EXPECT_EQ (p.cells[i].voicing_idx, expected[i].voicingIdx) << i;
    }
    EXPECT_EQ (p.cells[2], ProgressionCell()) << "root H names no note: the key stays empty";
    EXPECT_EQ (p.cells[0].root, "C");

    EXPECT_FALSE (importProgressionPreset (fixture ("no_such_file.qelc"), p));
}

// Editors that mark their UTF-8 put the byte-order mark in front; the preset is read all the same.
TEST (ProgressionPreset, AnExportWithAByteOrderMarkIsImported)
{
    ProgressionPreset p;
    ASSERT_TRUE (importProgressionPreset (fixture ("byte-order-mark.qelc"), p));
    EXPECT_EQ (p.name, "Written by an editor that marks UTF-8");
    EXPECT_EQ (p.key, "D");
    EXPECT_EQ (p.cells[0], ProgressionCell ("D", "m", ""));
}

// Gives the disk tests a suite name of their own, because GoogleTest does not allow TEST and
// TEST_F cases in one suite.
class ProgressionPresetFile : public StoresTest
{
};

TEST_F (ProgressionPresetFile, ExportThenImportGivesTheSamePreset)
{
    // The hex escape ends at the x, which is not a hex digit. A letter from a to f in its place
    // would be taken into the escape.
    const auto path = platform::tempFolder().getChildFile ("My \xc3\xa9xport.qelc");
    // Export does not create folders; the last check in this test expects false for a missing one.
    path.getParentDirectory().createDirectory();
    const auto preset = samplePreset();
    ASSERT_TRUE (exportProgressionPreset (preset, path));
    EXPECT_EQ (readText (path), progressionPresetToJson (preset)) << "exactly one preset, nothing around it";
    ProgressionPreset back;
    ASSERT_TRUE (importProgressionPreset (path, back));
    EXPECT_EQ (back, preset);

    EXPECT_FALSE (exportProgressionPreset (preset, platform::tempFolder().getChildFile ("missing/folder/x.qelc")));
}

TEST_F (ProgressionPresetFile, UserPresetsAreSavedAndListedAfterTheFactoryOnes)
{
    EXPECT_TRUE (loadUserProgressionPresets().empty());
    EXPECT_EQ (loadAllProgressionPresets().size(), 7u);
    ASSERT_TRUE (saveUserProgressionPresets ({ samplePreset() }));
    EXPECT_EQ (getProgressionsFilePath(), dataFolder().getChildFile ("progressions.json"));
    // Seven factory presets take indexes 0 to 6, so the first user preset is at 7.
    const auto all = loadAllProgressionPresets();
    ASSERT_EQ (all.size(), 8u);
    EXPECT_EQ (all[0].name, "Default");
    EXPECT_EQ (all[7], samplePreset());
}

TEST_F (ProgressionPresetFile, AnUnreadableFileIsKeptAsideBeforeItIsOverwritten)
{
    const auto file = getProgressionsFilePath();
    const std::string damaged = "{\"version\":1,\"presets\":[{\"name\":\"Hours of work\"";
    writeText (file, damaged);
    // The cut-off file loads as an empty list, just as a missing one does. The caller cannot tell
    // them apart, so the save has to look at the old file itself before replacing it.
    EXPECT_TRUE (loadUserProgressionPresets().empty());
    ASSERT_TRUE (saveUserProgressionPresets ({ samplePreset() }));
    EXPECT_EQ (readText (presetBackupFile (file)), damaged);
    EXPECT_EQ (loadUserProgressionPresets().size(), 1u);
    ASSERT_TRUE (saveUserProgressionPresets ({}));
    EXPECT_EQ (dataFolder().getNumberOfChildFiles (juce::File::findFiles, "*.bak"), 1) << "a readable file needs no backup";
}

/*
 * Checks the preferences store from first start to shutdown. loadPreferences lays the file, or a
 * save that is still waiting, over the defaults; savePreferences hands over a whole map, which is
 * written once 500 ms pass without another save, while flushPreferences and shutdownDataStores
 * write it at once. Tests of exact timing replace the system's clock by one they move by hand.
 * Whole-number doubles come back as ints, so many checks compare the kind of a value as well as
 * its number. The last tests cover controller mapping keys, the number locale and the data folder.
 */
#include "../platform/DataFolderTestServices.h"
#include "DecimalCommaLocale.h"
#include "StoresFixture.h"
#include "stores/JsonValue.h"
#include "stores/Preferences.h"
#include "stores/SynthPreset.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>

using namespace qel;
using qel::test::StoresTest;

namespace
{
juce::File preferencesFile() { return getSettingsFolder().getChildFile ("preferences.json"); }

// Reports a missing key or a wrong kind as a non-fatal failure and returns a default value, so the
// test runs on instead of ending in an exception. The kind must match exactly: asking for a double
// where the map holds the int 1 fails.
template <typename T>
T valueOf (const PreferenceMap& map, const std::string& key)
{
    const auto it = map.find (key);
    if (it == map.end())
        ADD_FAILURE() << key << " missing";
    else if (! std::holds_alternative<T> (it->second))
        ADD_FAILURE() << key << " has kind " << it->second.index();
    else
        return std::get<T> (it->second);
    return T {};
}

// Collects what the stores log, and puts the previous logger back.
struct CollectingLogger : juce::Logger
{
    CollectingLogger() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~CollectingLogger() override { juce::Logger::setCurrentLogger (previous); }
    void logMessage (const juce::String& message) override { lines.add (message); }

    juce::Logger* previous;
    juce::StringArray lines;
};

// Nanoseconds let two writes within one second be told apart. A failed stat gives -1, and two
// failures would compare equal, so the tests assert that the file exists before they take a stamp.
juce::int64 modificationTimeNs (const juce::File& file)
{
    struct stat info
    {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return -1;
    return static_cast<juce::int64> (info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}
} // namespace

class Preferences : public StoresTest
{
};

// The writer counts its 500 ms on a clock the test moves, so a write comes at the same moment
// however busy the machine is.
class PreferencesOnAClock : public Preferences
{
protected:
    // The clock member is built before this body runs and is destroyed after the destructor's
    // body, so the store lets go of the source while the clock still exists.
    PreferencesOnAClock() { setPreferencesClock (clock.source()); }
    ~PreferencesOnAClock() override { setPreferencesClock ({}); }

    // Moves the clock a millisecond at a time and wakes the writer after each, as its timer would.
    void letTimePass (int milliseconds)
    {
        // Steps of 1 ms, since one big jump would show that a write came but not at which
        // millisecond. The message loop does not run here, so real time plays no part.
        for (int i = 0; i < milliseconds; ++i)
        {
            clock.advance (1.0);
            writePreferencesIfDue();
        }
    }

    test::ManualClock clock;
};

TEST_F (Preferences, FirstStartGivesTheDefaultsAndTheFirstWriteCreatesFolderAndSortedFile)
{
    EXPECT_FALSE (dataFolder().exists());
    const auto loaded = loadPreferences();
    EXPECT_EQ (loaded.size(), 67u);
    EXPECT_EQ (loaded, preferenceDefaults());
    EXPECT_FALSE (dataFolder().exists()) << "loading creates nothing";

    struct Expected
    {
        const char* key;
        PreferenceValue value;
    };
    const Expected table[] = {
        { "_version", 1 },
        { "volume", 75 },
        { "octave_correction_speed", 0.25 },
        { "midi_input_channel", -1 },
        { "midi_virtual_port", std::string ("Qel_Chords") },
        { "midi_output_port", std::string() },
        { "lfo_b_retrigger", true },
        { "lfo_a_sync", false },
        { "lfo_b_division", 2 },
        { "progression_pad1_note", 36 },
        { "app_font", std::string ("DejaVu Sans") },
        { "osc2_level", 0.35 },
    };
    for (const auto& row : table)
        EXPECT_EQ (loaded.at (row.key), row.value) << row.key;

    savePreferences (loaded);
    flushPreferences();
    EXPECT_EQ (dataFolder().getFileName(), "Qel_Chords");
    const auto lines = juce::StringArray::fromLines (juce::String (readText (preferencesFile())));
    ASSERT_EQ (lines.size(), 67 + 3); // braces and the final line feed
    EXPECT_EQ (lines[0], "{");
    EXPECT_EQ (lines[1], "  \"_version\": 1,");
    EXPECT_EQ (lines[67], "  \"wave_shape\": 0.5");
    EXPECT_EQ (lines[68], "}");
    // Whole-number doubles come back as ints; everything else as it was.
    const auto reloaded = loadPreferences();
    // Sizes are compared here, not whole maps, since two variants are equal only when kind and
    // value agree, and the kind of a whole-number double has changed.
    EXPECT_EQ (reloaded.size(), 67u);
    EXPECT_EQ (reloaded.at ("lfo_a_rate"), PreferenceValue (1));
    EXPECT_EQ (reloaded.at ("octave_correction_speed"), PreferenceValue (0.25));
    EXPECT_EQ (reloaded.at ("audio_device"), PreferenceValue (std::string ("system_default")));
}

TEST_F (Preferences, ValuesAreWrittenAsTheFormatSaysAndReadBackWithTheirKinds)
{
    struct Row
    {
        const char* key;
        PreferenceValue saved;
        const char* written;
        PreferenceValue loaded;
    };
    // Doubles are written with six significant digits, so 0.123456789 becomes 0.123457. A whole
    // one such as 150.0 loses its point and returns as an int, while 2500000.0 needs seven digits,
    // goes out as 2.5e+06 and stays a double because of the exponent. The UTF-8 literals are split
    // before the letter e, which would otherwise be read as one more hex digit of the escape.
    const Row table[] = {
        { "a_bool", false, "false", false },
        { "a_negative", -42, "-42", -42 },
        { "a_quarter", 0.25, "0.25", 0.25 },
        { "a_whole_double", 1.0, "1", 1 },
        { "a_big_whole_double", 150.0, "150", 150 },
        { "a_long_double", 0.123456789, "0.123457", 0.123457 },
        { "a_tiny_double", 0.0000001, "1e-07", 1e-07 },
        { "a_huge_double", 2500000.0, "2.5e+06", 2.5e+06 },
        { "a_control_string", std::string ("x\x01y"), "\"x\\u0001y\"", std::string ("x\x01y") },
        { "a_quoted_string", std::string ("say \"hi\"\\\n\t"), "\"say \\\"hi\\\"\\\\\\n\\t\"", std::string ("say \"hi\"\\\n\t") },
        { "a_utf8_string", std::string ("Gr\xc3\xbc\xc3\x9f"
                                        "e"),
          "\"Gr\xc3\xbc\xc3\x9f"
          "e\"",
          std::string ("Gr\xc3\xbc\xc3\x9f"
                       "e") },
        { "osc1_level", 1.0, "1", 1 },
    };
    auto map = loadPreferences();
    for (const auto& row : table)
        map[row.key] = row.saved;
    savePreferences (map);
    flushPreferences();

    const auto text = readText (preferencesFile());
    for (const auto& row : table)
        EXPECT_NE (text.find ("  \"" + std::string (row.key) + "\": " + row.written), std::string::npos) << row.key;

    const auto loaded = loadPreferences();
    for (const auto& row : table)
        EXPECT_EQ (loaded.at (row.key), row.loaded) << row.key;

    // Unknown keys survive every later save unchanged.
    savePreferences (loaded);
    flushPreferences();
    // Whole maps can be compared now: the first trip already rounded the doubles and turned whole
    // ones into ints, and 0.123457 is written as itself.
    EXPECT_EQ (loadPreferences(), loaded);
}

TEST_F (Preferences, NonFiniteDoublesKeepTheFileValidAndReadAsTheDefault)
{
    auto map = loadPreferences();
    map["octave_correction_speed"] = std::numeric_limits<double>::quiet_NaN();
    map["osc2_detune"] = std::numeric_limits<double>::infinity();
    map["volume"] = 12;
    savePreferences (map);
    flushPreferences();
    const auto loaded = loadPreferences();
    EXPECT_EQ (valueOf<int> (loaded, "volume"), 12) << "the rest of the file still loads";
    EXPECT_EQ (valueOf<double> (loaded, "octave_correction_speed"), 0.25);
    // Asking for a double shows that this 4.0 is the built-in default: a 4 read from the file
    // would be an int.
    EXPECT_EQ (valueOf<double> (loaded, "osc2_detune"), 4.0);
}

TEST_F (Preferences, DamagedOrOddFilesKeepTheDefaultsWhereTheyCannotBeUsed)
{
    struct Row
    {
        const char* name;
        std::string fileText;
        const char* key;
        PreferenceValue expected;
    };
    // A document that does not parse to its end is dropped whole: in the cut-off row volume 3 is
    // complete, yet 75 is kept, and 200 nested arrays also discard the 5 in front of them. In a
    // readable document the entries are judged one by one. A string or a double may replace an int
    // default; null, arrays, objects and 3000000000, which is above the int maximum of 2147483647,
    // leave it.
    const Row table[] = {
        { "not json", "volume = 3", "volume", 75 },
        { "empty", "", "volume", 75 },
        { "cut off", "{\n  \"volume\": 3,\n  \"legato\": fa", "volume", 75 },
        { "top level array", "[1, 2]", "volume", 75 },
        { "string where an int was", "{\"volume\": \"loud\"}", "volume", std::string ("loud") },
        { "too large for an int", "{\"volume\": 3000000000}", "volume", 75 },
        { "null", "{\"volume\": null}", "volume", 75 },
        { "array", "{\"volume\": [1]}", "volume", 75 },
        { "object", "{\"volume\": {\"a\": 1}}", "volume", 75 },
        { "given twice", "{\"volume\": 1, \"volume\": 2}", "volume", 2 },
        { "exponent makes a double", "{\"volume\": 1e2}", "volume", 100.0 },
        { "bool", "{\"legato\": false}", "legato", false },
        { "nested too deep", "{\"volume\": 5, \"x\": " + std::string (200, '[') + std::string (200, ']') + "}", "volume", 75 },
    };
    for (const auto& row : table)
    {
        writeText (preferencesFile(), row.fileText);
        const auto loaded = loadPreferences();
        EXPECT_EQ (loaded.at (row.key), row.expected) << row.name;
        EXPECT_GE (loaded.size(), 67u) << row.name;
    }
}

TEST_F (Preferences, AnUnreadableFileIsKeptAsideBeforeTheNextSaveReplacesIt)
{
    const std::string damaged = "{\n  \"sound_state\": \"{\\\"version\\\":1,\\\"volume\\\": 0.7";
    writeText (preferencesFile(), damaged);
    auto map = loadPreferences();
    // This map is nothing but defaults plus one edit, so the save would lose the sound held in the
    // damaged text if no copy were kept.
    map["volume"] = 12;
    savePreferences (map);
    flushPreferences();

    EXPECT_EQ (valueOf<int> (loadPreferences(), "volume"), 12);
    const auto backup = preferencesFile().getSiblingFile ("preferences.json.bak");
    ASSERT_TRUE (backup.existsAsFile());
    EXPECT_EQ (backup.loadFileAsString().toStdString(), damaged);

    // A readable file is simply replaced: no second backup appears.
    map["volume"] = 13;
    savePreferences (map);
    flushPreferences();
    EXPECT_FALSE (preferencesFile().getSiblingFile ("preferences.json (2).bak").exists());
    EXPECT_EQ (backup.loadFileAsString().toStdString(), damaged);
}

TEST_F (PreferencesOnAClock, ABurstOfSavesBecomesOneWriteHalfASecondAfterTheLastSave)
{
    const auto file = preferencesFile();
    auto map = loadPreferences();
    const auto start = clock.now();
    // A save starts the delay anew, so 1000 saves 1 ms apart must not lead to a write, though the
    // run lasts twice the delay.
    for (int i = 0; i < 1000; ++i)
    {
        map["volume"] = i;
        savePreferences (map);
        letTimePass (1);
        ASSERT_FALSE (file.exists()) << "written during the burst, after save " << i;
    }
    EXPECT_GE (clock.now() - start, 1000.0) << "twice the delay: a writer that did not start again would have written";

    // One millisecond has passed since the last save.
    for (int ms = 2; ms < 500; ++ms)
    {
        letTimePass (1);
        ASSERT_FALSE (file.exists()) << "written " << ms << " ms after the last save";
    }
    // The loop ended at 499 ms: 1 from the burst plus 498 of its own. This step makes it 500, the
    // first moment at which the write is due.
    letTimePass (1);
    ASSERT_TRUE (file.exists()) << "not written 500 ms after the last save";

    const auto stamp = modificationTimeNs (file);
    // Longer than another full delay, and the message loop then lets the toolkit's own timer fire
    // too, so a writer still armed would show itself.
    letTimePass (800);
    runMessageLoop (20);
    EXPECT_EQ (modificationTimeNs (file), stamp) << "written a second time";
    EXPECT_EQ (valueOf<int> (loadPreferences(), "volume"), 999);
}

// The toolkit's timer is what wakes the writer: on the system's clock the write comes, and
// never before its 500 ms.
TEST_F (Preferences, TheTimerWritesOnceHalfASecondHasPassed)
{
    const auto file = preferencesFile();
    auto map = loadPreferences();
    map["volume"] = 17;
    savePreferences (map);
    // Read after the save, so it can lie slightly later than the moment the writer counts from;
    // the bound of 499 leaves room for that.
    const auto savedAt = juce::Time::getMillisecondCounterHiRes();

    // A bound only against a timer that never fires; a busy machine makes the write later.
    while (! file.exists() && juce::Time::getMillisecondCounterHiRes() - savedAt < 60000.0)
        runMessageLoop (2);
    ASSERT_TRUE (file.exists()) << "never written";
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - savedAt, 499.0);
    EXPECT_EQ (valueOf<int> (loadPreferences(), "volume"), 17);
}

TEST_F (Preferences, ALoadSeesASaveThatIsStillWaiting)
{
    auto map = loadPreferences();
    map["volume"] = 5;
    map["brand_new"] = std::string ("x");
    savePreferences (map);
    runMessageLoop (100);
    EXPECT_FALSE (preferencesFile().exists());
    const auto loaded = loadPreferences();
    EXPECT_EQ (valueOf<int> (loaded, "volume"), 5);
    EXPECT_EQ (valueOf<std::string> (loaded, "brand_new"), "x");
}

TEST_F (Preferences, FlushWritesAtOnceAndTheTimerDoesNotWriteAgain)
{
    auto map = loadPreferences();
    map["volume"] = 6;
    savePreferences (map);
    flushPreferences();
    ASSERT_TRUE (preferencesFile().exists());
    const auto stamp = modificationTimeNs (preferencesFile());
    // 800 ms is past the moment the save was due, so a timer left running would change the stamp.
    runMessageLoop (800);
    EXPECT_EQ (modificationTimeNs (preferencesFile()), stamp);
    flushPreferences(); // nothing waits: nothing happens
    EXPECT_EQ (modificationTimeNs (preferencesFile()), stamp);
}

TEST_F (Preferences, SavingAnEmptyMapWritesNothing)
{
    writeText (preferencesFile(), "{\"volume\": 9}");
    // An empty map counts as nothing to save. Written out, it would wipe the volume already in the
    // file.
    savePreferences ({});
    flushPreferences();
    EXPECT_EQ (readText (preferencesFile()), "{\"volume\": 9}");
}

TEST_F (Preferences, ShutdownWritesWhatIsWaiting)
{
    auto map = loadPreferences();
    map["volume"] = 7;
    savePreferences (map);
    shutdownDataStores();
    EXPECT_EQ (valueOf<int> (loadPreferences(), "volume"), 7);
}

TEST_F (Preferences, ALeftoverTemporaryFileDoesNotSpoilTheNextWrite)
{
    // Both hold JSON cut off in the middle, as a writer stopped halfway would leave it. A write
    // that appended to such a file and moved it into place would carry the damage into
    // preferences.json.
    for (const char* stale : { "preferences.json.tmp", "preferences.json.tmp1" })
        writeText (dataFolder().getChildFile (stale), "{\"volume\": ");
    writeText (preferencesFile(), "{\"volume\": 1}");
    auto map = loadPreferences();
    map["volume"] = 8;
    savePreferences (map);
    flushPreferences();
    JsonValue root;
    // Parsed directly, because loadPreferences answers an unreadable file with defaults and would
    // not say so.
    EXPECT_TRUE (parseJsonDocument (readText (preferencesFile()), root));
    EXPECT_EQ (valueOf<int> (loadPreferences(), "volume"), 8);
}

// Shows that replacing the file is all or nothing. A second process of this same executable writes
// preferences until it is killed; whatever then stands at the real path must be a complete
// document, while unfinished data may remain in temporary files alone.
TEST_F (Preferences, KillingAWriterAtAnyMomentNeverLeavesADamagedFile)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto dataHome = platform::localAppDataFolder();
    dataHome.createDirectory();
    std::mt19937 random (1234);
    int sawMidWrite = 0;
    for (int trial = 0; trial < 200; ++trial)
    {
        juce::ChildProcess child;
        // Stream flags of 0 mean that the child's output is not captured, so it cannot stall on a
        // pipe that nobody reads.
        ASSERT_TRUE (child.start (juce::StringArray { self.getFullPathName(), "--write-preferences-until-killed", dataHome.getFullPathName() }, 0));
        // Wait for a first complete file in the first trial only, and in every trial until the
        // child is writing (a slow start, as under a sanitizer, must not eat the kill window);
        // then kill at a random moment.
        if (trial == 0)
            for (int i = 0; i < 2000 && ! preferencesFile().exists(); ++i)
                juce::Thread::sleep (1);
        // A temporary file is the sign that the child is in a write.
        const auto childIsWriting = [&] {
            for (const auto& entry : juce::RangedDirectoryIterator (dataFolder(), false, "*.tmp*"))
                if (entry.getFile().existsAsFile())
                    return true;
            return false;
        };
        for (int i = 0; i < 5000 && ! childIsWriting(); ++i)
            juce::Thread::sleep (1);
        // The kill comes 0 to 39 ms after that sign, so the trials hit different points of a
        // write. The fixed seed repeats the same series of delays in each run.
        juce::Thread::sleep (static_cast<int> (random() % 40));
        ASSERT_TRUE (child.kill());
        child.waitForProcessToFinish (5000);

        if (! preferencesFile().exists())
            continue;
        const auto text = readText (preferencesFile());
        JsonValue root;
        ASSERT_TRUE (parseJsonDocument (text, root) && root.isObject()) << "trial " << trial << ": " << text.size() << " bytes";
        // Valid JSON is not enough: the full count of 3068 keys shows that the document is a whole
        // one.
        EXPECT_EQ (root.objectValue.size(), 67u + 3000u + 1u);
        bool caughtMidWrite = false;
        for (const auto& entry : juce::RangedDirectoryIterator (dataFolder(), false, "*.tmp*"))
        {
            // Bytes in a temporary file mean that the kill struck before that write was finished.
            caughtMidWrite = caughtMidWrite || entry.getFile().getSize() > 0;
            // Left in place, it would make the next trial believe that its child was already
            // writing.
            entry.getFile().deleteFile();
        }
        sawMidWrite += caughtMidWrite ? 1 : 0;
    }
    EXPECT_TRUE (preferencesFile().exists());
    EXPECT_GT (sawMidWrite, 0) << "no kill landed during a write: the trial proves nothing";
}

// One bad byte used to make the whole file read as an 8-bit code page, so "café" came back
// as "cafÃ©" and every save wrote the damage back, growing it.
TEST_F (Preferences, AMalformedByteIsReplacedAndTheRestOfTheTextSurvivesEverySave)
{
    writeText (preferencesFile(), fixtureBytes ("preferences-cafe-and-one-bad-byte.json"));
    const auto loaded = loadPreferences();
    EXPECT_EQ (valueOf<std::string> (loaded, "a"), "caf\xc3\xa9");
    // The three bytes are U+FFFD in UTF-8, standing where the bad byte was, while the accented
    // letter of the other value is untouched.
    EXPECT_EQ (valueOf<std::string> (loaded, "b"), "x\xef\xbf\xbdy");

    for (const char* fixture : { "preferences-cafe-and-one-bad-byte.json", "preferences-one-malformed-byte.json" })
    {
        writeText (preferencesFile(), fixtureBytes (fixture));
        std::vector<std::string> written;
        // Three rounds of load and save must give identical bytes. Text that is decoded wrongly
        // and encoded again would grow from round to round, so the second file would already
        // differ from the first.
        for (int cycle = 0; cycle < 3; ++cycle)
        {
            savePreferences (loadPreferences());
            flushPreferences();
            written.push_back (readBytes (preferencesFile()));
        }
        EXPECT_EQ (written[1], written[0]) << fixture;
        EXPECT_EQ (written[2], written[0]) << fixture;
        EXPECT_EQ (validUtf8 (written[0]), written[0]) << fixture;
        for (const auto& [key, value] : loadPreferences())
        {
            if (value.index() == 3)
            {
                EXPECT_EQ (validUtf8 (std::get<std::string> (value)), std::get<std::string> (value)) << key;
            }
        }
    }

    // A byte-order mark in front still reads.
    writeText (preferencesFile(), "\xef\xbb\xbf{\"volume\": 4}");
    EXPECT_EQ (valueOf<int> (loadPreferences(), "volume"), 4);
}

// A failed write keeps the map in memory, so later loads still see the edits, and a run of
// failures is logged once. When the path is free again, the next save goes through as usual.
TEST_F (PreferencesOnAClock, AFailedWriteKeepsTheValuesWaitingAndTheNextSaveWritesThem)
{
    CollectingLogger log;
    // A folder where the file should be: every write fails.
    ASSERT_TRUE (preferencesFile().createDirectory());
    auto map = loadPreferences();
    map["volume"] = 21;
    savePreferences (map);
    flushPreferences();
    EXPECT_TRUE (preferencesFile().isDirectory());
    EXPECT_EQ (valueOf<int> (loadPreferences(), "volume"), 21) << "the edit is still there";
    EXPECT_EQ (log.lines.size(), 1) << log.lines.joinIntoString ("\n");

    map["volume"] = 22;
    savePreferences (map);
    // 800 ms makes the second save fall due and fail without a second log line.
    letTimePass (800);
    EXPECT_EQ (valueOf<int> (loadPreferences(), "volume"), 22);
    EXPECT_EQ (log.lines.size(), 1) << "one line for a run of failures";

    ASSERT_TRUE (preferencesFile().deleteRecursively());
    map["volume"] = 23;
    savePreferences (map);
    letTimePass (800);
    ASSERT_TRUE (preferencesFile().existsAsFile()) << "the next save tried again";
    shutdownDataStores();
    EXPECT_EQ (valueOf<int> (loadPreferences(), "volume"), 23);
}

TEST_F (Preferences, ShutdownSaysOnStandardErrorWhenTheSettingsCouldNotBeSaved)
{
    CollectingLogger log;
    auto map = loadPreferences();
    map["volume"] = 30;
    savePreferences (map);
    // A capture has to be ended by GetCapturedStderr before the next one starts, so the two
    // shutdowns are captured separately.
    testing::internal::CaptureStderr();
    shutdownDataStores();
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "") << "nothing to say when the write worked";

    ASSERT_TRUE (preferencesFile().deleteFile());
    ASSERT_TRUE (preferencesFile().createDirectory());
    map["volume"] = 31;
    savePreferences (map);
    testing::internal::CaptureStderr();
    shutdownDataStores();
    const auto said = testing::internal::GetCapturedStderr();
    EXPECT_NE (said.find ("settings could not be saved"), std::string::npos) << said;
    EXPECT_NE (said.find ("preferences.json"), std::string::npos) << said;
    ASSERT_TRUE (preferencesFile().deleteRecursively());
}

// Whole-number doubles are written without a point and come back as ints; the sound stored
// in the preferences must still read back exactly.
TEST_F (Preferences, TheStoredSoundReadsItsWholeNumbersBackAsTheSameValues)
{
    // These values are whole and exact in binary, so they lose their decimal point in the text and
    // still have to compare equal as floats.
    SynthPreset sound;
    sound.volume = 1.0f;
    sound.osc2_detune = 4.0f;
    sound.osc[0].level = 0.0f;
    sound.osc[1].shape = 1.0f;
    const auto text = synthPresetToJson (sound);
    // No space follows the colon: the preset text is compact, unlike the preferences file that
    // holds it as one string value.
    EXPECT_NE (text.find ("\"volume\":1,"), std::string::npos) << text;

    auto map = loadPreferences();
    map["sound_state"] = text;
    map["osc2_detune"] = 4.0;
    savePreferences (map);
    flushPreferences();

    const auto loaded = loadPreferences();
    EXPECT_EQ (valueOf<int> (loaded, "osc2_detune"), 4) << "a whole double is read back as an int";
    SynthPreset back;
    ASSERT_TRUE (parseSynthPresetText (valueOf<std::string> (loaded, "sound_state"), back));
    EXPECT_EQ (back, sound);
}

TEST_F (Preferences, FretboardLayoutAndLaserGraphFlagReadOnlyTheirExactValues)
{
    EXPECT_EQ (getFretboardOrientation().vertical, 0);
    setFretboardOrientation ({ 1, 1 });
    auto layout = getFretboardOrientation();
    EXPECT_EQ (layout.vertical, 1);
    EXPECT_EQ (layout.leftHanded, 1);
    // To count as vertical the field must be exactly 1: the 2 is read back as 0 and stored as
    // horizontal.
    setFretboardOrientation ({ 2, 0 });
    layout = getFretboardOrientation();
    EXPECT_EQ (layout.vertical, 0);
    EXPECT_EQ (valueOf<std::string> (loadPreferences(), "fret_orientation"), "horizontal");

    auto map = loadPreferences();
    // Neither is a form the getter accepts: the word has a capital letter, and the handedness is a
    // number. Both then read as 0. No flush is needed, as the getter sees the waiting map.
    map["fret_orientation"] = std::string ("Vertical");
    map["fret_handedness"] = 1;
    savePreferences (map);
    EXPECT_EQ (getFretboardOrientation().vertical, 0);
    EXPECT_EQ (getFretboardOrientation().leftHanded, 0);

    // A missing flag or the int 0 leaves the animation on; it takes the bool false to turn it off.
    EXPECT_TRUE (getAnimateLaserGraphs ({ { "animate_laser_graphs", 0 } }));
    EXPECT_TRUE (getAnimateLaserGraphs ({}));
    EXPECT_FALSE (getAnimateLaserGraphs ({ { "animate_laser_graphs", false } }));
}

// After the exact prefix come decimal digits and nothing else, and the number must lie in 0..127.
// Leading zeros do not make it octal, so cc_map_064 gives 64. Twenty digits do not fit an int and
// give nothing instead of a wrapped value.
TEST (PreferenceKeys, ControllerMapKeysGiveAControllerOrNothing)
{
    struct Row
    {
        const char* key;
        std::optional<int> controller;
    };
    const Row table[] = {
        { "cc_map_0", 0 },
        { "cc_map_7", 7 },
        { "cc_map_127", 127 },
        { "cc_map_064", 64 },
        { "cc_map_128", {} },
        { "cc_map_", {} },
        { "cc_map_-1", {} },
        { "cc_map_+1", {} },
        { "cc_map_1x", {} },
        { "cc_map_ 1", {} },
        { "cc_map_99999999999999999999", {} },
        { "volume", {} },
        { "cc_map", {} },
        { "CC_MAP_1", {} },
    };
    for (const auto& row : table)
        EXPECT_EQ (controllerFromMapKey (row.key), row.controller) << row.key;
}

TEST (PreferenceKeys, AControllerMappingOwnsEveryKeyThatNamesItsController)
{
    // cc_map_0007 has four digits and names no controller, so its value plays no part and it
    // survives the removals below. cc_map_5 does name controller 5 but holds 9, which is no
    // action.
    const PreferenceMap stored {
        { "cc_map_07", 3 },
        { "cc_map_007", 1 },
        { "cc_map_7", std::string ("2") },
        { "cc_map_0007", 4 },
        { "cc_map_17", 1 },
        { "cc_map_70", 2 },
        { "cc_map_5", 9 },
        { "volume", 75 },
    };
    // Only keys naming a controller and holding an action 1..4 map it; of several, the last in
    // key order ("cc_map_07" after "cc_map_007"; the plain one holds no action here).
    EXPECT_EQ (controllerMapFromPreferences (stored), (std::map<int, int> { { 7, 3 }, { 17, 1 }, { 70, 2 } }));

    // Action 0 removes a mapping, 1 to 4 set one. Setting 7 to 4 drops cc_map_007, cc_map_07 and
    // cc_map_7 and writes one plain cc_map_7. If a removal took the plain key alone, cc_map_07
    // would still map controller 7 to 3.
    const struct
    {
        int controller, action;
        std::vector<std::string> keys; // the "cc_map_" keys afterwards
    } cases[] = {
        { 7, 0, { "cc_map_0007", "cc_map_17", "cc_map_5", "cc_map_70" } },
        { 7, 4, { "cc_map_0007", "cc_map_17", "cc_map_5", "cc_map_7", "cc_map_70" } },
        { 5, 0, { "cc_map_0007", "cc_map_007", "cc_map_07", "cc_map_17", "cc_map_7", "cc_map_70" } },
        { 70, 0, { "cc_map_0007", "cc_map_007", "cc_map_07", "cc_map_17", "cc_map_5", "cc_map_7" } },
    };
    for (const auto& c : cases)
    {
        auto preferences = stored;
        setControllerMapping (preferences, c.controller, c.action);
        std::vector<std::string> keys;
        // The map is walked in key order, so the expected lists are sorted as text, with cc_map_5
        // after cc_map_17.
        for (const auto& [key, value] : preferences)
            if (key.rfind ("cc_map_", 0) == 0)
                keys.push_back (key);
        EXPECT_EQ (keys, c.keys) << c.controller << " -> " << c.action;
        const auto map = controllerMapFromPreferences (preferences);
        if (c.action == 0)
        {
            EXPECT_EQ (map.count (c.controller), 0u) << c.controller;
        }
        else
        {
            EXPECT_EQ (map.at (c.controller), c.action);
            EXPECT_EQ (std::get<int> (preferences.at ("cc_map_" + std::to_string (c.controller))), c.action);
        }
        EXPECT_EQ (preferences.at ("volume"), PreferenceValue (75));
    }
}

TEST_F (Preferences, NumbersAreWrittenAndReadTheSameUnderADecimalCommaLocale)
{
    // Under such a locale the C library formats 0.75 with a comma, which would split the number in
    // the JSON text, and it would stop at the point when reading.
    qel::test::DecimalCommaLocale locale;
    if (! locale.active())
        GTEST_SKIP() << "no decimal-comma locale available";
    auto map = loadPreferences();
    map["octave_correction_speed"] = 0.75;
    savePreferences (map);
    flushPreferences();
    EXPECT_NE (readText (preferencesFile()).find ("\"octave_correction_speed\": 0.75"), std::string::npos);
    EXPECT_EQ (valueOf<double> (loadPreferences(), "octave_correction_speed"), 0.75);
}

using qel::test::ServicesWithFolder;

TEST (DataFolder, LivesUnderTheApplicationDataFolderEvenWithNonAsciiNames)
{
    // This test has no fixture and brings its own services. The override is declared after them,
    // so it is taken down first and does not outlive the object it refers to.
    ServicesWithFolder services;
    services.folder = services.root().getChildFile (juce::String (juce::CharPointer_UTF8 ("Bj\xc3\xb6rk \xe6\x97\xa5\xe6\x9c\xac")));
    platform::ScopedServicesOverride installed (services);
    const auto folder = platform::ensureDataFolder();
    EXPECT_EQ (folder, services.folder.getChildFile ("Qel_Chords"));
    EXPECT_TRUE (folder.isDirectory());

    auto map = loadPreferences();
    map["volume"] = 33;
    savePreferences (map);
    flushPreferences();
    EXPECT_TRUE (folder.getChildFile ("preferences.json").existsAsFile());
    EXPECT_EQ (std::get<int> (loadPreferences().at ("volume")), 33);
    EXPECT_EQ (getThemesFilePath(), folder.getChildFile ("themes.json"));
    // Must come before the override goes out of scope, while the data folder is still the one of
    // this test.
    shutdownDataStores();
}

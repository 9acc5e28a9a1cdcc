/*
 * Checks how key bindings are loaded, migrated, changed and saved through KeybindMap, a singleton
 * that reads its file when it is first created. The tests follow one cycle: write the file or set
 * keys on the live map, drop the instance with KeybindMap::deleteInstance or shutdownDataStores,
 * then question the instance that the next getInstance builds. A reference taken before the drop
 * is dead afterwards, so tests fetch the map again. Where the file itself does not matter,
 * applyFileText hands the text straight to the live map.
 */
#include "StoresFixture.h"
#include "stores/KeybindMap.h"

#include <gtest/gtest.h>

#include <string>

using namespace qel;
using qel::test::StoresTest;

namespace
{
// The text character is 0, which KeyPress equality accepts against whatever character the other
// side holds, so the comparison rests on key code and modifiers.
juce::KeyPress ctrl (int code) { return juce::KeyPress (code, juce::ModifierKeys::ctrlModifier, 0); }

struct CollectingLogger : juce::Logger
{
    // The initialiser runs before the body, so previous is the logger that was current until now.
    // The destructor hands it back; otherwise the toolkit would keep a pointer to a dead object.
    CollectingLogger() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~CollectingLogger() override { juce::Logger::setCurrentLogger (previous); }
    void logMessage (const juce::String& message) override { lines.add (message); }

    juce::Logger* previous;
    juce::StringArray lines;
};

// Repeats a whole text, which the std::string fill constructor cannot do for a character of two
// bytes. Zero times gives an empty string.
std::string repeated (const std::string& text, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

// Counts deliveries, not edits: a ChangeBroadcaster merges messages posted before the message loop
// runs into one callback.
struct CountingListener : juce::ChangeListener
{
    int changes = 0;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
};
} // namespace

class Keybinds : public StoresTest
{
protected:
    // Changes the disk alone. A map that already exists keeps its bindings until it is dropped and
    // built again.
    void writeKeybinds (const std::string& text) { writeText (getKeybindsFilePath(), text); }
};

TEST_F (Keybinds, WithoutAFileEveryActionHoldsItsDefault)
{
    auto& map = KeybindMap::getInstance();
    ASSERT_EQ (map.getActions().size(), 29u);
    EXPECT_EQ (map.getKeyText ("inversion_up"), juce::String::charToString (0x2192));
    EXPECT_EQ (map.getKeyText ("octave_down"), juce::String::charToString (0x2193));
    EXPECT_EQ (map.getKeyText ("play"), "Space");
    EXPECT_EQ (map.getKeyText ("tab_chords"), ctrl ('1').getTextDescription());
    // An unknown id is answered, not refused: its text is a dash and its key is the empty KeyPress
    // with code 0.
    EXPECT_EQ (map.getKeyText ("no_such_action"), "-");
    EXPECT_EQ (map.getKeyPress ("no_such_action").getKeyCode(), 0);
    EXPECT_EQ (map.getKeyPress ("next_scale"), juce::KeyPress ('='));
    EXPECT_EQ (map.getKeyPress ("mute"), juce::KeyPress (juce::KeyPress::escapeKey));

    int tabs = 0;
    for (const auto& action : map.getActions())
    {
        EXPECT_EQ (action.key, action.defaultKey) << action.id;
        tabs += action.editable ? 0 : 1;
    }
    EXPECT_EQ (tabs, 8);
    // The text holds UTF-8 bytes, so it goes through CharPointer_UTF8; juce::String takes a plain
    // const char* as ASCII.
    EXPECT_EQ (map.findAction ("toggle_accidental")->description,
               juce::String (juce::CharPointer_UTF8 ("Toggle accidental spelling (\xe2\x99\xad / \xe2\x99\xaf)")));
    EXPECT_EQ (map.getActions().front().id, "tab_chords");
    EXPECT_EQ (map.getActions().back().id, "portamento");
}

// Migration is judged per action: a key moves when it is a former default of that same action. So
// ctrl + 3 under tab_midi becomes ctrl + 4, although ctrl + 3 is the present default of tab_synth,
// and a comma turns into minus for prev_scale but into the down arrow for octave_down. Modifiers
// count, which is why shift + S stays while S moves.
TEST_F (Keybinds, FormerDefaultsMoveBackToTheCurrentDefaultAndOtherKeysStay)
{
    struct Row
    {
        const char* id;
        const char* fileKey;
        juce::KeyPress expected;
    };
    const Row table[] = {
        { "tab_synth", "ctrl + 5", ctrl ('3') },
        { "tab_midi", "ctrl + 3", ctrl ('4') },
        { "tab_midi", "ctrl + 9", ctrl ('9') },
        { "tab_settings", "ctrl + 4", ctrl ('6') },
        { "next_scale", "S", juce::KeyPress ('=') },
        { "next_scale", "s", juce::KeyPress ('=') }, // letter case does not matter
        { "next_scale", "cursor down", juce::KeyPress ('=') },
        { "next_scale", ".", juce::KeyPress ('=') },
        { "next_scale", "shift + S", juce::KeyPress ('S', juce::ModifierKeys::shiftModifier, 0) },
        { "inversion_up", "I", juce::KeyPress (juce::KeyPress::rightKey) },
        { "prev_scale", "cursor up", juce::KeyPress ('-') },
        { "prev_scale", ",", juce::KeyPress ('-') },
        { "octave_down", ",", juce::KeyPress (juce::KeyPress::downKey) },
        { "octave_up", ".", juce::KeyPress (juce::KeyPress::upKey) },
        { "next_key", "K", juce::KeyPress (']') },
        { "scale_fret12", "F", juce::KeyPress ('I') },
        { "scale_fret12", ";", juce::KeyPress ('I') },
        { "scale_fret12", "J", juce::KeyPress ('J') },
        { "fret_diagram", "O", juce::KeyPress ('/') },
        { "fret_diagram", "P", juce::KeyPress ('P') },
    };
    for (const auto& row : table)
    {
        writeKeybinds (std::string ("{\n  \"") + row.id + "\": \"" + row.fileKey + "\"\n}\n");
        // Without this the second row would still see the map built from the first row's file.
        KeybindMap::deleteInstance();
        EXPECT_EQ (KeybindMap::getInstance().getKeyPress (row.id), row.expected) << row.id << " bound to " << row.fileKey;
    }
}

TEST_F (Keybinds, TheBackslashKeyOfOldFilesStillReadsAndIsMigrated)
{
    // Files used to hold the backslash key unescaped; it was scale_fret12's former default.
    writeKeybinds ("{\n  \"scale_fret12\": \"\\\",\n  \"lock_chord\": \"\\\"\n}\n");
    auto& map = KeybindMap::getInstance();
    EXPECT_EQ (map.getKeyPress ("scale_fret12"), juce::KeyPress ('I'));
    EXPECT_EQ (map.getKeyPress ("lock_chord"), juce::KeyPress ('\\'));
}

TEST_F (Keybinds, SavedBindingsComeBackInTheNextRunQuoteAndBackslashKeysIncluded)
{
    {
        auto& map = KeybindMap::getInstance();
        map.setKeyPress ("lock_chord", juce::KeyPress ('"'));
        map.setKeyPress ("cycle_voicing", juce::KeyPress ('\\'));
        map.setKeyPress ("legato", juce::KeyPress ('L', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0));
        map.setKeyPress ("mute", juce::KeyPress (juce::KeyPress::F5Key, juce::ModifierKeys::altModifier, 0));
        map.setKeyPress ("play", juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (map.save());
    }
    const auto text = readText (getKeybindsFilePath());
    EXPECT_NE (text.find ("  \"lock_chord\": \"\\\"\""), std::string::npos) << text;
    EXPECT_NE (text.find ("  \"cycle_voicing\": \"\\\\\""), std::string::npos) << text;
    EXPECT_EQ (text.substr (0, 2), "{\n");
    EXPECT_EQ (text.substr (text.size() - 3), "\n}\n");

    // From here the keys can come from the file alone, since the map that was edited is gone.
    KeybindMap::deleteInstance();
    auto& map = KeybindMap::getInstance();
    EXPECT_EQ (map.getKeyPress ("lock_chord"), juce::KeyPress ('"'));
    EXPECT_EQ (map.getKeyPress ("cycle_voicing"), juce::KeyPress ('\\'));
    EXPECT_EQ (map.getKeyPress ("legato"), juce::KeyPress ('L', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (map.getKeyPress ("mute"), juce::KeyPress (juce::KeyPress::F5Key, juce::ModifierKeys::altModifier, 0));
    EXPECT_EQ (map.getKeyPress ("play"), juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (map.getKeyPress ("next_key"), juce::KeyPress (']'));
}

TEST_F (Keybinds, DamagedFilesApplyWhatCameBeforeTheDamage)
{
    struct Row
    {
        const char* name;
        const char* text;
        const char* boundId;   // expected to hold V
        const char* defaultId; // expected to keep its default
    };
    // V is also the default of cycle_voicing, and legato takes it all the same: reading does not
    // refuse a key that another action holds. When two lines name one action, K then V leaves V.
    // In the row with carriage returns mute is bound to K, so next_key serves as the untouched
    // action.
    const Row table[] = {
        { "unknown id is skipped", "{\n  \"nonsense\": \"K\",\n  \"legato\": \"V\"\n}\n", "legato", "nonsense" },
        { "second key unquoted", "{\n  \"legato\": \"V\",\n  \"mute\": K\n}\n", "legato", "mute" },
        { "carriage returns", "{\r\n  \"legato\": \"V\",\r\n  \"mute\": \"K\"\r\n}\r\n", "legato", "next_key" },
        { "empty key text", "{\n  \"mute\": \"\",\n  \"legato\": \"V\"\n}\n", "legato", "mute" },
        { "later line wins", "{\n  \"legato\": \"K\",\n  \"legato\": \"V\"\n}\n", "legato", "mute" },
        { "no closing brace", "{\n  \"legato\": \"V\",\n  \"mute\": \"", "legato", "mute" },
    };
    for (const auto& row : table)
    {
        writeKeybinds (row.text);
        KeybindMap::deleteInstance();
        auto& map = KeybindMap::getInstance();
        EXPECT_EQ (map.getKeyPress (row.boundId), juce::KeyPress ('V')) << row.name;
        // The id nonsense belongs to no action, so findAction returns null and there is nothing to
        // compare.
        if (const auto* a = map.findAction (row.defaultId))
        {
            EXPECT_EQ (a->key, a->defaultKey) << row.name;
        }
    }

    for (const char* text : { "", "no brace at all", "{", "{ \"" })
    {
        writeKeybinds (text);
        KeybindMap::deleteInstance();
        for (const auto& action : KeybindMap::getInstance().getActions())
            EXPECT_EQ (action.key, action.defaultKey) << action.id << " in '" << text << "'";
    }
}

// As the other stores do: a file that does not read to its end may hold bindings the user made
// by hand, so the save that replaces it keeps it aside first (a copy of its own each time).
TEST_F (Keybinds, ASaveKeepsADamagedFileAsideAndReplacesAReadableOne)
{
    // keptAside marks the texts that the reader cannot follow to their end. An unknown id,
    // carriage returns, an empty object and an empty file do not count as damage, so saving over
    // them leaves no copy.
    const struct
    {
        const char* name;
        const char* text;
        bool keptAside;
    } table[] = {
        { "as written", "{\n  \"legato\": \"V\",\n  \"mute\": \"K\"\n}\n", false },
        { "unknown id", "{\n  \"nonsense\": \"K\",\n  \"legato\": \"V\"\n}\n", false },
        { "carriage returns", "{\r\n  \"legato\": \"V\"\r\n}\r\n", false },
        { "no bindings", "{\n}\n", false },
        { "empty", "", false },
        { "second key unquoted", "{\n  \"legato\": \"V\",\n  \"mute\": K\n}\n", true },
        { "no closing brace", "{\n  \"legato\": \"V\",\n  \"mute\": \"", true },
        { "no brace at all", "legato = V", true },
        { "cut after the brace", "{", true },
    };
    const auto file = getKeybindsFilePath();
    const auto kept = file.getSiblingFile ("keybinds.json.bak");
    for (const auto& row : table)
    {
        SCOPED_TRACE (row.name);
        // A copy left by an earlier row would make existsAsFile true for this one.
        kept.deleteFile();
        writeKeybinds (row.text);
        KeybindMap::deleteInstance();
        auto& map = KeybindMap::getInstance();
        ASSERT_TRUE (map.save());
        EXPECT_EQ (kept.existsAsFile(), row.keptAside);
        if (row.keptAside)
        {
            EXPECT_EQ (readText (kept), row.text);
        }

        // What was saved reads back whole, and replacing it needs no copy.
        const auto bound = map.getKeyPress ("legato");
        kept.deleteFile();
        KeybindMap::deleteInstance();
        EXPECT_EQ (KeybindMap::getInstance().getKeyPress ("legato"), bound);
        ASSERT_TRUE (KeybindMap::getInstance().save());
        EXPECT_FALSE (kept.exists());
    }

    // A second damaged file gets its own copy; the first stays.
    writeKeybinds ("{ first");
    KeybindMap::deleteInstance();
    ASSERT_TRUE (KeybindMap::getInstance().save());
    // The map is not rebuilt after this write, so the copy expected for it shows that save looks
    // at the file on disk at that moment and does not rely on what it found while loading.
    writeKeybinds ("{ second");
    ASSERT_TRUE (KeybindMap::getInstance().save());
    EXPECT_EQ (readText (kept), "{ first");
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*.bak"), 2);
}

TEST_F (Keybinds, ListenersHearRealChangesOnly)
{
    auto& map = KeybindMap::getInstance();
    CountingListener listener;
    map.addChangeListener (&listener);

    map.setKeyPress ("legato", juce::KeyPress ('B')); // already bound
    map.setKeyPress ("not_an_action", juce::KeyPress ('B'));
    // Lets a message arrive if one was posted; a count of 0 checked before the loop ran would
    // prove nothing.
    runMessageLoop (50);
    EXPECT_EQ (listener.changes, 0);

    map.setKeyPress ("legato", juce::KeyPress ('K'));
    EXPECT_EQ (listener.changes, 0) << "delivered later, on the message thread";
    runMessageLoop (50);
    EXPECT_EQ (listener.changes, 1);
    EXPECT_EQ (map.getKeyPress ("legato"), juce::KeyPress ('K'));

    map.resetAllToDefaults();
    runMessageLoop (50);
    EXPECT_EQ (listener.changes, 2);
    EXPECT_EQ (map.getKeyPress ("legato"), juce::KeyPress ('B'));
    EXPECT_FALSE (getKeybindsFilePath().exists()) << "only save writes the file";
    // The map outlives this stack object, so it has to let go of the listener first.
    map.removeChangeListener (&listener);
}

// A hint is a space and the key in brackets. In the pair the keys are brackets themselves: the
// outer [ and ] enclose the key [, a space and the key ]. An unbound action gives an empty hint by
// itself, but in a pair its half shows as a dash, so the other key keeps its place.
TEST_F (Keybinds, HintsShowTheBoundKeyOrADash)
{
    auto& map = KeybindMap::getInstance();
    EXPECT_EQ (map.getKeyHint ("cycle_voicing"), " [V]");
    EXPECT_EQ (map.getKeyPairHint ("prev_key", "next_key"), " [[ ]]");
    map.setKeyPress ("cycle_voicing", juce::KeyPress());
    EXPECT_EQ (map.getKeyHint ("cycle_voicing"), "");
    EXPECT_EQ (map.getKeyHint ("not_an_action"), "");
    EXPECT_EQ (map.getKeyPairHint ("cycle_voicing", "next_key"), " [- ]]");

    // An unbound key is saved as empty text and comes back as the default.
    ASSERT_TRUE (map.save());
    KeybindMap::deleteInstance();
    EXPECT_EQ (KeybindMap::getInstance().getKeyPress ("cycle_voicing"), juce::KeyPress ('V'));
}

// The symbols stand for the bare keys; with shift held, the toolkit's own description is used
// instead. A KeyPress without a key gives the same dash that the map returns for an unknown id.
TEST (KeyPressDisplayText, ArrowsAndSpaceAreShownAsSymbolsOthersAsDescribed)
{
    EXPECT_EQ (keyPressDisplayText (juce::KeyPress()), "-");
    EXPECT_EQ (keyPressDisplayText (juce::KeyPress (juce::KeyPress::leftKey)), juce::String::charToString (0x2190));
    EXPECT_EQ (keyPressDisplayText (juce::KeyPress (juce::KeyPress::upKey)), juce::String::charToString (0x2191));
    EXPECT_EQ (keyPressDisplayText (juce::KeyPress (juce::KeyPress::spaceKey)), "Space");
    const auto shiftLeft = juce::KeyPress (juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier, 0);
    EXPECT_EQ (keyPressDisplayText (shiftLeft), shiftLeft.getTextDescription()) << "modified keys stay as described";
    EXPECT_EQ (keyPressDisplayText (juce::KeyPress ('v')), "V");
}

TEST_F (Keybinds, ShutdownDestroysTheMapAndTheNextUseReadsTheFileAgain)
{
    KeybindMap::getInstance().setKeyPress ("legato", juce::KeyPress ('K'));
    shutdownDataStores();
    // Written after the shutdown, so mute can hold V only if a new map is built and reads this
    // file.
    writeKeybinds ("{\n  \"mute\": \"V\"\n}\n");
    auto& map = KeybindMap::getInstance();
    EXPECT_EQ (map.getKeyPress ("legato"), juce::KeyPress ('B')) << "an unsaved binding is gone";
    EXPECT_EQ (map.getKeyPress ("mute"), juce::KeyPress ('V'));
}

// The toolkit's key-description reader walked past the end of text made from malformed UTF-8.
TEST_F (Keybinds, MalformedBytesInTheFileAreReplacedBeforeAnyKeyIsRead)
{
    auto& map = KeybindMap::getInstance();
    map.applyFileText (fixtureBytes ("keybinds-malformed-utf8.json"));
    for (const auto& action : map.getActions())
        EXPECT_EQ (action.key, action.defaultKey) << action.id;

    // For legato the cut-off UTF-8 sequence becomes the single replacement character U+FFFD, which
    // is then read as an ordinary key with ctrl held. The line for mute holds a byte that cannot
    // start a character, and the lines after it still have to be read.
    map.applyFileText ("{\n  \"mute\": \"\xf8\",\n  \"legato\": \"ctrl + \xe2\x99\",\n  \"lock_chord\": \"V\"\n}\n");
    EXPECT_EQ (map.getKeyPress ("lock_chord"), juce::KeyPress ('V')) << "the rest of the file still applies";
    EXPECT_EQ (map.getKeyPress ("legato").getKeyCode(), 0xFFFD);
    EXPECT_TRUE (map.getKeyPress ("legato").getModifiers().isCtrlDown());
}

// The limit counts characters, not bytes. The prefix "ctrl + " is 7 characters, so 7 + 248 + 1
// makes 256 and binds, while one more space makes 257 and leaves the default B. With the two-byte
// character the text is 7 + 247 + 2 = 256 characters but 7 + 494 + 2 = 503 bytes, and it binds.
TEST_F (Keybinds, KeyTextsLongerThan256CharactersAreIgnored)
{
    struct Row
    {
        const char* name;
        std::string keyText;
        bool binds; // to V with ctrl
    };
    const Row table[] = {
        { "256 characters", "ctrl + " + std::string (248, ' ') + "V", true },
        { "257 characters", "ctrl + " + std::string (249, ' ') + "V", false },
        { "256 characters in 503 bytes", "ctrl + " + repeated ("\xc3\xa9", 247) + " V", true },
        { "a megabyte", "ctrl + " + std::string (1 << 20, ' ') + "V", false },
    };
    for (const auto& row : table)
    {
        // A fresh map per row: otherwise the ctrl + V bound by the first row would still be there
        // when the 257-character text is ignored.
        KeybindMap::deleteInstance();
        auto& map = KeybindMap::getInstance();
        map.applyFileText ("{\n  \"legato\": \"" + row.keyText + "\",\n  \"mute\": \"K\"\n}\n");
        EXPECT_EQ (map.getKeyPress ("legato"), row.binds ? ctrl ('V') : juce::KeyPress ('B')) << row.name;
        EXPECT_EQ (map.getKeyPress ("mute"), juce::KeyPress ('K')) << row.name;
    }
}

// The toolkit describes the media keys as empty text here, which read back as no key: the
// binding fell back to its default at the next start.
TEST_F (Keybinds, KeysTheToolkitLeavesUndescribedAreSavedByNameAndComeBack)
{
    {
        auto& map = KeybindMap::getInstance();
        map.applyFileText (fixtureBytes ("keybinds-undescribable-key.json"));
        ASSERT_EQ (map.getKeyPress ("next_key").getKeyCode(), juce::KeyPress::playKey);
        map.setKeyPress ("prev_key", juce::KeyPress (juce::KeyPress::stopKey, juce::ModifierKeys::ctrlModifier, 0));
        map.setKeyPress ("legato", juce::KeyPress (juce::KeyPress::fastForwardKey, juce::ModifierKeys::shiftModifier, 0));
        map.setKeyPress ("mute", juce::KeyPress (juce::KeyPress::rewindKey));
        EXPECT_TRUE (map.save());
    }
    const auto text = readText (getKeybindsFilePath());
    // The word play on the right is the name of the media key, not the action id that is spelled
    // the same.
    EXPECT_NE (text.find ("  \"next_key\": \"play\""), std::string::npos) << text;
    EXPECT_NE (text.find ("  \"prev_key\": \"ctrl + stop\""), std::string::npos) << text;

    KeybindMap::deleteInstance();
    auto& map = KeybindMap::getInstance();
    EXPECT_EQ (map.getKeyPress ("next_key").getKeyCode(), juce::KeyPress::playKey);
    EXPECT_EQ (map.getKeyPress ("prev_key"), juce::KeyPress (juce::KeyPress::stopKey, juce::ModifierKeys::ctrlModifier, 0));
    EXPECT_EQ (map.getKeyPress ("legato"), juce::KeyPress (juce::KeyPress::fastForwardKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (map.getKeyPress ("mute"), juce::KeyPress (juce::KeyPress::rewindKey));
}

TEST_F (Keybinds, ASaveReportsAKeyThatNoTextCanName)
{
    CollectingLogger log;
    auto& map = KeybindMap::getInstance();
    // The constant does not fit a signed int, so the cast turns it into the negative code
    // -2147483643.
    const juce::KeyPress nameless (static_cast<int> (0x80000005));
    ASSERT_EQ (nameless.getTextDescription(), "");
    map.setKeyPress ("lock_chord", nameless);
    map.setKeyPress ("legato", juce::KeyPress ('K'));
    // False means that a binding could not be put into words, not that nothing was written: the
    // file is replaced all the same, and the log names the action.
    EXPECT_FALSE (map.save());
    ASSERT_EQ (log.lines.size(), 1);
    EXPECT_TRUE (log.lines[0].contains ("lock_chord")) << log.lines[0];

    // Everything else is still written.
    KeybindMap::deleteInstance();
    EXPECT_EQ (KeybindMap::getInstance().getKeyPress ("legato"), juce::KeyPress ('K'));
    EXPECT_EQ (KeybindMap::getInstance().getKeyPress ("lock_chord"), juce::KeyPress ('C'));
}

/*
 * Checks the helpers that turn arbitrary text into file names and paths: joining a name to a
 * folder, cutting names to a byte limit, removing characters that are not allowed, and choosing a
 * starting folder. Most tests run a table of inputs and check rules that must hold for every row,
 * then finish with a few exact results. Lengths are measured in UTF-8 bytes, while the cuts must
 * fall between whole characters.
 */
#include "platform/FileNames.h"
#include "support/TestPlatform.h"

#include <gtest/gtest.h>

using namespace qel::platform;

namespace
{
// The plain char* constructor of juce::String expects ASCII, so text with multi-byte characters
// has to be decoded explicitly.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// Bytes, not characters: the three-byte sequence e5 92 8c has length() 1 but counts as 3 here. The
// terminating zero is not included.
int bytesOf (const juce::String& text) { return (int) text.getNumBytesAsUTF8(); }

// Every character of the text is one of the original's, in order: nothing was split.
bool isPrefixOfCharacters (const juce::String& cut, const juce::String& whole)
{
    // The extra byte lets the validity check read as far as the terminating zero.
    return whole.startsWith (cut) && juce::CharPointer_UTF8::isValidString (cut.toRawUTF8(), bytesOf (cut) + 1);
}
} // namespace

TEST (FileNames, AChildIsAlwaysOneEntryOfItsFolder)
{
    ScopedTestPlatform test;
    const auto folder = test.root().getChildFile ("documents");
    // Only the whole names "." and ".." are refused for their dots; "...", "..x" and ".hidden" are
    // ordinary entries. A slash anywhere refuses the name, even after "~".
    const struct
    {
        const char* name;
        bool isEntry;
    } cases[] = {
        { "~notes.pdf", true }, // the toolkit reads this as a home path
        { "~", true },
        { "~/x", false },
        { "a~b", true },
        { "..", false },
        { ".", false },
        { "...", true },
        { "..x", true },
        { ".hidden", true },
        { "", false },
        { "a/b", false },
        { "/etc/passwd", false },
        { "Chord Sheet \xe2\x99\xaf.pdf", true },
    };
    for (const auto& c : cases)
    {
        const auto name = utf8 (c.name);
        const auto child = childFile (folder, name);
        if (! c.isEntry)
        {
            // An empty File is the sign of refusal, so callers have to test for it before using
            // the path.
            EXPECT_EQ (child, juce::File()) << c.name;
            continue;
        }
        EXPECT_EQ (child.getParentDirectory(), folder) << c.name;
        EXPECT_EQ (child.getFileName(), name) << c.name;
        EXPECT_TRUE (child.getFullPathName().startsWith (folder.getFullPathName() + "/")) << c.name;

        const auto sibling = siblingFile (child, name + ".bak");
        EXPECT_EQ (sibling.getParentDirectory(), folder) << c.name;
        EXPECT_EQ (sibling.getFileName(), name + ".bak") << c.name;
    }
    EXPECT_EQ (childFile ({}, "x"), juce::File());
    EXPECT_EQ (childFile (juce::File ("~nobody-here"), "x"), juce::File()) << "a path the toolkit left relative";
    // The root's path already ends in a slash, so the join must not add a second one.
    EXPECT_EQ (childFile (juce::File ("/"), "x"), juce::File ("/x"));

    // Written there and nowhere else.
    ASSERT_TRUE (folder.createDirectory());
    // The table above only builds paths; this writes through one, to show that "~mine" lands in
    // the folder and not in a home path.
    ASSERT_TRUE (childFile (folder, "~mine").replaceWithText ("here"));
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), 1);
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false)[0].getFileName(), "~mine");
}

TEST (FileNames, NamesAreCutToTheFileSystemsBytesBetweenCharacters)
{
    const auto cjk = juce::String::repeatedString (utf8 ("\xe5\x92\x8c"), 100);      // 300 bytes
    const auto emoji = juce::String::repeatedString (utf8 ("\xf0\x9f\x8e\xb8"), 70); // 280 bytes
    const auto ascii = juce::String::repeatedString ("a", 300);
    // Sixteen pairs: three names long enough to be cut, with one, three and four bytes to a
    // character, and one that fits whole, each with an empty suffix and three real ones.
    for (const auto& name : { cjk, emoji, ascii, juce::String ("short") })
        for (const auto& suffix : { juce::String(), juce::String (".pdf"), juce::String ("-12.png"), juce::String (".part") })
        {
            const auto fitted = fitFileName (name, suffix);
            EXPECT_LE (bytesOf (fitted), maxFileNameBytes);
            ASSERT_TRUE (fitted.endsWith (suffix));
            const auto kept = fitted.dropLastCharacters (suffix.length());
            EXPECT_TRUE (isPrefixOfCharacters (kept, name)) << fitted;
            // Cut only as far as needed: one more character would not fit.
            if (kept != name)
            {
                // kept.length() is the index of the first character dropped. Putting that
                // character back must break the limit, which catches a cut that is valid but too
                // short.
                EXPECT_GT (bytesOf (kept + name.substring (kept.length(), kept.length() + 1) + suffix), maxFileNameBytes);
            }
        }
    EXPECT_EQ (fitFileName ("short", ".pdf"), "short.pdf");
    // The text is 1 + 3 = 4 bytes. A limit of 3 leaves two bytes after the "a", too few for the
    // next character, so it goes entirely; a limit of 4 keeps both.
    EXPECT_EQ (cutToUtf8Bytes (utf8 ("a\xe5\x92\x8c"), 3), "a");
    EXPECT_EQ (cutToUtf8Bytes (utf8 ("a\xe5\x92\x8c"), 4), utf8 ("a\xe5\x92\x8c"));
}

TEST (FileNames, ALegalNameKeepsItsShortExtensionAndRoomForASuffix)
{
    const auto cjk = juce::String::repeatedString (utf8 ("\xe5\x92\x8c"), 120);
    // An empty extension means that the ending is not checked, not that the result must have none.
    const struct
    {
        juce::String text;
        int reserve;
        juce::String extension;
    } cases[] = {
        { cjk + ".exe", 0, ".exe" },
        { cjk + ".exe", 5, ".exe" },
        { cjk + ".longextension1", 5, {} },
        { cjk, 5, {} },
        { "Qel Setup?.exe", 5, ".exe" },
    };
    for (const auto& c : cases)
    {
        const auto legal = legalFileName (c.text, c.reserve);
        // The reserve is room left for a later suffix: with 5, a caller can still append ".part"
        // and stay within the limit.
        EXPECT_LE (bytesOf (legal), maxFileNameBytes - c.reserve) << legal;
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (legal.toRawUTF8(), bytesOf (legal) + 1));
        EXPECT_FALSE (legal.containsAnyOf ("\"#@,;:<>*^|?\\/")) << legal;
        if (c.extension.isNotEmpty())
        {
            EXPECT_TRUE (legal.endsWith (c.extension)) << legal;
        }
    }
    // The forbidden character is dropped, with nothing put in its place.
    EXPECT_EQ (legalFileName ("Qel Setup?.exe"), "Qel Setup.exe");
}

TEST (FileNames, AFileQuestionStartsInTheFolderOrElseAtHome)
{
    ScopedTestPlatform test;
    const auto documents = test.documentsFolder();
    EXPECT_EQ (existingFolderOrHome (documents), test.homeFolder()) << "a fresh account has no documents folder";
    // The File is only a path, so the same object gives the other answer once the directory
    // exists.
    ASSERT_TRUE (documents.createDirectory());
    EXPECT_EQ (existingFolderOrHome (documents), documents);
}

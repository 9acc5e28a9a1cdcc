// The name a signed download address is saved under: one entry of the private download
// folder, with room for the ".part" of the download in progress.
#include "app/UpdateChecker.h"
#include "support/TestPlatform.h"

#include <gtest/gtest.h>

using namespace qel;

TEST (UpdateFileName, TheNameOfAnyAddressStaysInTheDownloadFolderWithItsPartFile)
{
    platform::ScopedTestPlatform test;
    const auto folder = test.tempFolder().getChildFile ("Qel Updates");
    const auto han = juce::String ("%E5%92%8C");
    const struct
    {
        juce::String url;
        juce::String name; // empty: only the rules below
    } cases[] = {
        { "https://h/files/~setup.exe", "_setup.exe" }, // the toolkit reads "~..." as a home folder
        { "https://h/files/%7Esetup.exe", "_setup.exe" },
        { "https://h/files/~~", "__" },
        { "https://h/files/~", "_" },
        { "https://h/files/Qel~2.exe", "Qel~2.exe" },
        { "https://h/files/" + juce::String::repeatedString (han, 100) + ".exe", {} },
        { "https://h/files/" + juce::String::repeatedString ("a", 300), {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.url);
        const auto name = updateFileNameForUrl (c.url);
        if (c.name.isNotEmpty())
        {
            EXPECT_EQ (name, c.name);
        }
        // Joined as the download joins it.
        for (const auto& file : { folder.getChildFile (name), folder.getChildFile (name + ".part") })
        {
            EXPECT_EQ (file.getParentDirectory(), folder) << file.getFullPathName();
            EXPECT_LE ((int) file.getFileName().getNumBytesAsUTF8(), 255) << file.getFileName();
        }
        const auto bytes = name.toStdString();
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (bytes.c_str(), (int) bytes.size() + 1));
        if (c.url.endsWith (".exe"))
        {
            EXPECT_TRUE (name.endsWith (".exe")) << "the extension is kept";
        }
    }
}

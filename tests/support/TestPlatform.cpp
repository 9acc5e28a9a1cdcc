/*
 * Answers platform queries for tests without touching the desktop: folders resolve under one
 * temporary root that lives as long as the object, and requests to open, reveal or start something
 * are only recorded.
 */
#include "support/TestPlatform.h"

namespace qel::platform
{
TestServices::TestServices()
    // A name no other test process can pick at the same moment: tests run in parallel.
    : rootFolder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("qel-test-" + juce::Uuid().toString()))
{
    rootFolder.createDirectory();
}

TestServices::~TestServices() { rootFolder.deleteRecursively(); }

// Builds a path only; the constructor creates just the root, so this subfolder may not exist yet.
juce::File TestServices::localAppDataFolder() { return rootFolder.getChildFile ("local"); }
juce::File TestServices::roamingAppDataFolder() { return rootFolder.getChildFile ("roaming"); }
juce::File TestServices::tempFolder() { return rootFolder.getChildFile ("temp"); }
juce::File TestServices::homeFolder() { return rootFolder.getChildFile ("home"); }

std::optional<std::string> TestServices::environmentVariable (const std::string& name)
{
    // The process's real environment is not consulted, and a name mapped to empty text still
    // counts as set.
    if (auto it = environment.find (name); it != environment.end())
        return it->second;
    return std::nullopt;
}

bool TestServices::openWithDefaultApplication (const juce::File& file)
{
    opened.push_back (file);
    return shellResult;
}

bool TestServices::revealInFileBrowser (const juce::File& file)
{
    revealed.push_back (file);
    return shellResult;
}

bool TestServices::openWebAddress (const juce::String& address)
{
    // Recorded before the check, so a refused address shows up too.
    webAddresses.push_back (address);
    return shellResult && isWebAddress (address);
}

bool TestServices::startProgram (const juce::File& program, const juce::String& argumentText)
{
    started.push_back ({ program, argumentText });
    return shellResult;
}

juce::File TestServices::documentsFolder() { return rootFolder.getChildFile ("documents"); }

juce::File TestServices::currentExecutableFile()
{
    // An empty File means no override, giving program/Qel Chords under the root, which is not
    // created here.
    return executable != juce::File() ? executable : rootFolder.getChildFile ("program").getChildFile ("Qel Chords");
}
} // namespace qel::platform

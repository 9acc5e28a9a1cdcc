#pragma once

#include <juce_core/juce_core.h>

namespace qel::test
{
// Makes the folder the working folder for as long as it lives.
class ScopedWorkingFolder
{
public:
    explicit ScopedWorkingFolder (const juce::File& folder) : previous (juce::File::getCurrentWorkingDirectory())
    {
        folder.createDirectory();
        folder.setAsCurrentWorkingDirectory();
    }
    ~ScopedWorkingFolder() { previous.setAsCurrentWorkingDirectory(); }

    ScopedWorkingFolder (const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator= (const ScopedWorkingFolder&) = delete;

private:
    juce::File previous;
};

// Makes the working folder one that holds nothing and takes nothing (deleted while current),
// so that a path left relative by mistake can neither be written nor land in the build folder.
class ScopedVanishedWorkingFolder : private ScopedWorkingFolder
{
public:
    explicit ScopedVanishedWorkingFolder (const juce::File& scratch) : ScopedWorkingFolder (scratch)
    {
        scratch.deleteRecursively();
    }
};
} // namespace qel::test

#pragma once

#include <juce_core/juce_core.h>

namespace qel::test
{
// Makes the working folder one that holds nothing and takes nothing (deleted while current),
// so that a path left relative by mistake can neither be written nor land in the build folder.
class ScopedVanishedWorkingFolder
{
public:
    explicit ScopedVanishedWorkingFolder (const juce::File& scratch) : previous (juce::File::getCurrentWorkingDirectory())
    {
        scratch.createDirectory();
        scratch.setAsCurrentWorkingDirectory();
        scratch.deleteRecursively();
    }
    ~ScopedVanishedWorkingFolder() { previous.setAsCurrentWorkingDirectory(); }

    ScopedVanishedWorkingFolder (const ScopedVanishedWorkingFolder&) = delete;
    ScopedVanishedWorkingFolder& operator= (const ScopedVanishedWorkingFolder&) = delete;

private:
    juce::File previous;
};
} // namespace qel::test

#pragma once

#include "platform/DataFolder.h"
#include "stores/DataStores.h"
#include "support/TestPlatform.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <string>

namespace qel::test
{
// Every store under a fresh temporary folder; the writer and the key-binding map are
// torn down before the folder goes, so nothing leaks from one test into the next.
class StoresTest : public ::testing::Test
{
protected:
    void TearDown() override { shutdownDataStores(); }

    juce::File dataFolder() const { return platform::dataFolder(); }

    static void runMessageLoop (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

    static void writeText (const juce::File& file, const std::string& text)
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
    }

    static std::string readText (const juce::File& file) { return file.loadFileAsString().toStdString(); }

    // The file's bytes exactly, with no decoding.
    static std::string readBytes (const juce::File& file)
    {
        juce::MemoryBlock data;
        if (! file.loadFileAsData (data))
            return {};
        return std::string (static_cast<const char*> (data.getData()), data.getSize());
    }

    static std::string fixtureBytes (const char* name) { return readBytes (juce::File (QEL_TEST_FIXTURES).getChildFile (name)); }

    platform::ScopedTestPlatform platform;
};
} // namespace qel::test

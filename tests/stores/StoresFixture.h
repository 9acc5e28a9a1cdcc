#pragma once

#include "platform/DataFolder.h"
#include "platform/Platform.h"
#include "stores/DataStores.h"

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

    platform::ScopedTestPlatform platform;
};
} // namespace qel::test

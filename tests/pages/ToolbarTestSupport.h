#pragma once

// Shared by the toolbar tests: every store under a temporary folder, and a log of callbacks.

#include "stores/DataStores.h"
#include "support/TestPlatform.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

namespace qel::test
{
// Key bindings and preferences live under a temporary folder. The key-binding map is torn
// down after the test's toolbars (which leave its listeners on destruction) and before the
// folder goes, so no binding leaks from one test into the next.
class ToolbarTest : public testing::Test
{
protected:
    ~ToolbarTest() override { shutdownDataStores(); }

    platform::ScopedTestPlatform platform;
};

// Callbacks in the order they fired, as short texts ("key 1 Db", "change").
struct ToolbarCallLog
{
    std::vector<std::string> calls;

    void add (const juce::String& text) { calls.push_back (text.toStdString()); }
    void clear() { calls.clear(); }
};

inline std::vector<std::string> expectedCalls (std::initializer_list<const char*> items)
{
    return { items.begin(), items.end() };
}
} // namespace qel::test

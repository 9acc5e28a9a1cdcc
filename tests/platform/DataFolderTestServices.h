#pragma once

#include "support/TestPlatform.h"

namespace qel::test
{
// Test services whose application-data folder is whatever the test sets (none by default).
class ServicesWithFolder : public platform::TestServices
{
public:
    juce::File folder;
    juce::File localAppDataFolder() override { return folder; }
};
} // namespace qel::test

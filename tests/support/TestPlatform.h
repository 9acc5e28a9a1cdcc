#pragma once

#include "platform/Platform.h"

#include <map>
#include <string>
#include <vector>

namespace qel::platform
{
// Test services: every folder lives under one fresh temporary folder that is deleted
// afterwards, the environment is a map the test fills, shell calls and program starts are
// recorded (nothing is run), and region, time and the virtual MIDI service are fields the
// test sets.
class TestServices : public Services
{
public:
    TestServices();
    ~TestServices() override;

    juce::File root() const { return rootFolder; }

    juce::File localAppDataFolder() override;
    juce::File roamingAppDataFolder() override;
    juce::File tempFolder() override;
    juce::File homeFolder() override;
    std::optional<std::string> environmentVariable (const std::string& name) override;
    bool openWithDefaultApplication (const juce::File& file) override;
    bool revealInFileBrowser (const juce::File& file) override;
    bool openWebAddress (const juce::String& address) override;
    bool startProgram (const juce::File& program, const juce::String& argumentText) override;
    juce::File documentsFolder() override;
    juce::File currentExecutableFile() override;
    juce::String userRegion() override { return region; }
    juce::Time currentTime() override { return now; }
    bool offersVirtualMidiService() override { return virtualMidiService; }

    struct StartedProgram
    {
        juce::File program;
        juce::String argumentText;
    };

    std::map<std::string, std::string> environment;
    std::vector<juce::File> opened, revealed;
    std::vector<juce::String> webAddresses;
    std::vector<StartedProgram> started;
    bool shellResult = true;
    juce::String region { "US" };
    juce::Time now { 2026, 10, 11, 21, 28 }; // 11 November 2026, 21:28 local time
    juce::File executable;                   // empty: a file "Qel Chords" under the root's "program" folder
    bool virtualMidiService = false;         // as on Linux

private:
    juce::File rootFolder;
};

// A TestServices that is also installed for its lifetime.
class ScopedTestPlatform : public TestServices
{
public:
    ScopedTestPlatform() : installed (*this) {}

private:
    ScopedServicesOverride installed;
};
} // namespace qel::platform

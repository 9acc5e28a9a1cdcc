#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The operating system's folders, environment and shell, behind one small interface
// so that tests can redirect every folder to a temporary one and record shell calls.
namespace qel::platform
{
class Services
{
public:
    virtual ~Services() = default;

    // Per-user, per-machine application data (XDG data home on Linux).
    virtual juce::File localAppDataFolder() = 0;
    // Per-user application data that may follow the user (XDG config home on Linux).
    virtual juce::File roamingAppDataFolder() = 0;
    virtual juce::File tempFolder() = 0;
    virtual juce::File homeFolder() = 0;

    virtual std::optional<std::string> environmentVariable (const std::string& name) = 0;

    // Both take the file as one argument, never through a shell.
    virtual bool openWithDefaultApplication (const juce::File& file) = 0;
    virtual bool revealInFileBrowser (const juce::File& file) = 0;
};

// The services in force: the system's, or the ones a test installed.
Services& services();

// Convenience wrappers over services().
juce::File localAppDataFolder();
juce::File roamingAppDataFolder();
juce::File tempFolder();
std::optional<std::string> environmentVariable (const std::string& name);
bool openWithDefaultApplication (const juce::File& file);
bool revealInFileBrowser (const juce::File& file);

// The real implementation for this operating system.
Services& systemServices();

// Installs a replacement for as long as it lives (tests only; not thread-safe).
class ScopedServicesOverride
{
public:
    explicit ScopedServicesOverride (Services& replacement);
    ~ScopedServicesOverride();
    ScopedServicesOverride (const ScopedServicesOverride&) = delete;
    ScopedServicesOverride& operator= (const ScopedServicesOverride&) = delete;

private:
    Services* previous;
};

// Test services: every folder lives under one fresh temporary folder that is deleted
// afterwards, the environment is a map the test fills, and shell calls are recorded.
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

    std::map<std::string, std::string> environment;
    std::vector<juce::File> opened, revealed;
    bool shellResult = true;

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

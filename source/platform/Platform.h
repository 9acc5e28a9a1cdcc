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
    // Opens an http or https address in the default browser; other schemes are refused.
    virtual bool openWebAddress (const juce::String& address) = 0;
    // Starts a program with its arguments given as one text (split at blanks, double
    // quotes group), exec'd directly, never through a shell.
    virtual bool startProgram (const juce::File& program, const juce::String& argumentText) = 0;

    // The user's documents folder.
    virtual juce::File documentsFolder() = 0;
    // The running program's own file.
    virtual juce::File currentExecutableFile() = 0;
    // The user's region as a two-letter code ("US", "DE"), empty when unknown.
    virtual juce::String userRegion() = 0;
    virtual juce::Time currentTime() = 0;

    // Whether virtual MIDI ports that could not be created come with a system MIDI service the
    // user can install (Windows MIDI Services on Windows). False where there is none to offer.
    virtual bool offersVirtualMidiService() = 0;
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
bool openWebAddress (const juce::String& address);
bool startProgram (const juce::File& program, const juce::String& argumentText);
juce::File documentsFolder();
juce::File currentExecutableFile();
juce::String userRegion();
juce::Time currentTime();
bool offersVirtualMidiService();

// The arguments startProgram passes for an argument text.
juce::StringArray splitArgumentText (const juce::String& argumentText);
// Whether openWebAddress takes the address: http and https only.
bool isWebAddress (const juce::String& address);

// The real implementation for this operating system.
Services& systemServices();

// Installs a replacement for as long as it lives (tests only; not thread-safe). The test
// services are in tests/support/TestPlatform.h.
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

} // namespace qel::platform

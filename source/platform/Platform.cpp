/*
 * Answers for folders, environment, region and time on Linux, and starts other programs without a
 * shell. The free functions forward to services(), which picks the installed replacement or else
 * the one system instance, so an override redirects them all at once. The methods that open or
 * start something first check their target, then hand an argument list to runDetached. Their true
 * result means that the launch worked, not that the started program did its job.
 */
#include "platform/Platform.h"

#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qel::platform
{
namespace
{
// Not owned; null means that the system's services are in force.
Services* overrideServices = nullptr;

juce::File xdgFolder (const char* variable, const char* fallbackBelowHome)
{
    // XDG says a relative value is invalid and must be ignored.
    if (const char* value = std::getenv (variable); value != nullptr && value[0] == '/')
        return juce::File (juce::String::fromUTF8 (value));
    // Asks the system instance directly, so an installed override has no say here. With
    // XDG_DATA_HOME unset and HOME set to "/home/u", the data folder becomes
    // "/home/u/.local/share".
    return systemServices().homeFolder().getChildFile (fallbackBelowHome);
}

// Arguments go straight to exec: a file name can never become a command. posix_spawn
// reports a failed exec (a file that is not executable or not a program for this system),
// where a forked child would only exit.
bool runDetached (const juce::StringArray& arguments, bool searchPath = true)
{
    std::vector<std::string> texts;
    for (const auto& argument : arguments)
        texts.push_back (argument.toStdString());
    std::vector<char*> argv;
    // Pointers are taken only after texts has reached its final size: a later push_back could move
    // the strings and leave argv pointing at freed memory.
    for (auto& text : texts)
        argv.push_back (text.data());
    // exec finds the end of the argument list by this null pointer.
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init (&actions) != 0)
        return false;
    // The child's output and error text is discarded rather than mixed into this program's own
    // streams. Standard input is left as inherited.
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    // The PATH search is for bare names such as "xdg-open"; without it, argv[0] must already be a
    // path. Both calls return the error number itself, so errno is not consulted.
    const int error = searchPath ? posix_spawnp (&child, argv[0], &actions, nullptr, argv.data(), environ)
                                 : posix_spawn (&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    return error == 0;
}

class LinuxServices final : public Services
{
public:
    juce::File localAppDataFolder() override { return xdgFolder ("XDG_DATA_HOME", ".local/share"); }
    juce::File roamingAppDataFolder() override { return xdgFolder ("XDG_CONFIG_HOME", ".config"); }
    juce::File tempFolder() override { return juce::File::getSpecialLocation (juce::File::tempDirectory); }

    juce::File homeFolder() override
    {
        // HOME counts only as an absolute path; when it is unset, empty or relative, JUCE supplies
        // the folder.
        if (const char* home = std::getenv ("HOME"); home != nullptr && home[0] == '/')
            return juce::File (juce::String::fromUTF8 (home));
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    }

    std::optional<std::string> environmentVariable (const std::string& name) override
    {
        // A variable that is set but empty gives an empty string, not nullopt. The text is copied
        // because getenv's storage can change when the environment does.
        if (const char* value = std::getenv (name.c_str()))
            return std::string (value);
        return std::nullopt;
    }

    bool openWithDefaultApplication (const juce::File& file) override
    {
        if (! file.exists())
            return false;
        return runDetached ({ "xdg-open", file.getFullPathName() });
    }

    bool revealInFileBrowser (const juce::File& file) override
    {
        // No file manager standard selects a file; opening its folder is the portable part.
        const auto folder = file.isDirectory() ? file : file.getParentDirectory();
        // Only the folder has to exist: for a deleted "/a/b/gone.txt", "/a/b" still opens.
        if (! folder.isDirectory())
            return false;
        return runDetached ({ "xdg-open", folder.getFullPathName() });
    }

    bool openWebAddress (const juce::String& address) override
    {
        // xdg-open also takes file paths and other schemes, so the address has to be checked
        // before it is passed on.
        if (! isWebAddress (address))
            return false;
        return runDetached ({ "xdg-open", address });
    }

    bool startProgram (const juce::File& program, const juce::String& argumentText) override
    {
        if (! program.existsAsFile())
            return false;
        juce::StringArray arguments { program.getFullPathName() };
        arguments.addArray (splitArgumentText (argumentText));
        // The program is given by its full path, so PATH is not searched and no other program of
        // the same name can start instead.
        return runDetached (arguments, false);
    }

    juce::File documentsFolder() override
    {
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    }

    juce::File currentExecutableFile() override
    {
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    }

    juce::String userRegion() override { return juce::SystemStats::getUserRegion(); }
    juce::Time currentTime() override { return juce::Time::getCurrentTime(); }

    // Linux has no such service: a virtual port fails here only without the ALSA sequencer.
    bool offersVirtualMidiService() override { return false; }
};
} // namespace

Services& systemServices()
{
    // Made on first use and kept for the whole process, so the returned reference stays valid
    // between calls.
    static LinuxServices instance;
    return instance;
}

Services& services() { return overrideServices != nullptr ? *overrideServices : systemServices(); }

juce::File localAppDataFolder() { return services().localAppDataFolder(); }
juce::File roamingAppDataFolder() { return services().roamingAppDataFolder(); }
juce::File tempFolder() { return services().tempFolder(); }
std::optional<std::string> environmentVariable (const std::string& name) { return services().environmentVariable (name); }
bool openWithDefaultApplication (const juce::File& file) { return services().openWithDefaultApplication (file); }
bool revealInFileBrowser (const juce::File& file) { return services().revealInFileBrowser (file); }
bool openWebAddress (const juce::String& address) { return services().openWebAddress (address); }
bool startProgram (const juce::File& program, const juce::String& argumentText)
{
    return services().startProgram (program, argumentText);
}
juce::File documentsFolder() { return services().documentsFolder(); }
juce::File currentExecutableFile() { return services().currentExecutableFile(); }
juce::String userRegion() { return services().userRegion(); }
juce::Time currentTime() { return services().currentTime(); }
bool offersVirtualMidiService() { return services().offersVirtualMidiService(); }

bool isWebAddress (const juce::String& address)
{
    return address.startsWithIgnoreCase ("https://") || address.startsWithIgnoreCase ("http://");
}

juce::StringArray splitArgumentText (const juce::String& argumentText)
{
    juce::StringArray arguments;
    // Quotes keep blanks together but stay in the tokens: -o "my file" gives -o and "my file", the
    // latter still quoted until the loop below strips it.
    arguments.addTokens (argumentText, " ", "\"");
    // Drops the empty tokens that repeated blanks leave. It must run before the quotes go: a
    // quoted empty argument still holds its two quotes here, so it survives and is passed as an
    // empty one.
    arguments.removeEmptyStrings();
    for (auto& argument : arguments)
        argument = argument.removeCharacters ("\"");
    return arguments;
}

// Remembers the override in force, if any, so that nested ones restore each other. They must end
// in reverse order, and the replacement must outlive this object.
ScopedServicesOverride::ScopedServicesOverride (Services& replacement) : previous (overrideServices)
{
    overrideServices = &replacement;
}

ScopedServicesOverride::~ScopedServicesOverride() { overrideServices = previous; }

} // namespace qel::platform

#pragma once

// Runs the built program as a user would: a process of its own, with its own environment,
// on an X server of its own (a bare Xvfb, no window manager), its output kept in a file.
// For the tests and the benchmark of the program itself.

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qel::test
{
// A child process. Its standard output and error go to one file. Killed when it is still
// running at destruction.
class SpawnedProcess
{
public:
    // A non-empty workingFolder is the process's current folder.
    SpawnedProcess (const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                    const juce::File& outputFile, const juce::File& workingFolder = {})
        : output (outputFile)
    {
        std::vector<std::string> envText;
        for (const auto& [name, value] : environment)
            envText.push_back (name + "=" + value);

        std::vector<char*> argv, envp;
        for (const auto& a : arguments)
            argv.push_back (const_cast<char*> (a.c_str()));
        argv.push_back (nullptr);
        for (const auto& e : envText)
            envp.push_back (const_cast<char*> (e.c_str()));
        envp.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        const auto path = output.getFullPathName().toStdString();
        posix_spawn_file_actions_addopen (&actions, 1, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
        const auto folder = workingFolder.getFullPathName().toStdString();
        if (! folder.empty())
            posix_spawn_file_actions_addchdir_np (&actions, folder.c_str());

        // Its own process group, so that what it starts (xvfb-run's server) ends with it.
        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup (&attributes, 0);

        if (posix_spawnp (&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawnattr_destroy (&attributes);
        posix_spawn_file_actions_destroy (&actions);
    }

    ~SpawnedProcess() { kill(); }

    SpawnedProcess (const SpawnedProcess&) = delete;
    SpawnedProcess& operator= (const SpawnedProcess&) = delete;

    bool started() const noexcept { return pid > 0; }

    bool isRunning()
    {
        reap (false);
        return pid > 0 && ! exitCode.has_value();
    }

    // The exit code (128 + the signal when a signal ended it); nothing when it still runs
    // after that long.
    std::optional<int> waitForExit (double seconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
        while (isRunning())
        {
            if (std::chrono::steady_clock::now() > until)
                return std::nullopt;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        return exitCode;
    }

    void kill()
    {
        if (isRunning())
        {
            ::kill (-pid, SIGKILL);
            reap (true);
        }
    }

    juce::String outputText() const { return output.loadFileAsString(); }

private:
    void reap (bool block)
    {
        if (pid <= 0 || exitCode.has_value())
            return;
        int status = 0;
        if (waitpid (pid, &status, block ? 0 : WNOHANG) == pid)
            exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    }

    juce::File output;
    pid_t pid = -1;
    std::optional<int> exitCode;
};

// A bare X server on a display number nobody uses: Xvfb picks it and reports it.
class VirtualDisplay
{
public:
    explicit VirtualDisplay (const std::string& screen = "1920x1080x24")
    {
        int fds[2];
        if (pipe (fds) != 0)
            return;

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addclose (&actions, fds[0]);
        posix_spawn_file_actions_adddup2 (&actions, fds[1], 3);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);

        std::vector<std::string> arguments { "Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp" };
        std::vector<char*> argv;
        for (auto& a : arguments)
            argv.push_back (a.data());
        argv.push_back (nullptr);
        char* noEnvironment[] = { nullptr };

        if (posix_spawnp (&pid, "Xvfb", &actions, nullptr, argv.data(), noEnvironment) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
        close (fds[1]);

        // The server writes its display number once it takes connections.
        std::string text;
        pollfd readable { fds[0], POLLIN, 0 };
        while (pid > 0 && text.find ('\n') == std::string::npos && poll (&readable, 1, 10000) > 0)
        {
            char buffer[32];
            const auto n = read (fds[0], buffer, sizeof (buffer));
            if (n <= 0)
                break;
            text.append (buffer, (size_t) n);
        }
        close (fds[0]);

        if (const auto end = text.find ('\n'); end != std::string::npos)
            displayName = (":" + juce::String (text.substr (0, end))).toStdString();
    }

    ~VirtualDisplay()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            int status = 0;
            waitpid (pid, &status, 0);
        }
    }

    VirtualDisplay (const VirtualDisplay&) = delete;
    VirtualDisplay& operator= (const VirtualDisplay&) = delete;

    bool isRunning() const noexcept { return ! displayName.empty(); }
    const std::string& name() const noexcept { return displayName; }

private:
    pid_t pid = -1;
    std::string displayName;
};

// The output of a short command, or an empty text when it failed to run.
inline juce::String commandOutput (const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                                   const juce::File& scratchFile, double seconds = 10.0)
{
    SpawnedProcess command (arguments, environment, scratchFile);
    if (! command.started() || ! command.waitForExit (seconds).has_value())
        return {};
    return command.outputText();
}

// The lock by which a running copy of the program keeps others from starting (on Linux the
// toolkit keeps it in /var/tmp, for the whole machine, whatever the home folder): whether a
// process holds it now.
inline bool programLockIsHeld (const juce::String& applicationName)
{
    juce::File folder ("/var/tmp");
    if (! folder.isDirectory())
        folder = juce::File ("/tmp");
    const auto file = folder.getChildFile ("juceAppLock_" + applicationName);
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock query = {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    const bool held = fcntl (fd, F_GETLK, &query) == 0 && query.l_type != F_UNLCK;
    ::close (fd);
    return held;
}
} // namespace qel::test

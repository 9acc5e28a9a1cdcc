#include "platform/DataFolder.h"

#include "platform/FileNames.h"
#include "platform/Platform.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <string>
#include <string_view>
#include <sys/random.h>
#include <unistd.h>

namespace qel::platform
{
namespace
{
const char* const folderName = "Qel_Chords";

bool writeAll (int fd, const char* data, std::size_t size)
{
    while (size > 0)
    {
        const auto written = ::write (fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t> (written);
    }
    return true;
}

std::uint64_t randomBits()
{
    std::uint64_t value = 0;
    if (::getrandom (&value, sizeof value, GRND_NONBLOCK) == static_cast<ssize_t> (sizeof value))
        return value;
    // Without the kernel's generator the name is only less unpredictable; O_EXCL still
    // keeps the open from following or reusing anything planted there.
    static std::atomic<std::uint64_t> counter { 0 };
    return (static_cast<std::uint64_t> (juce::Time::getHighResolutionTicks()) << 16) ^ ++counter ^ static_cast<std::uint64_t> (::getpid());
}

constexpr int randomCharacters = 10;

// A temporary file's name is "<file>.tmp<pid>-" and ten random letters or digits, the file's
// name cut so that the whole fits the file system.
juce::String temporaryPrefix (const juce::String& fileName, const juce::String& pid)
{
    const juce::String marker (".tmp" + pid + "-");
    return cutToUtf8Bytes (fileName, maxFileNameBytes - randomCharacters - static_cast<int> (marker.getNumBytesAsUTF8())) + marker;
}

bool isAlphanumeric (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The process id of a temporary of `fileName` that some writer made, or 0 when the entry is
// not one (any other name, however alike).
pid_t temporaryOwner (std::string_view entry, const juce::String& fileName)
{
    if (entry.size() < randomCharacters + 2)
        return 0;
    for (auto c : entry.substr (entry.size() - randomCharacters))
        if (! isAlphanumeric (c))
            return 0;
    entry.remove_suffix (randomCharacters);
    if (entry.back() != '-')
        return 0;
    entry.remove_suffix (1);
    std::size_t digits = 0;
    while (digits < entry.size() && digits < 10 && entry[entry.size() - 1 - digits] >= '0' && entry[entry.size() - 1 - digits] <= '9')
        ++digits;
    if (digits == 0 || entry[entry.size() - digits] == '0')
        return 0;
    const auto pid = std::string (entry.substr (entry.size() - digits));
    const auto expected = temporaryPrefix (fileName, juce::String (pid)).toStdString();
    const auto prefixLength = entry.size() - digits;
    if (std::string (entry.substr (0, prefixLength)) + pid + "-" != expected)
        return 0;
    const auto value = std::strtoll (pid.c_str(), nullptr, 10);
    return value > 0 && value <= std::numeric_limits<pid_t>::max() ? static_cast<pid_t> (value) : 0;
}

// A writer killed during its save leaves its temporary file for good: remove those of
// writers that no longer run. A running one (another copy of the program writing the same
// file this moment) keeps its own.
void removeTemporariesOfGoneWriters (const juce::File& target)
{
    const auto folder = target.getParentDirectory().getFullPathName();
    DIR* dir = ::opendir (folder.toRawUTF8());
    if (dir == nullptr)
        return;
    const auto fileName = target.getFileName();
    const auto self = ::getpid();
    while (const auto* entry = ::readdir (dir))
    {
        const auto owner = temporaryOwner (entry->d_name, fileName);
        if (owner == 0 || owner == self || ::kill (owner, 0) == 0 || errno != ESRCH)
            continue;
        ::unlinkat (::dirfd (dir), entry->d_name, 0);
    }
    ::closedir (dir);
}

// Opens a new temporary file with an unpredictable name in the target's folder. It must not
// exist yet and is never reached through a symbolic link, so a link planted in a shared
// folder cannot turn the write into one over another file. -1 when no name could be made.
int createTemporaryBeside (const juce::File& target, std::string& path)
{
    const auto prefixFile = siblingFile (target, temporaryPrefix (target.getFileName(), juce::String (static_cast<int> (::getpid()))));
    if (prefixFile == juce::File())
        return -1;
    const auto prefix = prefixFile.getFullPathName().toStdString();
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        auto bits = randomBits();
        path = prefix;
        for (int i = 0; i < randomCharacters; ++i, bits /= 62)
            path.push_back (alphabet[bits % 62]);
        const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}
} // namespace

juce::File dataFolder()
{
    auto base = localAppDataFolder();
    // Without an application-data folder the user's profile folder takes its place.
    if (base == juce::File())
    {
        if (auto profile = environmentVariable ("USERPROFILE"); profile && juce::File::isAbsolutePath (juce::String::fromUTF8 (profile->c_str())))
            base = juce::File (juce::String::fromUTF8 (profile->c_str()));
        else
            base = services().homeFolder();
    }
    return base.getChildFile (folderName);
}

juce::File ensureDataFolder()
{
    auto folder = dataFolder();
    if (! folder.isDirectory())
        folder.createDirectory();
    return folder;
}

bool replaceFileAtomically (const juce::File& target, std::string_view bytes)
{
    // Earlier versions wrote through "<file>.tmp<pid>"; one left by a crash of this
    // process id goes, as the old writer's next write would have replaced it.
    if (const auto stale = siblingFile (target, target.getFileName() + ".tmp" + juce::String (static_cast<int> (::getpid()))); stale != juce::File())
        ::unlink (stale.getFullPathName().toRawUTF8());
    removeTemporariesOfGoneWriters (target);

    std::string temporaryPath;
    const int fd = createTemporaryBeside (target, temporaryPath);
    if (fd < 0)
        return false;

    bool ok = writeAll (fd, bytes.data(), bytes.size());
    ok = (::fsync (fd) == 0) && ok;
    ok = (::close (fd) == 0) && ok;
    if (ok)
        ok = std::rename (temporaryPath.c_str(), target.getFullPathName().toRawUTF8()) == 0;
    if (! ok)
    {
        ::unlink (temporaryPath.c_str());
        return false;
    }

    // Make the rename itself durable.
    const int dir = ::open (target.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0)
    {
        ::fsync (dir);
        ::close (dir);
    }
    return true;
}
} // namespace qel::platform

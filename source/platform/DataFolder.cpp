#include "platform/DataFolder.h"

#include "platform/Platform.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <fcntl.h>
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

// Opens a new temporary file with an unpredictable name in the target's folder. It must not
// exist yet and is never reached through a symbolic link, so a link planted in a shared
// folder cannot turn the write into one over another file. -1 when no name could be made.
int createTemporaryBeside (const juce::File& target, std::string& path)
{
    const auto prefix = target.getSiblingFile (target.getFileName() + ".tmp" + juce::String (static_cast<int> (::getpid())) + "-")
                            .getFullPathName()
                            .toStdString();
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        auto bits = randomBits();
        path = prefix;
        for (int i = 0; i < 10; ++i, bits /= 62)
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
    const auto stale = target.getSiblingFile (target.getFileName() + ".tmp" + juce::String (static_cast<int> (::getpid())));
    ::unlink (stale.getFullPathName().toRawUTF8());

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

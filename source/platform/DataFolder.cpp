#include "platform/DataFolder.h"

#include "platform/Platform.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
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
    // The process id keeps two programs writing the same file (the plug-in and the
    // standalone program) from renaming each other's half-written temporary file.
    const auto temporary = target.getSiblingFile (target.getFileName() + ".tmp" + juce::String (static_cast<int> (::getpid())));
    const auto temporaryPath = temporary.getFullPathName().toStdString();

    const int fd = ::open (temporaryPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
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

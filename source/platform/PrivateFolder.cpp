/*
 * Makes a folder for this user alone, then inspects what is really on the disk, so a folder that
 * was already there has to pass the same test as a new one.
 */
#include "platform/PrivateFolder.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace qel::platform
{
bool ensurePrivateFolder (const juce::File& folder)
{
    if (folder == juce::File())
        return false;
    const auto parent = folder.getParentDirectory();
    if (! parent.isDirectory() && ! parent.createDirectory())
        return false;

    const auto path = folder.getFullPathName().toStdString();
    // An existing path is no failure yet; the checks below decide.
    if (::mkdir (path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;

    struct stat info
    {};
    // lstat does not follow a link, so a link at this path fails S_ISDIR.
    if (::lstat (path.c_str(), &info) != 0)
        return false;
    return S_ISDIR (info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}
} // namespace qel::platform

#include "app/UpdateChecker.h"

#include "platform/DataFolder.h"
#include "platform/Platform.h"

#include <algorithm>
#include <string>

namespace qel
{
namespace
{
constexpr juce::int64 largestBackedUpFile = 67108864; // 64 MiB

const char* const backupFailedText = "Settings Backup Failed";
const char* const damagedText = "Download Was Damaged, Try Again";

// The settings folders of the maker's other programs, copied along with this program's.
const juce::StringArray otherProgramFolderNames;

// "%Y%m%d-%H%M", a space, the display name and a space: the names this program gives its
// backups. Pruning touches nothing else in the maker-wide folder.
bool isOwnBackupName (const juce::String& name, const juce::String& displayName)
{
    if (name.length() < 13)
        return false;
    for (int i = 0; i < 13; ++i)
    {
        const auto c = name[i];
        if (i == 8 ? c != '-' : ! (c >= '0' && c <= '9'))
            return false;
    }
    return name.substring (13).startsWith (" " + displayName + " ");
}

// JUCE writes an unpacked entry without checking the write or the inflation, so a full disk
// or damaged data leaves a short file that would be installed as if it were whole.
bool unpackedWhole (const juce::ZipFile& archive, const juce::File& folder)
{
    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        const auto* entry = archive.getEntry (i);
        const auto path = entry->filename.replaceCharacter ('\\', '/');
        if (path.isEmpty() || path.endsWithChar ('/') || entry->isSymbolicLink)
            continue;
        const auto file = folder.getChildFile (path);
        if (! file.existsAsFile() || file.getSize() != entry->uncompressedSize)
            return false;
    }
    return true;
}

// Moves a file or folder, across file systems too: a folder that cannot be renamed there
// is copied beside the target first and then renamed into place.
bool moveTo (const juce::File& source, const juce::File& target)
{
    if (source.moveFileTo (target))
        return true;
    if (! source.isDirectory() || target.exists())
        return false;
    const auto staging = target.getSiblingFile (target.getFileName() + ".new");
    staging.deleteRecursively();
    if (source.copyDirectoryTo (staging) && staging.moveFileTo (target))
    {
        source.deleteRecursively();
        return true;
    }
    staging.deleteRecursively();
    return false;
}

// Replaces target by source through a ".old" copy beside it, which is put back when the
// new one cannot take its place. True when the exchange happened.
bool exchange (const juce::File& source, const juce::File& target)
{
    target.getParentDirectory().createDirectory();
    const auto old = target.getSiblingFile (target.getFileName() + ".old");
    old.deleteRecursively();
    if (target.exists() && ! target.moveFileTo (old))
        return false;
    if (moveTo (source, target))
    {
        old.deleteRecursively();
        return true;
    }
    if (old.exists())
        old.moveFileTo (target);
    return false;
}
} // namespace

juce::File findFirstChild (const juce::File& folder, const juce::String& name, bool folders)
{
    if (! folder.isDirectory())
        return {};
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*",
                                                              folders ? juce::File::findDirectories : juce::File::findFiles,
                                                              juce::File::FollowSymlinks::no))
        if (entry.getFile().getFileName() == name)
            return entry.getFile();
    return {};
}

void addFolderIfNew (std::vector<juce::File>& list, const juce::File& folder)
{
    // juce::File compares paths as the file system does.
    if (folder.isDirectory() && std::find (list.begin(), list.end(), folder) == list.end())
        list.push_back (folder);
}

std::vector<juce::File> defaultBackupSources()
{
    std::vector<juce::File> sources;
    addFolderIfNew (sources, makerDataFolder());

    juce::StringArray names { "Qel_Chords" };
    names.addArray (otherProgramFolderNames);
    for (const auto& root : { platform::roamingAppDataFolder(), platform::localAppDataFolder() })
    {
        if (root == juce::File())
            continue;
        for (const auto& name : names)
            addFolderIfNew (sources, root.getChildFile (name));
    }
    return sources;
}

bool copyFolderForBackup (const juce::File& source, const juce::File& destination, const juce::File& backupsFolder,
                          const std::function<bool (const juce::File&, const juce::File&)>& copyFile)
{
    if (! destination.createDirectory())
        return false;

    bool allCopied = true;
    for (const auto& entry : juce::RangedDirectoryIterator (source, false, "*",
                                                              juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles,
                                                              juce::File::FollowSymlinks::no))
    {
        const auto file = entry.getFile();
        // A link could lead out of the folder or back into it without end.
        if (file.isSymbolicLink() || file == backupsFolder)
            continue;
        const auto target = destination.getChildFile (file.getFileName());
        if (entry.isDirectory())
            allCopied = copyFolderForBackup (file, target, backupsFolder, copyFile) && allCopied;
        else if (entry.getFileSize() <= largestBackedUpFile)
            allCopied = (copyFile ? copyFile (file, target) : file.copyFileTo (target)) && allCopied;
    }
    return allCopied;
}

juce::File UpdateChecker::backupSettings (juce::String& error)
{
    error = {};
    const auto sources = config.backupSources.empty() ? defaultBackupSources() : config.backupSources;
    const auto& backups = config.backupsFolder;
    const auto name = juce::File::createLegalFileName (platform::currentTime().formatted ("%Y%m%d-%H%M") + " "
                                                       + config.displayName + " " + config.version);
    auto backup = backups.getChildFile (name);
    if (backup.exists())
        backup = backups.getNonexistentChildFile (name, {}, false);

    const auto home = platform::services().homeFolder();
    bool anyCopied = false, anyFailed = false;
    for (const auto& source : sources)
    {
        if (! source.isDirectory() || source == backups || source.isAChildOf (backups))
            continue;
        const auto subPath = source.isAChildOf (home) ? source.getRelativePathFrom (home) : source.getFileName();
        if (copyFolderForBackup (source, backup.getChildFile (subPath), backups, config.copyFile))
            anyCopied = true;
        else
            anyFailed = true;
    }

    if (anyFailed)
    {
        backup.deleteRecursively();
        error = backupFailedText;
        return {};
    }
    if (! anyCopied)
        return {};

    std::vector<juce::File> own;
    for (const auto& entry : juce::RangedDirectoryIterator (backups, false, "*", juce::File::findDirectories,
                                                              juce::File::FollowSymlinks::no))
        if (! entry.getFile().isSymbolicLink() && isOwnBackupName (entry.getFile().getFileName(), juce::File::createLegalFileName (config.displayName)))
            own.push_back (entry.getFile());
    std::sort (own.begin(), own.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFileName().toStdString() > b.getFileName().toStdString(); });
    const auto keep = static_cast<size_t> (std::max (1, config.keepBackups));
    for (size_t i = keep; i < own.size(); ++i)
        own[i].deleteRecursively();
    return backup;
}

bool UpdateChecker::verifyDownloadBeforeUse()
{
    // Checked again right before use: the file must still be the one that was verified.
    if (fileSha512Hex (downloadedFile).equalsIgnoreCase (downloadedSha512) && downloadedSha512.isNotEmpty())
        return true;
    downloadedFile.deleteFile();
    errorText = damagedText;
    state = UpdateState::Failed;
    if (onChange)
        onChange();
    return false;
}

bool UpdateChecker::install()
{
    if (state != UpdateState::ReadyToInstall || ! downloadedFile.existsAsFile())
        return false;

    juce::String backupError;
    backupSettings (backupError);
    if (backupError.isNotEmpty())
    {
        errorText = backupError;
        state = UpdateState::Failed;
        if (onChange)
            onChange();
        return false;
    }

    if (! verifyDownloadBeforeUse())
        return false;
    if (config.onVerifiedForInstall)
        config.onVerifiedForInstall (downloadedFile);

    const auto extension = downloadedFile.getFileExtension().toLowerCase();
    if (config.os == "linux" && extension == ".zip")
        return installFromZip();
    if (extension == ".pkg")
        return platform::openWithDefaultApplication (downloadedFile);
    if (extension == ".exe")
    {
        juce::String arguments = config.isPlugin ? "/SP-" : "/SILENT /SP- /NOCANCEL /CLOSEAPPLICATIONS";
        if (usesCustomVst3Folder())
            arguments << " /VST3DIR=\"" << getVst3Folder().getFullPathName() << "\"";
        return platform::startProgram (downloadedFile, arguments);
    }
    platform::revealInFileBrowser (downloadedFile);
    return false;
}

bool UpdateChecker::installFromZip()
{
    const auto unpacked = config.downloadFolder.getChildFile (juce::File::createLegalFileName ("unpacked-" + info.latest));
    unpacked.deleteRecursively();

    {
        juce::ZipFile archive (downloadedFile);
        if (archive.getNumEntries() == 0 || archive.uncompressTo (unpacked, true).failed() || ! unpackedWhole (archive, unpacked))
            return false;
    }

    bool exchanged = false;

    const auto bundleName = config.displayName + ".vst3";
    const auto bundle = findFirstChild (unpacked, bundleName, true);
    const auto installedBundle = getVst3Folder().getChildFile (bundleName);
    if (bundle.exists() && (installedBundle.exists() || usesCustomVst3Folder()))
        exchanged = exchange (bundle, installedBundle) || exchanged;

    if (! config.isPlugin)
    {
        const auto program = findFirstChild (unpacked, config.displayName, false);
        const auto running = platform::currentExecutableFile();
        if (program.existsAsFile() && running != juce::File() && exchange (program, running))
        {
            running.setExecutePermission (true);
            platform::startProgram (running, {});
            exchanged = true;
        }
    }

    unpacked.deleteRecursively();
    if (! exchanged)
        return false;
    downloadedFile.deleteFile();
    return ! config.isPlugin;
}
} // namespace qel

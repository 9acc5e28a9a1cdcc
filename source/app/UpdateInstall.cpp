#include "app/UpdateChecker.h"

#include "app/UpdateCrypto.h"
#include "platform/DataFolder.h"
#include "platform/FileNames.h"
#include "platform/Platform.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

namespace qel
{
namespace
{
constexpr juce::int64 largestBackedUpFile = 67108864; // 64 MiB
// An archive may unpack to this many times the largest download, in at most this many
// entries: far more than a release holds, far less than a full disk.
constexpr juce::int64 unpackedSizeFactor = 4;
constexpr int maxArchiveEntries = 10000;
constexpr int unpackBlockSize = 65536;

const char* const backupFailedText = "Settings Backup Failed";
const char* const damagedText = "Download Was Damaged, Try Again";
const char* const cantInstallText = "Can't Install The Update";
const char* const cantStartText = "Can't Start The Update";

// The settings folders of the maker's other programs, copied along with this program's.
const juce::StringArray otherProgramFolderNames;

// "%Y%m%d-%H%M", a space, the display name, a space and a dotted version, with "_" and a
// number when that minute had a backup already: the names this program gives its backups.
// Pruning touches nothing else in the maker-wide folder.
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
    const auto middle = " " + displayName + " ";
    if (! name.substring (13).startsWith (middle))
        return false;
    auto version = name.substring (13 + middle.length());
    if (const int mark = version.lastIndexOfChar ('_'); mark >= 0)
    {
        const auto number = version.substring (mark + 1);
        if (number.isEmpty() || ! number.containsOnly ("0123456789"))
            return false;
        version = version.substring (0, mark);
    }
    return isDottedVersion (version);
}

enum class EntryKind
{
    file,
    folder,
    refused
};

// Only plain files and folders are unpacked. The upper half of the external attributes
// holds the Unix file type when the archive was made on Unix, and nothing otherwise.
EntryKind kindOf (const juce::ZipFile::ZipEntry& entry)
{
    const bool namedAsFolder = entry.filename.endsWithChar ('/') || entry.filename.endsWithChar ('\\');
    const auto type = (entry.externalFileAttributes >> 28) & 0xf;
    if (entry.isSymbolicLink)
        return EntryKind::refused;
    if (type == 0)
        return namedAsFolder ? EntryKind::folder : EntryKind::file;
    if (type == 0x8 && ! namedAsFolder)
        return EntryKind::file;
    if (type == 0x4 && namedAsFolder)
        return EntryKind::folder;
    return EntryKind::refused;
}

// Where an entry unpacks below the folder; nothing when its name would lead elsewhere.
std::optional<juce::File> placeOf (const juce::String& entryName, const juce::File& folder)
{
    auto path = entryName.replaceCharacter ('\\', '/');
    if (path.endsWithChar ('/'))
        path = path.dropLastCharacters (1);
    if (path.isEmpty() || path.startsWithChar ('/'))
        return std::nullopt;
    for (int start = 0;;)
    {
        const int end = path.indexOfChar (start, '/');
        const auto part = path.substring (start, end < 0 ? path.length() : end);
        if (part.isEmpty() || part == "." || part == "..")
            return std::nullopt;
        if (end < 0)
            break;
        start = end + 1;
    }
    // Joined as text: getChildFile would read a leading "~" as the home folder.
    const juce::File place (folder.getFullPathName() + "/" + path);
    if (! place.isAChildOf (folder))
        return std::nullopt;
    return place;
}

// Unpacks the archive into the folder once every entry has passed: plain files and folders
// inside it, at most maxArchiveEntries, at most maxBytes announced in all. Each file is
// written once and must unpack to exactly its announced size, so what is really written
// stays within the announced sum, whatever the compressed data holds. False at the first
// refusal; the caller removes what was written.
bool unpackArchive (juce::ZipFile& archive, const juce::File& folder, juce::int64 maxBytes)
{
    const int count = archive.getNumEntries();
    if (count == 0 || count > maxArchiveEntries)
        return false;

    struct Planned
    {
        int index;
        juce::File place;
        bool isFolder;
        juce::int64 size;
    };
    std::vector<Planned> plan;
    juce::int64 announced = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto& entry = *archive.getEntry (i);
        const auto kind = kindOf (entry);
        const auto place = placeOf (entry.filename, folder);
        if (kind == EntryKind::refused || ! place.has_value())
            return false;
        const bool isFolder = kind == EntryKind::folder;
        if (! isFolder && (announced += entry.uncompressedSize) > maxBytes)
            return false;
        plan.push_back ({ i, *place, isFolder, entry.uncompressedSize });
    }

    if (! folder.createDirectory())
        return false;
    juce::HeapBlock<char> block (unpackBlockSize);
    for (const auto& p : plan)
    {
        if (p.isFolder)
        {
            if (! p.place.createDirectory())
                return false;
            continue;
        }
        // A second entry of the same name would replace the first one.
        if (p.place.exists() || ! p.place.getParentDirectory().createDirectory())
            return false;
        std::unique_ptr<juce::InputStream> in (archive.createStreamForEntry (p.index));
        juce::FileOutputStream out (p.place);
        if (in == nullptr || out.failedToOpen())
            return false;
        auto left = p.size;
        for (;;)
        {
            // One byte past the announced size tells that the entry holds more.
            const int got = in->read (block.get(), static_cast<int> (std::min<juce::int64> (unpackBlockSize, left + 1)));
            if (got <= 0)
                break;
            if (got > left || ! out.write (block.get(), static_cast<size_t> (got)))
                return false;
            left -= got;
        }
        out.flush();
        // Short: damaged data, which JUCE's inflater ends without an error.
        if (left != 0 || out.getStatus().failed())
            return false;
    }
    return true;
}

// A file read through the descriptor it was opened with, ending where the first reading
// through it ended: FileInputStream asks the file's name for its length, and another file
// may carry that name by now.
class OpenedFileStream final : public juce::InputStream
{
public:
    explicit OpenedFileStream (const juce::File& file) : in (file) {}

    bool openedOk() const { return in.openedOk(); }
    bool failed() const { return in.getStatus().failed(); }
    void endHere() { length = in.getPosition(); }

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return length >= 0 && in.getPosition() >= length; }
    juce::int64 getPosition() override { return in.getPosition(); }
    bool setPosition (juce::int64 position) override { return in.setPosition (length >= 0 ? std::min (position, length) : position); }

    int read (void* buffer, int wanted) override
    {
        if (length >= 0)
            wanted = static_cast<int> (std::clamp<juce::int64> (length - in.getPosition(), 0, wanted));
        return wanted > 0 ? in.read (buffer, wanted) : 0;
    }

private:
    juce::FileInputStream in;
    juce::int64 length = -1;
};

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
        // A name such as "~notes" stays in the backup instead of reaching the working folder.
        const auto target = platform::childFile (destination, file.getFileName());
        if (target == juce::File())
            allCopied = false;
        else if (entry.isDirectory())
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
    std::sort (own.begin(), own.end(), [] (const juce::File& a, const juce::File& b) { return a.getFileName().toStdString() > b.getFileName().toStdString(); });
    const auto keep = static_cast<size_t> (std::max (1, config.keepBackups));
    for (size_t i = keep; i < own.size(); ++i)
        own[i].deleteRecursively();
    return backup;
}

bool UpdateChecker::failInstall (const juce::String& text)
{
    errorText = text;
    state = UpdateState::Failed;
    if (onChange)
        onChange();
    return false;
}

bool UpdateChecker::verifyDownloadBeforeUse()
{
    // Checked again right before use: the file must still be the one that was verified.
    if (fileSha512Hex (downloadedFile).equalsIgnoreCase (downloadedSha512) && downloadedSha512.isNotEmpty())
        return true;
    downloadedFile.deleteFile();
    return failInstall (damagedText);
}

bool UpdateChecker::backUpOnce()
{
    // A download whose installation failed after its backup is not backed up again: every
    // further attempt would push one of the older backups out.
    if (downloadedSha512.isNotEmpty() && backedUpSha512 == downloadedSha512)
        return true;
    juce::String backupError;
    backupSettings (backupError);
    if (backupError.isNotEmpty())
        return failInstall (backupError);
    backedUpSha512 = downloadedSha512;
    return true;
}

bool UpdateChecker::install()
{
    if (state != UpdateState::ReadyToInstall || ! downloadedFile.existsAsFile())
        return false;

    const auto extension = downloadedFile.getFileExtension().toLowerCase();
    // An archive is checked and unpacked before the backup: one that cannot be installed
    // changes nothing.
    if (config.os == "linux" && extension == ".zip")
        return installFromZip();

    if (! backUpOnce() || ! verifyDownloadBeforeUse())
        return false;
    if (config.onVerifiedForInstall)
        config.onVerifiedForInstall (downloadedFile);

    if (extension == ".pkg")
        return platform::openWithDefaultApplication (downloadedFile) || failInstall (cantStartText);
    if (extension == ".exe")
    {
        juce::String arguments = config.isPlugin ? "/SP-" : "/SILENT /SP- /NOCANCEL /CLOSEAPPLICATIONS";
        if (usesCustomVst3Folder())
            arguments << " /VST3DIR=\"" << getVst3Folder().getFullPathName() << "\"";
        // The program quits only for an installer that really runs.
        return platform::startProgram (downloadedFile, arguments) || failInstall (cantStartText);
    }
    platform::revealInFileBrowser (downloadedFile);
    return false;
}

bool UpdateChecker::installFromZip()
{
    const auto unpacked = config.downloadFolder.getChildFile (juce::File::createLegalFileName ("unpacked-" + info.latest));
    unpacked.deleteRecursively();
    const auto refuse = [&] (const char* text) {
        unpacked.deleteRecursively();
        return failInstall (text);
    };

    {
        // Hashed and unpacked through one open file: what is unpacked is what was verified,
        // whatever is put under the file's name meanwhile.
        OpenedFileStream stream (downloadedFile);
        std::array<std::uint8_t, 64> digest {};
        if (! stream.openedOk() || ! sha512OfStream (stream, digest) || stream.failed() || downloadedSha512.isEmpty()
            || ! juce::String::toHexString (digest.data(), static_cast<int> (digest.size()), 0).equalsIgnoreCase (downloadedSha512))
        {
            downloadedFile.deleteFile();
            return failInstall (damagedText);
        }
        stream.endHere();
        if (config.onVerifiedForInstall)
            config.onVerifiedForInstall (downloadedFile);

        if (! stream.setPosition (0))
            return refuse (cantInstallText);
        juce::ZipFile archive (stream);
        if (! unpackArchive (archive, unpacked, unpackedSizeFactor * config.maxDownloadBytes))
            return refuse (cantInstallText);
    }

    const auto bundleName = config.displayName + ".vst3";
    const auto bundle = findFirstChild (unpacked, bundleName, true);
    const auto installedBundle = getVst3Folder().getChildFile (bundleName);
    const bool replacesBundle = bundle.isDirectory() && (installedBundle.exists() || usesCustomVst3Folder());
    const auto program = config.isPlugin ? juce::File() : findFirstChild (unpacked, config.displayName, false);
    const auto running = platform::currentExecutableFile();

    // An archive without what this build installs is no update for it.
    if (config.isPlugin ? ! bundle.isDirectory() : (! program.existsAsFile() || running == juce::File()))
        return refuse (cantInstallText);
    // The plug-in is not installed where it would go: there is nothing to replace yet.
    if (config.isPlugin && ! replacesBundle)
    {
        unpacked.deleteRecursively();
        return false;
    }
    if (! backUpOnce())
    {
        unpacked.deleteRecursively();
        return false;
    }

    // The bundle first: when it cannot be replaced, the program is left as it is too.
    if (replacesBundle && ! exchange (bundle, installedBundle))
        return refuse (cantInstallText);
    bool exchanged = replacesBundle, programFailed = false, started = true;
    if (! config.isPlugin)
    {
        if (exchange (program, running))
        {
            exchanged = true;
            running.setExecutePermission (true);
            // The program quits only for a new version that really runs. The new one waits
            // for this one to end before it takes the one-copy lock.
            started = platform::startProgram (running, "--after-update");
        }
        else
            programFailed = true;
    }

    unpacked.deleteRecursively();
    if (exchanged)
        downloadedFile.deleteFile();
    if (programFailed)
        return failInstall (cantInstallText);
    if (! started)
        return failInstall (cantStartText);
    return ! config.isPlugin;
}
} // namespace qel

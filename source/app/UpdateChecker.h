#pragma once

#include "app/UpdateProtocol.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qel
{
class UpdateCancellation;

// How a checker runs; copied into the checker and again into every check. Fields left
// empty get their defaults when the checker is built.
struct UpdateCheckerConfig
{
    juce::String productId;              // "chords"
    juce::String displayName;            // "Qel Chords"
    juce::String version;                // "1.0.0"
    juce::String os;                     // empty: this system's ("linux", "win", "mac")
    HttpJsonTransport transport;         // empty: the build's update service; none when the build has none
    std::vector<std::uint8_t> publicKey; // empty: the build's verification key
    juce::File stateFile;                // empty: Updates.json in the maker's data folder
    juce::File downloadFolder;           // empty: "Qel Labs/Qel Updates" in the local data folder, this user's alone
    std::function<std::int64_t()> clock; // seconds since 1970; empty: the system clock
    bool isPlugin = false;
    std::vector<juce::File> backupSources; // empty: defaultBackupSources()
    juce::File backupsFolder;              // empty: "Backups" in the maker's data folder
    int keepBackups = 5;

    // No download is longer: an announced length above it is refused before anything is
    // read, and an answer without a length is cut off here, as damaged.
    std::int64_t maxDownloadBytes = std::int64_t (512) << 20;
    // A download ends, as damaged, once it has taken what its size takes at the slowest rate
    // allowed, and never before the floor: 5 minutes up to 256 MiB, 10 minutes for 512 MiB.
    std::int64_t downloadTimeFloorMs = 5 * 60 * 1000;
    std::int64_t slowestDownloadBytesPerSecond = (std::int64_t (512) << 20) / 600;
    // False: checkAutomatically does nothing (a run that must reach no one).
    bool checksAutomatically = true;
    // Copies one file of a backup; empty: juce::File::copyFileTo.
    std::function<bool (const juce::File& source, const juce::File& target)> copyFile;
    // Called once the download was checked for an installation, before it is used (tests).
    std::function<void (const juce::File& verified)> onVerifiedForInstall;
};

enum class UpdateState
{
    Idle,
    Downloading,
    ReadyToInstall,
    Failed
};

// What a download ended with.
struct UpdateDownload
{
    bool ok = false;
    juce::File file;
    juce::String errorText;
};

// What the program and the plug-in check with: product "chords", their display name and
// version, the build's verification key; every other field keeps its default.
UpdateCheckerConfig productUpdateCheckerConfig (bool isPlugin);
// For runs that must reach no one, a snapshot run and the tests: while set, the configuration
// above never checks on its own and asks no service, not even for Check Now.
void setProductUpdateChecksOffline (bool offline);

// "Qel Labs" in the roaming application-data folder.
juce::File makerDataFolder();
// The build's update service address and verification key (empty when the build has none).
juce::String builtInUpdateServiceAddress();
std::vector<std::uint8_t> builtInUpdateVerificationKey();

// The file's SHA-512 as 128 lower-case hex digits, or empty when it cannot be read.
juce::String fileSha512Hex (const juce::File& file);
// How long a download of this many bytes may take, in milliseconds.
std::int64_t downloadTimeLimitMs (const UpdateCheckerConfig& config, std::int64_t bytes);
// The file name a download address is saved under.
juce::String updateFileNameForUrl (const juce::String& url);

// Copies the source's files and folders into the destination (hidden entries, links, the
// backups folder and files over 64 MiB left out); true when every attempted copy succeeded.
bool copyFolderForBackup (const juce::File& source, const juce::File& destination, const juce::File& backupsFolder,
                          const std::function<bool (const juce::File&, const juce::File&)>& copyFile = {});
// The maker's data folder, then each existing settings folder of this program in the
// roaming and local application-data folders.
std::vector<juce::File> defaultBackupSources();
// The first file or folder of that name anywhere below the folder (links not followed).
juce::File findFirstChild (const juce::File& folder, const juce::String& name, bool folders);
// Appends an existing folder that is not yet in the list.
void addFolderIfNew (std::vector<juce::File>& list, const juce::File& folder);

// Finds out at most once a day, or when asked, whether the update service offers a newer
// version; downloads and verifies it at once on the update worker; on request backs up
// the user's settings and starts the installer. All calls on the message thread.
class UpdateChecker
{
public:
    explicit UpdateChecker (UpdateCheckerConfig config);
    ~UpdateChecker();

    UpdateChecker (const UpdateChecker&) = delete;
    UpdateChecker& operator= (const UpdateChecker&) = delete;

    // The daily check: does nothing when switched off or checked less than a day ago.
    void checkAutomatically();
    // Starts a check unless one is running.
    void checkNow();

    bool isAutoCheckEnabled() const;
    void setAutoCheckEnabled (bool enabled);

    juce::File getDefaultVst3Folder() const;
    juce::File getVst3Folder() const;
    void setVst3Folder (const juce::File& folder);
    bool usesCustomVst3Folder() const;
    bool canChooseVst3Folder() const;

    // False in a build without an update service (or without the key to check its answers):
    // then nothing is ever checked, and the status says so.
    bool hasService() const { return static_cast<bool> (config.transport); }

    juce::String getStatusText() const;

    // Backs up the settings and starts the verified installer (or exchanges the program
    // from an archive); true when the program should now end.
    bool install();
    // The backup folder made, or an empty file when nothing was backed up; on failure the
    // error text is "Settings Backup Failed".
    juce::File backupSettings (juce::String& errorText);

    UpdateState getState() const { return state; }
    const UpdateInfo& getInfo() const { return info; }
    juce::File getDownloadedFile() const { return downloadedFile; }
    juce::String getErrorText() const { return errorText; }
    float getProgress() const { return progress->load(); }
    bool isBusy() const { return busy.load(); }
    const UpdateCheckerConfig& getConfig() const { return config; }

    // Called after every result of a check, after the switch and folder setters, and when
    // an installation fails before it starts; never for progress.
    std::function<void()> onChange;

    // The blocking parts of a check, run on the worker with their own copies.
    static UpdateInfo fetchUpdateInfo (const UpdateCheckerConfig& config);
    static UpdateDownload downloadUpdate (const UpdateCheckerConfig& config, const UpdateInfo& info,
                                          const std::shared_ptr<std::atomic<float>>& progress);

private:
    bool installFromZip();
    bool verifyDownloadBeforeUse();
    bool backUpOnce();
    bool failInstall (const juce::String& text);

    juce::var readState() const;
    void writeState (const juce::String& key, const juce::var& value);

    static void runCheck (UpdateCheckerConfig config, juce::String latestSeen, std::shared_ptr<std::atomic<float>> progress,
                          UpdateChecker* checker, std::weak_ptr<bool> alive);
    static void postToMessageThread (UpdateChecker* checker, std::weak_ptr<bool> alive,
                                     std::function<void (UpdateChecker&)> result);
    void resultFound (const UpdateInfo& found);
    void resultDownloaded (const UpdateDownload& download, const juce::String& digest);
    void resultNoUpdate (const UpdateInfo& found);
    void rememberConfirmed (const juce::String& latest);

    UpdateCheckerConfig config;
    UpdateState state = UpdateState::Idle;
    UpdateInfo info;
    juce::File downloadedFile;
    juce::String downloadedSha512; // what the downloaded file was verified against
    juce::String backedUpSha512;   // the download whose installation has made its backup
    juce::String errorText;
    std::shared_ptr<std::atomic<float>> progress = std::make_shared<std::atomic<float>> (0.0f);
    std::atomic<bool> busy { false };
    bool checkCompleted = false;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    std::shared_ptr<UpdateCancellation> cancellation;
};
} // namespace qel

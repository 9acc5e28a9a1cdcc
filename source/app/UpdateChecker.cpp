/*
 * Asks the update service for a newer version, judges its answer on a worker and brings the
 * outcome back to the message thread, where the visible state changes. checkAutomatically leads to
 * checkNow, which gives runCheck copies of the configuration and a weak token, so a check can
 * outlast its checker. Results go through postToMessageThread; resultNoUpdate or resultDownloaded
 * ends a check and clears busy, while a cancelled check posts nothing more. The switch, the VST3
 * folder, the last check time and the newest confirmed version live in one JSON file, read anew at
 * each use.
 */
#include "app/UpdateChecker.h"

#include "app/UpdateWorker.h"
#include "platform/DataFolder.h"
#include "platform/Platform.h"
#include "stores/PresetFile.h"

#include "QelVersion.h"
#include "UpdateBuildSettings.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <optional>

namespace qel
{
namespace
{
constexpr std::int64_t secondsPerDay = 86400;

// The same words go into the service request and are compared in the VST3 folder methods, so both
// sides must change together.
const char* systemOs()
{
#if JUCE_WINDOWS
    return "win";
#elif JUCE_MAC
    return "mac";
#else
    return "linux";
#endif
}

// A stored check time: a whole number, or a finite one with a fraction within the 64-bit
// range; anything else is as good as none.
std::optional<std::int64_t> checkTimeOf (const juce::var& value)
{
    // A number stored as text passes neither test and yields nothing, which checkAutomatically
    // takes as 0, a time long past.
    if (value.isInt() || value.isInt64())
        return static_cast<juce::int64> (value);
    if (! value.isDouble())
        return std::nullopt;
    const double seconds = value;
    // -2^63 is a double exactly; 2^63 is the first one past the range.
    if (! std::isfinite (seconds) || seconds < -9223372036854775808.0 || seconds >= 9223372036854775808.0)
        return std::nullopt;
    // Drops the fraction: 1000.9 becomes 1000. The range test above must come first, since
    // converting a double outside the range is undefined.
    return static_cast<std::int64_t> (seconds);
}

// Read only while a configuration is made: a checker built earlier keeps the settings it was
// given.
std::atomic<bool> productChecksOffline { false };
} // namespace

UpdateCheckerConfig productUpdateCheckerConfig (bool isPlugin)
{
    UpdateCheckerConfig config;
    config.productId = "chords";
    config.displayName = productName;
    config.version = productVersion;
    config.publicKey = builtInUpdateVerificationKey();
    config.isPlugin = isPlugin;
    if (productChecksOffline)
    {
        // Stops the daily check alone; checkNow ignores this field, so the transport is replaced
        // as well.
        config.checksAutomatically = false;
        // A build with a service still shows as one; it is only never asked.
        if (builtInUpdateServiceAddress().isNotEmpty())
            config.transport = [] (const juce::String&, const juce::String&, const juce::var&) { return HttpJsonResponse {}; };
    }
    return config;
}

void setProductUpdateChecksOffline (bool offline) { productChecksOffline = offline; }

juce::File makerDataFolder() { return platform::roamingAppDataFolder().getChildFile ("Qel Labs"); }

juce::String builtInUpdateServiceAddress() { return update_build::serviceAddress; }

// Gives 32 bytes or none. Each pair of digits makes one byte, so a text starting "0aff" starts the
// key with 10 and 255; a wrong length or a stray character gives an empty key.
std::vector<std::uint8_t> builtInUpdateVerificationKey()
{
    const juce::String hex (update_build::verificationKeyHex);
    std::vector<std::uint8_t> key;
    if (hex.length() != 64 || ! hex.containsOnly ("0123456789abcdefABCDEF"))
        return key;
    for (int i = 0; i < 64; i += 2)
        key.push_back (static_cast<std::uint8_t> (hex.substring (i, i + 2).getHexValue32()));
    return key;
}

UpdateChecker::UpdateChecker (UpdateCheckerConfig c) : config (std::move (c))
{
    if (config.os.isEmpty())
        config.os = systemOs();
    // Has to precede the transport below, whose condition tests the size of the key finally in
    // use. A transport supplied by the caller is kept whatever the key is.
    if (config.publicKey.empty())
        config.publicKey = builtInUpdateVerificationKey();
    // Without a service address or a key to check its answers, the checker has no service:
    // it never checks, and says so.
    if (! config.transport && builtInUpdateServiceAddress().isNotEmpty() && config.publicKey.size() == 32)
        config.transport = makeHttpJsonTransport (builtInUpdateServiceAddress());
    // Checkers with different product ids can share this file: check times and confirmed versions
    // have the id in their keys, while "checks_enabled" and "vst3_folder" hold for all of them.
    if (config.stateFile == juce::File())
        config.stateFile = makerDataFolder().getChildFile ("Updates.json");
    // Not the system's temporary folder: there another user could make the folder first.
    if (config.downloadFolder == juce::File())
        config.downloadFolder = platform::localAppDataFolder().getChildFile ("Qel Labs").getChildFile ("Qel Updates");
    if (config.backupsFolder == juce::File())
        config.backupsFolder = makerDataFolder().getChildFile ("Backups");

    UpdateWorker::retain();
}

UpdateChecker::~UpdateChecker()
{
    // Results still on their way find the token false and are dropped.
    *alive = false;
    // Null until the first checkNow. A check still running sees the request when it next calls
    // stopped() and returns without posting.
    if (cancellation != nullptr)
        cancellation->cancel();
    UpdateWorker::release();
}

// Returns an object in every case: a missing, unreadable or malformed file gives a new empty one.
// Callers use getDynamicObject() without a null test because of this.
juce::var UpdateChecker::readState() const
{
    if (config.stateFile.existsAsFile())
    {
        if (const auto text = readUtf8File (config.stateFile))
        {
            auto parsed = parseBoundedJson (*text);
            if (isJsonObject (parsed))
                return parsed;
        }
    }
    return juce::var (new juce::DynamicObject());
}

// Starts from what the file holds now and changes one property, so the other keys survive. The
// whole file is then written again.
void UpdateChecker::writeState (const juce::String& key, const juce::var& value)
{
    auto object = readState();
    object.getDynamicObject()->setProperty (key, value);
    // JUCE lays JSON out with CRLF line ends; no byte-order mark is written.
    const auto text = juce::JSON::toString (object, false, 15);
    config.stateFile.getParentDirectory().createDirectory();
    platform::replaceFileAtomically (config.stateFile, text.toStdString());
}

void UpdateChecker::checkAutomatically()
{
    if (! config.checksAutomatically || ! hasService() || ! isAutoCheckEnabled())
        return;

    const std::int64_t now = config.clock ? config.clock() : juce::Time::currentTimeMillis() / 1000;
    const auto key = "last_check_" + config.productId;
    // With a last check at 1000000, a call at 1086399 finds 86399 seconds and returns, while one
    // at 1086400 goes on. No usable stored time counts as 0, so a first run checks at once.
    const auto last = checkTimeOf (readState()[juce::Identifier (key)]).value_or (0);
    // Unsigned, the difference cannot overflow; a time in the future waits until it is a day past.
    if (last > now || static_cast<std::uint64_t> (now) - static_cast<std::uint64_t> (last) < static_cast<std::uint64_t> (secondsPerDay))
        return;

    // Recorded before the check runs, so a failed check also waits a day.
    writeState (key, static_cast<juce::int64> (now));
    checkNow();
}

void UpdateChecker::checkNow()
{
    // The service is tested first, so busy is not set when no check can follow. The exchange tests
    // and sets in one step, and the flag stays up through the download.
    if (! hasService() || busy.exchange (true))
        return;

    // One per check. The destructor needs only the latest, because busy keeps a second check from
    // starting before the first has ended.
    cancellation = std::make_shared<UpdateCancellation>();
    // What an earlier program stored that is no version (a part out of bounds) holds nothing back.
    auto latestSeen = readState()[juce::Identifier ("latest_seen_" + config.productId)].toString();
    if (! isDottedVersion (latestSeen))
        latestSeen = {};
    // The worker gets the stored version as a value and shares ownership of the progress. The bare
    // checker pointer is merely carried along, to be used on the message thread once the token has
    // been tested.
    UpdateWorker::submit (cancellation,
                          [copy = config, latestSeen, shared = progress, checker = this, token = std::weak_ptr<bool> (alive)] { runCheck (copy, latestSeen, shared, checker, token); });
}

void UpdateChecker::runCheck (UpdateCheckerConfig copy, juce::String latestSeen, std::shared_ptr<std::atomic<float>> shared,
                              UpdateChecker* checker, std::weak_ptr<bool> token)
{
    const auto stopped = [] {
        const auto* running = UpdateCancellation::current();
        return running != nullptr && running->isCancelled();
    };

    auto found = fetchUpdateInfo (copy);
    if (stopped())
        return;

    // A signed manifest is not bound to time: an old one can be replayed. Offer only what
    // is newer than the running version and not older than the newest one confirmed so far.
    const bool confirmed = found.url.isNotEmpty() && found.sha512.isNotEmpty();
    const bool newestConfirmed = confirmed && isDottedVersion (found.latest)
                                 && (latestSeen.isEmpty() || isNewerVersion (found.latest, latestSeen));
    // Taken before the address is cleared below, so a confirmed version equal to the running one
    // is still remembered.
    const auto confirmedLatest = newestConfirmed ? found.latest : juce::String();
    // The service's own flag is not enough: when 2.0.0 is running, an offered 2.0.0 or 1.9.0 ends
    // as no update. In the next branch, with 1.3.0 confirmed earlier and 1.1.0 running, an offered
    // 1.2.0 loses its address and digest but stays marked available, so downloadUpdate reports
    // that there is no download.
    if (found.valid && found.updateAvailable && ! isNewerVersion (found.latest, copy.version))
    {
        found.updateAvailable = false;
        found.url = {};
        found.sha512 = {};
    }
    else if (confirmed && compareDottedVersions (found.latest, latestSeen).value_or (0) < 0)
    {
        found.url = {};
        found.sha512 = {};
    }

    if (! (found.valid && found.updateAvailable))
    {
        postToMessageThread (checker, token, [found, confirmedLatest] (UpdateChecker& c) {
            c.rememberConfirmed (confirmedLatest);
            c.resultNoUpdate (found);
        });
        return;
    }

    // Posted before the blocking download, so the status can show its progress meanwhile.
    postToMessageThread (checker, token, [found, confirmedLatest] (UpdateChecker& c) {
        c.rememberConfirmed (confirmedLatest);
        c.resultFound (found);
    });

    const auto download = downloadUpdate (copy, found, shared);
    if (stopped())
        return;
    postToMessageThread (checker, token, [download, digest = found.sha512] (UpdateChecker& c) { c.resultDownloaded (download, digest); });
}

void UpdateChecker::postToMessageThread (UpdateChecker* checker, std::weak_ptr<bool> token,
                                         std::function<void (UpdateChecker&)> result)
{
    // The token is tested on the message thread, where the checker is also destroyed, so the
    // checker cannot vanish between the test and the call.
    juce::MessageManager::callAsync ([checker, token = std::move (token), result = std::move (result)] {
        const auto flag = token.lock();
        if (flag == nullptr || ! *flag)
            return;
        // The result is applied before onChange, so a listener reads the new state.
        result (*checker);
        if (checker->onChange)
            checker->onChange();
    });
}

void UpdateChecker::rememberConfirmed (const juce::String& latest)
{
    if (latest.isEmpty())
        return;
    // Compared with the file as it is now, not with the value checkNow read. A stored version
    // gives way only to a newer one, or when it is no version at all.
    const auto key = "latest_seen_" + config.productId;
    if (const auto stored = readState()[juce::Identifier (key)].toString();
        ! isDottedVersion (stored) || isNewerVersion (latest, stored))
        writeState (key, latest);
}

void UpdateChecker::resultFound (const UpdateInfo& found)
{
    info = found;
    state = UpdateState::Downloading;
}

void UpdateChecker::resultDownloaded (const UpdateDownload& download, const juce::String& digest)
{
    downloadedFile = download.file;
    // Kept with the file because the installation hashes the file again and compares it with this.
    downloadedSha512 = digest;
    errorText = download.errorText;
    state = download.ok ? UpdateState::ReadyToInstall : UpdateState::Failed;
    busy = false;
}

void UpdateChecker::resultNoUpdate (const UpdateInfo& found)
{
    info = found;
    state = UpdateState::Idle;
    // Lets getStatusText tell a check that failed from none made yet, for which it returns an
    // empty text.
    checkCompleted = true;
    busy = false;
}

UpdateInfo UpdateChecker::fetchUpdateInfo (const UpdateCheckerConfig& c)
{
    const auto path = "/v1/update?product=" + escapeUrlParameter (c.productId) + "&version=" + escapeUrlParameter (c.version)
                      + "&os=" + c.os;
    const auto response = c.transport ? c.transport ("GET", path, {}) : HttpJsonResponse {};
    if (response.status < 200 || response.status > 299)
        return {};

    auto found = parseUpdateResponse (response.json, c.publicKey, c.os);
    // Set only after a 2xx status; any earlier return leaves the default result.
    found.reached = true;
    // A manifest signed for another of the maker's products confirms nothing here.
    if (response.json["product"].toString() != c.productId)
    {
        // Without address and digest, runCheck treats the answer as unconfirmed: its version is
        // not remembered and nothing is downloaded.
        found.url = {};
        found.sha512 = {};
    }
    return found;
}

bool UpdateChecker::isAutoCheckEnabled() const
{
    const auto stateObject = readState();
    const juce::Identifier key ("checks_enabled");
    if (! stateObject.getDynamicObject()->hasProperty (key))
        return true;
    const auto& value = stateObject[key];
    // Only a missing key means on by default; a stored 1 or "true" is not a bool and counts as
    // off.
    return value.isBool() && static_cast<bool> (value);
}

void UpdateChecker::setAutoCheckEnabled (bool enabled)
{
    writeState ("checks_enabled", enabled);
    if (onChange)
        onChange();
}

juce::File UpdateChecker::getDefaultVst3Folder() const
{
    // Follows the configured system, not the one compiled for, so a configuration naming another
    // system gets that system's folder.
    if (config.os == "win")
        return juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory).getChildFile ("Common Files").getChildFile ("VST3");
    if (config.os == "mac")
        return juce::File ("/Library/Audio/Plug-Ins/VST3");
    return platform::services().homeFolder().getChildFile (".vst3");
}

bool UpdateChecker::usesCustomVst3Folder() const
{
    if (config.os == "mac")
        return false;
    // Filtered on reading, since setVst3Folder stores any path it is given. A relative path counts
    // as no choice, and the default folder is used.
    const auto stored = readState()["vst3_folder"].toString();
    // The folder goes into the installer's switches: a double quote would end the value.
    return stored.isNotEmpty() && juce::File::isAbsolutePath (stored) && ! stored.containsChar ('"');
}

juce::File UpdateChecker::getVst3Folder() const
{
    if (usesCustomVst3Folder())
        return juce::File (readState()["vst3_folder"].toString());
    return getDefaultVst3Folder();
}

void UpdateChecker::setVst3Folder (const juce::File& folder)
{
    // The default is stored as an empty text, so usesCustomVst3Folder answers false and the
    // installer gets no folder switch.
    const bool isDefault = folder == juce::File() || folder == getDefaultVst3Folder();
    writeState ("vst3_folder", isDefault ? juce::String() : folder.getFullPathName());
    if (onChange)
        onChange();
}

bool UpdateChecker::canChooseVst3Folder() const { return config.os != "mac"; }

juce::String UpdateChecker::getStatusText() const
{
    switch (state)
    {
        case UpdateState::Idle:
            if (! hasService())
                return "This Build Checks For No Updates";
            // Tested before info, which still holds the previous check's answer while a new one
            // runs.
            if (busy)
                return "Checking";
            if (info.reached && info.valid)
                return "Up To Date";
            if (checkCompleted)
                return "Can't Reach The Update Server";
            return {};
        case UpdateState::Downloading:
            // A progress of 0.456 shows as 46%. Without an announced length the download stores no
            // progress until it finishes.
            return "Downloading " + juce::String (juce::roundToInt (progress->load() * 100.0f)) + "%";
        case UpdateState::ReadyToInstall:
            if (config.isPlugin)
                return "Update " + info.latest + " Ready, Close Your DAW To Install";
            return "Restart To Update To " + info.latest;
        case UpdateState::Failed:
            return errorText;
    }
    return {};
}
} // namespace qel

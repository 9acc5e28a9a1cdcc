#include "app/UpdateChecker.h"

#include "app/UpdateCrypto.h"
#include "app/UpdateWorker.h"
#include "platform/FileNames.h"
#include "platform/PrivateFolder.h"

namespace qel
{
namespace
{
constexpr int downloadConnectionTimeoutMs = 15000;
constexpr int blockSize = 65536;

const char* const noDownloadText = "No Download For This Computer";
const char* const cantReachText = "Can't Reach The Server";
const char* const cantSaveText = "Can't Save The Download";
const char* const damagedText = "Download Was Damaged, Try Again";

UpdateDownload failure (const char* text) { return { false, {}, text }; }
} // namespace

juce::String fileSha512Hex (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};
    std::array<std::uint8_t, 64> digest {};
    if (! sha512OfStream (in, digest) || in.getStatus().failed())
        return {};
    return juce::String::toHexString (digest.data(), static_cast<int> (digest.size()), 0);
}

std::int64_t downloadTimeLimitMs (const UpdateCheckerConfig& config, std::int64_t bytes)
{
    const auto rate = static_cast<double> (config.slowestDownloadBytesPerSecond);
    const double proportional = rate > 0.0 ? static_cast<double> (std::max<std::int64_t> (bytes, 0)) * 1000.0 / rate : 0.0;
    // A day at most: the deadline stays a sane time point whatever the settings say.
    return std::max (config.downloadTimeFloorMs, static_cast<std::int64_t> (std::min (proportional, 86400000.0)));
}

juce::String updateFileNameForUrl (const juce::String& url)
{
    auto name = url.fromLastOccurrenceOf ("/", false, false).upToFirstOccurrenceOf ("?", false, false);
    // Room is left for the ".part" of the download in progress.
    name = platform::legalFileName (juce::URL::removeEscapeChars (name), 5);
    // "." and ".." would make the download the folder itself or its parent.
    if (name.isEmpty() || name == "." || name == "..")
        return "Qel Update";
    // The toolkit joins a name starting with "~" to a folder as a home folder's path.
    for (int i = 0; i < name.length() && name[i] == '~'; ++i)
        name = name.replaceSection (i, 1, "_");
    return name;
}

UpdateDownload UpdateChecker::downloadUpdate (const UpdateCheckerConfig& config, const UpdateInfo& info,
                                              const std::shared_ptr<std::atomic<float>>& progress)
{
    if (info.url.isEmpty() || info.sha512.isEmpty())
        return failure (noDownloadText);

    // The folder may lie in a place other users share: use it only when it is ours alone,
    // so no one can change a file between its check and its use.
    if (! platform::ensurePrivateFolder (config.downloadFolder))
        return failure (cantSaveText);

    const auto name = updateFileNameForUrl (info.url);
    const auto finalFile = config.downloadFolder.getChildFile (name);
    const auto partFile = config.downloadFolder.getChildFile (name + ".part");

    if (finalFile.existsAsFile() && fileSha512Hex (finalFile).equalsIgnoreCase (info.sha512))
        return { true, finalFile, {} };

    // The signed address is fetched exactly as it was signed, and only from its origin. Until
    // its length is known, the download may take as long as the largest one.
    const auto started = ScopedTransferWatch::Clock::now();
    const auto deadlineFor = [&] (std::int64_t bytes) { return started + std::chrono::milliseconds (downloadTimeLimitMs (config, bytes)); };
    auto opened = openWithinOrigin (
        info.url,
        [] (const juce::String& address) {
            auto stream = std::make_unique<juce::WebInputStream> (juce::URL::createWithoutParsing (address), false);
            stream->withConnectionTimeout (downloadConnectionTimeoutMs);
            return stream;
        },
        deadlineFor (config.maxDownloadBytes));
    if (opened.timedOut)
        return failure (damagedText);
    if (opened.stream == nullptr || opened.stream->getStatusCode() <= 0 || opened.watch->cancelled())
        return failure (cantReachText);
    auto& stream = *opened.stream;
    auto& watch = *opened.watch;

    // An answer that announces more than any download may hold is not read at all.
    const juce::int64 total = stream.getTotalLength();
    if (total > config.maxDownloadBytes)
        return failure (damagedText);
    if (total > 0)
        watch.setDeadline (deadlineFor (total));

    partFile.deleteFile();
    bool saved = true, complete = true;
    {
        juce::FileOutputStream out (partFile, 16384);
        if (out.failedToOpen())
            return failure (cantSaveText);

        // An answer that announces its length ends there; one that does not ends at the
        // limit, as damaged, so an endless answer cannot fill the disk.
        juce::int64 received = 0;
        juce::HeapBlock<char> block (blockSize);
        for (;;)
        {
            if (watch.cancelled() || watch.timedOut())
            {
                complete = false;
                break;
            }
            int wanted = blockSize;
            if (total > 0)
                wanted = static_cast<int> (std::min<juce::int64> (blockSize, total - received));
            if (wanted <= 0)
                break;
            const int got = stream.read (block.get(), wanted);
            if (got <= 0)
                break;
            received += got;
            if (total <= 0 && received > config.maxDownloadBytes)
            {
                complete = false;
                break;
            }
            if (! out.write (block.get(), static_cast<size_t> (got)))
            {
                saved = false;
                break;
            }
            if (total > 0)
                progress->store (static_cast<float> (static_cast<double> (received) / static_cast<double> (total)));
        }
        out.flush();
        saved = saved && out.getStatus().wasOk();
        // A transfer the deadline cut short may have ended as if complete.
        complete = complete && ! watch.timedOut();
    }

    if (! saved)
    {
        partFile.deleteFile();
        return failure (cantSaveText);
    }
    if (! complete || ! fileSha512Hex (partFile).equalsIgnoreCase (info.sha512))
    {
        partFile.deleteFile();
        return failure (damagedText);
    }

    finalFile.deleteFile();
    if (! partFile.moveFileTo (finalFile))
    {
        partFile.deleteFile();
        return failure (cantSaveText);
    }
    progress->store (1.0f);
    return { true, finalFile, {} };
}
} // namespace qel

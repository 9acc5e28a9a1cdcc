// The theme studio's user file as the user theme store meets it: whatever themes.json holds, a
// save succeeds and loses nothing. A file that does not read is kept aside byte for byte as
// themes.json.bak, which later saves leave alone; every theme of a file that reads is still
// there after the save; the backup snapshot holds the file as it was, and restoring it gives
// those bytes back.
#include "FuzzSupport.h"
#include "QelThemeData.h"
#include "stores/PresetFile.h"
#include "theme/ThemeLibrary.h"
#include "theme/ThemeRegistry.h"
#include "theme/ThemeStore.h"

#include <unistd.h>

namespace
{
// A folder in memory where there is one (every input writes and syncs several files), removed
// when the run ends.
struct WorkFolder
{
    WorkFolder()
    {
        const juce::File shm ("/dev/shm");
        const auto base = shm.isDirectory() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
        folder = base.getChildFile ("qel-fuzz-user-themes-" + juce::String (static_cast<int> (::getpid())));
        folder.createDirectory();
    }
    ~WorkFolder() { folder.deleteRecursively(); }

    juce::File folder;
};

juce::File workFolder()
{
    static const WorkFolder work;
    return work.folder;
}

std::string bytesOf (const juce::File& file) { return qel::readPresetFile (file).value_or (std::string ("<missing>")); }

bool holdsNothing (const std::string& bytes) { return bytes.find_first_not_of (" \t\n\r\f\v") == std::string::npos; }

const qel::Theme& themeToSave()
{
    static const qel::Theme theme = [] {
        auto t = qel::getBundledThemes()->themesById.begin()->second;
        t.id = "fuzz_mine";
        t.name = "Mine";
        return t;
    }();
    return theme;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    qel::loadBundledThemes (QelThemeData::themes_json, static_cast<size_t> (QelThemeData::themes_jsonSize));
    qel::setUserThemesFile (workFolder().getChildFile ("themes.json"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto input = qel::fuzz::textOf (data, size);
    const auto folder = workFolder();
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
        f.deleteFile();
    const auto user = qel::getUserThemesFile();
    if (! user.replaceWithData (input.data(), input.size()))
        return 0;
    const auto before = qel::readThemesFile (user);

    qel::ThemeStore store;
    juce::String error;
    if (! store.saveTheme (themeToSave(), error))
        qel::fuzz::roundTripBroken ("the save failed", input, error.toStdString());

    const auto keptAside = user.getSiblingFile ("themes.json.bak");
    const bool damaged = ! before && ! holdsNothing (input);
    if (damaged != keptAside.existsAsFile() || (damaged && bytesOf (keptAside) != input))
        qel::fuzz::roundTripBroken ("an unreadable file was not kept aside as it was", input, bytesOf (keptAside));
    if (bytesOf (qel::ThemeStore::snapshotFile ("backup")) != input)
        qel::fuzz::roundTripBroken ("the backup snapshot is not the file as it was", input, bytesOf (qel::ThemeStore::snapshotFile ("backup")));

    const auto after = qel::readThemesFile (user);
    if (! after || after->themesById.count ("fuzz_mine") == 0 || ! store.isKnown ("fuzz_mine"))
        qel::fuzz::roundTripBroken ("the saved theme is not in the file", input, bytesOf (user));
    if (before)
        for (const auto& [id, theme] : before->themesById)
            if (after->themesById.count (id) == 0)
                qel::fuzz::roundTripBroken ("a theme of the file was lost", input, id.toStdString());

    if (! store.restoreSnapshot (false, error) || bytesOf (user) != input)
        qel::fuzz::roundTripBroken ("restoring the backup did not give the file back", input, bytesOf (user));
    if (! store.saveTheme (themeToSave(), error))
        qel::fuzz::roundTripBroken ("the save after a restore failed", input, error.toStdString());
    if (damaged && bytesOf (keptAside) != input)
        qel::fuzz::roundTripBroken ("a later save overwrote the copy kept aside", input, bytesOf (keptAside));
    return 0;
}

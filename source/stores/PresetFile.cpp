/*
 * Reads whole files into strings and replaces them so that content the caller cannot read survives
 * as a backup. Both readers go through readPresetFile; readUtf8File adds the byte-order mark and
 * encoding repair. writePresetFile reads the old file back, puts it to the caller's isReadable and
 * has keepFileAside copy it before the replacement.
 */
#include "stores/PresetFile.h"

#include "platform/DataFolder.h"
#include "platform/FileNames.h"

namespace qel
{
std::optional<std::string> readPresetFile (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return std::nullopt;
    juce::MemoryBlock data;
    in.readIntoMemoryBlock (data);
    return std::string (static_cast<const char*> (data.getData()), data.getSize());
}

std::optional<std::string> readUtf8File (const juce::File& file)
{
    auto bytes = readPresetFile (file);
    if (! bytes)
        return std::nullopt;
    std::string_view text (*bytes);
    if (text.substr (0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix (3);
    return validUtf8 (text);
}

juce::File presetBackupFile (const juce::File& file) { return platform::siblingFile (file, file.getFileName() + ".bak"); }

bool keepFileAside (const juce::File& file)
{
    // Never overwrite an earlier backup: each damaged file gets its own.
    auto backup = presetBackupFile (file);
    if (backup.exists())
        backup = backup.getNonexistentSibling (false);
    return backup != juce::File() && file.copyFileTo (backup);
}

bool writePresetFile (const juce::File& file, const std::string& text,
                      const std::function<bool (const std::string&)>& isReadable)
{
    if (file.existsAsFile())
    {
        const auto current = readPresetFile (file);
        // An empty old file needs no backup. When a needed copy fails, nothing is written and the
        // old file stays.
        if (current && ! current->empty() && ! isReadable (*current) && ! keepFileAside (file))
            return false;
    }
    return platform::replaceFileAtomically (file, text);
}
} // namespace qel

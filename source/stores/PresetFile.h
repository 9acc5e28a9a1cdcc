#pragma once

#include "stores/JsonValue.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// File handling shared by the preset stores.
namespace qel
{
// The whole file as bytes, or nothing when it cannot be opened.
std::optional<std::string> readPresetFile (const juce::File& file);

// The whole file as UTF-8 text: a leading byte-order mark dropped and every ill-formed
// sequence replaced (validUtf8); nothing when it cannot be opened.
std::optional<std::string> readUtf8File (const juce::File& file);

// Replaces the file atomically with the text. When the file that is there now has
// content that `isReadable` rejects, it is first kept aside under a ".bak" name, so a
// damaged file is never silently replaced by an empty list.
bool writePresetFile (const juce::File& file, const std::string& text,
                      const std::function<bool (const std::string&)>& isReadable);

// The name the first backup of `file` gets.
juce::File presetBackupFile (const juce::File& file);

// Copies the file to a new backup name beside it (presetBackupFile, or a numbered one when that
// exists): an earlier backup is never overwritten. False when the copy cannot be made.
bool keepFileAside (const juce::File& file);

// A preset file's text: an object with "version" 1 and the "presets" array, one object
// per preset written by `writeOne`.
template <typename Preset, typename Writer>
std::string presetListToJson (const std::vector<Preset>& presets, Writer writeOne, std::size_t reserve)
{
    std::string text;
    text.reserve (reserve);
    text += "{\"version\":1,\"presets\":[";
    for (std::size_t i = 0; i < presets.size(); ++i)
    {
        if (i > 0)
            text.push_back (',');
        text += writeOne (presets[i]);
    }
    text += "]}";
    return text;
}

// Reads a preset file's text: false, with `out` untouched, unless it is one JSON object
// with a "presets" array; otherwise `out` holds every element that `readOne` accepts.
template <typename Preset, typename Reader>
bool parsePresetList (const std::string& text, std::vector<Preset>& out, Reader readOne)
{
    JsonValue root;
    if (! parseJsonDocument (text, root) || ! root.isObject())
        return false;
    const auto* list = root.find ("presets");
    if (list == nullptr || ! list->isArray())
        return false;
    out.clear();
    for (const auto& element : list->arrayValue)
    {
        Preset preset;
        if (readOne (element, preset))
            out.push_back (std::move (preset));
    }
    return true;
}
} // namespace qel

#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <string>

// File handling shared by the preset stores.
namespace qel
{
// The whole file as bytes, or nothing when it cannot be opened.
std::optional<std::string> readPresetFile (const juce::File& file);

// Replaces the file atomically with the text. When the file that is there now has
// content that `isReadable` rejects, it is first kept aside under a ".bak" name, so a
// damaged file is never silently replaced by an empty list.
bool writePresetFile (const juce::File& file, const std::string& text,
                      const std::function<bool (const std::string&)>& isReadable);

// The name the first backup of `file` gets.
juce::File presetBackupFile (const juce::File& file);
} // namespace qel

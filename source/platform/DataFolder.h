#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

// The per-user folder that holds every store's file, and the one way the stores
// replace a file so that a crash or a full disk never leaves half a file behind.
namespace qel::platform
{
// "Qel_Chords" under the local application-data folder. Creates nothing.
juce::File dataFolder();

// The same folder, created (with any missing parents) when it does not exist yet.
// A failure is ignored: the later file operations fail and report it themselves.
juce::File ensureDataFolder();

// Writes the bytes to a temporary file beside the target, flushes them to disk and
// renames the temporary file over the target in one step, so the target holds either
// its old content or the new one, never a mixture. False (and the target untouched)
// when any step fails. The temporary file is created new under a random name and never
// through a symbolic link, so the target's folder may be shared with other users. Temporary
// files of the same target left by writers that were killed during a save go first.
bool replaceFileAtomically (const juce::File& target, std::string_view bytes);
} // namespace qel::platform

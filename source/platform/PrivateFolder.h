#pragma once

#include <juce_core/juce_core.h>

namespace qel::platform
{
// Creates the folder (and its parents) when missing, the folder itself readable and
// writable by this user only. True only when it then is a real folder, not a link, that
// belongs to this user and that no one else can write: a folder in a shared place (the
// system's temporary folder) that another user made first is refused.
bool ensurePrivateFolder (const juce::File& folder);
} // namespace qel::platform

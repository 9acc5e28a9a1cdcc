#pragma once

#include <juce_core/juce_core.h>

// Names from outside (typed by the user, made from a title, taken from an address) joined to
// a folder so that they stay one entry of that folder and fit the file system.
namespace qel::platform
{
// The longest name of one folder entry, in bytes, that the file systems take.
inline constexpr int maxFileNameBytes = 255;

// The text cut to at most maxBytes bytes of UTF-8, between characters.
juce::String cutToUtf8Bytes (const juce::String& text, int maxBytes);

// name + suffix in at most maxFileNameBytes bytes: the name is cut (between characters) so
// that the whole suffix fits.
juce::String fitFileName (const juce::String& name, const juce::String& suffix = {});

// The toolkit's legal file name of the text (the characters file systems refuse removed),
// cut to maxFileNameBytes - reserveBytes bytes so that a suffix added later (".part") still
// fits; an extension shorter than 12 bytes is kept.
juce::String legalFileName (const juce::String& text, int reserveBytes = 0);

// The entry `name` directly inside `folder`, the name taken as it stands: a leading "~" is
// part of it (the toolkit's getChildFile would read it as a home folder). No file (an empty
// juce::File) for a name that cannot be one entry (empty, "." or "..", or holding a "/") or a
// folder that is no whole path.
juce::File childFile (const juce::File& folder, const juce::String& name);

// The entry `name` in the folder that holds `file`, as childFile.
juce::File siblingFile (const juce::File& file, const juce::String& name);

// Where a file question starts: the folder when it exists, else the home folder (a fresh
// account has no documents folder yet).
juce::File existingFolderOrHome (const juce::File& folder);
} // namespace qel::platform

/*
 * Cuts names to a length in UTF-8 bytes and joins them to folders as single entries. Both
 * name-fitting functions shorten through cutToUtf8Bytes, so no cut splits a character. siblingFile
 * goes through childFile and so refuses the same names and folders, with an empty juce::File as
 * the answer.
 */
#include "platform/FileNames.h"

#include "platform/Platform.h"

namespace qel::platform
{
namespace
{
int utf8Bytes (const juce::String& text) { return static_cast<int> (text.getNumBytesAsUTF8()); }

// The count includes the dot, and the bound is exclusive: 11 bytes are kept, 12 are cut like the
// rest of the name.
constexpr int keptExtensionBytes = 12;
} // namespace

juce::String cutToUtf8Bytes (const juce::String& text, int maxBytes)
{
    if (utf8Bytes (text) <= maxBytes)
        return text;
    // For "aéb" and a limit of 2, "a" takes 1 byte and "é" would bring it to 3, so the result is
    // "a".
    int bytes = 0;
    auto p = text.getCharPointer();
    const auto start = p;
    for (; ! p.isEmpty(); ++p)
    {
        const auto size = static_cast<int> (juce::CharPointer_UTF8::getBytesRequiredFor (*p));
        if (bytes + size > maxBytes)
            break;
        bytes += size;
    }
    return juce::String (start, p);
}

juce::String fitFileName (const juce::String& name, const juce::String& suffix)
{
    return cutToUtf8Bytes (name, juce::jmax (0, maxFileNameBytes - utf8Bytes (suffix))) + suffix;
}

juce::String legalFileName (const juce::String& text, int reserveBytes)
{
    const auto legal = juce::File::createLegalFileName (text);
    const int limit = juce::jmax (0, maxFileNameBytes - reserveBytes);
    if (utf8Bytes (legal) <= limit)
        return legal;
    const auto dot = legal.lastIndexOfChar ('.');
    // A dot at index 0 starts a hidden file's name, not an extension, and -1 means no dot.
    const auto extension = dot > 0 ? legal.substring (dot) : juce::String();
    // With 5 bytes reserved the limit is 250, so ".mid" leaves 246 for the stem.
    if (extension.isNotEmpty() && utf8Bytes (extension) < keptExtensionBytes)
        return cutToUtf8Bytes (legal.substring (0, dot), limit - utf8Bytes (extension)) + extension;
    return cutToUtf8Bytes (legal, limit);
}

juce::File childFile (const juce::File& folder, const juce::String& name)
{
    // A folder that is not a whole path (the toolkit leaves "~name" so) is no place to be in.
    const auto path = folder.getFullPathName();
    if (! path.startsWithChar ('/') || name.isEmpty() || name == "." || name == ".." || name.containsChar ('/'))
        return {};
    // Built as a whole path from the root, which the toolkit never reads as a home path.
    return juce::File (juce::File::addTrailingSeparator (path) + name);
}

juce::File siblingFile (const juce::File& file, const juce::String& name)
{
    return childFile (file.getParentDirectory(), name);
}

juce::File existingFolderOrHome (const juce::File& folder)
{
    // A path that names an ordinary file also falls back to the home folder.
    return folder.isDirectory() ? folder : services().homeFolder();
}
} // namespace qel::platform

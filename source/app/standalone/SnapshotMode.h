#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace qel
{
class MainContent;

// What `--snapshots FOLDER [--snapshot-size WxH]` asks for: one PNG of every page, written
// into the folder once the window has settled, after which the program quits.
struct SnapshotRequest
{
    juce::File folder;
    // `--snapshot-size` was there: the pictures show the scaled window content instead of
    // the content at its own size, whether or not the size itself was usable.
    bool sizeGiven = false;
    // The content size asked for; used only when both are above 0.
    int width = 0;
    int height = 0;

    bool hasUsableSize() const noexcept { return width > 0 && height > 0; }
};

// Reads the program's command line as one text (the toolkit's joined arguments). Tokens are
// split at blanks, a part in double quotes staying one token; `--snapshots` (exact) followed
// by a token starts snapshot mode, its folder taken without surrounding quotes and relative
// to workingFolder when it is not absolute. Nothing without it: the program runs normally.
std::optional<SnapshotRequest> readSnapshotCommandLine (const juce::String& commandLine, const juce::File& workingFolder);

// The integer at the start of a text: leading blanks skipped, an optional sign, then the
// digits up to the first other character; 0 without digits. Saturates instead of overflowing.
int leadingInteger (const juce::String& text);

// Makes every tab current in bar order and writes a PNG of `target` (the content itself when
// null) into the folder as "<tab name in lower case, spaces as ->.png". Returns the files that
// could not be written, each with its reason; empty when all were.
juce::StringArray writeTabSnapshots (MainContent& content, const juce::File& folder, juce::Component* target);

// The PNG file name of a tab.
juce::String snapshotFileName (const juce::String& tabName);
} // namespace qel

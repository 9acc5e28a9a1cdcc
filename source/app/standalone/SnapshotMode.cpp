/*
 * Turns the command line into a request for page pictures and, in a separate step, writes those
 * pictures as PNG files. The two steps share no state: the request holds folder and size, and the
 * caller hands the folder and the component to draw to the second step. That step walks the tabs
 * in order, bringing each page up to date before it is drawn and saved. A picture that fails is
 * noted and the walk goes on.
 */
#include "app/standalone/SnapshotMode.h"

#include "app/MainContent.h"

#include <limits>

namespace qel
{
namespace
{
juce::StringArray commandLineTokens (const juce::String& commandLine)
{
    // Quoted parts keep their quotes as tokens, which is why the folder is unquoted later.
    juce::StringArray tokens;
    tokens.addTokens (commandLine, " \n\r\t", "\"");
    // Runs of blanks leave empty tokens between them; they are no arguments.
    tokens.removeEmptyStrings (false);
    return tokens;
}

// The token after the first exact `option`, when there is one.
std::optional<juce::String> valueAfter (const juce::StringArray& tokens, const char* option)
{
    // Only the first occurrence counts, and the token behind it is taken as it is, even when it
    // starts with dashes itself.
    const int index = tokens.indexOf (option, false);
    if (index < 0 || index + 1 >= tokens.size())
        return std::nullopt;
    return tokens[index + 1];
}
} // namespace

int leadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    juce::int64 value = 0;
    // One above the largest int, so that -2147483648 survives until the sign is applied; a plain
    // 2147483648 ends as 2147483647. Capping at each digit keeps value * 10 well inside 64 bits
    // however long the number is.
    constexpr juce::int64 limit = (juce::int64) std::numeric_limits<int>::max() + 1;
    while (juce::CharacterFunctions::isDigit (*p))
    {
        value = juce::jmin (limit, value * 10 + (*p - '0'));
        ++p;
    }

    if (negative)
        return (int) juce::jmax ((juce::int64) std::numeric_limits<int>::min(), -value);
    return (int) juce::jmin ((juce::int64) std::numeric_limits<int>::max(), value);
}

std::optional<SnapshotRequest> readSnapshotCommandLine (const juce::String& commandLine, const juce::File& workingFolder)
{
    const auto tokens = commandLineTokens (commandLine);
    const auto folder = valueAfter (tokens, "--snapshots");
    if (! folder.has_value())
        return std::nullopt;

    SnapshotRequest request;
    request.folder = workingFolder.getChildFile (folder->unquoted());

    if (const auto size = valueAfter (tokens, "--snapshot-size"))
    {
        request.sizeGiven = true;
        const int x = size->indexOfIgnoreCase ("x");
        // "1280x720" gives 1280 and 720; "1280" alone leaves the height at 0, which is no usable
        // size.
        if (x < 0)
        {
            request.width = leadingInteger (*size);
            request.height = 0;
        }
        else
        {
            request.width = leadingInteger (size->substring (0, x));
            request.height = leadingInteger (size->substring (x + 1));
        }
    }
    return request;
}

juce::String snapshotFileName (const juce::String& tabName)
{
    return tabName.toLowerCase().replace (" ", "-") + ".png";
}

juce::StringArray writeTabSnapshots (MainContent& content, const juce::File& folder, juce::Component* target)
{
    juce::StringArray failures;
    // A folder that cannot be made shows as every file failing below.
    folder.createDirectory();

    auto& tabs = content.getTabs();
    auto& drawn = target != nullptr ? *target : static_cast<juce::Component&> (content);
    const auto names = tabs.getTabNames();

    for (int i = 0; i < names.size(); ++i)
    {
        tabs.setCurrentTabIndex (i, true);
        // The page is brought up to date now, not when the posted change arrives.
        if (tabs.onTabChanged)
            tabs.onTabChanged (tabs.getCurrentTabId());

        const auto image = drawn.createComponentSnapshot (drawn.getLocalBounds(), true, 1.0f);
        const auto file = folder.getChildFile (snapshotFileName (names[i]));

        // An old file left in place would be written over from its start only by chance.
        if (file.exists() && ! file.deleteFile())
        {
            failures.add (file.getFullPathName() + ": the old file could not be deleted");
            continue;
        }

        // The stream opens an existing file at its end, so the picture starts at byte 0 only
        // because the old file is gone.
        juce::FileOutputStream out (file, 16384);
        if (out.failedToOpen())
        {
            failures.add (file.getFullPathName() + ": " + out.getStatus().getErrorMessage());
            continue;
        }

        juce::PNGImageFormat png;
        const bool written = png.writeImageToStream (image, out);
        // The last bytes may still be in the buffer, so a write error can first show here; the
        // status is read afterwards for that reason.
        out.flush();
        if (! written || out.getStatus().failed())
            failures.add (file.getFullPathName() + ": " + (written ? out.getStatus().getErrorMessage() : juce::String ("the picture could not be encoded")));
    }
    return failures;
}
} // namespace qel

// Keys pressed on the X server itself through xdotool, for tests that need the toolkit to see
// real key state (held keys, auto-repeat).
#pragma once

#include "ui/UiTestSupport.h"

#include <juce_core/juce_core.h>

namespace qel::test
{
inline bool xdotool (const juce::StringArray& arguments)
{
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);
    juce::ChildProcess process;
    if (! process.start (command, 0))
        return false;
    process.waitForProcessToFinish (5000);
    return process.getExitCode() == 0;
}

inline bool haveXdotool()
{
    static const bool found = xdotool ({ "version" });
    return found;
}

// Lets go of the keys a test pressed, also when it fails half-way.
struct RealKeys
{
    ~RealKeys()
    {
        for (const auto& key : down)
            xdotool ({ "keyup", key });
        pump (20);
    }

    bool press (const juce::String& key)
    {
        down.addIfNotAlreadyThere (key);
        return xdotool ({ "keydown", key });
    }

    bool release (const juce::String& key)
    {
        down.removeString (key);
        return xdotool ({ "keyup", key });
    }

    juce::StringArray down;
};
} // namespace qel::test

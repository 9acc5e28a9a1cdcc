#include "stores/Preferences.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
// Child mode of the crash test: write complete preference files back to back until killed.
int writePreferencesUntilKilled (const char* dataHome)
{
    setenv ("XDG_DATA_HOME", dataHome, 1);
    qel::PreferenceMap map = qel::preferenceDefaults();
    // Big enough that a kill often lands in the middle of a write.
    for (int i = 0; i < 3000; ++i)
        map["filler_" + std::to_string (i)] = std::string (80, static_cast<char> ('a' + i % 26));
    for (int round = 0;; ++round)
    {
        map["round"] = round;
        qel::writePreferencesFile (map);
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 3 && std::string (argv[1]) == "--write-preferences-until-killed")
        return writePreferencesUntilKilled (argv[2]);

    // Timers, change messages and the preference writer need a message loop on this thread.
    juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}

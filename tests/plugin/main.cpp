// The processor builds its look-and-feel and reads its preferences: JUCE's GUI side is
// initialised, and every folder the stores use is a fresh temporary one.
#include "support/TestPlatform.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    qel::platform::ScopedTestPlatform platform;
    return RUN_ALL_TESTS();
}

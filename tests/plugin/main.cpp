// The processor builds its look-and-feel and reads its preferences: JUCE's GUI side is
// initialised, every folder the stores use is a fresh temporary one, and no update service
// is asked.
#include "app/UpdateChecker.h"
#include "support/TestPlatform.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    qel::platform::ScopedTestPlatform platform;
    // The processors' main contents reach no update service.
    qel::setProductUpdateChecksOffline (true);
    return RUN_ALL_TESTS();
}

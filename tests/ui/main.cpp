#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Controls need JUCE's message manager and desktop; create them once for the whole run.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}

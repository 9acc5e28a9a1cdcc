#include "platform/WindowSystem.h"
#include "theme/QelLookAndFeel.h"
#include "theme/ThemeFonts.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The main of every test binary that draws or opens windows (ui, pages, app).
// Controls need JUCE's message manager and desktop, and draw with the program's look and
// embedded fonts; set them up once for the whole run, as the program's window does.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    qel::platform::prepareWindowSystem();
    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI juce;
        qel::registerEmbeddedFonts();
        qel::QelLookAndFeel look;
        result = RUN_ALL_TESTS();
    }

    qel::platform::releaseWindowSystem();

    return result;
}

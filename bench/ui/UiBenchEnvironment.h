#pragma once

#include "theme/QelLookAndFeel.h"
#include "theme/ThemeFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qel::bench
{
// JUCE's GUI side, the embedded fonts and the program's look, set up once per run, as the
// program's window does before anything paints.
inline void ensureUiEnvironment()
{
    struct Environment
    {
        Environment() { registerEmbeddedFonts(); }
        juce::ScopedJuceInitialiser_GUI juce;
        QelLookAndFeel look;
    };
    static Environment environment;
}
} // namespace qel::bench

#pragma once

#include "plugin/QelChordsAudioProcessor.h"
#include "support/TestPlatform.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>

// Shared by the plug-in's fuzz targets: one processor for the whole run (building one takes
// far longer than an input), on the fuzzer's thread, which is JUCE's message thread, with
// every folder the stores use a fresh temporary one.
namespace qel::fuzz
{
inline qel::plugin::QelChordsAudioProcessor& processor()
{
    struct Session
    {
        Session()
        {
            // Headless whatever display the machine has: an X server that goes away must not
            // end the run.
            setenv ("DISPLAY", ":qel-fuzz-none", 1);
        }
        juce::ScopedJuceInitialiser_GUI juce;
        qel::platform::ScopedTestPlatform platform;
        std::unique_ptr<qel::plugin::QelChordsAudioProcessor> processor = std::make_unique<qel::plugin::QelChordsAudioProcessor>();
    };
    static Session session;
    return *session.processor;
}
} // namespace qel::fuzz

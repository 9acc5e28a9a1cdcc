// The shell the app benchmarks measure: the standalone flavour at its design size, every store
// in a temporary folder, MIDI out counted by the engine's sink, not on screen. No message loop
// runs, so the content's timers never fire.
#pragma once

#include "../ui/UiBenchEnvironment.h"

#include "app/MainContent.h"
#include "app/standalone/MainContentMidiPage.h"
#include "midi/MidiEngine.h"
#include "sound/SynthCore.h"
#include "stores/DataStores.h"
#include "support/MidiTestPorts.h"
#include "support/TestPlatform.h"
#include "theme/ThemeRegistry.h"

#include <memory>

namespace qel::bench
{
struct Shell
{
    Shell()
    {
        ensureUiEnvironment();
        initThemeSystem();
        synth.prepare (48000.0f);
        midi.setOutputSink ([this] (const juce::MidiMessage&) { ++messages; });
        content = std::make_unique<MainContent> (&synth, &midi, standaloneMainContentFlavour());
        content->setSize (content->getDesignWidth(), content->getDesignHeight());
    }

    ~Shell()
    {
        content.reset();
        shutdownDataStores();
    }

    platform::ScopedTestPlatform platform;
    platform::MidiTestPorts ports;
    qel_chords::SynthCore synth;
    qel_chords::MidiEngine midi { ports };
    std::unique_ptr<MainContent> content;
    long messages = 0;
};
} // namespace qel::bench

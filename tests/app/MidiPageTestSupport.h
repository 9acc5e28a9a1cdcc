#pragma once

// The MIDI page under test: an initialised engine on in-process ports (its device watch
// stopped, so tests drive it), the test platform (folders, environment, web addresses) and
// helpers to click, read preferences and save renders for review.

#include "ui/UiTestSupport.h"

#include "app/standalone/MidiPane.h"
#include "midi/MidiEngine.h"
#include "stores/DataStores.h"
#include "stores/Preferences.h"
#include "support/MidiTestPorts.h"
#include "support/TestPlatform.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qel::test::midipage
{
using Bytes = std::vector<juce::uint8>;

// Painted offscreen at scale 1 and saved under test-output/app for review.
inline juce::Image renderMidiPage (juce::Component& component, const juce::String& name)
{
    return renderInto (outputFolder ("app"), component, name);
}

inline std::optional<std::string> storedString (const std::string& key)
{
    const auto preferences = loadPreferences();
    if (const auto it = preferences.find (key); it != preferences.end())
        if (const auto* text = std::get_if<std::string> (&it->second))
            return *text;
    return std::nullopt;
}

inline std::optional<int> storedInt (const std::string& key)
{
    const auto preferences = loadPreferences();
    if (const auto it = preferences.find (key); it != preferences.end())
        if (const auto* value = std::get_if<int> (&it->second))
            return *value;
    return std::nullopt;
}

inline std::optional<bool> storedBool (const std::string& key)
{
    const auto preferences = loadPreferences();
    if (const auto it = preferences.find (key); it != preferences.end())
        if (const auto* value = std::get_if<bool> (&it->second))
            return *value;
    return std::nullopt;
}

// The preferences file as written once every pending write is done; empty when none exists.
inline juce::String preferencesFileText()
{
    flushPreferences();
    const auto file = getPreferencesFilePath();
    return file.existsAsFile() ? file.loadFileAsString() : juce::String();
}

inline Bytes bytesOf (const juce::MidiMessage& m)
{
    return Bytes (m.getRawData(), m.getRawData() + m.getRawDataSize());
}

class MidiPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine->clockForTesting = [this] { return clock; };
        engine->initialise();
        engine->stopTimer(); // tests run the device watch by hand
    }

    void TearDown() override
    {
        pane.reset();
        engine.reset();
        shutdownDataStores();
    }

    MidiPane& makePane (int width = 1200, int height = 900)
    {
        pane = std::make_unique<MidiPane> (engine.get());
        pane->setSize (width, height);
        return *pane;
    }

    // Messages sent to the engine's output from now on, as bytes, instead of to a port.
    void recordOutput()
    {
        engine->setOutputSink ([this] (const juce::MidiMessage& m) { sent.push_back (bytesOf (m)); });
    }

    void receive (const juce::MidiMessage& message) { engine->processIncomingMessage (message, clock); }

    std::vector<std::string> logTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& entry : pane->getEventLog().getEntries())
            texts.push_back (entry.text.toStdString());
        return texts;
    }

    platform::ScopedTestPlatform platform;
    platform::MidiTestPorts ports;
    std::unique_ptr<qel_chords::MidiEngine> engine = std::make_unique<qel_chords::MidiEngine> (ports);
    std::unique_ptr<MidiPane> pane;
    std::vector<Bytes> sent;
    double clock = 10.0;
};
} // namespace qel::test::midipage

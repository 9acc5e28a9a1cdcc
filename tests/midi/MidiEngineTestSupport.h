/*
 * Turns the engine's listener callbacks into comparable text, runs the JUCE message loop for a
 * bounded time, and sets up a MidiEngine on test ports. The fixture points the engine's time
 * source at a plain double, so a test moves time by assigning to clock. SetUp registers the
 * recorder before the test body runs, and TearDown takes it off again. Starting the engine is a
 * separate step: a test calls initialise() itself and then begins with an empty recorder.
 */
#pragma once

#include "midi/MidiEngine.h"
#include "support/MidiTestPorts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qel_chords::test
{
using Bytes = std::vector<juce::uint8>;

// Every notification in arrival order, as short texts, plus the log lines.
struct EventRecorder : MidiEngineListener
{
    std::vector<std::string> events;
    std::vector<MidiLogEntry> logEntries;

    void heldNotesChanged() override { events.push_back ("held"); }
    void pitchBendChanged (int v) override { events.push_back ("bend " + std::to_string (v)); }
    void modWheelChanged (int v) override { events.push_back ("mod " + std::to_string (v)); }
    void transportChanged() override { events.push_back ("transport"); }
    void controllerChanged (int c, int v, const juce::String& name) override
    {
        events.push_back ("cc " + std::to_string (c) + " " + std::to_string (v) + " " + name.toStdString());
    }
    void logEntryAdded (const MidiLogEntry& e) override { logEntries.push_back (e); }
    void devicesChanged() override { events.push_back ("devices"); }
    void noteOnReceived (int n, juce::uint8 v) override { events.push_back ("on " + std::to_string (n) + " " + std::to_string (v)); }
    void noteOffReceived (int n) override { events.push_back ("off " + std::to_string (n)); }
    void allNotesOffReceived() override { events.push_back ("all off"); }

    // Texts of the recorded log entries in arrival order. An empty tag, which is the default, lets
    // entries of any tag through.
    std::vector<std::string> lines (const juce::String& tag = {}) const
    {
        std::vector<std::string> out;
        for (auto& e : logEntries)
            if (tag.isEmpty() || e.tag == tag)
                out.push_back (e.text.toStdString());
        return out;
    }

    void clear()
    {
        events.clear();
        logEntries.clear();
    }
};

// Runs the message loop until the condition holds or the limit passes; true when it held.
inline bool pumpUntil (const std::function<bool()>& condition, int limitMs = 5000)
{
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;
    // The condition is tested before any message is dispatched, so one that already holds returns
    // true at once, even with a limit of 0.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > until)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }
    return true;
}

inline void pumpFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

class EngineFixture : public ::testing::Test
{
protected:
    // Declared before engine, because the engine is built from it; destruction runs in reverse, so
    // the ports outlive the engine.
    qel::platform::MidiTestPorts ports;
    std::unique_ptr<MidiEngine> engine = std::make_unique<MidiEngine> (ports);
    EventRecorder recorder;
    double clock = 100.0;

    void SetUp() override
    {
        // The lambda reads the member at each call, so a later assignment to clock takes effect
        // without setting the hook again.
        engine->clockForTesting = [this] { return clock; };
        engine->addListener (&recorder);
    }

    void TearDown() override
    {
        // The recorder is declared after the engine and dies first, so it must be unregistered
        // here. The null check lets a test reset the engine itself.
        if (engine != nullptr)
            engine->removeListener (&recorder);
    }

    void initialise()
    {
        engine->initialise();
        engine->stopTimer(); // tests drive the device watch by hand
        // Drops what start-up announced, so the test sees only the effects of its own steps.
        recorder.clear();
    }

    Bytes bytesOf (const juce::MidiMessage& m) const { return Bytes (m.getRawData(), m.getRawData() + m.getRawDataSize()); }
};
} // namespace qel_chords::test

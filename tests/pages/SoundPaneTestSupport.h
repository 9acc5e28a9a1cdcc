#pragma once

// Shared by the sound page tests: stores under a temporary folder, an engine that renders
// offline, and the page built on it.

#include "pages/SoundPane.h"
#include "sound/SynthCore.h"
#include "stores/DataStores.h"
#include "stores/Preferences.h"
#include "support/ManualClock.h"
#include "support/TestPlatform.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qel::test
{
class SoundPaneTest : public testing::Test
{
protected:
    SoundPaneTest() { engine.prepare (48000.0f); }

    ~SoundPaneTest() override
    {
        page.reset(); // may save, so before the stores go
        shutdownDataStores();
        setPreferencesClock ({});
    }

    SoundPane& makePage (bool forPlugin = false)
    {
        page = std::make_unique<SoundPane> (&engine, forPlugin);
        return *page;
    }

    // The page, its save delay and the preference writer's counted on `clock`, which only the
    // test moves (SoundSaveWatch).
    SoundPane& makePageOnTheClock (bool forPlugin = false)
    {
        setPreferencesClock (clock.source());
        page = std::make_unique<SoundPane> (&engine, forPlugin, clock.source());
        return *page;
    }

    // One block of audio: the engine takes every waiting command.
    std::vector<float> renderBlock (int samples = 256)
    {
        std::vector<float> left ((size_t) samples), right ((size_t) samples);
        float* channels[2] = { left.data(), right.data() };
        engine.render (channels, 2, samples);
        return left;
    }

    std::vector<float> renderMono (int samples)
    {
        std::vector<float> out;
        out.reserve ((size_t) samples);
        while ((int) out.size() < samples)
        {
            const auto block = renderBlock (256);
            out.insert (out.end(), block.begin(), block.end());
        }
        out.resize ((size_t) samples);
        return out;
    }

    static void setPreference (const std::string& key, PreferenceValue value)
    {
        auto preferences = loadPreferences();
        preferences[key] = std::move (value);
        savePreferences (preferences);
    }

    static juce::String preferencesFileText() { return getPreferencesFilePath().loadFileAsString(); }

    platform::ScopedTestPlatform platform;
    ManualClock clock;
    qel_chords::SynthCore engine;
    std::unique_ptr<SoundPane> page;
};

// The stored sound's text, or null when "sound_state" holds none.
inline const std::string* storedSoundText (const PreferenceMap& preferences)
{
    const auto it = preferences.find ("sound_state");
    return it == preferences.end() ? nullptr : std::get_if<std::string> (&it->second);
}

// "sound_state" as the preference writer holds it, recorded with the time on the test's clock
// each time it changes, while the test lets time pass for a page made on that clock.
struct SoundSaveWatch
{
    struct Save
    {
        double at;
        std::string text;
    };

    SoundPane& page;
    ManualClock& clock;
    std::vector<Save> saves;

    // Moves the clock a millisecond at a time, waking the page's save and the writer after each
    // as their timers do.
    void letTimePass (int milliseconds)
    {
        record();
        for (int i = 0; i < milliseconds; ++i)
        {
            clock.advance (1.0);
            page.saveIfDue();
            writePreferencesIfDue();
            record();
        }
    }

private:
    void record()
    {
        const auto preferences = loadPreferences();
        const auto* text = storedSoundText (preferences);
        if (text != nullptr && (saves.empty() || saves.back().text != *text))
            saves.push_back ({ clock.now(), *text });
    }
};

// Clicks a switch as the user does: the state flips and its click hook runs.
inline void clickSwitch (juce::Button& button)
{
    button.setToggleState (! button.getToggleState(), juce::dontSendNotification);
    if (button.onClick)
        button.onClick();
}
} // namespace qel::test

#pragma once

// Shared by the sound page tests: stores under a temporary folder, an engine that renders
// offline, and the page built on it.

#include "pages/SoundPane.h"
#include "sound/SynthCore.h"
#include "stores/DataStores.h"
#include "stores/Preferences.h"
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
    }

    SoundPane& makePage (bool forPlugin = false)
    {
        page = std::make_unique<SoundPane> (&engine, forPlugin);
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
    qel_chords::SynthCore engine;
    std::unique_ptr<SoundPane> page;
};

// The stored sound's text, or null when "sound_state" holds none.
inline const std::string* storedSoundText (const PreferenceMap& preferences)
{
    const auto it = preferences.find ("sound_state");
    return it == preferences.end() ? nullptr : std::get_if<std::string> (&it->second);
}

// Clicks a switch as the user does: the state flips and its click hook runs.
inline void clickSwitch (juce::Button& button)
{
    button.setToggleState (! button.getToggleState(), juce::dontSendNotification);
    if (button.onClick)
        button.onClick();
}
} // namespace qel::test

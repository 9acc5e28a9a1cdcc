#pragma once

// Shared by the settings page tests: every store in a temporary folder, the bundled themes
// loaded as the program loads them, a sound engine with pretend output devices, and small
// readers of what reached the preferences file.

#include "ui/UiTestSupport.h"

#include "app/SettingsPane.h"
#include "sound/SynthCore.h"
#include "stores/DataStores.h"
#include "stores/KeybindMap.h"
#include "stores/Preferences.h"
#include "support/TestPlatform.h"
#include "theme/QelLookAndFeel.h"
#include "theme/ThemeLibrary.h"
#include "theme/ThemeRegistry.h"
#include "theme/ThemeSettings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace qel::test
{
inline QelLookAndFeel* programLook()
{
    return dynamic_cast<QelLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel());
}

// An engine whose output devices are a list the test sets; indexes in `failing` do not open.
struct FakeDeviceEngine : qel_chords::SynthCore
{
    juce::StringArray names { "System Default", "Speakers", "Headphones" };
    std::set<int> failing;
    int current = 0;
    int rescans = 0;
    std::vector<int> selected;
    juce::StringArray afterRescan; // becomes the list at the next rescan when not empty

    juce::StringArray getOutputDeviceNames() override { return names; }
    void rescanOutputDevices() override
    {
        ++rescans;
        if (! afterRescan.isEmpty())
            names = afterRescan;
    }
    int getCurrentOutputIndex() override { return current; }
    bool selectOutputDevice (int index) override
    {
        selected.push_back (index);
        if (failing.count (index) != 0)
            return false;
        current = index;
        return true;
    }
};

class SettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        initThemeSystem();
        reloadThemes();
        selectTheme ("natural", programLook());
        setAppFontNameQuietly ("DejaVu Sans");
    }

    void TearDown() override
    {
        closeDialogs();
        shutdownDataStores();
        setAppFontNameQuietly ("DejaVu Sans");
        installThemeSettingsHooks ({}, {});
        setUserThemesFile ({});
        reloadThemes();
        selectTheme ("natural", programLook());
    }

    static void closeDialogs()
    {
        auto& modal = *juce::ModalComponentManager::getInstance();
        for (int i = 0; i < 10 && modal.getNumModalComponents() > 0; ++i)
        {
            if (auto* top = modal.getModalComponent (0))
                top->exitModalState (0);
            pump (20);
        }
    }

    static juce::File preferencesFile() { return getPreferencesFilePath(); }
    static juce::File keybindsFile() { return getKeybindsFilePath(); }

    // The file's text after any waiting write went out; empty when there is no file.
    static std::string storedText()
    {
        flushPreferences();
        const auto file = preferencesFile();
        return file.existsAsFile() ? file.loadFileAsString().toStdString() : std::string();
    }

    // The value the file holds for the key, or nothing when the file does not hold it.
    static std::optional<PreferenceValue> stored (const std::string& key)
    {
        const auto text = storedText();
        if (text.find ("\"" + key + "\":") == std::string::npos)
            return std::nullopt;
        const auto map = loadPreferences();
        return map.at (key);
    }

    static void writePreferencesText (const std::string& text)
    {
        const auto file = preferencesFile();
        ASSERT_TRUE (file.replaceWithText (text));
    }

    static void click (juce::Button& button)
    {
        button.triggerClick();
        pump (20);
    }

    platform::ScopedTestPlatform platform;
};

// The page on the window colour, as the main content shows it.
struct PageBackdrop : juce::Component
{
    explicit PageBackdrop (juce::Component& page) { addAndMakeVisible (page); }
    void paint (juce::Graphics& g) override { g.fillAll (published().shellWindow); }
};

inline juce::File appOutputFolder()
{
    auto folder = juce::File (QEL_TEST_OUTPUT).getChildFile ("app");
    folder.createDirectory();
    return folder;
}

inline juce::Image renderToFile (juce::Component& component, const juce::String& name)
{
    auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    const auto file = appOutputFolder().getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    EXPECT_TRUE (out.openedOk()) << file.getFullPathName();
    juce::PNGImageFormat().writeImageToStream (image, out);
    return image;
}
} // namespace qel::test

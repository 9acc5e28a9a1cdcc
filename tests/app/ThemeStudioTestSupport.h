#pragma once

// Shared by the theme studio tests: the settings tests' temporary folder and bundled themes,
// the token registry put back to a clean "natural" afterwards, the studio window holder
// deleted after each test, and small readers of themes, dialogs and the user themes file.

#include "SettingsTestSupport.h"

#include "app/ThemeStudio.h"
#include "app/ThemeStudioWindow.h"
#include "theme/ThemeStore.h"
#include "theme/ThemeTokens.h"

#include <vector>

namespace qel::test
{
using ui::QelThemeStudio;

inline bool sameColours (const Theme& a, const Theme& b)
{
    return a.id == b.id && a.name == b.name && a.palette == b.palette && a.assignments == b.assignments
           && a.warnings == b.warnings;
}

inline testing::AssertionResult themesEqual (const Theme& actual, const Theme& expected)
{
    if (sameColours (actual, expected))
        return testing::AssertionSuccess();
    auto failure = testing::AssertionFailure() << "theme " << actual.id << " differs from " << expected.id << ":";
    for (int i = 0; i < themePaletteSize; ++i)
        if (! (actual.palette[(size_t) i] == expected.palette[(size_t) i]))
            failure << " slot " << i;
    if (actual.assignments != expected.assignments)
        failure << " assignments";
    if (actual.name != expected.name)
        failure << " name";
    return failure;
}

inline const Theme& workingTheme() { return ThemeTokens::getInstance().getWorkingTheme(); }

inline int tokenIndexOf (std::string_view token)
{
    const auto& table = ThemeTokens::getTokenTable();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].name == token)
            return (int) i;
    ADD_FAILURE() << "no token " << token;
    return -1;
}

// The dialog's buttons from left to right, the order they were added in.
inline juce::String buttonTexts (juce::AlertWindow& dialog)
{
    std::vector<juce::TextButton*> buttons;
    for (auto* child : dialog.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            buttons.push_back (button);
    std::sort (buttons.begin(), buttons.end(), [] (auto* a, auto* b) { return a->getX() < b->getX(); });
    juce::StringArray texts;
    for (auto* button : buttons)
        texts.add (button->getButtonText());
    return texts.joinIntoString (", ");
}

inline juce::TextButton* findButton (juce::AlertWindow& dialog, const juce::String& text)
{
    for (auto* child : dialog.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

// Answers the studio's open dialog as its button with that result would.
inline void answer (QelThemeStudio& studio, int result, const juce::String& name = {})
{
    auto* dialog = studio.getOpenDialog();
    ASSERT_NE (dialog, nullptr);
    if (name.isNotEmpty())
    {
        auto* field = dialog->getTextEditor ("name");
        ASSERT_NE (field, nullptr);
        field->setText (name, false);
    }
    dialog->exitModalState (result);
    pump (30);
}

// Renders for review go beside the settings page's, under the app folder.
inline void saveAppPng (const juce::Image& image, const juce::String& name) { savePngIn (appOutputFolder(), image, name); }
inline juce::Image renderApp (juce::Component& component, const juce::String& name) { return renderInto (appOutputFolder(), component, name); }

inline juce::File userThemesFile() { return getUserThemesFile(); }

// The ids the user themes file lists, in its order.
inline std::vector<juce::String> userThemeIds()
{
    std::vector<juce::String> ids;
    if (const auto library = readThemesFile (userThemesFile()))
        for (const auto& info : library->themeList)
            ids.push_back (info.id);
    return ids;
}

class StudioTest : public SettingsTest
{
protected:
    void TearDown() override
    {
        ThemeStudioHolder::deleteInstance();
        SettingsTest::TearDown();
        // A studio edit of "natural" would survive selectTheme("natural"): start clean.
        if (const auto natural = findTheme ("natural"))
            ThemeTokens::getInstance().setTheme (*natural);
        applyActiveTheme (programLook());
    }

    // Selects a token as a click on its tree item does (the studio's own call when the
    // search hides the item).
    static void selectTokenNamed (QelThemeStudio& studio, std::string_view token)
    {
        for (auto* item : studio.getTokenItems())
            if (item->getToken() == token)
            {
                item->setSelected (true, true);
                return;
            }
        studio.selectToken (tokenIndexOf (token));
    }

    static void selectSlotItem (QelThemeStudio& studio, int slot)
    {
        studio.getSlotItems()[(size_t) slot]->setSelected (true, true);
    }
};
} // namespace qel::test

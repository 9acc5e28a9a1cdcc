#include "../ui/UiBenchEnvironment.h"

#include "app/SettingsPane.h"
#include "app/ThemeStudio.h"
#include "app/ThemeStudioWindow.h"
#include "platform/WindowSystem.h"
#include "support/TestPlatform.h"
#include "theme/ThemeLibrary.h"
#include "theme/ThemeRegistry.h"
#include "theme/ThemeSettings.h"
#include "theme/ThemeTokens.h"

#include <benchmark/benchmark.h>

namespace
{
// Every store file in a temporary folder, the bundled themes loaded, "natural" active.
struct StudioEnvironment
{
    StudioEnvironment()
    {
        qel::platform::prepareWindowSystem();
        qel::bench::ensureUiEnvironment();
        qel::initThemeSystem();
        qel::reloadThemes();
        qel::selectTheme ("natural", look());
    }

    ~StudioEnvironment()
    {
        qel::setUserThemesFile ({});
        qel::installThemeSettingsHooks ({}, {});
    }

    static qel::QelLookAndFeel* look()
    {
        return dynamic_cast<qel::QelLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel());
    }

    qel::platform::ScopedTestPlatform platform;
};

// One rebuild of the tree over the 112 tokens with a search text, as each typed letter
// does (target: at most 5 ms in Release).
void BM_BuildTokenTree (benchmark::State& s)
{
    StudioEnvironment environment;
    qel::ui::QelThemeStudio studio;
    studio.setSize (1040, 760);
    const juce::String searches[] = { "co", "accent", "" };
    const auto& search = searches[(size_t) s.range (0)];
    studio.searchField.setText (search, false);
    for (auto _ : s)
        studio.buildTokenTree();
    s.counters["budget_us"] = 5000.0;
    s.counters["tokens_shown"] = (double) studio.getTokenItems().size();
    s.SetLabel (search.isEmpty() ? "no search: all 112 tokens" : "search \"" + search.toStdString() + "\"");
}
BENCHMARK (BM_BuildTokenTree)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

// The program's main window as far as recolouring goes: a resizable window holding a page
// with many controls.
struct MainWindowStandIn : juce::DocumentWindow
{
    MainWindowStandIn() : juce::DocumentWindow ("Qel Chords", juce::Colours::black, 0, true)
    {
        setContentNonOwned (&page, false);
        setBounds (0, 0, 1000, 700);
        setVisible (true);
    }
    ~MainWindowStandIn() override { clearContentComponent(); }

    qel::SettingsPane page { nullptr };
};

// One colour-selector step on a palette slot: the preview, all 112 tokens resolved again,
// the theme made live and the main window and the studio recoloured (target: at most 16 ms
// in Release). With a display the real studio window does it; without one the same steps
// run on the window's content offscreen.
void BM_ColourSelectorStep (benchmark::State& s)
{
    StudioEnvironment environment;
    const bool windows = qel::platform::displayAvailable();
    std::unique_ptr<MainWindowStandIn> mainWindow;
    std::unique_ptr<qel::StudioFrame> offscreenFrame;
    std::unique_ptr<qel::SettingsPane> offscreenPage;
    qel::ui::QelThemeStudio* studio = nullptr;

    if (windows)
    {
        mainWindow = std::make_unique<MainWindowStandIn>();
        qel::openThemeStudio (&mainWindow->page, {});
        studio = qel::ThemeStudioHolder::getInstance()->getWindow()->getStudio();
    }
    else
    {
        offscreenFrame = std::make_unique<qel::StudioFrame>();
        offscreenFrame->setSize (1040, 760);
        offscreenPage = std::make_unique<qel::SettingsPane> (nullptr);
        offscreenPage->setSize (1000, 700);
        studio = &offscreenFrame->getStudio();
        studio->onThemeChanged = [&] {
            qel::applyActiveTheme (StudioEnvironment::look());
            qel::QelLookAndFeel::resetComponentColours (*offscreenPage);
            qel::QelLookAndFeel::resetComponentColours (*offscreenFrame);
        };
    }

    studio->getSlotItems()[0]->setSelected (true, true);
    int step = 0;
    for (auto _ : s)
    {
        step = (step + 1) % 200;
        studio->colourSelector->setCurrentColour (juce::Colour ((juce::uint8) step, 80, 120), juce::sendNotification);
        studio->colourSelector->dispatchPendingMessages();
    }
    studio->revertPreview();

    s.counters["budget_us"] = 16000.0;
    s.SetLabel (windows ? "studio window and a settings page window" : "offscreen: no display");
    qel::ThemeStudioHolder::deleteInstance();
}
BENCHMARK (BM_ColourSelectorStep)->Unit (benchmark::kMicrosecond);
} // namespace

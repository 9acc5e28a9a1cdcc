/*
 * Exercises a tabbed component that ties page IDs to tabs by name, so an ID keeps its meaning
 * whichever tabs are present and in whatever order. The Tabs helper builds one with empty pages
 * and logs each ID it reports. Reports are posted and arrive when the message loop runs, so the
 * tests pump before they read the log. Adding the first tab posts a report too, and tests that
 * count later changes clear it away first.
 */
#include "ui/UiTestSupport.h"

#include "app/QelTabbedComponent.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace qel;
using qel::test::pump;

namespace
{
using TabID = QelTabbedComponent::TabID;

// A tab component with empty pages named as the caller says, its changes logged.
struct Tabs
{
    explicit Tabs (std::initializer_list<const char*> names, int width = 600)
    {
        for (auto* name : names)
        {
            pages.push_back (std::make_unique<juce::Component>());
            // The last argument leaves ownership with the pages vector, so the component must not
            // delete them.
            tabs->addTab (name, juce::Colours::black, pages.back().get(), false);
        }
        tabs->setSize (width, 300);
        tabs->onTabChanged = [this] (TabID id) { changes.push_back (id); };
    }

    // Members are destroyed in reverse order, so without this reset the changes vector would go
    // before the component whose handler writes to it. The pages are destroyed after the
    // component.
    ~Tabs() { tabs.reset(); }

    std::vector<std::unique_ptr<juce::Component>> pages;
    std::unique_ptr<QelTabbedComponent> tabs = std::make_unique<QelTabbedComponent>();
    std::vector<TabID> changes;
};
} // namespace

TEST (QelTabbedComponent, NamesOnlyTheEightPageIds)
{
    // The IDs run from 0 to 7, with FX last; numbers on either side give an empty name.
    const std::vector<std::pair<int, juce::String>> cases { { 0, "Scale" }, { 1, "Palette" }, { 2, "Sound" }, { 3, "MIDI" }, { 4, "Humanize" }, { 5, "Settings" }, { 6, "About" }, { 7, "FX" }, { 8, "" }, { -1, "" } };
    for (const auto& [id, name] : cases)
        EXPECT_EQ (QelTabbedComponent::getTabName ((TabID) id), name) << id;
}

TEST (QelTabbedComponent, CurrentIdComesFromTheTabNameNotItsPosition)
{
    Tabs four { "Scale", "Palette", "Sound", "FX" };
    // FX sits at position 3, which as an ID would be MIDI, so an answer taken from the position
    // would be wrong here.
    four.tabs->setCurrentTabIndex (3);
    EXPECT_EQ (four.tabs->getCurrentTabId(), QelTabbedComponent::FX);

    QelTabbedComponent none;
    // Scale is the fallback, both without tabs and for a tab whose name belongs to no page.
    EXPECT_EQ (none.getCurrentTabId(), QelTabbedComponent::Scale);

    Tabs foreign { "Palette", "Elsewhere" };
    foreign.tabs->setCurrentTabIndex (1);
    EXPECT_EQ (foreign.tabs->getCurrentTabId(), QelTabbedComponent::Scale);
}

TEST (QelTabbedComponent, SelectingFindsTheTabByName)
{
    Tabs plugin { "Scale", "Palette", "Sound", "FX", "Humanize", "Settings", "About" };
    pump (20);
    plugin.changes.clear();

    plugin.tabs->selectTab (QelTabbedComponent::Settings);
    EXPECT_EQ (plugin.tabs->getCurrentTabIndex(), 5);
    EXPECT_EQ (plugin.tabs->getCurrentTabName(), "Settings");

    // No MIDI tab: nothing changes and nothing is posted.
    plugin.tabs->selectTab (QelTabbedComponent::MIDI);
    EXPECT_EQ (plugin.tabs->getCurrentTabIndex(), 5);
    pump (20);
    EXPECT_EQ (plugin.changes, std::vector<TabID> { QelTabbedComponent::Settings });
}

TEST (QelTabbedComponent, ReportsChangesLaterAndNeverToADestroyedComponent)
{
    // The first tab's change is posted while it is added, so a handler set afterwards hears it.
    Tabs tabs { "Scale", "Palette", "FX" };
    EXPECT_TRUE (tabs.changes.empty());
    pump (20);
    EXPECT_EQ (tabs.changes, std::vector<TabID> { QelTabbedComponent::Scale });

    tabs.tabs->selectTab (QelTabbedComponent::FX);
    EXPECT_EQ (tabs.changes.size(), 1u) << "reported inside the switching call";
    pump (20);
    EXPECT_EQ (tabs.changes.back(), QelTabbedComponent::FX);

    int calls = 0;
    tabs.tabs->onTabChanged = [&calls] (TabID) { ++calls; };
    tabs.tabs->selectTab (QelTabbedComponent::Palette);
    // The change to Palette is still waiting when the component goes. The pump below gives it the
    // chance to arrive, and the handler must not run.
    tabs.tabs.reset();
    pump (30);
    EXPECT_EQ (calls, 0);
}

TEST (QelTabbedComponent, TabBarIsIndentedAndNeverNarrowerThanOnePixel)
{
    // From 9 down, the width less the indent of 8 gives 1, 0, -5 and -8, and each must come out as
    // 1.
    for (const int width : { 600, 9, 8, 3, 0 })
    {
        Tabs tabs { "Scale", "Palette" };
        tabs.tabs->setTabBarDepth (30);
        tabs.tabs->setSize (width, 200);
        const auto bar = tabs.tabs->getTabbedButtonBar().getBounds();
        EXPECT_EQ (bar, juce::Rectangle<int> (8, 0, juce::jmax (1, width - 8), 30)) << width;
    }
}

TEST (QelTabbedComponent, StripBehindTheFrontTabCoversThatTabOnly)
{
    Tabs tabs { "Scale", "Palette", "Sound" };
    tabs.tabs->setTabBarDepth (30);
    tabs.tabs->setSize (600, 200);
    tabs.tabs->setCurrentTabIndex (1);

    auto& bar = tabs.tabs->getTabbedButtonBar();
    auto* front = bar.getTabButton (1);
    ASSERT_NE (front, nullptr);
    int strips = 0;
    // The bar's children include the tab buttons, so the strip is picked out as the one child that
    // isn't a button.
    for (auto* child : bar.getChildren())
        if (dynamic_cast<juce::Button*> (child) == nullptr)
        {
            ++strips;
            EXPECT_EQ (child->getBounds(), front->getBounds());
        }
    EXPECT_EQ (strips, 1);
    EXPECT_EQ (bar.getChildren().getLast(), front) << "the front tab is drawn on top";
}

TEST (QelTabbedComponent, BorderLineUnderTheBarOnlyWithABar)
{
    Tabs tabs { "Scale", "Palette" };
    tabs.tabs->setTabBarDepth (30);
    const auto border = published().shellBorder;

    juce::Image image (juce::Image::ARGB, 600, 300, true);
    {
        // paintOverChildren is called directly on a cleared image, so only what it draws itself
        // can leave a pixel. The inner block ends the Graphics object before the pixels are read.
        juce::Graphics g (image);
        tabs.tabs->paintOverChildren (g);
    }
    // With a bar 30 deep the line is its last row, y = 29, and is one pixel thick: the rows above
    // and below stay clear.
    EXPECT_EQ (image.getPixelAt (300, 29), border);
    EXPECT_EQ (image.getPixelAt (300, 28).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (300, 30).getAlpha(), 0);

    tabs.tabs->setTabBarDepth (0);
    juce::Image none (juce::Image::ARGB, 600, 300, true);
    {
        juce::Graphics g (none);
        tabs.tabs->paintOverChildren (g);
    }
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ (none.getPixelAt (300, y).getAlpha(), 0) << y;
}

TEST (QelTabbedComponent, ClickOnATabReportsOnceAfterTheClick)
{
    QEL_REQUIRE_DISPLAY();

    Tabs tabs { "Scale", "Palette", "Sound" };
    tabs.tabs->setTabBarDepth (30);
    tabs.tabs->setSize (600, 200);
    test::DesktopWindow window (*tabs.tabs, 600, 200);
    pump (30);
    tabs.changes.clear();

    bool insideClick = false;
    bool reportedInsideClick = false;
    tabs.tabs->onTabChanged = [&] (TabID id) {
        // Once true, the flag stays true, so one report made between press and release is enough
        // to fail the test.
        reportedInsideClick = reportedInsideClick || insideClick;
        tabs.changes.push_back (id);
    };

    auto* sound = tabs.tabs->getTabbedButtonBar().getTabButton (2);
    ASSERT_NE (sound, nullptr);
    // The flag covers both press and release, as the switch may happen at either; only the pump
    // after it may deliver the report.
    insideClick = true;
    window.press (*sound, sound->getLocalBounds().getCentre().toFloat());
    window.releaseAt (*sound, sound->getLocalBounds().getCentre().toFloat());
    insideClick = false;
    pump (30);

    EXPECT_FALSE (reportedInsideClick);
    EXPECT_EQ (tabs.changes, std::vector<TabID> { QelTabbedComponent::Sound });
    EXPECT_EQ (tabs.tabs->getCurrentTabIndex(), 2);
}

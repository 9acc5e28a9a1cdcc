#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qel
{
// The page switcher of the main content: a tabbed component with its bar at the top whose
// pages are named by fixed ids. The owner adds the pages in its own order (the plug-in has
// one page fewer), so a tab is always found by its name, never by its position. Changes of
// the current tab reach the owner through onTabChanged from a posted message, never from
// inside the toolkit's own switching call. Message thread only.
class QelTabbedComponent : public juce::TabbedComponent,
                           public juce::ChangeListener,
                           public juce::ComponentListener
{
public:
    enum TabID : int
    {
        Scale = 0,
        Palette = 1,
        Sound = 2,
        MIDI = 3,
        Humanize = 4,
        Settings = 5,
        About = 6,
        FX = 7
    };

    static constexpr int tabIdCount = 8;

    QelTabbedComponent();
    ~QelTabbedComponent() override;

    // The tab name of the id ("Scale" ... "FX"); empty for any other value.
    static juce::String getTabName (TabID id);
    // The id whose name the current tab bears; Scale (0) without tabs or for a foreign name.
    TabID getCurrentTabId() const;
    // Makes the tab of that name current, with notification; nothing when the bar lacks it.
    void selectTab (TabID id);

    // After every change of the current tab, from a message posted by the change.
    std::function<void (TabID)> onTabChanged;

    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void currentTabChanged (int newCurrentTabIndex, const juce::String& newCurrentTabName) override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    // The bar indented 8 px, the strip behind the front tab cut to that tab, the front tab on top.
    void layoutTabs();

    static constexpr int barIndent = 8;

private:
    static TabID idForName (const juce::String& name);

    bool layingOutForBar = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelTabbedComponent)
};
} // namespace qel

/*
 * Shows the pages behind a tab bar and restores the bar's own arrangement after the toolkit has
 * laid it out. Resizing, a tab change, the bar's change message and a move of the bar all lead to
 * layoutTabs(), which can be repeated freely because it works from the present bounds. A tab
 * change is also posted to the message queue, and the owner hears of it on delivery. Ids and names
 * are matched in both directions through getTabName().
 */
#include "app/QelTabbedComponent.h"

#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"

namespace qel
{
QelTabbedComponent::QelTabbedComponent() : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop)
{
    // Tabs keep their natural width; the toolkit's extra-tabs button takes what does not fit.
    getTabbedButtonBar().setMinimumTabScaleFactor (1.0);
    getTabbedButtonBar().addChangeListener (this);
    getTabbedButtonBar().addComponentListener (this);
}

QelTabbedComponent::~QelTabbedComponent()
{
    // The bar belongs to the base class, which is destroyed after this body, so both registrations
    // end while bar and listener still exist.
    getTabbedButtonBar().removeChangeListener (this);
    getTabbedButtonBar().removeComponentListener (this);
}

juce::String QelTabbedComponent::getTabName (TabID id)
{
    switch (id)
    {
        case Scale: return "Scale";
        case Palette: return "Palette";
        case Sound: return "Sound";
        case MIDI: return "MIDI";
        case Humanize: return "Humanize";
        case Settings: return "Settings";
        case About: return "About";
        case FX: return "FX";
        default: return {};
    }
}

QelTabbedComponent::TabID QelTabbedComponent::idForName (const juce::String& name)
{
    for (int i = 0; i < tabIdCount; ++i)
        if (name == getTabName ((TabID) i))
            return (TabID) i;
    return Scale;
}

QelTabbedComponent::TabID QelTabbedComponent::getCurrentTabId() const
{
    if (getNumTabs() == 0)
        return Scale;
    return idForName (getCurrentTabName());
}

void QelTabbedComponent::selectTab (TabID id)
{
    const auto name = getTabName (id);
    if (name.isEmpty())
        return;

    const int index = getTabNames().indexOf (name);
    if (index >= 0)
        setCurrentTabIndex (index, true);
}

void QelTabbedComponent::layoutTabs()
{
    auto& bar = getTabbedButtonBar();
    // At a width of 400 the bar starts at x 8 and is 392 wide; jmax keeps at least one pixel.
    const juce::Rectangle<int> barBounds (barIndent, 0, juce::jmax (1, getWidth() - barIndent), getTabBarDepth());
    if (bar.getBounds() != barBounds)
        bar.setBounds (barBounds);

    auto* front = bar.getTabButton (bar.getCurrentTabIndex());
    if (front == nullptr)
        return;

    // The strip the toolkit paints behind the front tab covers that tab only.
    for (auto* child : bar.getChildren())
        if (dynamic_cast<juce::Button*> (child) == nullptr)
            child->setBounds (front->getBounds());

    front->toFront (false);
}

void QelTabbedComponent::paintOverChildren (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("QelTabbedComponent::paintOverChildren");

    const int depth = getTabBarDepth();
    if (depth < 1)
        return;

    g.setColour (published().shellBorder);
    g.fillRect (0, depth - 1, getWidth(), 1);
}

void QelTabbedComponent::resized()
{
    QEL_PROFILE_SCOPE ("QelTabbedComponent::resized");

    juce::TabbedComponent::resized();
    layoutTabs();
}

void QelTabbedComponent::currentTabChanged (int, const juce::String& newCurrentTabName)
{
    layoutTabs();

    // Posted, so the owner never runs inside the toolkit's switching call, and a component
    // destroyed before delivery hears nothing.
    const auto id = idForName (newCurrentTabName);
    // The id is captured by value, so a second switch before delivery does not alter which tab
    // this message reports.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<QelTabbedComponent> (this), id] {
        if (auto* tabs = safe.getComponent())
        {
            tabs->layoutTabs();
            if (tabs->onTabChanged)
                tabs->onTabChanged (id);
        }
    });
}

void QelTabbedComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    layoutTabs();
}

void QelTabbedComponent::componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized)
{
    // The setBounds() call in layoutTabs() comes back here synchronously. The flag ends that
    // nested call at once, and the scoped setter puts it back to false on return.
    if (&component != &getTabbedButtonBar() || ! (wasMoved || wasResized) || layingOutForBar)
        return;

    const juce::ScopedValueSetter<bool> guard (layingOutForBar, true);
    layoutTabs();
}
} // namespace qel

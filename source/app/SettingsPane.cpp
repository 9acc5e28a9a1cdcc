/*
 * Builds the scrolling settings page: a private holder keeps the settings content and the viewport
 * that shows it, and the pane exposes both. A change in the content travels through a forwarding
 * lambda to the pane callback of the same name, which is looked up at the moment of the change. In
 * the other direction, the setters write switch states without notification, so values pushed in
 * from elsewhere do not come back out as callbacks. The viewport only borrows the content, so the
 * destructor detaches it before the holder goes.
 */
#include "app/SettingsPane.h"

#include "theme/ProfileScope.h"

#include <algorithm>

namespace qel
{
struct SettingsPane::Holder
{
    Holder (qel_chords::SynthCore* engine, SettingsVariant variant) : content (engine, variant) {}

    // Declared before the viewport, so the content is destroyed after it; the viewport never
    // outlives what it shows.
    SettingsContent content;
    juce::Viewport viewport { juce::String() };
};

namespace
{
// The pane's callback as it is when the setting changes, so it may be installed later.
template <typename... Args>
auto forwardTo (std::function<void (Args...)>& paneCallback)
{
    // Captures the pane's std::function by reference, not its current value. The reference stays
    // valid because the lambda lives in the holder, which the pane destroys before its callbacks.
    return [&paneCallback] (Args... args) {
        if (paneCallback)
            paneCallback (args...);
    };
}
} // namespace

SettingsPane::SettingsPane (qel_chords::SynthCore* engine, SettingsVariant variant)
    : holder (std::make_unique<Holder> (engine, variant))
{
    auto& content = holder->content;
    content.onJazzSymbolsChanged = forwardTo (onJazzSymbolsChanged);
    content.onThemeSelected = forwardTo (onThemeSelected);
    content.onShowKeybindsChanged = forwardTo (onShowKeybindsChanged);
    content.onAnimateLaserGraphsChanged = forwardTo (onAnimateLaserGraphsChanged);
    content.onPreferredOctaveChanged = forwardTo (onPreferredOctaveChanged);
    content.onCorrectionSpeedChanged = forwardTo (onCorrectionSpeedChanged);
    content.onBassOctaveLockChanged = forwardTo (onBassOctaveLockChanged);
    content.onKeybindsChanged = forwardTo (onKeybindsChanged);
    content.onKeepPlayingChanged = forwardTo (onKeepPlayingChanged);
    content.onUpdateChordChanged = forwardTo (onUpdateChordChanged);
    content.onMidiAutoInputChanged = forwardTo (onMidiAutoInputChanged);
    content.onMidiAutoOutputChanged = forwardTo (onMidiAutoOutputChanged);
    // Written out by hand because the pane's version takes one more argument: the pane itself, as
    // the editor's owner.
    content.onEditTheme = [this] (std::function<void()> onThemesChanged) {
        if (onEditTheme)
            onEditTheme (this, std::move (onThemesChanged));
    };

    content.updateCard.onQuitForInstall = [this] {
        if (onQuitForInstall)
            onQuitForInstall();
    };

    auto& viewport = holder->viewport;
    // Only the vertical bar may appear; the content always takes the pane's width, so there is
    // nothing to scroll sideways.
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (8);
    // False keeps ownership with the holder; with true the viewport would delete a member object.
    viewport.setViewedComponent (&content, false);
    addAndMakeVisible (viewport);
}

SettingsPane::~SettingsPane()
{
    holder->viewport.setViewedComponent (nullptr, false);
}

void SettingsPane::setJazzSymbols (bool on) { holder->content.jazzSwitch.setToggleState (on, juce::dontSendNotification); }

bool SettingsPane::getJazzSymbols() const { return holder->content.jazzSwitch.getToggleState(); }

void SettingsPane::setMidiAutoInput (bool on)
{
    holder->content.autoInputSwitch.setToggleState (on, juce::dontSendNotification);
}

void SettingsPane::setMidiAutoOutput (bool on)
{
    holder->content.autoOutputSwitch.setToggleState (on, juce::dontSendNotification);
}

void SettingsPane::setUpdateChecker (std::shared_ptr<UpdateChecker> checker)
{
    holder->content.updateCard.setChecker (std::move (checker));
}

SettingsContent& SettingsPane::getContent() noexcept { return holder->content; }

juce::Viewport& SettingsPane::getViewport() noexcept { return holder->viewport; }

void SettingsPane::resized()
{
    QEL_PROFILE_SCOPE ("SettingsPane::resized");
    holder->viewport.setBounds (getLocalBounds());
    auto& content = holder->content;
    // The content follows the pane's width, at least 1, and keeps its own height. When only the
    // pane's height changes, the content is not resized and just the visible part grows or
    // shrinks.
    const int width = std::max (getWidth(), 1);
    if (content.getWidth() != width)
        content.setSize (width, content.getHeight());
}

void SettingsPane::lookAndFeelChanged()
{
    holder->content.updateColours();
    repaint();
}
} // namespace qel

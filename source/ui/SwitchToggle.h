#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qel::ui
{

// An on/off switch with a caption and an optional key-hint badge, in the program's flat look.
class SwitchToggle : public juce::ToggleButton
{
public:
    explicit SwitchToggle (const juce::String& text);

    void setKeyHint (const juce::String& hint);
    const juce::String& getKeyHint() const noexcept { return keyHint; }

    int getPreferredWidth() const;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::String keyHint;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchToggle)
};

// A switch that also reports quiet changes of its state (the owner's pushes), for a card
// whose other controls show that state.
class WatchedSwitch : public SwitchToggle
{
public:
    using SwitchToggle::SwitchToggle;
    std::function<void()> onStateChanged;
    void buttonStateChanged() override
    {
        if (onStateChanged)
            onStateChanged();
    }
};

} // namespace qel::ui

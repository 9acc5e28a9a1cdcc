#pragma once

#include "ui/SegmentedControl.h"
#include "ui/SwitchToggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qel
{
// The "Play" card of the sound page: the trigger mode, "Root Bass" and "Limit Voices". It keeps
// no state beyond its controls: user changes leave through the hooks, and the owner sets the
// controls quietly to mirror the toolbar and the sound.
class PlayCard : public juce::Component
{
public:
    PlayCard();

    std::function<void (bool)> onRootBassChanged;
    std::function<void (int)> onTriggerModeChanged; // 1 Toggle, 2 Hold
    std::function<void (bool)> onLimitVoicesChanged;

    ui::SegmentedControl modeControl { { "Toggle", "Hold" }, 1 };
    ui::SwitchToggle rootBassSwitch { "Root Bass" };
    ui::SwitchToggle limitVoicesSwitch { "Limit Voices" };

    // Whether the two switches share a row at this card width.
    bool switchesFitSideBySide (int cardWidth) const;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayCard)
};
} // namespace qel

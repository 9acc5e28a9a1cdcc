#pragma once

#include "pages/MidiStrum.h"
#include "pages/MidiVelocity.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace qel
{
// The Humanize page: the velocity and strum cards side by side (2 : 3), each with a hard
// shadow. The cards' hooks are forwarded to the page's own so that the owner wires one
// object; the owner calls the cards' operations through the two members.
class HumanizePane : public juce::Component
{
public:
    HumanizePane();
    ~HumanizePane() override;

    std::function<void (bool)> onVelocityEnabled;
    std::function<void (int centre, int range)> onVelocityRange;
    std::function<void (std::optional<int>)> onBassVelocity;
    std::function<void (const StrumSettings&)> onStrumSettings;

    MidiVelocity velocityCard;
    MidiStrum strumCard;

    void paint (juce::Graphics&) override;
    void resized() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HumanizePane)
};
} // namespace qel

#pragma once

#include "midi/StrumSettings.h"
#include "ui/RingKnob.h"
#include "ui/SegmentedControl.h"
#include "ui/SelectBox.h"
#include "ui/SwitchToggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace qel
{
// The strum card of the Humanize page: edits the whole strum record and reports it on every
// edit, and shows the notes of the strum that started last on a timeline. It never plays
// notes itself.
class MidiStrum : public juce::Component
{
public:
    MidiStrum();
    ~MidiStrum() override;

    std::function<void (const StrumSettings&)> onStrumSettings;

    // The record as edited, read by the owner; change it through setSettings. A value the
    // controls cannot show (a direction of 7, say) stays until the user edits that field.
    StrumSettings settings;

    // Takes the record as it is and shows it; fires no hook.
    void setSettings (const StrumSettings& newSettings);
    // An empty list clears the timeline.
    void showStrumEvents (const std::vector<StrumEvent>& events);
    void updateEnabledState();

    int getPreferredHeight() const { return 268; }

    // The planned notes over the strum time: one bar per note, as high as its velocity.
    class Timeline : public juce::Component
    {
    public:
        int strumTimeMs = 30;
        std::vector<StrumEvent> events;

        // Where an onset lies across the plot, 0 at its left edge and 1 at its right.
        float positionOf (int timeMs) const;

        void paint (juce::Graphics&) override;
    };

    ui::SwitchToggle& getEnableSwitch() noexcept { return enableSwitch; }
    ui::RingKnob& getStrumKnob() noexcept { return strumKnob; }
    ui::RingKnob& getJitterKnob() noexcept { return jitterKnob; }
    ui::SelectBox& getDirectionBox() noexcept { return directionBox; }
    ui::SegmentedControl& getBassSelector() noexcept { return bassSelector; }
    ui::SwitchToggle& getInversionsSwitch() noexcept { return inversionsSwitch; }
    const Timeline& getTimeline() const noexcept { return timeline; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::Rectangle<int> getInnerArea() const;
    void emitSettings();

    ui::SwitchToggle enableSwitch { {} };
    ui::RingKnob strumKnob { "Strum" };
    ui::RingKnob jitterKnob { juce::String::fromUTF8 ("Jitter \xc2\xb1") };
    ui::SelectBox directionBox;
    ui::SegmentedControl bassSelector { { "Participate", "First", "On Beat" }, 1 };
    ui::SwitchToggle inversionsSwitch { "Inversions" };
    juce::Rectangle<int> directionCaption, bassCaption;
    Timeline timeline;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiStrum)
};
} // namespace qel

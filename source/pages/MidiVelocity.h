#pragma once

#include "ui/RingKnob.h"
#include "ui/SwitchToggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <random>

namespace qel
{
// The velocity for two gamma draws g and h over lo..hi: their ratio g / (g + h) (0.5 when
// both are 0) placed between the limits, an exact half rounding to the even neighbour.
int velocityFromGammaDraws (int lo, int hi, double g, double h);

// The velocity card of the Humanize page: a centre, a ± range, a shape Q and an optional
// fixed bass velocity. It draws Beta(Q, Q) shaped velocities for the owner and shows the
// distribution and the velocities that were really played; it never plays notes itself.
class MidiVelocity : public juce::Component
{
public:
    MidiVelocity();
    ~MidiVelocity() override;

    std::function<void (bool)> onVelocityEnabled;
    std::function<void (int centre, int range)> onVelocityRange;
    std::function<void (double q)> onVelocityShape;
    std::function<void (std::optional<int>)> onBassVelocity;

    // The settings, read by the owner; change them through the setters below.
    int center = 80;
    int range = 15;
    double q = 3.0;
    std::optional<int> bassVelocity;

    // One velocity in getMinVelocity..getMaxVelocity; advances the card's generator unless
    // the limits meet. May be 0: callers clamp note velocities to 1..127.
    int sampleVelocity();
    int getMinVelocity() const;
    int getMaxVelocity() const;

    // These set the controls quietly and fire no hook.
    void setCenter (int newCentre);
    void setRange (int newRange);
    void setBassVelocity (std::optional<int> velocity);
    void setHumanizeEnabled (bool enabled);

    // The velocities of the chord that just sounded, in the order they were sent.
    void addPlayedVelocities (const juce::Array<int>& velocities);
    void updateDistribution();

    int getPreferredHeight() const { return 268; }

    // Restarts the generator from a known seed, so that a run of draws can be repeated.
    void seedGenerator (std::uint32_t seed) { generator.seed (seed); }

    // Draws the distribution, the centre and bass markers and the played velocities.
    class DistributionBar : public juce::Component
    {
    public:
        int lo = 65, hi = 95;
        int centre = 80;
        double q = 3.0;
        juce::Array<int> played;
        bool bassShown = false;
        int bassVelocity = 80;

        void paint (juce::Graphics&) override;
    };

    ui::SwitchToggle& getEnableSwitch() noexcept { return enableSwitch; }
    ui::SwitchToggle& getBassVelSwitch() noexcept { return bassVelSwitch; }
    ui::RingKnob& getCenterKnob() noexcept { return centerKnob; }
    ui::RingKnob& getRangeKnob() noexcept { return rangeKnob; }
    ui::RingKnob& getQKnob() noexcept { return qKnob; }
    ui::RingKnob& getBassKnob() noexcept { return bassKnob; }
    const DistributionBar& getDistributionBar() const noexcept { return bar; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::Rectangle<int> getInnerArea() const;

    ui::SwitchToggle enableSwitch { {} };
    ui::SwitchToggle bassVelSwitch { "Bass Vel" };
    ui::RingKnob centerKnob { "Center" };
    ui::RingKnob rangeKnob { juce::String::fromUTF8 ("Range \xc2\xb1") };
    ui::RingKnob qKnob { "Q" };
    ui::RingKnob bassKnob { "Bass" };

    std::mt19937 generator;
    DistributionBar bar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiVelocity)
};
} // namespace qel

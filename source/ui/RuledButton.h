#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace qel::ui
{

// A flat push button with a thick outline; "active" marks the current choice of a group
// or a running mode.
class RuledButton : public juce::TextButton
{
public:
    explicit RuledButton (const juce::String& text);
    ~RuledButton() override;

    void setActive (bool shouldBeActive);
    bool isActive() const noexcept { return active; }

    // Drawn as active: enabled, and marked active or toggled on.
    bool showsActive() const;

    int getPreferredWidth() const;

    class Look : public juce::LookAndFeel_V4
    {
    public:
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;
    };

private:
    std::unique_ptr<Look> look;
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RuledButton)
};

} // namespace qel::ui

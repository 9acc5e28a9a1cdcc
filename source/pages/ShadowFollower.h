#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace qel::chords::cards
{
// Keeps the hard shadows of movable cards clean: when a watched card moves or resizes, its
// parent repaints the area the card left and the area it reached, each grown 5 px to the
// right and down to take in the shadow. Nothing else of the parent is repainted.
class ShadowFollower : public juce::ComponentListener
{
public:
    ShadowFollower() = default;
    ~ShadowFollower() override;

    void addTarget (juce::Component* component);

    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

private:
    struct Target
    {
        juce::Component::SafePointer<juce::Component> component;
        juce::Rectangle<int> bounds; // in the parent, when last seen
    };

    std::vector<Target> targets;

    JUCE_DECLARE_NON_COPYABLE (ShadowFollower)
};
} // namespace qel::chords::cards

#pragma once

#include "ui/LaneChord.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qel::ui
{

// A suggested chord as a card that can be clicked or dragged (as a lane-chord payload) into a
// drag-and-drop container's targets.
class ChordTile : public juce::Component
{
public:
    ChordTile (LaneChord chord, juce::String label);
    ~ChordTile() override;

    void setSelected (bool shouldBeSelected);
    bool isSelected() const noexcept { return selected; }
    bool isHovered() const noexcept { return hovered; }
    const LaneChord& getChord() const noexcept { return chord; }
    const juce::String& getLabel() const noexcept { return label; }

    // The badge that shows the label, in the tile's coordinates (empty without a label).
    juce::Rectangle<float> getBadgeBounds() const;

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    std::function<void (const LaneChord&)> onClick;
    std::function<void (const LaneChord&)> onRightClick; // when empty a right click calls onClick
    bool draggable = true;

private:
    LaneChord chord;
    juce::String label;
    bool hovered = false;
    bool selected = false;
    bool dragStarted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordTile)
};

} // namespace qel::ui

#pragma once

#include "ui/SelectBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <span>
#include <vector>

namespace qel::ui
{

// A short list of choices side by side, one (or none) selected. Narrower than its natural
// width, the row turns into a drop-down list shown over itself.
class SegmentedControl : public juce::Component
{
public:
    SegmentedControl (const juce::StringArray& items, int selected);

    std::function<void (int)> onChange;
    std::function<void (int)> onSegmentRightClick;

    void setItems (const juce::StringArray& newItems);
    const juce::StringArray& getItems() const noexcept { return items; }

    void setSelectedIndex (int index, juce::NotificationType notification);
    int getSelectedIndex() const noexcept { return selectedIndex; }
    int getHoverIndex() const noexcept { return hoverIndex; }

    void setCompact (bool shouldBeCompact);
    bool isCompact() const noexcept { return compact; }

    int getPreferredWidth() const;

    const std::vector<juce::Rectangle<float>>& getSegmentRects() const noexcept { return segmentRects; }
    // The segment at a point, or -1.
    int segmentAt (juce::Point<float> position) const;

    SelectBox& getSelectBox() noexcept { return selectBox; }
    bool showsSelectBox() const { return selectBox.isVisible(); }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    juce::Font getFont() const;
    float getMargin() const;
    void layoutSegments();
    void selectBoxChanged();

    juce::StringArray items;
    std::vector<juce::Rectangle<float>> segmentRects;
    int selectedIndex = -1;
    int hoverIndex = -1;
    bool compact = false;
    SelectBox selectBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentedControl)
};

// Segments that stand for values in another order, segmentValues[segment] being the value of
// a segment. No segment, or one out of range, stands for the first segment's value.
int valueOfSegment (std::span<const int> segmentValues, int segment);
// The segment of a value, or -1 when no segment has it.
int segmentOfValue (std::span<const int> segmentValues, int value);
// Selects the segment of a value; a value no segment has changes nothing.
void selectSegmentOfValue (SegmentedControl& control, std::span<const int> segmentValues, int value,
                           juce::NotificationType notification);

} // namespace qel::ui

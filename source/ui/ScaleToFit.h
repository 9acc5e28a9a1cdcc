#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qel::ui
{

// Shows content laid out for a fixed design size at any window size: the content keeps at
// least its design size in its own coordinates and is scaled as a whole to fill the width or
// the height. Enlarging is limited by a maximum scale and an optional minimum content size.
class ScaleToFit : public juce::Component
{
public:
    ScaleToFit (juce::Component* content, int designWidth, int designHeight);
    ~ScaleToFit() override;

    void setMaxScale (float value);
    void setMinimumContentSize (int width, int height);

    float getScale() const noexcept { return scale; }
    float getMaxScale() const noexcept { return maxScale; }
    int getDesignWidth() const noexcept { return designWidth; }
    int getDesignHeight() const noexcept { return designHeight; }

    static float computeScale (int width, int height, int designWidth, int designHeight, float maximumScale);

    struct Size
    {
        int width = 0, height = 0;
        bool operator== (const Size& other) const { return width == other.width && height == other.height; }
    };

    // The window size to start with on the given usable screen area.
    static Size getInitialSize (int designWidth, int designHeight, juce::Rectangle<int> availableArea);

    void resized() override;

private:
    juce::Component* content;
    int designWidth;
    int designHeight;
    float scale = 1.0f;
    float maxScale = 1.0f;
    int minContentWidth = 0;
    int minContentHeight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaleToFit)
};

} // namespace qel::ui

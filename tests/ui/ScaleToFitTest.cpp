/*
 * Checks a wrapper that scales one content component so that it fits its window. The layout table
 * sets the limits and the size on a ScaleToFit and compares the resulting scale, content bounds
 * and transform. The remaining tests cover ownership of the content, setters that lay out at once,
 * and the two static functions that compute a first window size and a bare scale.
 */
#include "UiTestSupport.h"

#include "ui/ScaleToFit.h"

using qel::ui::ScaleToFit;

namespace
{

struct LayoutCase
{
    const char* name;
    int designW, designH;
    int windowW, windowH;
    float maxScale;
    int minW, minH;
    float scale;
    int contentW, contentH;
};

TEST (ScaleToFitLayout, ScalesToFillWidthOrHeightWithinTheLimits)
{
    // The scale is the smallest of window width / design width, window height / design height and
    // the maximum, and the content size is window / scale, rounded up. For 2000 x 1200 with
    // maximum 2, the ratios 2 and 1.5 give 1.5, and 2000 / 1.5 = 1333.3 becomes 1334. A minimum
    // content height of 1100 lowers the scale to 1200 / 1100, but a minimum cannot push it below
    // 1.
    const LayoutCase cases[] = {
        { "design size", 1000, 800, 1000, 800, 1.0f, 0, 0, 1.0f, 1000, 800 },
        { "narrow window shrinks", 1000, 800, 500, 800, 1.0f, 0, 0, 0.5f, 1000, 1600 },
        { "large window, max 1", 1000, 800, 2000, 1200, 1.0f, 0, 0, 1.0f, 2000, 1200 },
        { "large window, max 2", 1000, 800, 2000, 1200, 2.0f, 0, 0, 1.5f, 1334, 800 },
        { "minimum content limits enlarging", 1000, 800, 2000, 1200, 2.0f, 1000, 1100, 1200.0f / 1100.0f, 1834, 1100 },
        { "minimum never shrinks", 1000, 800, 1100, 900, 2.0f, 3000, 3000, 1.0f, 1100, 900 },
        { "minimum width only", 1000, 800, 2000, 1600, 2.0f, 1600, 0, 1.25f, 1600, 1280 },
        { "small window, minimum ignored", 1000, 800, 400, 400, 2.0f, 1000, 1100, 0.4f, 1000, 1000 },
        { "zero window counts as one pixel", 1000, 800, 0, 0, 1.0f, 0, 0, 0.001f, 1000, 1000 },
        { "zero design counts as one pixel", 0, 0, 3, 2, 4.0f, 0, 0, 2.0f, 2, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Component content;
        ScaleToFit wrapper (&content, c.designW, c.designH);
        wrapper.setMaxScale (c.maxScale);
        wrapper.setMinimumContentSize (c.minW, c.minH);
        wrapper.setSize (c.windowW, c.windowH);

        EXPECT_FLOAT_EQ (wrapper.getScale(), c.scale);
        EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, c.contentW, c.contentH));

        const auto expected = c.scale == 1.0f ? juce::AffineTransform() : juce::AffineTransform::scale (c.scale);
        EXPECT_TRUE (content.getTransform().mat00 == expected.mat00 && content.getTransform().mat11 == expected.mat11
                     && content.getTransform().mat01 == 0.0f && content.getTransform().mat02 == 0.0f);
        // The rows with a zero window are left out. One pixel of tolerance is needed because the
        // content size is rounded up: 1334 * 1.5 = 2001.
        if (c.windowW > 0 && c.windowH > 0 && c.scale >= 0.01f)
        {
            // The scaled content fills the window in one dimension at least.
            const auto onScreen = content.getBoundsInParent();
            EXPECT_TRUE (std::abs (onScreen.getWidth() - c.windowW) <= 1 || std::abs (onScreen.getHeight() - c.windowH) <= 1)
                << onScreen.toString();
        }
    }
}

TEST (ScaleToFitLayout, ContentIsAVisibleChildAndIsNotDeletedWithTheWrapper)
{
    juce::Component content;
    {
        ScaleToFit wrapper (&content, 640, 480);
        EXPECT_EQ (content.getParentComponent(), &wrapper);
        EXPECT_TRUE (content.isVisible());
        EXPECT_EQ (wrapper.getBounds(), juce::Rectangle<int> (0, 0, 640, 480));
    }
    // The content outlives the wrapper's scope. It is merely detached, so its owner must still
    // delete it.
    EXPECT_EQ (content.getParentComponent(), nullptr);
}

TEST (ScaleToFitSetters, MaxScaleHasAFloorOfOneAndEqualValuesDoNothing)
{
    juce::Component content;
    ScaleToFit wrapper (&content, 100, 100);
    wrapper.setSize (300, 300);
    EXPECT_FLOAT_EQ (wrapper.getScale(), 1.0f);

    wrapper.setMaxScale (0.5f);
    EXPECT_FLOAT_EQ (wrapper.getMaxScale(), 1.0f);

    wrapper.setMaxScale (2.0f); // lays out at once
    EXPECT_FLOAT_EQ (wrapper.getScale(), 2.0f);

    // The same value again redoes no layout: a content size set by hand survives it.
    content.setTransform ({});
    content.setBounds (0, 0, 5, 5);
    wrapper.setMaxScale (2.0f);
    wrapper.setMinimumContentSize (0, 0);
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 5, 5));

    // A changed minimum does lay out again: 300 / 200 = 1.5 is now below the maximum of 2.
    wrapper.setMinimumContentSize (200, 0);
    EXPECT_FLOAT_EQ (wrapper.getScale(), 1.5f);
}

TEST (ScaleToFitInitialSize, FitsTheScreenBetweenSixTenthsAndOne)
{
    using Size = ScaleToFit::Size;
    EXPECT_EQ (ScaleToFit::getInitialSize (1000, 800, { 0, 0, 2560, 1400 }), (Size { 1000, 800 }));
    EXPECT_EQ (ScaleToFit::getInitialSize (1000, 800, { 0, 0, 500, 400 }), (Size { 600, 480 }));
    EXPECT_EQ (ScaleToFit::getInitialSize (1000, 800, { 0, 0, 900, 2000 }), (Size { 900, 720 }));
    EXPECT_EQ (ScaleToFit::getInitialSize (1000, 800, { 100, 50, 1000, 700 }), (Size { 875, 700 }));
    EXPECT_EQ (ScaleToFit::getInitialSize (0, 0, { 0, 0, 10, 10 }), (Size { 1, 1 }));
}

TEST (ScaleToFitInitialSize, ComputeScaleTakesTheSmallestRatio)
{
    EXPECT_FLOAT_EQ (ScaleToFit::computeScale (2000, 1200, 1000, 800, 2.0f), 1.5f);
    // A maximum below 1 is treated as 1, and a negative width counts as one pixel, giving 1 /
    // 1000.
    EXPECT_FLOAT_EQ (ScaleToFit::computeScale (2000, 1200, 1000, 800, 0.5f), 1.0f);
    EXPECT_FLOAT_EQ (ScaleToFit::computeScale (-5, 800, 1000, 800, 1.0f), 0.001f);
}

} // namespace

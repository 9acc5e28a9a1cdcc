/*
 * Shows the processor's interface in the host's window, scaled to fit. The constructor wraps the
 * borrowed content, sets the size limits and then the opening size; later resizes pass the new
 * bounds to the wrapper, and key presses go to the content. The pointer to the content turns null
 * if that component is deleted, so it is tested before use.
 */
#include "plugin/PluginEditor.h"

#include "app/MainContent.h"
#include "plugin/QelChordsAudioProcessor.h"

#include <cmath>

namespace qel::plugin
{
QelChordsAudioProcessorEditor::QelChordsAudioProcessorEditor (QelChordsAudioProcessor& processor)
    : juce::AudioProcessorEditor (processor), content (processor.getMainContent())
{
    // Without content there is no wrapper either, which is why resized() tests for one.
    if (content == nullptr)
        return;

    const int w = content->getDesignWidth();
    const int h = content->getDesignHeight();

    wrapper = std::make_unique<ui::ScaleToFit> (content.getComponent(), w, h);
    wrapper->setMaxScale (maximumScale);
    wrapper->setMinimumContentSize (w, minimumContentHeight);
    addAndMakeVisible (*wrapper);

    setWantsKeyboardFocus (true);
    setResizable (true, false);
    setResizeLimits (smallestSide (w), smallestSide (h), largestSide, largestSide);

    std::optional<juce::Rectangle<int>> userArea;
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        userArea = display->userArea;
    const auto size = ui::ScaleToFit::getInitialSize (w, h, availableArea (userArea, w, h));
    // A size change calls resized(), so the wrapper must exist by now to receive its bounds.
    setSize (size.width, size.height);
}

QelChordsAudioProcessorEditor::~QelChordsAudioProcessorEditor()
{
    // A later editor starts from an unscaled interface.
    if (content != nullptr)
        content->setTransform ({});
    wrapper.reset();
}

bool QelChordsAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    return content != nullptr && content->keyPressed (key);
}

void QelChordsAudioProcessorEditor::resized()
{
    if (wrapper != nullptr)
        wrapper->setBounds (getLocalBounds());
}

juce::Rectangle<int> QelChordsAudioProcessorEditor::availableArea (std::optional<juce::Rectangle<int>> userArea, int designWidth,
                                                                   int designHeight)
{
    if (! userArea.has_value())
        return { 0, 0, designWidth, designHeight };
    const auto& a = *userArea;
    // A user area of 1920 by 1040 at (0, 0) gives 1872 by 944 at (24, 48). The lower bound of 0
    // keeps a tiny area from yielding a negative size.
    return { a.getX() + 24, a.getY() + 48, juce::jmax (0, a.getWidth() - 48), juce::jmax (0, a.getHeight() - 96) };
}

// A design side of 1001 gives about 600.6, so 601.
int QelChordsAudioProcessorEditor::smallestSide (int designSide)
{
    // nearbyint rounds as the current mode says: to nearest, ties to even.
    return (int) std::nearbyint ((float) designSide * 0.6f);
}
} // namespace qel::plugin

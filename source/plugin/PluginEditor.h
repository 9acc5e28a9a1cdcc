#pragma once

#include "ui/ScaleToFit.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

namespace qel
{
class MainContent;
}

namespace qel::plugin
{
class QelChordsAudioProcessor;

// The host's window content: the processor's MainContent, borrowed and scaled. Closing the
// editor only detaches the interface, so every page keeps its state for the next editor.
class QelChordsAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr float maximumScale = 2.0f;
    static constexpr int minimumContentHeight = 1100;
    static constexpr int largestSide = 4096;

    explicit QelChordsAudioProcessorEditor (QelChordsAudioProcessor& processor);
    ~QelChordsAudioProcessorEditor() override;

    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    // Where the editor may open: the display's user area moved in by 24 at the sides and 48
    // at the top and bottom, or the design size without a display.
    static juce::Rectangle<int> availableArea (std::optional<juce::Rectangle<int>> userArea, int designWidth, int designHeight);
    // The smallest editor: 0.6 of the design size, each side rounded to nearest, ties to even.
    static int smallestSide (int designSide);

    ui::ScaleToFit* getWrapper() noexcept { return wrapper.get(); }

private:
    juce::Component::SafePointer<qel::MainContent> content;
    std::unique_ptr<ui::ScaleToFit> wrapper;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelChordsAudioProcessorEditor)
};
} // namespace qel::plugin

#pragma once

// Shared by the effects page tests: the sound page and the effects page on one engine, bound
// as the shell binds them, a window that shows the page, and the rack's input fed a level.

#include "SoundPaneTestSupport.h"

#include "pages/FxPane.h"
#include "sound/FxChain.h"
#include "stores/SynthPreset.h"

#include <memory>
#include <vector>

namespace qel::test
{
class FxPaneTest : public SoundPaneTest
{
protected:
    ~FxPaneTest() override
    {
        fx.reset(); // before the sound page it edits
    }

    // The sound page with its starting sound, and the effects page following it.
    // onTheClock: the sound page's save and the preference writer wait on the test's clock.
    FxPane& makeFx (int width = 1100, bool onTheClock = false)
    {
        auto& sound = onTheClock ? makePageOnTheClock() : makePage();
        fx = std::make_unique<FxPane> (&engine, &sound);
        sound.onCardsRefreshed = [this] { fx->refreshCards(); };
        fx->onContentHeightChanged = [this] { ++heightChanges; };
        fx->setSize (width, fx->getContentHeight (width));
        return *fx;
    }

    // The sound, applied through the sound page as a preset is.
    void applySound (const SynthPreset& sound)
    {
        page->applyPreset (sound);
        renderBlock(); // the engine takes the new chain
    }

    SynthPreset& currentSound() { return page->getCurrentSound(); }

    // The newest samples entering the rack become a square wave of the given peak, written the
    // way the audio thread writes them. The rack writes its input only while a unit is active.
    void feedRack (float peak)
    {
        std::vector<float> left (256), right (256);
        for (int block = 0; block < qel_chords::FxChain::scopeSize / 256; ++block)
        {
            for (size_t i = 0; i < left.size(); ++i)
                left[i] = right[i] = (i % 2 == 0 ? peak : -peak);
            engine.fxChain.process (left.data(), right.data(), 256);
        }
    }

    std::vector<int> engineOrder() const
    {
        std::uint8_t ids[qel_chords::fxUnitCount] {};
        const int count = qel_chords::unpackFxOrder (engine.fxChain.order.load(), ids);
        return std::vector<int> (ids, ids + count);
    }

    std::unique_ptr<FxPane> fx;
    int heightChanges = 0;
};

// Puts a component on screen in a window of its own; no focus is taken. It holds the display
// lock all the same: its window would cover the windows other test processes drive at the
// same place.
class ShownWindow
{
public:
    explicit ShownWindow (juce::Component& contentIn) : content (contentIn)
    {
        holder.addAndMakeVisible (content);
        holder.setBounds (40, 40, juce::jmax (content.getWidth(), 1), juce::jmax (juce::jmin (content.getHeight(), 900), 1));
        holder.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        holder.setVisible (true);
    }

    ~ShownWindow()
    {
        holder.removeChildComponent (&content);
        holder.removeFromDesktop();
    }

    // Hides or shows the window, leaving the content's own visibility as it is.
    void setShown (bool shown) { holder.setVisible (shown); }

private:
    ScopedDisplayLock displayLock; // first in, last out
    juce::Component& content;
    juce::Component holder;
};

inline SynthPreset parsedSound (const std::string& text)
{
    SynthPreset preset;
    EXPECT_TRUE (parseSynthPresetText (text, preset));
    return preset;
}
} // namespace qel::test

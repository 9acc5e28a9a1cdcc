#pragma once

// Shared by the palette page tests: a page on its own engine, with preferences and key
// bindings under a temporary folder, and a way to set the palette fields that the page's
// editing would set.

#include "ChordCardTestSupport.h"

#include "pages/ProgressionPane.h"
#include "sound/SynthCore.h"

#include <memory>

namespace qel
{
struct ProgressionPaneProbe
{
    static std::vector<bool>& savedSlots (ProgressionPane& pane) { return pane.savedSlots; }
    static std::vector<bool>& lockedSlots (ProgressionPane& pane) { return pane.lockedSlots; }
    static std::vector<VoicingSlot>& voicings (ProgressionPane& pane) { return pane.voicings; }
    static std::vector<GuitarVoicingPick>& guitarPicks (ProgressionPane& pane) { return pane.guitarPicks; }
    static std::vector<PaletteSlot>& slots (ProgressionPane& pane) { return pane.slots; }
    static bool& sounding (ProgressionPane& pane) { return pane.sounding; }
};
} // namespace qel

namespace qel::test
{
class PalettePageTest : public ChordCardTest
{
protected:
    PalettePageTest() { pane = std::make_unique<ProgressionPane> (synth); }
    ~PalettePageTest() override { pane.reset(); }

    // Key and scale as the user sets them, with the toolbar's notification.
    void setKeyAndScale (int key, const juce::String& scale)
    {
        auto& toolbar = pane->getKeyScaleToolbar();
        toolbar.setScale (scale, true);
        toolbar.setKey (key, true);
    }

    void setMapAsCScale (bool on)
    {
        auto& toggle = pane->getMapAsCScaleSwitch();
        if (toggle.getToggleState() != on)
            toggle.triggerClick();
        pump (10);
    }

    // The notes of the keys holding a chord, in key order.
    std::vector<int> filledKeys() const
    {
        std::vector<int> notes;
        const auto& slots = pane->getSlots();
        for (size_t i = 0; i < slots.size(); ++i)
            if (! slots[i].rootName.empty())
                notes.push_back (pane->getFirstNote() + (int) i);
        return notes;
    }

    qel_chords::SynthCore synth;
    std::unique_ptr<ProgressionPane> pane;
};
} // namespace qel::test

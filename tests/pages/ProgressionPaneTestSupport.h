#pragma once

// Shared by the palette page tests: a page on its own engine, with preferences and key
// bindings under a temporary folder, its keyboard state scripted, a log of what it reports,
// and a way to set the palette fields that the page's editing would set.

#include "ChordCardTestSupport.h"
#include "ChordsPaneTestSupport.h" // ScriptedKeyState, noteList

#include "pages/ProgressionPane.h"
#include "pages/TriggerMode.h"
#include "sound/SynthCore.h"

#include <memory>
#include <string>
#include <vector>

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
    // Dice draws through this generator: seed its engine, or replace its callback.
    static std::mt19937& diceEngine (ProgressionPane& pane) { return pane.diceEngine; }
    static HcRng& diceGenerator (ProgressionPane& pane) { return pane.diceRng; }
};
} // namespace qel

namespace qel::test
{
// The page's callbacks in the order they fired: "play 36 60 64 67", "revoice ..." (a voicing
// change), "release", "allReleased", "inversion 1", "flatsRequested 1".
struct PaletteLog
{
    std::vector<std::string> calls;

    void attach (ProgressionPane& page)
    {
        page.onPlayNotes = [this] (std::vector<int>& notes, bool voicingChange) {
            add ((voicingChange ? "revoice " : "play ") + noteList (notes));
        };
        page.onRelease = [this] { add ("release"); };
        page.onAllKeysReleased = [this] { add ("allReleased"); };
        page.onInversionStep = [this] (int delta) { add ("inversion " + std::to_string (delta)); };
        page.onFlatsRequested = [this] (bool flats) { add ("flatsRequested " + std::to_string ((int) flats)); };
    }

    void add (const std::string& text) { calls.push_back (text); }
    void clear() { calls.clear(); }

    std::string joined() const
    {
        std::string out;
        for (const auto& c : calls)
            out += (out.empty() ? "" : " | ") + c;
        return out;
    }
};
} // namespace qel::test

namespace qel::test
{
class PalettePageTest : public ChordCardTest
{
protected:
    PalettePageTest() { pane = std::make_unique<ProgressionPane> (synth, false, &keys); }
    ~PalettePageTest() override { pane.reset(); }

    // A page as the plug-in builds it, or with the poll reading the toolkit's key state.
    void remakePage (bool forPlugin, bool realKeys = false)
    {
        pane.reset();
        pane = std::make_unique<ProgressionPane> (synth, forPlugin, realKeys ? nullptr : &keys);
    }

    // C major triads voiced from root position with the map on, in a playback mode, the
    // callbacks logged from here on.
    void triadsIn (int playbackMode)
    {
        synth.setPlaybackMode ((uint8_t) playbackMode);
        pane->getKeyScaleToolbar().setSevenths (false, true);
        log.attach (*pane);
        log.clear();
    }

    bool press (int keyCode, int modifiers = 0)
    {
        return pane->keyPressed (juce::KeyPress (keyCode, juce::ModifierKeys (modifiers), 0));
    }

    // A letter going down and up as the toolkit reports it: the key state changes, the page
    // hears of it (as the shell forwards it), and a press follows a key going down.
    bool keyDown (char letter, int modifiers = 0)
    {
        keys.down.insert (letter);
        pane->keyStateChanged (true);
        return press (letter, modifiers);
    }

    void keyUp (char letter)
    {
        keys.down.erase (letter);
        pane->keyStateChanged (false);
    }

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

    ScriptedKeyState keys;
    qel_chords::SynthCore synth;
    std::unique_ptr<ProgressionPane> pane;
    PaletteLog log;
};
} // namespace qel::test

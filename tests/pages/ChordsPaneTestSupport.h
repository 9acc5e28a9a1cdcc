#pragma once

// Shared by the chords page tests: a page on a real synthesizer at its preferred size, key
// state scripted for the held-key poll, and a log of everything the page reports.

#include "ChordCardTestSupport.h"

#include "pages/ChordsPane.h"
#include "pages/KeyState.h"
#include "pages/TriggerMode.h"
#include "sound/SynthCore.h"

#include <algorithm>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace qel::test
{
// Keys down as a test says, for the poll to read.
struct ScriptedKeyState : KeyState
{
    std::set<int> down;
    bool isKeyDown (int keyCode) const override { return down.count (keyCode) > 0; }
};

inline std::string noteList (const std::vector<int>& notes)
{
    std::ostringstream out;
    for (size_t i = 0; i < notes.size(); ++i)
        out << (i > 0 ? " " : "") << notes[i];
    return out.str();
}

// The page's callbacks in the order they fired: "chord D m", "play 38 62 65 69",
// "revoice ..." (a voicing change), "release", "allReleased", "flats 1", "left 1", "theme -1".
struct PageLog
{
    std::vector<std::string> calls;

    void attach (ChordsPane& page)
    {
        page.onChordChanged = [this] (const juce::String& root, const juce::String& quality, const juce::StringArray&,
                                      const juce::String&, const juce::String&, const ChordDetails::VoicingState&) {
            add ("chord " + root.toStdString() + " " + quality.toStdString());
        };
        page.onPlayNotes = [this] (const std::vector<int>& notes, bool voicingChange) {
            add ((voicingChange ? "revoice " : "play ") + noteList (notes));
        };
        page.onRelease = [this] { add ("release"); };
        page.onAllKeysReleased = [this] { add ("allReleased"); };
        page.onFlatsChanged = [this] (bool flats) { add ("flats " + std::to_string ((int) flats)); };
        page.onLeftHanded = [this] (bool left) { add ("left " + std::to_string ((int) left)); };
        page.onCycleTheme = [this] (int step) { add ("theme " + std::to_string (step)); };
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

    int count (const std::string& text) const { return (int) std::count (calls.begin(), calls.end(), text); }
};

// A page as the shell builds it, at 1125 x 786, with its callbacks logged.
class ChordsPaneTest : public ChordCardTest
{
protected:
    ~ChordsPaneTest() override { page.reset(); }

    // realKeys: the poll asks the toolkit instead of the scripted state.
    void makePage (bool forPlugin = false, bool realKeys = false)
    {
        page.reset();
        page = std::make_unique<ChordsPane> (synth, forPlugin, realKeys ? nullptr : &keys);
        page->setBounds (0, 0, 1125, 786);
        log.attach (*page);
    }

    // Triads in C major, voiced from root position in octave 4 (no voice leading), in the
    // given playback mode; the log starts empty.
    void triadsIn (int playbackMode)
    {
        if (page == nullptr)
            makePage();
        synth.setPlaybackMode ((uint8_t) playbackMode);
        auto& toolbar = page->getKeyScaleToolbar();
        toolbar.setSevenths (false, true);
        toolbar.setAutoInvert (false, true);
        log.clear();
    }

    bool press (int keyCode, int modifiers = 0)
    {
        return page->keyPressed (juce::KeyPress (keyCode, juce::ModifierKeys (modifiers), 0));
    }

    // A digit key going down: held for the poll, the change passed on as the shell passes it
    // on, then pressed. Pressing it again without keyUp is the system's key repeat.
    bool keyDown (char digit)
    {
        keys.down.insert (digit);
        page->keyStateChanged (true);
        return press (digit);
    }

    void keyUp (char digit)
    {
        keys.down.erase (digit);
        page->keyStateChanged (false);
    }

    // Presses and releases on a degree card as the column reports them (degree 0..6).
    void cardDown (int degree) { page->getColumn().getRow (degree).onPress (degree); }
    void cardUp (int degree) { page->getColumn().getRow (degree).onRelease (degree); }

    ScriptedKeyState keys;
    qel_chords::SynthCore synth;
    std::unique_ptr<ChordsPane> page;
    PageLog log;
};
} // namespace qel::test

#pragma once

// Shared by the chord card tests: key bindings and preferences under a temporary folder, the
// card's dialogs scripted, and a log of the card's callbacks.

#include "pages/ChordDetails.h"
#include "pages/PageDialogs.h"
#include "stores/DataStores.h"
#include "support/TestPlatform.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel::test
{
// The key-binding map is torn down after the test's cards (which leave its listeners on
// destruction) and before the folder goes, so no binding leaks from one test into the next.
class ChordCardTest : public testing::Test
{
protected:
    ~ChordCardTest() override { shutdownDataStores(); }

    platform::ScopedTestPlatform platform;
    ScopedScriptedDialogs dialogs;
};

// Every callback of a card, in the order they fired, as short texts ("change", "lockAll 1").
struct CardCallLog
{
    std::vector<std::string> calls;
    juce::StringArray lastNotes { "unset" };
    juce::Colour lastColour { 0xff123456 };

    void attach (ChordDetails& card)
    {
        card.onChordNotes = [this] (const juce::StringArray& names, juce::Colour colour) {
            lastNotes = names;
            lastColour = colour;
        };
        card.onSaveChanged = [this] (bool on) { add ("save " + juce::String ((int) on)); };
        card.onLeftHanded = [this] (bool on) { add ("leftHanded " + juce::String ((int) on)); };
        card.onLockChanged = [this] (bool on) { add ("lock " + juce::String ((int) on)); };
        card.onLockAll = [this] (bool on) { add ("lockAll " + juce::String ((int) on)); };
        card.onRootQualityChanged = [this] (const juce::String& root, const juce::String& quality) {
            add ("rootQuality " + root + " " + quality);
        };
        card.onChange = [this] { add ("change"); };
    }

    void add (const juce::String& text) { calls.push_back (text.toStdString()); }
    void clear() { calls.clear(); }
};

inline std::vector<std::string> calls (std::initializer_list<const char*> items)
{
    return { items.begin(), items.end() };
}

// The chords page's card and the progression page's card at the sizes the pages give them.
inline void makeCompact (ChordDetails& card, int width = 1098, int height = 775)
{
    card.setCompactLayout (true, 96);
    card.setBounds (0, 0, width, height);
}

inline void makeEditable (ChordDetails& card, int width = 1000, int height = 196)
{
    card.setSaveLockVisible (true);
    card.setEditable (true);
    card.setPianoHidden (true);
    card.setBounds (0, 0, width, height);
}
} // namespace qel::test

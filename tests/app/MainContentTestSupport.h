#pragma once

// The main content under test as the program builds it: a real synthesizer and MIDI engine
// (its output recorded through the engine's sink), every store in a temporary folder, the
// bundled themes, and the Scale page's held keys scripted.

#include "ui/UiTestSupport.h"

#include "app/MainContent.h"
#include "app/standalone/MainContentMidiPage.h"
#include "midi/MidiEngine.h"
#include "pages/KeyState.h"
#include "sound/SynthCore.h"
#include "stores/DataStores.h"
#include "stores/Preferences.h"
#include "support/MidiTestPorts.h"
#include "support/TestPlatform.h"
#include "theme/QelLookAndFeel.h"
#include "theme/ThemeRegistry.h"
#include "theme/ThemeSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qel::test::shell
{
// One MIDI message as the engine sent it: status without the channel, note, velocity.
struct Sent
{
    int kind = 0; // 0x90 note on, 0x80 note off (a note-on of velocity 0 counts as off)
    int note = 0;
    int velocity = 0;
    int channel = 0; // 0..15

    bool operator== (const Sent&) const = default;
};

inline Sent on (int note, int velocity, int channel = 0) { return { 0x90, note, velocity, channel }; }
inline Sent off (int note, int channel = 0) { return { 0x80, note, 0, channel }; }

inline std::ostream& operator<< (std::ostream& out, const Sent& s)
{
    return out << (s.kind == 0x90 ? "on " : s.kind == 0x80 ? "off "
                                                           : "other ")
               << s.note << "/" << s.velocity
               << " ch" << s.channel;
}

// Digits held as a test says, for the Scale page's held-key poll.
struct ScriptedKeys : KeyState
{
    std::set<int> down;
    bool isKeyDown (int keyCode) const override { return down.count (keyCode) > 0; }
};

inline QelLookAndFeel* programLook()
{
    return dynamic_cast<QelLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel());
}

inline juce::File appOutputFolder()
{
    auto folder = juce::File (QEL_TEST_OUTPUT).getChildFile ("app");
    folder.createDirectory();
    return folder;
}

// The MIDI note a voice frequency stands for.
inline int noteOfHz (float hz)
{
    return (int) std::lround (69.0 + 12.0 * std::log2 ((double) hz / 440.0));
}

class MainContentTest : public testing::Test
{
protected:
    void SetUp() override
    {
        initThemeSystem();
        reloadThemes();
        selectTheme ("natural", programLook());
        synth.prepare (48000.0f);
        midi.setOutputSink ([this] (const juce::MidiMessage& m) { record (m); });
    }

    void TearDown() override
    {
        content.reset();
        pump (10);
        shutdownDataStores();
        selectTheme ("natural", programLook());
    }

    MainContent& make (bool plugin = false)
    {
        content.reset();
        content = std::make_unique<MainContent> (&synth, &midi,
                                                 plugin ? MainContent::Flavour::plugin() : standaloneMainContentFlavour(), &keys);
        content->setSize (content->getDesignWidth(), content->getDesignHeight());
        return *content;
    }

    void record (const juce::MidiMessage& m)
    {
        if (m.isNoteOn())
            sent.push_back (on (m.getNoteNumber(), m.getVelocity(), m.getChannel() - 1));
        else if (m.isNoteOff())
            sent.push_back (off (m.getNoteNumber(), m.getChannel() - 1));
    }

    std::vector<int> sentNotes (int kind) const
    {
        std::vector<int> notes;
        for (const auto& s : sent)
            if (s.kind == kind)
                notes.push_back (s.note);
        return notes;
    }

    std::vector<int> sentVelocities() const
    {
        std::vector<int> velocities;
        for (const auto& s : sent)
            if (s.kind == 0x90)
                velocities.push_back (s.velocity);
        return velocities;
    }

    // Renders as the audio thread would; returns the left channel.
    std::vector<float> renderSeconds (double seconds)
    {
        const int total = (int) (seconds * 48000.0);
        std::vector<float> left ((size_t) total), right ((size_t) total);
        for (int done = 0; done < total;)
        {
            const int n = std::min (256, total - done);
            float* channels[] = { left.data() + done, right.data() + done };
            synth.render (channels, 2, n);
            done += n;
        }
        return left;
    }

    // The notes of the synthesizer's sounding voices, ascending.
    std::vector<int> soundingNotes()
    {
        std::vector<int> notes;
        for (const auto& voice : synth.engine.voices)
            if (voice.isSounding())
                notes.push_back (noteOfHz (voice.noteHz));
        std::sort (notes.begin(), notes.end());
        return notes;
    }

    int activeVoices() const
    {
        int n = 0;
        for (const auto& voice : synth.engine.voices)
            n += voice.isActive() ? 1 : 0;
        return n;
    }

    platform::ScopedTestPlatform platform;
    platform::MidiTestPorts ports;
    qel_chords::SynthCore synth;
    qel_chords::MidiEngine midi { ports };
    ScriptedKeys keys;
    std::unique_ptr<MainContent> content;
    std::vector<Sent> sent;
};
} // namespace qel::test::shell

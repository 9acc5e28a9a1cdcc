// The tail the processor reports: measured against the ring-out of its own sound after a
// host note, and followed when the host or a new sound changes it.
#include "plugin/QelChordsAudioProcessor.h"

#include "sound/SynthCore.h"
#include "sound/SynthPresetApply.h"
#include "stores/SynthPreset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>

using qel::plugin::QelChordsAudioProcessor;

namespace
{
constexpr int block = 512;

// Seconds from the note-off until the played instance's output stays within 1e-4 (-80 dBFS)
// of an idle instance's: the analog delay writes its noise in both.
double ringOut (QelChordsAudioProcessor& played, QelChordsAudioProcessor& idle, double rate, double heldSeconds, double seconds)
{
    for (auto* p : { &played, &idle })
        p->prepareToPlay (rate, block);
    const int noteOff = (int) std::lround (heldSeconds * rate);
    const int total = (int) std::lround (seconds * rate);
    juce::AudioBuffer<float> a (2, block), b (2, block);
    juce::MidiBuffer midiA, midiB;
    int last = -1;
    for (int pos = 0; pos < total; pos += block)
    {
        a.clear();
        b.clear();
        midiA.clear();
        midiB.clear();
        if (pos == 0)
            midiA.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0);
        if (noteOff >= pos && noteOff < pos + block)
            midiA.addEvent (juce::MidiMessage::noteOff (1, 64), noteOff - pos);
        played.processBlock (a, midiA);
        idle.processBlock (b, midiB);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                if (std::fabs (a.getSample (c, i) - b.getSample (c, i)) >= 1.0e-4f)
                    last = std::max (last, pos + i);
    }
    return (double) (last + 1 - noteOff) / rate;
}

struct ChangeCounter final : juce::AudioProcessorListener
{
    int latencyChanges = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++latencyChanges;
    }
};
} // namespace

// The host keeps processing for the reported tail after the last note: all of the default
// sound's echoes and plate must fit in it. It is worked out for a full-scale signal into the
// rack, so for one host note it may run longer, by half at most.
TEST (PluginTail, TheDefaultSoundRingsOutWithinTheReportedTail)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto played = std::make_unique<QelChordsAudioProcessor>();
        auto idle = std::make_unique<QelChordsAudioProcessor>();
        played->prepareToPlay (rate, block);
        played->timerCallback();
        const double reported = played->getTailLengthSeconds();
        const double measured = ringOut (*played, *idle, rate, 1.0, 1.0 + reported + 1.0);
        EXPECT_GT (measured, 3.0) << rate; // the echoes and the plate are there
        EXPECT_GE (reported, measured) << rate;
        EXPECT_LE (reported, 1.5 * measured) << rate;
        std::printf ("%.0f Hz: rings %.3f s, reported %.2f s\n", rate, measured, reported);
    }
}

TEST (PluginTail, AHostReleaseOrANewSoundChangesTheTailAndTheHostIsTold)
{
    auto processor = std::make_unique<QelChordsAudioProcessor>();
    processor->prepareToPlay (48000.0, block);
    ChangeCounter counter;
    processor->addListener (&counter);
    processor->timerCallback();
    const double before = processor->getTailLengthSeconds();
    const int changes = counter.latencyChanges;

    processor->timerCallback(); // nothing changed: the host hears nothing
    EXPECT_EQ (counter.latencyChanges, changes);
    EXPECT_EQ (processor->getTailLengthSeconds(), before);

    // The host's release, as a host automates it: 0.15 s to 0.4 s.
    auto* release = processor->getParameters().getParameter ("env_release");
    std::thread host ([&] { release->setValueNotifyingHost (release->convertTo0to1 (0.4f)); });
    host.join();
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    processor->timerCallback();
    // The longer fall overlaps the echoes it feeds: the tail grows, by less than the 0.25 s.
    EXPECT_GT (processor->getTailLengthSeconds(), before + 0.1);
    EXPECT_LE (processor->getTailLengthSeconds(), before + 0.26);
    EXPECT_EQ (counter.latencyChanges, changes + 1);

    // A sound without effects: only its release is left.
    auto sound = qel::makeInitSynthPreset();
    sound.fx_rack = {};
    sound.adsr[0].release = 2.0f;
    qel_chords::applySynthPresetToEngine (processor->getSynthCore(), sound);
    processor->timerCallback();
    EXPECT_NEAR (processor->getTailLengthSeconds(), 2.0, 0.02);
    EXPECT_EQ (counter.latencyChanges, changes + 2);
    processor->removeListener (&counter);
}

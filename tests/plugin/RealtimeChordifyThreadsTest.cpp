// What crosses between the message thread and the audio thread while both run: the sequencer's
// settings snapshots, and SynthCore's mirrors that the block sets and the pages read. Run under
// ThreadSanitizer too (scripts/sanitize.sh thread).
#include "plugin/QelChordsAudioProcessor.h"
#include "plugin/RealtimeChordify.h"

#include "sound/SynthCore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using qel::plugin::QelChordsAudioProcessor;
using qel::plugin::RealtimeChordify;
using qel::plugin::SequencerSnapshot;

namespace
{
// Every field that the snapshot carries says which publication it came from.
SequencerSnapshot generation (int g)
{
    // The moduli keep each value inside its field's type, and two neighbouring generations differ
    // in every field set from g. For g = 300: velocity 47, tag 49, inversion 300, pattern bytes
    // 44.
    SequencerSnapshot s;
    s.midiChannel = g;
    s.legato = (std::uint8_t) (g % 2);
    s.settings.velocity = (std::uint8_t) (1 + g % 127);
    s.settings.octaveWeight = (float) g;
    for (auto& k : s.settings.keys)
    {
        k.enabled = 1;
        k.tag = (std::uint8_t) (g % 251);
        k.inversion = (std::int16_t) (g % 30000);
    }
    for (auto& v : s.settings.velocityPattern)
        v = (std::uint8_t) (g % 256);
    return s;
}

// Recomputes every field from g, which the caller reads from midiChannel, so a snapshot mixed from
// two publications fails on the first field that disagrees.
bool isWhole (const SequencerSnapshot& s, int g)
{
    if (s.legato != g % 2 || s.settings.velocity != 1 + g % 127 || s.settings.octaveWeight != (float) g)
        return false;
    for (const auto& k : s.settings.keys)
        if (k.enabled != 1 || k.tag != g % 251 || k.inversion != g % 30000)
            return false;
    for (const auto v : s.settings.velocityPattern)
        if (v != g % 256)
            return false;
    return true;
}

// bpm is a plain double with no lock: while the audio thread runs, only that thread may write it,
// between its own processBlock calls.
struct FixedTempo final : juce::AudioPlayHead
{
    double bpm = 120.0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setBpm (bpm);
        return p;
    }
};
} // namespace

TEST (ChordifyThreads, EveryBlockSeesOneWholeSnapshotAndTheNewestWins)
{
    auto core = std::make_unique<qel_chords::SynthCore>();
    auto sequencer = std::make_unique<RealtimeChordify> (core.get(), 7u);
    core->sequencer = sequencer.get();
    core->prepare (48000.0f);
    sequencer->prepare (48000.0);
    // Published before the thread starts, so that the first block already finds a numbered
    // generation to check.
    sequencer->publishSettings (generation (1));

    std::atomic<bool> publishing { true };
    std::atomic<int> published { 1 };
    // Plain ints are enough: only the audio thread touches them until join(), and the test reads
    // them after it.
    int torn = 0, backwards = 0, blocks = 0, last = 0;
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer out;
        out.ensureSize (4096);
        const auto render = [&] {
            out.clear();
            sequencer->beginBlock (&out);
            const auto& s = sequencer->currentSettings();
            const int g = s.midiChannel;
            torn += isWhole (s, g) ? 0 : 1;
            // An equal number is fine, since several blocks may run between two publications, and
            // so is a skipped one; only a smaller number counts.
            backwards += g < last ? 1 : 0;
            last = g;
            core->render (const_cast<float**> (buffer.getArrayOfWritePointers()), 2, 64);
            ++blocks;
        };
        while (publishing.load())
            render();
        // The loop's last block may have begun before the final publication. The flag is cleared
        // after that publication, so this extra block must find it.
        render(); // after the last publication
    });

    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (400);
    int g = 1;
    while (std::chrono::steady_clock::now() < until)
    {
        sequencer->publishSettings (generation (++g));
        published.store (g);
        // At least 1 ms per round keeps g to about 400 in the 400 ms, enough for the tags to wrap
        // at 251.
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    publishing.store (false);
    audio.join();
    // The sequencer is declared after the core and so destroyed first; the core must not keep a
    // pointer to it.
    core->sequencer = nullptr;

    EXPECT_GT (g, 100);
    EXPECT_GT (blocks, 100);
    EXPECT_EQ (torn, 0);
    EXPECT_EQ (backwards, 0);
    EXPECT_EQ (last, published.load()) << "the block after the last publication plays the newest";
}

TEST (ChordifyThreads, HostTempoAndChordsOnTheAudioThreadWhileThePagesReadAndSetTheMirrors)
{
    auto processor = std::make_unique<QelChordsAudioProcessor>();
    processor->prepareToPlay (48000.0, 256);
    SequencerSnapshot s;
    for (int k = 0; k < 128; ++k)
    {
        auto& key = s.settings.keys[k];
        key.enabled = 1;
        key.root = (std::uint8_t) (k % 12);
        key.toneCount = 3;
        key.intervals[1] = 4;
        key.intervals[2] = 7;
        key.octave = 4;
    }
    processor->getSequencer().publishSettings (s);
    auto& core = processor->getSynthCore();

    FixedTempo head;
    processor->setPlayHead (&head);
    std::atomic<bool> running { true };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int b = 0; running.load(); ++b)
        {
            // Runs from 60 to 159 and starts again, the range the reading loop accepts.
            head.bpm = 60.0 + b % 100;
            midi.clear();
            // Notes 40 to 79 at offsets inside the 256-sample block: b = 300 gives note 60 at
            // sample 44.
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + b % 40, (juce::uint8) 100), b % 256);
            buffer.clear();
            processor->processBlock (buffer, midi);
        }
    });

    int outside = 0;
    for (int i = 0; i < 2000; ++i)
    {
        const float tempo = core.getTempo();
        outside += (tempo == 120.0f || (tempo >= 60.0f && tempo < 160.0f)) ? 0 : 1;
        core.setSubOscillator (i % 2 == 0);
        core.setPlaybackMode ((std::uint8_t) (1 + i % 2));
        // Only this thread calls the setters here, so each value must read back unchanged while
        // blocks run: even i gives mode 1, odd i mode 2.
        outside += core.getPlaybackMode() == 1 + i % 2 ? 0 : 1;
        outside += core.isSubOscillator() == (i % 2 == 0) ? 0 : 1;
        // A hundred short pauses stretch the loop to at least 20 ms, so that it overlaps with
        // running blocks.
        if (i % 20 == 0)
            std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    running.store (false);
    audio.join();
    // head is destroyed before the processor, so the pointer is taken back, and only after join(),
    // when no block can still ask for it.
    processor->setPlayHead (nullptr);
    EXPECT_EQ (outside, 0);
    EXPECT_GE (core.getTempo(), 60.0f);
}

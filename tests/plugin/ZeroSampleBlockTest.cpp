// Some hosts hand over events in a call of 0 samples: they wait for the next block and take
// effect at its first sample, as if they had come with it.
#include "plugin/QelChordsAudioProcessor.h"
#include "plugin/RealtimeChordify.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

using qel::plugin::QelChordsAudioProcessor;

namespace
{
struct Call
{
    int samples;
    std::vector<juce::MidiMessage> events; // at offset 0
};

struct Heard
{
    std::vector<std::vector<float>> audio;               // left channel of each call
    std::vector<std::vector<std::pair<int, int>>> notes; // (sample, +note on / -note off)
};

// Key 64 plays E minor at a fixed velocity, so that two instances play alike (the interface's
// palette may humanise).
qel::plugin::SequencerSnapshot eMinor()
{
    qel::plugin::SequencerSnapshot s;
    auto& k = s.settings.keys[64];
    k.enabled = 1;
    k.tag = 4;
    k.root = 4;
    for (std::uint8_t i : { 0, 3, 7 })
        k.intervals[k.toneCount++] = i;
    k.locked = 1;
    k.octave = 4;
    return s;
}

Heard run (const std::vector<Call>& calls)
{
    auto processor = std::make_unique<QelChordsAudioProcessor>();
    processor->prepareToPlay (48000.0, 512);
    processor->getSequencer().publishSettings (eMinor());
    Heard heard;
    for (const auto& call : calls)
    {
        juce::AudioBuffer<float> buffer (2, call.samples);
        buffer.clear();
        juce::MidiBuffer midi;
        for (const auto& m : call.events)
            midi.addEvent (m, 0);
        processor->processBlock (buffer, midi);
        heard.audio.emplace_back (buffer.getReadPointer (0), buffer.getReadPointer (0) + call.samples);
        auto& notes = heard.notes.emplace_back();
        for (const auto e : midi)
            if (const auto m = e.getMessage(); m.isNoteOnOrOff())
                notes.emplace_back (e.samplePosition, m.isNoteOn() ? m.getNoteNumber() : -m.getNoteNumber());
    }
    return heard;
}

const juce::MidiMessage on = juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100);
const juce::MidiMessage off = juce::MidiMessage::noteOff (1, 64);
} // namespace

TEST (ZeroSampleBlocks, TheirEventsTakeEffectAtTheFirstSampleOfTheNextBlock)
{
    struct Row
    {
        const char* name;
        std::vector<Call> withEmptyCalls, asIfWithTheBlock;
    };
    const Row rows[] = {
        { "a note-on", { { 0, { on } }, { 512, {} }, { 512, {} } }, { { 512, { on } }, { 512, {} } } },
        { "a note-on over two empty calls", { { 0, { on } }, { 0, {} }, { 512, {} }, { 512, {} } }, { { 512, { on } }, { 512, {} } } },
        { "a note-off", { { 512, { on } }, { 0, { off } }, { 512, {} }, { 512, {} } }, { { 512, { on } }, { 512, { off } }, { 512, {} } } },
        { "on and off in two empty calls", { { 0, { on } }, { 0, { off } }, { 512, {} } }, { { 512, { on, off } } } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto late = run (row.withEmptyCalls);
        const auto direct = run (row.asIfWithTheBlock);
        // The empty calls themselves: nothing to hear, no chord yet.
        Heard blocks;
        for (size_t i = 0; i < late.audio.size(); ++i)
        {
            if (late.audio[i].empty())
            {
                EXPECT_TRUE (late.notes[i].empty()) << i;
                continue;
            }
            blocks.audio.push_back (late.audio[i]);
            blocks.notes.push_back (late.notes[i]);
        }
        ASSERT_EQ (blocks.audio.size(), direct.audio.size());
        for (size_t i = 0; i < direct.audio.size(); ++i)
        {
            EXPECT_EQ (blocks.notes[i], direct.notes[i]) << "block " << i;
            EXPECT_EQ (blocks.audio[i], direct.audio[i]) << "block " << i; // bit for bit
        }
        EXPECT_FALSE (direct.notes.front().empty()); // the chord starts at once
    }
}

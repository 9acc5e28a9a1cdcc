// How the sounding voices are sent to the lanes must never show in the sound: each row of
// the table renders the same engine with every voice alone in one lane, in groups of four
// and with the automatic choice (eight lanes where the CPU has AVX2), in blocks of 256 (the
// lane groups kept over a block's sub-blocks while modulation is live) and in blocks of one
// sub-block (groups gathered afresh for each), and every render must equal the first bit
// for bit, and so must what the voices carry from block to block.
#include "AllocationCounter.h"

#include "sound/SynthCore.h"
#include "sound/SynthVoiceLanes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace qel_chords;

namespace
{
using Action = std::function<void (SynthCore&)>;

struct Event
{
    int block; // in blocks of 256 samples
    Action action;
};

struct Row
{
    std::string name;
    Action setup;
    std::vector<Event> events;
    int blocks = 60; // of 256 samples: 0.32 s
};

void play (SynthCore& c, int count, int lowest, int spacing = 3)
{
    std::vector<int> notes;
    std::vector<float> velocities;
    for (int j = 0; j < count; ++j)
    {
        notes.push_back (lowest + spacing * j);
        velocities.push_back (0.55f + 0.02f * (float) j);
    }
    c.playChord (notes, velocities, notes, false, true);
}

Action chord (int count, int lowest = 40, int spacing = 3)
{
    return [=] (SynthCore& c) { play (c, count, lowest, spacing); };
}

// Two oscillators, the filter and the distortion in the voice, a filter envelope, and both
// LFOs routed, so the voices render in sub-blocks.
void modulatedSound (SynthCore& c)
{
    c.setLimitPolyphony (false);
    c.setPlaybackMode (2);
    c.setOscWave (0, SynthOscillator::saw);
    c.setOscWave (1, SynthOscillator::square);
    c.setOscLevel (1, 0.6f);
    c.setOsc2Detune (5.0f);
    c.setAmpEnvelope (0.005f, 0.04f, 0.7f, 0.06f);
    c.setFilterType (FilterStage::lowPass);
    c.setFilterStyle (FilterStage::ladder);
    c.setFilterCutoff (1500.0f);
    c.setFilterResonance (2.0f);
    c.setEnvelope (modCutoff, 0.01f, 0.05f, 0.3f, 0.04f);
    c.setEnvelopeDepth (modCutoff, 0.6f);
    c.setDistortionEnabled (true);
    c.setDistortionDrive (0.7f);
    c.engine.postLfo (0, SynthLfo::sine, 5.0f, false, 2, 1.0f, 0.0f, true, 0.0f);
    c.engine.postLfo (1, SynthLfo::triangle, 3.0f, false, 2, 1.0f, 0.0f, true, 0.0f);
    c.engine.postLfoRouteAmount (0, modCutoff, 0.4f);
    c.engine.postLfoRouteAmount (1, modOsc1Shape, 0.3f);
}

Action modulated (Action more)
{
    return [more] (SynthCore& c) {
        modulatedSound (c);
        if (more)
            more (c);
    };
}

std::vector<Row> rows()
{
    std::vector<Row> r;
    for (int voices : { 1, 2, 3, 4, 5, 8, 9, 16, 17, 32 })
    {
        Row row;
        row.name = std::to_string (voices) + " voices, some ending inside a block";
        row.setup = modulated ([=] (SynthCore& c) {
            c.setAmpEnvelope (0.005f, 0.04f, 0.7f, 0.03f + 0.001f * (float) voices);
            play (c, std::min (voices, 16), 36, 2);
        });
        if (voices > 16)
            row.events.push_back ({ 3, chord (voices - 16, 37, 2) });
        row.events.push_back ({ 20, chord (std::max (voices / 2, 1), 45) });
        row.events.push_back ({ 36, [] (SynthCore& c) { c.allNotesOff(); } });
        row.events.push_back ({ 44, chord (voices > 16 ? 16 : voices, 50, 1) });
        r.push_back (row);
    }

    Row macros;
    macros.name = "macro sources changing envelope times inside a block";
    macros.setup = modulated ([] (SynthCore& c) {
        c.engine.postMacroSource (0, 0.02f, 0.05f, 0.5f, 0.04f, 0.8f);
        c.engine.postMacroRoute (modAmpLevel, 0, 0.9f);
        c.engine.postMacroRoute (modCutoff, 0, 0.7f);
        c.engine.postLfoRouteAmount (0, modMacroFirst + 1, 0.6f); // macro 0's decay
        c.engine.postLfoRouteAmount (1, modMacroFirst + 2, 0.5f); // and sustain
        play (c, 6, 41);
    });
    macros.events = { { 25, chord (4, 44) }, { 45, [] (SynthCore& c) { c.allNotesOff(); } } };
    r.push_back (macros);

    Row stereo;
    stereo.name = "pan with an envelope, the amp level half a gate, slop with an envelope";
    stereo.setup = modulated ([] (SynthCore& c) {
        c.setEnvelope (modPan, 0.01f, 0.03f, 0.2f, 0.05f);
        c.setEnvelopeDepth (modPan, 0.8f);
        c.setEnvelopeDepth (modAmpLevel, 0.5f);
        c.setSlop (9.0f);
        c.setEnvelope (modSlop, 0.01f, 0.05f, 0.5f, 0.05f);
        c.setEnvelopeDepth (modSlop, 0.7f);
        c.engine.postLfoRouteAmount (0, modPan, 0.3f);
        play (c, 5, 43);
    });
    stereo.events = { { 20, chord (3, 47) }, { 40, [] (SynthCore& c) { c.allNotesOff(); } } };
    r.push_back (stereo);

    Row oscillator2;
    oscillator2.name = "oscillator 2 coming and going, glide, pitch modulation";
    oscillator2.setup = modulated ([] (SynthCore& c) {
        c.setPortamento (true);
        c.setGlideTime (40.0f);
        c.setEnvelope (modOsc2Level, 0.02f, 0.05f, 0.0f, 0.02f);
        c.setEnvelopeDepth (modOsc2Level, 0.9f);
        c.setOscLevel (1, 0.0f);
        c.engine.postLfoRouteAmount (1, modPitch, 0.1f);
        play (c, 7, 38);
    });
    oscillator2.events = { { 15, chord (7, 41) }, { 30, [] (SynthCore& c) { c.setOscLevel (1, 0.5f); } }, { 42, chord (5, 36) } };
    r.push_back (oscillator2);

    Row switches;
    switches.name = "switches faded inside a block, notes faded out and released";
    switches.setup = modulated ([] (SynthCore& c) {
        c.engine.drainCommands();
        for (int j = 0; j < 6; ++j)
            c.engine.startNote (110.0f * (float) (j + 2), 0.7f, -0.6f + 0.2f * (float) j, j % 3 - 1, j % 2 ? 0.004f : 0.0f);
    });
    switches.events = { { 8, [] (SynthCore& c) { c.setFilterStyle (FilterStage::dualStage); } },
                        { 12, [] (SynthCore& c) { c.setDistortionStyle (DistortionStage::foldback); } },
                        { 16, [] (SynthCore& c) { c.engine.fadeOutNote (330.0f, -1, 0.013f); } },
                        { 20, [] (SynthCore& c) { c.setFilterCutoff (600.0f); } },
                        { 24, [] (SynthCore& c) { c.engine.fadeOutNote (440.0f, -1, 0.0f); } },
                        { 30, [] (SynthCore& c) { c.setInsertOrder (0, 1, 2); } },
                        { 38, [] (SynthCore& c) { c.setQuality (0); } } };
    r.push_back (switches);

    // Notes faded out one after another start their releases at different samples, so their
    // filter envelopes end in different sub-blocks of one block while the voices ring on.
    Row staggered;
    staggered.name = "filter envelopes ending one after another inside a block";
    staggered.setup = modulated ([] (SynthCore& c) {
        c.setAmpEnvelope (0.005f, 0.04f, 0.7f, 0.1f);
        c.setEnvelope (modCutoff, 0.005f, 0.01f, 0.5f, 0.01f);
        c.engine.drainCommands();
        for (int j = 0; j < 6; ++j)
            c.engine.startNote (110.0f * (float) (j + 2), 0.7f, 0.0f, -1, 0.0f);
    });
    staggered.events = { { 10, [] (SynthCore& c) {
                              for (int j = 0; j < 6; ++j)
                                  c.engine.fadeOutNote (110.0f * (float) (j + 2), -1, 0.001f * (float) (j + 1));
                          } },
                         { 20, chord (6, 45) } };
    r.push_back (staggered);

    // Voices of one group that step different envelopes: those of part 1 blend the amp level
    // with the gate, those of part 2 hear oscillator 2 (and step its shape envelope), the
    // others do neither, so their voices keep those envelopes' time themselves.
    Row parts;
    parts.name = "modulation parts whose voices step different envelopes";
    parts.setup = modulated ([] (SynthCore& c) {
        c.setOscLevel (1, 0.0f);
        c.setEnvelope (modOsc2Shape, 0.01f, 0.04f, 0.3f, 0.05f);
        c.setEnvelopeDepth (modOsc2Shape, 0.7f);
        c.engine.drainCommands();
        PartEnvelopeRoute amp;
        amp.enabled = 1;
        amp.attack = 0.004f;
        amp.decay = 0.03f;
        amp.sustain = 0.6f;
        amp.release = 0.05f;
        amp.depth = 0.4f;
        c.engine.setPartEnvelopeRoute (1, modAmpLevel, amp);
        c.engine.setPartLfoRoute (2, 1, modOsc2Level, 0.8f);
        for (int j = 0; j < 9; ++j)
            c.engine.startNote (98.0f * (float) (j + 2), 0.7f, 0.0f, j % 3 - 1, 0.0f);
    });
    // Later every voice blends its gate in and hears oscillator 2: the envelopes they kept
    // on their own sound from then on.
    parts.events = { { 20, [] (SynthCore& c) { c.engine.fadeOutNote (294.0f, -1, 0.01f); } },
                     { 30, [] (SynthCore& c) { c.engine.startNote (300.0f, 0.6f, 0.0f, 1, 0.0f); } },
                     { 36, [] (SynthCore& c) {
                          c.setEnvelopeDepth (modAmpLevel, 0.5f);
                          c.setOscLevel (1, 0.5f);
                      } },
                     { 50, [] (SynthCore& c) { c.allNotesOff(); } } };
    r.push_back (parts);
    return r;
}

struct Render
{
    std::vector<float> left, right;
    std::vector<uint64_t> states; // after each block of events
    uint64_t allocations = 0;
};

// The bits of what every voice carries from one block to the next: envelopes, oscillators,
// glide, filter and distortion states and the voice's own levels.
uint64_t stateDigest (const SynthEngine& e)
{
    uint64_t h = 1469598103934665603ull;
    auto add = [&h] (const void* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
            h = (h ^ ((const unsigned char*) p)[i]) * 1099511628211ull;
    };
    auto envelope = [&] (const SynthEnvelope& x) {
        for (float f : { x.holdElapsed, x.releaseElapsed, x.attackProgress, x.decayProgress, x.releaseProgress, x.sustainSmoothed,
                         x.releaseStartLevel, x.fadeElapsed, x.fadeStartLevel, x.level })
            add (&f, sizeof f);
        add (&x.stage, sizeof x.stage);
    };
    for (int i = 0; i <= SynthEngine::voiceCount; ++i)
    {
        const SynthVoice& v = i < SynthEngine::voiceCount ? e.voices[i] : e.subVoice;
        envelope (v.ampEnv);
        envelope (v.gateEnv);
        for (const auto& x : v.destEnv)
            envelope (x);
        for (const auto& x : v.macroEnv)
            envelope (x);
        for (const auto& o : v.oscillators)
            for (float f : { o.phase, o.increment, o.shapeCurrent, o.crossfade })
                add (&f, sizeof f);
        for (double d : { v.filter.stage1State1, v.filter.stage1State2, v.filter.stage2State1, v.filter.stage2State2 })
            add (&d, sizeof d);
        for (float f : { v.filter.cutoffSmoothed, v.distortion.driveSmoothed, v.distortion.toneState, v.glide.current, v.pitch,
                         v.smoothedVelocity, v.smoothedLevel[0], v.smoothedLevel[1], v.attackDuck, v.switchLevel, v.holdFadeLevel,
                         v.modGate, v.mixInUse, v.filterWet, v.distWet, v.cutoffSmoother.output })
            add (&f, sizeof f);
    }
    return h;
}

Render render (const Row& row, int width, int block)
{
    setVoiceLaneWidth (width);
    auto core = std::make_unique<SynthCore>();
    core->prepare (48000.0f);
    row.setup (*core);
    constexpr int blockOfEvents = 256;
    Render out;
    out.left.assign ((size_t) (row.blocks * blockOfEvents), 0.0f);
    out.right = out.left;
    size_t nextEvent = 0;
    for (int b = 0; b < row.blocks; ++b)
    {
        while (nextEvent < row.events.size() && row.events[nextEvent].block == b)
            row.events[nextEvent++].action (*core);
        for (int offset = 0; offset < blockOfEvents; offset += block)
        {
            const size_t at = (size_t) (b * blockOfEvents + offset);
            float* channels[2] = { out.left.data() + at, out.right.data() + at };
            qel::test::ScopedAllocationCount count;
            core->engine.render (channels, 2, block);
            out.allocations += count.allocations();
        }
        out.states.push_back (stateDigest (core->engine));
    }
    setVoiceLaneWidth (0);
    return out;
}

class VoiceLanePlan : public ::testing::TestWithParam<Row>
{
};

TEST_P (VoiceLanePlan, AloneInGroupsAndOverSubBlocksTheVoicesRenderTheSameBits)
{
    const Row& row = GetParam();
    const Render first = render (row, 1, SynthEngine::subBlockSize);
    double energy = 0.0;
    for (float x : first.left)
        energy += (double) x * x;
    ASSERT_GT (energy, 1e-3) << "the row renders no sound, so it compares nothing";
    for (int width : { 1, 4, 0 })
        for (int block : { (int) SynthEngine::subBlockSize, 256 })
        {
            if (width == 1 && block == SynthEngine::subBlockSize)
                continue;
            SCOPED_TRACE ("width " + std::to_string (width) + ", blocks of " + std::to_string (block));
            const Render other = render (row, width, block);
            EXPECT_EQ (other.allocations, 0u);
            for (auto channel : { &Render::left, &Render::right })
            {
                const auto& a = first.*channel;
                const auto& b = other.*channel;
                size_t i = 0;
                while (i < a.size() && std::memcmp (&a[i], &b[i], sizeof (float)) == 0)
                    ++i;
                EXPECT_EQ (i, a.size()) << (channel == &Render::left ? "left" : "right") << " differs first at sample " << i << ": "
                                        << b[std::min (i, a.size() - 1)] << " against " << a[std::min (i, a.size() - 1)];
            }
            size_t same = 0;
            while (same < first.states.size() && first.states[same] == other.states[same])
                ++same;
            EXPECT_EQ (same, first.states.size()) << "the voices' state differs first after block " << same;
        }
}

std::string rowName (const ::testing::TestParamInfo<Row>& info)
{
    std::string s;
    for (char ch : info.param.name)
        s += std::isalnum ((unsigned char) ch) ? ch : '_';
    return s;
}

INSTANTIATE_TEST_SUITE_P (Rows, VoiceLanePlan, ::testing::ValuesIn (rows()), rowName);
} // namespace

#pragma once

// The two voice loads the voice benchmarks and the instruction count measure, rendered
// through SynthCore block by block at 48 kHz, at quality 0 (Legacy oscillators, as SynthCore
// starts) unless asked otherwise:
// - lean: two saws at equal level (oscillator 2 at +7.7 cents), a "Precision" low pass at
//   16 x the key frequency with resonance 0.707, no modulation, no slop, distortion off,
//   an empty rack, amp envelope A = D = R = 0 and S = 1; every voice holds its note.
// - full: saw and square, slop, a filter envelope, two LFO routes, the whole rack, a 5 s
//   release, and a new chord of half the voices every second without legato, so half the
//   voices hold and half release (one voice alone is retriggered every second; with no
//   voice the rack runs on silence).
#include "sound/SynthCore.h"

#include <cmath>
#include <memory>
#include <vector>

namespace qel_chords::bench
{
enum class VoicePatch
{
    lean,
    full
};

inline const char* patchName (VoicePatch p) { return p == VoicePatch::lean ? "lean" : "full"; }

struct VoiceLoad
{
    static constexpr double rate = 48000.0;

    VoiceLoad (VoicePatch p, int voiceCount, int blockSize, int quality = 0) : patch (p), voices (voiceCount), block (blockSize)
    {
        core = std::make_unique<SynthCore>();
        core->prepare ((float) rate);
        core->setQuality (quality);
        core->setLimitPolyphony (false);
        core->setPlaybackMode (2);
        if (patch == VoicePatch::lean)
            setUpLean();
        else
            setUpFull();
        core->engine.setMaxVoices (voices);
        left.assign ((size_t) block, 0.0f);
        right.assign ((size_t) block, 0.0f);
        blocksPerChord = (int) (rate / block);
    }

    // Posts the next chord when one is due (message-thread work, outside render).
    void postDueChord()
    {
        if (patch == VoicePatch::full && ! chords[0].empty() && blockCount % blocksPerChord == 0)
        {
            const auto& notes = chords[chordIndex & 1];
            core->playChord (notes, std::vector<float> (notes.size(), 0.8f), notes, false, true);
            ++chordIndex;
        }
    }

    void render()
    {
        ++blockCount;
        float* channels[2] = { left.data(), right.data() };
        core->render (channels, 2, block);
    }

    void renderBlock()
    {
        postDueChord();
        render();
    }

    // Two chords in for the full load (half holding, half releasing); a few blocks for the lean one.
    void warmUp()
    {
        const int blocks = patch == VoicePatch::full ? 2 * blocksPerChord : 16;
        for (int i = 0; i < blocks; ++i)
            renderBlock();
    }

    int activeVoices() const { return core->engine.countActiveVoices(); }

    VoicePatch patch;
    int voices;
    int block;
    std::unique_ptr<SynthCore> core;
    std::vector<float> left, right;
    std::vector<int> chords[2];
    int blocksPerChord = 1;
    int blockCount = 0;
    int chordIndex = 0;

private:
    static float hzOf (int note) { return 440.0f * std::exp2 ((float) (note - 69) / 12.0f); }

    void setUpLean()
    {
        SynthCore& c = *core;
        c.setOscWave (0, 2);
        c.setOscWave (1, 2);
        c.setOscLevel (0, 0.8f);
        c.setOscLevel (1, 0.8f);
        c.setOsc2Detune (7.7f);
        c.setSlop (0.0f);
        c.setFilterType (0);
        c.setFilterStyle (2);
        c.setKeyTrack (true);
        c.setFilterCutoff (16.0f * 261.6256f); // key tracked: 16 x each note's frequency
        c.setFilterResonance (0.707f);
        c.setDistortionEnabled (false);
        c.setAmpEnvelope (0.0f, 0.0f, 1.0f, 0.0f);
        for (int k = 0; k < 2; ++k)
            for (uint8_t d = 1; d <= modDestinationCount; ++d)
                if (c.getLfoRouteMask (d) & (1u << k))
                    c.setLfoRoute ((uint8_t) k, d, false);
        for (int j = 0; j < voices; ++j)
            c.engine.postNoteOn (hzOf (40 + j), 0.8f, 0.0f);
    }

    void setUpFull()
    {
        SynthCore& c = *core;
        c.setOscWave (0, 2);
        c.setOscWave (1, 3);
        c.setOscLevel (1, 0.7f);
        c.setOsc2Detune (7.0f);
        c.setSlop (3.0f);
        c.setAmpEnvelope (0.01f, 0.2f, 0.8f, 5.0f);
        c.setEnvelope (modCutoff, 0.05f, 0.3f, 0.4f, 1.0f);
        c.setEnvelopeDepth (modCutoff, 0.5f);
        c.setLfoRoute (0, modCutoff, true);
        c.setLfoRoute (1, modOsc1Shape, true);
        c.setInsertOrder (1, 0, 2);
        uint8_t rack[4] = { FxReverb, FxDigitalDelay, FxAnalogDelay, FxChorus };
        c.fxChain.setOrder (rack, 4);
        const int notes = voices > 1 ? voices / 2 : voices;
        for (int j = 0; j < notes; ++j)
        {
            chords[0].push_back (36 + 3 * j);
            chords[1].push_back (37 + 3 * j);
        }
    }
};
} // namespace qel_chords::bench

#pragma once

// The offline renderer's work, kept in one header so the sound tests measure exactly what
// the command writes: a sound applied the way the sound page applies it, a chord held for
// a time and released, rendered block by block through SynthCore with no audio device.

#include "sound/SynthCore.h"
#include "stores/SynthPreset.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace qel_chords::offline
{
struct RenderRequest
{
    std::vector<int> notes { 69 };
    std::vector<float> velocities; // empty: 0.8 for every note
    double seconds = 2.0;           // held before the release
    double tail = 1.0;              // rendered after the release
    double sampleRate = 48000.0;
    int blockSize = 256;
    std::optional<qel::SynthPreset> preset;
};

// The effect part of a sound, as the effects page passes it on.
inline void applyPresetEffects (SynthCore& core, const qel::SynthPreset& p)
{
    // The engine's own reverb always stays off: the rack's reverb is the one that sounds.
    core.engine.postReverbParams (false, p.reverb_mix, p.reverb_decay, p.reverb_size, p.reverb_pre_delay, p.reverb_damping, p.reverb_low_cut);
    core.fxChain.setReverbParams ({ p.reverb_enabled, p.reverb_mix, p.reverb_decay, p.reverb_size, p.reverb_pre_delay, p.reverb_damping,
                                    p.reverb_low_cut });
    core.fxChain.setDigitalDelayParams ({ p.delay_enabled, p.delay_time, p.delay_sync, (int32_t) p.delay_division, p.delay_feedback,
                                          p.delay_tone, p.delay_mix, p.delay_ping_pong });
    core.fxChain.setAnalogDelayParams ({ p.analog_enabled, p.analog_time, p.analog_feedback, p.analog_warmth, p.analog_wobble,
                                         p.analog_mix, p.analog_freeze });
    core.fxChain.setChorusParams ({ p.chorus_enabled, p.chorus_rate, p.chorus_depth / 1000.0f, (int32_t) p.chorus_voices,
                                    p.chorus_width, p.chorus_mix });
    std::vector<uint8_t> ids;
    for (int id : qel::normaliseFxRack (p.fx_rack))
        ids.push_back ((uint8_t) id);
    core.fxChain.setOrder (ids.data(), (int) ids.size());
}

// The volume envelope drives the amplitude, the filter envelope the cutoff; every other
// destination is silenced.
inline void applyPresetEnvelopes (SynthCore& core, const qel::SynthPreset& p)
{
    for (uint8_t d = 2; d < modSlotCount; ++d)
        if (d != modCutoff)
            core.setEnvelopeDepth (d, 0.0f);
    const auto& amp = p.adsr[0];
    float ampDepth = 1.0f;
    if (amp.enabled)
    {
        core.setAmpEnvelope (amp.attack, amp.decay, amp.sustain, amp.release);
        ampDepth = amp.depth;
    }
    else
        core.setAmpEnvelope (0.005f, 0.005f, 1.0f, 0.02f);
    core.setEnvelopeDepth (modAmpLevel, ampDepth);
    core.setEnvelopeInvert (modAmpLevel, false);
    const auto& filter = p.adsr[1];
    float filterDepth = 0.0f;
    if (filter.enabled)
    {
        core.setEnvelope (modCutoff, filter.attack, filter.decay, filter.sustain, filter.release);
        filterDepth = filter.depth;
    }
    core.setEnvelopeDepth (modCutoff, filterDepth);
}

// A whole sound, in the order the sound page pushes it.
inline void applyPreset (SynthCore& core, const qel::SynthPreset& p)
{
    if (p.glide_enabled != core.isPortamento())
        core.setPortamento (p.glide_enabled);
    core.setVolume (p.volume);
    for (uint8_t i = 0; i < 2; ++i)
    {
        core.setOscWave (i, (uint8_t) p.osc[i].wave);
        core.setOscFoot (i, (uint8_t) p.osc[i].foot);
        core.setOscLevel (i, p.osc[i].level);
        core.setOscShape (i, p.osc[i].shape);
    }
    core.setOsc2Detune (p.osc2_detune);
    core.setSlop (p.slop);
    core.setGlideTime (p.glide_time);
    core.setGlideProportional (p.glide_proportional);
    core.setFilterType ((uint8_t) p.filter_type);
    core.setFilterStyle ((uint8_t) p.filter_style);
    core.setFilterCutoff (p.filter_cutoff);
    core.setFilterResonance (p.filter_resonance);
    core.setFilterMix (p.filter_mix);
    core.setFilterEnabled (p.filter_enabled);
    core.setKeyTrack (p.key_track);
    core.setDistortionStyle ((uint8_t) p.dist_style);
    core.setDistortionDrive (p.dist_drive);
    core.setDistortionMix (p.dist_mix);
    core.setDistortionLevel (p.dist_level);
    core.setDistortionEnabled (p.dist_enabled);
    core.setInsertOrder ((uint8_t) p.fx_order[0], (uint8_t) p.fx_order[1], (uint8_t) p.fx_order[2]);
    applyPresetEffects (core, p);
    core.setSubOscillator (p.sub_osc);
    core.setLimitPolyphony (p.limit_polyphony);
    for (uint8_t lfo = 0; lfo < 2; ++lfo)
        for (uint8_t d = 0; d < modSlotCount; ++d)
            core.setLfoRoute (lfo, d, false);
    applyPresetEnvelopes (core, p);
}

// Renders the request into a stereo buffer: the chord sounds from sample 0 for `seconds`,
// then all notes are released and `tail` seconds more are rendered.
inline juce::AudioBuffer<float> render (SynthCore& core, const RenderRequest& request)
{
    const double rate = request.sampleRate;
    const int block = juce::jlimit (1, 8192, request.blockSize);
    core.prepare ((float) rate);
    if (request.preset.has_value())
        applyPreset (core, *request.preset);

    std::vector<float> velocities = request.velocities;
    if (velocities.empty())
        velocities.assign (request.notes.size(), 0.8f);
    core.playChord (request.notes, velocities, request.notes, false, true);

    const int held = (int) std::llround (std::max (0.0, request.seconds) * rate);
    const int total = held + (int) std::llround (std::max (0.0, request.tail) * rate);
    juce::AudioBuffer<float> out (2, total);
    out.clear();
    juce::AudioBuffer<float> scratch (2, block);
    bool released = false;
    for (int pos = 0; pos < total;)
    {
        if (! released && pos >= held)
        {
            core.allNotesOff();
            released = true;
        }
        // Blocks end at the release so it lands on its exact sample.
        int n = std::min (block, total - pos);
        if (! released && pos + n > held)
            n = held - pos;
        float* channels[2] = { scratch.getWritePointer (0), scratch.getWritePointer (1) };
        core.render (channels, 2, n);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, pos, scratch, c, 0, n);
        pos += n;
    }
    return out;
}

inline bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, juce::String& error)
{
    // JUCE opens an existing file for appending: empty it in place, so an old file that
    // could not be deleted is never extended and reported as written.
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk() || ! stream->setPosition (0) || stream->truncate().failed())
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }
    // 32-bit float: the rack runs after the soft clip and may peak above full scale.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
    {
        error = "the WAV writer refused the format";
        return false;
    }
    stream.release(); // the writer owns it now
    if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
    {
        error = "writing the samples failed";
        return false;
    }
    return true;
}
} // namespace qel_chords::offline

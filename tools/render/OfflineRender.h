#pragma once

// The offline renderer's work, kept in one header so the sound tests measure exactly what
// the command writes: a sound applied the way the sound page applies it, a chord held for
// a time and released, rendered block by block through SynthCore with no audio device.

#include "sound/SynthCore.h"
#include "sound/SynthPresetApply.h"
#include "stores/SynthPreset.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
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
    double seconds = 2.0;          // held before the release
    double tail = 1.0;             // rendered after the release
    double sampleRate = 48000.0;
    int blockSize = 256;
    std::optional<qel::SynthPreset> preset;
    int quality = 0;        // 0 plain oscillators, 1 and 2 band-limited (the engine's quality)
    bool voiceLimit = true; // the engine's voice limit; off gives the chord every voice
};

// A whole sound as the sound page applies a chosen preset: its glide switch and volume, then
// the sound itself.
inline void applyPreset (SynthCore& core, const qel::SynthPreset& p)
{
    if (p.glide_enabled != core.isPortamento())
        core.setPortamento (p.glide_enabled);
    core.setVolume (p.volume);
    applySynthPresetToEngine (core, p);
}

// How many of the chord's notes the voice limit leaves unplayed once the request's sound
// is set up in `core` (chord start steals within the limit, so the last notes win).
inline int unplayedNotes (const SynthCore& core, const RenderRequest& request)
{
    const int notes = std::min ((int) request.notes.size(), SynthEngine::maxChordNotes);
    return std::max (0, notes - core.engine.maxVoices.load (std::memory_order_relaxed));
}

// The request's sound in `core`: the rate, the preset, the quality and the voice limit.
inline void setUp (SynthCore& core, const RenderRequest& request)
{
    core.prepare ((float) request.sampleRate);
    if (request.preset.has_value())
        applyPreset (core, *request.preset);
    core.setQuality (std::clamp (request.quality, 0, 2));
    core.setLimitPolyphony (request.voiceLimit);
}

// Renders the request into a stereo buffer: the chord sounds from sample 0 for `seconds`,
// then all notes are released and `tail` seconds more are rendered.
inline juce::AudioBuffer<float> render (SynthCore& core, const RenderRequest& request)
{
    const double rate = request.sampleRate;
    const int block = juce::jlimit (1, 8192, request.blockSize);
    setUp (core, request);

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

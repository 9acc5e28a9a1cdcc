#pragma once

#include "sound/FxChain.h"
#include "sound/SynthEngine.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace qel_chords
{
// An audio-thread sequencer that renders the engine itself, piece by piece, so it can start
// chords at exact sample positions. It drains the engine's command ring first and must
// leave the whole block's output in the channels, which the caller has already cleared.
class SynthSequencer
{
public:
    virtual ~SynthSequencer() = default;
    virtual void render (SynthEngine& engine, float** channels, int numChannels, int numSamples, double sampleRate) = 0;
};

// The mirror of one LFO: what the engine's LFO command carries.
struct LfoSettings
{
    bool enabled = true;
    uint8_t wave = 0;  // 0 sine, 1 triangle, 2 saw, 3 square, 4 sample-and-hold
    float rate = 1.0f; // Hz
    bool sync = false;
    uint8_t division = 2;
    float depth = 1.0f; // -1..1
    float phase = 0.0f; // degrees
    bool retrigger = true;
    float fade = 0.0f; // s
};

// Work the audio thread does at the start of every block, right after the engine's command
// ring has been drained: the plug-in applies there the host parameters that arrived off the
// message thread.
class SynthBlockStart
{
public:
    virtual ~SynthBlockStart() = default;
    virtual void startBlock() noexcept = 0;
};

// True when both lists hold the same pitch classes; octaves, duplicates and order do not count.
bool samePitchClassSet (const std::vector<int>& a, const std::vector<int>& b);

// The one object through which the rest of the system plays and shapes sound. Owns the
// engine, the effects rack and the output scopes, and mirrors every sound parameter so the
// pages can read the current sound back.
//
// Threads: construction, the setters, playChord, allNotesOff, clearHeldChord and readScope
// run on the message thread, and only there: the engine's command ring has exactly one
// producer. Changes made on the audio thread go through the engine's direct operations
// (SynthEngine::playChordNow, releaseAllNow, processCommand) and the members marked "Now".
// setVolume, setMuted, setLimitPolyphony, setRootBass and setTempo write atomics only and may
// run on any thread (the plug-in hands the host's tempo over on the audio thread). render and
// prepare run on the audio thread (prepare also while no render runs).
class SynthCore
{
public:
    static constexpr int scopeSize = 4096;

    SynthCore();
    virtual ~SynthCore();
    SynthCore (const SynthCore&) = delete;
    SynthCore& operator= (const SynthCore&) = delete;

    // Output device access; the standalone program's driver overrides these.
    virtual juce::StringArray getOutputDeviceNames();
    virtual void rescanOutputDevices();
    virtual int getCurrentOutputIndex();
    virtual bool selectOutputDevice (int index);
    virtual void applyQuality();

    // Receives the key-tracked filter cutoff (Hz) of every chord played.
    std::function<void (float)> onCutoffChanged;
    uint8_t quality = 0; // 0 Legacy, 1 Responsive, 2 Smooth
    SynthEngine engine;
    FxChain fxChain;
    SynthSequencer* sequencer = nullptr;   // not owned
    SynthBlockStart* blockStart = nullptr; // not owned

    // Audio thread, or while no render runs.
    void prepare (float newSampleRate) noexcept;
    void render (float** channels, int numChannels, int numSamples) noexcept;
    float getSampleRate() const noexcept { return sampleRate; }
    // The last stage of render, after the rack and the post-effects scope: a soft knee from
    // -1 dBFS that never passes full scale. Below the knee a sample passes bit for bit; NaN
    // becomes 0. Memoryless, so it adds no latency.
    static float limitOutputSample (float x) noexcept;

    // Notes
    void playChord (const std::vector<int>& notes, const std::vector<float>& velocities, const std::vector<int>& chordNotes,
                    bool legato, bool newPress);
    void allNotesOff() noexcept { engine.postReleaseAll(); }
    void clearHeldChord() noexcept { heldChord.clear(); }

    // The plug-in's sequencer, inside render (audio thread only): start a chord at once
    // (at most 16 notes, velocities 0..1, the stored playback mode), release every voice.
    void playChordNow (const int* notes, const float* velocities, int count, bool legato, bool newPress) noexcept;
    void allNotesOffNow() noexcept { engine.releaseAllNow(); }

    // Newest min(max(count, 0), 4096) samples of the pre- or post-effects scope, oldest first.
    void readScope (float* left, float* right, int count, bool preFx) const noexcept;

    // Setters: clamp, write the mirror, post one command (or write the engine directly). A
    // non-finite value changes nothing and posts nothing.
    void setPlaybackMode (uint8_t mode) noexcept;
    void setLegato (bool on) noexcept { legato = on; }
    void setPortamento (bool on) noexcept;
    void setGlideTime (float ms) noexcept;
    void setGlideProportional (bool on) noexcept;
    void setOscWave (uint8_t osc, uint8_t wave) noexcept;
    void setOscFoot (uint8_t osc, uint8_t foot) noexcept;
    void setOscLevel (uint8_t osc, float level) noexcept;
    void setOscShape (uint8_t osc, float shape) noexcept;
    void setOsc2Detune (float cents) noexcept;
    void setSlop (float cents) noexcept;
    void setAmpEnvelope (float attack, float decay, float sustain, float release) noexcept;
    void setEnvelope (uint8_t dest, float attack, float decay, float sustain, float release) noexcept;
    void setEnvelopeDepth (uint8_t dest, float depth) noexcept;
    void setEnvelopeInvert (uint8_t dest, bool invert) noexcept;
    void setLfoRoute (uint8_t lfo, uint8_t dest, bool on) noexcept;
    void setSubOscillator (bool on) noexcept;
    void setLimitPolyphony (bool on) noexcept;
    void setRootBass (bool on) noexcept;
    void setTempo (float bpm) noexcept;
    void setVolume (float level) noexcept;
    void setMuted (bool on) noexcept;
    void setFilterType (uint8_t type) noexcept;
    void setFilterStyle (uint8_t style) noexcept;
    void setFilterCutoff (float hz) noexcept;
    void setFilterResonance (float resonance) noexcept;
    void setFilterMix (float mix) noexcept;
    void setFilterEnabled (bool on) noexcept;
    void setKeyTrack (bool on) noexcept;
    void setDistortionStyle (uint8_t style) noexcept;
    void setDistortionDrive (float drive) noexcept;
    void setDistortionMix (float mix) noexcept;
    void setDistortionLevel (float level) noexcept;
    void setDistortionEnabled (bool on) noexcept;
    void setInsertOrder (uint8_t a, uint8_t b, uint8_t c) noexcept;

    // The single fields that the plug-in's host parameters address.
    void setWaveform (int wave) noexcept { setOscWave (0, (uint8_t) wave); }
    void setWaveShape (float shape) noexcept { setOscShape (0, shape); }
    // Posts and calls applyQuality only when the value (as a byte) differs from the stored one.
    void setQuality (int newQuality) noexcept;
    // Rate 0.01..20 Hz, depth -1..1, phase 0..359.999 degrees, fade 0..2 s; a disabled LFO
    // runs at depth 0 while the mirror keeps its depth. An index other than 0 or 1 is ignored.
    void setLfo (int lfoIndex, LfoSettings settings) noexcept;
    // Moves the filter before or after the distortion in the insert order.
    void setFilterFirst (bool on) noexcept;
    // Forgets the held chord and shows the cutoff as key tracking would set it for the note
    // (onCutoffChanged); posts nothing.
    void updateKeyTrackedCutoff (int note) noexcept;
    float getDisplayedCutoff() const noexcept { return displayedCutoff; }

    // Audio thread, at a block's start (SynthBlockStart): the host-parameter changes that
    // touch this object's own state besides a command.
    void applyLfoNow (int lfoIndex, LfoSettings settings) noexcept;
    void setPlaybackModeNow (uint8_t mode) noexcept;
    void setSubOscillatorNow (bool on) noexcept;

    // The mirror
    uint8_t getPlaybackMode() const noexcept { return playbackMode.load (std::memory_order_relaxed); }
    bool isLegato() const noexcept { return legato; }
    bool isPortamento() const noexcept { return portamento; }
    float getGlideTime() const noexcept { return glideTimeMs; }
    bool isGlideProportional() const noexcept { return glideProportional; }
    uint8_t getOscWave (uint8_t osc) const noexcept { return osc < 2 ? oscWave[osc] : 1; }
    uint8_t getOscFoot (uint8_t osc) const noexcept { return osc < 2 ? oscFoot[osc] : 2; }
    float getOscLevel (uint8_t osc) const noexcept { return osc < 2 ? oscLevel[osc] : 0.0f; }
    float getOscShape (uint8_t osc) const noexcept { return osc < 2 ? oscShape[osc] : 0.5f; }
    float getOsc2Detune() const noexcept { return osc2Detune; }
    LfoSettings getLfoSettings (int lfoIndex) const noexcept { return lfoIndex == 0 || lfoIndex == 1 ? lfo[lfoIndex].load() : LfoSettings {}; }
    uint8_t getLfoRouteMask (uint8_t dest) const noexcept { return dest < modSlotCount ? lfoRouteMask[dest] : 0; }
    float getTempo() const noexcept { return tempo.load (std::memory_order_relaxed); }
    float getVolume() const noexcept { return volume.load (std::memory_order_relaxed); }
    bool isMuted() const noexcept { return muted.load (std::memory_order_relaxed); }
    const std::vector<int>& getHeldChord() const noexcept { return heldChord; }
    bool isSubOscillator() const noexcept { return subOscillator.load (std::memory_order_relaxed); }
    float getSlop() const noexcept { return slop; }
    uint8_t getFilterType() const noexcept { return filterType; }
    uint8_t getFilterStyle() const noexcept { return filterStyle; }
    float getFilterCutoff() const noexcept { return filterCutoff; }
    float getFilterResonance() const noexcept { return filterResonance; }
    float getFilterMix() const noexcept { return filterMix; }
    bool isFilterEnabled() const noexcept { return filterEnabled; }
    bool isKeyTrack() const noexcept { return keyTrack; }
    uint8_t getDistortionStyle() const noexcept { return distortionStyle; }
    float getDistortionDrive() const noexcept { return distortionDrive; }
    float getDistortionMix() const noexcept { return distortionMix; }
    float getDistortionLevel() const noexcept { return distortionLevel; }
    bool isDistortionEnabled() const noexcept { return distortionEnabled; }
    bool isFilterFirst() const noexcept { return filterFirst; }
    InsertOrder getInsertOrder() const noexcept { return insertOrder; }
    bool isLimitPolyphony() const noexcept { return limitPolyphony; }
    bool isRootBass() const noexcept { return rootBass; }
    float getAmpAttack() const noexcept { return ampAttack; }
    float getAmpDecay() const noexcept { return ampDecay; }
    float getAmpSustain() const noexcept { return ampSustain; }
    float getAmpRelease() const noexcept { return ampRelease; }
    float getChorusPhase() const noexcept { return fxChain.chorusPhase.load (std::memory_order_relaxed); }

private:
    float sampleRate = 44100.0f;

    // Written by the audio thread only; read by readScope as relaxed atomics.
    std::atomic<float> scopePreLeft[scopeSize] {};
    std::atomic<float> scopePostLeft[scopeSize] {};
    std::atomic<float> scopePreRight[scopeSize] {};
    std::atomic<float> scopePostRight[scopeSize] {};
    std::atomic<uint32_t> scopeWritePos { 0 };

    // Each field of an LFO's mirror on its own: the host's parameters change single fields on
    // the audio thread.
    struct LfoMirror
    {
        LfoMirror() noexcept { store (LfoSettings {}); }
        LfoSettings load() const noexcept;
        void store (const LfoSettings& s) noexcept;

        std::atomic<bool> enabled, sync, retrigger;
        std::atomic<uint8_t> wave, division;
        std::atomic<float> rate, depth, phase, fade;
    };

    // The parameter mirror: message thread, except the atomics, which the audio thread reads
    // (playChordNow, render) or writes (the host parameters at a block's start).
    std::atomic<uint8_t> playbackMode { 2 }; // 0 Toggle, 1 One Shot, 2 Hold
    bool legato = true;
    bool portamento = false;
    float glideTimeMs = 150.0f;
    bool glideProportional = false;
    uint8_t oscFoot[2] = { 2, 2 };
    float oscLevel[2] = { 1.0f, 0.0f };
    float oscShape[2] = { 0.5f, 0.5f };
    uint8_t oscWave[2] = { 1, 1 };
    float osc2Detune = 0.0f;
    LfoMirror lfo[2];
    uint8_t lfoRouteMask[modSlotCount] {};
    std::atomic<float> tempo { 120.0f }; // the plug-in sets it on the audio thread
    std::atomic<float> volume { 0.75f };
    std::atomic<bool> muted { false };
    std::vector<int> heldChord;
    std::atomic<bool> subOscillator { false };
    float slop = 0.0f;
    uint8_t filterType = 0;
    uint8_t filterStyle = 1;
    float filterCutoff = 2000.0f;
    float filterResonance = 0.5f;
    float filterMix = 1.0f;
    bool filterEnabled = true;
    bool keyTrack = true;
    uint8_t distortionStyle = 1;
    float distortionDrive = 2.0f;
    float distortionMix = 1.0f;
    float distortionLevel = 1.0f;
    bool distortionEnabled = true;
    bool filterFirst = false;
    InsertOrder insertOrder;
    std::atomic<bool> limitPolyphony { true };
    std::atomic<bool> rootBass { true };
    float displayedCutoff = 2000.0f;
    float ampAttack = 0.1f, ampDecay = 0.3f, ampSustain = 0.6f, ampRelease = 0.15f;

    void writeMasterLevel() noexcept;
    bool limitLfo (LfoSettings& s) const noexcept;
    void writeVoiceLimit() noexcept;
};
} // namespace qel_chords

#pragma once

#include "InsertStage.h"
#include "ModDestination.h"
#include "ReverbEffect.h"
#include "SynthCommandRing.h"
#include "SynthLfo.h"
#include "SynthSettingSlots.h"
#include "SynthVoice.h"
#include "SynthVoiceLanes.h"

#include <atomic>
#include <cstdint>

namespace qel_chords
{
// Settings every voice's envelope for one destination gets unless a part overrides them.
struct EnvelopeRoute
{
    float attack = 0.008f;
    float decay = 0.0f;
    float sustain = 1.0f;
    float release = 0.25f;
    float depth = 0.0f;
    uint8_t invert = 0;
    int32_t mode = -1; // -1 none, 0..3 the macro this destination follows
    float amount = 0.0f;
};

// A modulation part's own envelope settings for one destination.
struct PartEnvelopeRoute
{
    uint8_t enabled = 0;
    float attack = 0.008f;
    float decay = 0.0f;
    float sustain = 1.0f;
    float release = 0.25f;
    float depth = 1.0f;
    int32_t mode = -1;
};

// What the interface reads of the first active voice and the LFOs in one go.
struct SynthMonitorSnapshot
{
    float level[modSlotCount] {};
    int32_t stage[modSlotCount] {};
    float modulation[modSlotCount] {};
    bool triggered[modSlotCount] {};
    float lfoOutput[2] {};
    float lfoPhase[2] {};
    bool hasVoice = false;
};

// The synthesizer: 32 chord voices, a sub-oscillator voice, two LFOs and the modulation
// routing. A plain structure: fixed arrays, no allocation after construction, the
// operations run on the audio thread unless they say otherwise.
struct SynthEngine
{
    static constexpr int voiceCount = 32;
    static constexpr int subBlockSize = 32;
    static constexpr int maxChordNotes = 16;

    SynthVoice voices[voiceCount];
    SynthVoice subVoice;
    // The voices' lane groups, kept over the sub-blocks of one block.
    VoiceLaneStore voiceLanes;
    uint8_t subOscillatorOn = 0;

    // Every note and parameter change from the message thread arrives through this ring.
    SynthCommandRing commands;

    std::atomic<float> masterLevel { 1.0f };
    float masterGain = 1.0f;
    bool gainInitialised = false;
    uint32_t noteStamp = 0;
    std::atomic<int32_t> maxVoices { voiceCount };
    std::atomic<float> tempo { 120.0f };

    // Published for the interface (relaxed atomics, written by the audio thread).
    std::atomic<float> lfoOutputMonitor[2] {};
    std::atomic<float> lfoPhaseMonitor[2] {};
    std::atomic<float> destinationMonitor[modSlotCount] {};
    std::atomic<float> macroMonitor[macroCount] {};
    std::atomic<float> partMonitor[partCount][modSlotCount] {};
    // Written by readVoiceEnvelope for readers on other threads.
    std::atomic<float> voiceEnvelopeLevelMonitor { 0.0f };
    std::atomic<int32_t> voiceEnvelopeStageMonitor { 0 };

    float sampleRate = 48000.0f;
    uint8_t quality = 2;
    uint8_t portamento = 0;
    float previousChord[maxChordNotes] {};
    int32_t previousChordCount = 0;

    // Engine reverb modulation (destinations 16 and 17), computed every block.
    float reverbModulation[2] {};
    // The engine's own reverb, after the voices and before the insert stage; the sound
    // pages keep it off and use the rack's. engineReverbActive mirrors whether it is audible.
    ReverbEffect engineReverb;
    bool engineReverbActive = false;

    InsertOrder insertOrder;
    InsertStage insert;

    // Modulation state
    SynthLfo lfos[2];
    EnvelopeRoute envelopeRoutes[modSlotCount];
    float lfoRoute[modSlotCount][2] {};
    float modOffset[modSlotCount] {};
    uint8_t offsetsActive = 0;
    float macroMatrix[modSlotCount][macroCount] {};
    uint8_t macroMask = 0;
    uint8_t macroActive = 0;
    std::atomic<uint8_t> macroGate[macroCount] {};
    float macroValue[macroCount] {};
    float partOffset[partCount][modSlotCount] {};
    float partLfoRoute[partCount][modSlotCount][2] {};
    uint8_t partActive[partCount] {};
    uint8_t partOverride[partCount] {};
    PartEnvelopeRoute partEnvelopeRoutes[partCount][modSlotCount];
    uint64_t partOverrideMask[voiceCount] {};
    uint8_t pushPending = 0;
    // The values of the last push, for idle voices that were skipped (they take them when
    // they start, as if they had been pushed).
    float lastPushBase[modSlotCount] {};
    float lastPushPart[partCount][modSlotCount] {};

    SynthEngine() noexcept;
    SynthEngine (const SynthEngine&) = delete;
    SynthEngine& operator= (const SynthEngine&) = delete;

    // Lifecycle
    void init() noexcept;
    void setSampleRate (float rate) noexcept;
    void resetVoicesAndModulation() noexcept;
    // Applies what waits in the ring, then silences everything without losing a setting.
    void reset() noexcept;

    // One block: drain the ring, voices, engine reverb, insert stage, soft clip, output
    // gain, copies to the channels beyond the second.
    void render (float** channels, int numChannels, int numSamples) noexcept;

    // Command ring: the producer side (one thread at a time) and the consumer side.
    bool pushCommand (const SynthCommand& command) noexcept { return discardPosts || commands.push (command); }
    // Producer side only: while set, posts are dropped uncounted. For bringing a mirror up to
    // date through its setters with values the audio thread already has.
    bool discardPosts = false;
    void drainCommands() noexcept;
    void processCommand (const SynthCommand& command) noexcept;
    uint32_t getDroppedCommands() const noexcept { return commands.droppedCommands.load (std::memory_order_relaxed); }

    // The commands that carry more than one setting, for a thread that applies them itself
    // through processCommand.
    static SynthCommand makeReleaseAll() noexcept;
    static SynthCommand makeSubOscillator (bool on, float hz) noexcept;
    static SynthCommand makeAmpEnvelope (float attack, float decay, float sustain, float release) noexcept;
    static SynthCommand makeLfo (uint8_t lfo, uint8_t wave, float rate, bool sync, uint8_t division, float depth,
                                 float phaseDegrees, bool retrigger, float fadeSeconds) noexcept;

    // Posting (producer side): each builds one command and pushes it. A single setting goes
    // as the one generic command of its slot; the named posts of single settings are that.
    void postSetting (const SettingSlot& slot, float value) noexcept { pushCommand (settingCommand (slot, value)); }
    void postChordOn (const float* hz, const float* velocities, int count, uint8_t mode, bool legato, bool newPress) noexcept;
    void postReleaseAll() noexcept;
    void postReleaseNear (float hz) noexcept;
    void postAllOsc1Wave (uint8_t wave) noexcept;
    void postQuality (uint8_t quality) noexcept { postSetting (setting_slots::quality, quality); }
    void postSampleRate (float rate) noexcept;
    void postAllOsc1Shape (float shape) noexcept;
    void postPortamento (bool on) noexcept { postSetting (setting_slots::portamento, on); }
    void postGlideTime (float ms) noexcept { postSetting (setting_slots::glideTime, ms); }
    void postGlideProportional (bool on) noexcept { postSetting (setting_slots::glideProportional, on); }
    void postSubOscillator (bool on, float hz) noexcept;
    void postAmpEnvelope (float attack, float decay, float sustain, float release) noexcept;
    void postEnvelope (uint8_t dest, float attack, float decay, float sustain, float release) noexcept;
    void postEnvelopeDepth (uint8_t dest, float depth) noexcept;
    void postEnvelopeInvert (uint8_t dest, bool invert) noexcept;
    void postSlop (float cents) noexcept { postSetting (setting_slots::slop, cents); }
    void postFilterType (uint8_t type) noexcept { postSetting (setting_slots::filterType, type); }
    void postFilterStyle (uint8_t style) noexcept { postSetting (setting_slots::filterStyle, style); }
    void postFilterCutoff (float hz) noexcept { postSetting (setting_slots::filterCutoff, hz); }
    void postFilterResonance (float resonance) noexcept { postSetting (setting_slots::filterResonance, resonance); }
    void postFilterMix (float mix) noexcept { postSetting (setting_slots::filterMix, mix); }
    void postFilterEnabled (bool on) noexcept { postSetting (setting_slots::filterEnabled, on); }
    void postKeyTrack (bool on) noexcept { postSetting (setting_slots::keyTrack, on); }
    void postDistortionStyle (uint8_t style) noexcept { postSetting (setting_slots::distortionStyle, style); }
    void postDistortionDrive (float drive) noexcept { postSetting (setting_slots::distortionDrive, drive); }
    void postDistortionMix (float mix) noexcept { postSetting (setting_slots::distortionMix, mix); }
    void postDistortionLevel (float level) noexcept { postSetting (setting_slots::distortionLevel, level); }
    void postDistortionEnabled (bool on) noexcept { postSetting (setting_slots::distortionEnabled, on); }
    void postFilterFirst (bool filterFirst) noexcept { postSetting (setting_slots::filterFirst, filterFirst); }
    void postOscillator (uint8_t index, uint8_t wave, uint8_t foot, float level, float shape) noexcept;
    void postOscWave (uint8_t index, uint8_t wave) noexcept { postSetting (setting_slots::oscWave (index), wave); }
    void postOscFoot (uint8_t index, uint8_t foot) noexcept { postSetting (setting_slots::oscFoot (index), foot); }
    void postOscLevel (uint8_t index, float level) noexcept { postSetting (setting_slots::oscLevel (index), level); }
    void postOscShape (uint8_t index, float shape) noexcept { postSetting (setting_slots::oscShape (index), shape); }
    void postOsc2Detune (float cents) noexcept { postSetting (setting_slots::osc2Detune, cents); }
    void postLfo (uint8_t lfo, uint8_t wave, float rate, bool sync, uint8_t division, float depth, float phaseDegrees,
                  bool retrigger, float fadeSeconds) noexcept;
    void postLfoRoute (uint8_t lfo, uint8_t dest, bool on) noexcept;
    void postLfoRouteAmount (uint8_t lfo, uint8_t dest, float amount) noexcept;
    void postNoteOn (float hz, float velocity, float pan) noexcept;
    void postReverbParams (bool enabled, float mix, float decay, float size, float preDelay, float damping, float lowCut) noexcept;
    void postInsertOrder (uint8_t a, uint8_t b, uint8_t c) noexcept;
    void postMacroSource (int source, float attack, float decay, float sustain, float release, float depth) noexcept;
    void postMacroRoute (uint8_t dest, int mode, float amount) noexcept;
    void postMacroAmount (int source, uint8_t dest, float amount) noexcept;

    // Voices over one block (or the piece of one): the sub-blocks while modulation is
    // live, the monitors, the sub-oscillator voice and the reverb modulation pair.
    void renderVoices (float* left, float* right, int numSamples) noexcept;

    // Direct operations
    void releaseAllNow() noexcept;
    bool isAnyVoiceActive() const noexcept; // any thread
    SynthVoice* findVoiceNear (float hz, float tolerance) noexcept;
    SynthVoice* findFreeVoice() noexcept;
    SynthVoice* findVoiceToSteal() noexcept;
    void setMaxVoices (int n) noexcept;
    int voiceIndex (const SynthVoice* v) const noexcept { return (int) (v - voices); }
    void applyQuality (uint8_t q) noexcept;

    // Chord start and voice allocation
    void startChord (const ChordOnPayload& chord) noexcept;
    void playChordNow (const float* hz, const float* velocities, int count, uint8_t mode, bool legato, bool newPress) noexcept;
    void applySubOscillator (bool on, float hz) noexcept;
    void setSubOscillatorNow (bool on, float hz) noexcept { applySubOscillator (on, hz); }
    void setPortamento (bool on) noexcept;

    // Filter, distortion and insert order (what their commands change)
    enum FilterMask : uint8_t
    {
        filterTypeBit = 1,
        filterStyleBit = 2,
        filterCutoffBit = 4,
        filterResonanceBit = 8,
        filterMixBit = 16
    };
    enum DistortionFlags : uint8_t
    {
        distStyleBit = 1,
        distDriveBit = 2,
        distMixBit = 4,
        distLevelBit = 8,
        distEnabledBit = 16,
        distEnabledValue = 32
    };
    void setFilter (uint8_t type, uint8_t style, float cutoff, float resonance, float mix, uint8_t mask) noexcept;
    void setFilterEnabled (bool on) noexcept;
    void setDistortion (uint8_t style, float drive, float mix, float level, uint8_t flags) noexcept;
    void setFilterFirst (bool filterFirst) noexcept;
    void setInsertOrder (const uint8_t order[3]) noexcept;
    static bool isValidInsertOrder (const uint8_t order[3]) noexcept;
    void applyInsertOrder() noexcept;

    // Insert and output stages
    void prepareInsertStage (float rate) noexcept;
    void resetInsertStage() noexcept;
    void processInsertStage (float* left, float* right, int count) noexcept;
    static void softClip (float* samples, int count) noexcept;
    static float softClipSample (float x) noexcept;
    void applyMasterGain (float* left, float* right, int count, float target) noexcept;

    // Notes, offsets and parts
    void startNote (float hz, float velocity, float pan, int part, float fadeIn) noexcept;
    void moveNote (float fromHz, float toHz, float velocity, float pan, int part, float fadeIn) noexcept;
    void fadeOutNote (float hz, int part, float seconds) noexcept;
    void setConstantOffsets (const float offsets[modSlotCount]) noexcept;
    void setPartEnvelopeRoute (int part, uint8_t dest, const PartEnvelopeRoute& route) noexcept;
    void setPartOverride (int part, bool on) noexcept;
    void setPartLfoRoute (int part, uint8_t lfo, uint8_t dest, float amount) noexcept;
    void setPartOffsets (int part, const float offsets[modSlotCount]) noexcept;

    // Routing tables (what the envelope, LFO and macro commands change)
    void setAmpEnvelope (float attack, float decay, float sustain, float release) noexcept;
    void setEnvelope (uint8_t dest, float attack, float decay, float sustain, float release) noexcept;
    void setEnvelopeDepth (uint8_t dest, float depth) noexcept;
    void setEnvelopeInvert (uint8_t dest, bool invert) noexcept;
    void setLfo (uint8_t lfo, uint8_t wave, float rate, bool sync, uint8_t division, float depth, float phaseDegrees,
                 bool retrigger, float fadeSeconds) noexcept;
    void setLfoRouteAmount (uint8_t lfo, uint8_t dest, float amount) noexcept;
    void setMacroSource (int source, float attack, float decay, float sustain, float release, float depth) noexcept;
    void setMacroRoute (uint8_t dest, int mode, float amount) noexcept;
    void setMacroAmount (int source, uint8_t dest, float amount) noexcept;

    // Modulation steps
    bool isModulationLive() const noexcept;
    bool needsStereo() const noexcept;
    void gatherMacros() noexcept;
    void updateLfos (int samples) noexcept;
    void pushToVoices (bool zero) noexcept;
    void publishMonitors() noexcept;
    void handOverReverbModulation() noexcept;
    void applyPartModulation (SynthVoice& voice, int part) noexcept;
    void updatePartActivity (int part) noexcept;
    bool isPartRouted (int part, int dest) const noexcept;
    float engineValue (int d) const noexcept;
    float macroSum (int d) const noexcept;
    float partValue (int p, int d) const noexcept;

    // Monitors
    float getPartMonitor (int part, uint8_t dest) const noexcept;
    int countActiveVoices() const noexcept;
    float getLfoMonitor (uint8_t lfo) const noexcept;
    float getLfoPhaseMonitor (uint8_t lfo) const noexcept;
    float getDestinationMonitor (uint8_t dest) const noexcept;
    float getMacroMonitor (int source) const noexcept;
    void readVoiceEnvelope (uint8_t dest, float& level, int& stage) noexcept;
    float getVoiceEnvelopeLevel (uint8_t dest) noexcept;
    int getVoiceEnvelopeStage (uint8_t dest) noexcept;
    bool takeVoiceEnvelopeTrigger (uint8_t dest) noexcept;
    float getVoiceModulation (uint8_t dest) noexcept;
    void readMonitorSnapshot (SynthMonitorSnapshot& snapshot) noexcept;

private:
    SynthVoice* firstActiveVoice() noexcept;
    // Newest active voice: of any part that does not override (part < -1), or of `part`.
    const SynthVoice* newestVoice (int part) const noexcept;
    void applyEnvelopeRoute (SynthVoice& voice, int d) noexcept;
    void applyRouteToVoices (int d) noexcept;
    void reapplyPart (int part) noexcept;
    void recomputeMacroMask() noexcept;
    const float* pushedValuesFor (const SynthVoice& v) const noexcept;
    void refreshIdleVoice (SynthVoice& v) noexcept
    {
        if (v.modStale && ! v.isActive())
            v.pushModulation (pushedValuesFor (v));
    }

    bool partMatches (const SynthVoice& v, int part) const noexcept { return part < 0 || v.part == part; }
};
} // namespace qel_chords

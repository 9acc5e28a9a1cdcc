#pragma once

#include "DistortionStage.h"
#include "EngineMath.h"
#include "FilterStage.h"
#include "GlideState.h"
#include "ModDestination.h"
#include "ParamSmoother.h"
#include "SynthEnvelope.h"
#include "SynthOscillator.h"

#include <atomic>
#include <cstdint>

namespace qel_chords
{
// Envelope settings of one macro source.
struct MacroSource
{
    float attack = 0.008f;
    float decay = 0.0f;
    float sustain = 1.0f;
    float release = 0.25f;
    float depth = 1.0f;
};

struct SynthVoice;

// What a voice settles at the start of a render block (or sub-block) for its per-sample
// loop: the modulation inputs, the pitch and frequency plan, the smoothing and the
// chain's targets. Filled by SynthVoice::prepareBlock, consumed by the lane renderer.
struct VoiceBlock
{
    // The inputs of the audio-rate destinations 1..15 (slot 0 unused): an envelope with its
    // depth plus a linear ramp towards the pushed engine value. Bit d of `live`: the input is
    // running; of `consumed`: the loop takes a value from it every sample.
    static constexpr int inputSlots = 16;
    SynthEnvelope* env[inputSlots] {}; // set when the envelope is running
    float depth[inputSlots] {};
    float ramp[inputSlots] {};
    float step[inputSlots] {};
    uint32_t live = 0;
    uint32_t consumed = 0;
    uint32_t envBits = 0; // bit d: env[d] is set
    bool isLive (int d) const noexcept { return (live >> d) & 1u; }
    bool isConsumed (int d) const noexcept { return (consumed >> d) & 1u; }

    float staticSlop = 1.0f;
    SynthEnvelope* slopEnv = nullptr;
    float slopDepth = 0.0f;
    float slopPush = 0.0f;
    bool slopEnvLive = false;
    bool dynamicSlop = false;
    float kt = 0.0f;
    bool smoothing = false;
    float cutoffOctave = 0.0f, resonanceNow = 0.0f, filterMixNow = 0.0f, driveNow = 0.0f, distMixNow = 0.0f;
    float filterWetTarget = 0.0f, distWetTarget = 0.0f, placementTarget = 0.0f;
    float base = 0.0f;
    float foot1 = 1.0f, foot2 = 1.0f;
    float detuneRatio = 1.0f;
    bool osc2Audible = false;
    bool gliding = false;
    bool perSampleFrequency = false;
    float gateTarget = 0.0f; // the modulation gate's target: a chain destination is live
    float depthAmp = 1.0f;
    bool blendGate = false;
    bool stereo = false;
    bool envelopeSettingsChanged = false; // the macro step set an envelope's times
};

// One note of the synthesizer: two oscillators, pitch with drift, glide and modulation,
// the in-voice filter and distortion, amp and gate envelopes, per-destination envelopes
// and four macro envelopes, and a stereo pan. Audio thread only, except `depth`.
struct SynthVoice
{
    static constexpr float footMultipliers[5] = { 0.25f, 0.5f, 1.0f, 2.0f, 4.0f };
    static constexpr const char* footLabels[5] = { "32'", "16'", "8'", "4'", "2'" };
    static constexpr uint8_t noMacro = 255;

    // Oscillators
    SynthOscillator oscillators[2];
    uint8_t foot[2] = { 2, 2 };
    float level[2] = { 1.0f, 0.0f };
    float smoothedLevel[2] = { 1.0f, 0.0f };
    float osc2Detune = 0.0f;

    // Pitch
    float pitch = 440.0f;
    float noteHz = 0.0f;
    // log2 (noteHz / middle C), kept for the noteHz it was computed from.
    float keyTrackHz = -1.0f, keyTrackOctaves = 0.0f;
    float heldPitch = 0.0f;
    GlideState glide;
    float slopCents = 0.0f;
    float slopRandom = 0.0f;
    uint32_t seed = 0x12345678u;

    // Amplitude
    SynthEnvelope ampEnv;
    SynthEnvelope gateEnv;
    float velocity = 1.0f;
    float smoothedVelocity = 0.0f;
    float smoothingCoefficient = 1.0f / 240.0f;
    float outputGain = 0.15f;
    float attackDuck = 1.0f;
    uint8_t gateOn = 0;
    float holdFadeLevel = 1.0f;
    float holdFadeStep = 0.0f;
    uint8_t fadeToRelease = 0;

    float pan = 0.0f;

    // Filter and distortion
    FilterStage filter;
    DistortionStage distortion;
    float cutoff = 2000.0f;
    float resonance = 5.0f;
    float filterMix = 1.0f;
    uint8_t distStyle = 0;
    float drive = 2.0f;
    float distMix = 1.0f;
    float mixInUse = 1.0f;
    ParamSmoother cutoffSmoother { 10.965784f, 10.965784f, 10.965784f, 1.0f }; // log2 Hz
    ParamSmoother resonanceSmoother { 5.0f, 5.0f, 5.0f, 1.0f };
    ParamSmoother filterMixSmoother { 1.0f, 1.0f, 1.0f, 1.0f };
    ParamSmoother driveSmoother { 2.0f, 2.0f, 2.0f, 1.0f };
    ParamSmoother distMixSmoother { 1.0f, 1.0f, 1.0f, 1.0f };
    ParamSmoother distLevelSmoother { 1.0f, 1.0f, 1.0f, 1.0f };
    uint8_t filterFirst = 0;
    uint8_t filterEnabled = 1;
    uint8_t distEnabled = 1;
    uint8_t filterInVoice = 1;
    uint8_t distInVoice = 1;
    float filterWet = 1.0f, distWet = 1.0f, placementGain = 1.0f;
    float gainStep = 1.0f / 240.0f;
    uint8_t anyPending = 0, typePending = 0, stylePending = 0, orderPending = 0, distStylePending = 0;
    uint8_t pendingType = 0, pendingStyle = 1, pendingFilterFirst = 0, pendingDistStyle = 0;
    float switchLevel = 1.0f;
    float switchStep = 1.0f / 96.0f;
    uint8_t keyTrack = 1;
    float modGate = 0.0f;

    // Modulation (slots indexed by destination; slot 0 unused)
    SynthEnvelope destEnv[modSlotCount];
    // Bit d: destEnv[d] was triggered since the last reset; the others are surely idle
    // (only a note start wakes them), so the block steps need not look at them.
    uint64_t triggeredEnvelopes = 0;
    std::atomic<float> depth[modSlotCount] {};
    float modTarget[modSlotCount] {};
    float modCurrent[modSlotCount] {};
    MacroSource macroSource[macroCount];
    SynthEnvelope macroEnv[macroCount];
    float macroDepth[macroCount] = { 1.0f, 1.0f, 1.0f, 1.0f };
    uint8_t macroMask = 0;
    uint8_t destMode[modSlotCount];
    float destAmount[modSlotCount] {};
    uint8_t macroModulated[macroCount] {};

    // Bookkeeping
    int32_t part = -1;
    uint32_t startStamp = 0;
    uint8_t fresh = 0;
    // Set while the engine skips pushing modulation to this idle voice; it refreshes the
    // values before it starts the voice.
    uint8_t modStale = 0;
    // Set by every render of the active voice; the owner clears it to learn whether the voice
    // has been rendered since (a voice that is not rendered stays frozen where it was).
    uint8_t renderedSinceMark = 0;
    float sampleRate = 48000.0f;
    // Mirrors ampEnv's activity for readers on other threads.
    std::atomic<bool> publishedActive { false };

    SynthVoice() noexcept;
    SynthVoice (const SynthVoice&) = delete;
    SynthVoice& operator= (const SynthVoice&) = delete;

    // Lifecycle
    void setSampleRate (float fs) noexcept;
    void start (float hz, float velocity, bool retrigger, float glideFrom) noexcept;
    void release() noexcept;
    void reset() noexcept;
    void fadeIn (float seconds) noexcept;
    void fadeOutAndRelease (float seconds) noexcept;
    void setOneShotHold (bool on) noexcept { ampEnv.setHoldTime (on ? 0.8f : 0.0f); }
    // The engine calls this for every voice each sub-block; the idle check stays inline so
    // an idle voice costs no call.
    void render (float* left, float* right, int count) noexcept
    {
        if (! ampEnv.isActive() || count <= 0)
        {
            publishedActive.store (ampEnv.isActive(), std::memory_order_relaxed);
            return;
        }
        renderActive (left, right, count);
    }

    // Queries
    bool isActive() const noexcept { return ampEnv.isActive(); }
    bool isReleasing() const noexcept { return fadeToRelease || ampEnv.isReleasing(); }
    bool isSounding() const noexcept { return isActive() && ! isReleasing(); }
    float getPitch() const noexcept { return glide.target; }
    float currentPitch() const noexcept { return glide.gliding ? glide.current : pitch; }
    // The amp level as stealing compares it (inverted envelopes count from the top).
    float ampLevel() const noexcept { return ampEnv.invert ? 1.0f - ampEnv.level : ampEnv.level; }
    SynthEnvelope* envelopeFor (int d) noexcept;
    const SynthEnvelope* envelopeFor (int d) const noexcept;
    float envLevel (int d) const noexcept;
    int envStage (int d) const noexcept;
    bool takeTriggered (int d) noexcept;
    float getDepth (int d) const noexcept;
    float getLevel (int osc) const noexcept { return (osc >= 0 && osc < 2) ? level[osc] : 0.0f; }
    uint8_t getFoot (int osc) const noexcept { return (osc >= 0 && osc < 2) ? foot[osc] : 2; }

    // Parameter setters
    void setWave (int osc, uint8_t wave) noexcept { oscillators[osc == 1 ? 1 : 0].setWave (wave); }
    void setFoot (int osc, uint8_t value) noexcept;
    void setLevel (int osc, float value) noexcept;
    void setShape (int osc, float shape) noexcept { oscillators[osc == 1 ? 1 : 0].setShape (shape); }
    void setOscillator (int osc, uint8_t wave, uint8_t footValue, float levelValue, float shape) noexcept;
    void setOsc2Detune (float cents) noexcept { osc2Detune = finiteOr (cents, 0.0f); } // non-finite counts as 0
    void setAntiAlias (bool on) noexcept;
    void setSlop (float cents) noexcept { slopCents = finiteOr (cents, 0.0f); }
    void setPan (float p) noexcept;
    void setGlideEnabled (bool on) noexcept;
    void setGlideTime (float ms) noexcept;
    void setGlideProportional (bool on) noexcept { glide.setProportional (on); }
    void setAmpAttack (float s) noexcept;
    void setAmpDecay (float s) noexcept;
    void setAmpSustain (float v) noexcept;
    void setAmpRelease (float s) noexcept;
    void setDestEnvelope (int d, float attack, float decay, float sustain, float release) noexcept;
    void setDestDepth (int d, float x) noexcept;
    void setDestInvert (int d, bool on) noexcept;
    void setCutoff (float hz) noexcept;
    void setResonance (float x) noexcept;
    void setFilterMix (float x) noexcept;
    void setDrive (float x) noexcept;
    void setDistMix (float x) noexcept;
    void setDistLevel (float x) noexcept;
    void setFilterType (uint8_t t) noexcept;
    void setFilterStyle (uint8_t s) noexcept;
    void setFilterFirst (bool f) noexcept;
    void setDistStyle (uint8_t s) noexcept;
    void setDestinationMode (int d, int mode, float amount) noexcept;
    void setMacroSource (int i, float attack, float decay, float sustain, float release, float depth) noexcept;
    void setMacroMask (uint8_t mask) noexcept
    {
        if (mask != macroMask) // the engine offers the mask to every voice each sub-block
            changeMacroMask (mask);
    }
    void pushModulation (const float values[modSlotCount]) noexcept;
    // The macro value the engine gathers: the macro envelope's level times its depth.
    float macroValue (int i) const noexcept;

    // The render's two ends around the per-sample loop (which the lane renderer runs for
    // up to four voices at once): the block prologue of an active voice, and the time
    // keeping of the envelopes the loop did not step after it rendered `rendered` samples
    // (`panTaken` of them took a pan value).
    void prepareBlock (float* right, int count, VoiceBlock& block) noexcept;
    void finishBlock (const VoiceBlock& block, int rendered, int panTaken) noexcept;
    // Applies the filter, order and distortion switches waiting for the 2 ms fade-out.
    void applyPendingSwitches() noexcept;
    // Runs the macro modulation and advances the block-rate envelopes by `count` samples;
    // true when it set the times of an envelope that follows a macro.
    bool applyMacroModulation (int count) noexcept;

private:
    void updatePendingFlag() noexcept { anyPending = typePending | stylePending | orderPending | distStylePending; }
    void applyMacroToDestination (int d, const MacroSource& src) noexcept;
    bool isSilent() const noexcept { return ! isActive(); }
    void renderActive (float* left, float* right, int count) noexcept;
    void changeMacroMask (uint8_t mask) noexcept;
};
} // namespace qel_chords

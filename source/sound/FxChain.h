#pragma once

#include "sound/AnalogDelayEffect.h"
#include "sound/ChorusEffect.h"
#include "sound/DigitalDelayEffect.h"
#include "sound/ReverbEffect.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace qel_chords
{
enum FxUnitId : std::uint8_t
{
    FxReverb = 0,
    FxDigitalDelay = 1,
    FxAnalogDelay = 2,
    FxChorus = 3
};

constexpr int fxUnitCount = 4;

struct ReverbParams
{
    bool enabled = true;
    float mix = 0.25f, decay = 2.5f, size = 0.6f, preDelay = 20.0f, damping = 7000.0f, lowCut = 120.0f;
};

struct DigitalDelayParams
{
    bool enabled = true;
    float time = 0.375f;
    bool sync = false;
    std::int32_t division = 4;
    float feedback = 0.5f, tone = 5000.0f, mix = 0.35f;
    bool pingPong = true;
};

struct AnalogDelayParams
{
    bool enabled = true;
    float time = 0.28f, feedback = 0.6f, warmth = 0.55f, wobble = 0.35f, mix = 0.4f;
    bool freeze = false;
};

struct ChorusParams
{
    bool enabled = true;
    float rate = 0.8f, depth = 0.0025f;
    std::int32_t voices = 3;
    float width = 0.8f, mix = 0.5f;
};

// Order word: bits 0-2 the count (0..4), the unit id at position k in bits 4+2k and 5+2k.
std::uint32_t packFxOrder (const std::uint8_t* ids, int count) noexcept;
// Writes up to 4 ids; returns the count (a count above 4 reads as 4).
int unpackFxOrder (std::uint32_t word, std::uint8_t* ids) noexcept;

// The effects rack: the four units in a user-chosen order. The message thread hands over
// parameters through atomic slots with a change counter per unit and the order as one
// packed word; the audio thread applies them at the start of each block. Reordering
// audible units dips the rack to silence over 6 ms and back; a removed unit fades out over
// its own 30 ms ramp. Keeps a scope of its mono input and publishes the chorus LFO phase.
struct FxChain
{
    struct Units
    {
        ReverbEffect reverb;
        DigitalDelayEffect digitalDelay;
        AnalogDelayEffect analogDelay;
        ChorusEffect chorus;
    };

    static constexpr int slotCount = 33;
    static constexpr int tempoSlot = 32;
    static constexpr int scopeSize = 2048;
    static constexpr int maxFadeChunk = 256;

    FxChain();
    FxChain (const FxChain&) = delete;
    FxChain& operator= (const FxChain&) = delete;

    std::unique_ptr<Units> units;
    ReverbEffect* reverb = nullptr;
    DigitalDelayEffect* digitalDelay = nullptr;
    AnalogDelayEffect* analogDelay = nullptr;
    ChorusEffect* chorus = nullptr;

    float sampleRate = 48000.0f;
    std::atomic<std::uint32_t> order { 1 };
    std::atomic<std::uint32_t> changeCounters[fxUnitCount] {};
    std::atomic<float> slots[slotCount] {};
    std::uint32_t seenCounters[fxUnitCount] {};
    std::int32_t appliedOrder = -1;
    float appliedTempo = 0.0f;
    bool switchedOn[fxUnitCount] {};
    bool inOrder[fxUnitCount] {};
    std::uint8_t active[fxUnitCount] {};
    std::int32_t activeCount = 0;
    std::uint8_t pending[fxUnitCount] {};
    std::int32_t pendingCount = -1;
    float fadeGain = 1.0f;
    float fadeStep = 0.0f;
    bool fading = false;
    bool delaySync = false;
    std::int32_t delayDivision = 4;
    float delayFreeTime = 0.375f;
    std::atomic<float> scope[scopeSize] {};
    std::atomic<std::int32_t> scopeWrite { 0 };
    std::atomic<float> chorusPhase { 0.0f };

    // Message thread.
    void setReverbParams (const ReverbParams& p) noexcept;
    void setDigitalDelayParams (const DigitalDelayParams& p) noexcept;
    void setAnalogDelayParams (const AnalogDelayParams& p) noexcept;
    void setChorusParams (const ChorusParams& p) noexcept;
    // Ids below 4, each once, in the given order; null or 0 gives the empty rack.
    void setOrder (const std::uint8_t* ids, int count) noexcept;
    void setTempo (float bpm) noexcept;
    // The newest min(n, 2048) input samples, oldest first; returns their largest magnitude.
    float readScope (float* dst, int n) const noexcept;

    // Audio thread, or while no render runs.
    void prepare (float newSampleRate) noexcept;
    // In place; right is null for mono.
    void process (float* left, float* right, int numSamples) noexcept;

    bool isAudible (int unit) const noexcept;
    void setUnitEnabled (int unit, bool on) noexcept;
    void resetUnit (int unit) noexcept;
    void processUnit (int unit, float* left, float* right, int numSamples) noexcept;

private:
    void storeSlot (int index, float value) noexcept { slots[index].store (value, std::memory_order_relaxed); }
    float slot (int index) const noexcept { return slots[index].load (std::memory_order_relaxed); }
    void countChange (int unit) noexcept { changeCounters[unit].fetch_add (1, std::memory_order_seq_cst); }

    void applyParams (bool force) noexcept;
    void syncEnabled() noexcept;
    void resetAll() noexcept;
    void changeOrder (const std::uint8_t* ids, int len) noexcept;
    void commit (const std::uint8_t* ids, int len, bool afterFade) noexcept;
    bool isActive (int unit) const noexcept;
};
} // namespace qel_chords

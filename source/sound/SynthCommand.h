#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace qel_chords
{
// What one command asks of the audio thread. The numbers are part of the ring's contract.
enum SynthOpcode : uint8_t
{
    opChordOn = 0,
    opReleaseAll = 1,
    opReleaseNear = 2,
    opAllOsc1Wave = 3,
    opQuality = 4,
    opSampleRate = 5,
    opAllOsc1Shape = 6,
    opPortamento = 7,
    opGlideTime = 8,
    opGlideProportional = 9,
    opSubOscillator = 10,
    opAmpEnvelope = 11,
    opEnvelope = 12,
    opEnvelopeDepth = 13,
    opEnvelopeInvert = 14,
    opSlop = 15,
    opFilter = 16,
    opFilterEnabled = 17,
    opKeyTrack = 18,
    opDistortion = 19,
    opFilterFirst = 20,
    opOscillator = 21,
    opOsc2Detune = 22,
    opLfo = 23,
    opLfoRoute = 24,
    opNoteOn = 25,
    opEngineReverb = 26,
    opSetInsertOrder = 27,
    opSetMacroSource = 28,
    opSetMacroRoute = 29,
    opSetMacroAmount = 30,
    opcodeCount = 31
};

// The body of a chord-on: up to 16 pitches with velocities, in the caller's order.
struct ChordOnPayload
{
    float hz[16] {};
    float velocity[16] {};
    int32_t count = 0;
    uint8_t mode = 0; // 0 "Toggle", 1 "One Shot", 2 "Hold"
    bool legato = false;
    bool newPress = false;
};

struct FloatPayload
{
    float value;
};
struct BoolPayload
{
    bool value;
};
struct BytePayload
{
    uint8_t value;
};
struct SubOscillatorPayload
{
    bool on;
    float hz;
};
struct EnvelopePayload
{
    uint8_t dest;
    float attack, decay, sustain, release;
};
struct EnvelopeDepthPayload
{
    uint8_t dest;
    float depth;
};
struct EnvelopeInvertPayload
{
    uint8_t dest;
    bool invert;
};
struct FilterPayload
{
    uint8_t type, style;
    float cutoff, resonance, mix;
    uint8_t mask;
};
struct DistortionPayload
{
    uint8_t style;
    float drive, mix, level;
    uint8_t flags;
};
struct OscillatorPayload
{
    uint8_t index, wave, foot;
    float level, shape;
    uint8_t mask;
};
struct LfoPayload
{
    uint8_t lfo, wave;
    float rate;
    bool sync;
    uint8_t division;
    float depth, phase;
    bool retrigger;
    float fade;
};
struct LfoRoutePayload
{
    uint8_t lfo, dest;
    float amount;
};
struct NoteOnPayload
{
    float hz, velocity, pan;
};
struct ReverbPayload
{
    bool enabled;
    float mix, decay, size, preDelay, damping, lowCut;
};
struct InsertOrderPayload
{
    uint8_t order[3];
};
struct MacroSourcePayload
{
    int32_t source;
    float attack, decay, sustain, release, depth;
};
struct MacroRoutePayload
{
    uint8_t dest;
    int32_t mode;
    float amount;
};
struct MacroAmountPayload
{
    int32_t source;
    uint8_t dest;
    float amount;
};

// One fixed-size message from the message thread to the audio thread. Plain values only:
// nothing in it points anywhere, so a copy is the whole command.
struct alignas (64) SynthCommand
{
    union Payload
    {
        Payload() noexcept { std::memset (static_cast<void*> (this), 0, sizeof (*this)); }

        ChordOnPayload chordOn;
        FloatPayload real; // ReleaseNear, SampleRate, AllOsc1Shape, GlideTime, Slop, Osc2Detune
        BoolPayload flag;  // Portamento, GlideProportional, FilterEnabled, KeyTrack, FilterFirst
        BytePayload byte;  // AllOsc1Wave, Quality
        SubOscillatorPayload subOscillator;
        EnvelopePayload envelope; // AmpEnvelope (dest unused), Envelope
        EnvelopeDepthPayload envelopeDepth;
        EnvelopeInvertPayload envelopeInvert;
        FilterPayload filter;
        DistortionPayload distortion;
        OscillatorPayload oscillator;
        LfoPayload lfo;
        LfoRoutePayload lfoRoute;
        NoteOnPayload noteOn;
        ReverbPayload reverb;
        InsertOrderPayload insertOrder;
        MacroSourcePayload macroSource;
        MacroRoutePayload macroRoute;
        MacroAmountPayload macroAmount;
    };

    uint8_t opcode = opReleaseAll;
    Payload payload;

    SynthCommand() noexcept = default;
    explicit SynthCommand (SynthOpcode op) noexcept : opcode (op) {}
};

static_assert (sizeof (SynthCommand) % 64 == 0);
static_assert (std::is_trivially_copyable_v<SynthCommand>);
} // namespace qel_chords

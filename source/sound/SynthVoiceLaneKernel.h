// The voices' per-sample loop in SIMD lanes, written once for every lane family. A file
// that includes this defines QEL_LANE_FAMILY (the namespace of the family's types and
// helpers: simd, four SSE2 lanes, or simd8, eight AVX2 lanes) and QEL_LANE_KERNEL (the
// namespace this kernel is built into) and has included SynthVoice.h and the family's header.
//
// The state a voice's loop touches is gathered into structure-of-arrays form at the start
// of a block and stored back at its end; each stage below follows its scalar counterpart
// (SynthVoice's render, SynthEnvelope, SynthOscillator, GlideState, ParamSmoother,
// FilterStage, DistortionStage) operation for operation, with every branch taken per lane
// through masks, and skips what stands still over a run of samples (what it would do changes
// nothing). The rare steps that reach beyond the loop (a pending switch applied, the release
// at the end of a hold fade, the reset after a non-finite sample) run on the voice itself
// between two samples.

namespace qel_chords::QEL_LANE_KERNEL
{
namespace V = ::qel_chords::QEL_LANE_FAMILY;
using F = V::F;
using I = V::I;
using M = V::M;
using D = V::D;
using MD = V::MD;
// The lane count sizes the arrays below and bounds the per-lane loops. Since the lane structs hold
// nothing but arrays of W elements and start on a 32-byte boundary, a 4-byte array starts at a
// multiple of 4 * W bytes: 16 with four lanes, 32 with eight. A lone scalar put between the arrays
// would shift the ones behind it.
constexpr int W = V::width;

// ---------------------------------------------------------------------------------------------
// Lane storage

struct alignas (32) EnvLanes
{
    // dt is the length of one sample in seconds, derived when a lane is gathered. The rest of this
    // row are settings that the loop reads and does not write, so they have no way back to the
    // voice.
    float dt[W], attack[W], decay[W], sustain[W], releaseTime[W], holdTime[W], sustainCoefficient[W];
    // Kept as -1 or 0 so that ldm() can turn it straight into a lane mask. The stage below is a
    // plain number instead and is compared with the stage constants.
    int32_t invert[W];
    int32_t stage[W];
    // The progress values run from 0 to 1 and grow by dt divided by the stage's time, so a time
    // changed midway alters the speed and not the position. An attack of 0.008 s at 48000 Hz adds
    // 1/384 per sample.
    float holdElapsed[W], releaseElapsed[W], attackProgress[W], decayProgress[W], releaseProgress[W];
    float sustainSmoothed[W], releaseStartLevel[W], fadeElapsed[W], fadeStartLevel[W], level[W];
};

struct alignas (32) OscLanes
{
    // phase and increment are measured in cycles and cycles per sample. shapeCurrent is the
    // smoothed shape without modulation; shapeUsed is what the last sample was really made with,
    // offset and clamping included.
    float invSR[W], shapeTarget[W], crossfadeStep[W], shapeCoefficient[W];
    // srPositive has no field of its own on the voice: it records whether the sample rate is above
    // 0, and oscillatorSetFrequency() forces the increment to 0 where it is not.
    int32_t srPositive[W], wave[W], previousWave[W], antiAlias[W];
    float phase[W], increment[W], frequency[W], shapeCurrent[W], shapeUsed[W], crossfade[W];
    int32_t started[W];
};

struct alignas (32) SmootherLanes
{
    // Two one-pole stages in series: stage1 chases the target and output chases stage1. Both must
    // sit on the target before a lane counts as settled.
    float target[W], coefficient[W], stage1[W], output[W];
};

struct alignas (32) FilterLanes
{
    // low and high are the cutoff limits for the filter's target type, worked out at gathering
    // time. A type change therefore needs the lane gathered again, as handleEvents() does after a
    // switch.
    float invSR[W], cutoffCoef[W], resonanceCoef[W], crossfadeStep[W], low[W], high[W];
    int32_t type[W], style[W];
    // The filter runs in double although its settings are float. s1a and s1b are the state of the
    // first section, s2a and s2b that of the second, which only two-stage styles and fades out of
    // them step.
    double outLow[W], outBand[W], outHigh[W], s1a[W], s1b[W], s2a[W], s2b[W];
    // gCutoff and kResonance remember the smoothed values for which the cached coefficients were
    // computed. filterProcess() compares against them to decide on a recomputation, so they must
    // travel together with gNum, gDen, kCache and a1 to a3.
    float cutoffTarget[W], cutoffSmoothed[W], resonanceTarget[W], resonanceSmoothed[W], crossfade[W], gCutoff[W], kResonance[W];
    int32_t primed[W], currentType[W], currentStyle[W], previousType[W], previousStyle[W];
    // The tangent of the cutoff is kept as numerator and denominator, which lets filterProcess()
    // form a1, a2 and a3 with one shared division.
    double gNum[W], gDen[W], kCache[W], a1[W], a2[W], a3[W];
};

struct alignas (32) DistLanes
{
    // The memories of the styles lie side by side. heldSample, noiseState and holdCounter serve
    // the bit crusher; overdrivePrevious, the dc fields and the tone fields serve overdrive; the
    // clippers and the foldback keep no state between samples.
    float sampleRate[W], smoothingCoef[W], crossfadeStep[W];
    int32_t holdLength[W];
    float heldSample[W];
    int32_t noiseState[W], holdCounter[W];
    float overdrivePrevious[W], dcInput[W], dcOutput[W], toneState[W], toneCoef[W], toneDrive[W];
    float driveSmoothed[W], mixSmoothed[W], levelSmoothed[W];
    int32_t primed[W], currentStyle[W], previousStyle[W];
    float crossfade[W];
    int32_t style[W];
    float driveTarget[W], mixTarget[W], levelTarget[W];
};

struct alignas (32) InputLanes
{
    // ramp moves by step before it is used, so the first sample already sees ramp + step. The
    // moving ramp stays in the lanes: finishBlock() is handed the block as planned plus the sample
    // counts.
    float depth[W], ramp[W], step[W];
    int32_t hasEnv[W], consumed[W];
};

// Envelope slots: the gate, the amp envelope and the destination envelopes 2..15.
constexpr int gateSlot = 0, ampSlot = 1;
// Smoother slots.
enum SmootherSlot : int
{
    // The order must match the pointer arrays in transferLoopFields() and
    // transferBoundaryFields(), which index the lanes by these numbers. A new smoother goes before
    // smootherSlots and into both arrays.
    cutoffSlot,
    resonanceSlot,
    filterMixSlot,
    driveSlot,
    distMixSlot,
    distLevelSlot,
    smootherSlots
};

struct alignas (32) LaneGroup
{
    // The voices' own fields
    float velocity[W], smoothingCoefficient[W], level0[W], level1[W], outputGain[W], pan[W], gainStep[W], switchStep[W];
    float smoothedVelocity[W], smoothedLevel0[W], smoothedLevel1[W], pitch[W], modGate[W], mixInUse[W];
    float filterWet[W], distWet[W], placementGain[W], attackDuck[W], switchLevel[W], holdFadeLevel[W], holdFadeStep[W];
    // Three of these are masks of -1 or 0. distStyle is the exception, a plain number that the
    // style modulation does arithmetic with.
    int32_t anyPending[W], filterFirst[W], distStyle[W], fadeToRelease[W];
    float slopRandom[W], slopCents[W], osc2Detune[W];
    int32_t glideGliding[W], glideCounter[W], glideLength[W];
    float glideFrom[W], glideTarget[W], glideCurrent[W];
    OscLanes osc[2];
    SmootherLanes smoothers[smootherSlots]; // the cutoff in log2 Hz
    FilterLanes filter;
    DistLanes dist;
    // Indexed by envelope slot, not by type: 0 is the gate, 1 the amp envelope, and from 2 on the
    // slot equals the destination number. envelopeInSlot() holds the same mapping for the voice.
    EnvLanes env[16];

    // The block plan (VoiceBlock)
    InputLanes input[16];
    float staticSlop[W], slopDepth[W], slopPush[W];
    int32_t slopEnvLive[W], dynamicSlop[W];
    float kt[W];
    int32_t smoothing[W];
    // The block supplies the starting values. While some lane is smoothing, the loop overwrites
    // all five rows every sample in all lanes, with kt added to the cutoff row. The results are
    // not written back to the VoiceBlock.
    float cutoffOctave[W], resonanceNow[W], filterMixNow[W], driveNow[W], distMixNow[W];
    float filterWetTarget[W], distWetTarget[W], placementTarget[W];
    float base[W], foot1[W], foot2[W], detuneRatio[W];
    int32_t osc2Audible[W], gliding[W], perSampleFrequency[W];
    float gateTarget[W], depthAmp[W];
    int32_t blendGate[W];
};

// Taking the array by reference to its full size means a wrong-sized array does not compile, and
// the element type alone picks the vector type.
inline F ld (const float (&a)[W]) noexcept { return F::load (a); }
inline I ld (const int32_t (&a)[W]) noexcept { return I::load (a); }
inline D ld (const double (&a)[W]) noexcept { return D::load (a); }
// For rows that hold -1 or 0. A row with plain numbers, such as a stage or a style, would not give
// a usable mask.
inline M ldm (const int32_t (&a)[W]) noexcept { return M::fromInt (I::load (a).v); }
inline void st (float (&a)[W], F v) noexcept { v.store (a); }
inline void st (int32_t (&a)[W], I v) noexcept { v.store (a); }
inline void st (double (&a)[W], D v) noexcept { v.store (a); }
inline void stm (int32_t (&a)[W], M m) noexcept { I (m.i()).store (a); }

// A write that touches only the lanes in `run` when the stage runs for some lanes only.
template <bool Masked, typename Array, typename Value>
inline void put (Array& a, Value v, M run) noexcept
{
    // Unmasked, `run` is ignored and every lane is written. That form fits when `run` covers all
    // lanes, or when the lanes outside it are unused ones whose contents are not stored back.
    if constexpr (Masked)
        st (a, select (run, v, ld (a)));
    else
        st (a, v);
}
template <bool Masked>
inline void putm (int32_t (&a)[W], M v, M run) noexcept
{
    // Takes the new flag inside `run` and keeps the old one outside. V::andNot (a, b) reads as "a
    // without b" here and in the rest of the kernel, so swapping its arguments turns the selection
    // around.
    if constexpr (Masked)
        stm (a, (run & v) | V::andNot (ldm (a), run));
    else
        stm (a, v);
}

// Ladder and precision send the signal through a second filter section; the other styles use one.
// The choice decides which section is stepped, which outputs are read and whether state is copied
// on a style change.
inline M isTwoStage (I s) noexcept { return (s == I (FilterStage::ladder)) | (s == I (FilterStage::precision)); }

// ---------------------------------------------------------------------------------------------
// Gathering and storing back

template <bool Load>
struct Transfer
{
    // The lane the voice occupies. The direction is fixed at compile time, so one list of fields
    // serves both gathering and storing back and the two cannot drift apart.
    int l;

    void operator() (float& f, float (&a)[W]) const noexcept
    {
        if constexpr (Load)
            a[l] = f;
        else
            f = a[l];
    }
    void operator() (double& f, double (&a)[W]) const noexcept
    {
        if constexpr (Load)
            a[l] = f;
        else
            f = a[l];
    }
    void operator() (int32_t& f, int32_t (&a)[W]) const noexcept
    {
        if constexpr (Load)
            a[l] = f;
        else
            f = a[l];
    }
    // The cast keeps the 32 bits as they are, so a value above the signed range returns unchanged
    // when it is stored.
    void operator() (uint32_t& f, int32_t (&a)[W]) const noexcept
    {
        if constexpr (Load)
            a[l] = (int32_t) f;
        else
            f = (uint32_t) a[l];
    }
    // Widened to 32 bits so that it can be compared in integer lanes. On the way back it is cut to
    // 8 bits, so the loop must keep such a value within 0 to 255.
    void operator() (uint8_t& f, int32_t (&a)[W]) const noexcept
    {
        if constexpr (Load)
            a[l] = f;
        else
            f = (uint8_t) a[l];
    }
    template <typename T>
    void flag (T& f, int32_t (&a)[W]) const noexcept
    {
        // A non-zero value becomes -1 in the lane and comes back as 1, so a field moved this way
        // must carry no more than on or off.
        if constexpr (Load)
            a[l] = f ? -1 : 0;
        else
            f = (T) (a[l] != 0 ? 1 : 0);
    }
    // Fields the loop only reads: gathered, never stored back.
    template <typename T, typename A>
    void in (T& f, A& a) const noexcept
    {
        // When storing, this compiles to nothing. A setting that was changed on the voice after
        // gathering is therefore not overwritten with the lane's older copy.
        if constexpr (Load)
            (*this) (f, a);
    }
    template <typename T>
    void inFlag (T& f, int32_t (&a)[W]) const noexcept
    {
        if constexpr (Load)
            flag (f, a);
    }
};

// Kept apart from the running state so that resumeGroup() can refresh the times and levels of an
// envelope without setting back its stage or progress.
template <bool Load>
void transferEnvelopeSettings (const Transfer<Load>& t, SynthEnvelope& e, EnvLanes& g) noexcept
{
    if constexpr (Load)
        g.dt[t.l] = 1.0f / e.sampleRate;
    t.in (e.attack, g.attack);
    t.in (e.decay, g.decay);
    t.in (e.sustain, g.sustain);
    t.in (e.releaseTime, g.releaseTime);
    t.in (e.holdTime, g.holdTime);
    t.in (e.sustainCoefficient, g.sustainCoefficient);
    t.inFlag (e.invert, g.invert);
}

template <bool Load>
void transferEnvelope (const Transfer<Load>& t, SynthEnvelope& e, EnvLanes& g) noexcept
{
    transferEnvelopeSettings (t, e, g);
    // From here on the fields move both ways. A stored envelope is complete only with all of them:
    // the stage alone says nothing of how far the attack, decay or release has come.
    t (e.stage, g.stage);
    t (e.holdElapsed, g.holdElapsed);
    t (e.releaseElapsed, g.releaseElapsed);
    t (e.attackProgress, g.attackProgress);
    t (e.decayProgress, g.decayProgress);
    t (e.releaseProgress, g.releaseProgress);
    t (e.sustainSmoothed, g.sustainSmoothed);
    t (e.releaseStartLevel, g.releaseStartLevel);
    t (e.fadeElapsed, g.fadeElapsed);
    t (e.fadeStartLevel, g.fadeStartLevel);
    t (e.level, g.level);
}

template <bool Load>
void transferOscillator (const Transfer<Load>& t, SynthOscillator& o, OscLanes& g) noexcept
{
    // Derived on gathering, with nothing to store back.
    if constexpr (Load)
        g.srPositive[t.l] = o.sampleRate > 0.0f ? -1 : 0;
    t.in (o.inverseSampleRate, g.invSR);
    t.in (o.shapeTarget, g.shapeTarget);
    t.in (o.crossfadeStep, g.crossfadeStep);
    t.in (o.shapeCoefficient, g.shapeCoefficient);
    // The loop reads both waves but does not start a wave change; it only runs down the crossfade
    // between them. The waves can therefore stay fixed for a whole run.
    t.in (o.wave, g.wave);
    t.in (o.previousWave, g.previousWave);
    t.inFlag (o.antiAlias, g.antiAlias);
    t (o.phase, g.phase);
    t (o.shapeCurrent, g.shapeCurrent);
    t (o.shapeUsed, g.shapeUsed);
    t (o.crossfade, g.crossfade);
    t.flag (o.started, g.started);
}

// The frequency the block prologue sets.
template <bool Load>
void transferOscillatorBoundary (const Transfer<Load>& t, SynthOscillator& o, OscLanes& g) noexcept
{
    // Either side may set these: the block prologue, or the loop itself when the lane asks for a
    // frequency per sample. They therefore go both ways at each sub-block boundary.
    t (o.increment, g.increment);
    t (o.frequency, g.frequency);
}

// The smoothers' state is read by the block prologue (whether they have settled, their outputs).
template <bool Load>
void transferSmoother (const Transfer<Load>& t, ParamSmoother& s, SmootherLanes& g) noexcept
{
    t (s.stage1, g.stage1);
    t (s.output, g.output);
}

template <bool Load>
void transferSmootherSettings (const Transfer<Load>& t, ParamSmoother& s, SmootherLanes& g) noexcept
{
    t.in (s.target, g.target);
    t.in (s.coefficient, g.coefficient);
}

template <bool Load>
void transferFilter (const Transfer<Load>& t, FilterStage& f, FilterLanes& g) noexcept
{
    // The limits depend on the type the filter is heading for. At 48000 Hz they are 20 to 21600 Hz
    // by default, 40 to 19200 Hz for band-pass and 60 to 16800 Hz for high-pass.
    if constexpr (Load)
    {
        // setCutoff's range for the target type.
        float low = 20.0f, high = 0.45f * f.sampleRate;
        if (f.type == FilterStage::bandPass)
            low = 40.0f, high = 0.40f * f.sampleRate;
        else if (f.type == FilterStage::highPass)
            low = 60.0f, high = 0.35f * f.sampleRate;
        g.low[t.l] = low;
        // At a very low sample rate the upper limit could fall below the lower one. Raising it to
        // `low` keeps the range valid for the clamp in filterSetCutoff().
        g.high[t.l] = maxf (high, low);
    }
    t.in (f.inverseSampleRate, g.invSR);
    t.in (f.cutoffCoef, g.cutoffCoef);
    t.in (f.resonanceCoef, g.resonanceCoef);
    t.in (f.crossfadeStep, g.crossfadeStep);
    t.in (f.type, g.type);
    t.in (f.style, g.style);
    t (f.outLow, g.outLow);
    t (f.outBand, g.outBand);
    t (f.outHigh, g.outHigh);
    t (f.stage1State1, g.s1a);
    t (f.stage1State2, g.s1b);
    t (f.stage2State1, g.s2a);
    t (f.stage2State2, g.s2b);
    t (f.crossfade, g.crossfade);
    // The cached coefficients move along with the values they were computed from. Without them a
    // gathered lane could look up to date while it filtered with another cutoff.
    t (f.gCutoff, g.gCutoff);
    t (f.kResonance, g.kResonance);
    t (f.currentType, g.currentType);
    t (f.currentStyle, g.currentStyle);
    t (f.previousType, g.previousType);
    t (f.previousStyle, g.previousStyle);
    t (f.gNum, g.gNum);
    t (f.gDen, g.gDen);
    t (f.kCache, g.kCache);
    t (f.a1Cache, g.a1);
    t (f.a2Cache, g.a2);
    t (f.a3Cache, g.a3);
}

// The cutoff and resonance the block prologue sets (and, before the first sample, smooths).
template <bool Load>
void transferFilterBoundary (const Transfer<Load>& t, FilterStage& f, FilterLanes& g) noexcept
{
    t (f.cutoffTarget, g.cutoffTarget);
    t (f.cutoffSmoothed, g.cutoffSmoothed);
    t (f.resonanceTarget, g.resonanceTarget);
    t (f.resonanceSmoothed, g.resonanceSmoothed);
    // While a stage is not yet primed, its setters write the smoothed value as well as the target,
    // so the first sample starts at the set value instead of gliding there from an old one.
    t.flag (f.primed, g.primed);
}

template <bool Load>
void transferDistortion (const Transfer<Load>& t, DistortionStage& d, DistLanes& g) noexcept
{
    t.in (d.sampleRate, g.sampleRate);
    t.in (d.smoothingCoef, g.smoothingCoef);
    t.in (d.crossfadeStep, g.crossfadeStep);
    t.in (d.holdLength, g.holdLength);
    t (d.heldSample, g.heldSample);
    t (d.noiseState, g.noiseState);
    t (d.holdCounter, g.holdCounter);
    t (d.overdrivePrevious, g.overdrivePrevious);
    t (d.dcInput, g.dcInput);
    t (d.dcOutput, g.dcOutput);
    t (d.toneState, g.toneState);
    t (d.toneCoef, g.toneCoef);
    t (d.toneDrive, g.toneDrive);
    // The style being heard and the one being faded out belong to the loop. The requested style is
    // in transferDistortionBoundary(), since the prologue may set it too.
    t (d.currentStyle, g.currentStyle);
    t (d.previousStyle, g.previousStyle);
    t (d.crossfade, g.crossfade);
}

// Drive, mix, level and style as the block prologue sets them.
template <bool Load>
void transferDistortionBoundary (const Transfer<Load>& t, DistortionStage& d, DistLanes& g) noexcept
{
    t (d.driveSmoothed, g.driveSmoothed);
    t (d.mixSmoothed, g.mixSmoothed);
    t (d.levelSmoothed, g.levelSmoothed);
    t.flag (d.primed, g.primed);
    // Moved both ways because the style modulation in the loop writes this field, not just the
    // prologue.
    t (d.style, g.style);
    t (d.driveTarget, g.driveTarget);
    t (d.mixTarget, g.mixTarget);
    t (d.levelTarget, g.levelTarget);
}

SynthEnvelope& envelopeInSlot (SynthVoice& v, int slot) noexcept
{
    // Slots 0 and 1 stand for the gate and amp envelopes, so destEnv[0] and destEnv[1] cannot be
    // reached through a slot number.
    return slot == gateSlot ? v.gateEnv : (slot == ampSlot ? v.ampEnv : v.destEnv[slot]);
}

// The stages a group's loop touches (a stage no lane uses is neither gathered nor stored).
enum GroupPart : unsigned
{
    // The flags are combined over all voices of a group: a stage that one voice needs is gathered
    // and stored for each of them.
    secondOscillatorPart = 1,
    smootherPart = 2,
    filterPart = 4,
    distortionPart = 8,
};

// The fields only the loop touches between the start and the end of a stretch of
// sub-blocks (set before it, by commands and note starts, or inside it by the loop).
template <bool Load>
void transferLoopFields (SynthVoice& v, LaneGroup& g, int l, unsigned parts) noexcept
{
    const Transfer<Load> t { l };
    t.in (v.velocity, g.velocity);
    t.in (v.smoothingCoefficient, g.smoothingCoefficient);
    t.in (v.level[0], g.level0);
    t.in (v.level[1], g.level1);
    t.in (v.outputGain, g.outputGain);
    t.in (v.pan, g.pan);
    t.in (v.gainStep, g.gainStep);
    t.in (v.switchStep, g.switchStep);
    // Reduced to a mask here. Which switches are pending, and to what, stays on the voice, where
    // applyPendingSwitches() deals with it.
    t.inFlag (v.anyPending, g.anyPending);
    t.inFlag (v.filterFirst, g.filterFirst);
    t.in (v.distStyle, g.distStyle);
    t.in (v.slopRandom, g.slopRandom);
    t.in (v.slopCents, g.slopCents);
    t.in (v.osc2Detune, g.osc2Detune);
    t (v.smoothedVelocity, g.smoothedVelocity);
    t (v.smoothedLevel[0], g.smoothedLevel0);
    t (v.modGate, g.modGate);
    t (v.filterWet, g.filterWet);
    t (v.distWet, g.distWet);
    t (v.placementGain, g.placementGain);
    t (v.switchLevel, g.switchLevel);
    t (v.holdFadeLevel, g.holdFadeLevel);
    t (v.holdFadeStep, g.holdFadeStep);
    // The glide is split between two functions. Its counter and current value matter to the loop
    // alone, while the gliding flag and the pitch are exchanged at the sub-block boundaries.
    t (v.glide.counter, g.glideCounter);
    t.in (v.glide.length, g.glideLength);
    t.in (v.glide.from, g.glideFrom);
    t.in (v.glide.target, g.glideTarget);
    t (v.glide.current, g.glideCurrent);
    transferOscillator (t, v.oscillators[0], g.osc[0]);
    if (parts & secondOscillatorPart)
        transferOscillator (t, v.oscillators[1], g.osc[1]);
    if (parts & smootherPart)
    {
        // Listed in the order of SmootherSlot; the index into this array is the slot number in the
        // lanes.
        ParamSmoother* smoothers[smootherSlots] = { &v.cutoffSmoother, &v.resonanceSmoother, &v.filterMixSmoother,
                                                    &v.driveSmoother, &v.distMixSmoother, &v.distLevelSmoother };
        for (int s = 0; s < smootherSlots; ++s)
            transferSmootherSettings (t, *smoothers[s], g.smoothers[s]);
    }
    if (parts & filterPart)
        transferFilter (t, v.filter, g.filter);
    if (parts & distortionPart)
        transferDistortion (t, v.distortion, g.dist);
}

// The fields the voice's block prologue and epilogue (and the engine between sub-blocks)
// read or write, but for the envelopes: synced at every sub-block boundary while a group is
// kept.
template <bool Load>
void transferBoundaryFields (SynthVoice& v, LaneGroup& g, int l, unsigned parts) noexcept
{
    const Transfer<Load> t { l };
    t (v.smoothedLevel[1], g.smoothedLevel1);
    t (v.pitch, g.pitch);
    t (v.mixInUse, g.mixInUse);
    t (v.attackDuck, g.attackDuck);
    // The loop clears this when a hold fade reaches zero. isReleasing() reads it on the voice, so
    // it cannot wait until the group ends.
    t.flag (v.fadeToRelease, g.fadeToRelease);
    t.flag (v.glide.gliding, g.glideGliding);
    transferOscillatorBoundary (t, v.oscillators[0], g.osc[0]);
    if (parts & secondOscillatorPart)
        transferOscillatorBoundary (t, v.oscillators[1], g.osc[1]);
    if (parts & smootherPart)
    {
        ParamSmoother* smoothers[smootherSlots] = { &v.cutoffSmoother, &v.resonanceSmoother, &v.filterMixSmoother,
                                                    &v.driveSmoother, &v.distMixSmoother, &v.distLevelSmoother };
        for (int s = 0; s < smootherSlots; ++s)
            transferSmoother (t, *smoothers[s], g.smoothers[s]);
    }
    if (parts & filterPart)
        transferFilterBoundary (t, v.filter, g.filter);
    if (parts & distortionPart)
        transferDistortionBoundary (t, v.distortion, g.dist);
}

template <bool Load>
inline void transferEnvelopes (SynthVoice& v, LaneGroup& g, int l, unsigned slots) noexcept
{
    const Transfer<Load> t { l };
    // Visits the set bits from the lowest up: slots & (slots - 1) drops the bit just handled. For
    // 0b1011 the slots are 0, 1 and 3, and an empty mask does nothing.
    for (; slots != 0; slots &= slots - 1)
    {
        const int slot = std::countr_zero (slots);
        transferEnvelope (t, envelopeInSlot (v, slot), g.env[slot]);
    }
}

inline void loadEnvelopeSettings (SynthVoice& v, LaneGroup& g, int l, unsigned slots) noexcept
{
    const Transfer<true> t { l };
    for (; slots != 0; slots &= slots - 1)
    {
        const int slot = std::countr_zero (slots);
        transferEnvelopeSettings (t, envelopeInSlot (v, slot), g.env[slot]);
    }
}

// Everything of the voice the group holds: the stages in `parts`, the envelopes in `envSlots`.
template <bool Load>
void transferVoice (SynthVoice& v, LaneGroup& g, int l, unsigned envSlots, unsigned parts) noexcept
{
    // Both field lists and the envelopes together make a voice whole. The order among the three
    // does not matter, since they touch different fields.
    transferLoopFields<Load> (v, g, l, parts);
    transferBoundaryFields<Load> (v, g, l, parts);
    transferEnvelopes<Load> (v, g, l, envSlots);
}

// The block plan into lane l; of the inputs only those some lane of the group takes
// (`inputs`), so every lane holds zeros for an input it does not take.
void loadBlock (const VoiceBlock& b, LaneGroup& g, int l, uint32_t inputs) noexcept
{
    for (int d = 1; d <= modPan; ++d)
    {
        // A skipped input keeps whatever its lanes held before. That does no harm because
        // GroupRender::consumed() answers with an empty mask for it, so the loop does not read it.
        if (! ((inputs >> d) & 1u))
            continue;
        InputLanes& x = g.input[d];
        // Another voice in the group may take this input while this one does not. Its lane is then
        // cleared, which also keeps it from stepping an envelope that the epilogue is to advance.
        const bool taken = b.isConsumed (d);
        x.depth[l] = taken ? b.depth[d] : 0.0f;
        x.ramp[l] = taken ? b.ramp[d] : 0.0f;
        x.step[l] = taken ? b.step[d] : 0.0f;
        x.hasEnv[l] = taken && b.env[d] != nullptr ? -1 : 0;
        x.consumed[l] = taken ? -1 : 0;
    }
    g.staticSlop[l] = b.staticSlop;
    g.slopDepth[l] = b.slopDepth;
    g.slopPush[l] = b.slopPush;
    g.slopEnvLive[l] = b.slopEnvLive ? -1 : 0;
    g.dynamicSlop[l] = b.dynamicSlop ? -1 : 0;
    g.kt[l] = b.kt;
    g.smoothing[l] = b.smoothing ? -1 : 0;
    g.cutoffOctave[l] = b.cutoffOctave;
    g.resonanceNow[l] = b.resonanceNow;
    g.filterMixNow[l] = b.filterMixNow;
    g.driveNow[l] = b.driveNow;
    g.distMixNow[l] = b.distMixNow;
    g.filterWetTarget[l] = b.filterWetTarget;
    g.distWetTarget[l] = b.distWetTarget;
    g.placementTarget[l] = b.placementTarget;
    g.base[l] = b.base;
    g.foot1[l] = b.foot1;
    g.foot2[l] = b.foot2;
    g.detuneRatio[l] = b.detuneRatio;
    g.osc2Audible[l] = b.osc2Audible ? -1 : 0;
    g.gliding[l] = b.gliding ? -1 : 0;
    g.perSampleFrequency[l] = b.perSampleFrequency ? -1 : 0;
    g.gateTarget[l] = b.gateTarget;
    g.depthAmp[l] = b.depthAmp;
    g.blendGate[l] = b.blendGate ? -1 : 0;
}

// ---------------------------------------------------------------------------------------------
// SynthEnvelope

// next() for the lanes in `run`; the others keep their state. Returns every lane's output.
[[gnu::noinline]] F envelopeNext (EnvLanes& e, M run) noexcept
{
    // The stage is read once and the branches below test this old value. A stage that ends in this
    // sample therefore hands over in the next one; the hold time is the exception and starts the
    // release at once.
    const I stage = ld (e.stage);
    const F dt = ld (e.dt);
    F level = ld (e.level);
    I newStage = stage;
    const M isFade = stage == I (SynthEnvelope::retriggerFade);
    const M isRelease = stage == I (SynthEnvelope::releaseStage);
    const M fade = run & isFade;
    const M rel = run & isRelease;
    // What remains of `run` is in attack, decay or sustain. Idle lanes fall into none of the three
    // groups, so they keep their level and return it.
    const M ads = V::andNot (run, (stage == I (SynthEnvelope::idle)) | isFade | isRelease);

    if (V::any (fade))
    {
        const F fe = ld (e.fadeElapsed) + dt;
        st (e.fadeElapsed, select (fade, fe, ld (e.fadeElapsed)));
        // The retrigger fade falls in a straight line from the level it started at: halfway
        // through, a start of 0.6 gives 0.3. When it is done the level is exactly 0, and the hold
        // time and the attack are reset so that the new note begins from the start.
        const M done = fade & (fe >= F (SynthEnvelope::retriggerFadeSeconds));
        const F faded = ld (e.fadeStartLevel) * (F (1.0f) - fe / F (SynthEnvelope::retriggerFadeSeconds));
        level = select (fade, select (done, F (0.0f), faded), level);
        newStage = select (done, I (SynthEnvelope::attackStage), newStage);
        st (e.holdElapsed, select (done, F (0.0f), ld (e.holdElapsed)));
        st (e.attackProgress, select (done, F (0.0f), ld (e.attackProgress)));
    }

    if (V::any (rel))
    {
        const F re = ld (e.releaseElapsed) + dt;
        // Progress is advanced by a fraction of the release time, while releaseElapsed counts
        // plain seconds. The end of the stage is decided by progress alone.
        const F rp = ld (e.releaseProgress) + dt / ld (e.releaseTime);
        st (e.releaseElapsed, select (rel, re, ld (e.releaseElapsed)));
        st (e.releaseProgress, select (rel, rp, ld (e.releaseProgress)));
        const M finished = rel & (rp >= F (1.0f));
        // Halfway through, smoothstep gives 0.5, so a release that started at 0.8 stands at 0.4.
        // Starting from the stored level is what lets a release set in during an attack or decay
        // without a jump.
        const F released = V::clampf (ld (e.releaseStartLevel) * (F (1.0f) - V::smoothstep (rp)), F (0.0f), F (1.0f));
        level = select (rel, select (finished, F (0.0f), released), level);
        // A finished release goes idle with a level of exactly 0. For the amp envelope, the idle
        // stage is the sign by which the voice loop retires the lane.
        newStage = select (finished, I (SynthEnvelope::idle), newStage);
    }

    if (V::any (ads))
    {
        F ss = ld (e.sustainSmoothed);
        // The sustain level is already smoothed during attack and decay, so the decay heads for
        // the same moving value that the sustain stage then holds.
        ss = select (ads, ss + (ld (e.sustain) - ss) * ld (e.sustainCoefficient), ss);
        st (e.sustainSmoothed, ss);
        M going = ads;
        // A hold time of 0 means no automatic release. With a positive one the count runs through
        // attack, decay and sustain alike, so the release can come before the attack has finished.
        const M holding = ads & (ld (e.holdTime) > F (0.0f));
        if (V::any (holding))
        {
            const F he = ld (e.holdElapsed) + dt;
            F heldFor = select (holding, he, ld (e.holdElapsed));
            const M hit = holding & (he >= ld (e.holdTime));
            if (V::any (hit))
            {
                // release(), and this sample is already the first of the release.
                st (e.releaseStartLevel, select (hit, level, ld (e.releaseStartLevel)));
                // The count is cleared as the lane leaves for its release, just as
                // envelopeRelease() does it.
                heldFor = select (hit, F (0.0f), heldFor);
                const F re = F (0.0f) + dt;
                const F rp = F (0.0f) + dt / ld (e.releaseTime);
                st (e.releaseElapsed, select (hit, re, ld (e.releaseElapsed)));
                st (e.releaseProgress, select (hit, rp, ld (e.releaseProgress)));
                const M finished = hit & (rp >= F (1.0f));
                // `level` is still the value of the previous sample here, since attack, decay and
                // sustain have not run yet. It is both the start of the release and the base of
                // this first released sample.
                const F released = V::clampf (level * (F (1.0f) - V::smoothstep (rp)), F (0.0f), F (1.0f));
                newStage = select (hit, select (finished, I (SynthEnvelope::idle), I (SynthEnvelope::releaseStage)), newStage);
                level = select (hit, select (finished, F (0.0f), released), level);
                // Lanes that were just released are taken out, or the stage code below would
                // overwrite their level and stage with those of an attack, decay or sustain.
                going = V::andNot (going, hit);
            }
            st (e.holdElapsed, heldFor);
        }

        const M attack = going & (stage == I (SynthEnvelope::attackStage));
        const M decay = going & (stage == I (SynthEnvelope::decayStage));
        const M sustain = going & (stage == I (SynthEnvelope::sustainStage));
        if (V::any (attack))
        {
            // The attack depends on its progress and not on the present level, so it starts from
            // 0. A note that is still sounding needs the retrigger fade first to avoid a jump.
            const F ap = ld (e.attackProgress) + dt / ld (e.attack);
            st (e.attackProgress, select (attack, ap, ld (e.attackProgress)));
            const M rising = ap < F (1.0f);
            level = select (attack, select (rising, V::smoothstep (ap), F (1.0f)), level);
            newStage = select (V::andNot (attack, rising), I (SynthEnvelope::decayStage), newStage);
            // The decay's progress is cleared at the moment the attack hands over, so the decay
            // stage finds a fresh count in the next sample.
            st (e.decayProgress, select (V::andNot (attack, rising), F (0.0f), ld (e.decayProgress)));
        }
        if (V::any (decay))
        {
            // The decay time is at least 2 ms, which also rules out a division by zero for a decay
            // of 0. At 48000 Hz the fall then takes about 96 samples.
            const F dp = ld (e.decayProgress) + dt / V::maxf (ld (e.decay), F (0.002f));
            st (e.decayProgress, select (decay, dp, ld (e.decayProgress)));
            const M falling = dp < F (1.0f);
            // Falls from 1 to the smoothed sustain level: with a sustain of 0.4, halfway gives 1 -
            // 0.5 * 0.6 = 0.7. The last step takes the sustain level itself, so the next stage
            // joins on without a step.
            level = select (decay, select (falling, F (1.0f) - V::smoothstep (dp) * (F (1.0f) - ss), ss), level);
            newStage = select (V::andNot (decay, falling), I (SynthEnvelope::sustainStage), newStage);
        }
        level = select (sustain, ss, level);
    }

    st (e.level, level);
    st (e.stage, newStage);
    // Only the returned value is inverted; the stored level keeps its normal sense for the stage
    // arithmetic. An idle inverted envelope therefore returns 1.
    return select (ldm (e.invert), F (1.0f) - level, level);
}

// release() for the lanes in `m`.
void envelopeRelease (EnvLanes& e, M m) noexcept
{
    const I stage = ld (e.stage);
    // Lanes that are idle or already releasing are left alone. Restarting a release that is under
    // way would stretch it, and waking an idle envelope would give a finished voice a stage again.
    const M go = V::andNot (m, (stage == I (SynthEnvelope::idle)) | (stage == I (SynthEnvelope::releaseStage)));
    if (V::none (go))
        return;
    st (e.stage, select (go, I (SynthEnvelope::releaseStage), stage));
    st (e.releaseElapsed, select (go, F (0.0f), ld (e.releaseElapsed)));
    st (e.releaseProgress, select (go, F (0.0f), ld (e.releaseProgress)));
    st (e.holdElapsed, select (go, F (0.0f), ld (e.holdElapsed)));
    // The release starts from wherever the level stands now, be it in an attack, a decay or a
    // retrigger fade.
    st (e.releaseStartLevel, select (go, ld (e.level), ld (e.releaseStartLevel)));
}

// ---------------------------------------------------------------------------------------------
// ParamSmoother

[[gnu::always_inline]] inline F smootherNext (SmootherLanes& s) noexcept
{
    const F target = ld (s.target), stage1 = ld (s.stage1), output = ld (s.output), c = ld (s.coefficient);
    // Exact equality is enough as a test, because arriving lanes are set to the target itself
    // further down.
    const M settled = (output == target) & (stage1 == target);
    if (V::all (settled))
        return output;
    const F s1 = stage1 + (target - stage1) * c;
    const F out = output + (s1 - output) * c;
    // The tolerance grows with the size of the target: around the default cutoff of 10.97 octaves
    // it is about 0.000012, and near 0 it is 0.000001.
    const F tolerance = F (0.000001f) * (F (1.0f) + V::fabs (target));
    // Close to the target a step can become too small to change a float. Such a lane would sit
    // just beside its target for good, so it counts as arrived.
    const M stalled = (s1 == stage1) & (out == output);
    const M arrived = stalled | ((V::fabs (target - s1) < tolerance) & (V::fabs (target - out) < tolerance));
    // A non-finite state cannot recover by itself, since each new value builds on the last. The
    // lane is put on its target, or on 0 if the target is not finite either.
    const M broken = V::andNot (~V::isFinite (out) | ~V::isFinite (s1), arrived);
    const F rescue = V::finiteOr (target, F (0.0f));
    F newStage1 = select (arrived, target, select (broken, rescue, s1));
    F newOutput = select (arrived, target, select (broken, rescue, out));
    // Other lanes may still be moving, so the settled ones are put back to exactly what they held.
    newStage1 = select (settled, stage1, newStage1);
    newOutput = select (settled, output, newOutput);
    st (s.stage1, newStage1);
    st (s.output, newOutput);
    return newOutput;
}

// ---------------------------------------------------------------------------------------------
// SynthOscillator

[[gnu::always_inline]] inline F polyBlep (F t, F dt) noexcept
{
    // t is the phase and dt the phase step. Only the last step before the wrap and the first one
    // after it are corrected. The limit of 0.49 on the increment keeps the two zones from
    // overlapping.
    const M low = t < dt;
    const M high = t > F (1.0f) - dt;
    const F u = select (high, t - F (1.0f), t) / dt;
    // Just after the jump the correction climbs from -1 to 0 as u goes from 0 to 1. On the other
    // side, b climbs from 0 to 1 as u goes from -1 to 0.
    const F a = F (2.0f) * u - u * u - F (1.0f);
    const F b = u * u + F (2.0f) * u + F (1.0f);
    // V::maskOut (m, v) keeps v where m is set and gives 0 elsewhere. With dt at 0 neither zone
    // matches, so the meaningless quotient u does not get out.
    return select (low, a, V::maskOut (high, b));
}

[[gnu::always_inline]] inline F polyBlamp (F t, F dt) noexcept
{
    // The counterpart of polyBlep() for a corner in the slope instead of a jump in the value. It
    // rises to 1/3 at the corner from either side and is 0 one step away.
    const M low = t < dt;
    const M high = t > F (1.0f) - dt;
    const F v = select (high, t - F (1.0f), t) / dt;
    const F u = select (low, v - F (1.0f), v + F (1.0f));
    const F a = -u * u * u / F (3.0f);
    const F b = u * u * u / F (3.0f);
    return select (low, a, V::maskOut (high, b));
}

[[gnu::always_inline]] inline F skewedTriangle (F p, F k) noexcept
{
    // k is the phase of the peak: the wave rises from -1 to 1 up to k and falls back over the
    // rest. With k at 0.5 and p at 0.25 the result is 0.
    F r = select (p < k, F (2.0f) * p / k - F (1.0f), F (1.0f) - F (2.0f) * (p - k) / (F (1.0f) - k));
    // At the ends one of the two ramps has no length, and its formula divides by zero. These two
    // selects replace it with a plain falling (k at 0) or rising (k at 1) saw.
    r = select (k <= F (0.0f), F (1.0f) - F (2.0f) * p, r);
    return select (k >= F (1.0f), F (2.0f) * p - F (1.0f), r);
}

[[gnu::noinline]] F bandLimitedTriangle (F p, F k, F dt) noexcept
{
    const M plain = dt <= F (0.0f);
    if (V::all (plain))
        return skewedTriangle (p, k);
    // The peak is kept at least two phase steps from the wrap, so that the corrections of the two
    // corners stay apart. From a step of 0.25 on, the only place left for it is the middle.
    const F b = V::minf (F (2.0f) * dt, F (0.5f));
    const F kk = V::clampf (k, b, F (1.0f) - b);
    const F y = skewedTriangle (p, kk);
    // The steepness of the rise plus that of the fall, which is how much the slope changes at each
    // corner. With the peak in the middle it is 4 + 4 = 8.
    const F slope = F (2.0f) / kk + F (2.0f) / (F (1.0f) - kk);
    F d = p - kk;
    // The distance in phase since the peak, wrapped into 0 to 1 so that polyBlamp() sees the peak
    // as if it were the start of a cycle.
    d = select (d < F (0.0f), d + F (1.0f), d);
    // The slope turns upwards at the wrap and downwards at the peak, hence the opposite signs of
    // the two corrections.
    const F limited = y + F (0.5f) * slope * dt * (polyBlamp (p, dt) - polyBlamp (d, dt));
    if (V::none (plain))
        return limited;
    // In a mixed group the uncorrected lanes use the peak position they were given, not the one
    // moved away from the wrap.
    return select (plain, skewedTriangle (p, k), limited);
}

// The lanes a shape value sends down each branch of the shape bend and the saw.
struct ShapeBranches
{
    // A shape of 0.5 is neutral: it is neither up nor down, and the saw stays plain. The masks
    // cover all lanes, so users narrow them to the lanes of their wave.
    F s;
    M up, down, plainSaw;
    bool anyUp, anyDown, anyPlainSaw, anyBentSaw;

    [[gnu::always_inline]] static ShapeBranches of (F shape) noexcept
    {
        ShapeBranches b;
        b.s = shape;
        b.up = shape > F (0.5f);
        b.down = shape < F (0.5f);
        b.plainSaw = shape <= F (0.5f);
        b.anyUp = V::any (b.up);
        b.anyDown = V::any (b.down);
        b.anyPlainSaw = V::any (b.plainSaw);
        b.anyBentSaw = ! V::all (b.plainSaw);
        return b;
    }
};

// Which lanes play which wave (constant over a run).
struct WaveSet
{
    M sine, triangle, saw, square;
    bool anySine, anyTriangle, anySaw, anySquare;

    static WaveSet of (I wave, M lanes) noexcept
    {
        WaveSet w;
        // A lane outside `lanes` belongs to no wave, and evaluateWaves() returns 0 for it.
        w.sine = lanes & (wave == I (SynthOscillator::sine));
        w.triangle = lanes & (wave == I (SynthOscillator::triangle));
        w.saw = lanes & (wave == I (SynthOscillator::saw));
        w.square = lanes & (wave == I (SynthOscillator::square));
        w.anySine = V::any (w.sine);
        w.anyTriangle = V::any (w.triangle);
        w.anySaw = V::any (w.saw);
        w.anySquare = V::any (w.square);
        return w;
    }
};

[[gnu::noinline]] F bentWave (F x, const ShapeBranches& b, bool anyUp, bool anyDown) noexcept
{
    F y = x;
    if (anyUp)
    {
        const F k = F (2.0f) * (b.s - F (0.5f));
        const F g = F (1.0f) + F (8.0f) * k;
        // Above the middle the wave is blended with a tanh that is driven harder as the shape
        // rises; a shape of 0.75 gives k = 0.5 and g = 1 + 4 = 5. Dividing by tanh (g) keeps the
        // peaks of the input at -1 and 1.
        const F c = V::tanhf (g);
        // The formula runs in all lanes, including those below the middle, where g can reach zero
        // or less. Taking x there avoids a division by zero.
        const F t = select (c <= F (0.0f), x, V::tanhf (g * x) / c);
        y = select (b.up, x + (t - x) * k, y);
    }
    if (anyDown)
    {
        const F k = F (2.0f) * (F (0.5f) - b.s);
        // Below the middle a power thins the wave out; a shape of 0.25 gives k = 0.5 and an
        // exponent of 2.5. The power is taken of the magnitude and the sign put back, since a
        // fractional power of a negative number is undefined.
        const F t = V::copysign (V::powf (V::fabs (x), F (1.0f) + F (3.0f) * k), x);
        y = select (b.down, x + (t - x) * k, y);
    }
    return y;
}

[[gnu::always_inline]] inline F bend (F x, const ShapeBranches& b, bool anyUp, bool anyDown) noexcept
{
    return anyUp || anyDown ? bentWave (x, b, anyUp, anyDown) : x;
}

// SynthOscillator::evaluate for each lane's wave. Without `limited` no lane corrects
// aliasing (dt is 0 in every lane) and the corrections, which would come out 0, are skipped.
[[gnu::always_inline]] inline F evaluateWaves (const WaveSet& w, F p, const ShapeBranches& b, F dt, bool limited) noexcept
{
    const F s = b.s;
    F y (0.0f);
    if (w.anySine)
    {
        const M sineUp = w.sine & b.up, sineDown = w.sine & b.down;
        y = select (w.sine, bend (V::sinf (F (6.28318530717958647692f) * p), b, V::any (sineUp), V::any (sineDown)), y);
    }
    if (w.anyTriangle)
    {
        // The shape moves the peak between 5 % and 95 % of the cycle, with 0.5 giving the
        // symmetrical triangle. Neither end of the range turns it into a saw.
        const F k = F (0.05f) + F (0.9f) * s;
        y = select (w.triangle, F (1.22f) * (limited ? bandLimitedTriangle (p, k, dt) : skewedTriangle (p, k)), y);
    }
    if (w.anySaw)
    {
        F v (0.0f);
        if (b.anyPlainSaw)
        {
            F x = F (2.0f) * p - F (1.0f);
            if (limited)
                x = x - select (dt > F (0.0f), polyBlep (p, dt), F (0.0f));
            // The step at the wrap is corrected before the bend, so the bend works on the smoothed
            // edge. What comes out for lanes above the middle is replaced by the branch below.
            v = F (0.85f) * bend (x, b, b.anyUp && V::any (w.saw & b.up), b.anyDown && V::any (w.saw & b.down));
        }
        if (b.anyBentSaw)
        {
            // Above the middle the saw turns into a triangle: the peak moves from the end of the
            // cycle to its middle. At 0.5 this equals the plain saw with its gain of 0.85; at 1
            // the gain is 0.85 + 0.37 = 1.22, the triangle's own.
            const F amount = V::clampf (F (2.0f) * (s - F (0.5f)), F (0.0f), F (1.0f));
            const F k = F (1.0f) - F (0.5f) * amount;
            const F t = (limited ? bandLimitedTriangle (p, k, dt) : skewedTriangle (p, k)) * (F (0.85f) + F (2.0f) * (s - F (0.5f)) * F (0.37f));
            v = select (b.plainSaw, v, t);
        }
        y = select (w.saw, v, y);
    }
    if (w.anySquare)
    {
        const F width = F (0.1f) + F (0.8f) * s;
        F p2 = p + width;
        // One subtraction is enough, because p is below 1 and the width is at most 0.9.
        p2 = select (p2 >= F (1.0f), p2 - F (1.0f), p2);
        F rise = F (2.0f) * p - F (1.0f), fall = F (2.0f) * p2 - F (1.0f);
        if (limited)
        {
            const M lanes = dt > F (0.0f);
            rise = rise - select (lanes, polyBlep (p, dt), F (0.0f));
            fall = fall - select (lanes, polyBlep (p2, dt), F (0.0f));
        }
        // The difference of two saws that are `width` apart is a pulse at 1 - width for a share
        // `width` of the cycle and at -width for the rest, so its mean is 0 at each width. At
        // shape 0.5 it swings evenly between -0.5 and 0.5 before the last factor.
        y = select (w.square, (rise - fall) * F (0.5f) * F (0.707f), y);
    }
    return y;
}

[[gnu::always_inline]] inline void oscillatorSetFrequency (OscLanes& o, F hz, M apply) noexcept
{
    st (o.frequency, select (apply, hz, ld (o.frequency)));
    const F inc = hz * ld (o.invSR);
    // A zero, negative or NaN frequency fails the comparison and leaves the phase standing still.
    // The upper limit of 0.49 cycles per sample is 23520 Hz at 48000 Hz; the frequency field keeps
    // the value as asked for.
    F increment = select (inc > F (0.0f), V::minf (inc, F (0.49f)), F (0.0f));
    increment = V::maskOut (ldm (o.srPositive), increment);
    st (o.increment, select (apply, increment, ld (o.increment)));
}

// What a run knows of an oscillator's lanes ahead of its samples.
struct OscillatorRun
{
    WaveSet waves, previousWaves;
    bool fading = false;      // a wave crossfade is running in some lane
    bool steadyShape = false; // the shape sits on its target and is not modulated
    bool antiAliased = false; // some lane corrects aliasing (quality above 0)
    ShapeBranches shape;      // the steady shape's branches

    void prepare (const OscLanes& o, M run, bool shapeModulated) noexcept
    {
        // `run` narrows the waves to the lanes that sound this oscillator, so a wave that is
        // selected only in a silent lane is not computed.
        waves = WaveSet::of (ld (o.wave), run);
        previousWaves = WaveSet::of (ld (o.previousWave), run & (ld (o.crossfade) > F (0.0f)));
        // Decided once per run. A fade can end in the middle of it, which is why oscillatorNext()
        // looks at the crossfade again in each sample.
        fading = V::any (run & (ld (o.crossfade) > F (0.0f)));
        antiAliased = V::any (run & ldm (o.antiAlias));
        const F sc = ld (o.shapeCurrent);
        // One lane with a moving shape makes all of them take the long way. Modulation rules the
        // shortcut out even at rest, since its offset may change with each sample.
        steadyShape = ! shapeModulated && V::all (sc == ld (o.shapeTarget));
        if (steadyShape)
            shape = ShapeBranches::of (V::clampf (sc + F (0.0f), F (0.0f), F (1.0f)));
    }
};

// next (shapeOffset) for the lanes in `run`; an offset of 0 gives next()'s value.
template <bool Masked>
[[gnu::always_inline]] inline F oscillatorNext (OscLanes& o, const OscillatorRun& r, F shapeOffset, M run) noexcept
{
    ShapeBranches branches;
    if (r.steadyShape)
        branches = r.shape; // the smoothing stands still and the offset is 0
    else
    {
        F sc = ld (o.shapeCurrent);
        // Only the set shape is smoothed. The modulation offset is added afterwards and takes
        // effect at once; a non-finite one counts as 0.
        sc = sc + (ld (o.shapeTarget) - sc) * ld (o.shapeCoefficient);
        put<Masked> (o.shapeCurrent, sc, run);
        branches = ShapeBranches::of (V::clampf (sc + V::finiteOr (shapeOffset, F (0.0f)), F (0.0f), F (1.0f)));
    }
    put<Masked> (o.shapeUsed, branches.s, run);

    const F inc = ld (o.increment);
    // Lanes without anti-aliasing, or with a standing phase, get a step of 0, which the wave
    // functions take as "no correction".
    const F dt = r.antiAliased ? V::maskOut (ldm (o.antiAlias) & (inc > F (0.0f)), inc) : F (0.0f);
    const F phase = ld (o.phase);
    // The sample is taken at the present phase and the phase advances afterwards, so a new note
    // begins with the very phase it was given.
    F out = evaluateWaves (r.waves, phase, branches, dt, r.antiAliased);
    if (r.fading)
    {
        const F cf = ld (o.crossfade);
        const M fading = run & (cf > F (0.0f));
        if (V::any (fading))
        {
            // Both waves are read at the same phase with the same shape. The crossfade counts down
            // from 1, where only the previous wave is heard, to 0.
            const F previous = evaluateWaves (r.previousWaves, phase, branches, dt, r.antiAliased);
            out = select (fading, out + (previous - out) * cf, out);
            st (o.crossfade, select (fading, V::maxf (cf - ld (o.crossfadeStep), F (0.0f)), cf));
        }
    }
    F next = phase + inc;
    // Drops the whole cycles. As the increment is at most 0.49, that is one cycle at the most, and
    // the fraction carries over so the pitch stays exact.
    next = select (next >= F (1.0f), next - V::toFloat (V::truncToInt (next)), next);
    put<Masked> (o.phase, next, run);
    return out;
}

// ---------------------------------------------------------------------------------------------
// FilterStage

[[gnu::always_inline]] inline D saturate (I style, D v, M lanes) noexcept
{
    // Lanes that are not in `lanes`, or whose style matches none of the four, pass v through
    // unchanged.
    D y = v;
    const M ladder = lanes & (style == I (FilterStage::ladder));
    const M dual = lanes & (style == I (FilterStage::dualStage));
    const M precision = lanes & (style == I (FilterStage::precision));
    const M smooth = lanes & (style == I (FilterStage::smooth));
    if (V::any (ladder))
        y = select (ladder, V::fastTanh (v), y);
    if (V::any (dual))
        y = select (dual, D (0.85) * V::fastTanh (D (1.5) * v), y);
    if (V::any (precision))
    {
        const D c = select (v > D (1.2), D (1.2), v);
        y = select (precision, select (v < D (-1.2), D (-1.2), c), y);
    }
    if (V::any (smooth))
    {
        const D a = V::fabs (v);
        // Up to a magnitude of 1 the signal stays straight; above that, tanh takes over for the
        // excess. It is 0 where the excess is 0, so the two parts meet without a step.
        const D bent = V::copysign (D (1.0) + V::fastTanh (a - D (1.0)), v);
        y = select (smooth, select (a <= D (1.0), v, bent), y);
    }
    return y;
}

struct SvfOut
{
    D low, band, high;
};

// The output gain of each lane's style at a resonance.
[[gnu::always_inline]] inline D styleGain (I style, F resonance) noexcept
{
    // Precision and smooth get louder with resonance, the other styles stay at 1. A resonance of 5
    // gives 2.5 for precision and about 1.32 for smooth.
    F gain (1.0f);
    gain = select (style == I (FilterStage::precision), F (1.0f) + F (0.3f) * resonance, gain);
    gain = select (style == I (FilterStage::smooth), V::sqrt (F (1.0f) + F (0.15f) * resonance), gain);
    return V::toDouble (gain);
}

[[gnu::always_inline]] inline D filterSelect (const FilterLanes& f, I type, I style, const SvfOut& first, D x, D gain, M lanes) noexcept
{
    // Two-stage styles read the stored outputs, so this must come after filterProcess() has
    // written them for the current sample. One-stage styles take the first section's results
    // directly.
    const M two = isTwoStage (style);
    const D low = select (two, ld (f.outLow), first.low);
    const D band = select (two, ld (f.outBand), first.band);
    const D high = select (two, ld (f.outHigh), first.high);
    // A type that is none of the three leaves the input unfiltered, apart from the style's gain.
    D y = x;
    y = select (type == I (FilterStage::lowPass), low, y);
    y = select (type == I (FilterStage::highPass), high, y);
    const M bandPass = lanes & (type == I (FilterStage::bandPass));
    // Saturation touches the band-pass output alone and works after the filter, outside its
    // feedback.
    if (V::any (bandPass))
        y = select (bandPass, saturate (style, band, bandPass), y);
    return y * gain;
}

void filterReset (FilterLanes& f, M m) noexcept
{
    // Clears the memory of both sections, which is where a non-finite value would otherwise live
    // on.
    for (double (*a)[W] : { &f.outLow, &f.outBand, &f.outHigh, &f.s1a, &f.s1b, &f.s2a, &f.s2b, &f.gNum, &f.kCache })
        st (*a, select (m, D (0.0), ld (*a)));
    st (f.gDen, select (m, D (1.0), ld (f.gDen)));
    // The smoothed cutoff and resonance are positive, so -1 differs enough from both to force new
    // coefficients with the next sample.
    st (f.gCutoff, select (m, F (-1.0f), ld (f.gCutoff)));
    st (f.kResonance, select (m, F (-1.0f), ld (f.kResonance)));
    // Without the primed flag the setters place the smoothed values directly on their targets, and
    // the current type and style are taken over without a crossfade.
    stm (f.primed, V::andNot (ldm (f.primed), m));
    st (f.currentType, select (m, ld (f.type), ld (f.currentType)));
    st (f.currentStyle, select (m, ld (f.style), ld (f.currentStyle)));
    st (f.crossfade, select (m, F (0.0f), ld (f.crossfade)));
}

[[gnu::always_inline]] inline void filterSetCutoff (FilterLanes& f, F hz, M apply) noexcept
{
    const F low = ld (f.low);
    // A non-finite frequency counts as the lower limit. The limits are those of the target type,
    // narrower than the 20 to 20000 Hz to which the modulation is held.
    const F target = V::clampf (V::finiteOr (hz, low), low, ld (f.high));
    st (f.cutoffTarget, select (apply, target, ld (f.cutoffTarget)));
    st (f.cutoffSmoothed, select (V::andNot (apply, ldm (f.primed)), target, ld (f.cutoffSmoothed)));
}

[[gnu::always_inline]] inline void filterSetResonance (FilterLanes& f, F q, M apply) noexcept
{
    // The lower bound of 0.1 also keeps the damping, which is 1 / resonance, at 10 or less.
    const F target = V::clampf (V::finiteOr (q, F (0.1f)), F (0.1f), F (30.0f));
    st (f.resonanceTarget, select (apply, target, ld (f.resonanceTarget)));
    st (f.resonanceSmoothed, select (V::andNot (apply, ldm (f.primed)), target, ld (f.resonanceSmoothed)));
}

[[gnu::always_inline]] inline SvfOut svfStep (D a1, D a2, D a3, D k, D x, D& s1, D& s2) noexcept
{
    // One step of a state variable filter with trapezoidal integration: the states are updated as
    // twice the new output minus the old state. It relies on a1, a2, a3 and k belonging to the
    // same cutoff and resonance.
    const D d = x - s2;
    const D band = a1 * s1 + a2 * d;
    const D low = s2 + a2 * s1 + a3 * d;
    s1 = D (2.0) * band - s1;
    s2 = D (2.0) * low - s2;
    return { low, band, x - k * band - low };
}

// What a run knows of the filters ahead of its samples. The types stand still when every
// lane is primed with no type or style change or crossfade under way; the cutoff (the
// resonance) when it sits on its target, its coefficient is current and nothing sets it
// during the run. What stands still is skipped: its step would change nothing.
struct FilterRun
{
    bool typesSteady = false, cutoffSteady = false, resonanceSteady = false;
    bool twoStage = false, oneStage = false; // in every lane
    D gain;                                  // when types and resonance stand still
    bool reset = false;                      // a lane reset itself: the run must look again

    void prepare (const FilterLanes& f, bool cutoffSet, bool resonanceSet) noexcept
    {
        const M primed = ldm (f.primed);
        const F cs = ld (f.cutoffSmoothed), rs = ld (f.resonanceSmoothed);
        typesSteady = V::all (primed & (ld (f.type) == ld (f.currentType)) & (ld (f.style) == ld (f.currentStyle)) & (ld (f.crossfade) <= F (0.0f)));
        // The same threshold as in filterProcess(), turned around. If the two differed, a lane
        // could be called steady while its coefficients still waited for an update.
        cutoffSteady = ! cutoffSet && V::all ((cs == ld (f.cutoffTarget)) & ~(V::fabs (cs - ld (f.gCutoff)) > cs * F (1e-5f)));
        resonanceSteady = ! resonanceSet && V::all ((rs == ld (f.resonanceTarget)) & ~(V::fabs (rs - ld (f.kResonance)) > F (0.01f)));
        const M two = isTwoStage (ld (f.currentStyle));
        // Known only while the types stand still. When neither flag is set, filterProcess() works
        // out lane by lane who needs the second section.
        twoStage = typesSteady && V::all (two);
        oneStage = typesSteady && V::none (two);
        // The gain depends on style and resonance, so both must be at rest before it can be
        // computed once for the whole run.
        if (typesSteady && resonanceSteady)
            gain = styleGain (ld (f.currentStyle), rs);
        reset = false;
    }
};

// processSample for the lanes in `run`.
template <bool Masked>
[[gnu::always_inline]] inline F filterProcess (FilterLanes& f, FilterRun& r, F input, M run) noexcept
{
    M wasPrimed = V::allLanes();
    if (! r.typesSteady)
    {
        // Read before the flag is set just below: this sample still has to know which lanes are
        // starting fresh.
        wasPrimed = ldm (f.primed);
        putm<Masked> (f.primed, V::allLanes(), run);
    }

    M moved;
    if (! r.cutoffSteady)
    {
        F cs = ld (f.cutoffSmoothed);
        cs = cs + (ld (f.cutoffTarget) - cs) * ld (f.cutoffCoef);
        put<Masked> (f.cutoffSmoothed, cs, run);
        // The cutoff is compared with the value used for the last coefficients, not with the last
        // sample, so slow drift adds up until it counts. At 2000 Hz a difference of 0.02 Hz is
        // enough.
        moved = V::fabs (cs - ld (f.gCutoff)) > cs * F (1e-5f);
        if constexpr (Masked)
            moved &= run;
        if (V::any (moved))
        {
            D n, d;
            // The tangent grows without bound towards half the sample rate, so the ratio is held
            // at 0.49.
            V::fastTanRatio (D (3.14159265358979323846) * V::mind (V::toDouble (cs * ld (f.invSR)), D (0.49)), n, d);
            if (V::all (moved))
            {
                st (f.gCutoff, cs);
                st (f.gNum, n);
                st (f.gDen, d);
            }
            else
            {
                const MD m = V::widen (moved);
                st (f.gCutoff, select (moved, cs, ld (f.gCutoff)));
                st (f.gNum, select (m, n, ld (f.gNum)));
                st (f.gDen, select (m, d, ld (f.gDen)));
            }
        }
    }
    F rs = ld (f.resonanceSmoothed);
    M kMoved;
    if (! r.resonanceSteady)
    {
        rs = rs + (ld (f.resonanceTarget) - rs) * ld (f.resonanceCoef);
        put<Masked> (f.resonanceSmoothed, rs, run);
        // For the resonance the threshold is absolute, and like the cutoff it is measured from the
        // value last used.
        kMoved = V::fabs (rs - ld (f.kResonance)) > F (0.01f);
        if constexpr (Masked)
            kMoved &= run;
        if (V::any (kMoved))
        {
            st (f.kResonance, select (kMoved, rs, ld (f.kResonance)));
            // The damping is the reciprocal of the resonance: 5 gives 0.2.
            st (f.kCache, select (kMoved, D (1.0) / V::maxd (V::toDouble (rs), D (0.001)), ld (f.kCache)));
        }
    }
    const D k = ld (f.kCache);
    const M coefficientsMoved = moved | kMoved;
    if (V::any (coefficientsMoved))
    {
        const D n = ld (f.gNum), d = ld (f.gDen);
        // With g = n / d this is the usual 1 / (1 + k * g + g * g), multiplied through by d * d to
        // save a division. At a quarter of the sample rate n equals d, and with k = 0.2 each of
        // a1, a2 and a3 is 1 / 2.2.
        const D inv = D (1.0) / (d * d + n * n + k * n * d);
        if (V::all (coefficientsMoved))
        {
            st (f.a1, d * d * inv);
            st (f.a2, n * d * inv);
            st (f.a3, n * n * inv);
        }
        else
        {
            const MD m = V::widen (coefficientsMoved);
            st (f.a1, select (m, d * d * inv, ld (f.a1)));
            st (f.a2, select (m, n * d * inv, ld (f.a2)));
            st (f.a3, select (m, n * n * inv, ld (f.a3)));
        }
    }
    const D a1 = ld (f.a1), a2 = ld (f.a2), a3 = ld (f.a3);

    I currentType = ld (f.currentType), currentStyle = ld (f.currentStyle);
    F crossfade (0.0f);
    if (! r.typesSteady)
    {
        const I type = ld (f.type), style = ld (f.style);
        // A filter that starts fresh takes the requested type and style at once. There is no
        // earlier sound to fade from.
        const M unprimed = V::andNot (run, wasPrimed);
        currentType = select (unprimed, type, currentType);
        currentStyle = select (unprimed, style, currentStyle);
        const M changed = V::andNot (run & wasPrimed, (type == currentType) & (style == currentStyle));
        crossfade = ld (f.crossfade);
        if (V::any (changed))
        {
            // Going from one section to two, the second starts with the first one's state instead
            // of whatever was left in it. While a crossfade is running the second section may
            // still be in use for the old style, so its state is kept.
            const M copy = V::andNot (changed & isTwoStage (style), isTwoStage (currentStyle)) & (crossfade <= F (0.0f));
            st (f.s2a, select (copy, ld (f.s1a), ld (f.s2a)));
            st (f.s2b, select (copy, ld (f.s1b), ld (f.s2b)));
            // What was heard until now becomes the one to fade out, and the fade starts again at 1
            // even if another was under way.
            st (f.previousType, select (changed, currentType, ld (f.previousType)));
            st (f.previousStyle, select (changed, currentStyle, ld (f.previousStyle)));
            currentType = select (changed, type, currentType);
            currentStyle = select (changed, style, currentStyle);
            crossfade = select (changed, F (1.0f), crossfade);
        }
        st (f.currentType, currentType);
        st (f.currentStyle, currentStyle);
    }

    const D x = V::toDouble (input);
    D s1 = ld (f.s1a), s2 = ld (f.s1b);
    const SvfOut first = svfStep (a1, a2, a3, k, x, s1, s2);
    put<Masked> (f.s1a, s1, run);
    put<Masked> (f.s1b, s2, run);
    // Loaded after the change handling above, which may have replaced it in this very sample.
    const I previousStyle = ld (f.previousStyle);
    // The second section is also needed while a two-stage style fades out, even if the new style
    // has just one.
    const M second = r.twoStage ? run : (r.oneStage ? M() : run & (isTwoStage (currentStyle) | ((crossfade > F (0.0f)) & isTwoStage (previousStyle))));
    if (V::any (second))
    {
        D t1 = ld (f.s2a), t2 = ld (f.s2b);
        // The second section is fed with the low-pass output of the first, whichever type is
        // selected.
        const SvfOut out = svfStep (a1, a2, a3, k, first.low, t1, t2);
        if (! Masked && r.twoStage)
        {
            st (f.s2a, t1);
            st (f.s2b, t2);
            st (f.outLow, out.low);
            st (f.outBand, out.band);
            st (f.outHigh, out.high);
        }
        else
        {
            st (f.s2a, select (second, t1, ld (f.s2a)));
            st (f.s2b, select (second, t2, ld (f.s2b)));
            // Lanes without a second section store the first one's outputs, so the out fields hold
            // the last result for either kind of style.
            put<Masked> (f.outLow, select (second, out.low, first.low), run);
            put<Masked> (f.outBand, select (second, out.band, first.band), run);
            put<Masked> (f.outHigh, select (second, out.high, first.high), run);
        }
    }
    else
    {
        put<Masked> (f.outLow, first.low, run);
        put<Masked> (f.outBand, first.band, run);
        put<Masked> (f.outHigh, first.high, run);
    }

    const bool gainSteady = r.typesSteady && r.resonanceSteady;
    D y = filterSelect (f, currentType, currentStyle, first, x, gainSteady ? r.gain : styleGain (currentStyle, rs), run);
    if (! r.typesSteady)
    {
        const M fading = run & (crossfade > F (0.0f));
        if (V::any (fading))
        {
            const D p = filterSelect (f, ld (f.previousType), previousStyle, first, x, styleGain (previousStyle, rs), fading);
            // The weight is taken before the crossfade is lowered, so the first sample after a
            // change still plays the old filter alone.
            const D w = V::toDouble (crossfade);
            crossfade = select (fading, V::maxf (crossfade - ld (f.crossfadeStep), F (0.0f)), crossfade);
            y = select (fading, y + (p - y) * w, y);
        }
        put<Masked> (f.crossfade, crossfade, run);
    }

    // A non-finite result is replaced by silence and the lane is reset, or the filter memory would
    // keep it. The flag tells the run that its assumptions about primed and steady lanes no longer
    // hold.
    const M broken = V::andNot (run, V::isFinite (y));
    if (V::any (broken))
    {
        filterReset (f, broken);
        y = select (broken, D (0.0), y);
        r.reset = true;
    }
    const D a = V::fabs (y);
    const M limit = a > D (0.85);
    if (V::any (limit))
    {
        // Up to 0.85 the output passes untouched, and only the excess is bent by tanh. An output
        // of 1.85 becomes 0.85 + tanh (1), about 1.61.
        const D limited = V::copysign (D (0.85) + V::toDouble (V::fastTanhNoLibm (V::toFloat (a - D (0.85)))), y);
        y = select (limit, limited, y);
    }
    return V::toFloat (y);
}

// ---------------------------------------------------------------------------------------------
// DistortionStage

[[gnu::always_inline]] inline F overdriveCurve (F u) noexcept
{
    // The shift by 0.2 makes the curve lopsided, and subtracting tanh (0.2) brings silence back to
    // 0. Loud negative input approaches -1, loud positive input about 0.67.
    const float t02 = 0.19737532f; // tanh(0.2)
    return (V::fastTanh (u + F (0.2f)) - F (t02)) / F (1.0f + t02);
}

[[gnu::noinline]] F distortionShapeOthers (DistLanes& g, I style, F x, M m, F pre, F y) noexcept;

// shape (style, x) for the lanes in `m` (their states advance; the others keep theirs).
[[gnu::always_inline]] inline F distortionShape (DistLanes& g, I style, F x, M m) noexcept
{
    const F d = ld (g.driveSmoothed);
    const F pre = x * (F (1.0f) + F (4.0f) * d);
    // Lanes outside `m`, or with a style that none of the branches knows, come back with the
    // amplified input, so the caller must select its own lanes from the result.
    F y = pre;
    const M soft = m & (style == I (DistortionStage::softClip));
    const M hard = m & (style == I (DistortionStage::hardClip));
    if (V::any (soft))
        y = select (soft, V::fastTanh (pre), y);
    if (V::any (hard))
        y = select (hard, V::clampf (pre, F (-1.0f), F (1.0f)), y);
    if (V::any (V::andNot (m, soft | hard)))
        y = distortionShapeOthers (g, style, x, m, pre, y);
    return y;
}

// Overdrive, foldback and the bit crusher.
F distortionShapeOthers (DistLanes& g, I style, F x, M m, F pre, F y) noexcept
{
    const F d = ld (g.driveSmoothed);
    const M drive = m & (style == I (DistortionStage::overdrive));
    const M fold = m & (style == I (DistortionStage::foldback));
    const M crush = m & (style == I (DistortionStage::bitCrusher));
    if (V::any (drive))
    {
        // Overdrive has its own gain, which grows with the square of the drive: a drive of 2 gives
        // 7.4, where `pre` would have 9.
        const F v = x * (F (1.0f) + F (1.6f) * d * d);
        // The exponential is computed again only after the drive has moved by more than 0.01 since
        // the last time. A reset puts toneDrive at -1, which forces it.
        const M moved = drive & (V::fabs (d - ld (g.toneDrive)) > F (0.01f));
        if (V::any (moved))
        {
            const F sr = ld (g.sampleRate);
            // More drive means a darker tone: a drive of 2 puts the corner at 9200 Hz, a drive of
            // 5 at 5000 Hz. It is held at 45 % of the sample rate for low rates.
            const F fc = V::minf (F (0.45f) * sr, F (12000.0f) - F (1400.0f) * d);
            const F coef = F (1.0f) - V::expf (F (-6.28318530717958647692f) * fc / sr);
            st (g.toneDrive, select (moved, d, ld (g.toneDrive)));
            st (g.toneCoef, select (moved, coef, ld (g.toneCoef)));
        }
        const F previous = ld (g.overdrivePrevious);
        const F mid = F (0.5f) * (v + previous);
        st (g.overdrivePrevious, select (drive, v, previous));
        // The curve is evaluated halfway between the last input and this one as well as at this
        // one, and the two are averaged. This softens the harmonics that would otherwise fold
        // back.
        const F sum = F (0.5f) * (overdriveCurve (mid) + overdriveCurve (v));
        const F dcIn = ld (g.dcInput), dcOut = ld (g.dcOutput);
        // Removes the constant offset that the lopsided curve adds to the signal. The low-pass for
        // the tone follows after it.
        const F h = sum - dcIn + F (0.9974f) * dcOut;
        st (g.dcInput, select (drive, sum, dcIn));
        st (g.dcOutput, select (drive, h, dcOut));
        const F tone = ld (g.toneState);
        const F toned = tone + ld (g.toneCoef) * (h - tone);
        st (g.toneState, select (drive, toned, tone));
        y = select (drive, toned, y);
    }
    if (V::any (fold))
    {
        F v = pre;
        for (int pass = 0; pass < 12; ++pass)
        {
            const M outside = (v > F (1.0f)) | (v < F (-1.0f));
            if (V::none (outside))
                break;
            // The second select already sees the result of the first, so one pass can reflect at
            // both walls: 3.5 becomes -1.5 and then -0.5. The number of passes is bounded, and the
            // clamp afterwards catches what is still outside.
            v = select (outside & (v > F (1.0f)), F (2.0f) - v, v);
            v = select (outside & (v < F (-1.0f)), F (-2.0f) - v, v);
        }
        y = select (fold, V::clampf (v, F (-1.0f), F (1.0f)), y);
    }
    if (V::any (crush))
    {
        // A drive of 2 leaves 16 - 3 = 13 bits, a drive of 5 leaves 9. The clamp to 2 bits keeps
        // the step below finite and useful.
        const I bits = V::truncToInt (V::clampf (V::toFloat (I (16) - V::truncToInt (F (1.5f) * d)), F (2.0f), F (16.0f)));
        // The range from -1 to 1 is split according to the bit count; 13 bits give a step of 2 /
        // 4096.
        const F step = F (2.0f) / V::powerOfTwo (bits - I (1));
        // std::round: halves away from zero.
        const F ratio = pre / step;
        const F whole = V::toFloat (V::truncToInt (ratio));
        const F rounded = whole + V::copysign (V::maskOut (V::fabs (ratio - whole) >= F (0.5f), F (1.0f)), ratio);
        // From 8388608 on a float has no fraction left, so the ratio is already whole and is kept.
        // This also covers values too large for the conversion to an integer.
        const F q = select (V::fabs (ratio) >= F (8388608.0f), ratio, rounded);
        const I counter = ld (g.holdCounter), length = ld (g.holdLength);
        alignas (32) int32_t next[W], c[W], len[W];
        (counter + I (1)).store (next);
        counter.store (c);
        length.store (len);
        const int crushBits = V::bits (crush);
        // The remainder has no lane form here and is taken lane by lane. A hold length of 0 or
        // less counts as 1, which takes a new value with each sample.
        for (int l = 0; l < W; ++l)
            if (crushBits & (1 << l))
                next[l] = (c[l] + 1) % (len[l] > 0 ? len[l] : 1);
        const I counted = select (crush, I::load (next), counter);
        st (g.holdCounter, counted);
        // A new value is taken when the counter comes back to 0, so a hold length of 3 repeats
        // each value for three samples.
        const M fire = crush & (counted == I (0));
        if (V::any (fire))
        {
            const I noise = V::mulLow (ld (g.noiseState), I ((int32_t) 1664525)) + I ((int32_t) 1013904223);
            // The noise moves on only in lanes that take a new value, so the sequence depends on
            // the values taken and not on what the other voices do.
            st (g.noiseState, select (fire, noise, ld (g.noiseState)));
            const F dither = V::toFloat (V::shiftRight8 (noise)) / F (16777216.0f) - F (0.5f);
            // The dither is measured in quantiser steps, so it grows as the bits get fewer.
            st (g.heldSample, select (fire, q * step + dither * step, ld (g.heldSample)));
        }
        y = select (crush, ld (g.heldSample), y);
    }
    return y;
}

void distortionReset (DistLanes& g, M m) noexcept
{
    st (g.heldSample, select (m, F (0.0f), ld (g.heldSample)));
    // Back to the fixed seed, so the dither after a reset repeats the same sequence.
    st (g.noiseState, select (m, I ((int32_t) 0x2545F91u), ld (g.noiseState)));
    st (g.holdCounter, select (m, I (0), ld (g.holdCounter)));
    for (float (*a)[W] : { &g.overdrivePrevious, &g.dcInput, &g.dcOutput, &g.toneState })
        st (*a, select (m, F (0.0f), ld (*a)));
    st (g.toneDrive, select (m, F (-1.0f), ld (g.toneDrive)));
    // The smoothed values jump to their targets, and the requested style becomes the current one
    // with no crossfade left: the stage starts again as if it had arrived.
    st (g.driveSmoothed, select (m, ld (g.driveTarget), ld (g.driveSmoothed)));
    st (g.mixSmoothed, select (m, ld (g.mixTarget), ld (g.mixSmoothed)));
    st (g.levelSmoothed, select (m, ld (g.levelTarget), ld (g.levelSmoothed)));
    stm (g.primed, V::andNot (ldm (g.primed), m));
    st (g.currentStyle, select (m, ld (g.style), ld (g.currentStyle)));
    st (g.crossfade, select (m, F (0.0f), ld (g.crossfade)));
}

[[gnu::always_inline]] inline void distortionSet (DistLanes& g, float (&target)[W], float (&smoothed)[W], F value, F high, M apply) noexcept
{
    // Limits the value to 0 up to `high` and counts a non-finite one as 0. As in the filter, a
    // stage that has not run yet gets the smoothed value set along with the target.
    const F t = V::clampf (V::finiteOr (value, F (0.0f)), F (0.0f), high);
    st (target, select (apply, t, ld (target)));
    st (smoothed, select (V::andNot (apply, ldm (g.primed)), t, ld (smoothed)));
}

// What a run knows of the distortions ahead of its samples. The smoothing stands still when
// drive, mix and level sit on their targets and nothing sets them during the run; the style
// when every lane is primed with no style change, crossfade or style modulation.
struct DistortionRun
{
    bool smoothingSteady = false, styleSteady = false;
    M bypass;    // when the smoothing stands still
    F mixWeight; // mixSmoothed x the drive's fade-in weight, likewise
    bool reset = false;

    void prepare (const DistLanes& g, bool smoothingSet, bool styleSet) noexcept
    {
        const F ds = ld (g.driveSmoothed), ms = ld (g.mixSmoothed);
        // Once these three rest on their targets, the bypass mask and the mix weight below hold
        // for the whole run.
        smoothingSteady = ! smoothingSet && V::all ((ds == ld (g.driveTarget)) & (ms == ld (g.mixTarget)) & (ld (g.levelSmoothed) == ld (g.levelTarget)));
        styleSteady = ! styleSet && V::all (ldm (g.primed) & (ld (g.style) == ld (g.currentStyle)) & (ld (g.crossfade) <= F (0.0f)));
        bypass = (ds <= F (0.0f)) | (ms <= F (0.0f));
        // The effect fades in over the first 0.05 of drive, so that leaving the bypass at a drive
        // of 0 makes no jump: a drive of 0.025 gives half of the mix.
        mixWeight = ms * V::minf (F (20.0f) * ds, F (1.0f));
        reset = false;
    }
};

// processSample for the lanes in `run`.
template <bool Masked>
[[gnu::always_inline]] inline F distortionProcess (DistLanes& g, DistortionRun& r, F input, M run) noexcept
{
    // A non-finite input counts as silence, so it does not enter the memories of the overdrive.
    const F x = select (V::isFinite (input), input, F (0.0f));
    M wasPrimed = V::allLanes();
    if (! r.styleSteady)
    {
        wasPrimed = ldm (g.primed);
        putm<Masked> (g.primed, V::allLanes(), run);
    }
    F ds = ld (g.driveSmoothed), ms = ld (g.mixSmoothed), ls = ld (g.levelSmoothed);
    if (! r.smoothingSteady)
    {
        const F dt = ld (g.driveTarget), mt = ld (g.mixTarget), lt = ld (g.levelTarget);
        // A lane with one of the three still moving steps all three; those already on their target
        // add a difference of 0.
        M moving = (ds != dt) | (ms != mt) | (ls != lt);
        if constexpr (Masked)
            moving &= run;
        if (V::any (moving))
        {
            const F c = ld (g.smoothingCoef);
            ds = select (moving, ds + (dt - ds) * c, ds);
            ms = select (moving, ms + (mt - ms) * c, ms);
            ls = select (moving, ls + (lt - ls) * c, ls);
            st (g.driveSmoothed, ds);
            st (g.mixSmoothed, ms);
            st (g.levelSmoothed, ls);
        }
    }

    I current = ld (g.currentStyle);
    F crossfade (0.0f);
    if (! r.styleSteady)
    {
        const I style = ld (g.style);
        crossfade = ld (g.crossfade);
        // A lane that was not primed does not count as changed. It takes over its style further
        // down without a crossfade.
        const M changed = V::andNot (run & wasPrimed, style == current);
        if (V::any (changed))
        {
            st (g.previousStyle, select (changed, current, ld (g.previousStyle)));
            current = select (changed, style, current);
            crossfade = select (changed, F (1.0f), crossfade);
            const M toOverdrive = changed & (style == I (DistortionStage::overdrive));
            if (V::any (toOverdrive))
            {
                // Overdrive averages with its previous input, so that is set as if the present
                // input had been there before. The tone and offset filters start empty, as their
                // contents date from the last time the style was used.
                st (g.overdrivePrevious, select (toOverdrive, x * (F (1.0f) + F (1.6f) * ds * ds), ld (g.overdrivePrevious)));
                for (float (*a)[W] : { &g.toneState, &g.dcInput, &g.dcOutput })
                    st (*a, select (toOverdrive, F (0.0f), ld (*a)));
            }
        }
        current = select (V::andNot (run, wasPrimed), style, current);
        st (g.currentStyle, current);
    }

    const M bypass = r.smoothingSteady ? r.bypass : (ds <= F (0.0f)) | (ms <= F (0.0f));
    // While drive or mix is at 0 the effect is not heard, so a running style fade is dropped
    // instead of being resumed later.
    if (! r.styleSteady)
        crossfade = select (run & bypass, F (0.0f), crossfade);
    // The output level applies in the bypass too; only the shaping is left out.
    F y = x * ls;
    const M shaping = V::andNot (run, bypass);
    if (V::any (shaping))
    {
        const F mixWeight = r.smoothingSteady ? r.mixWeight : ms * V::minf (F (20.0f) * ds, F (1.0f));
        F e = distortionShape (g, current, x, shaping);
        if (! r.styleSteady)
        {
            const M fading = shaping & (crossfade > F (0.0f));
            if (V::any (fading))
            {
                // The old style is computed with the same input and drive, and its memory keeps
                // advancing until the fade is over.
                const F p = distortionShape (g, ld (g.previousStyle), x, fading);
                const F c = crossfade;
                crossfade = select (fading, V::maxf (crossfade - ld (g.crossfadeStep), F (0.0f)), crossfade);
                e = select (fading, e + (p - e) * c, e);
            }
        }
        y = select (shaping, (x + (e - x) * mixWeight) * ls, y);
    }
    if (! r.styleSteady)
        put<Masked> (g.crossfade, crossfade, run);

    const M broken = V::andNot (run, V::isFinite (y));
    if (V::any (broken))
    {
        distortionReset (g, broken);
        // The broken sample becomes silence; the reset flag makes the run look again at what
        // stands still.
        y = select (broken, F (0.0f), y);
        r.reset = true;
    }
    return y;
}

// ---------------------------------------------------------------------------------------------
// The voice loop

// What happened to a lane during a sample that its voice must handle itself.
enum LaneEvent : int
{
    // Separate bits, because one lane can have several of these in the same sample.
    switchesDue = 1,
    holdFadeReleased = 2,
    nonFinite = 4,
};

[[gnu::always_inline]] inline void moveTowards (float (&value)[W], F target, F step) noexcept
{
    const F v = ld (value);
    // Moves in equal steps and stops exactly on the target, which the equality tests behind
    // quietWets depend on. With the default step of 1/240 a full fade takes 240 samples.
    st (value, select (v < target, V::minf (v + step, target), select (v > target, V::maxf (v - step, target), v)));
}

// An envelope is steady when every lane is idle or settled in its sustain without a hold
// time: next() then changes nothing and returns what it returned before.
[[gnu::always_inline]] inline bool envelopeSteady (const EnvLanes& e, F& out) noexcept
{
    const I stage = ld (e.stage);
    const F level = ld (e.level), ss = ld (e.sustainSmoothed);
    // A positive hold time rules a lane out even at a constant level, since its count is still
    // running towards the release.
    const M settled = (stage == I (SynthEnvelope::sustainStage)) & (ss == ld (e.sustain)) & (level == ss) & ~(ld (e.holdTime) > F (0.0f));
    // Worked out like the return value of envelopeNext(), inversion included, so the caller can
    // use it in place of a call.
    out = select (ldm (e.invert), F (1.0f) - level, level);
    return V::all ((stage == I (SynthEnvelope::idle)) | settled);
}

// What a group's loop touches: its stages (a stage no lane uses is neither gathered nor
// stored), the envelopes it steps and the inputs some lane takes.
struct GroupConfig
{
    unsigned envSlots = 0;
    unsigned parts = 0;
    uint32_t inputs = 0;

    // Two equal configurations mean that the lanes already hold the right fields; resumeGroup()
    // keeps or rebuilds the group on this test.
    bool operator== (const GroupConfig&) const noexcept = default;
};

// A group of lanes, kept over the sub-blocks of a stretch in storage its caller owns.
struct GroupState
{
    LaneGroup g;
    // The voices belong to the caller and must outlive the group, which writes back to them
    // through these pointers.
    SynthVoice* voices[W];
    int lanes;
    GroupConfig config;
    int aliveBits;   // the lanes still sounding in the last render
    int rendered[W]; // samples each lane rendered in the last render
    int panTaken[W]; // of them, samples that took a pan value
    // Between sub-blocks, of the envelopes in config.envSlots: those the loop stepped all
    // through the last one (only their stage reaches the voice, which reads no more of
    // them), and those the voice's epilogue stepped (the voice holds them). The lanes hold
    // an up-to-date copy of the others.
    unsigned laneSide[W];
    unsigned voiceSide[W];
};

struct GroupRender
{
    GroupState& state;
    LaneGroup& g;
    SynthVoice* const* voices;
    int lanes;
    unsigned envSlots;
    unsigned parts;
    uint32_t inputs;
    float* left;
    float* right;
    int count;
    int* rendered;
    int* panTaken;

    // Per run: the block masks and what stands still (recomputed after a lane event).
    M live, perSample, dynamicSlop, slopEnvLive, gliding, osc2Audible, smoothing, blendGate;
    M liveCutoff, liveResonance, liveFilterMix, liveDrive, liveDistMix, liveDistStyle, livePitch, liveDetune;
    M liveShape1, liveLevel1, liveShape2, liveLevel2, liveAmp, livePan;
    M cutoffApply, resonanceApply, driveApply, distMixApply;
    bool anyPerSample = false, anyOsc2 = false, allOsc2 = false, anySmoothing = false, anyBlend = false;
    bool quietVelocity = false, quietLevels = false, quietGate = false, quietWets = false, quietDuck = false;
    bool quietSwitches = false, quietHold = false;
    bool envelopeIsSteady[16] {};
    F envelopeOut[16];
    OscillatorRun osc[2];
    FilterRun filter;
    DistortionRun distortion;

    void prepareRun() noexcept;
    void run() noexcept;
    void handleEvents (const int laneEvents[W], int aliveBits) noexcept;

    // The inputs some lane takes; the others are not loaded into the group.
    M consumed (int d) const noexcept { return ((inputs >> d) & 1u) ? ldm (g.input[d].consumed) : M(); }

    [[gnu::always_inline]] F envelope (int slot, M run) noexcept
    {
        // A steady envelope costs no more than reading a stored vector. That holds until something
        // changes its stage, which is why the hold fade clears these flags when it releases.
        return envelopeIsSteady[slot] ? envelopeOut[slot] : envelopeNext (g.env[slot], run);
    }

    // mod[d].next(): the envelope times its depth plus the ramp, for the lanes in `take`.
    [[gnu::always_inline]] F input (int d, M take) noexcept
    {
        InputLanes& in = g.input[d];
        const F ramp = ld (in.ramp) + ld (in.step);
        // The ramp advances only in the lanes that take the input in this sample. A lane left out
        // continues later from the same place.
        st (in.ramp, select (take, ramp, ld (in.ramp)));
        const M env = take & ldm (in.hasEnv);
        if (V::none (env))
            return F (0.0f) + ramp;
        // An envelope at 0.5 with a depth of 0.4 and a ramp at 0.1 gives 0.3. Lanes without an
        // envelope get the ramp alone.
        return select (env, envelope (d, env) * ld (in.depth), F (0.0f)) + ramp;
    }
    // mod[d].nextScaled (base) (destinations 5 and 7).
    [[gnu::always_inline]] F inputScaled (int d, F base, M take) noexcept
    {
        InputLanes& in = g.input[d];
        const F ramp = ld (in.ramp) + ld (in.step);
        st (in.ramp, select (take, ramp, ld (in.ramp)));
        const M env = take & ldm (in.hasEnv);
        // Here the envelope multiplies the base value and its depth is not used. Without an
        // envelope the factor is 1, which leaves base + ramp.
        const F e = V::none (env) ? F (1.0f) : select (env, envelope (d, env), F (1.0f));
        return base * e + ramp;
    }

    [[gnu::always_inline]] F filterStep (F chain, M run) noexcept
    {
        if (V::none (run))
            return chain;
        // The unused lanes are copies of the first voice, so V::all can also hold in a group that
        // is not full and the faster unmasked form is taken.
        const F processed = V::all (run) ? filterProcess<false> (g.filter, filter, chain, run) : maskedFilter (chain, run);
        const F wet = ld (g.filterWet);
        // At full wetness the processed signal is taken as it is, without the rounding of the
        // blend. Lanes that do not run keep what came in.
        return select (run, select (wet >= F (1.0f), processed, chain + (processed - chain) * wet), chain);
    }

    [[gnu::always_inline]] F distortionStep (F chain, M run) noexcept
    {
        if (V::none (run))
            return chain;
        const F processed = V::all (run) ? distortionProcess<false> (g.dist, distortion, chain, run) : maskedDistortion (chain, run);
        const F wet = ld (g.distWet);
        return select (run, select (wet >= F (1.0f), processed, chain + (processed - chain) * wet), chain);
    }

    // Stages running in some lanes only: while a stage fades in or out of a voice, or the
    // lanes' orders differ.
    [[gnu::noinline]] F maskedFilter (F chain, M run) noexcept { return filterProcess<true> (g.filter, filter, chain, run); }
    [[gnu::noinline]] F maskedDistortion (F chain, M run) noexcept { return distortionProcess<true> (g.dist, distortion, chain, run); }
};

void GroupRender::prepareRun() noexcept
{
    // One bit per lane with a voice: three lanes give 0b0111. The tests below use it to keep
    // copies in unused lanes from deciding anything.
    live = V::maskOf ((1 << lanes) - 1);
    perSample = ldm (g.perSampleFrequency);
    anyPerSample = V::any (perSample);
    dynamicSlop = ldm (g.dynamicSlop);
    slopEnvLive = ldm (g.slopEnvLive);
    gliding = ldm (g.gliding);
    osc2Audible = ldm (g.osc2Audible);
    anyOsc2 = V::any (osc2Audible & live);
    // Unused lanes count as if they sounded the second oscillator, so they do not force the masked
    // form on a group whose real voices all use it.
    allOsc2 = V::all (osc2Audible | ~live);
    smoothing = ldm (g.smoothing);
    anySmoothing = V::any (smoothing);
    liveCutoff = consumed (modCutoff);
    liveResonance = consumed (modResonance);
    liveFilterMix = consumed (modFilterMix);
    liveDrive = consumed (modDrive);
    liveDistMix = consumed (modDistMix);
    liveDistStyle = consumed (modDistStyle);
    livePitch = consumed (modPitch);
    liveDetune = consumed (modOsc2Detune);
    liveShape1 = consumed (modOsc1Shape);
    liveLevel1 = consumed (modOsc1Level);
    liveShape2 = consumed (modOsc2Shape);
    liveLevel2 = consumed (modOsc2Level);
    liveAmp = consumed (modAmpLevel);
    livePan = consumed (modPan);
    blendGate = ldm (g.blendGate);
    anyBlend = V::any (blendGate);
    // A stage needs a new value when it is modulated or when its set value is still being
    // smoothed. Otherwise it keeps what the prologue gave it.
    cutoffApply = liveCutoff | smoothing;
    resonanceApply = liveResonance | smoothing;
    driveApply = liveDrive | smoothing;
    distMixApply = liveDistMix | smoothing;

    // Updates that stand on a fixed point change nothing while they run.
    quietVelocity = V::all (ld (g.smoothedVelocity) == ld (g.velocity));
    // An oscillator level can reach this state because the loop puts it exactly on its target once
    // it is close enough.
    quietLevels = V::all ((ld (g.smoothedLevel0) == ld (g.level0)) & (ld (g.smoothedLevel1) == ld (g.level1)));
    quietGate = V::all (ld (g.modGate) == ld (g.gateTarget));
    quietWets = V::all ((ld (g.filterWet) == ld (g.filterWetTarget)) & (ld (g.distWet) == ld (g.distWetTarget))
                        & (ld (g.placementGain) == ld (g.placementTarget)));
    const F duck = ld (g.attackDuck);
    // The duck is at rest when its next step would change nothing in float precision and no amp
    // envelope is in the retrigger fade, which would push it down again.
    quietDuck = V::none (ld (g.env[ampSlot].stage) == I (SynthEnvelope::retriggerFade))
                && V::all (duck + (F (1.0f) - duck) * F (0.005f) == duck);
    // A waiting switch needs the ramp to run down, and a ramp below 1 still has to come back up.
    // Only with neither can the step be left out.
    quietSwitches = V::none (ldm (g.anyPending)) && V::all (ld (g.switchLevel) >= F (1.0f));
    quietHold = V::all (ld (g.holdFadeStep) == F (0.0f));
    for (int slot = 0; slot < 16; ++slot)
        envelopeIsSteady[slot] = (envSlots & (1u << slot)) && envelopeSteady (g.env[slot], envelopeOut[slot]);

    osc[0].prepare (g.osc[0], V::allLanes(), V::any (liveShape1));
    if (parts & secondOscillatorPart)
        osc[1].prepare (g.osc[1], osc2Audible, V::any (liveShape2));
    // The filter's smoothing counts as moving if a single lane sets a new cutoff or resonance
    // during the run.
    if (parts & filterPart)
        filter.prepare (g.filter, V::any (cutoffApply), V::any (resonanceApply));
    if (parts & distortionPart)
        distortion.prepare (g.dist, anySmoothing || V::any (driveApply | distMixApply), V::any (liveDistStyle));
}

void GroupRender::handleEvents (const int laneEvents[W], int aliveBits) noexcept
{
    for (int l = 0; l < lanes; ++l)
    {
        // A lane whose voice has ended was stored at that moment. Storing it again would overwrite
        // the voice with a lane that ran on.
        if (laneEvents[l] == 0 || ! (aliveBits & (1 << l)))
            continue;
        SynthVoice& v = *voices[l];
        // The voice's own methods work on the voice, so the lane is written out in full before
        // they run and gathered again afterwards. Handling an event without this round trip would
        // lose one side's changes.
        transferVoice<false> (v, g, l, envSlots, parts);
        // The switch ramp is at 0 in this sample, so a new filter type, order or distortion style
        // comes in while the voice is silent.
        if (laneEvents[l] & switchesDue)
            v.applyPendingSwitches();
        if (laneEvents[l] & holdFadeReleased)
            v.release(); // the envelopes outside the loop; those inside are released already
        if (laneEvents[l] & nonFinite)
        {
            v.filter.reset();
            v.distortion.reset();
        }
        // Gathering again also works out the cutoff limits for a filter type that was just
        // switched. The block plan is not reloaded and stays as the prologue made it.
        transferVoice<true> (v, g, l, envSlots, parts);
    }
}

void GroupRender::run() noexcept
{
    int& aliveBits = state.aliveBits;
    prepareRun();
    // Marks the first oscillator as running for the voice; the loop itself does not read this
    // flag.
    stm (g.osc[0].started, V::allLanes());
    if (anyOsc2)
        stm (g.osc[1].started, ldm (g.osc[1].started) | osc2Audible);
    const bool stereo = right != nullptr;

    for (int i = 0; i < count; ++i)
    {
        // 1. velocity and levels
        if (! quietVelocity)
        {
            const F sv = ld (g.smoothedVelocity);
            st (g.smoothedVelocity, sv + (ld (g.velocity) - sv) * ld (g.smoothingCoefficient));
        }
        if (! quietLevels)
        {
            const F c = ld (g.smoothingCoefficient);
            float (*smoothed[2])[W] = { &g.smoothedLevel0, &g.smoothedLevel1 };
            const F levels[2] = { ld (g.level0), ld (g.level1) };
            for (int o = 0; o < 2; ++o)
            {
                const F sl = ld (*smoothed[o]);
                const M moving = sl != levels[o];
                if (V::none (moving))
                    continue;
                F n = sl + (levels[o] - sl) * c;
                // Without this snap the level would creep towards its target without quietLevels
                // ever having to become true.
                n = select (V::fabs (n - levels[o]) < F (1e-6f), levels[o], n);
                st (*smoothed[o], select (moving, n, sl));
            }
        }

        // 2. frequencies
        if (anyPerSample)
        {
            F slop = ld (g.staticSlop);
            if (V::any (dynamicSlop))
            {
                F envTerm (0.0f);
                if (V::any (slopEnvLive))
                    envTerm = V::maskOut (slopEnvLive, envelope (modSlop, slopEnvLive) * ld (g.slopDepth));
                // The drift is a random share of a width in cents. With slopRandom 0.5, slopCents
                // 10 and a modulation of 0.2 that is 0.5 * (10 + 50 * 0.2) = 10 cents, a factor of
                // about 1.0058.
                const F dynamic = V::fastExp2 (ld (g.slopRandom) * (ld (g.slopCents) + F (50.0f) * (envTerm + ld (g.slopPush))) / F (1200.0f));
                slop = select (dynamicSlop, dynamic, slop);
            }
            F f = ld (g.base) * slop;
            // The block's flag says the glide was running at the start, the lane's own flag
            // whether it still is. A glide that ends in mid-block therefore drops out here.
            const M glidingNow = gliding & ldm (g.glideGliding);
            if (V::any (glidingNow))
            {
                // GlideState::next
                const I counter = ld (g.glideCounter) + I (1);
                const I length = ld (g.glideLength);
                const M ramping = counter < length;
                const F from = ld (g.glideFrom), target = ld (g.glideTarget);
                // Moves in a straight line in Hz. With a length of 4 the first sample is a quarter
                // of the way, and the fourth takes the target itself, which avoids a rounding
                // error at the end.
                const F current = select (ramping, from + (target - from) * (V::toFloat (counter) / V::toFloat (length)), target);
                st (g.glideCounter, select (glidingNow, counter, ld (g.glideCounter)));
                stm (g.glideGliding, (glidingNow & ramping) | V::andNot (ldm (g.glideGliding), glidingNow));
                st (g.glideCurrent, select (glidingNow, current, ld (g.glideCurrent)));
                // The voice's pitch follows the glide, so it stands on the target when the gliding
                // flag goes off.
                st (g.pitch, select (glidingNow, current, ld (g.pitch)));
                f = select (glidingNow, current * slop, f);
            }
            // An input of 1 raises the pitch by a sixth of an octave, which is two semitones.
            if (V::any (livePitch))
                f = select (livePitch, f * V::fastExp2 (input (modPitch, livePitch) * F (1.0f / 6.0f)), f);
            F ratio = ld (g.detuneRatio);
            // An input of 1 adds 12 cents to the set detune. Modulated lanes compute the ratio
            // afresh instead of scaling the block's one.
            if (V::any (liveDetune))
                ratio = select (liveDetune, V::fastExp2 ((ld (g.osc2Detune) + F (12.0f) * input (modOsc2Detune, liveDetune)) / F (1200.0f)), ratio);
            oscillatorSetFrequency (g.osc[0], f * ld (g.foot1), V::allLanes());
            if (anyOsc2)
                oscillatorSetFrequency (g.osc[1], f * ld (g.foot2) * ratio, osc2Audible);
        }

        // 3-4. oscillators
        const F shape1 = V::any (liveShape1) ? input (modOsc1Shape, liveShape1) : F (0.0f);
        F s = oscillatorNext<false> (g.osc[0], osc[0], shape1, V::allLanes());
        const F level1Mod = V::any (liveLevel1) ? input (modOsc1Level, liveLevel1) : F (0.0f);
        // The modulation is added to the smoothed level, and the sum is held between 0 and 1, so
        // it can silence the oscillator but not invert it.
        s = s * V::clampf (ld (g.smoothedLevel0) + level1Mod, F (0.0f), F (1.0f));
        if (anyOsc2)
        {
            const F shape2 = V::any (liveShape2) ? input (modOsc2Shape, liveShape2) : F (0.0f);
            // Where a voice leaves its second oscillator silent, the masked form keeps that
            // oscillator's phase and shape where they are.
            const F s2 = allOsc2 ? oscillatorNext<false> (g.osc[1], osc[1], shape2, osc2Audible)
                                 : oscillatorNext<true> (g.osc[1], osc[1], shape2, osc2Audible);
            const F level2Mod = V::any (liveLevel2) ? input (modOsc2Level, liveLevel2) : F (0.0f);
            const F l2 = select (liveLevel2, V::clampf (ld (g.smoothedLevel1) + level2Mod, F (0.0f), F (1.0f)), ld (g.smoothedLevel1));
            s = select (osc2Audible, s + s2 * l2, s);
        }

        // 5. the in-voice chain
        F y;
        bool recheck = false;
        {
            const F x = s;
            if (! quietGate)
            {
                const F gate = ld (g.modGate);
                // The gate eases towards its target by half a percent of the distance per sample.
                // It scales the modulation of cutoff, resonance and drive, so these fade in and
                // out instead of jumping.
                st (g.modGate, gate + (ld (g.gateTarget) - gate) * F (0.005f));
            }
            const F modGate = ld (g.modGate);
            if (anySmoothing)
            {
                // The smoother works in octaves, and the key tracking is added after it, so a new
                // note's tracking is not smoothed by it.
                st (g.cutoffOctave, smootherNext (g.smoothers[cutoffSlot]) + ld (g.kt));
                st (g.resonanceNow, smootherNext (g.smoothers[resonanceSlot]));
                st (g.filterMixNow, smootherNext (g.smoothers[filterMixSlot]));
                st (g.driveNow, smootherNext (g.smoothers[driveSlot]));
                st (g.distMixNow, smootherNext (g.smoothers[distMixSlot]));
                distortionSet (g.dist, g.dist.levelTarget, g.dist.levelSmoothed, smootherNext (g.smoothers[distLevelSlot]), F (2.0f), V::allLanes());
            }
            if (V::any (cutoffApply))
            {
                const F m = V::any (liveCutoff) ? input (modCutoff, liveCutoff) : F (0.0f);
                // An input of 1 moves the cutoff by three octaves. From 1000 Hz, an input of 0.5
                // with the gate fully open gives 2 to the power of 1.5 times as much, about 2828
                // Hz.
                const F hz = V::fastExp2 (ld (g.cutoffOctave) + F (3.0f) * m * modGate);
                filterSetCutoff (g.filter, select (liveCutoff, V::clampf (hz, F (20.0f), F (20000.0f)), hz), cutoffApply);
            }
            if (V::any (resonanceApply))
            {
                const F m = V::any (liveResonance) ? input (modResonance, liveResonance) : F (0.0f);
                const F r = ld (g.resonanceNow);
                // An input of 0.3 raises a resonance of 5 to 8 with the gate open. The modulated
                // range is 0.5 to 12, narrower than what the filter itself accepts.
                filterSetResonance (g.filter, select (liveResonance, V::clampf (r + F (10.0f) * m * modGate, F (0.5f), F (12.0f)), r), resonanceApply);
            }
            if (V::any (liveFilterMix))
            {
                const F v = V::clampf (inputScaled (modFilterMix, ld (g.filterMixNow), liveFilterMix), F (0.0f), F (1.0f));
                // Three cases by lane: the modulated value, the smoothed one, or the value already
                // in use.
                st (g.mixInUse, select (liveFilterMix, v, select (smoothing, ld (g.filterMixNow), ld (g.mixInUse))));
            }
            else if (anySmoothing)
                st (g.mixInUse, select (smoothing, ld (g.filterMixNow), ld (g.mixInUse)));
            if (V::any (driveApply))
            {
                // An input of 1 spans the drive's whole range of 0 to 5.
                const F m = V::any (liveDrive) ? input (modDrive, liveDrive) : F (0.0f);
                const F dn = ld (g.driveNow);
                distortionSet (g.dist, g.dist.driveTarget, g.dist.driveSmoothed,
                               select (liveDrive, V::clampf (dn + F (5.0f) * m * modGate, F (0.0f), F (5.0f)), dn), F (5.0f), driveApply);
            }
            if (V::any (distMixApply))
            {
                F v = ld (g.distMixNow);
                if (V::any (liveDistMix))
                    v = select (liveDistMix, V::clampf (inputScaled (modDistMix, v, liveDistMix), F (0.0f), F (1.0f)), v);
                distortionSet (g.dist, g.dist.mixTarget, g.dist.mixSmoothed, v, F (1.0f), distMixApply);
            }
            if (V::any (liveDistStyle))
            {
                const F m = input (modDistStyle, liveDistStyle);
                // An input of 1 moves through four styles, and the result is cut to a whole number
                // from 0 to 4: style 1 with an input of 0.5 gives 3. distortionProcess() then
                // crossfades to it like any other change.
                const I style = V::truncToInt (V::clampf (V::toFloat (V::truncToInt (V::toFloat (ld (g.distStyle)) + F (4.0f) * m)), F (0.0f), F (4.0f)));
                st (g.dist.style, select (liveDistStyle, style, ld (g.dist.style)));
            }

            if (! quietWets)
            {
                moveTowards (g.filterWet, ld (g.filterWetTarget), ld (g.gainStep));
                moveTowards (g.distWet, ld (g.distWetTarget), ld (g.gainStep));
                moveTowards (g.placementGain, ld (g.placementTarget), ld (g.gainStep));
            }

            // A stage runs while some of it can still be heard. It is tested after the wet gains
            // have moved, so a stage that fades in is already run in its first sample.
            const M filterRun = ld (g.filterWet) > F (0.0f);
            const M distRun = ld (g.distWet) > F (0.0f);
            const M filterFirst = ldm (g.filterFirst);
            F chain = x;
            // When the real voices agree on the order, each stage is called once for the whole
            // group. Unused lanes have no say.
            if (V::all (filterFirst | ~live))
            {
                chain = filterStep (chain, filterRun);
                chain = distortionStep (chain, distRun);
            }
            else if (V::none (filterFirst & live))
            {
                chain = distortionStep (chain, distRun);
                chain = filterStep (chain, filterRun);
            }
            else
            {
                // With mixed orders the distortion is called on both sides of the filter, each
                // time for the lanes that want it there. No lane passes through it twice.
                chain = distortionStep (chain, V::andNot (distRun, filterFirst));
                chain = filterStep (chain, filterRun);
                chain = distortionStep (chain, distRun & filterFirst);
            }
            // A filter or distortion that reset itself no longer stands still.
            recheck = filter.reset || distortion.reset;
            // The filter mix counts only as far as the placement gain is up: at 0 the chain is
            // heard alone, at 1 a mix of 0.6 leaves 0.4 of the untreated oscillators.
            const F w = F (1.0f) - (F (1.0f) - ld (g.mixInUse)) * ld (g.placementGain);
            y = select (w < F (1.0f), chain * w + x * (F (1.0f) - w), chain);
        }

        // 6. attack duck
        EnvLanes& amp = g.env[ampSlot];
        if (! quietDuck)
        {
            const F duck = ld (g.attackDuck);
            const M fading = ld (amp.stage) == I (SynthEnvelope::retriggerFade);
            // During a retrigger fade the gain follows the fade down and cannot rise; afterwards
            // it recovers by half a percent of the rest per sample. It reads the envelope before
            // step 9 advances it.
            st (g.attackDuck, select (fading, V::minf (duck, F (1.0f) - ld (amp.fadeElapsed) / F (SynthEnvelope::retriggerFadeSeconds)),
                                      duck + (F (1.0f) - duck) * F (0.005f)));
        }

        int eventBits = 0;
        int switchBits = 0, releaseBits = 0;

        // 7. switch ramp
        if (! quietSwitches)
        {
            const M pending = ldm (g.anyPending);
            const F level = ld (g.switchLevel), step = ld (g.switchStep);
            const F down = level - step;
            const M due = pending & (down <= F (0.0f));
            const F up = select (level < F (1.0f), V::minf (level + step, F (1.0f)), level);
            // With a switch pending the gain runs down and is set to exactly 0 when it gets there.
            // Otherwise it climbs back to 1. The default step of 1/96 takes 96 samples each way.
            st (g.switchLevel, select (pending, V::maskOut (~due, down), up));
            // Restricted to sounding lanes, because an unused lane copies the first voice and
            // would report the same switch.
            switchBits = V::bits (due) & aliveBits;
            eventBits |= switchBits;
        }

        // 8. hold fade
        if (! quietHold)
        {
            const F step = ld (g.holdFadeStep);
            const M moving = step != F (0.0f);
            if (V::any (moving))
            {
                const F level = ld (g.holdFadeLevel) + step;
                const M full = moving & (level >= F (1.0f));
                // The fade stops at either end by setting its step to 0, and the level is placed
                // exactly on 1 or 0.
                const M empty = V::andNot (moving, full) & (level <= F (0.0f));
                st (g.holdFadeLevel, select (moving, select (full, F (1.0f), select (empty, F (0.0f), level)), ld (g.holdFadeLevel)));
                st (g.holdFadeStep, select (full | empty, F (0.0f), step));
                // Only a fade out that was started to end the note leads to a release; one that
                // simply reaches 0 stays there.
                const M releasing = empty & ldm (g.fadeToRelease);
                if (V::any (releasing))
                {
                    stm (g.fadeToRelease, V::andNot (ldm (g.fadeToRelease), releasing));
                    for (int slot = 0; slot < 16; ++slot)
                        if (envSlots & (1u << slot))
                            envelopeRelease (g.env[slot], releasing);
                    // The release has just changed the stages, and step 9 reads the amp envelope
                    // in this same sample. A stored steady value would hide the change.
                    for (bool& steady : envelopeIsSteady)
                        steady = false;
                    releaseBits = V::bits (releasing) & aliveBits;
                    eventBits |= releaseBits;
                    recheck = true;
                }
            }
        }

        // 9. amplitude
        F a = envelope (ampSlot, V::allLanes());
        if (anyBlend)
        {
            const F gateValue = envelope (gateSlot, blendGate);
            const F depthAmp = ld (g.depthAmp);
            // depthAmp fades between the plain gate at 0 and the amp envelope at 1; at 0.25 the
            // gate counts for three quarters.
            a = select (blendGate, gateValue * (F (1.0f) - depthAmp) + a * depthAmp, a);
        }

        // 10. output
        F out = y * ld (g.smoothedVelocity) * ld (g.outputGain) * a * ld (g.attackDuck) * ld (g.switchLevel) * ld (g.holdFadeLevel);
        // An input of 0 leaves the volume alone, and -1 silences the voice. Anything lower is held
        // at 0 so the signal does not flip over.
        if (V::any (liveAmp))
            out = out * V::maxf (F (0.0f), F (1.0f) + input (modAmpLevel, liveAmp));

        // 11. write
        const M finite = V::isFinite (out);
        // A lane that has ended still runs along with its neighbours but is written as 0 from here
        // on, as is a non-finite sample.
        const M written = finite & V::maskOf (aliveBits);
        const int brokenBits = V::bits (~finite) & aliveBits;
        eventBits |= brokenBits;
        alignas (32) float o[W];
        if (! stereo)
        {
            V::maskOut (written, out).store (o);
            // The voices add to what the buffer already holds, so the caller must clear or fill it
            // first.
            float acc = left[i];
            if (lanes == W)
            {
                // A full group (most of them): the same sums, in lane order, without the loop.
                for (int l = 0; l < W; ++l)
                    acc += o[l];
            }
            else
            {
                for (int l = 0; l < lanes; ++l)
                    acc += o[l];
            }
            left[i] = acc;
        }
        else
        {
            // The pan envelope steps only for samples that are really written. The count kept here
            // tells the epilogue how many steps it took.
            const M panTake = livePan & written;
            F p = ld (g.pan);
            if (V::any (livePan))
            {
                p = V::clampf (p + input (modPan, panTake), F (-1.0f), F (1.0f));
                const int took = V::bits (panTake);
                for (int l = 0; l < lanes; ++l)
                    panTaken[l] += (took >> l) & 1;
            }
            alignas (32) float r[W];
            // A balance control: the side panned towards stays at full level and the other is
            // turned down. A pan of 0.5 gives 0.5 on the left and 1 on the right, and the centre
            // leaves both at 1.
            const F o4 = V::maskOut (written, out);
            (o4 * V::minf (F (1.0f) - p, F (1.0f))).store (o);
            (o4 * V::minf (F (1.0f) + p, F (1.0f))).store (r);
            float accL = left[i], accR = right[i];
            for (int l = 0; l < lanes; ++l)
            {
                accL += o[l];
                accR += r[l];
            }
            left[i] = accL;
            right[i] = accR;
        }

        if (eventBits != 0)
        {
            int laneEvents[W];
            for (int l = 0; l < W; ++l)
                laneEvents[l] = ((switchBits >> l) & 1 ? switchesDue : 0) | ((releaseBits >> l) & 1 ? holdFadeReleased : 0)
                                | ((brokenBits >> l) & 1 ? nonFinite : 0);
            // Handled after the sample is written, so the changes take effect from the next one. A
            // broken lane has added nothing to this sample.
            handleEvents (laneEvents, aliveBits);
            recheck = true;
        }

        // A voice whose release ended has nothing more to add; it is stored as it stands.
        if (! envelopeIsSteady[ampSlot])
        {
            // The amp envelope falling idle ends the voice. The last sample, at level 0, still
            // counts as rendered.
            const int ended = V::bits (written & (ld (amp.stage) == I (SynthEnvelope::idle))) & aliveBits;
            if (ended != 0)
            {
                for (int l = 0; l < lanes; ++l)
                    if (ended & (1 << l))
                    {
                        // Stored at once, because the lane runs on with its neighbours and its
                        // contents lose their meaning. Clearing its alive bit keeps later steps
                        // from storing it again.
                        transferVoice<false> (*voices[l], g, l, envSlots, parts);
                        rendered[l] = i + 1;
                    }
                aliveBits &= ~ended;
                // With no voice left, the rest of the block is skipped and the buffers stay as
                // they are.
                if (aliveBits == 0)
                    return;
            }
        }
        if (recheck)
            prepareRun();
    }
    // Lanes that ended earlier keep the count noted at their end.
    for (int l = 0; l < lanes; ++l)
        if (aliveBits & (1 << l))
            rendered[l] = count;
}

GroupConfig configOf (SynthVoice* const* voices, const VoiceBlock* blocks, int lanes) noexcept
{
    // Which envelopes the loop steps: the amp envelope always, the gate when it is blended
    // in, a destination's envelope when the loop takes its values.
    GroupConfig c;
    c.envSlots = 1u << ampSlot;
    constexpr uint32_t filterInputs = (1u << modCutoff) | (1u << modResonance);
    constexpr uint32_t distortionInputs = (1u << modDrive) | (1u << modDistMix) | (1u << modDistStyle);
    for (int l = 0; l < lanes; ++l)
    {
        const VoiceBlock& b = blocks[l];
        const SynthVoice& v = *voices[l];
        if (b.osc2Audible)
            c.parts |= secondOscillatorPart;
        // While a lane is smoothing, the loop passes new values to both the filter and the
        // distortion, so both must be gathered even if neither can be heard.
        if (b.smoothing)
            c.parts |= smootherPart | filterPart | distortionPart;
        // Checks the present gain as well as the target: a filter fading out still runs, and one
        // fading in will start to during the block.
        if (v.filterWet > 0.0f || b.filterWetTarget > 0.0f || (b.consumed & filterInputs))
            c.parts |= filterPart;
        if (v.distWet > 0.0f || b.distWetTarget > 0.0f || (b.consumed & distortionInputs))
            c.parts |= distortionPart;
        if (b.blendGate)
            c.envSlots |= 1u << gateSlot;
        if (b.slopEnvLive)
            c.envSlots |= 1u << modSlop;
        c.inputs |= b.consumed;
        // An envelope joins the loop only if its input is taken by the sample; the others are left
        // to the voice's epilogue.
        c.envSlots |= b.envBits & b.consumed;
    }
    return c;
}

// Unused lanes run a copy of the first voice, take no input and are never stored back.
void loadUnusedLane (GroupState& s, const VoiceBlock* blocks, int l) noexcept
{
    loadBlock (blocks[0], s.g, l, s.config.inputs);
    // Copying the first voice lets "all lanes" tests succeed in a group that is not full. Its
    // modulation is switched off so that the copy does not step inputs and envelopes for nothing.
    for (InputLanes& in : s.g.input)
        in.consumed[l] = in.hasEnv[l] = 0;
}

// Valid only between beginGroup() and the end of the group, as the storage holds no GroupState
// before that.
GroupState& stateAt (void* storage) noexcept { return *static_cast<GroupState*> (storage); }

// The engine's store holds the largest plan of this width: every voice in groups of W.
static_assert ((VoiceLaneStore::maxVoices + W - 1) / W * ((sizeof (GroupState) + 63) / 64 * 64) <= VoiceLaneStore::storageBytes);

// For a caller that sets aside the storage itself. It must also be aligned for GroupState, since
// the lanes inside ask for 32 bytes.
std::size_t groupStateBytes() noexcept { return sizeof (GroupState); }

void beginGroup (void* storage, SynthVoice* const* voices, const VoiceBlock* blocks, int lanes) noexcept
{
    // Built in the caller's memory and not destroyed afterwards, so GroupState must not own
    // anything. The lane arrays start without values and are filled below.
    GroupState& s = *new (storage) GroupState;
    s.lanes = lanes;
    for (int l = 0; l < lanes; ++l)
        s.voices[l] = voices[l];
    // Must come before the voices are gathered, because it says which stages and envelopes to
    // fetch.
    s.config = configOf (voices, blocks, lanes);
    for (int l = 0; l < W; ++l)
    {
        // Needs at least one voice, since the unused lanes are filled from the first.
        transferVoice<true> (*voices[l < lanes ? l : 0], s.g, l, s.config.envSlots, s.config.parts);
        if (l < lanes)
            loadBlock (blocks[l], s.g, l, s.config.inputs);
        else
            loadUnusedLane (s, blocks, l);
    }
}

void renderGroup (void* storage, float* left, float* right, int count) noexcept
{
    GroupState& s = stateAt (storage);
    // The alive bits and the counts describe one render only. pauseGroup() and endGroup() rely on
    // them afterwards.
    s.aliveBits = (1 << s.lanes) - 1;
    for (int l = 0; l < W; ++l)
        s.rendered[l] = s.panTaken[l] = 0;
    GroupRender r { s, s.g, s.voices, s.lanes, s.config.envSlots, s.config.parts, s.config.inputs,
                    left, right, count, s.rendered, s.panTaken };
    r.run();
}

void finishLanes (GroupState& s, const VoiceBlock* blocks) noexcept
{
    // Must follow the storing of the lanes, since the epilogue carries on from the state on the
    // voices. Ended voices are included, with the smaller number of samples they rendered.
    for (int l = 0; l < s.lanes; ++l)
        s.voices[l]->finishBlock (blocks[l], s.rendered[l], blocks[l].isConsumed (modPan) ? s.panTaken[l] : 0);
}

// The envelopes of config.envSlots the loop steps every sample of a sub-block for a lane.
unsigned steppedSlots (const VoiceBlock& b, unsigned envSlots) noexcept
{
    // Looks at one lane's own block, while envSlots covers the whole group. An envelope gathered
    // for a neighbour's sake is therefore not counted as stepped here.
    unsigned slots = (1u << ampSlot) | (b.envBits & b.consumed);
    if (b.blendGate)
        slots |= 1u << gateSlot;
    if (b.slopEnvLive)
        slots |= 1u << modSlop;
    return slots & envSlots;
}

// The envelopes the voice's epilogue steps itself (SynthVoice::finishBlock).
unsigned epilogueSlots (const VoiceBlock& b, int rendered, int panTaken) noexcept
{
    // Has to name the same envelopes that finishBlock() advances. One missing here would be
    // reloaded from nowhere, and its lane copy would fall behind the voice.
    unsigned slots = b.envBits & ~b.consumed;
    if (! b.blendGate)
        slots |= 1u << gateSlot;
    if (b.slopEnv != nullptr && ! b.slopEnvLive)
        slots |= 1u << modSlop;
    // The pan envelope is a special case: the loop may have stepped it for some of the samples,
    // and the epilogue makes up the rest.
    if (b.env[modPan] != nullptr && b.isConsumed (modPan) && panTaken < rendered)
        slots |= 1u << modPan;
    return slots;
}

void pauseGroup (void* storage, const VoiceBlock* blocks) noexcept
{
    GroupState& s = stateAt (storage);
    for (int l = 0; l < s.lanes; ++l)
    {
        // A voice that ended during the render was stored in full at that moment.
        if (! (s.aliveBits & (1 << l)))
            continue;
        SynthVoice& v = *s.voices[l];
        const VoiceBlock& b = blocks[l];
        transferBoundaryFields<false> (v, s.g, l, s.config.parts);
        // Limited to the envelopes the group holds; the lanes have no copy of the others that
        // could grow stale.
        const unsigned epilogue = epilogueSlots (b, s.rendered[l], s.panTaken[l]) & s.config.envSlots;
        const unsigned lane = steppedSlots (b, s.config.envSlots) & ~epilogue;
        // Only an envelope that both sides step ends up here. It must reach the voice complete, so
        // that the epilogue continues from where the loop stopped.
        transferEnvelopes<false> (v, s.g, l, steppedSlots (b, s.config.envSlots) & epilogue); // pan, partly stepped
        const Transfer<false> t { l };
        for (unsigned bits = lane; bits != 0; bits &= bits - 1)
        {
            const int slot = std::countr_zero (bits);
            // The stage is enough for the voice between sub-blocks. Progress and level stay in the
            // lanes until the group is resumed, flushed or ended.
            t (envelopeInSlot (v, slot).stage, s.g.env[slot].stage);
        }
        s.laneSide[l] = lane;
        s.voiceSide[l] = epilogue;
    }
    finishLanes (s, blocks);
}

// What a pause left in the lanes and not on the voice, stored back.
void storeLaneSide (GroupState& s) noexcept
{
    for (int l = 0; l < s.lanes; ++l)
        if (s.aliveBits & (1 << l))
        {
            // The boundary fields are not needed here, as pauseGroup() has already stored them.
            transferLoopFields<false> (*s.voices[l], s.g, l, s.config.parts);
            transferEnvelopes<false> (*s.voices[l], s.g, l, s.laneSide[l]);
        }
}

void resumeGroup (void* storage, const VoiceBlock* blocks) noexcept
{
    GroupState& s = stateAt (storage);
    // The blocks are those of the coming sub-block. If they need other stages or envelopes than
    // the lanes hold, the group cannot go on as it is.
    if (! (configOf (s.voices, blocks, s.lanes) == s.config))
    {
        // The loop touches other stages or envelopes now: gathered again, whole.
        storeLaneSide (s);
        // The pointers are copied out first, because beginGroup() builds a new state over the same
        // storage that holds them.
        SynthVoice* voices[W];
        for (int l = 0; l < s.lanes; ++l)
            voices[l] = s.voices[l];
        beginGroup (storage, voices, blocks, s.lanes);
        return;
    }
    for (int l = 0; l < W; ++l)
    {
        SynthVoice& v = *s.voices[l < s.lanes ? l : 0];
        // The prologue has worked on the voices since the pause, so the fields it may have changed
        // are fetched again. The loop's own fields are still right in the lanes.
        transferBoundaryFields<true> (v, s.g, l, s.config.parts);
        if (l >= s.lanes)
        {
            loadUnusedLane (s, blocks, l);
            continue;
        }
        const VoiceBlock& b = blocks[l];
        loadBlock (b, s.g, l, s.config.inputs);
        // The voice stepped these itself; those the loop no longer steps go to it whole.
        transferEnvelopes<true> (v, s.g, l, s.voiceSide[l]);
        // The voice holds only the stage of these, so the rest must be handed over before its
        // epilogue starts to step them.
        transferEnvelopes<false> (v, s.g, l, s.laneSide[l] & ~steppedSlots (b, s.config.envSlots));
        // The macro step wrote new times to the voices. The envelopes in voiceSide were just
        // gathered with their settings, so only the others need them.
        if (b.envelopeSettingsChanged)
            loadEnvelopeSettings (v, s.g, l, s.config.envSlots & ~s.voiceSide[l]);
    }
}

void endGroup (void* storage, const VoiceBlock* blocks) noexcept
{
    GroupState& s = stateAt (storage);
    // Nothing stays behind in the lanes, so the whole voice is stored before the epilogue runs.
    // Ended voices are already up to date.
    for (int l = 0; l < s.lanes; ++l)
        if (s.aliveBits & (1 << l))
            transferVoice<false> (*s.voices[l], s.g, l, s.config.envSlots, s.config.parts);
    finishLanes (s, blocks);
}

// Meant for a paused group: it depends on the laneSide that pauseGroup() noted, and leaves the
// lanes themselves untouched.
void flushGroup (void* storage) noexcept { storeLaneSide (stateAt (storage)); }

void renderGroupOnce (SynthVoice* const* voices, const VoiceBlock* blocks, int lanes, float* left, float* right, int count) noexcept
{
    // For a single block the state lives on the stack and is gone on return. endGroup() has by
    // then put everything back on the voices, so no pause or resume is needed.
    alignas (GroupState) unsigned char storage[sizeof (GroupState)];
    beginGroup (storage, voices, blocks, lanes);
    renderGroup (storage, left, right, count);
    endGroup (storage, blocks);
}
} // namespace qel_chords::QEL_LANE_KERNEL

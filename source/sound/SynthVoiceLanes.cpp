// The voices' per-sample loop in four SIMD lanes. The state a voice's loop touches is
// gathered into structure-of-arrays form at the start of a block and stored back at its
// end; each stage below follows its scalar counterpart (SynthVoice's render, SynthEnvelope,
// SynthOscillator, GlideState, ParamSmoother, FilterStage, DistortionStage) operation for
// operation, with every branch taken per lane through masks. The rare steps that reach
// beyond the loop (a pending switch applied, the release at the end of a hold fade, the
// reset after a non-finite sample) run on the voice itself between two samples.
#include "SynthVoiceLanes.h"

#include "SimdLanes.h"
#include "SynthVoice.h"

namespace qel_chords
{
namespace
{
using simd::D4;
using simd::F4;
using simd::I4;
using simd::M4;
using simd::select;

constexpr int kLanes = 4;

// ---------------------------------------------------------------------------------------------
// Lane storage

struct alignas (16) EnvLanes
{
    float dt[4], attack[4], decay[4], sustain[4], releaseTime[4], holdTime[4], sustainCoefficient[4];
    int32_t invert[4];
    int32_t stage[4];
    float holdElapsed[4], releaseElapsed[4], attackProgress[4], decayProgress[4], releaseProgress[4];
    float sustainSmoothed[4], releaseStartLevel[4], fadeElapsed[4], fadeStartLevel[4], level[4];
};

struct alignas (16) OscLanes
{
    float invSR[4], shapeTarget[4], crossfadeStep[4], shapeCoefficient[4];
    int32_t srPositive[4], wave[4], previousWave[4], antiAlias[4];
    float phase[4], increment[4], frequency[4], shapeCurrent[4], shapeUsed[4], crossfade[4];
    int32_t started[4];
};

struct alignas (16) SmootherLanes
{
    float target[4], coefficient[4], stage1[4], output[4];
};

struct alignas (16) FilterLanes
{
    float invSR[4], cutoffCoef[4], resonanceCoef[4], crossfadeStep[4], low[4], high[4];
    int32_t type[4], style[4];
    double outLow[4], outBand[4], outHigh[4], s1a[4], s1b[4], s2a[4], s2b[4];
    float cutoffTarget[4], cutoffSmoothed[4], resonanceTarget[4], resonanceSmoothed[4], crossfade[4], gCutoff[4], kResonance[4];
    int32_t primed[4], currentType[4], currentStyle[4], previousType[4], previousStyle[4];
    double gNum[4], gDen[4], kCache[4], a1[4], a2[4], a3[4];
};

struct alignas (16) DistLanes
{
    float sampleRate[4], smoothingCoef[4], crossfadeStep[4];
    int32_t holdLength[4];
    float heldSample[4];
    int32_t noiseState[4], holdCounter[4];
    float overdrivePrevious[4], dcInput[4], dcOutput[4], toneState[4], toneCoef[4], toneDrive[4];
    float driveSmoothed[4], mixSmoothed[4], levelSmoothed[4];
    int32_t primed[4], currentStyle[4], previousStyle[4];
    float crossfade[4];
    int32_t style[4];
    float driveTarget[4], mixTarget[4], levelTarget[4];
};

struct alignas (16) InputLanes
{
    float depth[4], ramp[4], step[4];
    int32_t hasEnv[4], consumed[4];
};

// Envelope slots: the gate, the amp envelope and the destination envelopes 2..15.
constexpr int gateSlot = 0, ampSlot = 1;

struct alignas (16) LaneGroup
{
    // The voices' own fields
    float velocity[4], smoothingCoefficient[4], level0[4], level1[4], outputGain[4], pan[4], gainStep[4], switchStep[4];
    float smoothedVelocity[4], smoothedLevel0[4], smoothedLevel1[4], pitch[4], modGate[4], mixInUse[4];
    float filterWet[4], distWet[4], placementGain[4], attackDuck[4], switchLevel[4], holdFadeLevel[4], holdFadeStep[4];
    int32_t anyPending[4], filterFirst[4], distStyle[4], fadeToRelease[4];
    float slopRandom[4], slopCents[4], osc2Detune[4];
    int32_t glideGliding[4], glideCounter[4], glideLength[4];
    float glideFrom[4], glideTarget[4], glideCurrent[4];
    OscLanes osc[2];
    SmootherLanes smoothers[6]; // log2 cutoff, resonance, filter mix, drive, distortion mix, distortion level
    FilterLanes filter;
    DistLanes dist;
    EnvLanes env[16];

    // The block plan (VoiceBlock)
    InputLanes input[16];
    float staticSlop[4], slopDepth[4], slopPush[4];
    int32_t slopEnvLive[4], dynamicSlop[4];
    float kt[4];
    int32_t smoothing[4];
    float cutoffOctave[4], resonanceNow[4], filterMixNow[4], driveNow[4], distMixNow[4];
    float filterWetTarget[4], distWetTarget[4], placementTarget[4];
    float base[4], foot1[4], foot2[4], detuneRatio[4];
    int32_t osc2Audible[4], gliding[4], perSampleFrequency[4];
    float gateTarget[4], depthAmp[4];
    int32_t blendGate[4];
};

inline F4 ld (const float (&a)[4]) noexcept { return F4::load (a); }
inline I4 ld (const int32_t (&a)[4]) noexcept { return I4::load (a); }
inline D4 ld (const double (&a)[4]) noexcept { return D4::load (a); }
inline M4 ldm (const int32_t (&a)[4]) noexcept { return M4::fromInt (I4::load (a).v); }
inline void st (float (&a)[4], F4 v) noexcept { v.store (a); }
inline void st (int32_t (&a)[4], I4 v) noexcept { v.store (a); }
inline void st (double (&a)[4], D4 v) noexcept { v.store (a); }
inline void stm (int32_t (&a)[4], M4 m) noexcept { I4 (m.i()).store (a); }

// A write that touches only the lanes in `run` when the stage runs for some lanes only.
template <bool Masked, typename A, typename V>
inline void put (A& a, V v, M4 run) noexcept
{
    if constexpr (Masked)
        st (a, select (run, v, ld (a)));
    else
        st (a, v);
}
template <bool Masked>
inline void putm (int32_t (&a)[4], M4 v, M4 run) noexcept
{
    if constexpr (Masked)
        stm (a, (run & v) | simd::andNot (ldm (a), run));
    else
        stm (a, v);
}

inline M4 isTwoStage (I4 s) noexcept { return (s == I4 (FilterStage::ladder)) | (s == I4 (FilterStage::precision)); }

// ---------------------------------------------------------------------------------------------
// Gathering and storing back

template <bool Load>
struct Transfer
{
    int l;

    void operator() (float& f, float (&a)[4]) const noexcept
    {
        if constexpr (Load)
            a[l] = f;
        else
            f = a[l];
    }
    void operator() (double& f, double (&a)[4]) const noexcept
    {
        if constexpr (Load)
            a[l] = f;
        else
            f = a[l];
    }
    void operator() (int32_t& f, int32_t (&a)[4]) const noexcept
    {
        if constexpr (Load)
            a[l] = f;
        else
            f = a[l];
    }
    void operator() (uint32_t& f, int32_t (&a)[4]) const noexcept
    {
        if constexpr (Load)
            a[l] = (int32_t) f;
        else
            f = (uint32_t) a[l];
    }
    void operator() (uint8_t& f, int32_t (&a)[4]) const noexcept
    {
        if constexpr (Load)
            a[l] = f;
        else
            f = (uint8_t) a[l];
    }
    template <typename T>
    void flag (T& f, int32_t (&a)[4]) const noexcept
    {
        if constexpr (Load)
            a[l] = f ? -1 : 0;
        else
            f = (T) (a[l] != 0 ? 1 : 0);
    }
    // Fields the loop only reads: gathered, never stored back.
    template <typename T, typename A>
    void in (T& f, A& a) const noexcept
    {
        if constexpr (Load)
            (*this) (f, a);
    }
    template <typename T>
    void inFlag (T& f, int32_t (&a)[4]) const noexcept
    {
        if constexpr (Load)
            flag (f, a);
    }
};

template <bool Load>
void transferEnvelope (const Transfer<Load>& t, SynthEnvelope& e, EnvLanes& g) noexcept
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
    if constexpr (Load)
        g.srPositive[t.l] = o.sampleRate > 0.0f ? -1 : 0;
    t.in (o.inverseSampleRate, g.invSR);
    t.in (o.shapeTarget, g.shapeTarget);
    t.in (o.crossfadeStep, g.crossfadeStep);
    t.in (o.shapeCoefficient, g.shapeCoefficient);
    t.in (o.wave, g.wave);
    t.in (o.previousWave, g.previousWave);
    t.inFlag (o.antiAlias, g.antiAlias);
    t (o.phase, g.phase);
    t (o.increment, g.increment);
    t (o.frequency, g.frequency);
    t (o.shapeCurrent, g.shapeCurrent);
    t (o.shapeUsed, g.shapeUsed);
    t (o.crossfade, g.crossfade);
    t.flag (o.started, g.started);
}

template <bool Load>
void transferSmoother (const Transfer<Load>& t, ParamSmoother& s, SmootherLanes& g) noexcept
{
    t.in (s.target, g.target);
    t.in (s.coefficient, g.coefficient);
    t (s.stage1, g.stage1);
    t (s.output, g.output);
}

template <bool Load>
void transferFilter (const Transfer<Load>& t, FilterStage& f, FilterLanes& g) noexcept
{
    if constexpr (Load)
    {
        // setCutoff's range for the target type.
        float low = 20.0f, high = 0.45f * f.sampleRate;
        if (f.type == FilterStage::bandPass)
            low = 40.0f, high = 0.40f * f.sampleRate;
        else if (f.type == FilterStage::highPass)
            low = 60.0f, high = 0.35f * f.sampleRate;
        g.low[t.l] = low;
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
    t (f.cutoffTarget, g.cutoffTarget);
    t (f.cutoffSmoothed, g.cutoffSmoothed);
    t (f.resonanceTarget, g.resonanceTarget);
    t (f.resonanceSmoothed, g.resonanceSmoothed);
    t (f.crossfade, g.crossfade);
    t (f.gCutoff, g.gCutoff);
    t (f.kResonance, g.kResonance);
    t.flag (f.primed, g.primed);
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
    t (d.driveSmoothed, g.driveSmoothed);
    t (d.mixSmoothed, g.mixSmoothed);
    t (d.levelSmoothed, g.levelSmoothed);
    t.flag (d.primed, g.primed);
    t (d.currentStyle, g.currentStyle);
    t (d.previousStyle, g.previousStyle);
    t (d.crossfade, g.crossfade);
    t (d.style, g.style);
    t (d.driveTarget, g.driveTarget);
    t (d.mixTarget, g.mixTarget);
    t (d.levelTarget, g.levelTarget);
}

SynthEnvelope& envelopeInSlot (SynthVoice& v, int slot) noexcept
{
    return slot == gateSlot ? v.gateEnv : (slot == ampSlot ? v.ampEnv : v.destEnv[slot]);
}

// The voice's own fields, and the envelopes in `envSlots`.
template <bool Load>
void transferVoice (SynthVoice& v, LaneGroup& g, int l, unsigned envSlots) noexcept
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
    t.inFlag (v.anyPending, g.anyPending);
    t.inFlag (v.filterFirst, g.filterFirst);
    t.in (v.distStyle, g.distStyle);
    t.in (v.slopRandom, g.slopRandom);
    t.in (v.slopCents, g.slopCents);
    t.in (v.osc2Detune, g.osc2Detune);
    t (v.smoothedVelocity, g.smoothedVelocity);
    t (v.smoothedLevel[0], g.smoothedLevel0);
    t (v.smoothedLevel[1], g.smoothedLevel1);
    t (v.pitch, g.pitch);
    t (v.modGate, g.modGate);
    t (v.mixInUse, g.mixInUse);
    t (v.filterWet, g.filterWet);
    t (v.distWet, g.distWet);
    t (v.placementGain, g.placementGain);
    t (v.attackDuck, g.attackDuck);
    t (v.switchLevel, g.switchLevel);
    t (v.holdFadeLevel, g.holdFadeLevel);
    t (v.holdFadeStep, g.holdFadeStep);
    t.flag (v.fadeToRelease, g.fadeToRelease);
    t.flag (v.glide.gliding, g.glideGliding);
    t (v.glide.counter, g.glideCounter);
    t.in (v.glide.length, g.glideLength);
    t.in (v.glide.from, g.glideFrom);
    t.in (v.glide.target, g.glideTarget);
    t (v.glide.current, g.glideCurrent);
    for (int o = 0; o < 2; ++o)
        transferOscillator (t, v.oscillators[o], g.osc[o]);
    ParamSmoother* smoothers[6] = { &v.cutoffSmoother, &v.resonanceSmoother, &v.filterMixSmoother,
                                    &v.driveSmoother,  &v.distMixSmoother,   &v.distLevelSmoother };
    for (int s = 0; s < 6; ++s)
        transferSmoother (t, *smoothers[s], g.smoothers[s]);
    transferFilter (t, v.filter, g.filter);
    transferDistortion (t, v.distortion, g.dist);
    for (int slot = 0; slot < 16; ++slot)
        if (envSlots & (1u << slot))
            transferEnvelope (t, envelopeInSlot (v, slot), g.env[slot]);
}

void loadBlock (const VoiceBlock& b, LaneGroup& g, int l) noexcept
{
    for (int d = 1; d <= modPan; ++d)
    {
        const VoiceBlock::Input& in = b.mod[d];
        InputLanes& x = g.input[d];
        x.depth[l] = in.depth;
        x.ramp[l] = in.ramp;
        x.step[l] = in.step;
        x.hasEnv[l] = in.env != nullptr ? -1 : 0;
        x.consumed[l] = in.consumed ? -1 : 0;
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
F4 envelopeNext (EnvLanes& e, M4 run) noexcept
{
    const I4 stage = ld (e.stage);
    const F4 dt = ld (e.dt);
    F4 level = ld (e.level);
    I4 newStage = stage;
    const M4 isFade = stage == I4 (SynthEnvelope::retriggerFade);
    const M4 isRelease = stage == I4 (SynthEnvelope::releaseStage);
    const M4 fade = run & isFade;
    const M4 rel = run & isRelease;
    const M4 ads = simd::andNot (run, (stage == I4 (SynthEnvelope::idle)) | isFade | isRelease);

    if (simd::any (fade))
    {
        const F4 fe = ld (e.fadeElapsed) + dt;
        st (e.fadeElapsed, select (fade, fe, ld (e.fadeElapsed)));
        const M4 done = fade & (fe >= F4 (SynthEnvelope::retriggerFadeSeconds));
        const F4 faded = ld (e.fadeStartLevel) * (F4 (1.0f) - fe / F4 (SynthEnvelope::retriggerFadeSeconds));
        level = select (fade, select (done, F4 (0.0f), faded), level);
        newStage = select (done, I4 (SynthEnvelope::attackStage), newStage);
        st (e.holdElapsed, select (done, F4 (0.0f), ld (e.holdElapsed)));
        st (e.attackProgress, select (done, F4 (0.0f), ld (e.attackProgress)));
    }

    if (simd::any (rel))
    {
        const F4 re = ld (e.releaseElapsed) + dt;
        const F4 rp = ld (e.releaseProgress) + dt / ld (e.releaseTime);
        st (e.releaseElapsed, select (rel, re, ld (e.releaseElapsed)));
        st (e.releaseProgress, select (rel, rp, ld (e.releaseProgress)));
        const M4 finished = rel & (rp >= F4 (1.0f));
        const F4 released = simd::clampf (ld (e.releaseStartLevel) * (F4 (1.0f) - simd::smoothstep (rp)), F4 (0.0f), F4 (1.0f));
        level = select (rel, select (finished, F4 (0.0f), released), level);
        newStage = select (finished, I4 (SynthEnvelope::idle), newStage);
    }

    if (simd::any (ads))
    {
        F4 ss = ld (e.sustainSmoothed);
        ss = select (ads, ss + (ld (e.sustain) - ss) * ld (e.sustainCoefficient), ss);
        st (e.sustainSmoothed, ss);
        M4 going = ads;
        const M4 holding = ads & (ld (e.holdTime) > F4 (0.0f));
        if (simd::any (holding))
        {
            const F4 he = ld (e.holdElapsed) + dt;
            F4 heldFor = select (holding, he, ld (e.holdElapsed));
            const M4 hit = holding & (he >= ld (e.holdTime));
            if (simd::any (hit))
            {
                // release(), and this sample is already the first of the release.
                st (e.releaseStartLevel, select (hit, level, ld (e.releaseStartLevel)));
                heldFor = select (hit, F4 (0.0f), heldFor);
                const F4 re = F4 (0.0f) + dt;
                const F4 rp = F4 (0.0f) + dt / ld (e.releaseTime);
                st (e.releaseElapsed, select (hit, re, ld (e.releaseElapsed)));
                st (e.releaseProgress, select (hit, rp, ld (e.releaseProgress)));
                const M4 finished = hit & (rp >= F4 (1.0f));
                const F4 released = simd::clampf (level * (F4 (1.0f) - simd::smoothstep (rp)), F4 (0.0f), F4 (1.0f));
                newStage = select (hit, select (finished, I4 (SynthEnvelope::idle), I4 (SynthEnvelope::releaseStage)), newStage);
                level = select (hit, select (finished, F4 (0.0f), released), level);
                going = simd::andNot (going, hit);
            }
            st (e.holdElapsed, heldFor);
        }

        const M4 attack = going & (stage == I4 (SynthEnvelope::attackStage));
        const M4 decay = going & (stage == I4 (SynthEnvelope::decayStage));
        const M4 sustain = going & (stage == I4 (SynthEnvelope::sustainStage));
        if (simd::any (attack))
        {
            const F4 ap = ld (e.attackProgress) + dt / ld (e.attack);
            st (e.attackProgress, select (attack, ap, ld (e.attackProgress)));
            const M4 rising = ap < F4 (1.0f);
            level = select (attack, select (rising, simd::smoothstep (ap), F4 (1.0f)), level);
            newStage = select (simd::andNot (attack, rising), I4 (SynthEnvelope::decayStage), newStage);
            st (e.decayProgress, select (simd::andNot (attack, rising), F4 (0.0f), ld (e.decayProgress)));
        }
        if (simd::any (decay))
        {
            const F4 dp = ld (e.decayProgress) + dt / simd::maxf (ld (e.decay), F4 (0.002f));
            st (e.decayProgress, select (decay, dp, ld (e.decayProgress)));
            const M4 falling = dp < F4 (1.0f);
            level = select (decay, select (falling, F4 (1.0f) - simd::smoothstep (dp) * (F4 (1.0f) - ss), ss), level);
            newStage = select (simd::andNot (decay, falling), I4 (SynthEnvelope::sustainStage), newStage);
        }
        level = select (sustain, ss, level);
    }

    st (e.level, level);
    st (e.stage, newStage);
    return select (ldm (e.invert), F4 (1.0f) - level, level);
}

// release() for the lanes in `m`.
void envelopeRelease (EnvLanes& e, M4 m) noexcept
{
    const I4 stage = ld (e.stage);
    const M4 go = simd::andNot (m, (stage == I4 (SynthEnvelope::idle)) | (stage == I4 (SynthEnvelope::releaseStage)));
    if (simd::none (go))
        return;
    st (e.stage, select (go, I4 (SynthEnvelope::releaseStage), stage));
    st (e.releaseElapsed, select (go, F4 (0.0f), ld (e.releaseElapsed)));
    st (e.releaseProgress, select (go, F4 (0.0f), ld (e.releaseProgress)));
    st (e.holdElapsed, select (go, F4 (0.0f), ld (e.holdElapsed)));
    st (e.releaseStartLevel, select (go, ld (e.level), ld (e.releaseStartLevel)));
}

// ---------------------------------------------------------------------------------------------
// ParamSmoother

F4 smootherNext (SmootherLanes& s) noexcept
{
    const F4 target = ld (s.target), stage1 = ld (s.stage1), output = ld (s.output), c = ld (s.coefficient);
    const M4 settled = (output == target) & (stage1 == target);
    if (simd::all (settled))
        return output;
    const F4 s1 = stage1 + (target - stage1) * c;
    const F4 out = output + (s1 - output) * c;
    const F4 tolerance = F4 (0.000001f) * (F4 (1.0f) + simd::fabs (target));
    const M4 stalled = (s1 == stage1) & (out == output);
    const M4 arrived = stalled | ((simd::fabs (target - s1) < tolerance) & (simd::fabs (target - out) < tolerance));
    const M4 broken = simd::andNot (~simd::isFinite (out) | ~simd::isFinite (s1), arrived);
    const F4 rescue = simd::finiteOr (target, F4 (0.0f));
    F4 newStage1 = select (arrived, target, select (broken, rescue, s1));
    F4 newOutput = select (arrived, target, select (broken, rescue, out));
    newStage1 = select (settled, stage1, newStage1);
    newOutput = select (settled, output, newOutput);
    st (s.stage1, newStage1);
    st (s.output, newOutput);
    return newOutput;
}

// ---------------------------------------------------------------------------------------------
// SynthOscillator

F4 polyBlep (F4 t, F4 dt) noexcept
{
    const M4 low = t < dt;
    const M4 high = t > F4 (1.0f) - dt;
    const F4 u = select (high, t - F4 (1.0f), t) / dt;
    const F4 a = F4 (2.0f) * u - u * u - F4 (1.0f);
    const F4 b = u * u + F4 (2.0f) * u + F4 (1.0f);
    return select (low, a, simd::maskOut (high, b));
}

F4 polyBlamp (F4 t, F4 dt) noexcept
{
    const M4 low = t < dt;
    const M4 high = t > F4 (1.0f) - dt;
    const F4 v = select (high, t - F4 (1.0f), t) / dt;
    const F4 u = select (low, v - F4 (1.0f), v + F4 (1.0f));
    const F4 a = -u * u * u / F4 (3.0f);
    const F4 b = u * u * u / F4 (3.0f);
    return select (low, a, simd::maskOut (high, b));
}

F4 skewedTriangle (F4 p, F4 k) noexcept
{
    F4 r = select (p < k, F4 (2.0f) * p / k - F4 (1.0f), F4 (1.0f) - F4 (2.0f) * (p - k) / (F4 (1.0f) - k));
    r = select (k <= F4 (0.0f), F4 (1.0f) - F4 (2.0f) * p, r);
    return select (k >= F4 (1.0f), F4 (2.0f) * p - F4 (1.0f), r);
}

F4 bandLimitedTriangle (F4 p, F4 k, F4 dt) noexcept
{
    const M4 plain = dt <= F4 (0.0f);
    const F4 b = simd::minf (F4 (2.0f) * dt, F4 (0.5f));
    const F4 kk = simd::clampf (k, b, F4 (1.0f) - b);
    const F4 y = skewedTriangle (p, kk);
    const F4 slope = F4 (2.0f) / kk + F4 (2.0f) / (F4 (1.0f) - kk);
    F4 d = p - kk;
    d = select (d < F4 (0.0f), d + F4 (1.0f), d);
    const F4 limited = y + F4 (0.5f) * slope * dt * (polyBlamp (p, dt) - polyBlamp (d, dt));
    if (simd::none (plain))
        return limited;
    return select (plain, skewedTriangle (p, k), limited);
}

F4 bend (F4 x, F4 s, M4 lanes) noexcept
{
    const M4 up = lanes & (s > F4 (0.5f));
    const M4 down = lanes & (s < F4 (0.5f));
    F4 y = x;
    if (simd::any (up))
    {
        const F4 k = F4 (2.0f) * (s - F4 (0.5f));
        const F4 g = F4 (1.0f) + F4 (8.0f) * k;
        const F4 c = simd::tanhf (g);
        const F4 t = select (c <= F4 (0.0f), x, simd::tanhf (g * x) / c);
        y = select (up, x + (t - x) * k, y);
    }
    if (simd::any (down))
    {
        const F4 k = F4 (2.0f) * (F4 (0.5f) - s);
        const F4 t = simd::copysign (simd::powf (simd::fabs (x), F4 (1.0f) + F4 (3.0f) * k), x);
        y = select (down, x + (t - x) * k, y);
    }
    return y;
}

// SynthOscillator::evaluate for each lane's wave; `lanes` are those whose value is used.
F4 evaluateWaves (I4 wave, F4 p, F4 s, F4 dt, M4 lanes) noexcept
{
    F4 y (0.0f);
    const M4 sine = lanes & (wave == I4 (SynthOscillator::sine));
    const M4 triangle = lanes & (wave == I4 (SynthOscillator::triangle));
    const M4 saw = lanes & (wave == I4 (SynthOscillator::saw));
    const M4 square = lanes & (wave == I4 (SynthOscillator::square));
    if (simd::any (sine))
        y = select (sine, bend (simd::sinf (F4 (6.28318530717958647692f) * p), s, sine), y);
    if (simd::any (triangle))
        y = select (triangle, F4 (1.22f) * bandLimitedTriangle (p, F4 (0.05f) + F4 (0.9f) * s, dt), y);
    if (simd::any (saw))
    {
        const M4 plainSaw = s <= F4 (0.5f);
        F4 v (0.0f);
        if (simd::any (saw & plainSaw))
        {
            const F4 blep = select (dt > F4 (0.0f), polyBlep (p, dt), F4 (0.0f));
            v = F4 (0.85f) * bend (F4 (2.0f) * p - F4 (1.0f) - blep, s, saw & plainSaw);
        }
        if (simd::any (simd::andNot (saw, plainSaw)))
        {
            const F4 amount = simd::clampf (F4 (2.0f) * (s - F4 (0.5f)), F4 (0.0f), F4 (1.0f));
            const F4 t = bandLimitedTriangle (p, F4 (1.0f) - F4 (0.5f) * amount, dt) * (F4 (0.85f) + F4 (2.0f) * (s - F4 (0.5f)) * F4 (0.37f));
            v = select (plainSaw, v, t);
        }
        y = select (saw, v, y);
    }
    if (simd::any (square))
    {
        const F4 width = F4 (0.1f) + F4 (0.8f) * s;
        F4 p2 = p + width;
        p2 = select (p2 >= F4 (1.0f), p2 - F4 (1.0f), p2);
        const M4 limited = dt > F4 (0.0f);
        const F4 b1 = select (limited, polyBlep (p, dt), F4 (0.0f));
        const F4 b2 = select (limited, polyBlep (p2, dt), F4 (0.0f));
        y = select (square, ((F4 (2.0f) * p - F4 (1.0f) - b1) - (F4 (2.0f) * p2 - F4 (1.0f) - b2)) * F4 (0.5f) * F4 (0.707f), y);
    }
    return y;
}

void oscillatorSetFrequency (OscLanes& o, F4 hz, M4 apply) noexcept
{
    st (o.frequency, select (apply, hz, ld (o.frequency)));
    const F4 inc = hz * ld (o.invSR);
    F4 increment = select (inc > F4 (0.0f), simd::minf (inc, F4 (0.49f)), F4 (0.0f));
    increment = simd::maskOut (ldm (o.srPositive), increment);
    st (o.increment, select (apply, increment, ld (o.increment)));
}

// next (shapeOffset) for the lanes in `run`; an offset of 0 gives next()'s value.
template <bool Masked>
F4 oscillatorNext (OscLanes& o, F4 shapeOffset, M4 run) noexcept
{
    F4 sc = ld (o.shapeCurrent);
    sc = sc + (ld (o.shapeTarget) - sc) * ld (o.shapeCoefficient);
    put<Masked> (o.shapeCurrent, sc, run);
    const F4 shape = simd::clampf (sc + simd::finiteOr (shapeOffset, F4 (0.0f)), F4 (0.0f), F4 (1.0f));
    put<Masked> (o.shapeUsed, shape, run);
    putm<Masked> (o.started, simd::allLanes(), run);

    const F4 inc = ld (o.increment);
    const F4 dt = simd::maskOut (ldm (o.antiAlias) & (inc > F4 (0.0f)), inc);
    const F4 phase = ld (o.phase);
    F4 out = evaluateWaves (ld (o.wave), phase, shape, dt, run);
    const F4 cf = ld (o.crossfade);
    const M4 fading = run & (cf > F4 (0.0f));
    if (simd::any (fading))
    {
        const F4 previous = evaluateWaves (ld (o.previousWave), phase, shape, dt, fading);
        out = select (fading, out + (previous - out) * cf, out);
        st (o.crossfade, select (fading, simd::maxf (cf - ld (o.crossfadeStep), F4 (0.0f)), cf));
    }
    F4 next = phase + inc;
    next = select (next >= F4 (1.0f), next - simd::toFloat (simd::truncToInt (next)), next);
    put<Masked> (o.phase, next, run);
    return out;
}

// ---------------------------------------------------------------------------------------------
// FilterStage

D4 saturate (I4 style, D4 v, M4 lanes) noexcept
{
    D4 y = v;
    const M4 ladder = lanes & (style == I4 (FilterStage::ladder));
    const M4 dual = lanes & (style == I4 (FilterStage::dualStage));
    const M4 precision = lanes & (style == I4 (FilterStage::precision));
    const M4 smooth = lanes & (style == I4 (FilterStage::smooth));
    if (simd::any (ladder))
        y = select (ladder, simd::fastTanh (v), y);
    if (simd::any (dual))
        y = select (dual, D4 (0.85) * simd::fastTanh (D4 (1.5) * v), y);
    if (simd::any (precision))
    {
        const D4 c = select (v > D4 (1.2), D4 (1.2), v);
        y = select (precision, select (v < D4 (-1.2), D4 (-1.2), c), y);
    }
    if (simd::any (smooth))
    {
        const D4 a = simd::fabs (v);
        const D4 bent = simd::copysign (D4 (1.0) + simd::fastTanh (a - D4 (1.0)), v);
        y = select (smooth, select (a <= D4 (1.0), v, bent), y);
    }
    return y;
}

struct SvfOut
{
    D4 low, band, high;
};

D4 filterSelect (const FilterLanes& f, I4 type, I4 style, const SvfOut& first, D4 x, F4 resonance, M4 lanes) noexcept
{
    const M4 two = isTwoStage (style);
    const D4 low = select (two, ld (f.outLow), first.low);
    const D4 band = select (two, ld (f.outBand), first.band);
    const D4 high = select (two, ld (f.outHigh), first.high);
    D4 y = x;
    y = select (type == I4 (FilterStage::lowPass), low, y);
    y = select (type == I4 (FilterStage::highPass), high, y);
    const M4 bandPass = lanes & (type == I4 (FilterStage::bandPass));
    if (simd::any (bandPass))
        y = select (bandPass, saturate (style, band, bandPass), y);
    F4 gain (1.0f);
    gain = select (style == I4 (FilterStage::precision), F4 (1.0f) + F4 (0.3f) * resonance, gain);
    gain = select (style == I4 (FilterStage::smooth), F4 (_mm_sqrt_ps ((F4 (1.0f) + F4 (0.15f) * resonance).v)), gain);
    return y * simd::toDouble (gain);
}

void filterReset (FilterLanes& f, M4 m) noexcept
{
    for (double (*a)[4] : { &f.outLow, &f.outBand, &f.outHigh, &f.s1a, &f.s1b, &f.s2a, &f.s2b, &f.gNum, &f.kCache })
        st (*a, select (m, D4 (0.0), ld (*a)));
    st (f.gDen, select (m, D4 (1.0), ld (f.gDen)));
    st (f.gCutoff, select (m, F4 (-1.0f), ld (f.gCutoff)));
    st (f.kResonance, select (m, F4 (-1.0f), ld (f.kResonance)));
    stm (f.primed, simd::andNot (ldm (f.primed), m));
    st (f.currentType, select (m, ld (f.type), ld (f.currentType)));
    st (f.currentStyle, select (m, ld (f.style), ld (f.currentStyle)));
    st (f.crossfade, select (m, F4 (0.0f), ld (f.crossfade)));
}

void filterSetCutoff (FilterLanes& f, F4 hz, M4 apply) noexcept
{
    const F4 low = ld (f.low);
    const F4 target = simd::clampf (simd::finiteOr (hz, low), low, ld (f.high));
    st (f.cutoffTarget, select (apply, target, ld (f.cutoffTarget)));
    st (f.cutoffSmoothed, select (simd::andNot (apply, ldm (f.primed)), target, ld (f.cutoffSmoothed)));
}

void filterSetResonance (FilterLanes& f, F4 q, M4 apply) noexcept
{
    const F4 target = simd::clampf (simd::finiteOr (q, F4 (0.1f)), F4 (0.1f), F4 (30.0f));
    st (f.resonanceTarget, select (apply, target, ld (f.resonanceTarget)));
    st (f.resonanceSmoothed, select (simd::andNot (apply, ldm (f.primed)), target, ld (f.resonanceSmoothed)));
}

inline SvfOut svfStep (D4 a1, D4 a2, D4 a3, D4 k, D4 x, D4& s1, D4& s2) noexcept
{
    const D4 d = x - s2;
    const D4 band = a1 * s1 + a2 * d;
    const D4 low = s2 + a2 * s1 + a3 * d;
    s1 = D4 (2.0) * band - s1;
    s2 = D4 (2.0) * low - s2;
    return { low, band, x - k * band - low };
}

// processSample for the lanes in `run`.
template <bool Masked>
F4 filterProcess (FilterLanes& f, F4 input, M4 run) noexcept
{
    const M4 wasPrimed = ldm (f.primed);
    putm<Masked> (f.primed, simd::allLanes(), run);

    F4 cs = ld (f.cutoffSmoothed);
    cs = cs + (ld (f.cutoffTarget) - cs) * ld (f.cutoffCoef);
    put<Masked> (f.cutoffSmoothed, cs, run);
    M4 moved = simd::fabs (cs - ld (f.gCutoff)) > cs * F4 (1e-5f);
    if constexpr (Masked)
        moved &= run;
    if (simd::any (moved))
    {
        st (f.gCutoff, select (moved, cs, ld (f.gCutoff)));
        D4 n, d;
        simd::fastTanRatio (D4 (3.14159265358979323846) * simd::mind (simd::toDouble (cs * ld (f.invSR)), D4 (0.49)), n, d);
        st (f.gNum, select (moved, n, ld (f.gNum)));
        st (f.gDen, select (moved, d, ld (f.gDen)));
    }
    F4 rs = ld (f.resonanceSmoothed);
    rs = rs + (ld (f.resonanceTarget) - rs) * ld (f.resonanceCoef);
    put<Masked> (f.resonanceSmoothed, rs, run);
    M4 kMoved = simd::fabs (rs - ld (f.kResonance)) > F4 (0.01f);
    if constexpr (Masked)
        kMoved &= run;
    if (simd::any (kMoved))
    {
        st (f.kResonance, select (kMoved, rs, ld (f.kResonance)));
        st (f.kCache, select (kMoved, D4 (1.0) / simd::maxd (simd::toDouble (rs), D4 (0.001)), ld (f.kCache)));
    }
    const D4 k = ld (f.kCache);
    const M4 coefficientsMoved = moved | kMoved;
    if (simd::any (coefficientsMoved))
    {
        const D4 n = ld (f.gNum), d = ld (f.gDen);
        const D4 inv = D4 (1.0) / (d * d + n * n + k * n * d);
        st (f.a1, select (coefficientsMoved, d * d * inv, ld (f.a1)));
        st (f.a2, select (coefficientsMoved, n * d * inv, ld (f.a2)));
        st (f.a3, select (coefficientsMoved, n * n * inv, ld (f.a3)));
    }
    const D4 a1 = ld (f.a1), a2 = ld (f.a2), a3 = ld (f.a3);

    const I4 type = ld (f.type), style = ld (f.style);
    I4 currentType = ld (f.currentType), currentStyle = ld (f.currentStyle);
    const M4 unprimed = simd::andNot (run, wasPrimed);
    currentType = select (unprimed, type, currentType);
    currentStyle = select (unprimed, style, currentStyle);
    const M4 changed = simd::andNot (run & wasPrimed, (type == currentType) & (style == currentStyle));
    F4 crossfade = ld (f.crossfade);
    if (simd::any (changed))
    {
        const M4 copy = simd::andNot (changed & isTwoStage (style), isTwoStage (currentStyle)) & (crossfade <= F4 (0.0f));
        st (f.s2a, select (copy, ld (f.s1a), ld (f.s2a)));
        st (f.s2b, select (copy, ld (f.s1b), ld (f.s2b)));
        st (f.previousType, select (changed, currentType, ld (f.previousType)));
        st (f.previousStyle, select (changed, currentStyle, ld (f.previousStyle)));
        currentType = select (changed, type, currentType);
        currentStyle = select (changed, style, currentStyle);
        crossfade = select (changed, F4 (1.0f), crossfade);
    }
    st (f.currentType, currentType);
    st (f.currentStyle, currentStyle);

    const D4 x = simd::toDouble (input);
    D4 s1 = ld (f.s1a), s2 = ld (f.s1b);
    const SvfOut first = svfStep (a1, a2, a3, k, x, s1, s2);
    put<Masked> (f.s1a, s1, run);
    put<Masked> (f.s1b, s2, run);
    const I4 previousStyle = ld (f.previousStyle);
    const M4 second = run & (isTwoStage (currentStyle) | ((crossfade > F4 (0.0f)) & isTwoStage (previousStyle)));
    if (simd::any (second))
    {
        D4 t1 = ld (f.s2a), t2 = ld (f.s2b);
        const SvfOut out = svfStep (a1, a2, a3, k, first.low, t1, t2);
        st (f.s2a, select (second, t1, ld (f.s2a)));
        st (f.s2b, select (second, t2, ld (f.s2b)));
        put<Masked> (f.outLow, select (second, out.low, first.low), run);
        put<Masked> (f.outBand, select (second, out.band, first.band), run);
        put<Masked> (f.outHigh, select (second, out.high, first.high), run);
    }
    else
    {
        put<Masked> (f.outLow, first.low, run);
        put<Masked> (f.outBand, first.band, run);
        put<Masked> (f.outHigh, first.high, run);
    }

    D4 y = filterSelect (f, currentType, currentStyle, first, x, rs, run);
    const M4 fading = run & (crossfade > F4 (0.0f));
    if (simd::any (fading))
    {
        const D4 p = filterSelect (f, ld (f.previousType), previousStyle, first, x, rs, fading);
        const D4 w = simd::toDouble (crossfade);
        crossfade = select (fading, simd::maxf (crossfade - ld (f.crossfadeStep), F4 (0.0f)), crossfade);
        y = select (fading, y + (p - y) * w, y);
    }
    put<Masked> (f.crossfade, crossfade, run);

    const M4 broken = simd::andNot (run, simd::isFinite (y));
    if (simd::any (broken))
    {
        filterReset (f, broken);
        y = select (broken, D4 (0.0), y);
    }
    const D4 a = simd::fabs (y);
    const M4 limit = a > D4 (0.85);
    if (simd::any (limit))
    {
        const D4 limited = simd::copysign (D4 (0.85) + simd::toDouble (simd::fastTanhNoLibm (simd::toFloat (a - D4 (0.85)))), y);
        y = select (limit, limited, y);
    }
    return simd::toFloat (y);
}

// ---------------------------------------------------------------------------------------------
// DistortionStage

F4 overdriveCurve (F4 u) noexcept
{
    const float t02 = 0.19737532f; // tanh(0.2)
    return (simd::fastTanh (u + F4 (0.2f)) - F4 (t02)) / F4 (1.0f + t02);
}

// shape (style, x) for the lanes in `m` (their states advance; the others keep theirs).
F4 distortionShape (DistLanes& g, I4 style, F4 x, M4 m) noexcept
{
    const F4 d = ld (g.driveSmoothed);
    const F4 pre = x * (F4 (1.0f) + F4 (4.0f) * d);
    F4 y = pre;
    const M4 soft = m & (style == I4 (DistortionStage::softClip));
    const M4 hard = m & (style == I4 (DistortionStage::hardClip));
    const M4 drive = m & (style == I4 (DistortionStage::overdrive));
    const M4 fold = m & (style == I4 (DistortionStage::foldback));
    const M4 crush = m & (style == I4 (DistortionStage::bitCrusher));
    if (simd::any (soft))
        y = select (soft, simd::fastTanh (pre), y);
    if (simd::any (hard))
        y = select (hard, simd::clampf (pre, F4 (-1.0f), F4 (1.0f)), y);
    if (simd::any (drive))
    {
        const F4 v = x * (F4 (1.0f) + F4 (1.6f) * d * d);
        const M4 moved = drive & (simd::fabs (d - ld (g.toneDrive)) > F4 (0.01f));
        if (simd::any (moved))
        {
            const F4 sr = ld (g.sampleRate);
            const F4 fc = simd::minf (F4 (0.45f) * sr, F4 (12000.0f) - F4 (1400.0f) * d);
            const F4 coef = F4 (1.0f) - simd::expf (F4 (-6.28318530717958647692f) * fc / sr);
            st (g.toneDrive, select (moved, d, ld (g.toneDrive)));
            st (g.toneCoef, select (moved, coef, ld (g.toneCoef)));
        }
        const F4 previous = ld (g.overdrivePrevious);
        const F4 mid = F4 (0.5f) * (v + previous);
        st (g.overdrivePrevious, select (drive, v, previous));
        const F4 sum = F4 (0.5f) * (overdriveCurve (mid) + overdriveCurve (v));
        const F4 dcIn = ld (g.dcInput), dcOut = ld (g.dcOutput);
        const F4 h = sum - dcIn + F4 (0.9974f) * dcOut;
        st (g.dcInput, select (drive, sum, dcIn));
        st (g.dcOutput, select (drive, h, dcOut));
        const F4 tone = ld (g.toneState);
        const F4 toned = tone + ld (g.toneCoef) * (h - tone);
        st (g.toneState, select (drive, toned, tone));
        y = select (drive, toned, y);
    }
    if (simd::any (fold))
    {
        F4 v = pre;
        for (int pass = 0; pass < 12; ++pass)
        {
            const M4 outside = (v > F4 (1.0f)) | (v < F4 (-1.0f));
            if (simd::none (outside))
                break;
            v = select (outside & (v > F4 (1.0f)), F4 (2.0f) - v, v);
            v = select (outside & (v < F4 (-1.0f)), F4 (-2.0f) - v, v);
        }
        y = select (fold, simd::clampf (v, F4 (-1.0f), F4 (1.0f)), y);
    }
    if (simd::any (crush))
    {
        const I4 bits = simd::truncToInt (simd::clampf (simd::toFloat (I4 (16) - simd::truncToInt (F4 (1.5f) * d)), F4 (2.0f), F4 (16.0f)));
        const F4 step = F4 (2.0f) / simd::asFloat (I4 (_mm_slli_epi32 ((bits - I4 (1) + I4 (127)).v, 23)));
        // std::round: halves away from zero.
        const F4 ratio = pre / step;
        const F4 whole = simd::toFloat (simd::truncToInt (ratio));
        const F4 rounded = whole + simd::copysign (simd::maskOut (simd::fabs (ratio - whole) >= F4 (0.5f), F4 (1.0f)), ratio);
        const F4 q = select (simd::fabs (ratio) >= F4 (8388608.0f), ratio, rounded);
        const I4 counter = ld (g.holdCounter), length = ld (g.holdLength);
        alignas (16) int32_t next[4], c[4], len[4];
        (counter + I4 (1)).store (next);
        counter.store (c);
        length.store (len);
        const int crushBits = simd::bits (crush);
        for (int l = 0; l < kLanes; ++l)
            if (crushBits & (1 << l))
                next[l] = (c[l] + 1) % (len[l] > 0 ? len[l] : 1);
        const I4 counted = select (crush, I4::load (next), counter);
        st (g.holdCounter, counted);
        const M4 fire = crush & (counted == I4 (0));
        if (simd::any (fire))
        {
            const I4 noise = simd::mulLow (ld (g.noiseState), I4 ((int32_t) 1664525)) + I4 ((int32_t) 1013904223);
            st (g.noiseState, select (fire, noise, ld (g.noiseState)));
            const F4 dither = simd::toFloat (I4 (_mm_srli_epi32 (noise.v, 8))) / F4 (16777216.0f) - F4 (0.5f);
            st (g.heldSample, select (fire, q * step + dither * step, ld (g.heldSample)));
        }
        y = select (crush, ld (g.heldSample), y);
    }
    return y;
}

void distortionReset (DistLanes& g, M4 m) noexcept
{
    st (g.heldSample, select (m, F4 (0.0f), ld (g.heldSample)));
    st (g.noiseState, select (m, I4 ((int32_t) 0x2545F491u), ld (g.noiseState)));
    st (g.holdCounter, select (m, I4 (0), ld (g.holdCounter)));
    for (float (*a)[4] : { &g.overdrivePrevious, &g.dcInput, &g.dcOutput, &g.toneState })
        st (*a, select (m, F4 (0.0f), ld (*a)));
    st (g.toneDrive, select (m, F4 (-1.0f), ld (g.toneDrive)));
    st (g.driveSmoothed, select (m, ld (g.driveTarget), ld (g.driveSmoothed)));
    st (g.mixSmoothed, select (m, ld (g.mixTarget), ld (g.mixSmoothed)));
    st (g.levelSmoothed, select (m, ld (g.levelTarget), ld (g.levelSmoothed)));
    stm (g.primed, simd::andNot (ldm (g.primed), m));
    st (g.currentStyle, select (m, ld (g.style), ld (g.currentStyle)));
    st (g.crossfade, select (m, F4 (0.0f), ld (g.crossfade)));
}

void distortionSet (DistLanes& g, float (&target)[4], float (&smoothed)[4], F4 value, F4 high, M4 apply) noexcept
{
    const F4 t = simd::clampf (simd::finiteOr (value, F4 (0.0f)), F4 (0.0f), high);
    st (target, select (apply, t, ld (target)));
    st (smoothed, select (simd::andNot (apply, ldm (g.primed)), t, ld (smoothed)));
}

// processSample for the lanes in `run`.
template <bool Masked>
F4 distortionProcess (DistLanes& g, F4 input, M4 run) noexcept
{
    const F4 x = select (simd::isFinite (input), input, F4 (0.0f));
    const M4 wasPrimed = ldm (g.primed);
    putm<Masked> (g.primed, simd::allLanes(), run);
    F4 ds = ld (g.driveSmoothed), ms = ld (g.mixSmoothed), ls = ld (g.levelSmoothed);
    const F4 dt = ld (g.driveTarget), mt = ld (g.mixTarget), lt = ld (g.levelTarget);
    M4 moving = (ds != dt) | (ms != mt) | (ls != lt);
    if constexpr (Masked)
        moving &= run;
    if (simd::any (moving))
    {
        const F4 c = ld (g.smoothingCoef);
        ds = select (moving, ds + (dt - ds) * c, ds);
        ms = select (moving, ms + (mt - ms) * c, ms);
        ls = select (moving, ls + (lt - ls) * c, ls);
        st (g.driveSmoothed, ds);
        st (g.mixSmoothed, ms);
        st (g.levelSmoothed, ls);
    }

    const I4 style = ld (g.style);
    I4 current = ld (g.currentStyle);
    F4 crossfade = ld (g.crossfade);
    const M4 changed = simd::andNot (run & wasPrimed, style == current);
    if (simd::any (changed))
    {
        st (g.previousStyle, select (changed, current, ld (g.previousStyle)));
        current = select (changed, style, current);
        crossfade = select (changed, F4 (1.0f), crossfade);
        const M4 toOverdrive = changed & (style == I4 (DistortionStage::overdrive));
        if (simd::any (toOverdrive))
        {
            st (g.overdrivePrevious, select (toOverdrive, x * (F4 (1.0f) + F4 (1.6f) * ds * ds), ld (g.overdrivePrevious)));
            for (float (*a)[4] : { &g.toneState, &g.dcInput, &g.dcOutput })
                st (*a, select (toOverdrive, F4 (0.0f), ld (*a)));
        }
    }
    current = select (simd::andNot (run, wasPrimed), style, current);
    st (g.currentStyle, current);

    const M4 bypass = (ds <= F4 (0.0f)) | (ms <= F4 (0.0f));
    crossfade = select (run & bypass, F4 (0.0f), crossfade);
    F4 y = x * ls;
    const M4 shaping = simd::andNot (run, bypass);
    if (simd::any (shaping))
    {
        const F4 w = simd::minf (F4 (20.0f) * ds, F4 (1.0f));
        F4 e = distortionShape (g, current, x, shaping);
        const M4 fading = shaping & (crossfade > F4 (0.0f));
        if (simd::any (fading))
        {
            const F4 p = distortionShape (g, ld (g.previousStyle), x, fading);
            const F4 c = crossfade;
            crossfade = select (fading, simd::maxf (crossfade - ld (g.crossfadeStep), F4 (0.0f)), crossfade);
            e = select (fading, e + (p - e) * c, e);
        }
        y = select (shaping, (x + (e - x) * (ms * w)) * ls, y);
    }
    put<Masked> (g.crossfade, crossfade, run);

    const M4 broken = simd::andNot (run, simd::isFinite (y));
    if (simd::any (broken))
    {
        distortionReset (g, broken);
        y = select (broken, F4 (0.0f), y);
    }
    return y;
}

// ---------------------------------------------------------------------------------------------
// The voice loop

struct Inputs
{
    LaneGroup& g;

    // mod[d].next(): the envelope times its depth plus the ramp, for the lanes in `take`.
    F4 next (int d, M4 take) noexcept
    {
        InputLanes& in = g.input[d];
        const F4 ramp = ld (in.ramp) + ld (in.step);
        st (in.ramp, select (take, ramp, ld (in.ramp)));
        const M4 env = take & ldm (in.hasEnv);
        if (simd::none (env))
            return F4 (0.0f) + ramp;
        return select (env, envelopeNext (g.env[d], env) * ld (in.depth), F4 (0.0f)) + ramp;
    }
    // mod[d].nextScaled (base) (destinations 5 and 7).
    F4 nextScaled (int d, F4 base, M4 take) noexcept
    {
        InputLanes& in = g.input[d];
        const F4 ramp = ld (in.ramp) + ld (in.step);
        st (in.ramp, select (take, ramp, ld (in.ramp)));
        const M4 env = take & ldm (in.hasEnv);
        const F4 e = simd::none (env) ? F4 (1.0f) : select (env, envelopeNext (g.env[d], env), F4 (1.0f));
        return base * e + ramp;
    }
    M4 consumed (int d) const noexcept { return ldm (g.input[d].consumed); }
};

inline void moveTowards (float (&value)[4], F4 target, F4 step) noexcept
{
    const F4 v = ld (value);
    st (value, select (v < target, simd::minf (v + step, target), select (v > target, simd::maxf (v - step, target), v)));
}

// The in-voice chain's stages for one sample. `order`: 1 all lanes filter first, 0 all
// distortion first, -1 mixed.
template <bool Masked>
F4 runFilterStep (LaneGroup& g, F4 chain, M4 run) noexcept
{
    const F4 wet = ld (g.filterWet);
    const F4 processed = filterProcess<Masked> (g.filter, chain, run);
    const F4 wetted = select (wet >= F4 (1.0f), processed, chain + (processed - chain) * wet);
    return select (run, wetted, chain);
}

template <bool Masked>
F4 runDistortionStep (LaneGroup& g, F4 chain, M4 run) noexcept
{
    const F4 wet = ld (g.distWet);
    const F4 processed = distortionProcess<Masked> (g.dist, chain, run);
    const F4 wetted = select (wet >= F4 (1.0f), processed, chain + (processed - chain) * wet);
    return select (run, wetted, chain);
}

F4 filterStep (LaneGroup& g, F4 chain, M4 run) noexcept
{
    if (simd::none (run))
        return chain;
    return simd::all (run) ? runFilterStep<false> (g, chain, run) : runFilterStep<true> (g, chain, run);
}

F4 distortionStep (LaneGroup& g, F4 chain, M4 run) noexcept
{
    if (simd::none (run))
        return chain;
    return simd::all (run) ? runDistortionStep<false> (g, chain, run) : runDistortionStep<true> (g, chain, run);
}

// What happened to a lane during a sample that its voice must handle itself.
enum LaneEvent : int
{
    switchesDue = 1,
    holdFadeReleased = 2,
    nonFinite = 4,
};

struct GroupRender
{
    LaneGroup& g;
    SynthVoice* const* voices;
    const VoiceBlock* blocks;
    int lanes;
    unsigned envSlots;
    float* left;
    float* right;
    int count;
    int rendered[kLanes] {};
    int panTaken[kLanes] {};

    void run() noexcept;
    void handleEvents (int laneEvents[kLanes], int aliveBits) noexcept;
};

void GroupRender::handleEvents (int laneEvents[kLanes], int aliveBits) noexcept
{
    for (int l = 0; l < lanes; ++l)
    {
        if (laneEvents[l] == 0 || ! (aliveBits & (1 << l)))
            continue;
        SynthVoice& v = *voices[l];
        transferVoice<false> (v, g, l, envSlots);
        if (laneEvents[l] & switchesDue)
            v.applyPendingSwitches();
        if (laneEvents[l] & holdFadeReleased)
            v.release(); // the envelopes outside the loop; those inside are released already
        if (laneEvents[l] & nonFinite)
        {
            v.filter.reset();
            v.distortion.reset();
        }
        transferVoice<true> (v, g, l, envSlots);
    }
}

void GroupRender::run() noexcept
{
    Inputs inputs { g };
    const M4 live = simd::maskOf ((1 << lanes) - 1);
    int aliveBits = (1 << lanes) - 1;

    const M4 perSample = ldm (g.perSampleFrequency);
    const bool anyPerSample = simd::any (perSample);
    const M4 dynamicSlop = ldm (g.dynamicSlop), slopEnvLive = ldm (g.slopEnvLive);
    const M4 gliding = ldm (g.gliding);
    const M4 osc2Audible = ldm (g.osc2Audible);
    const bool anyOsc2 = simd::any (osc2Audible & live);
    const bool allOsc2 = simd::all (osc2Audible | ~live);
    const M4 smoothing = ldm (g.smoothing);
    const bool anySmoothing = simd::any (smoothing);
    const M4 liveCutoff = inputs.consumed (modCutoff), liveResonance = inputs.consumed (modResonance);
    const M4 liveFilterMix = inputs.consumed (modFilterMix), liveDrive = inputs.consumed (modDrive);
    const M4 liveDistMix = inputs.consumed (modDistMix), liveDistStyle = inputs.consumed (modDistStyle);
    const M4 livePitch = inputs.consumed (modPitch), liveDetune = inputs.consumed (modOsc2Detune);
    const M4 liveShape1 = inputs.consumed (modOsc1Shape), liveLevel1 = inputs.consumed (modOsc1Level);
    const M4 liveShape2 = inputs.consumed (modOsc2Shape), liveLevel2 = inputs.consumed (modOsc2Level);
    const M4 liveAmp = inputs.consumed (modAmpLevel), livePan = inputs.consumed (modPan);
    const M4 blendGate = ldm (g.blendGate);
    const bool anyBlend = simd::any (blendGate);
    const M4 cutoffApply = liveCutoff | smoothing, resonanceApply = liveResonance | smoothing;
    const M4 driveApply = liveDrive | smoothing, distMixApply = liveDistMix | smoothing;
    const bool stereo = right != nullptr;

    for (int i = 0; i < count; ++i)
    {
        // 1. velocity and levels
        {
            const F4 c = ld (g.smoothingCoefficient);
            const F4 sv = ld (g.smoothedVelocity);
            st (g.smoothedVelocity, sv + (ld (g.velocity) - sv) * c);
            float (*smoothed[2])[4] = { &g.smoothedLevel0, &g.smoothedLevel1 };
            const F4 levels[2] = { ld (g.level0), ld (g.level1) };
            for (int o = 0; o < 2; ++o)
            {
                const F4 sl = ld (*smoothed[o]);
                const M4 moving = sl != levels[o];
                if (simd::none (moving))
                    continue;
                F4 n = sl + (levels[o] - sl) * c;
                n = select (simd::fabs (n - levels[o]) < F4 (1e-6f), levels[o], n);
                st (*smoothed[o], select (moving, n, sl));
            }
        }

        // 2. frequencies
        if (anyPerSample)
        {
            F4 slop = ld (g.staticSlop);
            if (simd::any (dynamicSlop))
            {
                F4 envTerm (0.0f);
                if (simd::any (slopEnvLive))
                    envTerm = simd::maskOut (slopEnvLive, envelopeNext (g.env[modSlop], slopEnvLive) * ld (g.slopDepth));
                const F4 dynamic = simd::fastExp2 (ld (g.slopRandom) * (ld (g.slopCents) + F4 (50.0f) * (envTerm + ld (g.slopPush))) / F4 (1200.0f));
                slop = select (dynamicSlop, dynamic, slop);
            }
            F4 f = ld (g.base) * slop;
            const M4 glidingNow = gliding & ldm (g.glideGliding);
            if (simd::any (glidingNow))
            {
                // GlideState::next
                const I4 counter = ld (g.glideCounter) + I4 (1);
                const I4 length = ld (g.glideLength);
                const M4 ramping = counter < length;
                const F4 from = ld (g.glideFrom), target = ld (g.glideTarget);
                const F4 current = select (ramping, from + (target - from) * (simd::toFloat (counter) / simd::toFloat (length)), target);
                st (g.glideCounter, select (glidingNow, counter, ld (g.glideCounter)));
                stm (g.glideGliding, (glidingNow & ramping) | simd::andNot (ldm (g.glideGliding), glidingNow));
                st (g.glideCurrent, select (glidingNow, current, ld (g.glideCurrent)));
                st (g.pitch, select (glidingNow, current, ld (g.pitch)));
                f = select (glidingNow, current * slop, f);
            }
            if (simd::any (livePitch))
                f = select (livePitch, f * simd::fastExp2 (inputs.next (modPitch, livePitch) * F4 (1.0f / 6.0f)), f);
            F4 ratio = ld (g.detuneRatio);
            if (simd::any (liveDetune))
                ratio = select (liveDetune, simd::fastExp2 ((ld (g.osc2Detune) + F4 (12.0f) * inputs.next (modOsc2Detune, liveDetune)) / F4 (1200.0f)), ratio);
            oscillatorSetFrequency (g.osc[0], f * ld (g.foot1), simd::allLanes());
            if (anyOsc2)
                oscillatorSetFrequency (g.osc[1], f * ld (g.foot2) * ratio, osc2Audible);
        }

        // 3-4. oscillators
        const F4 shape1 = simd::any (liveShape1) ? inputs.next (modOsc1Shape, liveShape1) : F4 (0.0f);
        F4 s = oscillatorNext<false> (g.osc[0], shape1, simd::allLanes());
        const F4 level1Mod = simd::any (liveLevel1) ? inputs.next (modOsc1Level, liveLevel1) : F4 (0.0f);
        s = s * simd::clampf (ld (g.smoothedLevel0) + level1Mod, F4 (0.0f), F4 (1.0f));
        if (anyOsc2)
        {
            const F4 shape2 = simd::any (liveShape2) ? inputs.next (modOsc2Shape, liveShape2) : F4 (0.0f);
            const F4 s2 = allOsc2 ? oscillatorNext<false> (g.osc[1], shape2, osc2Audible) : oscillatorNext<true> (g.osc[1], shape2, osc2Audible);
            const F4 level2Mod = simd::any (liveLevel2) ? inputs.next (modOsc2Level, liveLevel2) : F4 (0.0f);
            const F4 l2 = select (liveLevel2, simd::clampf (ld (g.smoothedLevel1) + level2Mod, F4 (0.0f), F4 (1.0f)), ld (g.smoothedLevel1));
            s = select (osc2Audible, s + s2 * l2, s);
        }

        // 5. the in-voice chain
        F4 y;
        {
            const F4 x = s;
            const F4 gate = ld (g.modGate);
            st (g.modGate, gate + (ld (g.gateTarget) - gate) * F4 (0.005f));
            const F4 modGate = ld (g.modGate);
            if (anySmoothing)
            {
                st (g.cutoffOctave, smootherNext (g.smoothers[0]) + ld (g.kt));
                st (g.resonanceNow, smootherNext (g.smoothers[1]));
                st (g.filterMixNow, smootherNext (g.smoothers[2]));
                st (g.driveNow, smootherNext (g.smoothers[3]));
                st (g.distMixNow, smootherNext (g.smoothers[4]));
                distortionSet (g.dist, g.dist.levelTarget, g.dist.levelSmoothed, smootherNext (g.smoothers[5]), F4 (2.0f), simd::allLanes());
            }
            if (simd::any (cutoffApply))
            {
                const F4 m = simd::any (liveCutoff) ? inputs.next (modCutoff, liveCutoff) : F4 (0.0f);
                const F4 hz = simd::fastExp2 (ld (g.cutoffOctave) + F4 (3.0f) * m * modGate);
                filterSetCutoff (g.filter, select (liveCutoff, simd::clampf (hz, F4 (20.0f), F4 (20000.0f)), hz), cutoffApply);
            }
            if (simd::any (resonanceApply))
            {
                const F4 m = simd::any (liveResonance) ? inputs.next (modResonance, liveResonance) : F4 (0.0f);
                const F4 r = ld (g.resonanceNow);
                filterSetResonance (g.filter, select (liveResonance, simd::clampf (r + F4 (10.0f) * m * modGate, F4 (0.5f), F4 (12.0f)), r), resonanceApply);
            }
            if (simd::any (liveFilterMix))
            {
                const F4 v = simd::clampf (inputs.nextScaled (modFilterMix, ld (g.filterMixNow), liveFilterMix), F4 (0.0f), F4 (1.0f));
                st (g.mixInUse, select (liveFilterMix, v, select (smoothing, ld (g.filterMixNow), ld (g.mixInUse))));
            }
            else if (anySmoothing)
                st (g.mixInUse, select (smoothing, ld (g.filterMixNow), ld (g.mixInUse)));
            if (simd::any (driveApply))
            {
                const F4 m = simd::any (liveDrive) ? inputs.next (modDrive, liveDrive) : F4 (0.0f);
                const F4 dn = ld (g.driveNow);
                distortionSet (g.dist, g.dist.driveTarget, g.dist.driveSmoothed,
                               select (liveDrive, simd::clampf (dn + F4 (5.0f) * m * modGate, F4 (0.0f), F4 (5.0f)), dn), F4 (5.0f), driveApply);
            }
            if (simd::any (distMixApply))
            {
                F4 v = ld (g.distMixNow);
                if (simd::any (liveDistMix))
                    v = select (liveDistMix, simd::clampf (inputs.nextScaled (modDistMix, v, liveDistMix), F4 (0.0f), F4 (1.0f)), v);
                distortionSet (g.dist, g.dist.mixTarget, g.dist.mixSmoothed, v, F4 (1.0f), distMixApply);
            }
            if (simd::any (liveDistStyle))
            {
                const F4 m = inputs.next (modDistStyle, liveDistStyle);
                const I4 style = simd::truncToInt (simd::clampf (simd::toFloat (simd::truncToInt (simd::toFloat (ld (g.distStyle)) + F4 (4.0f) * m)), F4 (0.0f), F4 (4.0f)));
                st (g.dist.style, select (liveDistStyle, style, ld (g.dist.style)));
            }

            moveTowards (g.filterWet, ld (g.filterWetTarget), ld (g.gainStep));
            moveTowards (g.distWet, ld (g.distWetTarget), ld (g.gainStep));
            moveTowards (g.placementGain, ld (g.placementTarget), ld (g.gainStep));

            const M4 filterRun = ld (g.filterWet) > F4 (0.0f);
            const M4 distRun = ld (g.distWet) > F4 (0.0f);
            const M4 filterFirst = ldm (g.filterFirst);
            F4 chain = x;
            if (simd::all (filterFirst | ~live))
            {
                chain = filterStep (g, chain, filterRun);
                chain = distortionStep (g, chain, distRun);
            }
            else if (simd::none (filterFirst & live))
            {
                chain = distortionStep (g, chain, distRun);
                chain = filterStep (g, chain, filterRun);
            }
            else
            {
                chain = distortionStep (g, chain, simd::andNot (distRun, filterFirst));
                chain = filterStep (g, chain, filterRun);
                chain = distortionStep (g, chain, distRun & filterFirst);
            }
            const F4 w = F4 (1.0f) - (F4 (1.0f) - ld (g.mixInUse)) * ld (g.placementGain);
            y = select (w < F4 (1.0f), chain * w + x * (F4 (1.0f) - w), chain);
        }

        // 6. attack duck
        EnvLanes& amp = g.env[ampSlot];
        {
            const F4 duck = ld (g.attackDuck);
            const M4 fading = ld (amp.stage) == I4 (SynthEnvelope::retriggerFade);
            st (g.attackDuck, select (fading, simd::minf (duck, F4 (1.0f) - ld (amp.fadeElapsed) / F4 (SynthEnvelope::retriggerFadeSeconds)),
                                      duck + (F4 (1.0f) - duck) * F4 (0.005f)));
        }

        int laneEvents[kLanes] = {};
        int eventBits = 0;

        // 7. switch ramp
        {
            const M4 pending = ldm (g.anyPending);
            const F4 level = ld (g.switchLevel), step = ld (g.switchStep);
            const F4 down = level - step;
            const M4 due = pending & (down <= F4 (0.0f));
            const F4 up = select (level < F4 (1.0f), simd::minf (level + step, F4 (1.0f)), level);
            st (g.switchLevel, select (pending, simd::maskOut (~due, down), up));
            if (const int due4 = simd::bits (due) & aliveBits)
            {
                eventBits |= due4;
                for (int l = 0; l < kLanes; ++l)
                    if (due4 & (1 << l))
                        laneEvents[l] |= switchesDue;
            }
        }

        // 8. hold fade
        {
            const F4 step = ld (g.holdFadeStep);
            const M4 moving = step != F4 (0.0f);
            if (simd::any (moving))
            {
                const F4 level = ld (g.holdFadeLevel) + step;
                const M4 full = moving & (level >= F4 (1.0f));
                const M4 empty = simd::andNot (moving, full) & (level <= F4 (0.0f));
                st (g.holdFadeLevel, select (moving, select (full, F4 (1.0f), select (empty, F4 (0.0f), level)), ld (g.holdFadeLevel)));
                st (g.holdFadeStep, select (full | empty, F4 (0.0f), step));
                const M4 releasing = empty & ldm (g.fadeToRelease);
                if (simd::any (releasing))
                {
                    stm (g.fadeToRelease, simd::andNot (ldm (g.fadeToRelease), releasing));
                    for (int slot = 0; slot < 16; ++slot)
                        if (envSlots & (1u << slot))
                            envelopeRelease (g.env[slot], releasing);
                    if (const int released = simd::bits (releasing) & aliveBits)
                    {
                        eventBits |= released;
                        for (int l = 0; l < kLanes; ++l)
                            if (released & (1 << l))
                                laneEvents[l] |= holdFadeReleased;
                    }
                }
            }
        }

        // 9. amplitude
        F4 a = envelopeNext (amp, simd::allLanes());
        if (anyBlend)
        {
            const F4 gateValue = envelopeNext (g.env[gateSlot], blendGate);
            const F4 depthAmp = ld (g.depthAmp);
            a = select (blendGate, gateValue * (F4 (1.0f) - depthAmp) + a * depthAmp, a);
        }

        // 10. output
        F4 out = y * ld (g.smoothedVelocity) * ld (g.outputGain) * a * ld (g.attackDuck) * ld (g.switchLevel) * ld (g.holdFadeLevel);
        if (simd::any (liveAmp))
            out = out * simd::maxf (F4 (0.0f), F4 (1.0f) + inputs.next (modAmpLevel, liveAmp));

        // 11. write
        const M4 finite = simd::isFinite (out);
        const M4 written = finite & simd::maskOf (aliveBits);
        if (const int broken = simd::bits (~finite) & aliveBits)
        {
            eventBits |= broken;
            for (int l = 0; l < kLanes; ++l)
                if (broken & (1 << l))
                    laneEvents[l] |= nonFinite;
        }
        alignas (16) float o[4];
        if (! stereo)
        {
            simd::maskOut (written, out).store (o);
            float acc = left[i];
            for (int l = 0; l < lanes; ++l)
                acc += o[l];
            left[i] = acc;
        }
        else
        {
            const M4 panTake = livePan & written;
            F4 p = ld (g.pan);
            if (simd::any (livePan))
            {
                p = simd::clampf (p + inputs.next (modPan, panTake), F4 (-1.0f), F4 (1.0f));
                alignas (16) int32_t took[4];
                I4 (panTake.i()).store (took);
                for (int l = 0; l < lanes; ++l)
                    panTaken[l] += took[l] != 0 ? 1 : 0;
            }
            alignas (16) float r[4];
            const F4 o4 = simd::maskOut (written, out);
            (o4 * simd::minf (F4 (1.0f) - p, F4 (1.0f))).store (o);
            (o4 * simd::minf (F4 (1.0f) + p, F4 (1.0f))).store (r);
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
            handleEvents (laneEvents, aliveBits);

        // A voice whose release ended has nothing more to add; it is stored as it stands.
        const int ended = simd::bits (written & (ld (amp.stage) == I4 (SynthEnvelope::idle))) & aliveBits;
        if (ended != 0)
        {
            for (int l = 0; l < lanes; ++l)
                if (ended & (1 << l))
                {
                    transferVoice<false> (*voices[l], g, l, envSlots);
                    rendered[l] = i + 1;
                }
            aliveBits &= ~ended;
            if (aliveBits == 0)
                return;
        }
    }
    for (int l = 0; l < lanes; ++l)
        if (aliveBits & (1 << l))
        {
            transferVoice<false> (*voices[l], g, l, envSlots);
            rendered[l] = count;
        }
}

void renderGroup (SynthVoice* const* voices, VoiceBlock* blocks, int lanes, float* left, float* right, int count) noexcept
{
    // Which envelopes the loop steps: the amp envelope always, the gate when it is blended
    // in, a destination's envelope when the loop takes its values.
    unsigned envSlots = 1u << ampSlot;
    for (int l = 0; l < lanes; ++l)
    {
        const VoiceBlock& b = blocks[l];
        if (b.blendGate)
            envSlots |= 1u << gateSlot;
        if (b.slopEnvLive)
            envSlots |= 1u << modSlop;
        for (int d = 2; d <= modPan; ++d)
            if (b.mod[d].consumed && b.mod[d].env != nullptr)
                envSlots |= 1u << d;
    }

    LaneGroup g;
    for (int l = 0; l < kLanes; ++l)
    {
        // Unused lanes run a copy of the first voice and are never stored back.
        const int from = l < lanes ? l : 0;
        transferVoice<true> (*voices[from], g, l, envSlots);
        loadBlock (blocks[from], g, l);
        if (l >= lanes)
            for (InputLanes& in : g.input)
                in.consumed[l] = 0;
    }

    GroupRender r { g, voices, blocks, lanes, envSlots, left, right, count };
    r.run();
    for (int l = 0; l < lanes; ++l)
        voices[l]->finishBlock (blocks[l], r.rendered[l], blocks[l].mod[modPan].consumed ? r.panTaken[l] : 0);
}
} // namespace

void renderVoiceLanes (SynthVoice* const* voices, int count, float* left, float* right, int numSamples) noexcept
{
    if (left == nullptr || numSamples <= 0)
    {
        for (int i = 0; i < count; ++i)
            voices[i]->publishedActive.store (voices[i]->isActive(), std::memory_order_relaxed);
        return;
    }
    SynthVoice* group[kLanes];
    VoiceBlock blocks[kLanes];
    int lanes = 0;
    for (int i = 0; i < count; ++i)
    {
        SynthVoice* v = voices[i];
        if (! v->isActive())
        {
            v->publishedActive.store (false, std::memory_order_relaxed);
            continue;
        }
        v->prepareBlock (right, numSamples, blocks[lanes]);
        group[lanes++] = v;
        if (lanes == kLanes)
        {
            renderGroup (group, blocks, lanes, left, right, numSamples);
            lanes = 0;
        }
    }
    if (lanes > 0)
        renderGroup (group, blocks, lanes, left, right, numSamples);
}
} // namespace qel_chords

/*
 * Renders synth voices one sample at a time in plain scalar code and mixes them into the engine's
 * output, giving a reference for sample-by-sample comparison. referenceEngineRender drains
 * commands, clears the buffers, has the voices add into them, then runs reverb, insert stage, soft
 * clip and master gain in that order. Between the two, the detail functions pick sub-blocks or a
 * whole block and skip inactive voices. A voice render has three parts: a prologue that fixes
 * targets and flags for the block, the sample loop, and an epilogue that advances envelopes the
 * loop did not read. The order of operations matters, since it decides state and rounding and
 * therefore the samples compared.
 */
#pragma once

// The voice loop and the engine's block render as they were before the voices ran in SIMD
// lanes, kept only here as the reference the lane renderer is compared with, sample by
// sample. referenceVoiceRender is the voice's scalar render unchanged, its member accesses
// spelled through the voice; referenceEngineRender is SynthEngine::render with every voice
// rendered by it.
#include "sound/EngineMath.h"
#include "sound/SynthEngine.h"

#include <cstring>

namespace qel_chords::reference
{
namespace detail
{
// One destination's modulation input for a block: an envelope with its depth plus a
// linear ramp towards the pushed engine value.
struct ModInput
{
    SynthEnvelope* env = nullptr; // set when the envelope is running
    float depth = 0.0f;
    float ramp = 0.0f;
    float step = 0.0f;
    // The sample loop reads an input only while this is set, so an idle destination costs nothing
    // and leaves used at 0.
    bool live = false;
    int used = 0; // samples taken this block

    float next() noexcept
    {
        // Stepping before reading makes the last sample of the block land on the target: from 0 to
        // 1 over four samples gives 0.25, 0.5, 0.75, 1. The count tells the epilogue how far the
        // envelope has already moved.
        ++used;
        ramp += step;
        return (env != nullptr ? env->next() * depth : 0.0f) + ramp;
    }
    // Destinations 5 and 7 scale a base value by the envelope instead.
    float nextScaled (float base) noexcept
    {
        ++used;
        ramp += step;
        // Depth plays no part here, and without an envelope the base passes unscaled. A base of
        // 0.5 with the envelope at 0.5 and a ramp of 0.1 gives 0.35.
        return base * (env != nullptr ? env->next() : 1.0f) + ramp;
    }
};

inline void moveTowards (float& value, float target, float step) noexcept
{
    // The min and max stop the last step at the target, so a step that does not divide the
    // distance evenly cannot overshoot and swing back and forth.
    if (value < target)
        value = minf (value + step, target);
    else if (value > target)
        value = maxf (value - step, target);
}

inline float wetApply (float in, float processed, float wet) noexcept { return in + (processed - in) * wet; }
} // namespace detail

// Adds one voice into the buffers, which must already hold silence or other voices. A null right
// buffer means mono, where pan is ignored. The count must be above zero because the ramps divide
// by it; renderVoice sees to that.
inline void referenceVoiceRender (SynthVoice& v, float* left, float* right, int count) noexcept
{
    using namespace detail;
    v.renderedSinceMark = 1;

    // Block prologue
    if (v.gateOn)
    {
        // A new note starts ducked to silence and recovers in the loop by 0.5 % of the remaining
        // distance per sample. During a retrigger fade the old sound is still ringing, so the duck
        // is left to fall with the fade instead of dropping at once.
        if (v.ampEnv.stage != SynthEnvelope::retriggerFade)
            v.attackDuck = 0.0f;
        v.gateOn = 0;
    }

    v.applyMacroModulation (count);

    // Indexed by destination number; entry 0 stays unused, and modPan must remain below 16.
    ModInput mod[16];
    const float invCount = 1.0f / (float) count;
    bool anyLive = false;
    for (int d = 1; d <= modPan; ++d)
    {
        ModInput& in = mod[d];
        // These two take no envelope through ModInput: amplitude blends ampEnv with gateEnv in the
        // loop, and slop reads its own envelope below. Their ramps are still filled in.
        if (d != modAmpLevel && d != modSlop && v.destEnv[d].isActive())
        {
            in.env = &v.destEnv[d];
            in.depth = v.depth[d].load (std::memory_order_relaxed);
        }
        in.ramp = v.modCurrent[d];
        in.step = (v.modTarget[d] - v.modCurrent[d]) * invCount;
        // A constant offset has a step of 0 and a ramp starting from nothing has a value of 0, so
        // both must be tested.
        in.live = in.env != nullptr || in.ramp != 0.0f || in.step != 0.0f;
        anyLive = anyLive || in.live;
    }
    // The ramps end on their targets, so the next block starts from there. This has to follow the
    // loop above, which still reads the old values.
    for (int d = 0; d < modSlotCount; ++d)
        v.modCurrent[d] = v.modTarget[d];
    (void) anyLive;

    // Slop (drift)
    const float staticSlop = v.slopCents > 0.0f ? fastExp2 (v.slopRandom * v.slopCents / 1200.0f) : 1.0f;
    SynthEnvelope* slopEnv = v.destEnv[modSlop].isActive() ? &v.destEnv[modSlop] : nullptr;
    const float slopDepth = v.depth[modSlop].load (std::memory_order_relaxed);
    const bool slopEnvLive = slopEnv != nullptr && slopDepth > 0.0f;
    // When this is set the ratio is worked out per sample in the loop; otherwise staticSlop serves
    // the whole block. The pushed value is taken at its target, without a ramp.
    const bool dynamicSlop = slopEnvLive || v.modTarget[modSlop] != 0.0f;
    const float slopPush = v.modTarget[modSlop];

    // Key tracking is in octaves relative to 261.6256 Hz, so a note at 523.2512 Hz gives 1 and
    // doubles the cutoff. The test for a positive frequency keeps zero out of the logarithm.
    const float kt = (v.keyTrack && v.noteHz > 0.0f) ? std::log2 (v.noteHz / 261.6256f) : 0.0f;

    // A fresh voice starts on its current settings instead of gliding there from whatever the
    // smoothers last held.
    if (v.fresh)
        for (ParamSmoother* s : { &v.cutoffSmoother, &v.resonanceSmoother, &v.filterMixSmoother, &v.driveSmoother, &v.distMixSmoother, &v.distLevelSmoother })
            s->snapTo (s->target);

    // Decided once per block: if one smoother is still moving, all six are stepped for every
    // sample. Otherwise the values set just below hold, apart from modulation.
    const bool smoothing = ! (v.cutoffSmoother.isSettled() && v.resonanceSmoother.isSettled() && v.filterMixSmoother.isSettled()
                              && v.driveSmoother.isSettled() && v.distMixSmoother.isSettled() && v.distLevelSmoother.isSettled());

    // The cutoff is smoothed as a base-2 exponent, which is why key tracking is added: 10 means
    // about 1024 Hz, and 10 + 1 about 2048 Hz.
    float cutoffOctave = v.cutoffSmoother.output + kt;
    float resonanceNow = v.resonanceSmoother.output;
    float filterMixNow = v.filterMixSmoother.output;
    float driveNow = v.driveSmoother.output;
    float distMixNow = v.distMixSmoother.output;
    v.distortion.setDrive (driveNow);
    v.distortion.setMix (distMixNow);
    v.distortion.setLevel (v.distLevelSmoother.output);
    v.distortion.style = v.distStyle;
    v.filter.setCutoff (fastExp2 (cutoffOctave));
    v.filter.setResonance (resonanceNow);
    v.mixInUse = filterMixNow;
    if (v.fresh)
    {
        // Must come after the cutoff and resonance are set, so that the filter snaps to the new
        // values. The flag is cleared only here because the smoothers above need it too.
        v.filter.snapSmoothing();
        v.fresh = 0;
    }

    const float filterWetTarget = (v.filterEnabled && v.filterInVoice) ? 1.0f : 0.0f;
    const float distWetTarget = (v.distEnabled && v.distInVoice) ? 1.0f : 0.0f;
    const float placementTarget = v.filterInVoice ? 1.0f : 0.0f;

    // While a retrigger fade lasts, the ringing sound keeps its old pitch; once the stage has
    // moved on, the next block takes up the glide target.
    if (v.heldPitch != 0.0f && v.ampEnv.stage != SynthEnvelope::retriggerFade)
        v.heldPitch = 0.0f;
    const float base = v.heldPitch != 0.0f ? v.heldPitch : v.glide.target;

    // A foot index beyond the five entries used here falls back to a multiplier of 1 instead of
    // reading past them.
    auto footMul = [] (uint8_t f) { return f < 5 ? SynthVoice::footMultipliers[f] : 1.0f; };
    const float foot1 = footMul (v.foot[0]), foot2 = footMul (v.foot[1]);
    const float detuneRatio = fastExp2 (v.osc2Detune / 1200.0f);

    // The smoothed level counts as well, so oscillator 2 keeps running while it fades out after
    // its level is set to 0.
    const bool osc2Audible = v.level[1] > 0.0f || v.smoothedLevel[1] > 0.0f || mod[modOsc2Level].live;
    const bool gliding = v.glide.gliding && v.heldPitch == 0.0f;
    // Frequencies are set once per block unless something moves them. Detune modulation counts
    // only while oscillator 2 can be heard.
    const bool perSampleFrequency = gliding || dynamicSlop || mod[modPitch].live || (osc2Audible && mod[modOsc2Detune].live);
    if (! perSampleFrequency)
    {
        const float f = base * staticSlop;
        v.oscillators[0].setFrequency (f * foot1);
        if (osc2Audible)
            v.oscillators[1].setFrequency (f * foot2 * detuneRatio);
    }
    if (! gliding && v.heldPitch == 0.0f)
        v.pitch = base;

    const bool liveCutoff = mod[modCutoff].live, liveResonance = mod[modResonance].live;
    const bool liveFilterMix = mod[modFilterMix].live, liveDrive = mod[modDrive].live;
    const bool liveDistMix = mod[modDistMix].live, liveDistStyle = mod[modDistStyle].live;
    const float gateTarget = (liveCutoff || liveFilterMix || liveDrive || liveDistMix || liveDistStyle || liveResonance) ? 1.0f : 0.0f;
    const bool liveAmp = mod[modAmpLevel].live;
    const bool livePan = mod[modPan].live;
    const float depthAmp = v.depth[modAmpLevel].load (std::memory_order_relaxed);
    // At full depth the amplitude envelope acts alone; below that the gate envelope fills in the
    // rest.
    const bool blendGate = depthAmp < 0.999999f;

    // Drops below count when the amplitude envelope ends inside the block, so the epilogue does
    // not advance the other envelopes past that point.
    int rendered = count;
    for (int i = 0; i < count; ++i)
    {
        // 1. v.velocity and levels
        v.smoothedVelocity += (v.velocity - v.smoothedVelocity) * v.smoothingCoefficient;
        for (int o = 0; o < 2; ++o)
            if (v.smoothedLevel[o] != v.level[o])
            {
                v.smoothedLevel[o] += (v.level[o] - v.smoothedLevel[o]) * v.smoothingCoefficient;
                // An exponential approach only creeps closer, so it is snapped at the end. For
                // oscillator 2 this is also what brings the level to exactly 0 and lets the
                // oscillator be skipped.
                if (std::fabs (v.smoothedLevel[o] - v.level[o]) < 1e-6f)
                    v.smoothedLevel[o] = v.level[o];
            }

        // 2. frequencies
        if (perSampleFrequency)
        {
            float f;
            float slop = staticSlop;
            if (dynamicSlop)
            {
                const float envTerm = slopEnvLive ? slopEnv->next() * slopDepth : 0.0f;
                // Envelope and push add up to 50 cents per unit to the set amount: with no set
                // slop, a random factor of 1 and a push of 1, the ratio is 2^(50/1200), about
                // 1.029.
                slop = fastExp2 (v.slopRandom * (v.slopCents + 50.0f * (envTerm + slopPush)) / 1200.0f);
            }
            // The first flag was fixed for the block, the second is current: a glide that ends
            // inside the block hands over to base, which is its target. The stored pitch leaves
            // out slop and modulation.
            if (gliding && v.glide.gliding)
            {
                f = v.glide.next();
                v.pitch = f;
                f *= slop;
            }
            else
                f = base * slop;
            if (mod[modPitch].live)
                f *= fastExp2 (mod[modPitch].next() * (1.0f / 6.0f)); // two semitones per unit
            float ratio = detuneRatio;
            if (osc2Audible && mod[modOsc2Detune].live)
                ratio = fastExp2 ((v.osc2Detune + 12.0f * mod[modOsc2Detune].next()) / 1200.0f);
            v.oscillators[0].setFrequency (f * foot1);
            if (osc2Audible)
                v.oscillators[1].setFrequency (f * foot2 * ratio);
        }

        // 3-4. v.oscillators
        float s = mod[modOsc1Shape].live ? v.oscillators[0].next (mod[modOsc1Shape].next()) : v.oscillators[0].next();
        // The sum is clamped, so modulation can neither invert an oscillator nor lift it above
        // full level.
        if (mod[modOsc1Level].live)
            s *= clampf (v.smoothedLevel[0] + mod[modOsc1Level].next(), 0.0f, 1.0f);
        else if (v.smoothedLevel[0] != 1.0f)
            s *= v.smoothedLevel[0];
        if (osc2Audible)
        {
            const float s2 = mod[modOsc2Shape].live ? v.oscillators[1].next (mod[modOsc2Shape].next()) : v.oscillators[1].next();
            const float l2 = mod[modOsc2Level].live ? clampf (v.smoothedLevel[1] + mod[modOsc2Level].next(), 0.0f, 1.0f) : v.smoothedLevel[1];
            s += s2 * l2;
        }

        // 5. insert chain
        float y;
        {
            const float x = s;
            // Eases cutoff, resonance and drive modulation in when it begins, reaching about 63 %
            // after 200 samples. The mix and style inputs do not use it.
            v.modGate += (gateTarget - v.modGate) * 0.005f;
            if (smoothing)
            {
                cutoffOctave = v.cutoffSmoother.next() + kt;
                resonanceNow = v.resonanceSmoother.next();
                filterMixNow = v.filterMixSmoother.next();
                driveNow = v.driveSmoother.next();
                distMixNow = v.distMixSmoother.next();
                v.distortion.setLevel (v.distLevelSmoother.next());
            }
            if (liveCutoff)
                v.filter.setCutoff (clampf (fastExp2 (cutoffOctave + 3.0f * mod[modCutoff].next() * v.modGate), 20.0f, 20000.0f));
            else if (smoothing)
                v.filter.setCutoff (fastExp2 (cutoffOctave));
            if (liveResonance)
                v.filter.setResonance (clampf (resonanceNow + 10.0f * mod[modResonance].next() * v.modGate, 0.5f, 12.0f));
            else if (smoothing)
                v.filter.setResonance (resonanceNow);
            if (liveFilterMix)
                v.mixInUse = clampf (mod[modFilterMix].nextScaled (filterMixNow), 0.0f, 1.0f);
            else if (smoothing)
                v.mixInUse = filterMixNow;
            if (liveDrive)
                v.distortion.setDrive (clampf (driveNow + 5.0f * mod[modDrive].next() * v.modGate, 0.0f, 5.0f));
            else if (smoothing)
                v.distortion.setDrive (driveNow);
            if (liveDistMix)
                v.distortion.setMix (clampf (mod[modDistMix].nextScaled (distMixNow), 0.0f, 1.0f));
            else if (smoothing)
                v.distortion.setMix (distMixNow);
            if (liveDistStyle)
                v.distortion.style = (uint8_t) clampf ((float) (int) ((float) v.distStyle + 4.0f * mod[modDistStyle].next()), 0.0f, 4.0f);

            // Linear ramps turn switching a unit on, off or out of the voice into a crossfade
            // instead of a click.
            moveTowards (v.filterWet, filterWetTarget, v.gainStep);
            moveTowards (v.distWet, distWetTarget, v.gainStep);
            moveTowards (v.placementGain, placementTarget, v.gainStep);

            float chain = x;
            auto runFilter = [&] {
                // At zero wetness the filter is not run at all and its state stands still; at full
                // wetness the crossfade arithmetic is skipped.
                if (v.filterWet > 0.0f)
                    chain = v.filterWet >= 1.0f ? v.filter.processSample (chain) : wetApply (chain, v.filter.processSample (chain), v.filterWet);
            };
            auto runDistortion = [&] {
                if (v.distWet > 0.0f)
                    chain = v.distWet >= 1.0f ? v.distortion.processSample (chain) : wetApply (chain, v.distortion.processSample (chain), v.distWet);
            };
            if (v.filterFirst)
            {
                runFilter();
                runDistortion();
            }
            else
            {
                runDistortion();
                runFilter();
            }
            // The filter mix blends the whole chain, distortion included, with the untouched
            // oscillator signal, but only as far as the filter is placed in the voice. A mix of
            // 0.25 at a placement gain of 0.5 gives 1 - 0.75 x 0.5 = 0.625 chain.
            const float w = 1.0f - (1.0f - v.mixInUse) * v.placementGain;
            y = w < 1.0f ? chain * w + x * (1.0f - w) : chain;
        }

        // 6. attack duck
        if (v.ampEnv.stage == SynthEnvelope::retriggerFade)
            v.attackDuck = minf (v.attackDuck, 1.0f - v.ampEnv.fadeElapsed / SynthEnvelope::retriggerFadeSeconds);
        else
            v.attackDuck += (1.0f - v.attackDuck) * 0.005f;

        // 7. switch ramp: discrete switches fade out, apply in silence, fade back in
        if (v.anyPending)
        {
            // A switch that arrives during the fade back in turns the ramp round at its present
            // level, so the output does not jump.
            v.switchLevel -= v.switchStep;
            if (v.switchLevel <= 0.0f)
            {
                v.switchLevel = 0.0f;
                v.applyPendingSwitches();
            }
        }
        else if (v.switchLevel < 1.0f)
            v.switchLevel = minf (v.switchLevel + v.switchStep, 1.0f);

        // 8. hold fade
        if (v.holdFadeStep != 0.0f)
        {
            // The sign of the step gives the direction and a step of 0 means at rest, so it is
            // cleared at either end.
            v.holdFadeLevel += v.holdFadeStep;
            if (v.holdFadeLevel >= 1.0f)
            {
                v.holdFadeLevel = 1.0f;
                v.holdFadeStep = 0.0f;
            }
            else if (v.holdFadeLevel <= 0.0f)
            {
                v.holdFadeLevel = 0.0f;
                v.holdFadeStep = 0.0f;
                if (v.fadeToRelease)
                {
                    v.fadeToRelease = 0;
                    v.release();
                }
            }
        }

        // 9. amplitude: each envelope advances once per sample
        float amp = v.ampEnv.next();
        // At a depth of 0.25, a gate of 1 and an amplitude of 0.4 give 0.75 + 0.1 = 0.85. The
        // amplitude envelope advances even at depth 0, because its end is what ends the voice.
        if (blendGate)
            amp = v.gateEnv.next() * (1.0f - depthAmp) + amp * depthAmp;

        // 10. output
        float out = y * v.smoothedVelocity * v.outputGain * amp * v.attackDuck * v.switchLevel * v.holdFadeLevel;
        if (liveAmp)
            out *= maxf (0.0f, 1.0f + mod[modAmpLevel].next());

        // 11. write
        if (! std::isfinite (out))
        {
            // An infinity or NaN in the recursive state would spoil every later sample, so both
            // units are reset and this sample adds nothing to the mix.
            v.filter.reset();
            v.distortion.reset();
            continue;
        }
        if (right == nullptr)
            left[i] += out;
        else
        {
            const float p = livePan ? clampf (v.pan + mod[modPan].next(), -1.0f, 1.0f) : v.pan;
            // Pan only lowers the far side: the centre leaves both channels at 1, and 0.5 gives
            // 0.5 left and 1 right.
            left[i] += out * minf (1.0f - p, 1.0f);
            right[i] += out * minf (1.0f + p, 1.0f);
        }

        if (! v.ampEnv.isActive())
        {
            // Checked after the write, so the envelope's last sample is still heard and counted.
            rendered = i + 1;
            break; // the v.release ended; nothing more to add
        }
    }

    // The gate keeps time while it is not blended in, so blending it in later does not
    // start it from wherever it stopped.
    if (! blendGate)
        v.gateEnv.advance (rendered);

    // Destination envelopes of audio-rate destinations that no input consumed this block
    // (v.pan in a mono render, oscillator 2's inputs while it is silent) still keep time.
    for (int d = 1; d <= modPan; ++d)
        if (mod[d].env != nullptr && mod[d].used < rendered)
            mod[d].env->advance (rendered - mod[d].used);
    // With a positive depth no catching up is needed, since the loop then takes one value per
    // sample.
    if (slopEnv != nullptr && ! slopEnvLive) // drift takes its envelope only at a positive v.depth
        slopEnv->advance (rendered);
    v.publishedActive.store (v.ampEnv.isActive(), std::memory_order_relaxed);
}

namespace detail
{
inline void renderVoice (SynthVoice& v, float* left, float* right, int count) noexcept
{
    // Keeps a zero count away from the division in the voice render, and still publishes the state
    // of a voice that is skipped.
    if (! v.ampEnv.isActive() || count <= 0)
    {
        v.publishedActive.store (v.ampEnv.isActive(), std::memory_order_relaxed);
        return;
    }
    referenceVoiceRender (v, left, right, count);
}

inline void renderVoices (SynthEngine& e, float* left, float* right, int numSamples) noexcept
{
    if (left == nullptr || numSamples <= 0)
        return;
    const float bpm = e.tempo.load (std::memory_order_relaxed);
    for (auto& l : e.lfos)
        l.setBpm (bpm);

    if (e.isModulationLive())
    {
        for (int offset = 0; offset < numSamples; offset += SynthEngine::subBlockSize)
        {
            // The last piece may be shorter: 100 samples in steps of 32 would end with 4. Macros
            // and LFOs are updated and pushed before the voices render, so each voice ramps to
            // fresh targets within the piece.
            const int n = numSamples - offset < SynthEngine::subBlockSize ? numSamples - offset : SynthEngine::subBlockSize;
            e.gatherMacros();
            e.updateLfos (n);
            e.pushToVoices (false);
            for (auto& v : e.voices)
                renderVoice (v, left + offset, right != nullptr ? right + offset : nullptr, n);
        }
    }
    else
    {
        // With no live modulation the block is rendered whole, and a push still waiting goes out
        // before the voices read their targets.
        if (e.pushPending)
            e.pushToVoices (true);
        e.gatherMacros();
        e.updateLfos (numSamples);
        for (auto& v : e.voices)
            renderVoice (v, left, right, numSamples);
    }
    e.publishMonitors();
    // The sub voice is rendered over the whole block in either case, and keeps sounding after
    // being switched off until its envelope ends.
    if (std::atomic_ref<uint8_t> (e.subOscillatorOn).load (std::memory_order_relaxed) || e.subVoice.isActive())
        renderVoice (e.subVoice, left, right, numSamples);
    e.handOverReverbModulation();
}
} // namespace detail

inline void referenceEngineRender (SynthEngine& e, float** channels, int numChannels, int numSamples) noexcept
{
    // Comes before the buffer checks, so commands are taken even when there is nothing to render
    // into.
    e.drainCommands();
    if (channels == nullptr || numChannels <= 0 || numSamples <= 0 || channels[0] == nullptr)
        return;
    // The voices add to what is there, so old contents would be mixed in.
    for (int c = 0; c < numChannels; ++c)
        if (channels[c] != nullptr)
            std::memset (channels[c], 0, sizeof (float) * (size_t) numSamples);

    const float gainTarget = e.masterLevel.load (std::memory_order_relaxed);
    // Set before needsStereo is asked, so that call finds this block's reverb state.
    e.engineReverbActive = e.engineReverb.isAudible();
    const bool stereo = numChannels >= 2 && channels[1] != nullptr && e.needsStereo();
    float* left = channels[0];
    float* right = stereo ? channels[1] : nullptr;

    detail::renderVoices (e, left, right, numSamples);

    if (e.engineReverb.isAudible())
    {
        e.engineReverb.setModulation (e.reverbModulation[0], e.reverbModulation[1]);
        e.engineReverb.process (left, right, numSamples);
    }
    e.processInsertStage (left, right, numSamples);
    // Clipping comes before the master gain, so the gain sets the level of the clipped signal and
    // does not change how hard it clips.
    SynthEngine::softClip (left, numSamples);
    if (right != nullptr)
        SynthEngine::softClip (right, numSamples);
    e.applyMasterGain (left, right, numSamples, gainTarget);

    // Fills the channels not rendered. In stereo, channel 2 copies 0 and channel 3 copies 1; in
    // mono every further channel copies 0, including channel 1 when stereo was not needed.
    for (int c = stereo ? 2 : 1; c < numChannels; ++c)
        if (channels[c] != nullptr)
            std::memcpy (channels[c], channels[stereo ? c % 2 : 0], sizeof (float) * (size_t) numSamples);
}
} // namespace qel_chords::reference

// Filter and distortion settings, the insert order, the post-sum insert stage, soft clip
// and the output gain ramp.
#include "SynthEngine.h"

#include "EngineMath.h"

namespace qel_chords
{
namespace
{
// Stops exactly on the target instead of stepping past it: 0.98 with a step of 0.05 towards 1
// gives 1. The insert stage relies on this when it tests a bypass level for having reached 0. The
// step must be positive.
inline void moveTowards (float& value, float target, float step) noexcept
{
    if (value < target)
        value = minf (value + step, target);
    else if (value > target)
        value = maxf (value - step, target);
}

// Both stages count, because the first can arrive at the target while the output is still catching
// up.
inline bool smootherMoving (const ParamSmoother& s) noexcept { return s.stage1 != s.target || s.output != s.target; }
} // namespace

// ---------------------------------------------------------------------------------------------
// Settings

void SynthEngine::setFilter (uint8_t type, uint8_t style, float cutoff, float resonance, float mix, uint8_t mask) noexcept
{
    // The voices and the insert stage both receive the settings, since the insert order decides
    // which of them runs the filter. Moving the filter later then needs no settings sent again.
    auto apply = [&] (SynthVoice& v) {
        if (mask & filterTypeBit)
            v.setFilterType (type);
        if (mask & filterStyleBit)
            v.setFilterStyle (style);
        if (mask & filterCutoffBit)
            v.setCutoff (cutoff);
        if (mask & filterResonanceBit)
            v.setResonance (resonance);
        if (mask & filterMixBit)
            v.setFilterMix (mix);
    };
    for (auto& v : voices)
        apply (v);
    apply (subVoice);
    for (auto& f : insert.filters)
    {
        if (mask & filterTypeBit)
            f.type = type;
        if (mask & filterStyleBit)
            f.style = style;
    }
    // Cutoff is smoothed as a base-2 logarithm, so equal steps are equal musical intervals. The
    // floor of 1 Hz gives 0 and keeps log2 away from zero and negative input.
    if (mask & filterCutoffBit)
        insert.cutoffLog2.target = std::log2 (maxf (finiteOr (cutoff, 1.0f), 1.0f));
    if (mask & filterResonanceBit)
        insert.resonance.target = finiteOr (resonance, 0.0f);
    if (mask & filterMixBit)
        insert.filterMix.target = finiteOr (mix, 0.0f);
}

void SynthEngine::setFilterEnabled (bool on) noexcept
{
    for (auto& v : voices)
        v.filterEnabled = on ? 1 : 0;
    subVoice.filterEnabled = on ? 1 : 0;
    // The insert stage fades towards this state in its next block, so switching there does not
    // click.
    insert.filterOn = on;
}

void SynthEngine::setDistortion (uint8_t style, float drive, float mix, float level, uint8_t flags) noexcept
{
    // Two flags serve the switch: distEnabledValue carries the new state and distEnabledBit says
    // whether to apply it. Without the second, the first is ignored.
    const bool enabled = (flags & distEnabledValue) != 0;
    auto apply = [&] (SynthVoice& v) {
        if (flags & distStyleBit)
            v.setDistStyle (style);
        if (flags & distDriveBit)
            v.setDrive (drive);
        if (flags & distMixBit)
            v.setDistMix (mix);
        if (flags & distLevelBit)
            v.setDistLevel (level);
        if (flags & distEnabledBit)
            v.distEnabled = enabled ? 1 : 0;
    };
    for (auto& v : voices)
        apply (v);
    apply (subVoice);
    if (flags & distStyleBit)
        insert.distortionStyle = style;
    if (flags & distDriveBit)
        insert.drive.target = finiteOr (drive, 0.0f);
    if (flags & distMixBit)
        insert.distortionMix.target = finiteOr (mix, 0.0f);
    if (flags & distLevelBit)
        insert.level.target = finiteOr (level, 0.0f);
    if (flags & distEnabledBit)
        insert.distortionOn = enabled;
}

// Accepts just the arrangements of 0, 1 and 2. Three entries below 3 with no repeat must contain
// each value once. The range test comes first because the entry is then used as an index into
// seen.
bool SynthEngine::isValidInsertOrder (const uint8_t order[3]) noexcept
{
    if (order == nullptr)
        return false;
    bool seen[3] {};
    for (int i = 0; i < 3; ++i)
    {
        if (order[i] >= 3 || seen[order[i]])
            return false;
        seen[order[i]] = true;
    }
    return true;
}

void SynthEngine::setInsertOrder (const uint8_t order[3]) noexcept
{
    if (! isValidInsertOrder (order))
        return; // a broken order would drop a stage or the voices from the chain
    for (int i = 0; i < 3; ++i)
        insertOrder.slots[i] = order[i];
    applyInsertOrder();
}

// Swaps filter (0) and distortion (1) but leaves the voices' slot (2) where it is. The order 0, 2,
// 1 with filterFirst false becomes 1, 2, 0, which also moves the distortion into the voices and
// the filter behind their sum.
void SynthEngine::setFilterFirst (bool filterFirst) noexcept
{
    int pF = 3, pD = 3;
    for (int i = 0; i < 3; ++i)
    {
        if (insertOrder.slots[i] == 0)
            pF = i;
        else if (insertOrder.slots[i] == 1)
            pD = i;
    }
    if (pF < 3 && pD < 3 && (pF < pD) != filterFirst)
    {
        insertOrder.slots[pF] = 1;
        insertOrder.slots[pD] = 0;
    }
    applyInsertOrder();
}

// A stage placed before slot value 2 runs inside each voice, and one placed after it runs on the
// sum. For 0, 2, 1 the positions are pF 0, pD 2 and pV 1, so the filter is per voice and the
// distortion is post-sum. insert.filterFirst is a request that processInsertStage carries out once
// it can swap quietly.
void SynthEngine::applyInsertOrder() noexcept
{
    int pF = 3, pD = 3, pV = 3;
    for (int i = 0; i < 3; ++i)
    {
        const uint8_t s = insertOrder.slots[i];
        if (s == 0 && pF == 3)
            pF = i;
        else if (s == 1 && pD == 3)
            pD = i;
        else if (s == 2 && pV == 3)
            pV = i;
    }
    auto apply = [&] (SynthVoice& v) {
        v.setFilterFirst (pF < pD);
        v.filterInVoice = pF < pV ? 1 : 0;
        v.distInVoice = pD < pV ? 1 : 0;
    };
    for (auto& v : voices)
        apply (v);
    apply (subVoice);
    insert.filterFirst = pF < pD;
    insert.filterPost = pV < pF;
    insert.distortionPost = pV < pD;
}

// ---------------------------------------------------------------------------------------------
// Insert stage

void SynthEngine::prepareInsertStage (float rate) noexcept
{
    for (auto& f : insert.filters)
        f.prepare (rate);
    for (auto& d : insert.distortions)
        d.prepare (rate);
    // A full fade takes 5 ms: at 48000 Hz that is 240 samples, so the step is 1/240. Without a
    // valid rate the step is 1 and the fade completes in one sample.
    insert.bypassStep = rate > 0.0f ? 1.0f / (0.005f * rate) : 1.0f;
    const float c = ParamSmoother::coefficientFor (0.008f, rate);
    for (ParamSmoother* s : { &insert.cutoffLog2, &insert.resonance, &insert.filterMix, &insert.drive, &insert.distortionMix, &insert.level })
        s->coefficient = c;
}

// Puts fades and smoothers at their end values, so the next block starts without a ramp. It reads
// the current settings and order, so those should be applied first.
void SynthEngine::resetInsertStage() noexcept
{
    for (auto& f : insert.filters)
        f.reset();
    for (auto& d : insert.distortions)
        d.reset();
    insert.filterBypass = (insert.filterPost && insert.filterOn) ? 1.0f : 0.0f;
    insert.distortionBypass = (insert.distortionPost && insert.distortionOn) ? 1.0f : 0.0f;
    insert.primed = false;
    insert.activeFilterFirst = insert.filterFirst;
    for (ParamSmoother* s : { &insert.cutoffLog2, &insert.resonance, &insert.filterMix, &insert.drive, &insert.distortionMix, &insert.level })
        s->snapTo (s->target);
}

// Runs the post-sum filter and distortion in place on one block; a null right pointer means mono.
// Each stage has a bypass level that fades between dry and processed sound. Parameters combine a
// smoothed setting with a modulation value ramped from the previous block's.
void SynthEngine::processInsertStage (float* left, float* right, int n) noexcept
{
    InsertStage& st = insert;
    if (left == nullptr || n <= 0)
        return;
    float filterTarget = (st.filterPost && st.filterOn) ? 1.0f : 0.0f;
    float distortionTarget = (st.distortionPost && st.distortionOn) ? 1.0f : 0.0f;
    // With both stages audible this takes more than one block. They fade to 0 in the old order, a
    // later block finds them silent and adopts the new order, and they fade in again.
    if (st.filterFirst != st.activeFilterFirst)
    {
        if (st.filterBypass <= 0.0f || st.distortionBypass <= 0.0f)
            st.activeFilterFirst = st.filterFirst; // one stage alone: the order does not matter
        else
            filterTarget = distortionTarget = 0.0f; // fade both out before swapping them
    }

    // Nothing to hear and nothing to fade in, so the buffers stay untouched. Clearing primed keeps
    // the next active block from ramping out of stale modulation.
    if (st.filterBypass <= 0.0f && filterTarget == 0.0f && st.distortionBypass <= 0.0f && distortionTarget == 0.0f)
    {
        st.primed = false;
        return;
    }
    // A stage waking from full bypass drops its old memory and unfinished smoothing, which would
    // otherwise be heard during the fade-in.
    if (st.filterBypass <= 0.0f && filterTarget == 1.0f)
    {
        for (auto& f : st.filters)
            f.reset();
        for (ParamSmoother* s : { &st.cutoffLog2, &st.resonance, &st.filterMix })
            s->snapTo (s->target);
    }
    if (st.distortionBypass <= 0.0f && distortionTarget == 1.0f)
    {
        for (auto& d : st.distortions)
            d.reset();
        for (ParamSmoother* s : { &st.drive, &st.distortionMix, &st.level })
            s->snapTo (s->target);
    }
    // When mono turns to stereo the right channel takes over the left's state, so both continue
    // from the same point.
    if (right != nullptr && ! st.stereo)
    {
        st.filters[1] = st.filters[0];
        st.distortions[1] = st.distortions[0];
    }
    st.stereo = right != nullptr;
    const int channels = right != nullptr ? 2 : 1;

    // The order here fixes the meaning of m[0] to m[5] in the lambda below; the two must stay in
    // step.
    static constexpr int modSources[6] = { modCutoff, modResonance, modFilterMix, modDrive, modDistMix, modDistStyle };
    float mods[6];
    for (int k = 0; k < 6; ++k)
        mods[k] = finiteOr (destinationMonitor[modSources[k]].load (std::memory_order_relaxed), 0.0f);
    if (! st.primed)
        for (int k = 0; k < 6; ++k)
            st.previousMods[k] = mods[k];

    // Decides between updating the parameters at every sample and setting them once for the whole
    // block.
    bool changing = false;
    for (int k = 0; k < 6; ++k)
        changing = changing || mods[k] != st.previousMods[k];
    for (const ParamSmoother* s : { &st.cutoffLog2, &st.resonance, &st.filterMix, &st.drive, &st.distortionMix, &st.level })
        changing = changing || smootherMoving (*s);

    // Each call advances every smoother by one step, so it may run at most once per sample. t goes
    // up to 1, where the modulation reaches this block's values.
    auto apply = [&] (float t) {
        float m[6];
        for (int k = 0; k < 6; ++k)
            m[k] = st.previousMods[k] + (mods[k] - st.previousMods[k]) * t;
        // Full modulation moves the cutoff by three octaves: 1000 Hz becomes 8000 Hz at 1 and 125
        // Hz at -1, before the limits apply.
        const float cutoff = clampf (fastExp2 (st.cutoffLog2.next() + 3.0f * m[0]), 20.0f, 20000.0f);
        const float res = clampf (st.resonance.next() + 10.0f * m[1], 0.5f, 12.0f);
        st.filterMixNow = clampf (st.filterMix.next() + m[2], 0.0f, 1.0f);
        const float drv = clampf (st.drive.next() + 5.0f * m[3], 0.0f, 5.0f);
        const float dmix = clampf (st.distortionMix.next() + m[4], 0.0f, 1.0f);
        const float lvl = st.level.next();
        // The fraction is cut off, so style 1 with modulation 0.3 gives 2.2 and selects style 2.
        const uint8_t style = (uint8_t) clampf ((float) (int) ((float) st.distortionStyle + 4.0f * m[5]), 0.0f, 4.0f);
        for (int c = 0; c < channels; ++c)
        {
            st.filters[c].setCutoff (cutoff);
            st.filters[c].setResonance (res);
            st.distortions[c].setDrive (drv);
            st.distortions[c].setMix (dmix);
            st.distortions[c].setLevel (lvl);
            st.distortions[c].style = style;
        }
    };

    if (! changing)
        apply (1.0f);

    float* buffers[2] = { left, right };
    for (int i = 0; i < n; ++i)
    {
        if (changing)
            apply ((float) (i + 1) / (float) n);
        moveTowards (st.filterBypass, filterTarget, st.bypassStep);
        moveTowards (st.distortionBypass, distortionTarget, st.bypassStep);
        // The filter's mix is applied out here together with its bypass fade. The distortion
        // received its mix through setMix, so its blend below uses the bypass level alone.
        const float filterWet = st.filterBypass * st.filterMixNow;
        for (int c = 0; c < channels; ++c)
        {
            float x = buffers[c][i];
            auto filterStep = [&] {
                if (st.filterBypass > 0.0f)
                    x = x + (st.filters[c].processSample (x) - x) * filterWet;
            };
            auto distortionStep = [&] {
                if (st.distortionBypass > 0.0f)
                    x = x + (st.distortions[c].processSample (x) - x) * st.distortionBypass;
            };
            if (st.activeFilterFirst)
            {
                filterStep();
                distortionStep();
            }
            else
            {
                distortionStep();
                filterStep();
            }
            buffers[c][i] = x;
        }
    }
    for (int k = 0; k < 6; ++k)
        st.previousMods[k] = mods[k];
    st.primed = true;
}

// ---------------------------------------------------------------------------------------------
// Output stage

float SynthEngine::softClipSample (float x) noexcept
{
    constexpr float knee = 0.8f;
    constexpr float width = 1.0f - knee; // 0.19999999 in single precision: knee + width is exactly 1
    const float a = std::fabs (x);
    // Written as a negation so that NaN lands here too and becomes 0. Ordinary samples up to the
    // knee pass unchanged.
    if (! (a > knee))
        return std::isfinite (x) ? x : 0.0f;
    if (std::isinf (a))
        return std::copysign (1.0f, x);
    // The curve leaves the knee with slope 1, so there is no corner, and it levels off towards 1.
    // An input of 1.0 gives 0.8 + 0.2 * tanh(1), about 0.952.
    return std::copysign (knee + width * std::tanh ((a - knee) / width), x);
}

void SynthEngine::softClip (float* samples, int count) noexcept
{
    if (samples == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        samples[i] = softClipSample (samples[i]);
}

void SynthEngine::applyMasterGain (float* left, float* right, int n, float target) noexcept
{
    if (left == nullptr)
        return;
    // The equality tests below depend on this: a NaN target would not compare equal to anything,
    // and the ramp could not end.
    target = finiteOr (target, 0.0f);
    // The first call takes the target directly, so playback does not begin with a ramp from an
    // arbitrary gain.
    if (! gainInitialised)
    {
        masterGain = target;
        gainInitialised = true;
    }
    if (masterGain == target)
    {
        for (int i = 0; i < n; ++i)
        {
            left[i] *= masterGain;
            if (right != nullptr)
                right[i] *= masterGain;
        }
        return;
    }
    // The slope is fixed, not the duration. At 48000 Hz a change from 0 to 1 takes about 240
    // samples, and a change of 0.5 about half that.
    const float step = 1.0f / (0.005f * sampleRate);
    for (int i = 0; i < n; ++i)
    {
        // Landing exactly on the target keeps the gain from swinging around it and lets later
        // blocks take the constant path above.
        if (std::fabs (target - masterGain) <= step)
            masterGain = target;
        else
            masterGain += masterGain < target ? step : -step;
        left[i] *= masterGain;
        if (right != nullptr)
            right[i] *= masterGain;
    }
}
} // namespace qel_chords

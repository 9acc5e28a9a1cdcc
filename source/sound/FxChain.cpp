/*
 * Runs a reorderable set of effects in place on a mono or stereo buffer, and lets settings arrive
 * between blocks. Setters write values into shared slots and count a change per unit, while the
 * order travels as one packed word; process picks both up at the start of a block, parameters
 * first. The active list is what actually runs, and it may keep a removed unit while that rings
 * out. When audible units would swap places, process fades to silence, commits the pending order
 * there and fades back in. A call to resetAll skips the fade and applies parameters and order at
 * once.
 */
#include "sound/FxChain.h"

#include "sound/FxDelayLine.h"

#include <algorithm>
#include <cmath>

namespace qel_chords
{
// The audio path shares these types with other callers, and a type that fell back on a lock could
// make process wait.
static_assert (std::atomic<float>::is_always_lock_free);
static_assert (std::atomic<std::uint32_t>::is_always_lock_free);

namespace
{
constexpr float pi = 3.14159265359f;

bool contains (const std::uint8_t* ids, int len, int unit) noexcept
{
    for (int i = 0; i < len; ++i)
        if (ids[i] == unit)
            return true;
    return false;
}

// Slot layout: each unit's enabled flag first, then its values in record order.
enum Slot
{
    reverbEnabled = 0,
    reverbMix,
    reverbDecay,
    reverbSize,
    reverbPreDelay,
    reverbDamping,
    reverbLowCut,
    delayEnabled = 8,
    delayTime,
    delaySyncSlot,
    delayDivisionSlot,
    delayFeedback,
    delayTone,
    delayMix,
    delayPingPong,
    analogEnabled = 16,
    analogTime,
    analogFeedback,
    analogWarmth,
    analogWobble,
    analogMix,
    analogFreeze,
    chorusEnabled = 24,
    chorusRate,
    chorusDepth,
    chorusVoices,
    chorusWidth,
    chorusMix
};

inline float flag (bool b) noexcept
{
    return b ? 1.0f : 0.0f;
}
} // namespace

// The count sits in the low three bits and each id takes two bits from bit 4 upward, so one atomic
// store publishes a whole order. Ids {2, 0} give 2 | 2 << 4 | 0 << 6 = 34. Zero stands for an
// empty order.
std::uint32_t packFxOrder (const std::uint8_t* ids, int count) noexcept
{
    if (ids == nullptr || count <= 0)
        return 0;
    count = std::min (count, fxUnitCount);
    std::uint32_t word = (std::uint32_t) count;
    for (int k = 0; k < count; ++k)
        word |= (std::uint32_t) (ids[k] & 3u) << (4 + 2 * k);
    return word;
}

int unpackFxOrder (std::uint32_t word, std::uint8_t* ids) noexcept
{
    const int count = std::min ((int) (word & 7u), fxUnitCount);
    for (int k = 0; k < count; ++k)
        ids[k] = (std::uint8_t) ((word >> (4 + 2 * k)) & 3u);
    return count;
}

FxChain::FxChain() : units (std::make_unique<Units>())
{
    reverb = &units->reverb;
    digitalDelay = &units->digitalDelay;
    analogDelay = &units->analogDelay;
    chorus = &units->chorus;
    storeSlot (tempoSlot, 120.0f);

    setReverbParams (ReverbParams {});
    setDigitalDelayParams (DigitalDelayParams {});
    setAnalogDelayParams (AnalogDelayParams {});
    setChorusParams (ChorusParams {});
    // prepare ends in resetAll, which reads the slots, so the defaults have to be stored before
    // it.
    prepare (48000.0f);
}

void FxChain::setReverbParams (const ReverbParams& p) noexcept
{
    storeSlot (reverbEnabled, flag (p.enabled));
    storeSlot (reverbMix, p.mix);
    storeSlot (reverbDecay, p.decay);
    storeSlot (reverbSize, p.size);
    storeSlot (reverbPreDelay, p.preDelay);
    storeSlot (reverbDamping, p.damping);
    storeSlot (reverbLowCut, p.lowCut);
    // Counting comes after the stores: applyParams rereads a unit only when its counter has
    // changed, and an early count could be used up before the new values were in place.
    countChange (FxReverb);
}

void FxChain::setDigitalDelayParams (const DigitalDelayParams& p) noexcept
{
    storeSlot (delayEnabled, flag (p.enabled));
    storeSlot (delayTime, p.time);
    storeSlot (delaySyncSlot, flag (p.sync));
    storeSlot (delayDivisionSlot, (float) p.division);
    storeSlot (delayFeedback, p.feedback);
    storeSlot (delayTone, p.tone);
    storeSlot (delayMix, p.mix);
    storeSlot (delayPingPong, flag (p.pingPong));
    countChange (FxDigitalDelay);
}

void FxChain::setAnalogDelayParams (const AnalogDelayParams& p) noexcept
{
    storeSlot (analogEnabled, flag (p.enabled));
    storeSlot (analogTime, p.time);
    storeSlot (analogFeedback, p.feedback);
    storeSlot (analogWarmth, p.warmth);
    storeSlot (analogWobble, p.wobble);
    storeSlot (analogMix, p.mix);
    storeSlot (analogFreeze, flag (p.freeze));
    countChange (FxAnalogDelay);
}

void FxChain::setChorusParams (const ChorusParams& p) noexcept
{
    storeSlot (chorusEnabled, flag (p.enabled));
    storeSlot (chorusRate, p.rate);
    storeSlot (chorusDepth, p.depth);
    storeSlot (chorusVoices, (float) p.voices);
    storeSlot (chorusWidth, p.width);
    storeSlot (chorusMix, p.mix);
    countChange (FxChorus);
}

// Ids out of range and repeats are dropped, keeping the first occurrence, so {1, 1, 0} becomes {1,
// 0}; a unit can hold just one place because it has just one set of state. A null pointer or a
// count of zero gives an empty order.
void FxChain::setOrder (const std::uint8_t* ids, int count) noexcept
{
    std::uint8_t accepted[fxUnitCount] {};
    int n = 0;
    if (ids != nullptr)
        for (int i = 0; i < count && n < fxUnitCount; ++i)
            if (ids[i] < fxUnitCount && ! contains (accepted, n, ids[i]))
                accepted[n++] = ids[i];
    order.store (packFxOrder (accepted, n), std::memory_order_release);
}

void FxChain::setTempo (float bpm) noexcept
{
    if (std::isfinite (bpm) && bpm > 1.0f)
        storeSlot (tempoSlot, bpm);
}

float FxChain::readScope (float* dst, int n) const noexcept
{
    if (dst == nullptr || n <= 0)
        return 0.0f;
    n = std::min (n, scopeSize);
    const int w = scopeWrite.load (std::memory_order_relaxed);
    // Adding scopeSize keeps the start index from going negative. With a ring of 8, w = 2 and n =
    // 5 it starts at 5 and reads 5, 6, 7, 0, 1, oldest sample first.
    int index = (w - n + scopeSize) % scopeSize;
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float v = scope[index].load (std::memory_order_relaxed);
        dst[i] = v;
        peak = std::max (peak, std::fabs (v));
        if (++index == scopeSize)
            index = 0;
    }
    return peak;
}

void FxChain::prepare (float newSampleRate) noexcept
{
    sampleRate = fxSafeRate (newSampleRate);
    reverb->prepare (sampleRate);
    digitalDelay->prepare (sampleRate);
    analogDelay->prepare (sampleRate);
    chorus->prepare (sampleRate);
    fadeStep = 1.0f / (0.006f * sampleRate);
    resetAll();
}

bool FxChain::isAudible (int unit) const noexcept
{
    switch (unit)
    {
        case FxReverb: return reverb->isAudible();
        case FxDigitalDelay: return digitalDelay->isAudible();
        case FxAnalogDelay: return analogDelay->isAudible();
        case FxChorus: return chorus->isAudible();
        default: return false;
    }
}

void FxChain::setUnitEnabled (int unit, bool on) noexcept
{
    switch (unit)
    {
        case FxReverb: reverb->setEnabled (on); break;
        case FxDigitalDelay: digitalDelay->setEnabled (on); break;
        case FxAnalogDelay: analogDelay->setEnabled (on); break;
        case FxChorus: chorus->setEnabled (on); break;
        default: break;
    }
}

void FxChain::resetUnit (int unit) noexcept
{
    switch (unit)
    {
        case FxReverb: reverb->reset(); break;
        case FxDigitalDelay: digitalDelay->reset(); break;
        case FxAnalogDelay: analogDelay->reset(); break;
        case FxChorus: chorus->reset(); break;
        default: break;
    }
}

void FxChain::processUnit (int unit, float* left, float* right, int numSamples) noexcept
{
    switch (unit)
    {
        case FxReverb: reverb->process (left, right, numSamples); break;
        case FxDigitalDelay: digitalDelay->process (left, right, numSamples); break;
        case FxAnalogDelay: analogDelay->process (left, right, numSamples); break;
        case FxChorus: chorus->process (left, right, numSamples); break;
        default: break;
    }
}

bool FxChain::isActive (int unit) const noexcept
{
    return contains (active, activeCount, unit);
}

void FxChain::applyParams (bool force) noexcept
{
    bool changed[fxUnitCount];
    for (int u = 0; u < fxUnitCount; ++u)
    {
        // The counter is read before the slots. If a setter writes while they are being read, its
        // later count makes the next block read the unit again, so a mixed set of values doesn't
        // stick.
        const std::uint32_t counter = changeCounters[u].load (std::memory_order_acquire);
        changed[u] = force || counter != seenCounters[u];
        seenCounters[u] = counter;
    }

    bool switchesChanged = false;
    auto readSwitch = [this, &switchesChanged] (int unit, int index) {
        const bool on = slot (index) >= 0.5f;
        switchesChanged = switchesChanged || on != switchedOn[unit];
        switchedOn[unit] = on;
    };

    if (changed[FxReverb])
    {
        readSwitch (FxReverb, reverbEnabled);
        reverb->setMix (slot (reverbMix));
        reverb->setDecay (slot (reverbDecay));
        reverb->setSize (slot (reverbSize));
        reverb->setPreDelay (slot (reverbPreDelay));
        reverb->setDamping (slot (reverbDamping));
        reverb->setLowCut (slot (reverbLowCut));
    }

    const float tempo = slot (tempoSlot);
    // delaySync still holds the previous setting here; if this call changes it, the delay's own
    // branch sets retime anyway. In free time a tempo change alone leaves the delay time
    // untouched.
    bool retime = tempo != appliedTempo && delaySync;
    appliedTempo = tempo;

    if (changed[FxDigitalDelay])
    {
        readSwitch (FxDigitalDelay, delayEnabled);
        delayFreeTime = slot (delayTime);
        delaySync = slot (delaySyncSlot) >= 0.5f;
        delayDivision = fxRoundSlot (slot (delayDivisionSlot), 4);
        digitalDelay->setFeedback (slot (delayFeedback));
        digitalDelay->setTone (slot (delayTone));
        digitalDelay->setMix (slot (delayMix));
        digitalDelay->setPingPong (slot (delayPingPong) >= 0.5f);
        retime = true;
    }
    if (retime)
        digitalDelay->setTime (delaySync ? DigitalDelayEffect::divisionSeconds (delayDivision, tempo) : delayFreeTime);

    if (changed[FxAnalogDelay])
    {
        readSwitch (FxAnalogDelay, analogEnabled);
        analogDelay->setTime (slot (analogTime));
        analogDelay->setFeedback (slot (analogFeedback));
        analogDelay->setWarmth (slot (analogWarmth));
        analogDelay->setWobble (slot (analogWobble));
        analogDelay->setMix (slot (analogMix));
        analogDelay->setFreeze (slot (analogFreeze) >= 0.5f);
    }

    if (changed[FxChorus])
    {
        readSwitch (FxChorus, chorusEnabled);
        chorus->setRate (slot (chorusRate));
        chorus->setDepth (slot (chorusDepth));
        chorus->setVoices (fxRoundSlot (slot (chorusVoices), chorus->voices));
        chorus->setWidth (slot (chorusWidth));
        chorus->setMix (slot (chorusMix));
    }

    if (switchesChanged || force)
        syncEnabled();
}

void FxChain::syncEnabled() noexcept
{
    for (int u = 0; u < fxUnitCount; ++u)
        setUnitEnabled (u, inOrder[u] && switchedOn[u]);
}

void FxChain::resetAll() noexcept
{
    // This also calls syncEnabled, but with the old inOrder, so it is called again once the new
    // order is known.
    applyParams (true);
    const std::uint32_t p = order.load (std::memory_order_acquire);
    appliedOrder = (std::int32_t) p;
    std::uint8_t ids[fxUnitCount] {};
    const int count = unpackFxOrder (p, ids);
    for (int u = 0; u < fxUnitCount; ++u)
        inOrder[u] = contains (ids, count, u);
    syncEnabled();
    std::copy (ids, ids + count, active);
    activeCount = count;
    // Minus one means that no order is waiting; process takes that as a sign to raise the gain
    // rather than lower it.
    pendingCount = -1;
    fading = false;
    fadeGain = 1.0f;
    for (int u = 0; u < fxUnitCount; ++u)
        resetUnit (u);
    for (auto& s : scope)
        s.store (0.0f, std::memory_order_relaxed);
}

void FxChain::changeOrder (const std::uint8_t* ids, int len) noexcept
{
    for (int u = 0; u < fxUnitCount; ++u)
        inOrder[u] = contains (ids, len, u);

    // A fade hides the change only when audible units that stay would swap places.
    std::uint8_t a[fxUnitCount], b[fxUnitCount];
    // Both lists hold the audible units that stay, a in the old order and b in the new. From {0,
    // 1, 2}, all audible, to {0, 2} both read {0, 2} and no fade is needed; to {2, 0} they differ
    // and one is.
    int aCount = 0, bCount = 0;
    for (int i = 0; i < activeCount; ++i)
        if (isAudible (active[i]) && contains (ids, len, active[i]))
            a[aCount++] = active[i];
    for (int i = 0; i < len; ++i)
        if (contains (a, aCount, ids[i]))
            b[bCount++] = ids[i];
    const bool needsFade = ! std::equal (a, a + aCount, b, b + bCount);

    if (needsFade)
    {
        std::copy (ids, ids + len, pending);
        pendingCount = len;
        fading = true;
        for (int u = 0; u < fxUnitCount; ++u)
        {
            // Removed units may begin switching off during the fade, but a newly added one waits
            // for the syncEnabled after the commit, as it isn't in the active list yet.
            if (! inOrder[u])
                setUnitEnabled (u, false);
            else if (isActive (u))
                setUnitEnabled (u, switchedOn[u]);
        }
    }
    else
    {
        // This also cancels an order still waiting from an earlier change. If its fade had begun,
        // fading stays true and process brings the gain back up from where it stands.
        pendingCount = -1;
        syncEnabled();
        commit (ids, len, false);
    }
}

void FxChain::commit (const std::uint8_t* ids, int len, bool afterFade) noexcept
{
    std::uint8_t list[fxUnitCount];
    int listCount = len;
    std::copy (ids, ids + len, list);

    if (afterFade)
    {
        // Behind the silence, a unit whose input changed starts clean.
        for (int k = 0; k < len; ++k)
        {
            // A unit keeps its state only if the same unit, or the chain input, still feeds it.
            // From {0, 1, 2} to {0, 2, 1}, unit 0 is kept while 2 and 1 are reset, so old echoes
            // of a different input don't return.
            bool samePredecessor = false;
            for (int l = 0; l < activeCount; ++l)
                if (active[l] == ids[k])
                    samePredecessor = (k == 0) ? (l == 0) : (l > 0 && active[l - 1] == ids[k - 1]);
            if (! samePredecessor)
                resetUnit (ids[k]);
        }
    }

    for (int l = 0; l < activeCount; ++l)
    {
        const std::uint8_t u = active[l];
        if (contains (ids, len, u))
            continue;
        if (afterFade)
        {
            setUnitEnabled (u, false);
            resetUnit (u);
        }
        else if (isAudible (u) && listCount < fxUnitCount)
        {
            // A removed unit keeps its place and rings out over its own ramp.
            int insertAt = 0;
            for (int p = l - 1; p >= 0; --p)
            {
                // The search walks back through the old neighbours to the nearest one still listed
                // and inserts after it; with none, the unit goes first. Removing an audible 1 from
                // {0, 1, 2} finds 0 and gives {0, 1, 2} again.
                const int found = (int) (std::find (list, list + listCount, active[p]) - list);
                if (found < listCount)
                {
                    insertAt = found + 1;
                    break;
                }
            }
            std::copy_backward (list + insertAt, list + listCount, list + listCount + 1);
            list[insertAt] = u;
            ++listCount;
        }
    }

    std::copy (list, list + listCount, active);
    activeCount = listCount;
}

void FxChain::process (float* left, float* right, int numSamples) noexcept
{
    if (left == nullptr || numSamples <= 0)
        return;

    applyParams (false);

    const std::uint32_t p = order.load (std::memory_order_acquire);
    if ((std::int32_t) p != appliedOrder)
    {
        appliedOrder = (std::int32_t) p;
        std::uint8_t ids[fxUnitCount] {};
        const int count = unpackFxOrder (p, ids);
        changeOrder (ids, count);
    }

    // With nothing active the buffer passes through untouched and the scope stands still, but a
    // fade in progress still has to finish.
    if (activeCount == 0 && ! fading)
        return;

    int w = scopeWrite.load (std::memory_order_relaxed);
    for (int i = 0; i < numSamples; ++i)
    {
        float v = right != nullptr ? 0.5f * (left[i] + right[i]) : left[i];
        if (! std::isfinite (v))
            v = 0.0f;
        scope[w].store (v, std::memory_order_relaxed);
        if (++w == scopeSize)
            w = 0;
    }
    scopeWrite.store (w, std::memory_order_relaxed);

    float window[maxFadeChunk];
    for (int c = 0; c < numSamples;)
    {
        int size = numSamples - c;
        // The chunk ends no later than the point where the fade-out reaches zero, so the order
        // changes in the silence and the rest of the block runs with the new one. From full gain
        // at 48000 Hz that is about 288 samples; the lower bound of 1 keeps the loop moving when
        // the gain is already zero.
        if (pendingCount >= 0)
            size = std::max (std::min ((int) std::ceil (fadeGain / fadeStep), size), 1);

        float* l = left + c;
        float* r = right != nullptr ? right + c : nullptr;
        if (fading)
        {
            size = std::min (size, maxFadeChunk);
            for (int j = 0; j < size; ++j)
            {
                fadeGain = pendingCount >= 0 ? std::max (fadeGain - fadeStep, 0.0f) : std::min (fadeGain + fadeStep, 1.0f);
                // The raised cosine has no corners at either end. It is applied before the units
                // and again after them, giving 0.5 * 0.5 = 0.25 overall at half fade: the first
                // pass keeps a jump out of their memories and the second hides their tails.
                window[j] = 0.5f - 0.5f * std::cos (pi * fadeGain);
                l[j] *= window[j];
                if (r != nullptr)
                    r[j] *= window[j];
            }
        }

        for (int i = 0; i < activeCount; ++i)
            processUnit (active[i], l, r, size);

        if (fading)
        {
            for (int j = 0; j < size; ++j)
            {
                l[j] *= window[j];
                if (r != nullptr)
                    r[j] *= window[j];
            }
            // Clearing pendingCount after the commit turns the fade around, and syncEnabled then
            // lets the added units switch on.
            if (pendingCount >= 0 && fadeGain <= 0.0f)
            {
                commit (pending, pendingCount, true);
                pendingCount = -1;
                syncEnabled();
            }
            else if (pendingCount < 0 && fadeGain >= 1.0f)
            {
                fading = false;
            }
        }
        c += size;
    }

    chorusPhase.store (chorus->lfoPhase, std::memory_order_relaxed);
}
} // namespace qel_chords

/*
 * Runs one synth voice: it takes notes and settings, and works out per block what the sample loop
 * in renderVoiceLanes needs. Notes enter through start(), which picks between legato, glide and a
 * new attack, and leave through release() or a fade. Setters write smoother targets or pending
 * switches, which take effect at once on a silent voice and are deferred on a sounding one.
 * Modulation goes from pushModulation() into targets that prepareBlock() turns into ramps;
 * finishBlock() then moves on the envelopes the loop did not read, so the two must bracket the
 * same block.
 */
#include "SynthVoice.h"

#include "EngineMath.h"
#include "SynthVoiceLanes.h"

#include <bit>

namespace qel_chords
{

// Starts with full depth on the amplitude and none elsewhere, so an unconfigured voice is shaped
// by its amplitude envelope alone. Setting a rate here makes the derived coefficients valid before
// a real rate arrives.
SynthVoice::SynthVoice() noexcept
{
    for (int d = 0; d < modSlotCount; ++d)
    {
        destMode[d] = noMacro;
        depth[d].store (d == modAmpLevel ? 1.0f : 0.0f, std::memory_order_relaxed);
    }
    setSampleRate (48000.0f);
}

void SynthVoice::setSampleRate (float fs) noexcept
{
    // A rate that is zero, negative or not finite becomes 48000, because the steps below divide by
    // it.
    sampleRate = (std::isfinite (fs) && fs > 0.0f) ? fs : 48000.0f;
    for (auto& o : oscillators)
        o.prepare (sampleRate);
    ampEnv.prepare (sampleRate);
    gateEnv.prepare (sampleRate);
    glide.prepare (sampleRate);
    filter.prepare (sampleRate);
    distortion.prepare (sampleRate);
    for (auto& e : destEnv)
        e.prepare (sampleRate);
    for (auto& e : macroEnv)
        e.prepare (sampleRate);
    const float c = ParamSmoother::coefficientFor (0.008f, sampleRate);
    for (ParamSmoother* s : { &cutoffSmoother, &resonanceSmoother, &filterMixSmoother, &driveSmoother, &distMixSmoother, &distLevelSmoother })
        s->coefficient = c;
    gateEnv.setTimes (0.003f, 0.0f, 1.0f, 0.005f);
    smoothingCoefficient = onePoleCoefficient (0.005f, sampleRate);
    // Steps are per sample: at 48000 Hz a full move from 0 to 1 takes 240 samples with gainStep
    // and 96 with switchStep.
    gainStep = 1.0f / (0.005f * sampleRate);
    switchStep = 1.0f / (0.002f * sampleRate);
}

// Maps a destination number to its envelope. The amplitude has one of its own, the rest sit in
// destEnv from index 2, and a number outside the range gives null, which callers have to check.
SynthEnvelope* SynthVoice::envelopeFor (int d) noexcept
{
    if (d == modAmpLevel)
        return &ampEnv;
    return (d >= 2 && d <= modDestinationCount) ? &destEnv[d] : nullptr;
}

const SynthEnvelope* SynthVoice::envelopeFor (int d) const noexcept
{
    return const_cast<SynthVoice*> (this)->envelopeFor (d);
}

float SynthVoice::envLevel (int d) const noexcept
{
    const auto* e = envelopeFor (d);
    return e != nullptr ? e->output() : 0.0f;
}

int SynthVoice::envStage (int d) const noexcept
{
    const auto* e = envelopeFor (d);
    return e != nullptr ? e->stage : 0;
}

// Reading clears the mark, so one trigger is reported once.
bool SynthVoice::takeTriggered (int d) noexcept
{
    auto* e = envelopeFor (d);
    if (e == nullptr || ! e->triggered)
        return false;
    e->triggered = 0;
    return true;
}

float SynthVoice::getDepth (int d) const noexcept
{
    return (d >= 0 && d <= modDestinationCount) ? depth[d].load (std::memory_order_relaxed) : 0.0f;
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void SynthVoice::start (float hz, float newVelocity, bool retrigger, float glideFrom) noexcept
{
    newVelocity = finiteOr (newVelocity, 0.0f); // a NaN would stick in the smoothed velocity
    // Taken before the code below changes the pitch or the envelopes. A voice in its release
    // counts as active but not as sounding, which decides below whether it can glide from its own
    // pitch.
    const bool wasActive = isActive();
    const bool sounding = wasActive && ! isReleasing();
    const float oldPitch = pitch;

    if (retrigger)
    {
        // A new attack draws a new drift offset. The top 16 bits of the seed map to -1 up to just
        // under 1: 0 gives -1, 32768 gives 0.
        seed = seed * 1103515245u + 12345u;
        slopRandom = (float) (seed >> 16) / 65536.0f * 2.0f - 1.0f;
    }

    // A legato call for the pitch already playing, within half a hertz, changes the velocity and
    // leaves glide and envelopes alone.
    if (sounding && ! retrigger && std::fabs (pitch - hz) < 0.5f)
    {
        velocity = newVelocity;
        return;
    }

    // A voice fading out towards its release is a tail; re-pitched without a new attack it
    // goes on fading (cancelling the fade would hold it at the level the fade had reached).
    if (! fadeToRelease || retrigger || ! wasActive)
    {
        fadeToRelease = 0;
        holdFadeStep = 0.0f;
    }
    if (! wasActive || retrigger)
        holdFadeLevel = 1.0f;

    // An idle voice makes no sound, so switches, levels and modulation can jump to their targets
    // without a click. `fresh` asks the next prepareBlock() to do the same for the parameter
    // smoothers and the filter.
    if (! wasActive)
    {
        applyPendingSwitches();
        filter.reset();
        distortion.reset();
        fresh = 1;
        for (auto& o : oscillators)
            o.settle();
        for (int d = 0; d < modSlotCount; ++d)
            modCurrent[d] = modTarget[d];
        smoothedLevel[0] = level[0];
        smoothedLevel[1] = level[1];
        filterWet = (filterEnabled && filterInVoice) ? 1.0f : 0.0f;
        distWet = (distEnabled && distInVoice) ? 1.0f : 0.0f;
        placementGain = filterInVoice ? 1.0f : 0.0f;
        switchLevel = 1.0f;
        heldPitch = 0.0f;
    }

    velocity = newVelocity;
    noteHz = hz;

    // A sounding voice glides from where its pitch is now, another one from `glideFrom` if that is
    // positive. With neither, the pitch jumps.
    const bool glides = glide.enabled && (sounding || glideFrom > 0.0f);
    if (glides)
        pitch = glide.start (sounding ? currentPitch() : glideFrom, hz);
    else
    {
        // Needed even without a glide, since prepareBlock() takes the note's base frequency from
        // glide.target.
        glide.start (hz, hz);
        pitch = hz;
    }

    // Legato ends here: pitch and velocity have changed while the envelopes run on from where they
    // are.
    if (! retrigger)
        return;

    const bool gliding = glide.gliding != 0;
    if (! gliding && ! wasActive)
        for (auto& o : oscillators)
            o.resetPhase();
    // A voice retriggered while still audible keeps its old pitch during the retrigger fade. Going
    // from 440 to 220 Hz, the remaining tail fades out at 440, and prepareBlock() drops the held
    // pitch once that stage is over.
    if (! gliding && wasActive && ampEnv.level > 0.0001f && std::fabs (oldPitch - hz) >= 0.5f)
        heldPitch = oldPitch;
    // Nothing audible is left at this level, so the velocity can jump instead of being smoothed
    // from the last note's.
    if (ampEnv.level <= 0.0001f)
        smoothedVelocity = velocity;

    gateOn = 1;
    ampEnv.trigger();
    gateEnv.trigger();
    // Envelopes with a depth of 0.001 or less in either direction are not started. The bit set for
    // the others lets prepareBlock() and applyMacroModulation() pass over destinations that had no
    // trigger.
    for (int d = 2; d <= modDestinationCount; ++d)
        if (std::fabs (depth[d].load (std::memory_order_relaxed)) > 0.001f)
        {
            destEnv[d].trigger();
            triggeredEnvelopes |= uint64_t (1) << d;
        }
    for (int i = 0; i < macroCount; ++i)
        if (macroMask & (1u << i))
            macroEnv[i].trigger();
    // Published right away so that readers see the voice as active before its first block;
    // finishBlock() refreshes the flag from the amplitude envelope.
    publishedActive.store (true, std::memory_order_relaxed);
}

// Starts the release stages and returns. The voice is published as active until finishBlock()
// finds the amplitude envelope finished.
void SynthVoice::release() noexcept
{
    ampEnv.release();
    gateEnv.release();
    for (int d = 2; d <= modDestinationCount; ++d)
        destEnv[d].release();
    for (auto& e : macroEnv)
        e.release();
}

// Cuts the voice off with no release and returns its playing state to idle. Settings such as
// levels, depths and macro links survive, and switches still pending are applied now.
void SynthVoice::reset() noexcept
{
    ampEnv.reset();
    gateEnv.reset();
    glide.stop();
    for (auto& o : oscillators)
        o.resetPhase();
    // Clearing both ends leaves no ramp for the next block to play out.
    for (int d = 0; d < modSlotCount; ++d)
        modTarget[d] = modCurrent[d] = 0.0f;
    noteHz = 0.0f;
    velocity = 1.0f;
    smoothedVelocity = 0.0f;
    attackDuck = 1.0f;
    gateOn = 0;
    holdFadeLevel = 1.0f;
    holdFadeStep = 0.0f;
    fadeToRelease = 0;
    for (auto& e : destEnv)
        e.reset();
    triggeredEnvelopes = 0;
    for (auto& e : macroEnv)
        e.reset();
    modGate = 0.0f;
    filter.reset();
    distortion.reset();
    applyPendingSwitches();
    switchLevel = 1.0f;
    heldPitch = 0.0f;
    part = -1;
    publishedActive.store (false, std::memory_order_relaxed);
}

void SynthVoice::fadeIn (float seconds) noexcept
{
    fadeToRelease = 0;
    if (seconds > 0.0f)
    {
        // A note at its beginning fades in from zero. In a later stage the fade goes on from the
        // present level, because dropping to zero would be heard as a gap.
        if (ampEnv.stage == SynthEnvelope::retriggerFade || ampEnv.stage == SynthEnvelope::attackStage)
            holdFadeLevel = 0.0f;
        // At 48000 Hz a fade of 0.01 seconds gives a step of 1/480 per sample.
        holdFadeStep = 1.0f / (seconds * sampleRate);
    }
    else
    {
        holdFadeLevel = 1.0f;
        holdFadeStep = 0.0f;
    }
}

void SynthVoice::fadeOutAndRelease (float seconds) noexcept
{
    if (seconds > 0.0f && holdFadeLevel > 0.0f)
    {
        fadeToRelease = 1;
        // Scaled by the present level so that the fade lasts the requested time wherever it
        // starts: from 0.5 over 480 samples the step is -0.5/480. With no time or no level left,
        // the voice goes straight to its release.
        holdFadeStep = -holdFadeLevel / (seconds * sampleRate);
    }
    else
    {
        fadeToRelease = 0;
        holdFadeStep = 0.0f;
        release();
    }
}

// ---------------------------------------------------------------------------------------------
// Setters

void SynthVoice::setFoot (int osc, uint8_t value) noexcept
{
    // Values of 5 and above are ignored and the old one stays, which keeps the index inside the
    // range prepareBlock() accepts for footMultipliers.
    if (osc >= 0 && osc < 2 && value < 5)
        foot[osc] = value;
}

void SynthVoice::setLevel (int osc, float value) noexcept
{
    if (osc >= 0 && osc <= 1)
        level[osc] = clampf (finiteOr (value, 0.0f), 0.0f, 1.0f);
}

void SynthVoice::setOscillator (int osc, uint8_t wave, uint8_t footValue, float levelValue, float shape) noexcept
{
    setWave (osc, wave);
    setFoot (osc, footValue);
    setLevel (osc, levelValue);
    setShape (osc, shape);
}

void SynthVoice::setAntiAlias (bool on) noexcept
{
    for (auto& o : oscillators)
        o.setAntiAlias (on);
}

void SynthVoice::setPan (float p) noexcept { pan = clampf (finiteOr (p, 0.0f), -1.0f, 1.0f); }

void SynthVoice::setGlideEnabled (bool on) noexcept
{
    glide.setEnabled (on);
    // Key tracking moves the cutoff along with the pitch, so the filter has to take the glide time
    // while glide is on and none while it is off.
    filter.setSmoothingTime (on ? glide.timeMs : 0.0f);
}

// The cutoff follows key tracking over the glide time only while glide is on, whichever of
// the two settings arrives last.
void SynthVoice::setGlideTime (float ms) noexcept
{
    glide.setTime (ms);
    filter.setSmoothingTime (glide.enabled ? glide.timeMs : 0.0f);
}

// Setting a time by hand unlinks the amplitude from its macro; otherwise the next setMacroSource()
// would overwrite it. The other amplitude, envelope and depth setters below do the same.
void SynthVoice::setAmpAttack (float s) noexcept
{
    ampEnv.setAttack (s);
    destMode[modAmpLevel] = noMacro;
}
void SynthVoice::setAmpDecay (float s) noexcept
{
    ampEnv.setDecay (s);
    destMode[modAmpLevel] = noMacro;
}
void SynthVoice::setAmpSustain (float v) noexcept
{
    ampEnv.setSustain (v);
    destMode[modAmpLevel] = noMacro;
}
void SynthVoice::setAmpRelease (float s) noexcept
{
    ampEnv.setRelease (s);
    destMode[modAmpLevel] = noMacro;
}

void SynthVoice::setDestEnvelope (int d, float attack, float decay, float sustain, float release) noexcept
{
    // Starts at 2 because the amplitude envelope is not in destEnv and is set through its own four
    // methods.
    if (d < 2 || d > modDestinationCount)
        return;
    destEnv[d].setTimes (attack, decay, sustain, release);
    destMode[d] = noMacro;
}

void SynthVoice::setDestDepth (int d, float x) noexcept
{
    if (d < 1 || d > modDestinationCount)
        return;
    depth[d].store (finiteOr (x, 0.0f), std::memory_order_relaxed);
    destMode[d] = noMacro;
}

void SynthVoice::setDestInvert (int d, bool on) noexcept
{
    if (auto* e = envelopeFor (d))
        e->invert = on ? 1 : 0;
}

void SynthVoice::setCutoff (float hz) noexcept
{
    cutoff = hz;
    // Smoothed in octaves so that a sweep moves evenly in pitch: 1024 Hz is stored as 10 and 512
    // Hz as 9. The floor of 1 Hz keeps the logarithm from going below 0, and a value that is not
    // finite ends up there too.
    cutoffSmoother.target = std::log2 (maxf (finiteOr (hz, 1.0f), 1.0f));
    if (isSilent())
        cutoffSmoother.snapTo (cutoffSmoother.target);
}

void SynthVoice::setResonance (float x) noexcept
{
    resonance = finiteOr (x, 0.0f);
    resonanceSmoother.target = resonance;
    if (isSilent())
        resonanceSmoother.snapTo (resonance);
}

void SynthVoice::setFilterMix (float x) noexcept
{
    filterMix = finiteOr (x, 0.0f);
    filterMixSmoother.target = filterMix;
    if (isSilent())
    {
        filterMixSmoother.snapTo (filterMix);
        // prepareBlock() refreshes this copy per block, so an idle voice has to have it set here.
        mixInUse = filterMix;
    }
}

void SynthVoice::setDrive (float x) noexcept
{
    drive = finiteOr (x, 0.0f);
    driveSmoother.target = drive;
    if (isSilent())
        driveSmoother.snapTo (drive);
}

void SynthVoice::setDistMix (float x) noexcept
{
    distMix = finiteOr (x, 0.0f);
    distMixSmoother.target = distMix;
    if (isSilent())
        distMixSmoother.snapTo (distMix);
}

void SynthVoice::setDistLevel (float x) noexcept
{
    distLevelSmoother.target = finiteOr (x, 0.0f);
    if (isSilent())
        distLevelSmoother.snapTo (distLevelSmoother.target);
}

// Changing the type in the middle of a sound could click, so it is parked as pending unless the
// voice is silent. Asking for the type already in use withdraws an earlier request. Style, order
// and distortion style follow the same pattern.
void SynthVoice::setFilterType (uint8_t t) noexcept
{
    pendingType = t;
    typePending = t != filter.type;
    updatePendingFlag();
    if (isSilent())
        applyPendingSwitches();
}

void SynthVoice::setFilterStyle (uint8_t s) noexcept
{
    pendingStyle = s;
    stylePending = s != filter.style;
    updatePendingFlag();
    if (isSilent())
        applyPendingSwitches();
}

void SynthVoice::setFilterFirst (bool f) noexcept
{
    pendingFilterFirst = f ? 1 : 0;
    orderPending = pendingFilterFirst != filterFirst;
    updatePendingFlag();
    if (isSilent())
        applyPendingSwitches();
}

void SynthVoice::setDistStyle (uint8_t s) noexcept
{
    pendingDistStyle = s;
    distStylePending = s != distStyle;
    updatePendingFlag();
    if (isSilent())
        applyPendingSwitches();
}

// Copies the fields whose flag is set, then clears the flags. The pending values return to fixed
// defaults, which have no effect because they are read just under a set flag.
void SynthVoice::applyPendingSwitches() noexcept
{
    if (typePending)
        filter.type = pendingType;
    if (stylePending)
        filter.style = pendingStyle;
    if (orderPending)
        filterFirst = pendingFilterFirst;
    if (distStylePending)
    {
        distStyle = pendingDistStyle;
        distortion.style = pendingDistStyle;
    }
    anyPending = typePending = stylePending = orderPending = distStylePending = 0;
    pendingType = 0;
    pendingStyle = 1;
    pendingFilterFirst = 0;
    pendingDistStyle = 0;
}

// ---------------------------------------------------------------------------------------------
// Macros

void SynthVoice::applyMacroToDestination (int d, const MacroSource& src) noexcept
{
    if (auto* e = envelopeFor (d))
        e->setTimes (src.attack, src.decay, src.sustain, src.release);
    // The destination's amount scales the macro's depth: -0.5 times 0.8 gives -0.4. The amplitude
    // is held to 0..1, so there the same product becomes 0.
    float x = destAmount[d] * src.depth;
    if (d == modAmpLevel)
        x = clampf (x, 0.0f, 1.0f);
    depth[d].store (x, std::memory_order_relaxed);
}

void SynthVoice::setDestinationMode (int d, int mode, float amount) noexcept
{
    if (d < 1 || d > modDestinationCount || mode < 0 || mode > 3)
        return;
    // Stored before applying so that later changes to this macro source reach the destination as
    // well.
    destMode[d] = (uint8_t) mode;
    destAmount[d] = clampf (finiteOr (amount, 0.0f), -1.0f, 1.0f);
    applyMacroToDestination (d, macroSource[mode]);
}

void SynthVoice::setMacroSource (int i, float attack, float decay, float sustain, float release, float sourceDepth) noexcept
{
    if (i < 0 || i >= macroCount)
        return;
    MacroSource& src = macroSource[i];
    src.attack = attack;
    src.decay = decay;
    src.sustain = sustain;
    src.release = release;
    src.depth = clampf (finiteOr (sourceDepth, 0.0f), -1.0f, 1.0f);
    for (int d = 1; d <= modDestinationCount; ++d)
        if (destMode[d] == i)
            applyMacroToDestination (d, src);
    macroEnv[i].setTimes (attack, decay, sustain, release);
    macroDepth[i] = src.depth;
    // The unmodulated settings have just been written to the linked destinations, so
    // applyMacroModulation() has nothing to restore.
    macroModulated[i] = 0;
}

void SynthVoice::changeMacroMask (uint8_t mask) noexcept
{
    // The exclusive or leaves the macros whose state differs. From 0011 to 0110 it gives 0101:
    // macro 0 is reset, macro 2 starts if the voice sounds, and macro 1 runs on undisturbed.
    const uint8_t changed = mask ^ macroMask;
    for (int i = 0; i < macroCount; ++i)
    {
        const uint8_t bit = (uint8_t) (1u << i);
        if (! (changed & bit))
            continue;
        if (mask & bit)
        {
            if (isSounding())
                macroEnv[i].trigger();
        }
        else
            macroEnv[i].reset();
    }
    macroMask = mask;
}

float SynthVoice::macroValue (int i) const noexcept
{
    if (i < 0 || i >= macroCount || ! (macroMask & (1u << i)) || ! macroEnv[i].isActive())
        return 0.0f;
    return finiteOr (macroEnv[i].output() * macroDepth[i], 0.0f);
}

bool SynthVoice::applyMacroModulation (int count) noexcept
{
    // With no macro in the mask, none modulated before, and destinations 18..37 neither
    // pushed nor enveloped, the step below changes nothing.
    if (macroMask == 0 && ! (macroModulated[0] | macroModulated[1] | macroModulated[2] | macroModulated[3]))
    {
        bool quiet = true;
        for (int d = modMacroFirst; d <= modMacroLast && quiet; ++d)
            quiet = modTarget[d] == 0.0f;
        // Keeps the bits from modMacroFirst to modMacroLast inclusive. The loop below visits the
        // set ones from the lowest up, as `bits &= bits - 1` clears the lowest set bit.
        constexpr uint64_t macroDestinations = ((uint64_t (1) << (modMacroLast + 1)) - 1) & ~((uint64_t (1) << modMacroFirst) - 1);
        for (uint64_t bits = triggeredEnvelopes & macroDestinations; bits != 0 && quiet; bits &= bits - 1)
            quiet = ! destEnv[std::countr_zero (bits)].isActive();
        if (quiet)
            return false;
    }
    bool settingsChanged = false;
    for (int i = 0; i < macroCount; ++i)
    {
        float v[5];
        bool any = false;
        for (int j = 0; j < 5; ++j)
        {
            // Five inputs per macro lie side by side: attack, decay, sustain, release and depth.
            // With the first at 18, the sustain of macro 1 is 18 + 5 + 2 = 25.
            const int d = modMacroFirst + 5 * i + j;
            float x = modTarget[d];
            if (destEnv[d].isActive())
                x += destEnv[d].output() * depth[d].load (std::memory_order_relaxed);
            v[j] = finiteOr (x, 0.0f);
            any = any || v[j] != 0.0f;
        }
        // A macro modulated in the last block gets one more pass after its inputs return to 0,
        // which writes the unmodulated settings back.
        if (any || macroModulated[i])
        {
            const MacroSource& base = macroSource[i];
            // Times scale by powers of 4, limited to two steps either way: 0.1 s becomes 0.4 s at
            // 1 and 0.00625 s at -2. Zero returns the time unchanged and skips the power.
            auto timeScale = [] (float t, float m) { return m == 0.0f ? t : t * std::pow (4.0f, clampf (m, -2.0f, 2.0f)); };
            MacroSource m;
            m.attack = timeScale (base.attack, v[0]);
            m.decay = timeScale (base.decay, v[1]);
            m.sustain = clampf (base.sustain + v[2], 0.0f, 1.0f);
            m.release = timeScale (base.release, v[3]);
            m.depth = clampf (base.depth + v[4], -1.0f, 1.0f);
            for (int d = 1; d <= modDestinationCount; ++d)
                if (destMode[d] == i)
                {
                    applyMacroToDestination (d, m);
                    settingsChanged = true;
                }
            macroEnv[i].setTimes (m.attack, m.decay, m.sustain, m.release);
            macroDepth[i] = m.depth;
        }
        macroModulated[i] = any ? 1 : 0;
    }
    // Advanced after the values were read, so this block's modulation uses the envelopes as they
    // stood at its start. They move by the whole block at once.
    for (int i = 0; i < macroCount; ++i)
        if (macroMask & (1u << i))
            macroEnv[i].advance (count);
    for (int d = modMacroFirst; d <= modMacroLast; ++d)
        if (destEnv[d].isActive())
            destEnv[d].advance (count);
    return settingsChanged;
}

// Sets targets without touching the current values; the next prepareBlock() ramps from one to the
// other. A value that is not finite counts as no modulation.
void SynthVoice::pushModulation (const float values[modSlotCount]) noexcept
{
    for (int d = 0; d < modSlotCount; ++d)
    {
        const float v = values[d];
        modTarget[d] = (v - v == 0.0f) ? v : 0.0f; // x - x is 0 only for finite x
    }
    modStale = 0;
}

// ---------------------------------------------------------------------------------------------
// Render

void SynthVoice::renderActive (float* left, float* right, int count) noexcept
{
    // A single voice goes through the shared lane renderer as a group of one.
    SynthVoice* self = this;
    renderVoiceLanes (&self, 1, left, right, count);
}

void SynthVoice::prepareBlock (float* right, int count, VoiceBlock& b) noexcept
{
    renderedSinceMark = 1;
    b.stereo = right != nullptr;

    // The note-on mark lasts one block. During a retrigger fade the duck is left as it was, since
    // the old sound is still fading.
    if (gateOn)
    {
        if (ampEnv.stage != SynthEnvelope::retriggerFade)
            attackDuck = 0.0f;
        gateOn = 0;
    }

    // Has to come before the depths are read below, because it can rewrite them for destinations
    // linked to a macro.
    b.envelopeSettingsChanged = applyMacroModulation (count);

    // Precondition: `count` is above 0. A target going from 0.2 to 0.6 over 64 samples gives a
    // step of 0.00625.
    const float invCount = 1.0f / (float) count;
    b.live = 0;
    for (int d = 1; d <= modPan; ++d)
    {
        b.ramp[d] = modCurrent[d];
        b.step[d] = (modTarget[d] - modCurrent[d]) * invCount;
    }
    b.envBits = 0;
    for (int d = 1; d <= modPan; ++d)
    {
        // Amplitude and slop are left out here because their envelopes are handled apart from this
        // table.
        const bool running = d != modAmpLevel && d != modSlop && ((triggeredEnvelopes >> d) & 1u) != 0 && destEnv[d].isActive();
        b.env[d] = running ? &destEnv[d] : nullptr;
        b.depth[d] = running ? depth[d].load (std::memory_order_relaxed) : 0.0f;
        b.envBits |= running ? 1u << d : 0u;
        // A destination is live if it has a running envelope, starts the block away from 0 or
        // moves during it; the rest need no work per sample.
        if (running || b.ramp[d] != 0.0f || b.step[d] != 0.0f)
            b.live |= 1u << d;
    }
    // The next block's ramps start where this block's end, so this must follow the step
    // calculation above.
    for (int d = 0; d < modSlotCount; ++d)
        modCurrent[d] = modTarget[d];

    // Slop (drift)
    b.staticSlop = slopCents > 0.0f ? fastExp2 (slopRandom * slopCents / 1200.0f) : 1.0f;
    b.slopEnv = destEnv[modSlop].isActive() ? &destEnv[modSlop] : nullptr;
    b.slopDepth = depth[modSlop].load (std::memory_order_relaxed);
    b.slopEnvLive = b.slopEnv != nullptr && b.slopDepth > 0.0f;
    b.dynamicSlop = b.slopEnvLive || modTarget[modSlop] != 0.0f;
    b.slopPush = modTarget[modSlop];

    // The logarithm is worked out again just when the note changes. Offsets count from middle C,
    // so 523.2512 Hz gives 1 octave.
    if (noteHz != keyTrackHz)
    {
        keyTrackHz = noteHz;
        keyTrackOctaves = noteHz > 0.0f ? std::log2 (noteHz / 261.6256f) : 0.0f;
    }
    b.kt = (keyTrack && noteHz > 0.0f) ? keyTrackOctaves : 0.0f;

    // A note started from idle begins at its set values instead of sweeping in from where the
    // smoothers last stood.
    if (fresh)
        for (ParamSmoother* s : { &cutoffSmoother, &resonanceSmoother, &filterMixSmoother, &driveSmoother, &distMixSmoother, &distLevelSmoother })
            s->snapTo (s->target);

    b.smoothing = ! (cutoffSmoother.isSettled() && resonanceSmoother.isSettled() && filterMixSmoother.isSettled()
                     && driveSmoother.isSettled() && distMixSmoother.isSettled() && distLevelSmoother.isSettled());

    b.cutoffOctave = cutoffSmoother.output + b.kt;
    b.resonanceNow = resonanceSmoother.output;
    b.filterMixNow = filterMixSmoother.output;
    b.driveNow = driveSmoother.output;
    b.distMixNow = distMixSmoother.output;
    distortion.setDrive (b.driveNow);
    distortion.setMix (b.distMixNow);
    distortion.setLevel (distLevelSmoother.output);
    distortion.style = distStyle;
    filter.setCutoff (fastExp2 (b.cutoffOctave));
    filter.setResonance (b.resonanceNow);
    mixInUse = b.filterMixNow;
    // Comes after the filter got its cutoff and resonance, so it snaps to the new values. `fresh`
    // is cleared last because the smoothers above read it too.
    if (fresh)
    {
        filter.snapSmoothing();
        fresh = 0;
    }

    b.filterWetTarget = (filterEnabled && filterInVoice) ? 1.0f : 0.0f;
    b.distWetTarget = (distEnabled && distInVoice) ? 1.0f : 0.0f;
    b.placementTarget = filterInVoice ? 1.0f : 0.0f;

    if (heldPitch != 0.0f && ampEnv.stage != SynthEnvelope::retriggerFade)
        heldPitch = 0.0f;
    b.base = heldPitch != 0.0f ? heldPitch : glide.target;

    auto footMul = [] (uint8_t f) { return f < 5 ? footMultipliers[f] : 1.0f; };
    b.foot1 = footMul (foot[0]);
    b.foot2 = footMul (foot[1]);
    // Detune is in cents: 1200 gives a ratio of 2, 0 gives 1.
    b.detuneRatio = fastExp2 (osc2Detune / 1200.0f);

    // Oscillator 2 counts as audible while its smoothed level is still falling, so turning it down
    // to 0 fades it out instead of cutting it.
    b.osc2Audible = level[1] > 0.0f || smoothedLevel[1] > 0.0f || b.isLive (modOsc2Level);
    b.gliding = glide.gliding && heldPitch == 0.0f;
    // If nothing moves the pitch within the block, the frequencies are set once here and the loop
    // is spared that work per sample.
    b.perSampleFrequency = b.gliding || b.dynamicSlop || b.isLive (modPitch) || (b.osc2Audible && b.isLive (modOsc2Detune));
    if (! b.perSampleFrequency)
    {
        const float f = b.base * b.staticSlop;
        oscillators[0].setFrequency (f * b.foot1);
        if (b.osc2Audible)
            oscillators[1].setFrequency (f * b.foot2 * b.detuneRatio);
    }
    // While gliding or holding the old pitch, the voice is not yet at its base frequency, so
    // `pitch` is left alone.
    if (! b.gliding && heldPitch == 0.0f)
        pitch = b.base;

    const uint32_t chain = (1u << modCutoff) | (1u << modFilterMix) | (1u << modDrive) | (1u << modDistMix) | (1u << modDistStyle) | (1u << modResonance);
    const bool chainLive = (b.live & chain) != 0;
    b.gateTarget = chainLive ? 1.0f : 0.0f;
    b.depthAmp = depth[modAmpLevel].load (std::memory_order_relaxed);
    b.blendGate = b.depthAmp < 0.999999f;

    // Which inputs the loop takes a value from every sample; the envelopes of the others
    // keep time in finishBlock.
    uint32_t skipped = 1u << modSlop;
    // Without a frequency update per sample the loop takes no pitch or detune value, so both count
    // as skipped.
    if (! b.perSampleFrequency)
        skipped |= (1u << modPitch) | (1u << modOsc2Detune);
    if (! b.osc2Audible)
        skipped |= (1u << modOsc2Detune) | (1u << modOsc2Shape) | (1u << modOsc2Level);
    if (! b.stereo)
        skipped |= 1u << modPan;
    // finishBlock() relies on this split: an envelope in envBits but not here is advanced there,
    // which keeps it from standing still or being moved twice.
    b.consumed = b.live & ~skipped;
}

void SynthVoice::finishBlock (const VoiceBlock& b, int rendered, int panTaken) noexcept
{
    // The gate keeps time while it is not blended in, so blending it in later does not
    // start it from wherever it stopped.
    if (! b.blendGate)
        gateEnv.advance (rendered);

    // Destination envelopes of audio-rate destinations that no input consumed this block
    // (pan in a mono render, oscillator 2's inputs while it is silent) still keep time.
    // A sample that came out non-finite took no pan value.
    for (uint32_t bits = b.envBits & ~b.consumed; bits != 0; bits &= bits - 1)
        b.env[std::countr_zero (bits)]->advance (rendered);
    // Makes up the samples that took no pan value: with 64 rendered and 60 taken, the envelope
    // moves on by 4.
    if (b.env[modPan] != nullptr && b.isConsumed (modPan) && panTaken < rendered)
        b.env[modPan]->advance (rendered - panTaken);
    if (b.slopEnv != nullptr && ! b.slopEnvLive) // drift takes its envelope only at a positive depth
        b.slopEnv->advance (rendered);
    publishedActive.store (ampEnv.isActive(), std::memory_order_relaxed);
}
} // namespace qel_chords

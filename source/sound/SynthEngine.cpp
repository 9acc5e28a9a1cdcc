/*
 * Plays the chord voices and the sub voice and feeds the chord voices with modulation from
 * constant offsets, two LFOs, macros and per-part routes. Envelope setters write a routing table
 * and update the voices at once, while offsets and LFO amounts wait in their tables until
 * renderVoices reads them. Inside a render the order is macros, LFOs, push to the voices, audio,
 * then monitors and the reverb's pair. A part can replace the engine-wide settings on its own
 * voices, so engine-wide setters skip those voices and applyPartModulation restores the settings
 * when the voice changes part. Cached flags such as partActive and macroMask choose the cheaper
 * paths and must be refreshed after each table change.
 */
#include "SynthEngine.h"

#include "EngineMath.h"
#include "SynthVoiceLanes.h"

#include <cstring>

namespace qel_chords
{
namespace
{
// Destinations count from 1. Slot 0 of the arrays sized modSlotCount is no destination, which is
// why the loops over destinations start at 1.
inline bool validDest (int d) noexcept { return d >= 1 && d <= modDestinationCount; }
inline bool validPart (int p) noexcept { return p >= 0 && p < partCount; }
inline void storeRelaxed (std::atomic<float>& a, float v) noexcept { a.store (v, std::memory_order_relaxed); }
} // namespace

SynthEngine::SynthEngine() noexcept { init(); }

// Gives the engine a working state at 48 kHz before the first setSampleRate.
void SynthEngine::init() noexcept
{
    for (int i = 0; i < voiceCount; ++i)
    {
        voices[i].setSampleRate (48000.0f);
        voices[i].seed = 0x12345678u + (uint32_t) i * 0x9E3779B9u; // each voice its own drift sequence
    }
    subVoice.setSampleRate (48000.0f);
    subVoice.seed = 0x0BADC0DEu;
    subVoice.outputGain = 0.7f;
    // applyEnvelopeRoute copies this depth to a voice whenever a part gives the amplitude back to
    // the engine-wide settings, so the table must hold full depth from the start.
    envelopeRoutes[modAmpLevel].depth = 1.0f;
    engineReverb.prepare (48000.0f);
    applyInsertOrder();
    applyQuality (2);
}

// A rate that is NaN, infinite, zero or negative falls back to 48000, and every stage gets that
// checked value, so all of them run at the same rate.
void SynthEngine::setSampleRate (float rate) noexcept
{
    sampleRate = (std::isfinite (rate) && rate > 0.0f) ? rate : 48000.0f;
    for (auto& v : voices)
        v.setSampleRate (sampleRate);
    subVoice.setSampleRate (sampleRate);
    for (auto& l : lfos)
        l.setSampleRate (sampleRate);
    engineReverb.prepare (sampleRate);
    prepareInsertStage (sampleRate);
}

// The voices only distinguish 0 from the rest: 1 and 2 both switch anti-aliasing on and differ
// only in the stored quality.
void SynthEngine::applyQuality (uint8_t q) noexcept
{
    quality = q;
    for (auto& v : voices)
        v.setAntiAlias (q != 0);
    subVoice.setAntiAlias (q != 0);
}

// Clears what is running (voices, LFOs, offsets, macro values) and switches the sub oscillator
// off, but keeps the routing tables: envelope routes, LFO amounts, macro matrix and part overrides
// survive.
void SynthEngine::resetVoicesAndModulation() noexcept
{
    for (auto& v : voices)
        v.reset();
    subVoice.reset();
    for (auto& b : lastPushBase)
        b = 0.0f;
    for (auto& row : lastPushPart)
        for (auto& b : row)
            b = 0.0f;
    std::atomic_ref<uint8_t> (subOscillatorOn).store (0, std::memory_order_relaxed);
    previousChordCount = 0;
    for (auto& l : lfos)
        l.reset();
    pushPending = 0;
    for (auto& o : modOffset)
        o = 0.0f;
    offsetsActive = 0;
    for (auto& m : macroValue)
        m = 0.0f;
    for (int p = 0; p < partCount; ++p)
    {
        for (auto& o : partOffset[p])
            o = 0.0f;
        // The part's LFO amounts were not cleared, so its activity is worked out again rather than
        // set to 0: a part with an LFO route stays active after the reset.
        updatePartActivity (p);
    }
    reverbModulation[0] = reverbModulation[1] = 0.0f;
    resetInsertStage();
    // Comes last so that the monitors show the cleared state instead of the values of the last
    // block.
    publishMonitors();
}

// ---------------------------------------------------------------------------------------------
// Voices

void SynthEngine::renderVoices (float* left, float* right, int numSamples) noexcept
{
    if (left == nullptr || numSamples <= 0)
        return;
    // Read once per call, so both LFOs keep one tempo through all sub-blocks even if another
    // thread changes it meanwhile.
    const float bpm = tempo.load (std::memory_order_relaxed);
    for (auto& l : lfos)
        l.setBpm (bpm);

    SynthVoice* all[voiceCount];
    for (int i = 0; i < voiceCount; ++i)
        all[i] = &voices[i];
    if (isModulationLive())
    {
        // Modulation moves in steps of subBlockSize. If that were 32, a block of 100 samples would
        // run as 32, 32, 32 and 4. Macros come first because the LFOs' own inputs use them, and
        // the push comes after the LFOs so that the voices get the outputs of this step.
        for (int offset = 0; offset < numSamples; offset += subBlockSize)
        {
            const int n = numSamples - offset < subBlockSize ? numSamples - offset : subBlockSize;
            gatherMacros();
            updateLfos (n);
            pushToVoices (false);
            renderVoiceLanes (voiceLanes, all, voiceCount, left + offset, right != nullptr ? right + offset : nullptr, n,
                              offset + n < numSamples);
        }
    }
    else
    {
        // The voices still hold the last pushed values when modulation stops. One push of zeros
        // removes them and clears pushPending, so later blocks without modulation push nothing.
        if (pushPending)
            pushToVoices (true);
        // The LFOs keep running even when they reach no destination, so their phase has moved on
        // when a route is switched on later.
        gatherMacros();
        updateLfos (numSamples);
        renderVoiceLanes (voiceLanes, all, voiceCount, left, right, numSamples, false);
    }
    publishMonitors();
    // A switched-off sub voice still renders its release: stopping it there would cut it
    // mid-waveform.
    if (std::atomic_ref<uint8_t> (subOscillatorOn).load (std::memory_order_relaxed) || subVoice.isActive())
        subVoice.render (left, right, numSamples);
    handOverReverbModulation();
}

// Starts the release of every voice, the sub voice included whether or not its switch is on. The
// tails are still rendered by the following renderVoices calls.
void SynthEngine::releaseAllNow() noexcept
{
    for (auto& v : voices)
        v.release();
    subVoice.release();
}

bool SynthEngine::isAnyVoiceActive() const noexcept
{
    for (const auto& v : voices)
        if (v.publishedActive.load (std::memory_order_relaxed))
            return true;
    // atomic_ref needs a non-const object, hence the const_cast; the value is only read.
    return std::atomic_ref<uint8_t> (const_cast<uint8_t&> (subOscillatorOn)).load (std::memory_order_relaxed)
           && subVoice.publishedActive.load (std::memory_order_relaxed);
}

// Returns the first match in array order, not the closest one, and ignores parts. The tolerance is
// in Hz and inclusive.
SynthVoice* SynthEngine::findVoiceNear (float hz, float tolerance) noexcept
{
    for (auto& v : voices)
        if (v.isActive() && std::fabs (v.getPitch() - hz) <= tolerance)
            return &v;
    return nullptr;
}

SynthVoice* SynthEngine::findFreeVoice() noexcept
{
    for (auto& v : voices)
        if (! v.isActive())
            return &v;
    return nullptr;
}

// Prefers the quietest voice already in its release, since cutting it is heard least; only when
// none is releasing does the oldest note go. Null means that no voice is active.
SynthVoice* SynthEngine::findVoiceToSteal() noexcept
{
    SynthVoice* quietest = nullptr;
    for (auto& v : voices)
        if (v.isActive() && v.isReleasing() && (quietest == nullptr || v.ampLevel() < quietest->ampLevel()))
            quietest = &v;
    if (quietest != nullptr)
        return quietest;
    SynthVoice* oldest = nullptr;
    uint32_t oldestAge = 0;
    for (auto& v : voices)
    {
        if (! v.isActive())
            continue;
        // Unsigned subtraction keeps the age right when the stamp wraps: noteStamp 2 and
        // startStamp 0xFFFFFFFF give an age of 3.
        const uint32_t age = noteStamp - v.startStamp;
        if (oldest == nullptr || age > oldestAge)
        {
            oldest = &v;
            oldestAge = age;
        }
    }
    return oldest;
}

// Changes only the limit that startNote reads; voices already playing go on. With 8 active voices
// and a new limit of 4, the next new pitch steals a voice, so the count stays at 8 until notes
// end.
void SynthEngine::setMaxVoices (int n) noexcept
{
    maxVoices.store (n < 1 ? 1 : (n > voiceCount ? voiceCount : n), std::memory_order_relaxed);
}

// The sub voice comes on top of the chord voices and counts only while it is switched on.
// startNote leaves it out when it compares against maxVoices.
int SynthEngine::countActiveVoices() const noexcept
{
    int n = 0;
    for (const auto& v : voices)
        n += v.isActive() ? 1 : 0;
    if (subOscillatorOn && subVoice.isActive())
        ++n;
    return n;
}

// ---------------------------------------------------------------------------------------------
// Notes and parts

void SynthEngine::startNote (float hz, float velocity, float pan, int part, float fadeIn) noexcept
{
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // frequencies.
    if (! (hz > 0.0f))
        return;
    // Must be found out before the new voice starts, or that voice would count as sounding and the
    // LFOs would never retrigger below.
    bool anySounding = false;
    for (const auto& v : voices)
        anySounding = anySounding || v.isSounding();

    SynthVoice* voice = nullptr;
    // A note already sounding in the same part is started again on its own voice instead of
    // doubling. The match is within 0.5 Hz: 440.4 reuses a voice at 440, 440.6 takes another one.
    for (auto& v : voices)
        if (v.isSounding() && partMatches (v, part) && std::fabs (v.getPitch() - hz) <= 0.5f)
        {
            voice = &v;
            break;
        }
    if (voice == nullptr)
    {
        int active = 0;
        for (const auto& v : voices)
            active += v.isActive() ? 1 : 0;
        // At the limit a voice is stolen even if idle ones remain. Below it, stealing happens only
        // when no voice is free.
        if (active < maxVoices.load (std::memory_order_relaxed))
            voice = findFreeVoice();
        if (voice == nullptr)
            voice = findVoiceToSteal();
    }
    if (voice == nullptr)
        return;

    // The part's envelopes, depths and pushed modulation have to be in place before start, or the
    // note would begin with what the voice's previous note left behind.
    voice->setPan (pan);
    applyPartModulation (*voice, part);
    refreshIdleVoice (*voice);
    voice->start (hz, velocity, true, 0.0f);
    voice->fadeIn (fadeIn);
    voice->startStamp = ++noteStamp;
    // Only a note that begins from silence restarts the LFOs; the further notes of a chord or an
    // overlapping chord leave their phase alone.
    if (! anySounding)
        for (auto& l : lfos)
            l.retriggerIfEnabled();
}

// Carries a sounding note to a new pitch on the same voice. That voice keeps its startStamp, gets
// no fade-in and does not retrigger the LFOs. If no voice of the part is within 0.5 Hz of fromHz,
// the target is played as a new note.
void SynthEngine::moveNote (float fromHz, float toHz, float velocity, float pan, int part, float fadeIn) noexcept
{
    if (! (toHz > 0.0f))
        return;
    for (auto& v : voices)
        if (v.isSounding() && partMatches (v, part) && std::fabs (v.getPitch() - fromHz) <= 0.5f)
        {
            v.setPan (pan);
            v.start (toHz, velocity, false, fromHz);
            return;
        }
    startNote (toHz, velocity, pan, part, fadeIn);
}

// Unlike moveNote this does not stop at the first match: each sounding voice of the part at that
// pitch fades.
void SynthEngine::fadeOutNote (float hz, int part, float seconds) noexcept
{
    for (auto& v : voices)
        if (v.isSounding() && partMatches (v, part) && std::fabs (v.getPitch() - hz) <= 0.5f)
            v.fadeOutAndRelease (seconds);
}

// Replaces the whole set; a null pointer leaves the old one. Non-finite entries become 0 because a
// NaN would spread through every sum built on the offset. With all entries at 0, offsetsActive
// drops and renderVoices can take whole blocks again, provided nothing else modulates.
void SynthEngine::setConstantOffsets (const float offsets[modSlotCount]) noexcept
{
    if (offsets == nullptr)
        return;
    offsetsActive = 0;
    for (int d = 0; d < modSlotCount; ++d)
    {
        modOffset[d] = finiteOr (offsets[d], 0.0f);
        if (modOffset[d] != 0.0f)
            offsetsActive = 1;
    }
}

// Idle voices are left out because startNote applies the part's settings anyway when it takes one.
void SynthEngine::reapplyPart (int part) noexcept
{
    for (auto& v : voices)
        if (v.isActive() && v.part == part)
            applyPartModulation (v, part);
}

// A route that is not enabled also goes through here: applyPartModulation then gives the
// destination back to the engine-wide settings, unless the part overrides them all.
void SynthEngine::setPartEnvelopeRoute (int part, uint8_t dest, const PartEnvelopeRoute& route) noexcept
{
    if (! validPart (part) || ! validDest (dest))
        return;
    partEnvelopeRoutes[part][dest] = route;
    reapplyPart (part);
}

void SynthEngine::setPartOverride (int part, bool on) noexcept
{
    if (! validPart (part) || (partOverride[part] != 0) == on)
        return;
    partOverride[part] = on ? 1 : 0;
    reapplyPart (part);
    if (on)
    {
        // The part's voices still carry the engine-wide values of the last push, which no longer
        // apply to them, so they are zeroed now rather than at the next push. Switching off needs
        // no such step, as later pushes hand out the engine-wide values again.
        const float zeros[modSlotCount] {};
        for (auto& v : voices)
            if (v.isActive() && v.part == part)
                v.pushModulation (zeros);
    }
}

void SynthEngine::setPartLfoRoute (int part, uint8_t lfo, uint8_t dest, float amount) noexcept
{
    if (! validPart (part) || lfo > 1 || ! validDest (dest))
        return;
    partLfoRoute[part][dest][lfo] = clampf (finiteOr (amount, 0.0f), -1.0f, 1.0f);
    updatePartActivity (part);
}

void SynthEngine::setPartOffsets (int part, const float offsets[modSlotCount]) noexcept
{
    if (! validPart (part) || offsets == nullptr)
        return;
    // Slot 0 is no destination, so whatever the caller passes there is dropped.
    partOffset[part][0] = 0.0f;
    for (int d = 1; d < modSlotCount; ++d)
        partOffset[part][d] = finiteOr (offsets[d], 0.0f);
    updatePartActivity (part);
}

// partActive is a cached answer that partValue, pushToVoices and isModulationLive rely on. It has
// to be recomputed after each change to a part's offsets or LFO amounts, otherwise new values are
// ignored or a part without any keeps the sub-block path running.
void SynthEngine::updatePartActivity (int part) noexcept
{
    if (! validPart (part))
        return;
    uint8_t active = 0;
    for (int d = 1; d <= modDestinationCount && ! active; ++d)
        if (partOffset[part][d] != 0.0f || partLfoRoute[part][d][0] != 0.0f || partLfoRoute[part][d][1] != 0.0f)
            active = 1;
    partActive[part] = active;
}

// True when the part, not the engine-wide table, decides this destination's envelope: either the
// part overrides everything or it has an enabled route of its own.
bool SynthEngine::isPartRouted (int part, int dest) const noexcept
{
    return validPart (part) && validDest (dest) && (partOverride[part] || partEnvelopeRoutes[part][dest].enabled);
}

void SynthEngine::applyEnvelopeRoute (SynthVoice& v, int d) noexcept
{
    const EnvelopeRoute& r = envelopeRoutes[d];
    if (d == modAmpLevel)
    {
        v.setAmpAttack (r.attack);
        v.setAmpDecay (r.decay);
        v.setAmpSustain (r.sustain);
        v.setAmpRelease (r.release);
    }
    else
        v.setDestEnvelope (d, r.attack, r.decay, r.sustain, r.release);
    v.setDestDepth (d, r.depth);
    v.setDestInvert (d, r.invert != 0);
    // Mode -1 marks a plain envelope; only a macro route stored by setMacroRoute has a mode to
    // restore.
    if (r.mode >= 0)
        v.setDestinationMode (d, r.mode, r.amount);
}

void SynthEngine::applyPartModulation (SynthVoice& voice, int part) noexcept
{
    voice.part = part;
    const int index = voiceIndex (&voice);
    if (index < 0 || index >= voiceCount)
        return; // only the chord voices carry parts
    // One bit per destination records what a part has written on this voice. A route on
    // destination 3 sets the mask to 8; when the voice later goes to a part without that route,
    // the engine-wide envelope is put back and the mask returns to 0. Destinations with a clear
    // bit need no work, as the engine-wide setters keep idle voices up to date too. Destination
    // numbers must stay below 64.
    uint64_t& mask = partOverrideMask[index];
    for (int d = 1; d <= modDestinationCount; ++d)
    {
        const uint64_t bit = uint64_t { 1 } << d;
        if (isPartRouted (part, d))
        {
            PartEnvelopeRoute r = partEnvelopeRoutes[part][d];
            // An overriding part without a route here must not inherit the engine's sound. The
            // amplitude gets a plain envelope with attack 0.005, sustain 1 and release 0.02 so
            // that the note is still heard; other destinations keep the engine's times at depth 0,
            // so they add nothing.
            if (! r.enabled)
            {
                if (d == modAmpLevel)
                    r = { 1, 0.005f, 0.0f, 1.0f, 0.02f, 1.0f, -1 };
                else
                {
                    const EnvelopeRoute& e = envelopeRoutes[d];
                    r = { 1, e.attack, e.decay, e.sustain, e.release, 0.0f, -1 };
                }
            }
            if (d == modAmpLevel)
            {
                voice.setAmpAttack (r.attack);
                voice.setAmpDecay (r.decay);
                voice.setAmpSustain (r.sustain);
                voice.setAmpRelease (r.release);
            }
            else
                voice.setDestEnvelope (d, r.attack, r.decay, r.sustain, r.release);
            voice.setDestDepth (d, r.depth);
            // Part routes have no inversion of their own, so the engine-wide switch must not carry
            // over.
            voice.setDestInvert (d, false);
            if (r.mode >= 0 && r.mode <= 3)
                voice.setDestinationMode (d, r.mode, r.depth);
            mask |= bit;
        }
        else if (mask & bit)
        {
            applyEnvelopeRoute (voice, d);
            mask &= ~bit;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Routing tables

void SynthEngine::applyRouteToVoices (int d) noexcept
{
    // Voices under a part's own route are skipped, but the table keeps the new settings for when
    // the part gives them up. The sub voice belongs to no part and always follows.
    for (auto& v : voices)
        if (! isPartRouted (v.part, d))
            applyEnvelopeRoute (v, d);
    applyEnvelopeRoute (subVoice, d);
}

void SynthEngine::setAmpEnvelope (float attack, float decay, float sustain, float release) noexcept
{
    EnvelopeRoute& r = envelopeRoutes[modAmpLevel];
    r.attack = attack;
    r.decay = decay;
    r.sustain = sustain;
    r.release = release;
    // Drops any macro route from the table, so applyEnvelopeRoute will not bring it back over the
    // envelope set here.
    r.mode = -1;
    auto apply = [&] (SynthVoice& v) {
        v.setAmpAttack (attack);
        v.setAmpDecay (decay);
        v.setAmpSustain (sustain);
        v.setAmpRelease (release);
    };
    for (auto& v : voices)
        if (! isPartRouted (v.part, modAmpLevel))
            apply (v);
    apply (subVoice);
}

void SynthEngine::setEnvelope (uint8_t dest, float attack, float decay, float sustain, float release) noexcept
{
    if (! validDest (dest))
        return;
    // The amplitude envelope has its own setters on the voice, so it takes the other path.
    if (dest == modAmpLevel)
    {
        setAmpEnvelope (attack, decay, sustain, release);
        return;
    }
    EnvelopeRoute& r = envelopeRoutes[dest];
    r.attack = attack;
    r.decay = decay;
    r.sustain = sustain;
    r.release = release;
    r.mode = -1;
    for (auto& v : voices)
        if (! isPartRouted (v.part, dest))
            v.setDestEnvelope (dest, attack, decay, sustain, release);
    subVoice.setDestEnvelope (dest, attack, decay, sustain, release);
}

void SynthEngine::setEnvelopeDepth (uint8_t dest, float depth) noexcept
{
    if (! validDest (dest))
        return;
    EnvelopeRoute& r = envelopeRoutes[dest];
    r.depth = finiteOr (depth, 0.0f);
    r.mode = -1;
    for (auto& v : voices)
        if (! isPartRouted (v.part, dest))
            v.setDestDepth (dest, r.depth);
    subVoice.setDestDepth (dest, r.depth);
}

void SynthEngine::setEnvelopeInvert (uint8_t dest, bool invert) noexcept
{
    if (! validDest (dest))
        return;
    envelopeRoutes[dest].invert = invert ? 1 : 0;
    for (auto& v : voices)
        if (! isPartRouted (v.part, dest))
            v.setDestInvert (dest, invert);
    subVoice.setDestInvert (dest, invert);
}

void SynthEngine::setLfo (uint8_t lfo, uint8_t wave, float rate, bool sync, uint8_t division, float depth, float phaseDegrees,
                          bool retrigger, float fadeSeconds) noexcept
{
    if (lfo > 1)
        return;
    SynthLfo& l = lfos[lfo];
    l.setWave (wave);
    l.setRate (rate);
    l.setSync (sync);
    l.setDivision (division);
    l.setDepth (depth);
    l.setPhase (phaseDegrees);
    l.setRetrigger (retrigger);
    l.setFade (fadeSeconds);
}

void SynthEngine::setLfoRouteAmount (uint8_t lfo, uint8_t dest, float amount) noexcept
{
    if (lfo > 1 || ! validDest (dest))
        return;
    // Nothing is pushed here: updateLfos, pushToVoices and handOverReverbModulation read the
    // amount at their next step. A negative amount turns the LFO's direction round.
    lfoRoute[dest][lfo] = clampf (finiteOr (amount, 0.0f), -1.0f, 1.0f);
}

void SynthEngine::setMacroSource (int source, float attack, float decay, float sustain, float release, float depth) noexcept
{
    if (source < 0 || source >= macroCount)
        return;
    for (auto& v : voices)
        v.setMacroSource (source, attack, decay, sustain, release, depth);
    subVoice.setMacroSource (source, attack, decay, sustain, release, depth);
}

void SynthEngine::setMacroRoute (uint8_t dest, int mode, float amount) noexcept
{
    if (! validDest (dest) || mode < 0 || mode > 3)
        return;
    // Kept in the table as well, so that a voice coming back from a part's route gets the macro
    // route again through applyEnvelopeRoute.
    envelopeRoutes[dest].mode = mode;
    envelopeRoutes[dest].amount = clampf (finiteOr (amount, 0.0f), -1.0f, 1.0f);
    for (auto& v : voices)
        if (! isPartRouted (v.part, dest))
            v.setDestinationMode (dest, mode, amount);
    subVoice.setDestinationMode (dest, mode, amount);
}

void SynthEngine::recomputeMacroMask() noexcept
{
    // Bit i is set when macro i feeds at least one destination: if only macro 2 has a non-zero
    // amount, the mask is 4. macroActive lets macroSum and isModulationLive skip the matrix.
    macroMask = 0;
    for (int d = 0; d < modSlotCount; ++d)
        for (int i = 0; i < macroCount; ++i)
            if (macroMatrix[d][i] != 0.0f)
                macroMask |= (uint8_t) (1u << i);
    macroActive = macroMask != 0 ? 1 : 0;
}

void SynthEngine::setMacroAmount (int source, uint8_t dest, float amount) noexcept
{
    if (source < 0 || source >= macroCount)
        return;
    // The matrix serves only destinations that exist once for the whole engine, the reverb pair
    // and the LFO parameters. Other destinations get their macros inside each voice through
    // setMacroRoute.
    if (! (dest == modReverbMix || dest == modReverbDecay || (dest >= modLfoARate && dest <= modLfoBPhase)))
        return;
    macroMatrix[dest][source] = finiteOr (amount, 0.0f);
    recomputeMacroMask();
}

// ---------------------------------------------------------------------------------------------
// Modulation steps

float SynthEngine::macroSum (int d) const noexcept
{
    if (! macroActive)
        return 0.0f;
    float s = 0.0f;
    for (int i = 0; i < macroCount; ++i)
        s += macroMatrix[d][i] * macroValue[i];
    return s;
}

float SynthEngine::engineValue (int d) const noexcept
{
    // Offset plus each LFO's output times its amount: offset 0.1, amount 0.5 and output -0.4 give
    // -0.1 when the other LFO is not routed. Macros are left out; callers that need them add
    // macroSum.
    return modOffset[d] + lfoRoute[d][0] * lfos[0].output + lfoRoute[d][1] * lfos[1].output;
}

float SynthEngine::partValue (int p, int d) const noexcept
{
    // Only the part's own share. Whether the engine-wide value is added to it is decided by the
    // caller from partOverride.
    if (! validPart (p) || ! partActive[p])
        return 0.0f;
    return partOffset[p][d] + partLfoRoute[p][d][0] * lfos[0].output + partLfoRoute[p][d][1] * lfos[1].output;
}

bool SynthEngine::isModulationLive() const noexcept
{
    // Chooses between sub-blocks and whole blocks in renderVoices. An engine-wide LFO route counts
    // only while that LFO's depth is not 0, so a routed but silent LFO costs nothing.
    if (offsetsActive || macroActive)
        return true;
    for (int p = 0; p < partCount; ++p)
        if (partActive[p])
            return true;
    for (int k = 0; k < 2; ++k)
    {
        if (lfos[k].depth == 0.0f)
            continue;
        for (int d = 1; d <= modDestinationCount; ++d)
            if (lfoRoute[d][k] != 0.0f)
                return true;
    }
    return false;
}

bool SynthEngine::needsStereo() const noexcept
{
    if (engineReverbActive || modOffset[modPan] != 0.0f)
        return true;
    for (int p = 0; p < partCount; ++p)
        if (partActive[p] && partValue (p, modPan) != 0.0f)
            return true;
    // Looks at the route and not at the momentary output: an LFO passes through 0, and the answer
    // would otherwise flip between blocks.
    for (int k = 0; k < 2; ++k)
        if (lfos[k].depth != 0.0f && lfoRoute[modPan][k] != 0.0f)
            return true;
    for (const auto& v : voices)
        if (v.isActive() && (v.pan != 0.0f || v.depth[modPan].load (std::memory_order_relaxed) != 0.0f))
            return true;
    return false;
}

const SynthVoice* SynthEngine::newestVoice (int part) const noexcept
{
    const SynthVoice* newest = nullptr;
    for (const auto& v : voices)
    {
        if (! v.isActive())
            continue;
        // A negative part asks for the voice that stands for the engine-wide sound, so voices of
        // an overriding part are passed over. Otherwise only the given part's voices count.
        if (part < 0 ? (validPart (v.part) && partOverride[v.part]) : v.part != part)
            continue;
        if (newest == nullptr || v.startStamp > newest->startStamp)
            newest = &v;
    }
    return newest;
}

void SynthEngine::gatherMacros() noexcept
{
    // Works on a copy so that a macro wanted only by its gate drops out again once the gate
    // closes. With macroMask 1 and gate 2 open, the voices get 5.
    uint8_t mask = macroMask;
    for (int i = 0; i < macroCount; ++i)
        if (macroGate[i].load (std::memory_order_relaxed))
            mask |= (uint8_t) (1u << i);
    for (auto& v : voices)
        v.setMacroMask (mask);
    // Macros run in each voice, but the engine-wide destinations need one value, so the newest
    // voice outside overriding parts supplies it. Without such a voice every macro is 0.
    const SynthVoice* newest = newestVoice (-1);
    for (int i = 0; i < macroCount; ++i)
        macroValue[i] = newest != nullptr ? finiteOr (newest->macroValue (i), 0.0f) : 0.0f;
}

void SynthEngine::updateLfos (int samples) noexcept
{
    // All six inputs are collected before either LFO advances. If A moved first, B would be
    // modulated by A's new output while A saw B's old one. It relies on each LFO having three
    // consecutive destination slots.
    float inputs[2][3];
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 3; ++j)
        {
            const int d = (k == 0 ? modLfoARate : modLfoBRate) + j;
            inputs[k][j] = modOffset[d] + macroSum (d) + lfoRoute[d][0] * lfos[0].output + lfoRoute[d][1] * lfos[1].output;
        }
    for (int k = 0; k < 2; ++k)
    {
        lfos[k].setModulation (inputs[k][0], inputs[k][1], inputs[k][2]);
        lfos[k].advance (samples);
    }
}

void SynthEngine::pushToVoices (bool zero) noexcept
{
    float base[modSlotCount] {};
    if (! zero)
        for (int d = 1; d <= modDestinationCount; ++d)
            base[d] = engineValue (d);
    // Kept for voices that are idle now: they start later from these values instead of waiting for
    // the next push.
    std::memcpy (lastPushBase, base, sizeof (base));
    for (int p = 0; p < partCount; ++p)
    {
        float* values = lastPushPart[p];
        if (! partActive[p])
        {
            std::memset (values, 0, sizeof (lastPushPart[p]));
            continue;
        }
        values[0] = 0.0f;
        // A normal part adds to the engine-wide value, an overriding one replaces it: with base
        // 0.2 and a part share of 0.3 the voice gets 0.5, or 0.3 under an override.
        for (int d = 1; d <= modDestinationCount; ++d)
            values[d] = zero ? 0.0f : (partOverride[p] ? 0.0f : base[d]) + partValue (p, d);
    }
    for (auto& v : voices)
    {
        if (! v.isActive())
        {
            v.modStale = 1; // refreshed from lastPush* when it starts
            continue;
        }
        v.pushModulation (pushedValuesFor (v));
    }
    // Remembers that the voices hold values which renderVoices must zero once modulation stops.
    pushPending = zero ? 0 : 1;
}

const float* SynthEngine::pushedValuesFor (const SynthVoice& v) const noexcept
{
    static const float zeros[modSlotCount] {};
    // An active part's row already accounts for its override, so it is checked first. An
    // overriding part with nothing of its own gets zeros, and the rest share the engine-wide
    // values.
    if (validPart (v.part) && partActive[v.part])
        return lastPushPart[v.part];
    if (validPart (v.part) && partOverride[v.part])
        return zeros;
    return lastPushBase;
}

void SynthEngine::publishMonitors() noexcept
{
    // Each value is stored as its own relaxed atomic, so a reader on another thread may see values
    // from two different blocks side by side.
    const bool live = isModulationLive();
    const SynthVoice* newest = newestVoice (-1);
    auto envTerm = [] (const SynthVoice* v, int d) {
        if (v == nullptr)
            return 0.0f;
        const SynthEnvelope* e = v->envelopeFor (d);
        return (e != nullptr && e->isActive()) ? e->output() * v->getDepth (d) : 0.0f;
    };
    float liveBase[modSlotCount] {};
    for (int d = 1; d <= modDestinationCount; ++d)
    {
        // Without live modulation the base is 0, but the newest voice's envelope is still added
        // below, so envelopes show even when nothing else moves.
        liveBase[d] = live ? engineValue (d) + macroSum (d) : 0.0f;
        storeRelaxed (destinationMonitor[d], finiteOr (liveBase[d] + envTerm (newest, d), 0.0f));
    }
    for (int i = 0; i < macroCount; ++i)
        storeRelaxed (macroMonitor[i], macroValue[i]);
    for (int p = 0; p < partCount; ++p)
    {
        bool inUse = partOverride[p] || partActive[p];
        for (int d = 1; d <= modDestinationCount && ! inUse; ++d)
            inUse = partEnvelopeRoutes[p][d].enabled != 0;
        // An unused part is written as zeros, or its last values would stay visible after its
        // routes are removed.
        if (! inUse)
        {
            for (int d = 1; d <= modDestinationCount; ++d)
                storeRelaxed (partMonitor[p][d], 0.0f);
            continue;
        }
        const SynthVoice* partNewest = newestVoice (p);
        for (int d = 1; d <= modDestinationCount; ++d)
        {
            float value = 0.0f;
            // A destination that an inactive part leaves to the engine-wide settings reads 0 here;
            // its value is in destinationMonitor.
            if (isPartRouted (p, d) || partActive[p])
                value = finiteOr ((partOverride[p] ? 0.0f : liveBase[d]) + envTerm (partNewest, d) + partValue (p, d), 0.0f);
            storeRelaxed (partMonitor[p][d], value);
        }
    }
    for (int k = 0; k < 2; ++k)
    {
        storeRelaxed (lfoOutputMonitor[k], lfos[k].output);
        storeRelaxed (lfoPhaseMonitor[k], (float) lfos[k].phase);
    }
}

void SynthEngine::handOverReverbModulation() noexcept
{
    for (int j = 0; j < 2; ++j)
    {
        // Relies on the second reverb destination directly following modReverbMix. After a block
        // in sub-blocks the pair holds the values of the last step, macros included.
        const int d = modReverbMix + j;
        reverbModulation[j] = finiteOr (modOffset[d] + macroSum (d) + lfoRoute[d][0] * lfos[0].output + lfoRoute[d][1] * lfos[1].output, 0.0f);
    }
    // The owner hands the pair to the engine reverb while it is active.
}

// ---------------------------------------------------------------------------------------------
// Monitors

float SynthEngine::getPartMonitor (int part, uint8_t dest) const noexcept
{
    return (validPart (part) && dest < modSlotCount) ? partMonitor[part][dest].load (std::memory_order_relaxed) : 0.0f;
}

float SynthEngine::getLfoMonitor (uint8_t lfo) const noexcept
{
    return lfo < 2 ? lfoOutputMonitor[lfo].load (std::memory_order_relaxed) : 0.0f;
}

float SynthEngine::getLfoPhaseMonitor (uint8_t lfo) const noexcept
{
    return lfo < 2 ? lfoPhaseMonitor[lfo].load (std::memory_order_relaxed) : 0.0f;
}

float SynthEngine::getDestinationMonitor (uint8_t dest) const noexcept
{
    return dest < modSlotCount ? destinationMonitor[dest].load (std::memory_order_relaxed) : 0.0f;
}

float SynthEngine::getMacroMonitor (int source) const noexcept
{
    return (source >= 0 && source < macroCount) ? macroMonitor[source].load (std::memory_order_relaxed) : 0.0f;
}

// Takes the lowest voice in the array, not the newest note, so the envelope readings below can
// come from another voice than the one publishMonitors shows.
SynthVoice* SynthEngine::firstActiveVoice() noexcept
{
    for (auto& v : voices)
        if (v.isActive())
            return &v;
    return nullptr;
}

void SynthEngine::readVoiceEnvelope (uint8_t dest, float& level, int& stage) noexcept
{
    const SynthVoice* v = firstActiveVoice();
    level = v != nullptr ? v->envLevel (dest) : 0.0f;
    stage = v != nullptr ? v->envStage (dest) : 0;
    storeRelaxed (voiceEnvelopeLevelMonitor, level);
    voiceEnvelopeStageMonitor.store (stage, std::memory_order_relaxed);
}

float SynthEngine::getVoiceEnvelopeLevel (uint8_t dest) noexcept
{
    const SynthVoice* v = firstActiveVoice();
    return v != nullptr ? v->envLevel (dest) : 0.0f;
}

int SynthEngine::getVoiceEnvelopeStage (uint8_t dest) noexcept
{
    const SynthVoice* v = firstActiveVoice();
    return v != nullptr ? v->envStage (dest) : 0;
}

bool SynthEngine::takeVoiceEnvelopeTrigger (uint8_t dest) noexcept
{
    SynthVoice* v = firstActiveVoice();
    return v != nullptr && v->takeTriggered (dest);
}

float SynthEngine::getVoiceModulation (uint8_t dest) noexcept
{
    const SynthVoice* v = firstActiveVoice();
    return (v != nullptr && dest < modSlotCount) ? v->modTarget[dest] : 0.0f;
}

void SynthEngine::readMonitorSnapshot (SynthMonitorSnapshot& s) noexcept
{
    for (int k = 0; k < 2; ++k)
    {
        s.lfoOutput[k] = lfos[k].output;
        s.lfoPhase[k] = (float) lfos[k].phase;
    }
    SynthVoice* v = firstActiveVoice();
    // Without an active voice only the LFO fields are written. hasVoice and the voice arrays keep
    // what the caller put there, so the caller must reset them beforehand.
    if (v == nullptr)
        return;
    s.hasVoice = true;
    for (int d = 0; d < modSlotCount; ++d)
    {
        s.level[d] = v->envLevel (d);
        s.stage[d] = v->envStage (d);
        s.modulation[d] = v->modTarget[d];
        // A trigger already noted in the snapshot is kept and the voice is not asked, so one
        // snapshot can gather triggers over several calls until the caller clears them.
        if (! s.triggered[d])
            s.triggered[d] = v->takeTriggered (d);
    }
}
} // namespace qel_chords

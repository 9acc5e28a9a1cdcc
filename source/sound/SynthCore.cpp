/*
 * Takes notes and sound settings, hands them to the voice engine, and renders the result block by
 * block. A typical setter turns away unusable values, limits the rest, keeps a copy in this object
 * and posts that same value to the engine, so the copy and the engine agree. The methods ending in
 * Now act on the engine directly instead of posting. Rendering runs engine or sequencer, then the
 * effects rack, then the output limiter, and copies the signal before and after the rack into ring
 * buffers for the scope. The scope samples, LFO copies, volume, mute and playback mode are relaxed
 * atomics: each value is whole by itself, but none orders the others.
 */
#include "sound/SynthCore.h"

#include "stores/SoundSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace qel_chords
{
namespace
{
// Out-of-range values land on the nearest bound (NaN on the lower one).
inline float clampValue (float x, float low, float high) noexcept
{
    // The negated test is what catches NaN: comparisons with NaN are false, so a plain x < low
    // would let it fall through both lines and come out unchanged.
    if (! (x >= low))
        return low;
    return x > high ? high : x;
}

// The ranges of the settings that the setters clamp, as the presets declare them.
constexpr auto glideTimeRange = qel::settingInfo (qel::presetSetting ("glide_time"));
constexpr auto detuneRange = qel::settingInfo (qel::presetSetting ("osc2_detune"));
constexpr auto slopRange = qel::settingInfo (qel::presetSetting ("slop"));
constexpr auto volumeRange = qel::settingInfo (qel::presetSetting ("volume"));
// Read from oscillator 0 but applied to both oscillators, so the two must share their level and
// shape ranges.
constexpr auto levelRange = qel::settingInfo (qel::oscillatorSetting (0, "level"));
constexpr auto shapeRange = qel::settingInfo (qel::oscillatorSetting (0, "shape"));
// Envelope 0 stands for all of them: these limits serve the amplitude envelope as well as each
// destination of setEnvelope and setEnvelopeDepth.
constexpr auto attackRange = qel::settingInfo (qel::envelopeSetting (0, "attack"));
constexpr auto decayRange = qel::settingInfo (qel::envelopeSetting (0, "decay"));
constexpr auto sustainRange = qel::settingInfo (qel::envelopeSetting (0, "sustain"));
constexpr auto releaseRange = qel::settingInfo (qel::envelopeSetting (0, "release"));
constexpr auto depthRange = qel::settingInfo (qel::envelopeSetting (0, "depth"));
// LFO 0's ranges limit both LFOs in limitLfo.
constexpr auto lfoRateRange = qel::settingInfo (qel::lfoSetting (0, "rate"));
constexpr auto lfoDepthRange = qel::settingInfo (qel::lfoSetting (0, "depth"));
constexpr auto lfoPhaseRange = qel::settingInfo (qel::lfoSetting (0, "phase"));
constexpr auto lfoFadeRange = qel::settingInfo (qel::lfoSetting (0, "fade"));

inline float clampTo (float x, const qel::SettingInfo& range) noexcept { return clampValue (x, range.low, range.high); }

// Envelope times are limited from below only: long times are the envelope's to handle.
inline float atLeast (float x, const qel::SettingInfo& range) noexcept { return std::max (x, range.low); }

// A non-finite value leaves a setting as it is: the setters return before touching anything.
template <typename... Values>
inline bool finite (Values... values) noexcept
{
    return (std::isfinite (values) && ...);
}

struct EnvelopeValues
{
    float attack, decay, sustain, release;
};

// Callers check finite first, because atLeast lets NaN through: std::max returns its first
// argument when the comparison is false. Sustain is a level, so it is limited on both sides,
// unlike the three times.
inline EnvelopeValues limitEnvelope (float attack, float decay, float sustain, float release) noexcept
{
    return { atLeast (attack, attackRange), atLeast (decay, decayRange), clampTo (sustain, sustainRange), atLeast (release, releaseRange) };
}

// The second modulo handles negative notes, for which % gives a negative remainder: -1 becomes -1,
// then 11, and stays 11, while 60 becomes 0, then 12, then 0 again.
inline int pitchClass (int note) noexcept { return ((note % 12) + 12) % 12; }

// Equal temperament around note 69 at 440 Hz: note 81 gives 880 Hz and note 57 gives 220 Hz.
inline float noteToHz (int note) noexcept { return 440.0f * std::exp2 ((float) (note - 69) / 12.0f); }
} // namespace

// Each list becomes a 12-bit mask, so order, octave and duplicates do not matter. {60, 64, 67} and
// {52, 55, 72} both set bits 0, 4 and 7, which is 145, and count as the same chord. Two empty
// lists are equal too.
bool samePitchClassSet (const std::vector<int>& a, const std::vector<int>& b)
{
    unsigned maskA = 0, maskB = 0;
    for (int n : a)
        maskA |= 1u << pitchClass (n);
    for (int n : b)
        maskB |= 1u << pitchClass (n);
    return maskA == maskB;
}

SynthCore::SynthCore()
{
    // A working rate until prepare brings the real one.
    engine.setSampleRate (44100.0f);
    fxChain.setOrder (nullptr, 0); // the rack holds units once a sound's effect order is applied
    fxChain.prepare (44100.0f);

    // The posts below hand the engine the initial values of this object's own copies, so that both
    // sides start from the same sound before any setter has run.
    engine.postAmpEnvelope (ampAttack, ampDecay, ampSustain, ampRelease);
    engine.postSetting (setting_slots::filterType, filterType);
    engine.postSetting (setting_slots::filterStyle, filterStyle);
    engine.postSetting (setting_slots::filterCutoff, filterCutoff);
    engine.postSetting (setting_slots::filterResonance, filterResonance);
    engine.postSetting (setting_slots::filterMix, filterMix);
    engine.postSetting (setting_slots::distortionStyle, distortionStyle);
    engine.postSetting (setting_slots::distortionDrive, distortionDrive);
    engine.postSetting (setting_slots::distortionMix, distortionMix);
    engine.postSetting (setting_slots::distortionLevel, distortionLevel);
    engine.postSetting (setting_slots::distortionEnabled, distortionEnabled);
    engine.postInsertOrder (insertOrder.slots[0], insertOrder.slots[1], insertOrder.slots[2]);
    // The limit follows from limitPolyphony and rootBass together, so it is computed rather than
    // posted from a single copy.
    writeVoiceLimit();
    engine.postSetting (setting_slots::quality, 0);
    for (uint8_t i = 0; i < 2; ++i)
        engine.postOscillator (i, oscWave[i], oscFoot[i], oscLevel[i], oscShape[i]);
    engine.postSetting (setting_slots::osc2Detune, osc2Detune);
    for (uint8_t i = 0; i < 2; ++i)
    {
        const LfoSettings l = lfo[i].load();
        engine.postLfo (i, l.wave, l.rate, l.sync, l.division, l.enabled ? l.depth : 0.0f, l.phase, l.retrigger, l.fade);
    }
}

SynthCore::~SynthCore() = default;

// No output devices are offered here: the list is empty and selecting one fails. The current index
// is still 0, so callers must not use it to look into the list.
juce::StringArray SynthCore::getOutputDeviceNames() { return {}; }
void SynthCore::rescanOutputDevices() {}
int SynthCore::getCurrentOutputIndex() { return 0; }
bool SynthCore::selectOutputDevice (int) { return false; }
void SynthCore::applyQuality() {}

// ---------------------------------------------------------------------------------------------
// Audio thread

void SynthCore::prepare (float newSampleRate) noexcept
{
    if (! (std::isfinite (newSampleRate) && newSampleRate > 0.0f))
        return; // a broken rate would silence or destabilise every stage; keep the current one
    // Only a real change of rate resets the engine, so a repeated prepare at the same rate does
    // not. The rack is prepared again either way.
    if (newSampleRate != sampleRate)
        engine.reset();
    sampleRate = newSampleRate;
    engine.setSampleRate (newSampleRate);
    fxChain.prepare (newSampleRate);
}

void SynthCore::render (float** channels, int numChannels, int numSamples) noexcept
{
    // Decaying filters and echoes drift into denormal numbers, which are slow on many processors.
    // They are flushed to zero until this object leaves scope.
    const juce::ScopedNoDenormals noDenormals;
    if (channels == nullptr || numChannels <= 0 || numSamples <= 0)
        return;
    // Clears all channels, not just the two that receive sound, so a third or later channel comes
    // out silent instead of holding old memory.
    for (int c = 0; c < numChannels; ++c)
        if (channels[c] != nullptr)
            std::fill (channels[c], channels[c] + numSamples, 0.0f);
    if (channels[0] == nullptr)
        return;

    if (blockStart != nullptr)
    {
        engine.drainCommands(); // what the message thread posted comes first
        blockStart->startBlock();
    }

    // Recomputed for each block from the volume and mute atomics, so the block uses their current
    // values whichever setter wrote the engine's level last.
    writeMasterLevel();
    float* left = channels[0];
    // A missing second channel, whether not counted or null, turns the block into mono, and right
    // stays null from here on.
    float* right = numChannels >= 2 ? channels[1] : nullptr;
    const int used = right != nullptr ? 2 : 1;

    // A sequencer takes the place of the plain engine call: it receives the engine and renders
    // through it, so exactly one of the two branches fills the block.
    if (sequencer != nullptr)
        sequencer->render (engine, channels, used, numSamples, (double) sampleRate);
    else
        engine.render (channels, used, numSamples);

    // Belongs between the engine and the rack: any earlier and the reverb would miss what the
    // engine left here while rendering this block, any later and the rack would already have run.
    fxChain.reverb->setModulation (engine.reverbModulation[0], engine.reverbModulation[1]);

    // The position counts samples without being reduced to the ring's size; the mask does that for
    // each access. This needs scopeSize to be a power of two, which also keeps the slots
    // continuous when the 32-bit counter overflows.
    const uint32_t start = scopeWritePos.load (std::memory_order_relaxed);
    // In mono the right scope repeats the left one, so a reader gets two usable channels.
    const float* scopeRight = right != nullptr ? right : left;
    for (int i = 0; i < numSamples; ++i)
    {
        const uint32_t k = (start + (uint32_t) i) & (scopeSize - 1);
        scopePreLeft[k].store (left[i], std::memory_order_relaxed);
        scopePreRight[k].store (scopeRight[i], std::memory_order_relaxed);
    }

    // Works in place on left and right, which is why the copy for the scope before the rack has to
    // be taken above.
    fxChain.process (left, right, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        // Starts from the same position as the first copy, so both rings hold the same moment in
        // the same slot.
        const uint32_t k = (start + (uint32_t) i) & (scopeSize - 1);
        scopePostLeft[k].store (left[i], std::memory_order_relaxed);
        scopePostRight[k].store (scopeRight[i], std::memory_order_relaxed);
    }
    // Moves on once, after both rings hold the block. With relaxed order a reader may still meet
    // some samples of a neighbouring block.
    scopeWritePos.store (start + (uint32_t) numSamples, std::memory_order_relaxed);

    // The rack runs after the soft clip and can go well over full scale; the scope above shows
    // by how much, what leaves here never does.
    for (int i = 0; i < numSamples; ++i)
        left[i] = limitOutputSample (left[i]);
    if (right != nullptr)
        for (int i = 0; i < numSamples; ++i)
            right[i] = limitOutputSample (right[i]);
}

// Up to the knee a sample passes unchanged; above it, tanh squeezes the excess into the remaining
// width. The slope is 1 at the knee, so the curve has no corner there. An input of 1.0 lies one
// width above the knee and gives 0.891 + 0.109 * tanh (1), about 0.974. An infinite input gives
// full scale with its sign.
float SynthCore::limitOutputSample (float x) noexcept
{
    constexpr float knee = 0.8912509f;   // -1 dBFS
    constexpr float width = 1.0f - knee; // exact: knee + width is 1, and nothing above it comes out
    const float a = std::fabs (x);
    if (a <= knee)
        return x;
    // NaN also fails the comparison with the knee, and tanh would pass it on to the output, so it
    // becomes silence here.
    if (std::isnan (a))
        return 0.0f;
    return std::copysign (knee + width * std::tanh ((a - knee) / width), x);
}

// Copies the newest samples, oldest first. A null left or right is skipped. A negative count reads
// nothing, and a count above scopeSize fills only the first scopeSize entries, so the caller's
// remaining entries stay as they were.
void SynthCore::readScope (float* left, float* right, int count, bool preFx) const noexcept
{
    const int n = std::clamp (count, 0, scopeSize);
    const uint32_t end = scopeWritePos.load (std::memory_order_relaxed);
    const auto& l = preFx ? scopePreLeft : scopePostLeft;
    const auto& r = preFx ? scopePreRight : scopePostRight;
    for (int i = 0; i < n; ++i)
    {
        // The subtraction may wrap below zero, and the mask makes that harmless. In a ring of 8
        // with end 2 and n 4, 2 - 4 wraps to 4294967294, and the slots read are 6, 7, 0 and 1.
        const uint32_t k = (end - (uint32_t) n + (uint32_t) i) & (scopeSize - 1);
        if (left != nullptr)
            left[i] = l[k].load (std::memory_order_relaxed);
        if (right != nullptr)
            right[i] = r[k].load (std::memory_order_relaxed);
    }
}

// ---------------------------------------------------------------------------------------------
// Notes

void SynthCore::playChord (const std::vector<int>& notes, const std::vector<float>& velocities, const std::vector<int>& chordNotes,
                           bool legatoNow, bool newPress)
{
    if (notes.empty())
        return;

    // Toggle: pressing the chord that sounds again stops it.
    if (playbackMode.load (std::memory_order_relaxed) == 0 && ! legatoNow && newPress && ! heldChord.empty() && samePitchClassSet (chordNotes, heldChord))
    {
        // Forgetting the chord along with the release makes the next press of it start the chord
        // again rather than stop it once more.
        engine.postReleaseAll();
        heldChord.clear();
        return;
    }

    std::vector<float> hz (notes.size());
    for (size_t i = 0; i < notes.size(); ++i)
        hz[i] = noteToHz (notes[i]);

    // Serves only the callback. The first note is the reference, measured against middle C (note
    // 60, 261.63 Hz): with a cutoff of 1000 Hz, a chord starting on note 72 at 523.25 Hz reports
    // about 2000 Hz.
    const float trackedCutoff = keyTrack ? hz[0] * filterCutoff / 261.63f : filterCutoff;
    engine.postSetting (setting_slots::filterCutoff, filterCutoff); // the voices apply key tracking themselves
    if (onCutoffChanged)
        onCutoffChanged (trackedCutoff);

    // The shortest of the three wins, so neither array is read past its end: notes without a
    // velocity, or beyond the engine's maximum, are left out.
    const int count = (int) std::min ({ hz.size(), velocities.size(), (size_t) SynthEngine::maxChordNotes });
    engine.postChordOn (hz.data(), velocities.data(), count, playbackMode.load (std::memory_order_relaxed), legatoNow, newPress);
    // Follows the first note in the caller's order, which need not be the lowest.
    if (subOscillator.load (std::memory_order_relaxed))
        engine.postSubOscillator (true, hz[0]);
    // Stores chordNotes rather than notes, since that is what the Toggle test compares on the next
    // press.
    heldChord = chordNotes;
}

// ---------------------------------------------------------------------------------------------
// Setters

void SynthCore::setPlaybackMode (uint8_t mode) noexcept
{
    // Changing the mode ends whatever sounds. The held chord is forgotten with it; otherwise the
    // first press of that chord in Toggle mode would count as a stop.
    playbackMode.store (mode, std::memory_order_relaxed);
    engine.postReleaseAll();
    heldChord.clear();
}

void SynthCore::setPortamento (bool on) noexcept
{
    portamento = on;
    engine.postSetting (setting_slots::portamento, on);
}

// The copy is limited first and then posted, so the engine never receives a value that differs
// from glideTimeMs.
void SynthCore::setGlideTime (float ms) noexcept
{
    if (! finite (ms))
        return;
    glideTimeMs = clampTo (ms, glideTimeRange);
    engine.postSetting (setting_slots::glideTime, glideTimeMs);
}

void SynthCore::setGlideProportional (bool on) noexcept
{
    glideProportional = on;
    engine.postSetting (setting_slots::glideProportional, on);
}

void SynthCore::setOscWave (uint8_t osc, uint8_t wave) noexcept
{
    // The copies hold two oscillators, so a higher index is ignored. The wave itself is passed on
    // unchecked.
    if (osc >= 2)
        return;
    oscWave[osc] = wave;
    engine.postSetting (setting_slots::oscWave (osc), wave);
}

void SynthCore::setOscFoot (uint8_t osc, uint8_t foot) noexcept
{
    if (osc >= 2)
        return;
    oscFoot[osc] = foot;
    engine.postSetting (setting_slots::oscFoot (osc), foot);
}

void SynthCore::setOscLevel (uint8_t osc, float level) noexcept
{
    if (osc >= 2 || ! finite (level))
        return;
    oscLevel[osc] = clampTo (level, levelRange);
    engine.postSetting (setting_slots::oscLevel (osc), oscLevel[osc]);
}

void SynthCore::setOscShape (uint8_t osc, float shape) noexcept
{
    if (osc >= 2 || ! finite (shape))
        return;
    oscShape[osc] = clampTo (shape, shapeRange);
    engine.postSetting (setting_slots::oscShape (osc), oscShape[osc]);
}

void SynthCore::setOsc2Detune (float cents) noexcept
{
    if (! finite (cents))
        return;
    osc2Detune = clampTo (cents, detuneRange);
    engine.postSetting (setting_slots::osc2Detune, osc2Detune);
}

void SynthCore::setSlop (float cents) noexcept
{
    if (! finite (cents))
        return;
    slop = clampTo (cents, slopRange);
    engine.postSetting (setting_slots::slop, slop);
}

// The four values stand or fall together: one NaN rejects the whole call, so no mix of old and new
// times arises.
void SynthCore::setAmpEnvelope (float attack, float decay, float sustain, float release) noexcept
{
    if (! finite (attack, decay, sustain, release))
        return;
    const auto e = limitEnvelope (attack, decay, sustain, release);
    ampAttack = e.attack;
    ampDecay = e.decay;
    ampSustain = e.sustain;
    ampRelease = e.release;
    engine.postAmpEnvelope (ampAttack, ampDecay, ampSustain, ampRelease);
}

// Limits the values like setAmpEnvelope but keeps no copy here; they go straight to the engine,
// and dest is passed on unchecked.
void SynthCore::setEnvelope (uint8_t dest, float attack, float decay, float sustain, float release) noexcept
{
    if (! finite (attack, decay, sustain, release))
        return;
    const auto e = limitEnvelope (attack, decay, sustain, release);
    engine.postEnvelope (dest, e.attack, e.decay, e.sustain, e.release);
}

void SynthCore::setEnvelopeDepth (uint8_t dest, float depth) noexcept
{
    if (finite (depth))
        engine.postEnvelopeDepth (dest, clampTo (depth, depthRange));
}

void SynthCore::setEnvelopeInvert (uint8_t dest, bool invert) noexcept { engine.postEnvelopeInvert (dest, invert); }

void SynthCore::setLfoRoute (uint8_t lfoIndex, uint8_t dest, bool on) noexcept
{
    // Destinations count from 1, so 0 is rejected. The mask array is indexed by dest itself and
    // therefore needs modDestinationCount + 1 entries.
    if (lfoIndex >= 2 || dest < 1 || dest > modDestinationCount)
        return;
    const auto bit = (uint8_t) (1u << lfoIndex);
    // One bit per LFO: with LFO 0 routed the mask is 1, adding LFO 1 makes it 3, and removing LFO
    // 0 then leaves 2.
    lfoRouteMask[dest] = on ? (uint8_t) (lfoRouteMask[dest] | bit) : (uint8_t) (lfoRouteMask[dest] & ~bit);
    engine.postLfoRoute (lfoIndex, dest, on);
}

void SynthCore::setSubOscillator (bool on) noexcept
{
    subOscillator.store (on, std::memory_order_relaxed);
    if (! on)
        engine.postSubOscillator (false, 0.0f); // switching on waits for the next chord
}

// With the limit on, four voices sound, or five when a root bass needs one of its own; with it
// off, all of the engine's voices are available.
void SynthCore::writeVoiceLimit() noexcept { engine.setMaxVoices (limitPolyphony ? 4 + (rootBass ? 1 : 0) : SynthEngine::voiceCount); }

void SynthCore::setLimitPolyphony (bool on) noexcept
{
    limitPolyphony.store (on, std::memory_order_relaxed);
    writeVoiceLimit();
}

void SynthCore::setRootBass (bool on) noexcept
{
    rootBass.store (on, std::memory_order_relaxed);
    // Without the limit the voice count does not depend on the root bass. The stored flag takes
    // effect when setLimitPolyphony next computes the count.
    if (limitPolyphony)
        writeVoiceLimit();
}

void SynthCore::setTempo (float bpm) noexcept
{
    if (! finite (bpm))
        return;
    // Zero or a negative tempo counts as 120 everywhere. A positive one is limited to 20 to 400
    // only in this object's copy, while the engine and rack get it as it came: 500 is kept as 400
    // but plays as 500.
    const bool usable = bpm > 0.0f;
    tempo.store (usable ? clampValue (bpm, 20.0f, 400.0f) : 120.0f, std::memory_order_relaxed);
    const float engineTempo = usable ? bpm : 120.0f;
    engine.tempo.store (engineTempo, std::memory_order_relaxed);
    fxChain.setTempo (engineTempo);
}

// Muting replaces the level without touching volume, so unmuting brings the old level back.
void SynthCore::writeMasterLevel() noexcept
{
    const float level = muted.load (std::memory_order_relaxed) ? 0.0f : volume.load (std::memory_order_relaxed);
    engine.masterLevel.store (clampValue (level, 0.0f, 1.0f), std::memory_order_relaxed);
}

void SynthCore::setVolume (float level) noexcept
{
    if (! finite (level))
        return;
    volume.store (clampTo (level, volumeRange), std::memory_order_relaxed);
    writeMasterLevel();
}

void SynthCore::setMuted (bool on) noexcept
{
    muted.store (on, std::memory_order_relaxed);
    writeMasterLevel();
}

void SynthCore::setFilterType (uint8_t type) noexcept
{
    filterType = type;
    engine.postSetting (setting_slots::filterType, type);
}

void SynthCore::setFilterStyle (uint8_t style) noexcept
{
    filterStyle = style;
    engine.postSetting (setting_slots::filterStyle, style);
}

// Only non-finite values are turned away. No range is applied here, nor in the resonance, mix and
// distortion setters below.
void SynthCore::setFilterCutoff (float hz) noexcept
{
    if (! finite (hz))
        return;
    filterCutoff = hz;
    engine.postSetting (setting_slots::filterCutoff, hz);
}

void SynthCore::setFilterResonance (float resonance) noexcept
{
    if (! finite (resonance))
        return;
    filterResonance = resonance;
    engine.postSetting (setting_slots::filterResonance, resonance);
}

void SynthCore::setFilterMix (float mix) noexcept
{
    if (! finite (mix))
        return;
    filterMix = mix;
    engine.postSetting (setting_slots::filterMix, mix);
}

void SynthCore::setFilterEnabled (bool on) noexcept
{
    filterEnabled = on;
    engine.postSetting (setting_slots::filterEnabled, on);
}

void SynthCore::setKeyTrack (bool on) noexcept
{
    keyTrack = on;
    engine.postSetting (setting_slots::keyTrack, on);
}

void SynthCore::setDistortionStyle (uint8_t style) noexcept
{
    distortionStyle = style;
    engine.postSetting (setting_slots::distortionStyle, style);
}

void SynthCore::setDistortionDrive (float drive) noexcept
{
    if (! finite (drive))
        return;
    distortionDrive = drive;
    engine.postSetting (setting_slots::distortionDrive, drive);
}

void SynthCore::setDistortionMix (float mix) noexcept
{
    if (! finite (mix))
        return;
    distortionMix = mix;
    engine.postSetting (setting_slots::distortionMix, mix);
}

void SynthCore::setDistortionLevel (float level) noexcept
{
    if (! finite (level))
        return;
    distortionLevel = level;
    engine.postSetting (setting_slots::distortionLevel, level);
}

void SynthCore::setDistortionEnabled (bool on) noexcept
{
    distortionEnabled = on;
    engine.postSetting (setting_slots::distortionEnabled, on);
}

void SynthCore::setInsertOrder (uint8_t a, uint8_t b, uint8_t c) noexcept
{
    const uint8_t order[3] = { a, b, c };
    // A rejected order leaves both the copy and the engine as they were.
    if (! SynthEngine::isValidInsertOrder (order))
        return;
    int filterAt = 0, distortionAt = 0;
    for (int i = 0; i < 3; ++i)
    {
        insertOrder.slots[i] = order[i];
        if (order[i] == 0)
            filterAt = i;
        else if (order[i] == 1)
            distortionAt = i;
    }
    // Slot value 0 is the filter and 1 the distortion. The flag is derived here so that it cannot
    // contradict the order: 2, 1, 0 puts the distortion at 1 and the filter at 2, giving false.
    filterFirst = filterAt < distortionAt;
    engine.postInsertOrder (a, b, c);
}

// ---------------------------------------------------------------------------------------------
// The plug-in's members

LfoSettings SynthCore::LfoMirror::load() const noexcept
{
    constexpr auto r = std::memory_order_relaxed;
    // The values must stay in the order in which LfoSettings declares its members. Each is atomic
    // alone, so a load during a store can pair a new rate with an old depth.
    return { enabled.load (r), wave.load (r), rate.load (r), sync.load (r), division.load (r),
             depth.load (r), phase.load (r), retrigger.load (r), fade.load (r) };
}

void SynthCore::LfoMirror::store (const LfoSettings& s) noexcept
{
    constexpr auto r = std::memory_order_relaxed;
    enabled.store (s.enabled, r);
    wave.store (s.wave, r);
    rate.store (s.rate, r);
    sync.store (s.sync, r);
    division.store (s.division, r);
    depth.store (s.depth, r);
    phase.store (s.phase, r);
    retrigger.store (s.retrigger, r);
    fade.store (s.fade, r);
}

// Changes the settings in place. On false nothing has been changed and the caller must drop them.
// Wave and division are not checked.
bool SynthCore::limitLfo (LfoSettings& s) const noexcept
{
    if (! finite (s.rate, s.depth, s.phase, s.fade))
        return false;
    s.rate = clampTo (s.rate, lfoRateRange);
    s.depth = clampTo (s.depth, lfoDepthRange);
    s.phase = clampTo (s.phase, lfoPhaseRange);
    s.fade = clampTo (s.fade, lfoFadeRange);
    return true;
}

namespace
{
// The command has no field for enabled, so an LFO that is off is sent with depth 0. The stored
// copy keeps the real depth, which returns when the LFO is switched on again.
SynthCommand lfoCommand (int index, const LfoSettings& s) noexcept
{
    return SynthEngine::makeLfo ((uint8_t) index, s.wave, s.rate, s.sync, s.division, s.enabled ? s.depth : 0.0f, s.phase,
                                 s.retrigger, s.fade);
}
} // namespace

void SynthCore::setLfo (int lfoIndex, LfoSettings settings) noexcept
{
    if ((lfoIndex != 0 && lfoIndex != 1) || ! limitLfo (settings))
        return;
    lfo[lfoIndex].store (settings);
    engine.pushCommand (lfoCommand (lfoIndex, settings));
}

// Same limits and copy as setLfo, but the engine executes the command at once instead of queueing
// it, so this belongs on the thread that renders.
void SynthCore::applyLfoNow (int lfoIndex, LfoSettings settings) noexcept
{
    if ((lfoIndex != 0 && lfoIndex != 1) || ! limitLfo (settings))
        return;
    lfo[lfoIndex].store (settings);
    engine.processCommand (lfoCommand (lfoIndex, settings));
}

void SynthCore::setQuality (int newQuality) noexcept
{
    // Narrowed before the comparison, so the test sees what would be stored: 256 becomes 0 and
    // changes nothing if the quality is already 0.
    const auto q = (uint8_t) newQuality;
    if (q == quality)
        return;
    quality = q;
    engine.postSetting (setting_slots::quality, q);
    applyQuality();
}

void SynthCore::setFilterFirst (bool on) noexcept
{
    filterFirst = on;
    int filterAt = 0, distortionAt = 0;
    for (int i = 0; i < 3; ++i)
    {
        if (insertOrder.slots[i] == 0)
            filterAt = i;
        else if (insertOrder.slots[i] == 1)
            distortionAt = i;
    }
    // Swaps only these two and leaves the third insert in its slot: 0, 2, 1 with on false becomes
    // 1, 2, 0. If they already stand as asked, nothing moves.
    if ((filterAt < distortionAt) != on)
        std::swap (insertOrder.slots[filterAt], insertOrder.slots[distortionAt]);
    engine.postSetting (setting_slots::filterFirst, on);
}

// A single note replaces the chord, so the held chord is forgotten. The result is for display and
// is not posted: a cutoff of 2000 Hz at note 48 shows about 1000 Hz.
void SynthCore::updateKeyTrackedCutoff (int note) noexcept
{
    clearHeldChord();
    displayedCutoff = keyTrack ? filterCutoff * noteToHz (note) / 261.63f : filterCutoff;
    if (onCutoffChanged)
        onCutoffChanged (displayedCutoff);
}

// Goes straight to the engine and uses a fixed array, so it allocates nothing here. Notes beyond
// the maximum are cut off, and velocities must hold as many entries as are used. Unlike playChord,
// it neither reads nor updates heldChord and does not call onCutoffChanged.
void SynthCore::playChordNow (const int* notes, const float* velocities, int count, bool legatoNow, bool newPress) noexcept
{
    if (notes == nullptr || velocities == nullptr || count <= 0)
        return;
    const int n = std::min (count, SynthEngine::maxChordNotes);
    float hz[SynthEngine::maxChordNotes];
    for (int i = 0; i < n; ++i)
        hz[i] = noteToHz (notes[i]);
    engine.playChordNow (hz, velocities, n, playbackMode.load (std::memory_order_relaxed), legatoNow, newPress);
    if (subOscillator.load (std::memory_order_relaxed))
        engine.setSubOscillatorNow (true, hz[0]);
}

void SynthCore::setPlaybackModeNow (uint8_t mode) noexcept
{
    playbackMode.store (mode, std::memory_order_relaxed);
    engine.processCommand (SynthEngine::makeReleaseAll());
}

// As in setSubOscillator, switching on only stores the flag, which the next chord reads; switching
// off acts at once.
void SynthCore::setSubOscillatorNow (bool on) noexcept
{
    subOscillator.store (on, std::memory_order_relaxed);
    if (! on)
        engine.processCommand (SynthEngine::makeSubOscillator (false, 0.0f));
}
} // namespace qel_chords

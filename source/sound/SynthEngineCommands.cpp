// The command ring's two sides: the post operations (message thread) and the drain that
// applies each command on the audio thread.
#include "SynthEngine.h"

#include "EngineMath.h"

namespace qel_chords
{
namespace
{
// Negative amounts survive, so -0.25 stays as it is while 1.7 becomes 1. finiteOr goes first
// because clamping needs a real number to compare.
inline float clampUnit (float x) noexcept { return clampf (finiteOr (x, 0.0f), -1.0f, 1.0f); }
} // namespace

// Voices and settings are changed here without a lock, so this belongs on the thread that renders
// them. The order of the commands matters: startChord sets the sub voice's hold for the sub
// command that follows it.
void SynthEngine::drainCommands() noexcept
{
    commands.drain ([this] (const SynthCommand& c) { processCommand (c); });
}

// The opcode alone tells which payload member is valid. A case must read the same member that the
// matching make or post method filled, so the two have to be changed together.
void SynthEngine::processCommand (const SynthCommand& c) noexcept
{
    const SynthCommand::Payload& p = c.payload;
    switch (c.opcode)
    {
        case opChordOn:
            startChord (p.chordOn);
            break;
        case opReleaseAll:
            releaseAllNow();
            break;
        // Stops after the first sounding voice within 1 Hz. If two voices play the same pitch, two
        // commands are needed to release both.
        case opReleaseNear:
            for (auto& v : voices)
                if (v.isSounding() && std::fabs (v.getPitch() - p.real.value) <= 1.0f)
                {
                    v.release();
                    break;
                }
            break;
        // Index 0 is the first oscillator. The sub voice is included so that its timbre keeps
        // following it.
        case opAllOsc1Wave:
            for (auto& v : voices)
                v.setWave (0, p.byte.value);
            subVoice.setWave (0, p.byte.value);
            break;
        case opQuality:
            applyQuality (p.byte.value);
            break;
        case opSampleRate:
            setSampleRate (p.real.value);
            break;
        case opAllOsc1Shape:
            for (auto& v : voices)
                v.setShape (0, p.real.value);
            subVoice.setShape (0, p.real.value);
            break;
        case opPortamento:
            setPortamento (p.flag.value);
            break;
        case opGlideTime:
            for (auto& v : voices)
                v.setGlideTime (p.real.value);
            break;
        case opGlideProportional:
            for (auto& v : voices)
                v.setGlideProportional (p.flag.value);
            subVoice.setGlideProportional (p.flag.value);
            break;
        case opSubOscillator:
            applySubOscillator (p.subOscillator.on, p.subOscillator.hz);
            break;
        // The dest field of the shared envelope payload is ignored here, unlike in opEnvelope just
        // below.
        case opAmpEnvelope:
            setAmpEnvelope (p.envelope.attack, p.envelope.decay, p.envelope.sustain, p.envelope.release);
            break;
        case opEnvelope:
            setEnvelope (p.envelope.dest, p.envelope.attack, p.envelope.decay, p.envelope.sustain, p.envelope.release);
            break;
        case opEnvelopeDepth:
            setEnvelopeDepth (p.envelopeDepth.dest, p.envelopeDepth.depth);
            break;
        case opEnvelopeInvert:
            setEnvelopeInvert (p.envelopeInvert.dest, p.envelopeInvert.invert);
            break;
        case opSlop:
            for (auto& v : voices)
                v.setSlop (p.real.value);
            subVoice.setSlop (p.real.value);
            break;
        // The mask travels along with the values, and setFilter applies just the fields whose bits
        // are set. The remaining values in the payload have no effect.
        case opFilter:
            setFilter (p.filter.type, p.filter.style, p.filter.cutoff, p.filter.resonance, p.filter.mix, p.filter.mask);
            break;
        case opFilterEnabled:
            setFilterEnabled (p.flag.value);
            break;
        case opKeyTrack:
            for (auto& v : voices)
                v.keyTrack = p.flag.value ? 1 : 0;
            subVoice.keyTrack = p.flag.value ? 1 : 0;
            break;
        case opDistortion:
            setDistortion (p.distortion.style, p.distortion.drive, p.distortion.mix, p.distortion.level, p.distortion.flags);
            break;
        case opFilterFirst:
            setFilterFirst (p.flag.value);
            break;
        case opOscillator:
        {
            const OscillatorPayload& o = p.oscillator;
            // There are two oscillators, 0 and 1. A larger index is dropped before it can reach
            // the voice setters.
            if (o.index > 1)
                break;
            // Mask bits 1, 2, 4 and 8 select wave, foot, level and shape, so a mask of 9 changes
            // wave and shape and leaves the rest. With all set to false, foot and level are held
            // back even if their bits are set.
            auto apply = [&o] (SynthVoice& v, bool all) {
                if (o.mask & 1)
                    v.setWave (o.index, o.wave);
                if ((o.mask & 2) && all)
                    v.setFoot (o.index, o.foot);
                if ((o.mask & 4) && all)
                    v.setLevel (o.index, o.level);
                if (o.mask & 8)
                    v.setShape (o.index, o.shape);
            };
            for (auto& v : voices)
                apply (v, true);
            if (o.index == 0)
                apply (subVoice, false); // the sub voice follows oscillator 1's wave and shape only
            break;
        }
        case opOsc2Detune:
            for (auto& v : voices)
                v.setOsc2Detune (p.real.value);
            break;
        case opLfo:
            setLfo (p.lfo.lfo, p.lfo.wave, p.lfo.rate, p.lfo.sync, p.lfo.division, p.lfo.depth, p.lfo.phase, p.lfo.retrigger, p.lfo.fade);
            break;
        case opLfoRoute:
            setLfoRouteAmount (p.lfoRoute.lfo, p.lfoRoute.dest, p.lfoRoute.amount);
            break;
        case opNoteOn:
            startNote (p.noteOn.hz, p.noteOn.velocity, p.noteOn.pan, -1, 0.0f);
            break;
        // Every reverb setting is written each time. There is no mask, so a sender that wants to
        // change one value must supply the current values of the others too.
        case opEngineReverb:
            engineReverb.setEnabled (p.reverb.enabled);
            engineReverb.setMix (p.reverb.mix);
            engineReverb.setDecay (p.reverb.decay);
            engineReverb.setSize (p.reverb.size);
            engineReverb.setPreDelay (p.reverb.preDelay);
            engineReverb.setDamping (p.reverb.damping);
            engineReverb.setLowCut (p.reverb.lowCut);
            break;
        // setInsertOrder checks the order again, so a command that did not come through
        // postInsertOrder is held to the same rule.
        case opSetInsertOrder:
            setInsertOrder (p.insertOrder.order);
            break;
        case opSetMacroSource:
            setMacroSource (p.macroSource.source, p.macroSource.attack, p.macroSource.decay, p.macroSource.sustain,
                            p.macroSource.release, p.macroSource.depth);
            break;
        case opSetMacroRoute:
            setMacroRoute (p.macroRoute.dest, p.macroRoute.mode, p.macroRoute.amount);
            break;
        case opSetMacroAmount:
            setMacroAmount (p.macroAmount.source, p.macroAmount.dest, p.macroAmount.amount);
            break;
        default:
            break; // unknown opcodes are ignored
    }
}

// ---------------------------------------------------------------------------------------------
// Commands

namespace
{
// For opcodes whose case reads payload.real, such as opReleaseNear and opSampleRate. Another
// opcode would find its own payload member unfilled.
SynthCommand realCommand (SynthOpcode op, float value) noexcept
{
    SynthCommand c (op);
    c.payload.real.value = value;
    return c;
}

// The counterpart for opcodes that read payload.byte, such as opAllOsc1Wave.
SynthCommand byteCommand (SynthOpcode op, uint8_t value) noexcept
{
    SynthCommand c (op);
    c.payload.byte.value = value;
    return c;
}
} // namespace

// The make methods build a command without queuing it; the post methods below pass the result to
// pushCommand.
SynthCommand SynthEngine::makeReleaseAll() noexcept { return SynthCommand (opReleaseAll); }

SynthCommand SynthEngine::makeSubOscillator (bool on, float hz) noexcept
{
    SynthCommand c (opSubOscillator);
    // The braces fill the payload by position, so reordering the struct's fields would silently
    // swap values of compatible types. The pitch is the note's own; applySubOscillator halves it
    // when the command is applied.
    c.payload.subOscillator = { on, hz };
    return c;
}

SynthCommand SynthEngine::makeAmpEnvelope (float attack, float decay, float sustain, float release) noexcept
{
    SynthCommand c (opAmpEnvelope);
    // The leading 0 fills the unused dest field, which keeps the four times and levels in their
    // right positions.
    c.payload.envelope = { 0, attack, decay, sustain, release };
    return c;
}

// Phase stays in degrees and fade in seconds; nothing is converted or limited before setLfo
// receives the values.
SynthCommand SynthEngine::makeLfo (uint8_t lfo, uint8_t wave, float rate, bool sync, uint8_t division, float depth, float phaseDegrees,
                                   bool retrigger, float fadeSeconds) noexcept
{
    SynthCommand c (opLfo);
    c.payload.lfo = { lfo, wave, rate, sync, division, depth, phaseDegrees, retrigger, fadeSeconds };
    return c;
}

// ---------------------------------------------------------------------------------------------
// Posting

void SynthEngine::postChordOn (const float* hz, const float* velocities, int count, uint8_t mode, bool legato, bool newPress) noexcept
{
    // The notes are copied into the command, so the caller's arrays need not outlive this call.
    SynthCommand c (opChordOn);
    ChordOnPayload& chord = c.payload.chordOn;
    // Null arrays or a negative count give an empty chord that is still queued, which lets the
    // chord logic release what is sounding. Notes beyond maxChordNotes are dropped from the end.
    chord.count = (hz == nullptr || velocities == nullptr || count < 0) ? 0 : (count > maxChordNotes ? maxChordNotes : count);
    for (int j = 0; j < chord.count; ++j)
    {
        chord.hz[j] = hz[j];
        chord.velocity[j] = velocities[j];
    }
    chord.mode = mode;
    chord.legato = legato;
    chord.newPress = newPress;
    pushCommand (c);
}

void SynthEngine::postReleaseAll() noexcept { pushCommand (makeReleaseAll()); }
void SynthEngine::postReleaseNear (float hz) noexcept { pushCommand (realCommand (opReleaseNear, hz)); }
void SynthEngine::postAllOsc1Wave (uint8_t wave) noexcept { pushCommand (byteCommand (opAllOsc1Wave, wave)); }
void SynthEngine::postSampleRate (float rate) noexcept { pushCommand (realCommand (opSampleRate, rate)); }
void SynthEngine::postAllOsc1Shape (float shape) noexcept { pushCommand (realCommand (opAllOsc1Shape, shape)); }
// Post this right after postChordOn. The chord releases or re-holds the sub voice in One Shot, so
// a sub started before it would be cut off.
void SynthEngine::postSubOscillator (bool on, float hz) noexcept { pushCommand (makeSubOscillator (on, hz)); }

void SynthEngine::postAmpEnvelope (float attack, float decay, float sustain, float release) noexcept
{
    pushCommand (makeAmpEnvelope (attack, decay, sustain, release));
}

// Unlike postAmpEnvelope this names a destination, and the depth and inversion for it are sent by
// separate commands.
void SynthEngine::postEnvelope (uint8_t dest, float attack, float decay, float sustain, float release) noexcept
{
    SynthCommand c (opEnvelope);
    c.payload.envelope = { dest, attack, decay, sustain, release };
    pushCommand (c);
}

void SynthEngine::postEnvelopeDepth (uint8_t dest, float depth) noexcept
{
    SynthCommand c (opEnvelopeDepth);
    c.payload.envelopeDepth = { dest, depth };
    pushCommand (c);
}

void SynthEngine::postEnvelopeInvert (uint8_t dest, bool invert) noexcept
{
    SynthCommand c (opEnvelopeInvert);
    c.payload.envelopeInvert = { dest, invert };
    pushCommand (c);
}

void SynthEngine::postOscillator (uint8_t index, uint8_t wave, uint8_t foot, float level, float shape) noexcept
{
    SynthCommand c (opOscillator);
    // All four mask bits are set, giving 15, so this replaces the oscillator's complete settings.
    // For index 0 the sub voice takes over wave and shape as well.
    c.payload.oscillator = { index, wave, foot, level, shape, 1 | 2 | 4 | 8 };
    pushCommand (c);
}

void SynthEngine::postLfo (uint8_t lfo, uint8_t wave, float rate, bool sync, uint8_t division, float depth, float phaseDegrees,
                           bool retrigger, float fadeSeconds) noexcept
{
    pushCommand (makeLfo (lfo, wave, rate, sync, division, depth, phaseDegrees, retrigger, fadeSeconds));
}

// A plain switch expressed as an amount: on is a full positive 1 and off is 0, so turning a route
// on overwrites a finer amount set earlier.
void SynthEngine::postLfoRoute (uint8_t lfo, uint8_t dest, bool on) noexcept { postLfoRouteAmount (lfo, dest, on ? 1.0f : 0.0f); }

void SynthEngine::postLfoRouteAmount (uint8_t lfo, uint8_t dest, float amount) noexcept
{
    SynthCommand c (opLfoRoute);
    // The amount is limited before it enters the ring, so the audio thread receives a value
    // between -1 and 1.
    c.payload.lfoRoute = { lfo, dest, clampUnit (amount) };
    pushCommand (c);
}

// Starts a single note outside the chord logic, so the previous chord used for portamento is not
// updated by this command's handler.
void SynthEngine::postNoteOn (float hz, float velocity, float pan) noexcept
{
    SynthCommand c (opNoteOn);
    c.payload.noteOn = { hz, velocity, pan };
    pushCommand (c);
}

void SynthEngine::postReverbParams (bool enabled, float mix, float decay, float size, float preDelay, float damping, float lowCut) noexcept
{
    SynthCommand c (opEngineReverb);
    c.payload.reverb = { enabled, mix, decay, size, preDelay, damping, lowCut };
    pushCommand (c);
}

void SynthEngine::postInsertOrder (uint8_t a, uint8_t b, uint8_t c3) noexcept
{
    const uint8_t order[3] = { a, b, c3 };
    // A bad order is dropped here and takes no place in the ring. For example 2, 0, 1 is accepted,
    // while 0, 0, 1 is refused because 0 appears twice.
    if (! isValidInsertOrder (order))
        return;
    SynthCommand c (opSetInsertOrder);
    for (int i = 0; i < 3; ++i)
        c.payload.insertOrder.order[i] = order[i];
    pushCommand (c);
}

void SynthEngine::postMacroSource (int source, float attack, float decay, float sustain, float release, float depth) noexcept
{
    SynthCommand c (opSetMacroSource);
    // Depth is passed on unchanged, in contrast to the route amount in postMacroAmount, which is
    // limited to the range -1 to 1.
    c.payload.macroSource = { (int32_t) source, attack, decay, sustain, release, depth };
    pushCommand (c);
}

void SynthEngine::postMacroRoute (uint8_t dest, int mode, float amount) noexcept
{
    SynthCommand c (opSetMacroRoute);
    c.payload.macroRoute = { dest, (int32_t) mode, amount };
    pushCommand (c);
}

void SynthEngine::postMacroAmount (int source, uint8_t dest, float amount) noexcept
{
    SynthCommand c (opSetMacroAmount);
    c.payload.macroAmount = { (int32_t) source, dest, clampUnit (amount) };
    pushCommand (c);
}
} // namespace qel_chords

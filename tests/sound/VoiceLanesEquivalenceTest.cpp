// The voices rendered four at a time in SIMD lanes must sound as the scalar voice loop
// did: each row of the table renders one engine through the lanes and one through the
// scalar reference (ScalarVoiceReference), fed the same commands, and compares every
// sample of both channels: within 1e-5 of the reference's value, or closer than 1e-5
// (-100 dBFS) to it; the voices' state after every block; and that the lanes' render
// allocated nothing.
#include "AllocationCounter.h"
#include "ScalarVoiceReference.h"

#include "sound/SynthCore.h"
#include "sound/SynthVoiceLanes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace qel_chords;

namespace
{
using Action = std::function<void (SynthCore&)>;

// An action given to both cores before the first block that starts at or after its time. 0.06 s at
// 48 kHz is sample 2880; with blocks of 256 it takes effect at 3072. The list must be in ascending
// order of time, because runRow looks only at the next entry and stops at one that is not yet due.
struct Event
{
    double at; // seconds
    Action action;
};

struct Row
{
    // Also the name of the generated test, through rowName, so it has to stay unique within its
    // group after spaces and punctuation have become underscores.
    std::string name;
    Action setup;
    std::vector<Event> events;
    double seconds = 0.3;
    double rate = 48000.0;
    int block = 256;
    bool expectSound = true;
};

// Evenly spaced MIDI-like note numbers: chordOf (3) gives 43, 47 and 51.
std::vector<int> chordOf (int count, int lowest = 43, int spacing = 4)
{
    std::vector<int> notes;
    for (int j = 0; j < count; ++j)
        notes.push_back (lowest + spacing * j);
    return notes;
}

void play (SynthCore& c, const std::vector<int>& notes, bool legato = false, bool newPress = true)
{
    std::vector<float> velocities;
    // The velocities differ from note to note, so a voice that took over its neighbour's velocity
    // would change the sum. Sixteen notes reach 0.975 and stay below 1.
    for (size_t j = 0; j < notes.size(); ++j)
        velocities.push_back (0.6f + 0.025f * (float) j);
    c.playChord (notes, velocities, notes, legato, newPress);
}

Action chord (int count, int lowest = 43, int spacing = 4)
{
    // The numbers are captured by copy, since the action runs long after the function that built
    // the row has returned, and once for each core.
    return [=] (SynthCore& c) { play (c, chordOf (count, lowest, spacing)); };
}

// A sound that exercises both oscillators, the filter and the distortion inside the voice.
void baseSound (SynthCore& c)
{
    c.setLimitPolyphony (false);
    c.setPlaybackMode (2);
    c.setOscWave (0, SynthOscillator::saw);
    c.setOscWave (1, SynthOscillator::square);
    c.setOscLevel (0, 0.8f);
    c.setOscLevel (1, 0.6f);
    c.setOscShape (1, 0.3f);
    c.setOsc2Detune (6.0f);
    c.setAmpEnvelope (0.004f, 0.05f, 0.7f, 0.08f);
    c.setFilterType (FilterStage::lowPass);
    c.setFilterStyle (FilterStage::dualStage);
    c.setFilterCutoff (1800.0f);
    c.setFilterResonance (3.0f);
    c.setEnvelope (modCutoff, 0.02f, 0.06f, 0.3f, 0.05f);
    c.setEnvelopeDepth (modCutoff, 0.6f);
    c.setDistortionEnabled (true);
    c.setDistortionStyle (DistortionStage::softClip);
    c.setDistortionDrive (0.8f);
    c.setDistortionMix (0.7f);
    // The rates are 3 and 5 Hz. The sixth argument is 0 here and 1 in the rows that post an LFO
    // again for their own routing.
    for (int k = 0; k < 2; ++k)
        c.engine.postLfo ((uint8_t) k, SynthLfo::sine, 3.0f + 2.0f * (float) k, false, 2, 0.0f, 0.0f, true, 0.0f);
}

// The base sound goes in first, so whatever the row sets afterwards replaces it. An empty action
// leaves the base sound alone.
Action withBase (Action more)
{
    return [more] (SynthCore& c) {
        baseSound (c);
        if (more)
            more (c);
    };
}

// Holds the first sample that is out of tolerance; later ones usually follow from it and would
// tell less.
struct Mismatch
{
    bool found = false;
    int channel = 0;
    long sample = 0;
    float lanes = 0.0f, reference = 0.0f;
};

// Large values are held to a relative bound and small ones to an absolute bound: against 2.0 an
// error of 2e-5 passes, against 0.001 the limit is 1e-5. A NaN on either side fails both
// comparisons and so counts as different.
bool near (double a, double b) noexcept { return std::fabs (a - b) <= 1e-5 * std::fabs (b) || std::fabs (a - b) < 1e-5; }

// The voices' state must follow too, not only their sum: envelope stages, levels, phases,
// glides, the stages' choices in use.
std::string voiceDifference (const SynthVoice& a, const SynthVoice& b)
{
    auto stage = [] (const SynthEnvelope& e) { return std::to_string (e.stage); };
    if (a.isActive() != b.isActive())
        return "activity";
    // Once both voices are silent, what is left in their envelopes and filters is not compared.
    if (! b.isActive())
        return {};
    // Destinations are numbered from 1, so the loop includes modDestinationCount itself.
    for (int d = 1; d <= modDestinationCount; ++d)
        if (a.envStage (d) != b.envStage (d) || ! near (a.envLevel (d), b.envLevel (d)))
            return "envelope of destination " + std::to_string (d) + " (stage " + std::to_string (a.envStage (d)) + " against "
                   + std::to_string (b.envStage (d)) + ")";
    if (a.gateEnv.stage != b.gateEnv.stage || ! near (a.gateEnv.level, b.gateEnv.level))
        return "gate envelope, stage " + stage (a.gateEnv) + " against " + stage (b.gateEnv);
    // Macro envelopes are compared by stage alone; an error in their level has to show in what
    // they modulate.
    for (int i = 0; i < macroCount; ++i)
        if (a.macroEnv[i].stage != b.macroEnv[i].stage)
            return "macro envelope " + std::to_string (i);
    // Phase and crossfade must match exactly, while the shape may differ within the tolerance of
    // near. The same split runs through the checks below: counters, fades and glides have to be
    // equal, and values such as filter states and smoothed drive may differ in their last digits.
    for (int o = 0; o < 2; ++o)
        if (a.oscillators[o].phase != b.oscillators[o].phase || a.oscillators[o].started != b.oscillators[o].started
            || ! near (a.oscillators[o].shapeCurrent, b.oscillators[o].shapeCurrent) || a.oscillators[o].crossfade != b.oscillators[o].crossfade)
            return "oscillator " + std::to_string (o);
    if (a.glide.gliding != b.glide.gliding || a.glide.current != b.glide.current || a.pitch != b.pitch)
        return "glide";
    // The current type and style are compared together with the crossfade, so a switch has to
    // begin and progress at the same sample in both renders.
    if (a.filter.currentType != b.filter.currentType || a.filter.currentStyle != b.filter.currentStyle
        || a.filter.crossfade != b.filter.crossfade || ! near (a.filter.stage1State2, b.filter.stage1State2)
        || ! near (a.filter.cutoffSmoothed, b.filter.cutoffSmoothed))
        return "filter";
    if (a.distortion.currentStyle != b.distortion.currentStyle || a.distortion.crossfade != b.distortion.crossfade
        || a.distortion.holdCounter != b.distortion.holdCounter || ! near (a.distortion.driveSmoothed, b.distortion.driveSmoothed))
        return "distortion";
    if (a.switchLevel != b.switchLevel || a.holdFadeLevel != b.holdFadeLevel || a.holdFadeStep != b.holdFadeStep
        || a.fadeToRelease != b.fadeToRelease || a.attackDuck != b.attackDuck
        || a.smoothedVelocity != b.smoothedVelocity || a.smoothedLevel[1] != b.smoothedLevel[1] || a.filterWet != b.filterWet
        || a.distWet != b.distWet || a.placementGain != b.placementGain || ! near (a.mixInUse, b.mixInUse) || ! near (a.modGate, b.modGate))
        return "voice levels";
    // An empty text means that no difference was found; runRow relies on that to go on looking.
    return {};
}

void runRow (const Row& row)
{
    SCOPED_TRACE (row.name);
    auto lanes = std::make_unique<SynthCore>();
    auto scalar = std::make_unique<SynthCore>();
    // Both cores get the same preparation and setup, so any later difference comes from the way
    // the voices are rendered.
    for (SynthCore* c : { lanes.get(), scalar.get() })
    {
        c->prepare ((float) row.rate);
        row.setup (*c);
    }

    // Rounding keeps a product that falls just below a whole number from losing a sample.
    const long total = (long) std::llround (row.seconds * row.rate);
    std::vector<float> a[2], b[2];
    for (int ch = 0; ch < 2; ++ch)
    {
        a[ch].assign ((size_t) row.block, 0.0f);
        b[ch].assign ((size_t) row.block, 0.0f);
    }
    size_t nextEvent = 0;
    Mismatch first;
    std::string stateDifference;
    uint64_t allocations = 0;
    double worst = 0.0, energy = 0.0;
    for (long pos = 0; pos < total;)
    {
        // Several events can fall due in one block; they are applied in list order, to both cores,
        // before either renders.
        while (nextEvent < row.events.size() && (double) pos >= row.events[nextEvent].at * row.rate)
        {
            row.events[nextEvent].action (*lanes);
            row.events[nextEvent].action (*scalar);
            ++nextEvent;
        }
        // The last block takes the remainder: 0.3 s at 48 kHz is 14400 samples, or 56 blocks of
        // 256 and one of 64.
        const int n = (int) std::min<long> (row.block, total - pos);
        float* ca[2] = { a[0].data(), a[1].data() };
        float* cb[2] = { b[0].data(), b[1].data() };
        {
            // The counter lives in its own scope around the lanes' render, so allocations made by
            // events, setup and the reference are left out.
            qel::test::ScopedAllocationCount count;
            lanes->engine.render (ca, 2, n);
            allocations += count.allocations();
        }
        reference::referenceEngineRender (scalar->engine, cb, 2, n);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float x = a[ch][(size_t) i], r = b[ch][(size_t) i];
                const double error = std::fabs ((double) x - (double) r);
                // The energy is summed from the reference, so the sound check at the end does not
                // depend on the lanes.
                energy += (double) r * (double) r;
                const bool close = error <= 1e-5 * std::fabs ((double) r) || error < 1e-5;
                // The bound of 1e300 also catches infinities: against an infinite reference the
                // relative test would compare infinity with infinity and pass.
                if ((! (error <= 1e300) || ! close) && ! first.found) // NaN counts as a mismatch
                    first = { true, ch, pos + i, x, r };
                // fmax passes over a NaN operand, so the worst error stays a usable number for the
                // message.
                worst = std::fmax (worst, error);
            }
        pos += n;
        // The search ends at the first difference. pos has already moved past the block, so the
        // message names the sample count after which the states no longer agreed.
        if (stateDifference.empty())
            for (int v = 0; v <= SynthEngine::voiceCount && stateDifference.empty(); ++v)
            {
                // The index one past the last voice stands for the sub-oscillator voice, which is
                // kept outside the array.
                const SynthVoice& x = v < SynthEngine::voiceCount ? lanes->engine.voices[v] : lanes->engine.subVoice;
                const SynthVoice& r = v < SynthEngine::voiceCount ? scalar->engine.voices[v] : scalar->engine.subVoice;
                const std::string d = voiceDifference (x, r);
                if (! d.empty())
                    stateDifference = "voice " + std::to_string (v) + " after sample " + std::to_string (pos) + ": " + d;
            }
    }
    // The results are checked after the whole render and with EXPECT, so a failing row reports its
    // state, allocation and sample errors together.
    EXPECT_EQ (stateDifference, "");
    EXPECT_EQ (allocations, 0u);
    EXPECT_FALSE (first.found) << "first mismatch at sample " << first.sample << " of channel " << first.channel << ": lanes "
                               << first.lanes << ", reference " << first.reference << " (worst error " << worst << ")";
    if (row.expectSound)
    {
        EXPECT_GT (energy, 1e-3) << "the row renders no sound, so it compares nothing";
    }
}

std::vector<Row> filterRows()
{
    std::vector<Row> rows;
    // Sixteen rows, one for each pair of type and style.
    for (uint8_t type : { 0, 1, 2, 3 })
        for (uint8_t style : { 0, 1, 2, 3 })
        {
            Row r;
            r.name = "filter type " + std::to_string (type) + " style " + std::to_string (style);
            r.setup = withBase ([=] (SynthCore& c) {
                c.setFilterType (type);
                c.setFilterStyle (style);
                c.setFilterResonance (type == 1 ? 8.0f : 3.0f);
                chord (5) (c);
            });
            // Releasing at 0.2 s leaves 0.1 s in which the filter runs on falling voices, some of
            // which end there.
            r.events = { { 0.2, [] (SynthCore& c) { c.allNotesOff(); } } };
            rows.push_back (r);
        }
    Row switches;
    switches.name = "filter type and style switched while sounding";
    switches.setup = withBase (chord (6));
    // Type and style are changed in turn on held notes, so each switch starts from the combination
    // the one before it left.
    switches.events = { { 0.06, [] (SynthCore& c) { c.setFilterStyle (FilterStage::ladder); } },
                        { 0.11, [] (SynthCore& c) { c.setFilterType (FilterStage::highPass); } },
                        { 0.16, [] (SynthCore& c) { c.setFilterStyle (FilterStage::smooth); } },
                        { 0.2, [] (SynthCore& c) { c.setFilterType (FilterStage::bandPass); } },
                        { 0.24, [] (SynthCore& c) { c.setFilterStyle (FilterStage::precision); } } };
    rows.push_back (switches);
    return rows;
}

std::vector<Row> insertOrderRows()
{
    std::vector<Row> rows;
    // The six possible orders of the three inserts.
    const uint8_t orders[6][3] = { { 0, 1, 2 }, { 1, 0, 2 }, { 0, 2, 1 }, { 1, 2, 0 }, { 2, 0, 1 }, { 2, 1, 0 } };
    for (const auto& o : orders)
    {
        Row r;
        r.name = "insert order " + std::to_string (o[0]) + std::to_string (o[1]) + std::to_string (o[2]);
        r.setup = withBase ([=] (SynthCore& c) {
            c.setInsertOrder (o[0], o[1], o[2]);
            c.setDistortionDrive (1.5f);
            chord (5) (c);
        });
        // The new order is a rotation of the old, so it differs from it in every row: 0, 1, 2
        // becomes 2, 0, 1. The filter and then the distortion are switched off afterwards, while
        // the notes are still held.
        r.events = { { 0.12, [=] (SynthCore& c) { c.setInsertOrder (o[2], o[0], o[1]); } },
                     { 0.2, [] (SynthCore& c) { c.setFilterEnabled (false); } },
                     { 0.24, [] (SynthCore& c) { c.setDistortionEnabled (false); } } };
        rows.push_back (r);
    }
    return rows;
}

std::vector<Row> oscillatorRows()
{
    std::vector<Row> rows;
    // Two qualities, four waves and three shapes make 24 rows.
    for (uint8_t quality : { 0, 2 })
        for (uint8_t wave : { 0, 1, 2, 3 })
            for (float shape : { 0.15f, 0.5f, 0.85f })
            {
                Row r;
                r.name = "quality " + std::to_string (quality) + " wave " + std::to_string (wave) + " shape " + std::to_string (shape);
                r.setup = withBase ([=] (SynthCore& c) {
                    c.engine.postQuality (quality);
                    c.setOscWave (0, wave);
                    c.setOscShape (0, shape);
                    // The second oscillator takes the next wave, wrapping from 3 to 0, so the two
                    // start with different waves.
                    c.setOscWave (1, (uint8_t) ((wave + 1) % 4));
                    c.setOscShape (1, 1.0f - shape);
                    c.setOscFoot (1, 3);
                    chord (5, 60) (c);
                });
                // The two wave changes are 1.5 ms apart in time but land on block starts, at
                // samples 4864 and 5120, so the second comes one block after the first. For wave 3
                // the sequence is 3, 1, 2. The last event takes the second oscillator to level 0,
                // so the voices go on with one.
                r.events = { { 0.1, [=] (SynthCore& c) { c.setOscWave (0, (uint8_t) ((wave + 2) % 4)); } },
                             { 0.1015, [=] (SynthCore& c) { c.setOscWave (0, (uint8_t) ((wave + 3) % 4)); } },
                             { 0.15, [=] (SynthCore& c) { c.setOscShape (0, 1.0f - shape); } },
                             { 0.2, [] (SynthCore& c) { c.setOscLevel (1, 0.0f); } } };
                r.seconds = 0.25;
                rows.push_back (r);
            }
    return rows;
}

std::vector<Row> modulationRows()
{
    std::vector<Row> rows;
    // Two rows for each destination, one moved by an LFO and one by an envelope, so a failure
    // names the destination and the kind of source.
    for (int d = 1; d <= modDestinationCount; ++d)
    {
        Row lfo;
        lfo.name = "LFO A on destination " + std::to_string (d);
        lfo.setup = withBase ([=] (SynthCore& c) {
            c.engine.postLfo (0, SynthLfo::triangle, 9.0f, false, 2, 1.0f, 30.0f, true, 0.0f);
            c.engine.postLfoRouteAmount (0, (uint8_t) d, 0.45f);
            c.engine.postReverbParams (true, 0.3f, 0.5f, 0.5f, 0.01f, 0.5f, 0.1f); // destinations 16 and 17
            chord (5) (c);
        });
        lfo.events = { { 0.15, [] (SynthCore& c) { c.allNotesOff(); } } };
        lfo.seconds = 0.2;
        rows.push_back (lfo);

        Row env;
        env.name = "envelope on destination " + std::to_string (d);
        env.setup = withBase ([=] (SynthCore& c) {
            c.setEnvelope ((uint8_t) d, 0.01f, 0.04f, 0.4f, 0.03f);
            // On the amp level the depth blends the amp envelope with the gate, and 0.5 makes both
            // count.
            c.setEnvelopeDepth ((uint8_t) d, d == modAmpLevel ? 0.5f : 0.7f);
            // Every third destination gets an inverted envelope, which covers inversion without
            // doubling the number of rows.
            if (d % 3 == 0)
                c.setEnvelopeInvert ((uint8_t) d, true);
            chord (5) (c);
        });
        // The chord at 0.1 s starts the envelopes anew while the first notes sound; the release
        // follows at 0.15 s.
        env.events = { { 0.1, chord (5, 45) }, { 0.15, [] (SynthCore& c) { c.allNotesOff(); } } };
        env.seconds = 0.2;
        rows.push_back (env);
    }

    Row macros;
    macros.name = "macro sources on the cutoff and an LFO's rate";
    // The sources feed one another: macro 1 moves the rate of LFO 0, that LFO moves the sustain of
    // macro 0, and macro 0 moves the cutoff and the drive. A source evaluated in a different order
    // from the reference would show in the sound.
    macros.setup = withBase ([] (SynthCore& c) {
        c.engine.postMacroSource (0, 0.02f, 0.05f, 0.5f, 0.04f, 0.8f);
        c.engine.postMacroRoute (modCutoff, 0, 0.9f);
        c.engine.postMacroRoute (modDrive, 0, 0.5f);
        c.engine.postMacroAmount (1, modLfoARate, 0.7f);
        c.engine.postMacroSource (1, 0.01f, 0.0f, 1.0f, 0.05f, 1.0f);
        c.engine.postLfo (0, SynthLfo::sine, 4.0f, false, 2, 1.0f, 0.0f, true, 0.0f);
        c.engine.postLfoRouteAmount (0, modPitch, 0.2f);
        c.engine.postLfoRouteAmount (0, modMacroFirst + 2, 0.5f); // macro 0's sustain
        chord (6) (c);
    });
    macros.events = { { 0.2, [] (SynthCore& c) { c.allNotesOff(); } } };
    rows.push_back (macros);

    Row parts;
    parts.name = "modulation parts, fades in and out, pan";
    parts.setup = withBase ([] (SynthCore& c) {
        // The braces set all slots to zero, so part 1 is shifted in pan and cutoff and nowhere
        // else.
        float offsets[modSlotCount] {};
        offsets[modPan] = 0.6f;
        offsets[modCutoff] = -0.2f;
        c.engine.setPartOffsets (1, offsets);
        c.engine.setPartLfoRoute (2, 1, modOsc2Level, 0.8f);
        c.engine.postLfo (1, SynthLfo::saw, 7.0f, false, 2, 1.0f, 0.0f, true, 0.0f);
        // The notes below are started directly on the engine, so the settings posted so far are
        // taken from the queue first; otherwise the notes would begin without them.
        c.engine.drainCommands();
        c.engine.startNote (220.0f, 0.8f, -0.5f, 1, 0.01f);
        c.engine.startNote (330.0f, 0.7f, 0.3f, 2, 0.0f);
        c.engine.startNote (415.0f, 0.9f, 0.9f, -1, 0.02f);
        c.engine.startNote (523.0f, 0.6f, 0.0f, 1, 0.0f);
        c.engine.startNote (659.0f, 0.6f, -1.0f, 2, 0.005f);
    });
    // Notes are addressed by the pitch and part they were started with: 330 Hz in part 2, 415 Hz
    // with -1. The move turns the 220 Hz note of part 1 into one at 247 Hz while it sounds.
    parts.events = { { 0.08, [] (SynthCore& c) { c.engine.fadeOutNote (330.0f, 2, 0.02f); } },
                     { 0.12, [] (SynthCore& c) { c.engine.moveNote (220.0f, 247.0f, 0.5f, 0.2f, 1, 0.0f); } },
                     { 0.16, [] (SynthCore& c) { c.engine.fadeOutNote (415.0f, -1, 0.0f); } },
                     { 0.2, [] (SynthCore& c) { c.engine.setPartOverride (1, true); } } };
    rows.push_back (parts);
    return rows;
}

std::vector<Row> voiceRows()
{
    std::vector<Row> rows;

    Row glide;
    glide.name = "glide between chords";
    glide.setup = withBase ([] (SynthCore& c) {
        c.setPortamento (true);
        c.setGlideTime (60.0f);
        chord (4) (c);
    });
    // The first glide starts at 0.08 s and takes 60 ms, so the proportional setting at 0.15 s
    // comes after it and applies to the glide of the chord at 0.16 s.
    glide.events = { { 0.08, chord (4, 47, 3) }, { 0.15, [] (SynthCore& c) { c.setGlideProportional (true); } }, { 0.16, chord (4, 40, 5) } };
    rows.push_back (glide);

    Row legato;
    legato.name = "legato with glide: shared notes kept, the others glide";
    legato.setup = withBase ([] (SynthCore& c) {
        c.setPortamento (true);
        c.setGlideTime (40.0f);
        play (c, { 60, 64, 67 });
    });
    // The first change keeps note 60 and moves the other two. The second sends the same chord
    // without a new press, and the last, with portamento off, shares no note with the chord before
    // it.
    legato.events = { { 0.08, [] (SynthCore& c) { play (c, { 60, 65, 69 }, true, true); } },
                      { 0.16, [] (SynthCore& c) { play (c, { 60, 65, 69 }, true, false); } },
                      { 0.2, [] (SynthCore& c) { c.setPortamento (false); } },
                      { 0.22, [] (SynthCore& c) { play (c, { 59, 62, 67 }, true, true); } } };
    rows.push_back (legato);

    Row stolen;
    stolen.name = "a voice stolen in the middle of a lane group";
    stolen.setup = withBase ([] (SynthCore& c) {
        // The half-second release keeps old voices ringing, so with a limit of six the new chords
        // have to take voices that still sound.
        c.setAmpEnvelope (0.004f, 0.05f, 0.7f, 0.5f);
        c.engine.setMaxVoices (6);
        chord (6) (c);
    });
    stolen.events = { { 0.07, chord (3, 50) }, { 0.12, chord (5, 41) }, { 0.2, [] (SynthCore& c) { c.allNotesOff(); } } };
    rows.push_back (stolen);

    Row retrigger;
    retrigger.name = "retriggered voices fade at the old pitch";
    retrigger.setup = withBase ([] (SynthCore& c) {
        c.setAmpEnvelope (0.004f, 0.05f, 0.7f, 0.5f);
        // Four voices for four-note chords: the next chord finds the whole set in use and must
        // take them over.
        c.engine.setMaxVoices (4);
        chord (4) (c);
    });
    retrigger.events = { { 0.06, chord (4, 49) }, { 0.12, chord (4, 44) } };
    rows.push_back (retrigger);

    Row sub;
    sub.name = "sub-oscillator voice";
    sub.setup = withBase ([] (SynthCore& c) {
        c.setSubOscillator (true);
        chord (3) (c);
    });
    // The sub voice is moved to a new chord and then switched off while the notes are held. Its
    // state is compared along with the other voices, as the entry after the last of them.
    sub.events = { { 0.1, chord (3, 48) }, { 0.18, [] (SynthCore& c) { c.setSubOscillator (false); } } };
    rows.push_back (sub);

    Row oneShot;
    oneShot.name = "One Shot notes release after their hold";
    oneShot.setup = withBase ([] (SynthCore& c) {
        c.setPlaybackMode (1);
        chord (5) (c);
    });
    // There is no release event, because the notes end by themselves; the row is longer than the
    // others to leave time for that.
    oneShot.seconds = 1.0;
    oneShot.block = 512;
    rows.push_back (oneShot);

    Row slop;
    slop.name = "slop, key tracking off, feet";
    // Slop detunes the voices by drift, so the row can match only if both cores arrive at the same
    // drift from the same start.
    slop.setup = withBase ([] (SynthCore& c) {
        c.setSlop (12.0f);
        c.setKeyTrack (false);
        c.setOscFoot (0, 4);
        c.setOscFoot (1, 0);
        c.setEnvelope (modSlop, 0.01f, 0.05f, 0.5f, 0.05f);
        c.setEnvelopeDepth (modSlop, 0.8f);
        chord (5) (c);
    });
    rows.push_back (slop);

    for (uint8_t style = 0; style < 5; ++style)
    {
        Row r;
        r.name = "distortion style " + std::to_string (style);
        r.setup = withBase ([=] (SynthCore& c) {
            c.setDistortionStyle (style);
            c.setDistortionDrive (2.5f);
            c.setDistortionLevel (1.3f);
            // Styles 0, 2 and 4 run with the filter first and styles 1 and 3 without, so both
            // placements are met.
            c.engine.postFilterFirst (style % 2 == 0);
            chord (5) (c);
        });
        // The style moves on by two and wraps: 3 becomes 0 and 4 becomes 1. Drive and mix then go
        // down to 0.02 and 0 on the sounding voices.
        r.events = { { 0.1, [=] (SynthCore& c) { c.setDistortionStyle ((uint8_t) ((style + 2) % 5)); } },
                     { 0.15, [] (SynthCore& c) { c.setDistortionDrive (0.02f); } },
                     { 0.2, [] (SynthCore& c) { c.setDistortionMix (0.0f); } } };
        rows.push_back (r);
    }

    // One voice leaves lanes empty, five fill a group of four and leave one over, and 16 and 32
    // divide evenly into groups of four or eight.
    for (int voices : { 1, 5, 16, 32 })
    {
        Row r;
        r.name = std::to_string (voices) + " voices";
        r.setup = withBase ([=] (SynthCore& c) {
            // With a release of one second the first 16 voices are still sounding when the second
            // chord arrives.
            c.setAmpEnvelope (0.004f, 0.05f, 0.7f, 1.0f);
            chord (std::min (voices, 16), 36, 2) (c);
        });
        // The second chord uses the odd notes 37 to 67 between the even ones 36 to 66, so no note
        // is shared and both sets sound together.
        if (voices == 32)
            r.events = { { 0.05, chord (16, 37, 2) } };
        rows.push_back (r);
    }
    return rows;
}

std::vector<Row> blockAndRateRows()
{
    std::vector<Row> rows;
    for (int block : { 1, 64, 512 })
        for (double rate : { 44100.0, 96000.0 })
        {
            Row r;
            r.name = "block " + std::to_string (block) + " at " + std::to_string ((int) rate) + " Hz";
            r.setup = withBase ([] (SynthCore& c) {
                c.engine.postLfo (0, SynthLfo::sine, 6.0f, false, 2, 1.0f, 0.0f, true, 0.0f);
                c.engine.postLfoRouteAmount (0, modCutoff, 0.3f);
                c.setPortamento (true);
                c.setGlideTime (30.0f);
                chord (5) (c);
            });
            r.events = { { 0.08, chord (5, 46) }, { 0.16, [] (SynthCore& c) { c.allNotesOff(); } } };
            r.block = block;
            r.rate = rate;
            // Blocks of one sample mean a render call per sample, 19200 for each core at 96 kHz,
            // so these rows are shorter. The last event at 0.16 s still falls inside them.
            r.seconds = block == 1 ? 0.2 : 0.3;
            rows.push_back (r);
        }
    return rows;
}

// The plug-in's ways in: its single-field setters while voices sound, and the chord start,
// release and switches it applies on the audio thread between two blocks.
std::vector<Row> pluginRows()
{
    // Fields not set here keep the defaults of LfoSettings. The phase of 45 is an offset shared by
    // the LFOs built this way.
    auto lfoOf = [] (uint8_t wave, float rate, float depth) {
        LfoSettings l;
        l.wave = wave;
        l.rate = rate;
        l.depth = depth;
        l.phase = 45.0f;
        return l;
    };
    std::vector<Row> rows;

    Row fields;
    fields.name = "single-field setters while sounding";
    fields.setup = withBase ([] (SynthCore& c) {
        c.setLfoRoute (0, modCutoff, true);
        chord (5) (c);
    });
    fields.events = { { 0.04, [] (SynthCore& c) { c.setWaveform (SynthOscillator::triangle); } },
                      { 0.07, [] (SynthCore& c) { c.setWaveShape (0.8f); } },
                      { 0.1, [] (SynthCore& c) { c.setQuality (2); } },
                      { 0.12, [=] (SynthCore& c) { c.setLfo (0, lfoOf (SynthLfo::triangle, 7.0f, 0.8f)); } },
                      { 0.15, [] (SynthCore& c) { c.setFilterFirst (true); } },
                      { 0.19, [] (SynthCore& c) { c.setQuality (0); } },
                      { 0.22, [] (SynthCore& c) { c.setFilterFirst (false); } },
                      { 0.25, [=] (SynthCore& c) {
                           // The LFO is switched off through its enabled flag while the depth
                           // stays at 0.8, so the flag alone has to silence it.
                           LfoSettings off = lfoOf (SynthLfo::saw, 3.0f, 0.8f);
                           off.enabled = false;
                           c.setLfo (0, off);
                       } } };
    rows.push_back (fields);

    // The block size decides where an event lands: 0.05 s is sample 2400, which becomes 2432 with
    // blocks of 64 and 2560 with blocks of 256.
    for (int block : { 64, 256 })
    {
        Row now;
        now.name = "chords started and released inside the render, blocks of " + std::to_string (block);
        now.block = block;
        now.setup = withBase ([] (SynthCore& c) {
            c.setPortamento (true);
            c.setGlideTime (30.0f);
            c.setLfoRoute (1, modPitch, true);
            c.engine.drainCommands(); // the sound is in place before the first chord, as a host's would be
        });
        // The notes are copied into the action, which is called once for each core. The velocities
        // are built at the call and live until playChordNow returns; runRow counts allocations
        // around the render alone, so this vector is not counted.
        auto chordNow = [] (std::vector<int> notes, bool legato, bool newPress) {
            return [=] (SynthCore& c) {
                const std::vector<float> velocities (notes.size(), 0.7f);
                c.playChordNow (notes.data(), velocities.data(), (int) notes.size(), legato, newPress);
            };
        };
        // The event at 0.0 is due before the first block, so the row sounds from its start. The
        // second chord keeps note 48 in legato, and a chord after the first release checks that
        // voices start again correctly.
        now.events = { { 0.0, chordNow ({ 48, 52, 55, 59, 62 }, false, true) },
                       { 0.05, chordNow ({ 48, 53, 57, 60 }, true, true) },
                       { 0.08, [] (SynthCore& c) { c.setSubOscillatorNow (true); } },
                       { 0.09, chordNow ({ 43, 47, 50, 53, 57, 60 }, false, true) },
                       { 0.12, [=] (SynthCore& c) { c.applyLfoNow (1, lfoOf (SynthLfo::square, 5.0f, 0.3f)); } },
                       { 0.14, [] (SynthCore& c) { c.setPlaybackModeNow (1); } },
                       { 0.15, chordNow ({ 45, 48, 52 }, false, true) },
                       { 0.18, [] (SynthCore& c) { c.setSubOscillatorNow (false); } },
                       { 0.2, [] (SynthCore& c) { c.allNotesOffNow(); } },
                       { 0.23, chordNow ({ 50, 54, 57 }, false, true) },
                       { 0.26, [] (SynthCore& c) { c.allNotesOffNow(); } } };
        rows.push_back (now);
    }
    return rows;
}

// The fixture adds nothing of its own; it gives the tests below a Row as their parameter.
class VoiceLanesEquivalence : public ::testing::TestWithParam<Row>
{
};

// Holds a lane width for a test and returns to the automatic choice after it.
struct ScopedLaneWidth
{
    explicit ScopedLaneWidth (int lanes) { setVoiceLaneWidth (lanes); }
    // The lane width is shared by the whole program, so it is put back here. A failed ASSERT
    // leaves the test by returning, and the destructor runs on that path too.
    ~ScopedLaneWidth() { setVoiceLaneWidth (0); }
};

TEST_P (VoiceLanesEquivalence, FourLanesRenderWhatTheScalarVoiceRendered)
{
    ScopedLaneWidth width (4);
    // Checked before the row is rendered, because a width that was not accepted would compare some
    // other path with the reference.
    ASSERT_EQ (voiceLaneWidth(), 4);
    runRow (GetParam());
}

TEST_P (VoiceLanesEquivalence, OneLaneRendersWhatTheScalarVoiceRendered)
{
    // With one lane each voice is rendered alone, which separates errors of the lane arithmetic
    // from errors of the grouping.
    ScopedLaneWidth width (1);
    ASSERT_EQ (voiceLaneWidth(), 1);
    runRow (GetParam());
}

TEST_P (VoiceLanesEquivalence, EightLanesRenderWhatTheScalarVoiceRendered)
{
    // The test for AVX2 comes before the width is touched, so a skipped row changes nothing.
    if (! wideVoiceLanesAvailable())
        GTEST_SKIP() << "this CPU has no AVX2";
    ScopedLaneWidth width (0);
    // Zero asks for the automatic choice, which has to be eight lanes on a CPU that passed the
    // check above.
    ASSERT_EQ (voiceLaneWidth(), 8);
    runRow (GetParam());
}

std::string rowName (const ::testing::TestParamInfo<Row>& info)
{
    std::string s;
    // Test names may hold letters, digits and underscores, so "filter type 0 style 1" becomes
    // filter_type_0_style_1. The cast is needed because isalnum is undefined for negative char
    // values.
    for (char ch : info.param.name)
        s += std::isalnum ((unsigned char) ch) ? ch : '_';
    return s;
}

// Each group's rows run through the three tests above, for four lanes, one lane and eight. The
// group name goes in front of the test name, so rows need distinct names only within their group.
INSTANTIATE_TEST_SUITE_P (Filter, VoiceLanesEquivalence, ::testing::ValuesIn (filterRows()), rowName);
INSTANTIATE_TEST_SUITE_P (InsertOrder, VoiceLanesEquivalence, ::testing::ValuesIn (insertOrderRows()), rowName);
INSTANTIATE_TEST_SUITE_P (Oscillators, VoiceLanesEquivalence, ::testing::ValuesIn (oscillatorRows()), rowName);
INSTANTIATE_TEST_SUITE_P (Modulation, VoiceLanesEquivalence, ::testing::ValuesIn (modulationRows()), rowName);
INSTANTIATE_TEST_SUITE_P (Voices, VoiceLanesEquivalence, ::testing::ValuesIn (voiceRows()), rowName);
INSTANTIATE_TEST_SUITE_P (BlocksAndRates, VoiceLanesEquivalence, ::testing::ValuesIn (blockAndRateRows()), rowName);
INSTANTIATE_TEST_SUITE_P (PlugIn, VoiceLanesEquivalence, ::testing::ValuesIn (pluginRows()), rowName);
} // namespace

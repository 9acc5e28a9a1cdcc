/*
 * Turns single key presses into chords: a key's mapping is voiced, compared with what sounds,
 * given velocities and written into the caller's event. A voicing index, found by voice leading or
 * taken from the mapping, is split into an inversion and an octave, from which the notes are
 * built. The state carries the previous voicing, root and octave from chord to chord, together
 * with the held keys and the sounding chord that decide when a chord ends. It has to be
 * initialised before the first key.
 */
#include "core/hc/HcChordify.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace
{
int absolute (int v) noexcept { return v < 0 ? -v : v; }

void clearVoicing (HcVoicing& v) noexcept { std::memset (&v, 0, sizeof v); }

// The destination is cleared first, so it must not be the source itself. The count is capped
// before the copy, which keeps an oversized count from reading past the array.
void copyVoicing (HcVoicing& dst, const HcVoicing& src) noexcept
{
    clearVoicing (dst);
    dst.count = src.count < HC_MAX_VOICING_NOTES ? src.count : HC_MAX_VOICING_NOTES;
    std::memcpy (dst.notes, src.notes, dst.count * sizeof dst.notes[0]);
}

// Sets only the type, so an event that ends a chord lists no notes; the receiver has to know which
// ones it started.
void endChord (HcChordifyState& state, HcChordifyEvent& event) noexcept
{
    state.sounding = 0;
    clearVoicing (state.soundingVoicing);
    event.type = HC_CHORDIFY_CHORD_OFF;
}

// The octave-distance term of the voice-leading cost, in single precision as the cost table
// was tuned; a non-finite weight counts as 0.
int octavePenalty (int octave, int preferredOctave, float octaveWeight) noexcept
{
    // At the default weight of 0.5 each octave away costs 100. The limits below keep the
    // conversion to int defined and leave room to add the movement cost.
    const float penalty = static_cast<float> (absolute (octave - preferredOctave)) * 200.0f * octaveWeight;
    if (! std::isfinite (penalty))
        return 0;
    if (penalty > 1.0e8f)
        return 100000000;
    if (penalty < -1.0e8f)
        return -100000000;
    return static_cast<int> (penalty);
}
} // namespace

int hc_mod_positive (int a, int b)
{
    if (b <= 0)
        return 0;
    // The remainder takes the sign of a, so -1 % 12 is -1 and becomes 11.
    const int m = a % b;
    return m < 0 ? m + b : m;
}

int hc_div_floor (int a, int b)
{
    if (b <= 0)
        return 0;
    return hc_div_floor_by (a, b);
}

int hc_div_floor_by (int a, int b)
{
    if (b <= 0)
        return 0; // defined for b > 0 only; never divide by zero
    // Division truncates towards zero, so a negative a with a remainder needs one less: -1 by 3
    // gives 0, then -1.
    const int q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

int hc_clamp (int value, int lo, int hi)
{
    return value < lo ? lo : (value > hi ? hi : value);
}

std::uint8_t hc_clamp_velocity (int velocity)
{
    // A MIDI note-on with velocity 0 means note-off, so the quietest value is 1.
    if (velocity <= 0)
        return 1;
    if (velocity >= 128)
        return 127;
    return static_cast<std::uint8_t> (velocity);
}

// Compares sets of pitch classes as 12-bit masks, so octave, inversion and doubled notes make no
// difference: 60 64 67 and 64 67 72 both set bits 0, 4 and 7. Two empty voicings count as equal.
bool hc_same_pitch_classes (const HcVoicing* a, const HcVoicing* b)
{
    if (a == nullptr || b == nullptr)
        return false;
    auto mask = [] (const HcVoicing& v) {
        unsigned bits = 0;
        const int n = v.count < HC_MAX_VOICING_NOTES ? v.count : HC_MAX_VOICING_NOTES;
        for (int i = 0; i < n; ++i)
            bits |= 1u << hc_mod_positive (v.notes[i], 12);
        return bits;
    };
    return mask (*a) == mask (*b);
}

int hc_voicing_mean (const HcVoicing* voicing)
{
    if (voicing == nullptr || voicing->count == 0)
        return 0;
    const int n = voicing->count < HC_MAX_VOICING_NOTES ? voicing->count : HC_MAX_VOICING_NOTES;
    int sum = 0;
    // The division below drops the fraction: 60 64 67 sums to 191 and gives 63.
    for (int i = 0; i < n; ++i)
        sum += voicing->notes[i];
    return sum / n;
}

void hc_sort_notes (std::int16_t* notes, std::uint8_t count)
{
    if (notes == nullptr)
        return;
    for (int i = 1; i < count; ++i)
    {
        const std::int16_t note = notes[i];
        int j = i - 1;
        while (j >= 0 && notes[j] > note)
        {
            notes[j + 1] = notes[j];
            --j;
        }
        notes[j + 1] = note;
    }
}

// Places the tones in the order of the intervals, each above the one before, then inverts and
// sorts. The output is cleared before the checks, so a refused call leaves an empty voicing.
bool hc_build_voicing (int root, const std::uint8_t* intervals, std::uint8_t count, int inversion, int octave,
                       HcVoicing* out)
{
    if (out == nullptr)
        return false;
    clearVoicing (*out);
    if (intervals == nullptr || count == 0 || count > HC_MAX_VOICING_NOTES)
        return false;

    int notes[HC_MAX_VOICING_NOTES];
    for (int i = 0; i < count; ++i)
    {
        // Only the pitch class of an interval is used; its height comes from its place in the
        // list. Root 7 with 0 4 7 in octave 4 gives 67 and 71, then 62, which is not above 71 and
        // moves up to 74.
        const int pc = hc_mod_positive (root + intervals[i], 12);
        int note = octave * 12 + pc + 12;
        while (i > 0 && note <= notes[i - 1])
        {
            ++octave; // carries over to the following tones
            note = octave * 12 + pc + 12;
        }
        notes[i] = note;
    }

    // Wraps any inversion into 0 to count - 1, so -1 of a triad is 2. The tones before r then rise
    // just past tone r, which becomes the lowest: 60 64 67 turns into 72 76 67, sorted 67 72 76.
    const int r = (count + inversion % count) % count;
    if (r != 0)
        for (int i = 0; i < r; ++i)
            while (notes[i] <= notes[r])
                notes[i] += 12;

    for (int i = 0; i < count; ++i)
        out->notes[i] = static_cast<std::int16_t> (notes[i]);
    out->count = count;
    hc_sort_notes (out->notes, count);
    return true;
}

int hc_voicing_index (int index, int count, int octave)
{
    if (count <= 0)
        return 0;
    // The index packs inversion + count * octave shift. The shift is limited so that octave plus
    // shift stays within 2 to 7: index 7 of a triad in octave 6 asks for shift 2, gets 1 and
    // becomes 4.
    const int shift = hc_clamp (hc_div_floor (index, count), HC_MIN_VOICING_OCTAVE - octave,
                                HC_MAX_VOICING_OCTAVE - octave);
    return hc_mod_positive (index, count) + count * shift;
}

int hc_voicing_octave (int octave, int index, int count)
{
    return hc_clamp (octave + hc_div_floor (index, count), HC_MIN_VOICING_OCTAVE, HC_MAX_VOICING_OCTAVE);
}

bool hc_voicing_for (int root, const std::uint8_t* intervals, std::uint8_t count, int octave, int index,
                     HcVoicing* out)
{
    if (out == nullptr)
        return false;
    clearVoicing (*out);
    if (count == 0)
        return false;
    // Normalising first makes octave and inversion agree. Index -1 of a triad in octave 4 means
    // shift -1 and inversion 2, so a C major chord becomes 55 60 64.
    const int normalised = hc_voicing_index (index, count, octave);
    const int voicingOctave = hc_voicing_octave (octave, normalised, count);
    return hc_build_voicing (root, intervals, count, hc_mod_positive (normalised, count), voicingOctave, out);
}

int hc_voicing_cost (const HcVoicing* candidate, const HcVoicing* previous, int root, int octave)
{
    if (candidate == nullptr || previous == nullptr || candidate->count == 0 || previous->count == 0)
        return 0;
    const int m = hc_clamp (candidate->count < previous->count ? candidate->count : previous->count, 1,
                            HC_MAX_VOICING_NOTES);
    // Notes are paired by position and the lowest weighs four times as much as the others. From 60
    // 64 67 to 65 69 72 costs 20 + 5 + 5, plus 10 for the means 63 and 68, so 40.
    int cost = 4 * absolute (candidate->notes[0] - previous->notes[0]);
    for (int i = 1; i < m; ++i)
        cost += absolute (candidate->notes[i] - previous->notes[i]);
    cost += 2 * absolute (hc_voicing_mean (candidate) - hc_voicing_mean (previous));
    // Reached only when the first interval wraps below the root: root 9 with first interval 4 in
    // octave 4 starts at 61, 8 under the floor of 69, and pays 64. The root is used unwrapped, so
    // it must be 0 to 11.
    const int floor = octave * 12 + root + 12;
    if (candidate->notes[0] < floor)
        cost += 8 * (floor - candidate->notes[0]);
    return cost;
}

int hc_auto_voicing (int root, const std::uint8_t* intervals, std::uint8_t count, int octave, int preferredOctave,
                     float octaveWeight, const HcVoicing* previous, std::uint8_t previousRoot)
{
    if (intervals == nullptr || count < 2 || count > HC_MAX_VOICING_NOTES || previous == nullptr
        || previous->count == 0)
        return 0;

    int shift = 0;
    HcVoicing base;
    if (hc_build_voicing (root, intervals, count, 0, octave, &base))
    {
        const int diff = hc_voicing_mean (previous) - hc_voicing_mean (&base);
        // Rounds the distance between the means to whole octaves, halves away from zero: 5 gives
        // 0, 6 gives 1 and -6 gives -1. The search is then centred near the previous chord even
        // after a jump.
        shift = diff >= 0 ? (2 * diff + 12) / 24 : -((-2 * diff + 12) / 24);
        shift = hc_clamp (shift, -4, 4);
    }

    // Stepping down from a root at most a tritone above: no candidate may start below this
    // chord's root note.
    const bool rootBelowPrevious = previousRoot != HC_NO_PITCH_CLASS && previousRoot != root
                                   && hc_mod_positive (previousRoot - root, 12) >= 1
                                   && hc_mod_positive (previousRoot - root, 12) <= 6;

    int best = 0;
    int bestCost = INT_MAX;
    int bestDistance = INT_MAX;
    for (int i = -3; i <= 3; ++i)
    {
        const int k = i + shift;
        const int candidateOctave = hc_clamp (octave + k, HC_MIN_VOICING_OCTAVE, HC_MAX_VOICING_OCTAVE);
        const int rootNote = candidateOctave * 12 + root + 12;
        const int distance = absolute (candidateOctave - preferredOctave);
        for (int r = 0; r < count; ++r)
        {
            HcVoicing candidate;
            if (! hc_build_voicing (root, intervals, count, r, candidateOctave, &candidate))
                continue;
            if (rootBelowPrevious && candidate.notes[0] < rootNote)
                continue;
            // Movement and octave pull against each other. From 60 64 67 to F major, 60 65 69
            // costs only 5 but belongs to octave 3 and pays 100 more at weight 0.5, so 65 69 72 in
            // octave 4 wins with 40.
            const int cost = hc_voicing_cost (&candidate, previous, root, candidateOctave)
                             + octavePenalty (candidateOctave, preferredOctave, octaveWeight);
            if (cost < bestCost || (cost == bestCost && distance < bestDistance))
            {
                bestCost = cost;
                bestDistance = distance;
                // Uses the unclamped k; hc_voicing_index later limits the shift in the same way,
                // so the index still leads to the voicing that was measured.
                best = k * count + r;
            }
        }
    }
    return best;
}

bool hc_add_bass_note (int root, int bassOctave, HcVoicing* voicing)
{
    if (voicing == nullptr || voicing->count == 0 || voicing->count >= HC_MAX_VOICING_NOTES)
        return false;
    const int p = hc_mod_positive (root, 12);
    const int lowest = voicing->notes[0];
    // With a negative bassOctave this is the nearest root strictly below the lowest note: for C,
    // lowest 60 gives 48 and lowest 64 gives 60. A fixed octave ignores the chord and may land
    // above its lowest note.
    const int note = bassOctave < 0 ? p + 12 * hc_div_floor_by (lowest - p - 1, 12) : p + 12 * bassOctave + 12;
    if (note < 0)
        return false;
    std::memmove (&voicing->notes[1], &voicing->notes[0], voicing->count * sizeof voicing->notes[0]);
    voicing->notes[0] = static_cast<std::int16_t> (note);
    ++voicing->count;
    return true;
}

void hc_chordify_settings_init (HcChordifySettings* settings)
{
    if (settings == nullptr)
        return;
    // Zeroing also disables all 128 keys until the caller maps them.
    std::memset (settings, 0, sizeof *settings);
    settings->autoVoiceLeading = 1;
    settings->preferredOctave = 4;
    settings->octaveWeight = 0.5f;
    settings->addBass = 0;
    settings->bassOctave = -1;
    settings->velocity = 100;
    settings->bassVelocity = -1;
    settings->velocityPatternLength = 0;
    settings->strumEnabled = 0;
    settings->strum = HcStrumSettings { 0, 0, HC_STRUM_UP, HC_BASS_FIRST };
}

void hc_chordify_state_init (HcChordifyState* state, std::uint32_t seed)
{
    if (state == nullptr)
        return;
    std::memset (state, 0, sizeof *state);
    // Zero would mean a previous root of C, and a last octave of 0 would count as known, so both
    // need their own "none" value.
    state->lastRoot = HC_NO_PITCH_CLASS;
    state->lastOctave = -1;
    hc_rng_init (&state->rng, seed);
}

void hc_chordify_event_clear (HcChordifyEvent* event, int key)
{
    if (event == nullptr)
        return;
    std::memset (event, 0, sizeof *event);
    event->key = static_cast<std::uint8_t> (key);
    event->tag = HC_NO_TAG;
}

void hc_chordify_key_down (HcChordifyState* state, const HcChordifySettings* settings, int key, HcChordifyEvent* event)
{
    if (event == nullptr)
        return;
    hc_chordify_event_clear (event, key);
    if (state == nullptr || settings == nullptr || key < 0 || key >= 128)
        return;
    const HcChordifyKey& mapping = settings->keys[key];
    // A repeated press of a held key does nothing, so it neither retriggers the chord nor raises
    // the held count.
    if (mapping.enabled == 0 || state->keyDown[key] != 0)
        return;

    state->keyDown[key] = 1;
    if (state->keysDown < 255)
        ++state->keysDown;
    event->tag = mapping.tag;

    // The default generator points at its own record; a state that was copied must not
    // advance (or outlive) the original's.
    if (state->rng.next == hc_rng_xorshift32)
        state->rng.user = &state->rng;

    int inversion = mapping.inversion;
    int octave = mapping.octave;
    HcVoicing voicing {};
    if (mapping.toneCount > 0)
    {
        // On this path the mapping's inversion is not used, not even for the first chord, which
        // gets index 0. The previous octave replaces the mapping's, because the returned index is
        // relative to the octave passed in.
        if (mapping.locked == 0 && settings->autoVoiceLeading != 0)
        {
            if (state->lastVoicing.count > 0 && state->lastOctave >= 0)
                octave = state->lastOctave;
            inversion = hc_auto_voicing (mapping.root, mapping.intervals, mapping.toneCount, octave,
                                         settings->preferredOctave, settings->octaveWeight, &state->lastVoicing,
                                         state->lastRoot);
        }
        octave = hc_clamp (octave, HC_MIN_VOICING_OCTAVE, HC_MAX_VOICING_OCTAVE);
        hc_voicing_for (mapping.root, mapping.intervals, mapping.toneCount, octave, inversion, &voicing);
    }

    // A mapped key without tones still counts as held and silences the sounding chord; the memory
    // for voice leading stays.
    if (voicing.count == 0)
    {
        if (state->sounding != 0)
            endChord (*state, *event);
        return;
    }

    copyVoicing (state->lastVoicing, voicing);
    state->lastRoot = mapping.root;
    // This is the base octave, not the one the voicing landed in; the shift in the index holds the
    // difference.
    state->lastOctave = static_cast<std::int8_t> (octave);

    // The bass goes into a copy, so voice leading keeps comparing chords without it.
    HcVoicing chord = voicing;
    const bool bassAdded = settings->addBass != 0 && hc_add_bass_note (mapping.root, settings->bassOctave, &chord);

    // Pressing a chord with the same pitch classes as the sounding one switches it off. A
    // different chord replaces the old one with a single CHORD_ON and no CHORD_OFF before it.
    if (state->sounding != 0 && hc_same_pitch_classes (&chord, &state->soundingVoicing))
        endChord (*state, *event);
    else
    {
        std::uint8_t velocities[HC_MAX_VOICING_NOTES];
        const int patternLength = settings->velocityPatternLength < 32 ? settings->velocityPatternLength : 32;
        for (int i = 0; i < chord.count; ++i)
        {
            if (i == 0 && bassAdded && chord.count >= 2 && settings->bassVelocity >= 0)
                velocities[i] = hc_clamp_velocity (settings->bassVelocity);
            else if (patternLength > 0)
            {
                // The position runs on across chords: with a pattern of 4, one triad takes steps 0
                // 1 2 and the next 3 0 1. A bass with its own velocity uses no step. The modulo
                // before reading keeps the step valid after the pattern gets shorter.
                const int step = state->velocityStep % patternLength;
                velocities[i] = hc_clamp_velocity (settings->velocityPattern[step]);
                state->velocityStep = static_cast<std::uint8_t> ((step + 1) % patternLength);
            }
            else
                velocities[i] = hc_clamp_velocity (settings->velocity);
        }

        std::uint8_t planned = 0;
        if (settings->strumEnabled != 0 && settings->strum.spread > 0 && chord.count >= 2)
            planned = hc_strum_plan (&settings->strum, chord.notes, velocities, chord.count, bassAdded, &state->rng,
                                     event->notes);
        else
        {
            for (int i = 0; i < chord.count; ++i)
                event->notes[i] = HcStrumNote { chord.notes[i], velocities[i], 0 };
            planned = chord.count;
        }

        // Notes beyond MIDI's range would reach the synthesizer and the host as invalid notes;
        // only the emitted list loses them, the voicing (and voice leading) stays as it is.
        std::uint8_t kept = 0;
        // Packs the list in place; kept never passes i, so no entry is overwritten before it is
        // read.
        for (int i = 0; i < planned; ++i)
            if (event->notes[i].note >= 0 && event->notes[i].note <= 127)
                event->notes[kept++] = event->notes[i];
        for (int i = kept; i < planned; ++i)
            event->notes[i] = HcStrumNote {};
        event->noteCount = kept;

        state->sounding = 1;
        copyVoicing (state->soundingVoicing, chord);
        event->type = HC_CHORDIFY_CHORD_ON;
    }

    // Filled in for a chord switched off by its own key as well, with the index in its normalised
    // form.
    event->voicingIndex = static_cast<std::int16_t> (hc_voicing_index (inversion, mapping.toneCount, octave));
    event->octave = static_cast<std::int8_t> (octave);
    copyVoicing (event->voicing, voicing);
}

void hc_chordify_key_up (HcChordifyState* state, const HcChordifySettings* /*settings*/, int key,
                         HcChordifyEvent* event)
{
    if (event == nullptr)
        return;
    hc_chordify_event_clear (event, key);
    if (state == nullptr || key < 0 || key >= 128 || state->keyDown[key] == 0)
        return;
    state->keyDown[key] = 0;
    if (state->keysDown > 0)
        --state->keysDown;
    // The chord lasts until the last held key is released, whichever key started it. If it was
    // already switched off, the release reports nothing.
    if (state->keysDown == 0 && state->sounding != 0)
        endChord (*state, *event);
}

void hc_chordify_all_off (HcChordifyState* state, HcChordifyEvent* event)
{
    if (event == nullptr)
        return;
    hc_chordify_event_clear (event, 0);
    if (state == nullptr)
        return;
    // The previous voicing, root and octave and the pattern position are kept, so the next chord
    // continues from them.
    std::memset (state->keyDown, 0, sizeof state->keyDown);
    state->keysDown = 0;
    if (state->sounding != 0)
        endChord (*state, *event);
}

void hc_chordify_set_last_voicing (HcChordifyState* state, const HcVoicing* voicing, std::uint8_t root, int octave)
{
    if (state == nullptr)
        return;
    if (voicing != nullptr && voicing->count > 0)
    {
        copyVoicing (state->lastVoicing, *voicing);
        state->lastRoot = root;
    }
    else
    {
        clearVoicing (state->lastVoicing);
        state->lastRoot = HC_NO_PITCH_CLASS;
    }
    // Capped at 127 because the field is a signed byte, where a larger value could turn negative
    // and read as "none".
    if (octave >= 0)
        state->lastOctave = static_cast<std::int8_t> (octave > 127 ? 127 : octave);
}

void hc_chordify_clear_sounding (HcChordifyState* state)
{
    if (state == nullptr)
        return;
    // Held keys stay counted, so releasing the last of them later reports nothing unless a new
    // chord has started.
    state->sounding = 0;
    clearVoicing (state->soundingVoicing);
}

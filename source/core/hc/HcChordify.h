#pragma once

// Chordify: single incoming MIDI keys become voiced, velocity-shaped and optionally strummed
// chords. A settings record maps the 128 keys to chords; a runtime state remembers the held
// keys, the sounding chord and the previous voicing for automatic voice leading.
// No allocation and no locks: the plug-in calls this on the host's audio thread.

#include "core/hc/HcStrum.h"

inline constexpr std::uint8_t HC_MAX_VOICING_NOTES = 16;
inline constexpr int HC_MIN_VOICING_OCTAVE = 2;
inline constexpr int HC_MAX_VOICING_OCTAVE = 7;

// A chord as MIDI notes, ascending (an added bass in a fixed octave is the one exception).
struct HcVoicing
{
    std::uint8_t count; // 0 means empty
    std::int16_t notes[HC_MAX_VOICING_NOTES];
};

// The chord of one incoming key.
struct HcChordifyKey
{
    std::uint8_t enabled;   // 0: the key is ignored
    std::uint8_t tag;       // the caller's id of the chord, copied into events
    std::uint8_t root;      // pitch class
    std::uint8_t toneCount; // 0 to 16
    std::uint8_t intervals[HC_MAX_VOICING_NOTES];
    std::uint8_t locked; // 1: never uses automatic voice leading
    std::int8_t octave;
    std::int16_t inversion; // voicing index: inversion + toneCount * octave shift
};

struct HcChordifySettings
{
    HcChordifyKey keys[128];
    std::uint8_t autoVoiceLeading; // 1
    std::int8_t preferredOctave;   // 4
    float octaveWeight;            // 0.5: cost per octave from the preferred, x 200
    std::uint8_t addBass;          // 0
    std::int8_t bassOctave;        // -1: below the chord
    std::uint8_t velocity;         // 100, used without a pattern
    std::int16_t bassVelocity;     // -1: the bass takes the chord's velocity
    std::uint8_t velocityPattern[32];
    std::uint8_t velocityPatternLength; // 0: fixed velocity
    std::uint8_t strumEnabled;          // 0
    HcStrumSettings strum;              // spread 0, jitter 0, order up, bass first
};

struct HcChordifyState
{
    std::uint8_t keyDown[128];
    std::uint8_t keysDown;     // held mapped keys
    std::uint8_t sounding;     // 1 while a chord sounds
    HcVoicing soundingVoicing; // including an added bass
    HcVoicing lastVoicing;     // previous chord, without bass
    std::uint8_t lastRoot;     // HC_NO_PITCH_CLASS when none
    std::int8_t lastOctave;    // -1 when none
    std::uint8_t velocityStep; // position in the velocity pattern
    HcRng rng;                 // strum order and jitter
};

enum : std::uint32_t
{
    HC_CHORDIFY_NOTHING = 0,
    HC_CHORDIFY_CHORD_ON = 1,
    HC_CHORDIFY_CHORD_OFF = 2,
};

struct HcChordifyEvent
{
    std::uint32_t type;
    std::uint8_t key; // the incoming key
    std::uint8_t tag; // HC_NO_TAG when the key was not handled
    std::int16_t voicingIndex;
    std::int8_t octave;
    HcVoicing voicing; // without an added bass
    std::uint8_t noteCount;
    HcStrumNote notes[HC_MAX_VOICING_NOTES]; // never outside 0..127
};

void hc_chordify_settings_init (HcChordifySettings* settings);
void hc_chordify_state_init (HcChordifyState* state, std::uint32_t seed);
void hc_chordify_event_clear (HcChordifyEvent* event, int key);

void hc_chordify_key_down (HcChordifyState* state, const HcChordifySettings* settings, int key, HcChordifyEvent* event);
// The settings are not consulted.
void hc_chordify_key_up (HcChordifyState* state, const HcChordifySettings* settings, int key, HcChordifyEvent* event);
void hc_chordify_all_off (HcChordifyState* state, HcChordifyEvent* event);

// Voice leading continues from a chord played elsewhere. A null or empty voicing forgets the
// previous chord; a negative octave leaves the previous octave as it is.
void hc_chordify_set_last_voicing (HcChordifyState* state, const HcVoicing* voicing, std::uint8_t root, int octave);
// Forgets the sounding chord without an event.
void hc_chordify_clear_sounding (HcChordifyState* state);

// Voicings.
bool hc_build_voicing (int root, const std::uint8_t* intervals, std::uint8_t count, int inversion, int octave,
                       HcVoicing* out);
int hc_voicing_index (int index, int count, int octave);
int hc_voicing_octave (int octave, int index, int count);
bool hc_voicing_for (int root, const std::uint8_t* intervals, std::uint8_t count, int octave, int index,
                     HcVoicing* out);
// Voicing index (relative to octave) that moves least from the previous voicing while
// staying near the preferred octave; 0 without a previous voicing.
int hc_auto_voicing (int root, const std::uint8_t* intervals, std::uint8_t count, int octave, int preferredOctave,
                     float octaveWeight, const HcVoicing* previous, std::uint8_t previousRoot);
int hc_voicing_cost (const HcVoicing* candidate, const HcVoicing* previous, int root, int octave);
bool hc_add_bass_note (int root, int bassOctave, HcVoicing* voicing);

// Small helpers.
bool hc_same_pitch_classes (const HcVoicing* a, const HcVoicing* b);
std::uint8_t hc_clamp_velocity (int velocity);
int hc_voicing_mean (const HcVoicing* voicing);
void hc_sort_notes (std::int16_t* notes, std::uint8_t count);
int hc_mod_positive (int a, int b);
int hc_div_floor (int a, int b);
int hc_div_floor_by (int a, int b);
int hc_clamp (int value, int lo, int hi);

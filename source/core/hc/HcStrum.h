#pragma once

// Strum plan: orders the notes of one chord, spreads them over the strum time, handles an
// added bass note and adds jitter. Safe on the audio thread.

#include "core/hc/HcRandom.h"

inline constexpr std::uint8_t HC_MAX_STRUM_NOTES = 16;

// Values of HcStrumSettings::order; any other value shuffles.
enum : std::int8_t
{
    HC_STRUM_UP = 0,
    HC_STRUM_DOWN = 1,
    HC_STRUM_OUTSIDE_IN = 2,
    HC_STRUM_INSIDE_OUT = 3,
    HC_STRUM_RANDOM = 4,
};

// Values of HcStrumSettings::bassMode.
enum : std::uint8_t
{
    HC_BASS_WITH_CHORD = 0, // the bass is strummed with the rest
    HC_BASS_FIRST = 1,      // the bass is the first event of the strum
    HC_BASS_ON_BEAT = 2,    // the bass at 0, the other notes over the whole strum time
};

struct HcStrumSettings
{
    std::uint16_t spread; // ms from first to last event, 0 to 32767
    std::uint8_t jitter;  // largest random shift either way in ms; above 127 counts as 127
    std::int8_t order;
    std::uint8_t bassMode;
};

struct HcStrumNote
{
    std::int16_t note; // MIDI note
    std::uint8_t velocity;
    std::int16_t offset; // ms from the start of the chord
};

// Fills out (room for HC_MAX_STRUM_NOTES) with the events sorted by time and returns their
// number, min(count, 16). separateBass says the first note is an added bass note. 0 for a
// null pointer or count 0.
std::uint8_t hc_strum_plan (const HcStrumSettings* settings, const std::int16_t* notes, const std::uint8_t* velocities,
                            std::uint8_t count, bool separateBass, HcRng* generator, HcStrumNote* out);

// Stable insertion sort of two parallel arrays by ascending key.
void hc_sort_by_key (int* values, int* keys, std::uint8_t count);

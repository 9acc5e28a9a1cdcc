#pragma once

// Conventions shared by every hc_ function.
//
// The hc_ library is a set of free functions over caller-owned fixed records and constant
// tables. Nothing allocates, nothing keeps state between calls, and nothing reads locale
// settings, so any thread may call it, the plug-in's audio thread included.
//
// - Text outputs take a capacity in bytes that includes the terminating NUL; a copy never
//   writes past it and always terminates.
// - Array outputs take a capacity in elements (uint8 unless stated otherwise) and an out-count.
// - A null pointer or a zero capacity is always accepted: the call returns its failure value,
//   leaves the empty string or a zero count where it has somewhere to put it, and writes
//   nothing else.
// - Name comparisons are exact byte comparisons (case-sensitive) unless a function says so.

#include <cstddef>
#include <cstdint>

// Status codes returned by the functions that report one.
enum HcStatus : int
{
    HC_OK = 0,
    HC_BAD_ARGUMENT = 1,     // a null pointer or an id out of range
    HC_BUFFER_TOO_SMALL = 2, // the result does not fit the given capacity
};

// Accidentals: 1 means flats; 0, and every other value, means sharps.
using HcSpelling = int;
inline constexpr HcSpelling HC_SHARPS = 0;
inline constexpr HcSpelling HC_FLATS = 1;

// Sentinels for "none".
inline constexpr std::uint8_t HC_NO_PITCH_CLASS = 255;
inline constexpr std::int32_t HC_NO_QUALITY = 35;
inline constexpr int HC_NO_MIDI_NOTE = -1;
inline constexpr std::uint8_t HC_NO_TAG = 255;

// Note and key names are at most three characters; readers trim into a buffer of this size.
inline constexpr std::size_t HC_NAME_BUFFER = 4;

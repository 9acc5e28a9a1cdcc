#pragma once

// Bounded text helpers and note names (pitch classes 0 to 11, C = 0).

#include "core/hc/HcCore.h"

// Copies src without leading and trailing white space (space, \t, \n, \v, \f, \r).
// True when all of the trimmed text fitted; false when a non-space character had to be
// left out, or dst/src is null or the capacity is 0.
bool hc_copy_trimmed (char* dst, std::size_t capacity, const char* src);

// Copies at most capacity - 1 bytes of src and terminates; does nothing for a null
// pointer or a zero capacity. A cut falls between UTF-8 characters, never inside one.
void hc_copy_bounded (char* dst, const char* src, std::size_t capacity);

// Replaces in place every occurrence of the find bytes by the replacement bytes, left to
// right, never searching replaced text again. A replacement that would not fit stops the
// walk and keeps what was replaced so far. True when at least one replacement was made.
bool hc_replace_all (char* text, std::size_t capacity,
                     const char* find, std::size_t findLength,
                     const char* replacement, std::size_t replacementLength);

// Pitch class of a note name ("C#", " Db ", "B#", "Cb" ...), or HC_NO_PITCH_CLASS.
std::uint8_t hc_note_parse (const char* text);
bool hc_note_is_valid (const char* text);

// Sharp or flat name of a pitch class; the empty string when the pitch class is not below
// 12 or the name and its terminator do not fit.
void hc_note_name (int pitchClass, HcSpelling spelling, char* dst, std::size_t capacity);

// 1 when the key name is a flat key ("C" counts as one), else 0. Exact names only.
int hc_key_uses_flats (const char* keyName);

// Spelling implied by a key text such as "Bbm" or "F#": the longest leading part that is a
// note name decides. Sharps for anything unreadable.
HcSpelling hc_key_spelling (const char* keyText);

// Writes the enharmonic twin of a sharp or flat name ("Eb" -> "D#"); other valid names are
// written back trimmed. False for a name that is no note or a result that does not fit.
bool hc_note_enharmonic (const char* name, char* dst, std::size_t capacity);

// True when pitchClass equals one of the first count entries of list.
bool hc_pc_in_set (int pitchClass, const std::uint8_t* list, std::uint8_t count);

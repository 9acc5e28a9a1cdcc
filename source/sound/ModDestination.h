#pragma once

#include <cstdint>

namespace qel_chords
{
// Modulation destinations 1..43 (0 is none). Arrays indexed by destination have 44 slots.
enum ModDestination : uint8_t
{
    modNone = 0,
    modAmpLevel = 1,
    modOsc1Shape = 2,
    modSlop = 3,
    modCutoff = 4,
    modFilterMix = 5,
    modDrive = 6,
    modDistMix = 7,
    modDistStyle = 8,
    modResonance = 9,
    modPitch = 10,
    modOsc1Level = 11,
    modOsc2Shape = 12,
    modOsc2Level = 13,
    modOsc2Detune = 14,
    modPan = 15,
    modReverbMix = 16,
    modReverbDecay = 17,
    modMacroFirst = 18, // 18 + 5 i + j: macro i, parameter j (attack, decay, sustain, release, depth)
    modMacroLast = 37,
    modLfoARate = 38,
    modLfoADepth = 39,
    modLfoAPhase = 40,
    modLfoBRate = 41,
    modLfoBDepth = 42,
    modLfoBPhase = 43,
};

constexpr int modSlotCount = 44;
constexpr int modDestinationCount = 43;
constexpr int macroCount = 4;
constexpr int partCount = 8;
} // namespace qel_chords

#pragma once

namespace qel
{
// A card voicing as the pages keep it per scale degree and per palette key: filled from the
// card's voicing state and handed back to it to restore that voicing.
struct VoicingSlot
{
    int inversion = 0; // extended: inversion index plus whole-octave shifts
    int octave = 4;    // base octave
    int guitarVoicingIndex = 0;
    bool saved = false; // the slot holds a stored voicing

    bool operator== (const VoicingSlot& other) const
    {
        return inversion == other.inversion && octave == other.octave && guitarVoicingIndex == other.guitarVoicingIndex
               && saved == other.saved;
    }
};
} // namespace qel

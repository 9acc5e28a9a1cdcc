/*
 * Turns the core's numeric chord records into spelled text. scaleChords resolves key and scale to
 * ids, settles one spelling for the whole scale and converts each record that diatonicChords
 * returns, while romanNumeralFor hands the root's text straight to the core. Both look the scale
 * name up in the same table, but an unknown name throws in the first and gives an empty string in
 * the second.
 */
#include "core/theory/ScaleChords.h"

#include "core/hc/HcNotes.h"
#include "core/hc/HcScale.h"
#include "core/theory/TheoryTables.h"

#include <algorithm>
#include <stdexcept>

namespace qel::theory
{
std::vector<HcChord> diatonicChords (int keyPitchClass, int scaleId, bool sevenths)
{
    if (keyPitchClass < 0)
        return {};
    HcChord chords[7] = {};
    // Starts at 0 because the call's status is not looked at: if the core writes nothing, the
    // vector comes out empty.
    std::uint8_t count = 0;
    hc_diatonic_chords (keyPitchClass, scaleId, sevenths, chords, 7, &count);
    return std::vector<HcChord> (chords, chords + count);
}

std::vector<ScaleChord> scaleChords (const std::string& key, const std::string& scaleName, bool sevenths,
                                     const std::string& preference)
{
    const int keyPc = pitchClassOf (key);
    const auto found = scaleIdsByName().find (scaleName);
    if (found == scaleIdsByName().end())
        throw std::invalid_argument ("Unknown scale type: " + scaleName);
    const int scaleId = found->second;

    const HcSpelling fallback = accidentalPreference (key, preference) ? HC_FLATS : HC_SHARPS;
    // Settled once, before the loop, so that roots and chord tones of all the chords agree. The
    // preference only decides when sharps and flats tie.
    const HcSpelling spelling = chooseScaleSpelling (keyPc, scaleId, fallback);
    const std::string spellingName = spelling == HC_FLATS ? "flat" : "sharp";

    std::vector<ScaleChord> result;
    for (const HcChord& chord : diatonicChords (keyPc, scaleId, sevenths))
    {
        ScaleChord sc;
        char root[HC_NAME_BUFFER] = {};
        hc_note_name (chord.root, spelling, root, sizeof (root));
        sc.root = root;
        const auto qualityKey = qualityKeysById().find (chord.quality);
        sc.quality = qualityKey != qualityKeysById().end() ? qualityKey->second : "?";
        // The search is bounded by the field's size, so a numeral that fills it without a closing
        // zero is not read past its end.
        sc.roman = std::string (chord.roman, std::find (chord.roman, chord.roman + sizeof (chord.roman), '\0'));
        const std::uint8_t tones = chord.toneCount < HC_MAX_CHORD_TONES ? chord.toneCount : HC_MAX_CHORD_TONES;
        sc.intervals.assign (chord.intervals, chord.intervals + tones);
        sc.noteNames = chordNoteNamesFromIntervals (chord.root, sc.intervals, spellingName);
        result.push_back (std::move (sc));
    }
    return result;
}

std::string romanNumeralFor (const std::string& root, const std::string& key, const std::string& scaleName)
{
    const int keyPc = pitchClassOf (key);
    const auto found = scaleIdsByName().find (scaleName);
    if (found == scaleIdsByName().end())
        return {};

    // Room for the longest numeral ("vii°", five bytes) with its three-byte sign, so a root
    // such as Bb in C major keeps its flat instead of reading as the diatonic vii°.
    char numeral[16] = {};
    // If the core writes nothing, the zeroed buffer reads as an empty string.
    hc_roman_for_name (root.c_str(), keyPc, found->second, hc_key_spelling (key.c_str()), numeral, sizeof (numeral));
    return numeral;
}
} // namespace qel::theory

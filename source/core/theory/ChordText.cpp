/*
 * Turns quality keys and MIDI notes into display text and works out an added bass note. Quality
 * keys go through knownQuality to a numeric id, which the hc_ functions render into small local
 * buffers; a few keys get fixed spellings before that lookup. An unknown key comes back unchanged,
 * while a failed hc_ call gives an empty string. The functions keep no state of their own.
 */
#include "core/theory/ChordText.h"

#include "core/hc/HcMidi.h"
#include "core/hc/HcQuality.h"
#include "core/theory/TheoryTables.h"

#include <algorithm>

namespace qel::theory
{
namespace
{
// Quality id of a key the theory tables know, or -1.
int knownQuality (const std::string& qualityKey)
{
    const auto found = qualityIdsByKey().find (qualityKey);
    return found == qualityIdsByKey().end() ? -1 : found->second;
}

std::string coreSymbol (int id, bool jazz, int flags)
{
    char buffer[8] = {};
    if (hc_quality_symbol_ex (id, buffer, sizeof (buffer), jazz ? 1 : 0, flags) != HC_OK)
        return {};
    return buffer;
}
} // namespace

std::string midiNoteName (int note)
{
    // The range check comes first, so the narrowing to int16_t below cannot change the value.
    if (note < 0 || note > 127)
        return {};
    char buffer[6] = {};
    hc_midi_note_name (static_cast<std::int16_t> (note), HC_SHARPS, buffer, sizeof (buffer));
    return buffer;
}

std::optional<int> bassNoteFor (int bassPitchClass, const std::vector<int>& notes, bool addBass,
                                std::optional<int> bassOctave)
{
    if (! addBass || notes.empty())
        return std::nullopt;

    int pc = bassPitchClass % 12;
    if (pc < 0)
        pc += 12;

    int note = 0;
    if (bassOctave.has_value())
    {
        // Octave -1 starts at note 0, so pitch class 0 in octave 2 is 0 + 12 * 3 = 36. The chord's
        // lowest note plays no part in this case.
        note = pc + 12 * (*bassOctave + 1);
    }
    else
    {
        // The highest note of the bass pitch class strictly below the chord's lowest note.
        const int lowest = *std::min_element (notes.begin(), notes.end());
        // The -1 makes the result strictly lower: with lowest 60 and pitch class 0, 59 / 12 = 4
        // gives 48, not 60 itself.
        const int distance = lowest - pc - 1;
        // Division rounded down, as plain int division rounds towards zero. With lowest 5 and
        // pitch class 7 the distance is -3, steps is -1 and the note is -5, which the check below
        // turns into no bass.
        const int steps = distance >= 0 ? distance / 12 : -((-distance + 11) / 12);
        note = pc + 12 * steps;
    }
    if (note < 0)
        return std::nullopt;
    return note;
}

std::vector<int> withBassNote (int bassPitchClass, const std::vector<int>& notes, bool addBass,
                               std::optional<int> bassOctave)
{
    std::vector<int> result;
    const auto bass = bassNoteFor (bassPitchClass, notes, addBass, bassOctave);
    result.reserve (notes.size() + 1);
    if (bass.has_value())
        result.push_back (*bass);
    result.insert (result.end(), notes.begin(), notes.end());
    return result;
}

std::string qualitySymbol (const std::string& qualityKey, bool jazz)
{
    return jazz ? jazzQualitySymbol (qualityKey) : plainQualitySymbol (qualityKey);
}

std::string plainQualitySymbol (const std::string& qualityKey)
{
    // A major triad has no suffix, so the empty result here is a proper answer.
    if (qualityKey == "M")
        return {};
    if (qualityKey == "maj7")
        return "Maj7";
    if (qualityKey == "mmaj7")
        return "minMaj7";
    if (qualityKey == "augmaj7")
        return "+Maj7";
    const int id = knownQuality (qualityKey);
    if (id < 0)
        return qualityKey;
    return coreSymbol (id, false, HC_SYMBOL_TRIANGLE | HC_SYMBOL_CAPITAL_MAJ);
}

std::string jazzQualitySymbol (const std::string& qualityKey)
{
    if (qualityKey == "augmaj7")
        return "+\u25B37";
    const int id = knownQuality (qualityKey);
    if (id < 0)
        return qualityKey;
    return coreSymbol (id, true, HC_SYMBOL_TRIANGLE);
}

std::string qualityLongName (const std::string& qualityKey)
{
    const int id = knownQuality (qualityKey);
    if (id < 0)
        return qualityKey;
    char buffer[40] = {};
    if (hc_quality_long_name_ex (id, buffer, sizeof (buffer), 0) != HC_OK)
        return {};
    return capitaliseMajorMinor (buffer);
}

std::string capitaliseMajorMinor (const std::string& text)
{
    std::string result = text;
    const std::size_t n = result.size();
    std::size_t i = 0;
    while (i < n)
    {
        const bool wordStart = i == 0 || result[i - 1] == ' ';
        // Only a space or the end of the text closes a word, so "majority" stays as it is. It also
        // ensures that five characters are left for the substr below.
        const bool wordEnd = i + 5 == n || (i + 5 < n && result[i + 5] == ' ');
        if (wordStart && wordEnd)
        {
            const std::string word = result.substr (i, 5);
            if (word == "major" || word == "Major")
            {
                // Both replacements are five letters long, so n and i stay valid while the text is
                // edited.
                result.replace (i, 5, "Major");
                i += 5;
                continue;
            }
            if (word == "Minor")
            {
                result.replace (i, 5, "minor");
                i += 5;
                continue;
            }
        }
        ++i;
    }
    return result;
}
} // namespace qel::theory

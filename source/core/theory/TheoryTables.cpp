/*
 * Builds lookup tables from the core's numbered lists and answers note, quality and scale
 * questions with their help. Each table is a function-local static filled by a lambda, and a table
 * that needs another calls its accessor, which settles the build order. scaleNotesByName and
 * intervalsForQuality resolve a name to an id and pass it to the id-based function. An unknown
 * scale throws in scaleNoteNames but gives an empty list in scaleNotesByName.
 */
#include "core/theory/TheoryTables.h"

#include "core/hc/HcNotes.h"
#include "core/hc/HcQuality.h"
#include "core/hc/HcScale.h"

#include <set>
#include <stdexcept>

namespace qel::theory
{
namespace
{
int wrapPitchClass (int pitchClass)
{
    // The remainder takes the sign of the left operand: -1 % 12 is -1, which the next line turns
    // into 11.
    const int pc = pitchClass % 12;
    return pc < 0 ? pc + 12 : pc;
}

std::string coreNoteName (int pitchClass, HcSpelling spelling)
{
    char buffer[HC_NAME_BUFFER] = {};
    hc_note_name (pitchClass, spelling, buffer, sizeof (buffer));
    return buffer;
}

HcSpelling spellingOf (const std::string& preference)
{
    return preference == "flat" ? HC_FLATS : HC_SHARPS;
}
} // namespace

const std::unordered_map<int, std::string>& qualityKeysById()
{
    static const auto table = [] {
        std::unordered_map<int, std::string> t;
        for (HcQuality id = 0; id < HC_QUALITY_COUNT; ++id)
            t.emplace (id, hc_quality_key (id));
        return t;
    }();
    return table;
}

const std::unordered_map<std::string, int>& qualityIdsByKey()
{
    static const auto table = [] {
        std::unordered_map<std::string, int> t;
        for (const auto& [id, key] : qualityKeysById())
            t.emplace (key, id);
        // Added last, and emplace leaves an existing entry alone, so the alias cannot displace a
        // key that came from the core.
        t.emplace ("minMaj7", 9); // older spelling of "mmaj7", read but never written
        return t;
    }();
    return table;
}

const std::unordered_map<int, std::string>& scaleNamesById()
{
    static const auto table = [] {
        std::unordered_map<int, std::string> t;
        for (HcScale id = 0; id < HC_SCALE_COUNT; ++id)
            t.emplace (id, hc_scale_name (id));
        return t;
    }();
    return table;
}

const std::unordered_map<std::string, int>& scaleIdsByName()
{
    static const auto table = [] {
        std::unordered_map<std::string, int> t;
        for (const auto& [id, name] : scaleNamesById())
            t.emplace (name, id);
        // Further names for ids already in the table. They exist only in this direction:
        // scaleNamesById still gives the display name for each id.
        t.emplace ("Natural minor", HC_SCALE_NATURAL_MINOR);
        t.emplace ("Harmonic minor", HC_SCALE_HARMONIC_MINOR);
        t.emplace ("Melodic minor", HC_SCALE_MELODIC_MINOR);
        t.emplace ("Pentatonic Maj", HC_SCALE_PENTATONIC_MAJOR);
        t.emplace ("Pentatonic min", HC_SCALE_PENTATONIC_MINOR);
        return t;
    }();
    return table;
}

const std::array<std::string, 12>& sharpNoteNames()
{
    static const auto table = [] {
        std::array<std::string, 12> t;
        for (int pc = 0; pc < 12; ++pc)
            t[static_cast<std::size_t> (pc)] = coreNoteName (pc, HC_SHARPS);
        return t;
    }();
    return table;
}

const std::array<std::string, 12>& flatNoteNames()
{
    static const auto table = [] {
        std::array<std::string, 12> t;
        for (int pc = 0; pc < 12; ++pc)
            t[static_cast<std::size_t> (pc)] = coreNoteName (pc, HC_FLATS);
        return t;
    }();
    return table;
}

const std::unordered_map<std::string, ScaleInfo>& scaleInfoByName()
{
    static const auto table = [] {
        std::unordered_map<std::string, ScaleInfo> t;
        for (HcScale id = 0; id < HC_SCALE_COUNT; ++id)
            t.emplace (hc_scale_name (id), ScaleInfo { hc_scale_name (id), scaleNotes (id, 0) });
        // Aliases copy the record of their display name.
        for (const auto& [name, id] : scaleIdsByName())
            if (t.find (name) == t.end())
                t.emplace (name, t.at (hc_scale_name (id)));
        return t;
    }();
    return table;
}

namespace
{
// Builds every table during static initialisation, in dependency order, so later lookups
// only read.
[[maybe_unused]] const bool tablesBuilt = [] {
    // The returned references are dropped; the calls matter only for filling the statics. If a
    // static initialiser in another file asks for a table earlier, the accessor builds it on the
    // spot.
    qualityKeysById();
    qualityIdsByKey();
    scaleNamesById();
    scaleIdsByName();
    sharpNoteNames();
    flatNoteNames();
    scaleInfoByName();
    return true;
}();
} // namespace

int pitchClassOf (const std::string& name)
{
    const std::uint8_t pc = hc_note_parse (name.c_str());
    if (pc == HC_NO_PITCH_CLASS)
        throw std::invalid_argument ("Unknown note: " + name);
    return pc;
}

std::string noteName (int pitchClass, const std::string& preference)
{
    return coreNoteName (wrapPitchClass (pitchClass), spellingOf (preference));
}

std::string noteNameWithOctave (int note)
{
    return sharpNoteNames()[static_cast<std::size_t> (wrapPitchClass (note))] + std::to_string (note / 12 - 1);
}

std::string keySpellingName (const std::string& key)
{
    return hc_key_spelling (key.c_str()) == HC_FLATS ? "flat" : "sharp";
}

bool accidentalPreference (const std::string& key, const std::string& preference)
{
    if (! preference.empty())
        return preference == "flat";
    return keySpellingName (key) == "flat";
}

// Counts the different letters each spelling uses. F major with sharps has both A and A#, six
// letters, while Bb makes it seven, so flats win. F# major reaches six either way (F# and F share
// a letter, as do Bb and B), so the fallback decides. A scale without notes ties at zero and also
// returns the fallback.
HcSpelling chooseScaleSpelling (int keyPitchClass, int scaleId, HcSpelling fallback)
{
    const auto notes = scaleNotes (scaleId, keyPitchClass);
    std::set<char> sharpLetters, flatLetters;
    for (const int pc : notes)
    {
        sharpLetters.insert (sharpNoteNames()[static_cast<std::size_t> (pc)].front());
        flatLetters.insert (flatNoteNames()[static_cast<std::size_t> (pc)].front());
    }
    if (sharpLetters.size() == flatLetters.size())
        return fallback;
    return flatLetters.size() > sharpLetters.size() ? HC_FLATS : HC_SHARPS;
}

std::vector<int> scaleNotes (int scaleId, int keyPitchClass)
{
    // A negative key never reaches the core. For other failures count stays 0, which again gives
    // an empty list.
    if (keyPitchClass < 0)
        return {};
    std::uint8_t out[HC_MAX_SCALE_TONES] = {};
    std::uint8_t count = 0;
    hc_scale_notes (scaleId, keyPitchClass, out, HC_MAX_SCALE_TONES, &count);
    return std::vector<int> (out, out + count);
}

std::vector<int> scaleNotesByName (const std::string& scaleName, int keyPitchClass)
{
    const auto found = scaleIdsByName().find (scaleName);
    if (found == scaleIdsByName().end())
        return {};
    return scaleNotes (found->second, keyPitchClass);
}

std::vector<std::string> scaleNoteNames (const std::string& key, const std::string& scaleName,
                                         const std::string& preference)
{
    const int keyPc = pitchClassOf (key);
    const auto found = scaleIdsByName().find (scaleName);
    if (found == scaleIdsByName().end())
        throw std::invalid_argument ("Unknown scale type: " + scaleName);

    const HcSpelling fallback = accidentalPreference (key, preference) ? HC_FLATS : HC_SHARPS;
    // The same steps as in scaleChords, so for equal arguments the scale's notes and its chord
    // roots are spelled alike. Change both together.
    const HcSpelling spelling = chooseScaleSpelling (keyPc, found->second, fallback);
    std::vector<std::string> names;
    for (const int pc : scaleNotes (found->second, keyPc))
        names.push_back (coreNoteName (pc, spelling));
    return names;
}

std::vector<int> qualityIntervalsById (int qualityId)
{
    std::uint8_t out[HC_MAX_CHORD_TONES] = {};
    std::uint8_t count = 0;
    // Here the status is checked, and failure gives a triad instead of an empty list.
    // chordNoteNames takes a remainder by the number of tones, so an empty list would make it
    // divide by zero.
    if (hc_quality_intervals (qualityId, out, HC_MAX_CHORD_TONES, &count) != HC_OK)
        return { 0, 4, 7 };
    return std::vector<int> (out, out + count);
}

std::vector<int> intervalsForQuality (const std::string& qualityKey)
{
    const auto found = qualityIdsByKey().find (qualityKey);
    if (found == qualityIdsByKey().end())
        return { 0, 4, 7 };
    return qualityIntervalsById (found->second);
}

std::vector<std::string> chordNoteNamesFromIntervals (int rootPitchClass, const std::vector<int>& intervals,
                                                      const std::string& preference)
{
    const int root = wrapPitchClass (rootPitchClass);
    std::vector<std::string> names;
    names.reserve (intervals.size());
    // The sum may pass 11 because noteName wraps it: root 7 with interval 10 is 17, which becomes
    // 5, or F.
    for (const int interval : intervals)
        names.push_back (noteName (root + interval, preference));
    return names;
}
} // namespace qel::theory

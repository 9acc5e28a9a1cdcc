/*
 * Checks the music theory tables and the functions built on them: quality and scale lookups, note
 * parsing and naming, the choice between sharps and flats, scale tones and chord intervals. Tests
 * use GoogleTest and mostly run over small tables of input and expected output. The id and name
 * tables are checked first, then notes, spelling, scales and qualities. One sweep over scale
 * names, keys and preferences ties the parts together, by parsing the spelled names back to pitch
 * classes and counting the letters they use.
 */
#include "../InvalidArgumentText.h"
#include "core/theory/TheoryTables.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace qel::theory;

using qel::test::invalidArgumentText;

namespace
{
// A word is stored when a blank ends it, and only if it is not empty, so repeated blanks add
// nothing. The last word has no blank after it and is stored after the loop.
std::vector<std::string> split (const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    for (const char c : text)
    {
        if (c == ' ')
        {
            if (! word.empty())
                words.push_back (word);
            word.clear();
        }
        else
            word += c;
    }
    if (! word.empty())
        words.push_back (word);
    return words;
}
} // namespace

TEST (TheoryTables, QualityTablesMapBothWaysWithTheMinMaj7Alias)
{
    // There are 35 ids, 0 to 34, but 36 keys, because minMaj7 and mmaj7 share id 9. Going from id
    // to key therefore gives back mmaj7 only.
    EXPECT_EQ (qualityKeysById().size(), 35u);
    EXPECT_EQ (qualityIdsByKey().size(), 36u);
    // Runs from id to key and back. The opposite direction could not be checked this way, since
    // the alias would return under its other name.
    for (const auto& [id, key] : qualityKeysById())
        EXPECT_EQ (qualityIdsByKey().at (key), id) << key;

    EXPECT_EQ (qualityIdsByKey().at ("minMaj7"), 9);
    EXPECT_EQ (qualityIdsByKey().at ("mmaj7"), 9);
    EXPECT_EQ (qualityKeysById().at (9), "mmaj7");
    EXPECT_EQ (qualityKeysById().at (0), "M");
    EXPECT_EQ (qualityKeysById().at (34), "7alt");
    EXPECT_EQ (qualityKeysById().count (35), 0u);
    EXPECT_EQ (qualityIdsByKey().count ("Maj7"), 0u) << "keys are case-sensitive";
}

TEST (TheoryTables, ScaleNamesAcceptTheAliasesButNotOtherCase)
{
    EXPECT_EQ (scaleNamesById().size(), 12u);
    // Twelve scales have 17 accepted names; the extra five are aliases. Names are matched exactly,
    // so "Harmonic minor" works as a listed alias while "harmonic minor" is unknown.
    EXPECT_EQ (scaleIdsByName().size(), 17u);
    EXPECT_EQ (scaleNamesById().at (6), "Blues");
    EXPECT_EQ (scaleIdsByName().at ("Harmonic minor"), 2);
    EXPECT_EQ (scaleIdsByName().at ("Harmonic Minor"), 2);
    EXPECT_EQ (scaleIdsByName().count ("harmonic minor"), 0u);
    EXPECT_EQ (scaleIdsByName().at ("Pentatonic Maj"), 4);
    EXPECT_EQ (scaleIdsByName().at ("Pentatonic min"), 5);

    EXPECT_EQ (scaleInfoByName().size(), 17u);
    // The entry found under an alias carries the canonical name, so code can look up any accepted
    // name and still show the proper one. The notes are semitones above the key, starting at 0.
    const auto& alias = scaleInfoByName().at ("Pentatonic min");
    EXPECT_EQ (alias.name, "Pentatonic Minor");
    EXPECT_EQ (alias.notes, (std::vector<int> { 0, 3, 5, 7, 10 }));
    EXPECT_EQ (scaleInfoByName().at ("Pentatonic Maj").name, scaleInfoByName().at ("Pentatonic Major").name);
    EXPECT_EQ (scaleInfoByName().at ("Pentatonic Maj").notes, scaleInfoByName().at ("Pentatonic Major").notes);
    EXPECT_EQ (scaleInfoByName().at ("Locrian").notes, (std::vector<int> { 0, 1, 3, 5, 6, 8, 10 }));
}

TEST (TheoryTables, NoteNameArraysFollowPitchClassOrder)
{
    // The position in the array is the pitch class, C being 0 and B being 11. Other code indexes
    // these arrays directly with a pitch class, so the order must not change.
    EXPECT_EQ (split ("C C# D D# E F F# G G# A A# B"),
               std::vector<std::string> (sharpNoteNames().begin(), sharpNoteNames().end()));
    EXPECT_EQ (split ("C Db D Eb E F Gb G Ab A Bb B"),
               std::vector<std::string> (flatNoteNames().begin(), flatNoteNames().end()));
}

TEST (TheoryNotes, PitchClassOfParsesTrimmedCaseSensitiveNames)
{
    struct Case
    {
        const char* name;
        int pc;
    };
    // Accidentals wrap at the octave: B# is 11 + 1 = 12, which becomes 0, and Cb is 0 - 1, which
    // becomes 11. Blanks, tabs and line breaks around the name are dropped.
    const Case valid[] = {
        { "C", 0 },
        { " Bb ", 10 },
        { "\tC#\n", 1 },
        { "Db", 1 },
        { "B#", 0 },
        { "E#", 5 },
        { "Cb", 11 },
        { "Fb", 4 },
        { "G#", 8 },
        { "Ab", 8 },
    };
    for (const auto& c : valid)
        EXPECT_EQ (pitchClassOf (c.name), c.pc) << '"' << c.name << '"';

    // The lower-case "bb" is rejected and not read as B flat, and at most one accidental is
    // accepted. "Bbm" fails as well, since a note name may not carry a chord quality.
    for (const std::string bad : { "H", "c", "bb", "BB", "", "   ", "C##x", "Cbb", "Bbm" })
        EXPECT_EQ (invalidArgumentText ([&] { pitchClassOf (bad); }), "Unknown note: " + bad)
            << "the message carries the name as passed, untrimmed: '" << bad << "'";
}

TEST (TheoryNotes, NoteNameWrapsAndOnlyTheExactFlatPreferenceSelectsFlats)
{
    struct Case
    {
        int pc;
        const char* preference;
        const char* name;
    };
    // Any integer is brought into 0 to 11, negative ones too: -13 becomes 11, which is B, and 13
    // becomes 1, which is Db. The preference is compared exactly, so "Flat" and the empty text
    // both give sharps.
    const Case cases[] = {
        { -1, "flat", "B" },
        { 10, "Flat", "A#" },
        { 10, "flat", "Bb" },
        { 10, "", "A#" },
        { 10, "sharp", "A#" },
        { 13, "flat", "Db" },
        { -13, "sharp", "B" },
        { 24, "flat", "C" },
        { 6, "flat", "Gb" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (noteName (c.pc, c.preference), c.name) << c.pc << " " << c.preference;
}

TEST (TheoryNotes, NoteNameWithOctaveUsesSharpsAndMiddleCIsC4)
{
    struct Case
    {
        int note;
        const char* name;
    };
    // The octave is the note number divided by 12, less one: 60 / 12 - 1 = 4 gives C4, and 70 = 5
    // * 12 + 10 gives A#4. Dividing note 0 the same way gives octave -1.
    const Case cases[] = { { 0, "C-1" }, { 11, "B-1" }, { 12, "C0" }, { 60, "C4" }, { 61, "C#4" }, { 70, "A#4" }, { 127, "G9" } };
    for (const auto& c : cases)
        EXPECT_EQ (noteNameWithOctave (c.note), c.name);
}

TEST (TheorySpelling, KeySpellingAndAccidentalPreference)
{
    EXPECT_EQ (keySpellingName ("C"), "flat") << "C counts as a flat key";
    EXPECT_EQ (keySpellingName ("F"), "flat");
    // This function accepts a minor key name with its "m", which pitchClassOf would reject. Text
    // it does not know is no error and falls back to sharps.
    EXPECT_EQ (keySpellingName ("Bbm"), "flat");
    EXPECT_EQ (keySpellingName ("D"), "sharp");
    EXPECT_EQ (keySpellingName ("F#"), "sharp");
    EXPECT_EQ (keySpellingName ("nonsense"), "sharp");

    // True means flats. An empty preference leaves the decision to the key's habit, flat for F and
    // C and sharp for D, while other text overrides the key and selects flats only if it is
    // exactly "flat".
    EXPECT_TRUE (accidentalPreference ("F", ""));
    EXPECT_FALSE (accidentalPreference ("F", "sharp"));
    EXPECT_TRUE (accidentalPreference ("C", ""));
    EXPECT_FALSE (accidentalPreference ("D", ""));
    EXPECT_TRUE (accidentalPreference ("D", "flat"));
    EXPECT_FALSE (accidentalPreference ("Bb", "Flat")) << "a non-empty preference is taken literally";
}

TEST (TheorySpelling, ChooseScaleSpellingPrefersMoreDistinctLetters)
{
    struct Case
    {
        int key;
        int scale;
        int fallback;
        int expected;
    };
    // Several rows pass a fallback opposite to the expected result, to show that the letter count
    // overrules it. D major in flats would be D E Gb G A B Db, five letters against seven with
    // sharps. C minor in sharps would use only C D F G A, so flats win there.
    const Case cases[] = {
        { 5, 0, HC_SHARPS, HC_FLATS },  // F major: A# would repeat A
        { 2, 0, HC_FLATS, HC_SHARPS },  // D major
        { 0, 0, HC_SHARPS, HC_SHARPS }, // C major: a tie follows the fallback
        { 0, 0, HC_FLATS, HC_FLATS },
        { 9, 1, HC_FLATS, HC_FLATS },  // A natural minor ties
        { 0, 4, HC_FLATS, HC_FLATS },  // pentatonic ties
        { 0, 6, HC_FLATS, HC_FLATS },  // C blues ties
        { 0, 1, HC_SHARPS, HC_FLATS }, // C minor
        { 4, 0, HC_FLATS, HC_SHARPS }, // E major
    };
    for (const auto& c : cases)
        EXPECT_EQ (chooseScaleSpelling (c.key, c.scale, c.fallback), c.expected) << "key " << c.key << " scale " << c.scale;
}

TEST (TheoryScales, ScaleNotesAndTheirErrors)
{
    // The scale id comes first and the key second, the reverse of chooseScaleSpelling. Tones stay
    // in scale order after wrapping, so A major starts at 9, 11 and goes on with 1; the result is
    // not sorted.
    EXPECT_EQ (scaleNotes (0, 9), (std::vector<int> { 9, 11, 1, 2, 4, 6, 8 }));
    EXPECT_EQ (scaleNotes (6, 0), (std::vector<int> { 0, 3, 5, 6, 7, 10 }));
    // An id or key just outside 0 to 11 gives an empty list. Callers that index the result have to
    // allow for that.
    EXPECT_TRUE (scaleNotes (0, 12).empty());
    EXPECT_TRUE (scaleNotes (0, -1).empty());
    EXPECT_TRUE (scaleNotes (12, 0).empty());
    EXPECT_TRUE (scaleNotes (-1, 0).empty());

    EXPECT_EQ (scaleNotesByName ("Pentatonic min", 9), (std::vector<int> { 9, 0, 2, 4, 7 }));
    // An unknown name also gives an empty list here, whereas scaleNoteNames throws for the same
    // name.
    EXPECT_TRUE (scaleNotesByName ("major", 0).empty());
}

TEST (TheoryScales, ScaleNoteNamesSpellEachLetterOnceWhereTheScaleAllows)
{
    EXPECT_EQ (scaleNoteNames ("F", "Major", "sharp"), split ("F G A Bb C D E"));
    EXPECT_EQ (scaleNoteNames ("C", "Blues", ""), split ("C Eb F Gb G Bb"));
    EXPECT_EQ (scaleNoteNames ("C", "Blues", "sharp"), split ("C D# F F# G A#"));
    // The flat preference loses to the letter count: D major needs F# and C# to use seven
    // different letters.
    EXPECT_EQ (scaleNoteNames ("D", "Major", "flat"), split ("D E F# G A B C#"));
    // The key is trimmed before use, so the blanks do not reach the first note name.
    EXPECT_EQ (scaleNoteNames (" Eb ", "Dorian", ""), split ("Eb F Gb Ab Bb C Db"));

    EXPECT_EQ (invalidArgumentText ([] { scaleNoteNames ("H", "Nope", ""); }), "Unknown note: H")
        << "the key is checked before the scale";
    EXPECT_EQ (invalidArgumentText ([] { scaleNoteNames ("C", "Nope", ""); }), "Unknown scale type: Nope");
    EXPECT_EQ (invalidArgumentText ([] { scaleNoteNames ("C", "major", ""); }), "Unknown scale type: major");
}

// Every scale in every key, both preferences: the names spell the scale's pitch classes, and a
// seven-tone scale that can be spelled with seven letters is.
TEST (TheoryScales, ScaleNoteNamesMatchScaleNotesForEveryScaleAndKey)
{
    // Walking the name table covers the aliases too, each of which must lead to the same tones as
    // its id.
    for (const auto& [scaleName, scaleId] : scaleIdsByName())
        for (int key = 0; key < 12; ++key)
            for (const std::string preference : { "sharp", "flat", "" })
            {
                // An empty preference makes noteName use sharps for the key itself, while
                // scaleNoteNames may still choose flats for the scale. The key is therefore only
                // compared by pitch class below.
                const auto keyName = noteName (key, preference);
                const auto names = scaleNoteNames (keyName, scaleName, preference);
                const auto pcs = scaleNotes (scaleId, key);
                ASSERT_EQ (names.size(), pcs.size()) << scaleName << " " << keyName;
                // Collects the first character of each name; the size of the set is the number of
                // different letters the spelling uses.
                std::set<char> letters;
                for (std::size_t i = 0; i < names.size(); ++i)
                {
                    EXPECT_EQ (pitchClassOf (names[i]), pcs[i]) << scaleName << " " << keyName << " " << i;
                    letters.insert (names[i][0]);
                }
                // Spells the same tones once with sharps and once with flats, independently of the
                // function under test, to find the best letter count either way can reach.
                std::set<char> sharpLetters, flatLetters;
                for (const int pc : pcs)
                {
                    sharpLetters.insert (sharpNoteNames()[pc][0]);
                    flatLetters.insert (flatNoteNames()[pc][0]);
                }
                // The chosen spelling must reach the larger count. For F major sharps give six
                // letters and flats seven, so only the flat spelling passes; with equal counts
                // either one does.
                EXPECT_EQ (letters.size(), std::max (sharpLetters.size(), flatLetters.size()))
                    << scaleName << " on " << keyName << " (" << preference << ") is not spelled with the most letters";
            }
}

TEST (TheoryQualities, IntervalsWithTheMajorTriadForUnknownKeys)
{
    EXPECT_EQ (intervalsForQuality ("m7b5"), (std::vector<int> { 0, 3, 6, 10 }));
    EXPECT_EQ (intervalsForQuality ("minMaj7"), (std::vector<int> { 0, 3, 7, 11 }));
    // Extensions are kept above the octave and not reduced: 14, 17 and 21 are the ninth, eleventh
    // and thirteenth. Code that needs pitch classes has to wrap them itself.
    EXPECT_EQ (intervalsForQuality ("13"), (std::vector<int> { 0, 4, 7, 10, 14, 17, 21 }));
    EXPECT_EQ (intervalsForQuality ("Maj7"), (std::vector<int> { 0, 4, 7 })) << "case differs: unknown";
    EXPECT_EQ (intervalsForQuality (""), (std::vector<int> { 0, 4, 7 }));
    // The largest id is 34, so 35 and -1 lie just outside the table. Both fall back to the major
    // triad, as unknown keys do, so a caller cannot tell from the result that the id was bad.
    EXPECT_EQ (qualityIntervalsById (35), (std::vector<int> { 0, 4, 7 }));
    EXPECT_EQ (qualityIntervalsById (-1), (std::vector<int> { 0, 4, 7 }));
    EXPECT_EQ (qualityIntervalsById (1), (std::vector<int> { 0, 3, 7 }));
}

TEST (TheoryQualities, ChordNoteNamesFromIntervalsWrapRootAndIntervals)
{
    // The preference is applied to each note by itself, with no look at a scale: 10 + 4 = 14
    // becomes 2, which is D, and 10 + 7 = 17 becomes 5, which is F.
    EXPECT_EQ (chordNoteNamesFromIntervals (10, { 0, 4, 7 }, "flat"), split ("Bb D F"));
    EXPECT_EQ (chordNoteNamesFromIntervals (10, { 0, 4, 7 }, "Flat"), split ("A# D F"));
    // A negative root is wrapped as well: -2 becomes 10, A#; -2 + 14 = 12 becomes 0, C; and -2 +
    // 21 = 19 becomes 7, G.
    EXPECT_EQ (chordNoteNamesFromIntervals (-2, { 0, 14, 21 }, "sharp"), split ("A# C G"));
    EXPECT_TRUE (chordNoteNamesFromIntervals (0, {}, "flat").empty());
}

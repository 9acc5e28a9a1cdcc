/*
 * Checks the chords built on each degree of a scale and the roman numerals given to chord roots in
 * a key, using GoogleTest. Expected lists are written as space-separated words, which one helper
 * splits while another pulls a single text column out of the chord list, so whole scales compare
 * in one assertion. Small tests pin particular spellings, qualities and error texts. A sweep over
 * scale names, keys, spellings and chord sizes then compares the chords with a key-independent
 * table and with the theory tables' own note names and intervals. The last two tests cover
 * numerals for roots inside the scale, outside it, or spelled differently from it.
 */
#include "../InvalidArgumentText.h"
#include "core/theory/ScaleChords.h"
#include "core/theory/TheoryTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace qel::theory;

using qel::test::invalidArgumentText;

namespace
{
// Stream extraction skips any run of whitespace, so extra blanks never yield an empty word, and an
// empty text gives an empty list.
std::vector<std::string> split (const std::string& text)
{
    std::istringstream in (text);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back (w);
    return words;
}

// Both strings hold one word per scale degree, in scale order, and are split before use, so their
// word counts must equal the number of tones in the scale.
struct ScaleExpectation
{
    const char* triads; // quality keys, "?" where the scale names none
    const char* numerals;
};

// The diatonic triads and numerals of every scale, key-independent.
const std::map<std::string, ScaleExpectation>& expectations()
{
    // Keyed by the canonical scale names only; an alias has to be resolved to its canonical name
    // before the lookup. A scale added to the theory tables needs a row here too, or the sweep's
    // at() throws.
    static const std::map<std::string, ScaleExpectation> table = {
        { "Major", { "M m m M M m dim", "I ii iii IV V vi vii°" } },
        { "Natural Minor", { "m dim M m m M M", "i ii° III iv v VI VII" } },
        { "Harmonic Minor", { "m dim aug m M M dim", "i ii° III+ iv V VI vii°" } },
        { "Melodic Minor", { "m m aug M M dim dim", "i ii III+ IV V vi° vii°" } },
        { "Pentatonic Major", { "? ? ? ? ?", "I II III IV V" } },
        { "Pentatonic Minor", { "? ? ? ? ?", "I II III IV V" } },
        { "Blues", { "? ? ? ? ? ?", "I II III IV V VI" } },
        { "Dorian", { "m m M M m dim M", "i ii III IV v vi° VII" } },
        { "Phrygian", { "m M M m dim M m", "i II III iv v° VI vii" } },
        { "Lydian", { "M M m dim M m m", "I II iii iv° V vi vii" } },
        { "Mixolydian", { "M m dim M m m M", "I ii iii° IV v vi VII" } },
        { "Locrian", { "dim M m m M M m", "i° II iii iv V VI vii" } },
    };
    return table;
}

// The pointer to member picks which string field to collect, so one helper serves root, quality
// and roman. The order of the chords is kept, which lets position n be read as degree n + 1.
std::vector<std::string> field (const std::vector<ScaleChord>& chords, std::string ScaleChord::*member)
{
    std::vector<std::string> out;
    for (const auto& c : chords)
        out.push_back (c.*member);
    return out;
}
} // namespace

TEST (ScaleChords, CMajorTriadsAreNamedWithNumeralsAndNotes)
{
    const auto chords = scaleChords ("C", "Major", false, "");
    // Fatal on purpose: the checks below index up to chords[6], which must exist before it is
    // read.
    ASSERT_EQ (chords.size(), 7u);
    EXPECT_EQ (field (chords, &ScaleChord::root), split ("C D E F G A B"));
    EXPECT_EQ (field (chords, &ScaleChord::quality), split ("M m m M M m dim"));
    EXPECT_EQ (field (chords, &ScaleChord::roman), split ("I ii iii IV V vi vii°"));
    EXPECT_EQ (chords[6].noteNames, split ("B D F"));
    // Intervals are semitones above the chord's own root, not above the key: B to D is 3 and B to
    // F is 6, which makes the triad on the seventh degree diminished.
    EXPECT_EQ (chords[6].intervals, (std::vector<int> { 0, 3, 6 }));
    EXPECT_EQ (chords[4].intervals, (std::vector<int> { 0, 4, 7 }));
    EXPECT_EQ (chords[1].intervals, (std::vector<int> { 0, 3, 7 }));
}

TEST (ScaleChords, SeventhsKeepTheTriadNumerals)
{
    const auto chords = scaleChords ("C", "Major", true, "");
    EXPECT_EQ (field (chords, &ScaleChord::quality), split ("maj7 m7 m7 maj7 7 m7 m7b5"));
    // The numerals are the same as for the triads. The chord on B becomes m7b5, yet its numeral
    // stays vii° and gains no mark for the seventh.
    EXPECT_EQ (field (chords, &ScaleChord::roman), split ("I ii iii IV V vi vii°"));
    EXPECT_EQ (chords[4].noteNames, split ("G B D F"));

    // The raised seventh degree shows up in the tonic chord: A C E G# lies 0, 3, 7 and 11
    // semitones above A, a minor triad with a major seventh, which the tables call mmaj7.
    const auto harmonic = scaleChords ("A", "Harmonic Minor", true, "");
    EXPECT_EQ (harmonic[0].quality, "mmaj7");
    EXPECT_EQ (harmonic[0].intervals, (std::vector<int> { 0, 3, 7, 11 }));
    EXPECT_EQ (harmonic[0].noteNames, split ("A C E G#"));
}

TEST (ScaleChords, OneSpellingServesTheWholeScale)
{
    // With sharps the scale would read F G A A# C D E and use the letter A twice, six letters in
    // all. Flats give Bb and seven letters, so the requested "sharp" is overruled.
    const auto f = scaleChords ("F", "Major", false, "sharp");
    EXPECT_EQ (f[3].root, "Bb") << "the letter count wins over the preference";
    EXPECT_EQ (f[3].noteNames, split ("Bb D F"));
    EXPECT_EQ (f[2].noteNames, split ("A C E"));

    // The fifth-degree seventh chord borrows its tones from the scale's spelling, so its top note
    // is Ab and not G#, even though sharps were asked for.
    const auto eb = scaleChords ("Eb", "Major", true, "sharp");
    EXPECT_EQ (field (eb, &ScaleChord::root), split ("Eb F G Ab Bb C D"));
    EXPECT_EQ (eb[4].noteNames, split ("Bb D F Ab"));

    // A tie (C major) follows the preference.
    EXPECT_EQ (scaleChords ("C", "Major", true, "sharp")[4].noteNames, split ("G B D F"));
    // The C blues scale uses five letters either way, C D F G A with sharps and C E F G B with
    // flats, so the preference decides. An empty preference falls back to the key's habit, and C
    // leans to flats.
    EXPECT_EQ (scaleChords ("C", "Blues", false, "sharp")[1].root, "D#");
    EXPECT_EQ (scaleChords ("C", "Blues", false, "")[1].root, "Eb");
}

TEST (ScaleChords, PentatonicAndBluesChordsHaveNoQualityAndPlainNumerals)
{
    const auto pent = scaleChords ("C", "Pentatonic Major", false, "");
    ASSERT_EQ (pent.size(), 5u);
    // The "?" is the quality field's own marker for a chord the scale does not name. The numerals
    // then stay upper case, because there is no quality to mark.
    EXPECT_EQ (field (pent, &ScaleChord::quality), split ("? ? ? ? ?"));
    EXPECT_EQ (field (pent, &ScaleChord::roman), split ("I II III IV V"));

    // Asking for sevenths does not bring a quality back: the blues chords still carry "?" and the
    // same plain numerals.
    const auto blues = scaleChords ("A", "Blues", true, "");
    ASSERT_EQ (blues.size(), 6u);
    EXPECT_EQ (field (blues, &ScaleChord::roman), split ("I II III IV V VI"));
    for (const auto& c : blues)
        EXPECT_EQ (c.quality, "?");
}

TEST (ScaleChords, ErrorsNameTheKeyFirst)
{
    EXPECT_EQ (invalidArgumentText ([] { scaleChords ("C", "Ionian", false, ""); }), "Unknown scale type: Ionian");
    // Both arguments are bad here, and the message is about the note, so the key has to be looked
    // up before the scale name.
    EXPECT_EQ (invalidArgumentText ([] { scaleChords ("X", "Ionian", false, ""); }), "Unknown note: X");
    EXPECT_EQ (invalidArgumentText ([] { scaleChords ("c", "Major", false, ""); }), "Unknown note: c");
    // The index-based call reports bad input differently from the name-based one: an index outside
    // 0 to 11 gives an empty list instead of an exception. The last line is the counterpart, valid
    // indices giving seven chords.
    EXPECT_TRUE (diatonicChords (12, 0, false).empty());
    EXPECT_TRUE (diatonicChords (-1, 0, false).empty());
    EXPECT_TRUE (diatonicChords (0, 12, false).empty());
    EXPECT_EQ (diatonicChords (0, 0, true).size(), 7u);
}

// Every scale (aliases included), every key, both spellings, triads and sevenths.
TEST (ScaleChords, EveryScaleAndKeyGivesConsistentChords)
{
    for (const auto& [scaleName, scaleId] : scaleIdsByName())
    {
        // Going through the id turns an alias into its canonical name, so "Pentatonic min" is
        // checked against the row for "Pentatonic Minor".
        const auto& expected = expectations().at (scaleNamesById().at (scaleId));
        for (int key = 0; key < 12; ++key)
            for (const std::string preference : { "sharp", "flat" })
                for (const bool sevenths : { false, true })
                {
                    // The key name follows the preference as well, so pitch class 1 is tried both
                    // as C# and as Db.
                    const auto keyName = noteName (key, preference);
                    const std::string where = scaleName + " on " + keyName + (sevenths ? " 7ths " : " ") + preference;
                    const auto chords = scaleChords (keyName, scaleName, sevenths, preference);
                    // The scale's own note names serve as the reference for the chord roots, so
                    // chords and scale cannot drift apart in spelling.
                    const auto names = scaleNoteNames (keyName, scaleName, preference);

                    ASSERT_EQ (chords.size(), names.size()) << where;
                    EXPECT_EQ (field (chords, &ScaleChord::root), names) << where;
                    EXPECT_EQ (field (chords, &ScaleChord::roman), split (expected.numerals)) << where;
                    // The table lists triad qualities only. Seventh chords get their check further
                    // down, where the quality is turned back into intervals.
                    if (! sevenths)
                    {
                        EXPECT_EQ (field (chords, &ScaleChord::quality), split (expected.triads)) << where;
                    }

                    for (const auto& c : chords)
                    {
                        // The two size checks are fatal because the code after them reads element
                        // 0 and walks both lists with one index.
                        ASSERT_EQ (c.noteNames.size(), sevenths ? 4u : 3u) << where;
                        ASSERT_EQ (c.intervals.size(), c.noteNames.size()) << where;
                        EXPECT_EQ (c.intervals[0], 0) << where;
                        EXPECT_EQ (c.noteNames[0], c.root) << where;
                        const int root = pitchClassOf (c.root);
                        for (std::size_t i = 0; i < c.intervals.size(); ++i)
                        {
                            // The sum can pass the octave, so it is reduced: for B D F the root is
                            // 11, and 11 + 3 = 14 becomes 2, which is D.
                            EXPECT_EQ (pitchClassOf (c.noteNames[i]), (root + c.intervals[i]) % 12) << where;
                            // Chord tones are scale tones, spelled as the scale spells them.
                            EXPECT_NE (std::find (names.begin(), names.end(), c.noteNames[i]), names.end())
                                << where << ": " << c.noteNames[i];
                        }
                        // A "?" chord must be left out, because intervalsForQuality answers an
                        // unknown key with the major triad, and that would be compared with
                        // intervals that need not match.
                        if (c.quality != "?")
                        {
                            auto intervals = intervalsForQuality (c.quality);
                            EXPECT_EQ (intervals, c.intervals) << where << " " << c.quality;
                        }
                    }
                }
    }
}

TEST (RomanNumeralFor, RootsInAndOutOfTheScaleKeepTheirSign)
{
    struct Case
    {
        const char* root;
        const char* key;
        const char* scale;
        const char* numeral;
    };
    // The accidental is measured against the scale's tone on the same letter. In D Mixolydian the
    // third is F#, so F lies one semitone lower and reads as a flat iii°; in A harmonic minor the
    // third is C, so C# reads as a sharp III+. The degree's own case and suffix are kept.
    const Case cases[] = {
        { "G", "C", "Major", "V" },
        { "Eb", "C", "Major", "\u266Diii" },
        { "Ab", "C", "Major", "\u266Dvi" },
        { "F#", "C", "Major", "\u266FIV" },
        { "Gb", "C", "Major", "\u266DV" },
        { "Bb", "C", "Major", "\u266Dvii\u00B0" }, // the five-byte numeral keeps its flat
        { "Bb", "C", "Natural Minor", "VII" },
        { "D", "C", "Natural Minor", "ii\u00B0" },
        { "F", "D", "Mixolydian", "\u266Diii\u00B0" },
        { "C", "A", "Harmonic minor", "III+" },
        { "C#", "A", "Harmonic Minor", "\u266FIII+" },
        { "D", "C", "Blues", "\u266DII" }, // no D in the scale: the nearest degree, Eb
        { "Bb", "C", "major", "" },        // no such scale
        { "H", "C", "Major", "" },         // no such root
    };
    for (const auto& c : cases)
        EXPECT_EQ (romanNumeralFor (c.root, c.key, c.scale), c.numeral) << c.root << " in " << c.key << " " << c.scale;

    // A bad key throws, unlike a bad root or scale, which give an empty numeral. The second call
    // shows that the key is still reported when the scale is unknown too.
    EXPECT_EQ (invalidArgumentText ([] { romanNumeralFor ("C", "Z", "Major"); }), "Unknown note: Z");
    EXPECT_EQ (invalidArgumentText ([] { romanNumeralFor ("C", "Z", "nope"); }), "Unknown note: Z");
}

// A root that is one of the scale's tones as the scale spells it keeps its degree; a root
// spelled otherwise is named from the first degree on its letter.
TEST (RomanNumeralFor, RootsTheScaleSpellsOtherwiseAreSignedFromTheirLetter)
{
    struct Case
    {
        const char* root;
        const char* key;
        const char* scale;
        const char* numeral;
    };
    // D natural minor is D E F G A Bb C. Its sixth tone is spelled Bb, so Bb reads as VI, while A#
    // is taken from the letter A, the fifth degree, and becomes a sharp v although it sounds the
    // same.
    const Case cases[] = {
        { "A#", "D", "Natural Minor", "\u266Fv" },
        { "Bb", "D", "Natural Minor", "VI" },
        { "D#", "G", "Natural Minor", "\u266Fv" },
        { "A#", "G", "Harmonic Minor", "\u266Fii\u00B0" },
        { "D#", "D", "Phrygian", "\u266Fi" },
        { "A#", "E", "Locrian", "\u266Fiv" },
        // The blues scale has two degrees on one letter; its own tones keep their degrees.
        { "F", "C", "Blues", "III" },
        { "Gb", "C", "Blues", "IV" },
        { "G", "C", "Blues", "V" },
        { "F#", "C", "Blues", "\u266FIII" }, // C spells its blues scale with Gb
        { "C#", "G", "Blues", "IV" },
        { "Db", "G", "Blues", "\u266DV" }, // G spells its blues scale with C#
    };
    for (const auto& c : cases)
        EXPECT_EQ (romanNumeralFor (c.root, c.key, c.scale), c.numeral) << c.root << " in " << c.key << " " << c.scale;
}

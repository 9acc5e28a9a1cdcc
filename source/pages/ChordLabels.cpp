/*
 * Turns chord data into the short texts and group numbers the chord pages show, leaving the music
 * theory to the core functions and tables. Each function converts its text to the form the core
 * takes and converts the answer back. They keep no state here, so they can be called in any order.
 */
#include "pages/ChordLabels.h"

#include "core/hc/HcNotes.h"
#include "core/hc/HcScale.h"
#include "core/theory/ChordText.h"
#include "core/theory/TheoryTables.h"

namespace qel
{
juce::String romanNumeralForRoot (const juce::String& root, const juce::String& key, const juce::String& scale)
{
    // Both lookups must succeed before the numeral is built, since it needs a scale id and a key
    // pitch class.
    const auto found = theory::scaleIdsByName().find (scale.toStdString());
    if (found == theory::scaleIdsByName().end())
        return {};

    const auto trimmedKey = key.trim();
    const std::uint8_t keyPc = hc_note_parse (trimmedKey.toRawUTF8());
    if (keyPc == HC_NO_PITCH_CLASS)
        return {};

    // Room for a sign (three bytes) before the longest numeral: with less, a root outside
    // the key such as Bb in C major loses its flat and reads as the diatonic vii°.
    char numeral[16] = {};
    hc_roman_for_name (root.toRawUTF8(), keyPc, found->second, hc_key_spelling (trimmedKey.toRawUTF8()), numeral,
                       sizeof (numeral));
    return juce::String::fromUTF8 (numeral);
}

juce::String qualitySymbolText (const juce::String& qualityKey, bool jazz)
{
    return juce::String::fromUTF8 (theory::qualitySymbol (qualityKey.toStdString(), jazz).c_str());
}

int pitchClassOfNoteName (const juce::String& name)
{
    const std::uint8_t pc = hc_note_parse (name.trim().toRawUTF8());
    return pc == HC_NO_PITCH_CLASS ? -1 : (int) pc;
}

int harmonicFunctionForNumeral (const juce::String& numeral)
{
    // This comes before the letter scan, which would stop at the slash and read "V/V" as a plain
    // V, group 2.
    if (numeral.containsChar ('/'))
        return 3;

    // Only the leading numeral letters count, so "vii°" gives "vii", then "VII" and group 2, while
    // "♭VII" gives no letters and falls through to 3.
    juce::String letters;
    for (auto c : numeral)
    {
        if (c != 'I' && c != 'V' && c != 'i' && c != 'v')
            break;
        letters += juce::String::charToString (c);
    }

    const auto upper = letters.toUpperCase();
    if (upper == "I" || upper == "III" || upper == "VI")
        return 0;
    if (upper == "II" || upper == "IV")
        return 1;
    if (upper == "V" || upper == "VII")
        return 2;
    return 3;
}
} // namespace qel

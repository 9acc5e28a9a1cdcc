#pragma once

#include <juce_core/juce_core.h>

// The short texts the chord pages show for a chord against the page's key and scale, and the
// note names they read back. Shared by the degree column, the chord card and the palette page.
namespace qel
{
// Roman numeral of a chord root in the key and scale ("V", "vii°", "♭VII", "♯IV"); empty for a
// scale name that is not known, a key that is no note or a root that is no note. Never throws.
juce::String romanNumeralForRoot (const juce::String& root, const juce::String& key, const juce::String& scale);

// Display suffix of a quality key, plain ("Maj7") or jazz ("△7"); unknown keys pass through.
juce::String qualitySymbolText (const juce::String& qualityKey, bool jazz);

// Pitch class 0..11 of a trimmed note name ("C#", " Db "), -1 when it is no note name.
int pitchClassOfNoteName (const juce::String& name);

// The harmonic-function group of a roman numeral as the cards colour it: 3 (outside) for a
// secondary numeral ("V/V") or one that starts with anything but I, V, i, v (an accidental
// sign, an empty text); else I, III, VI give 0, II, IV give 1, V, VII give 2.
int harmonicFunctionForNumeral (const juce::String& numeral);
} // namespace qel

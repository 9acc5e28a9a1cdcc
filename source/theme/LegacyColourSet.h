/*
 * Defines two forms of the same colours: a set addressed by integer index, which can be built,
 * compared and passed around, and one shared structure with named members for drawing code. The
 * index form is filled from a theme or from partial data, and publishing then copies most of it
 * into the shared form. The enum order links the two, since the table behind these functions
 * refers to fields by number.
 */
#pragma once

#include "theme/Theme.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace qel
{
// Field indexes of the flat colour set; index 56 is the chord-cell border width.
namespace LegacyField
{
// The values are array positions and must agree with the numbers written in fieldRows. Inserting
// an entry in the middle shifts those after it, so the table and the ranges in legacyTokenMap
// would have to change too. The enum is unscoped, so its names convert directly to int.
enum : int
{
    shellWindow,
    shellCard,
    shellElevated,
    shellBorder,
    shellText,
    shellTextDim,
    shellAccent,
    shellAccentBass,
    shellAccentScale,
    shellAccentAlert,
    shellScrollbarBg,
    shellScrollbarHandle,
    shellControlActive,
    shellControlInactive,
    shellKnobTrack,
    shellKnob,
    shellFilterCurve,
    shellDistortionCurve,
    shellReverbCurve,
    shellDelayCurve,
    shellAnalogDelayCurve,
    shellChorusCurve,
    shellCompLow,
    shellCompMid,
    shellCompHigh,
    shellCompMono,
    shellControlBorder,
    shellCheckboxFill,
    shellCheckboxMark,
    shellSliderTrack,
    shellSliderFill,
    shellSliderThumb,
    pianoGap,
    pianoWhiteKey,
    pianoBlackKey,
    pianoHighlightChord,
    pianoHighlightBass,
    pianoHighlightScale,
    pianoScaleTone,
    fretboardBackground,
    fretboardString,
    fretboardFret,
    fretboardLabel,
    fretboardLabelDim,
    fretboardNut,
    fretboardMarker,
    fretboardMarkerDouble,
    fretboardChord,
    fretboardRoot,
    fretboardMuted,
    fretboardOpen,
    fretboardScaleTone,
    chordCellFill,
    chordCellOutline,
    chordCellSelected,
    chordCellPlayBar,
    chordCellBorderWidth,
    chordCellKeybindAccent,
    chordDetailsHeaderBackground,
    shellAdsr1Curve,
    shellAdsr2Curve,
    shellAdsr3Curve,
    shellAdsr4Curve,
    // Equals 63, the array size, because it includes the slot reserved for the width.
    count
};
} // namespace LegacyField

// The flat set of named colours that older drawing code reads: 62 colours and one width.
struct LegacyColourSet
{
    LegacyColourSet();

    // The index is not checked and must be from 0 to 62. Slot 56 is addressable, but the width is
    // kept in chordCellBorderWidth.
    juce::Colour& operator[] (int field) { return colours[(size_t) field]; }
    juce::Colour operator[] (int field) const { return colours[(size_t) field]; }

    // Compares every slot, including the unused one, and the width exactly, with no tolerance.
    bool operator== (const LegacyColourSet& other) const
    {
        return colours == other.colours && chordCellBorderWidth == other.chordCellBorderWidth;
    }

    std::array<juce::Colour, LegacyField::count> colours; // slot 56 unused (the width)
    float chordCellBorderWidth = 1.0f;
};

// Holds views only, so whoever builds a row must keep the text alive; legacyTokenMap uses
// literals.
struct LegacyTokenRow
{
    std::string_view legacyName;
    int field;
    std::string_view token;
};

LegacyColourSet naturalFallbackLegacyColours();
const std::vector<LegacyTokenRow>& legacyTokenMap();

// Field index of a legacy name ("shell.window" ...), or nothing.
std::optional<int> legacyFieldIndex (std::string_view legacyName);
std::string_view legacyFieldName (int field);

LegacyColourSet deriveLegacyColourSet (const Theme& theme);
// The names are in the legacy form, such as shell.window, and mark fields that must not be
// replaced. Set the shell colours first, since most other fields are derived from them.
void fillDerivedLegacyColours (LegacyColourSet& set, const std::vector<juce::String>& namedFields);

// Process-wide colours read whenever the interface draws; overwritten on theme activation.
struct PublishedColours
{
    // These values apply until the first publish and are not all the same as the defaults of
    // LegacyColourSet: pianoWhiteKey starts as ece8e0 here but as ffffff there. A new member also
    // needs its pointer in fieldRows, or publishing will not update it.
    juce::Colour shellWindow { 0xff0f0f16u }, shellCard { 0xff191924u }, shellElevated { 0xff252535u },
        shellBorder { 0xff3a3a4au }, shellText { 0xffe8e8f2u }, shellTextDim { 0xff8a8a9au },
        shellAccent { 0xffe0a830u }, shellAccentBass { 0xff00e050u }, shellAccentAlert { 0xffe04038u },
        shellScrollbarBg { 0xff1e1e2au }, shellScrollbarHandle { 0xff4a4a5cu },
        shellControlActive { 0xffe0a830u }, shellControlInactive { 0xff191924u },
        shellKnobTrack { 0xff3a3a4au }, shellKnob { 0xffe0a830u }, shellFilterCurve { 0xffe0a830u },
        shellDistortionCurve { 0xffe0a830u }, shellReverbCurve { 0xff6a4fa3u }, shellDelayCurve { 0xff10a5b4u },
        shellAnalogDelayCurve { 0xffe06030u }, shellChorusCurve { 0xff5560b8u },
        shellControlBorder { 0xff3a3a4au }, shellCheckboxMark { 0xffffffffu }, shellSliderTrack { 0xff191924u },
        shellSliderFill { 0xffe0a830u }, shellSliderThumb { 0xffe0a830u },
        pianoGap { 0xff000000u }, pianoWhiteKey { 0xffece8e0u }, pianoBlackKey { 0xff1c1c28u },
        pianoHighlightChord { 0xffe0a830u }, pianoHighlightBass { 0xff00e050u },
        pianoHighlightScale { 0xff3b92f0u }, pianoScaleTone { 0xff8cc8ffu },
        fretboardBackground { 0xff171512u }, fretboardString { 0xffc8b880u }, fretboardFret { 0xff4c4c5au },
        fretboardLabel { 0xffe8e8f2u }, fretboardLabelDim { 0xff8a8a9au }, fretboardNut { 0xffe8e8f2u },
        fretboardChord { 0xffea4335u }, fretboardRoot { 0xff0f9d58u }, fretboardMuted { 0xffe04038u },
        fretboardOpen { 0xff00e050u },
        chordCellFill { 0xff191924u }, chordCellOutline { 0xff3a3a4au }, chordCellPlayBar { 0xff00e050u },
        chordCellKeybindAccent { 0xffe0a830u };
};

// The reference stays valid, and later publishing shows through it.
const PublishedColours& published();

// The published colour of a legacy field, or nothing when that field is not published.
std::optional<juce::Colour> publishedColour (int field);
int publishedColourCount();

void publishColourGlobals (const LegacyColourSet& set);
} // namespace qel

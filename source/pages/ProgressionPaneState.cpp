/*
 * Turns the toolbar's key, scale and options into the palette's per-key chords and shows them on
 * the piano. rebuildPalette is the main path: it files the old voicings under their context
 * string, builds new slots, then updates the piano, the selection and the suggestions in that
 * order. Slots, voicings, guitar picks and the saved and locked flags are parallel lists, where
 * index i stands for the note firstNote + i. The refresh methods clear their own piano layer
 * before drawing it, so they can also run on their own after an edit.
 */
#include "pages/ProgressionPane.h"

#include "core/hc/HcScale.h"
#include "core/theory/PaletteKeys.h"
#include "core/theory/TheoryTables.h"
#include "pages/ChordLabels.h"
#include "pages/HarmonicFunction.h"
#include "pages/SlotBits.h"
#include "theme/AccidentalText.h"
#include "theme/ProfileScope.h"
#include "ui/ChordHeader.h"

#include <algorithm>

namespace qel
{
namespace
{
// An unset pick counts as index 0, so equalsIgnoringSelection sees no difference between a pick
// never set and one set to 0.
int shownPickIndex (const GuitarVoicingPick& pick)
{
    return pick.set ? pick.guitarVoicingIndex : 0;
}
} // namespace

//==============================================================================
bool ProgressionPane::PaletteState::equalsIgnoringSelection (const PaletteState& other) const
{
    // Neither selectedSlot nor the two by-context maps take part in this comparison, so selecting
    // another key, or voicings remembered for another context, do not count as a change.
    if (key != other.key || scale != other.scale || sevenths != other.sevenths
        || accidentalStyle != other.accidentalStyle || mapAsCScale != other.mapAsCScale)
        return false;

    // The size checks let the loops below use one index for both sides. As the flag lists are
    // equal from here on, reading this side's flags is enough.
    if (slots.size() != other.slots.size() || savedSlots != other.savedSlots || lockedSlots != other.lockedSlots)
        return false;

    if (voicings.size() != other.voicings.size() || guitarPicks.size() != other.guitarPicks.size())
        return false;

    for (size_t i = 0; i < slots.size(); ++i)
    {
        const auto& a = slots[i];
        const auto& b = other.slots[i];
        if (a.rootName != b.rootName || a.qualityKey != b.qualityKey || a.functionLabel != b.functionLabel
            || a.diatonic != b.diatonic || a.scaleDegree != b.scaleDegree || a.enabled != b.enabled)
            return false;
    }

    // Only a kept voicing is part of what the key plays; the others are whatever the card
    // last showed.
    for (size_t i = 0; i < savedSlots.size() && i < voicings.size(); ++i)
    {
        // The loop bound covers savedSlots but not lockedSlots, which is why the second goes
        // through bitAt.
        if (! savedSlots[i] && ! bitAt (lockedSlots, (int) i))
            continue;

        const auto& a = voicings[i];
        const auto& b = other.voicings[i];
        if (a.saved != b.saved)
            return false;
        // A locked key whose voicing is not saved on either side is equal whatever it holds:
        // octaves 3 and 4 with saved false on both make no difference.
        if (a.saved
            && (a.inversion != b.inversion || a.octave != b.octave || a.guitarVoicingIndex != b.guitarVoicingIndex))
            return false;
    }

    for (size_t i = 0; i < guitarPicks.size(); ++i)
        if (shownPickIndex (guitarPicks[i]) != shownPickIndex (other.guitarPicks[i]))
            return false;

    return true;
}

// The result is the lookup key for remembered voicings, so each option that changes which chord a
// key plays has to be part of it; otherwise two palettes would share one set. Key 2 with the names
// "Major" and "Sharp", sevenths on and no C mapping gives "2|Major|Sharp|7|r".
std::string ProgressionPane::keyContextFor (int keyPitchClass, const juce::String& scaleName,
                                            const std::string& accidentalName, bool sevenths, bool mapAsC)
{
    return std::to_string (keyPitchClass) + "|" + scaleName.toStdString() + "|" + accidentalName + "|"
           + (sevenths ? "7" : "t") + "|" + (mapAsC ? "c" : "r");
}

std::string ProgressionPane::makeKeyContext() const
{
    return keyContextFor (toolbar.getKey(), toolbar.getScaleName(), toolbar.getAccidentalName(), toolbar.isSevenths(),
                          mapAsCScale);
}

ProgressionPane::PaletteState ProgressionPane::buildPaletteState() const
{
    PaletteState state;
    state.key = toolbar.getKey();
    state.scale = toolbar.getScaleName();
    state.sevenths = toolbar.isSevenths();
    state.accidentalStyle = (int) toolbar.getAccidentalStyle();
    state.mapAsCScale = mapAsCScale;
    state.slots = slots;
    state.voicings = voicings;
    state.guitarPicks = guitarPicks;
    state.savedSlots = savedSlots;
    state.lockedSlots = lockedSlots;
    // rebuildPalette files the live lists into these maps as it starts, so between rebuilds the
    // current context's entry can lag behind. That is why voicings and guitarPicks are copied as
    // well.
    state.voicingsByContext = voicingsByContext;
    state.guitarPicksByContext = guitarPicksByContext;
    // An external chord on the card hides the selection, so the snapshot records none.
    state.selectedSlot = externalChordShown ? -1 : selectedSlot;
    return state;
}

//==============================================================================
void ProgressionPane::rebuildPalette()
{
    QEL_PROFILE_SCOPE ("ProgressionPane::rebuildPalette");

    // Leaving a context keeps its voicings for when it comes back.
    if (! keyContext.empty() && ! slots.empty())
    {
        voicingsByContext[keyContext] = voicings;
        guitarPicksByContext[keyContext] = guitarPicks;
    }
    // Must follow the block above, which still needs the old context as its key.
    keyContext = makeKeyContext();

    const auto scaleName = toolbar.getScaleName();
    const auto& ids = theory::scaleIdsByName();
    const auto found = ids.find (scaleName.toStdString());
    // A scale name missing from the table is treated like a scale that is not heptatonic: the
    // palette gets no slots, while the piano still shows its full key span.
    nonHeptatonic = ! (found != ids.end() && hc_scale_is_heptatonic ((HcScale) found->second));

    // The old index may not exist in the new lists, so the selection goes before they are resized.
    selectedSlot = -1;
    details.clearChord (false);

    const auto range = theory::paletteKeyRange();
    firstNote = range.firstNote;
    piano.setKeySpan (firstNote, std::max (1, range.keyCount));

    const size_t count = nonHeptatonic ? 0 : (size_t) range.keyCount;
    slots.assign (count, PaletteSlot {});
    voicings.assign (count, VoicingSlot {});
    guitarPicks.assign (count, GuitarVoicingPick {});

    // Copies the shorter of the two lengths: 10 stored voicings for 12 keys fill the first 10 and
    // leave the last 2 at their defaults.
    if (const auto stored = voicingsByContext.find (keyContext); stored != voicingsByContext.end())
        std::copy_n (stored->second.begin(), std::min (count, stored->second.size()), voicings.begin());
    if (const auto stored = guitarPicksByContext.find (keyContext); stored != guitarPicksByContext.end())
        std::copy_n (stored->second.begin(), std::min (count, stored->second.size()), guitarPicks.begin());

    // Sized to the key count because fillSelectedSlot, mutateSelectedSlot and diceFill index
    // lockedSlots without a bounds check.
    savedSlots.assign (count, false);
    lockedSlots.assign (count, false);
    forgetHeldKeys();

    if (! nonHeptatonic)
    {
        const auto scale = scaleName.toStdString();
        const auto accidentals = toolbar.getAccidentalName();
        slots = mapAsCScale
                    ? theory::buildWhiteKeyPaletteSlots (toolbar.getKey(), scale, toolbar.isSevenths(), accidentals)
                    : theory::buildPaletteSlots (toolbar.getKey(), firstNote, range.keyCount, scale, toolbar.isSevenths(),
                                                 accidentals);
    }

    // The piano counts in notes, not slots: with firstNote 48, a disabled slot 3 is passed as 51.
    std::vector<int> disabled;
    for (size_t i = 0; i < slots.size(); ++i)
        if (! slots[i].enabled)
            disabled.push_back (firstNote + (int) i);
    piano.setPaletteKeys (disabled);

    recomputeAnalysis();
    refreshKeyHints();

    // The first enabled key with a chord becomes the selection. If there is none, selectedSlot
    // stays -1 and refreshSuggestions falls back to slot 0.
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].enabled && ! slots[i].rootName.empty())
        {
            selectSlot ((int) i);
            break;
        }

    // These run after the selection because the highlights and the suggestions both read
    // selectedSlot.
    refreshPianoHighlights();
    refreshMarkers();
    refreshSuggestions();
    repaint();
}

//==============================================================================
ProgressionPane::KeyText ProgressionPane::describeSlot (const PaletteSlot& slot, const juce::String& keyName,
                                                        const juce::String& scaleName,
                                                        const std::vector<int>& scalePitchClasses, bool jazz)
{
    KeyText text;
    // An empty slot returns a blank label and no tile, which leaves the key bare in
    // recomputeAnalysis.
    if (slot.rootName.empty())
        return text;

    const auto rootName = juce::String::fromUTF8 (slot.rootName.c_str());
    const auto quality = juce::String::fromUTF8 (slot.qualityKey.c_str());
    const auto root = withAccidentalGlyphsCompact (rootName);

    // The key label asks for the jazz symbol whatever the jazz argument says; that argument
    // affects the tile text alone.
    const auto jazzSymbol = qualitySymbolText (quality, true);
    text.label = jazzSymbol.isEmpty() ? root : root + "\n" + jazzSymbol;

    text.hasTile = true;
    // An empty quality and "M" both mean the tile shows just the root, so D with "M" reads "D".
    text.tile.text = quality.isEmpty() || quality == "M" ? root : root + qualitySymbolText (quality, jazz);
    // A label stored with the slot wins, for example the one a suggestion brought along; otherwise
    // the numeral is worked out from the root, key and scale.
    text.tile.secondText = slot.functionLabel.empty() ? romanNumeralForRoot (rootName, keyName, scaleName)
                                                      : juce::String::fromUTF8 (slot.functionLabel.c_str());
    text.tile.colour = ui::harmonyFunctionColour (
        classifyHarmonicFunction (rootName, slot.qualityKey, pitchClassOfNoteName (keyName), scalePitchClasses));
    return text;
}

void ProgressionPane::recomputeAnalysis()
{
    QEL_PROFILE_SCOPE ("ProgressionPane::recomputeAnalysis");

    // The loop sets a tile just for slots that have a chord, so without this clearing a key that
    // became empty would keep its old tile.
    piano.clearKeyChordLabels();
    piano.clearKeyTiles();

    const auto keyName = toolbar.getKeyName();
    const auto scaleName = toolbar.getScaleName();
    const auto scalePitchClasses = toolbar.getScalePitchClasses();

    for (size_t i = 0; i < slots.size(); ++i)
    {
        const int note = firstNote + (int) i;
        const auto text = describeSlot (slots[i], keyName, scaleName, scalePitchClasses, useJazzSymbols);
        piano.setKeyChordLabel (note, text.label);
        if (text.hasTile)
            piano.setKeyTile (note, text.tile);
    }

    rescheduleEditCommit();
}

void ProgressionPane::refreshKeyHints()
{
    // Clearing comes before the test, so switching the hints off also removes the ones already
    // shown.
    piano.clearKeyCapLabels();
    if (! showKeyHints)
        return;

    // Slots and letters share one index: a disabled key uses up its letter without showing it, and
    // keys past the last letter get no hint.
    for (size_t i = 0; i < slots.size() && i < paletteLetterKeys.size(); ++i)
        if (slots[i].enabled)
            piano.setKeyCapLabel (firstNote + (int) i, juce::String::charToString (paletteLetterKeys[i]).toUpperCase());
}

void ProgressionPane::refreshMarkers()
{
    piano.clearKeyLocked();
    piano.clearKeyCustomVoicing();

    for (size_t i = 0; i < slots.size(); ++i)
    {
        const int note = firstNote + (int) i;
        if (bitAt (lockedSlots, (int) i))
            piano.setKeyLocked (note, true);
        if (bitAt (savedSlots, (int) i))
            piano.setKeyCustomVoicing (note, true);
    }

    rescheduleEditCommit();
}

void ProgressionPane::refreshPianoHighlights()
{
    piano.clearChordNotes();

    // An empty list is passed when the scale is not to be shown, so earlier scale marks do not
    // stay.
    piano.setScalePitchClasses (! mapAsCScale && details.isShowScale() ? toolbar.getScalePitchClasses()
                                                                       : std::vector<int> {});

    if (! mapAsCScale)
    {
        std::vector<int> tonics;
        for (size_t i = 0; i < slots.size(); ++i)
            if (slots[i].enabled && slots[i].pitchClass == toolbar.getKey())
                tonics.push_back (firstNote + (int) i);
        // Tonic marks go on before the selection, which then takes the mark off its own key.
        piano.markRootNotes (tonics);
    }

    const bool showSelection = ! externalChordShown && isValidSlot (selectedSlot) && ! nonHeptatonic;
    if (showSelection)
    {
        // Plain again, so that a tonic mark does not show on the selected key.
        piano.setNoteColour (firstNote + selectedSlot, juce::Colour (0x00000000));
        piano.setSelectedKey (firstNote + selectedSlot);
    }
    else
    {
        piano.setSelectedKey (-1);
    }

    // The edit mark needs both a shown selection and sound, from this pane or the sequencer; -1
    // means no key.
    piano.setEditKey (showSelection && (sounding || sequencerSounding) ? firstNote + selectedSlot : -1);
}

} // namespace qel

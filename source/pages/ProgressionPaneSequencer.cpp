/*
 * Links the pane with the chord engine's settings and the sequencer: it turns the palette slots
 * into a map of 128 MIDI keys, shows the chord the sequencer plays, and hands out the last
 * voicing. Key settings are built once per slot and then copied to the MIDI keys, while the
 * display calls work through the details card.
 */
#include "pages/ChordLabels.h"
#include "pages/ProgressionPane.h"
#include "pages/SlotBits.h"

#include "core/theory/PaletteKeys.h"
#include "core/theory/TheoryTables.h"

#include <algorithm>
#include <cstring>

namespace qel
{
void ProgressionPane::fillKeyMap (HcChordifySettings& settings) const
{
    const bool autoVoiceLeading = details.isAutoInvert();
    settings.autoVoiceLeading = autoVoiceLeading ? 1 : 0;
    // Clamped before the cast, since a value outside the int8 range would otherwise change into
    // another octave.
    settings.preferredOctave = (std::int8_t) std::clamp (preferredOctave, -128, 127);
    settings.octaveWeight = octaveCorrectionSpeed;
    settings.addBass = rootBass ? 1 : 0;
    settings.bassOctave = (std::int8_t) (bassOctaveLock ? std::clamp (bassOctave, -1, 127) : -1);

    // One mapping per palette key; the 128 MIDI keys copy them.
    const int count = std::min ((int) slots.size(), 255);
    std::vector<HcChordifyKey> mappings ((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        auto& m = mappings[(size_t) i];
        // Zeroed first, so each early exit below leaves a defined mapping: a disabled slot stays
        // all zero, and one without a usable chord is enabled and tagged but has no tones.
        std::memset (&m, 0, sizeof m);
        const auto& slot = slots[(size_t) i];
        if (! slot.enabled)
            continue;
        m.enabled = 1;
        m.tag = (std::uint8_t) i;
        if (slot.rootName.empty())
            continue;

        const auto intervals = theory::intervalsForQuality (slot.qualityKey);
        if (intervals.empty() || intervals.size() > HC_MAX_VOICING_NOTES)
            continue;

        const int root = pitchClassOfNoteName (juce::String::fromUTF8 (slot.rootName.c_str()));
        m.root = (std::uint8_t) (root < 0 ? 0 : root);
        m.toneCount = (std::uint8_t) intervals.size();
        for (size_t t = 0; t < intervals.size(); ++t)
            m.intervals[t] = (std::uint8_t) std::clamp (intervals[t], 0, 127);

        // A saved or locked slot keeps its stored voicing, provided there is one. Others start at
        // inversion 0 in the preferred octave, and are locked there too when automatic voice
        // leading is off.
        const bool keeps = bitAt (savedSlots, i) || bitAt (lockedSlots, i);
        if (keeps && i < (int) voicings.size() && voicings[(size_t) i].saved)
        {
            m.locked = 1;
            m.inversion = (std::int16_t) std::clamp (voicings[(size_t) i].inversion, -32768, 32767);
            m.octave = (std::int8_t) std::clamp (voicings[(size_t) i].octave, -128, 127);
        }
        else
        {
            m.inversion = 0;
            m.octave = settings.preferredOctave;
            m.locked = autoVoiceLeading ? 0 : 1;
        }
    }

    for (int k = 0; k < 128; ++k)
    {
        // Several MIDI keys may share one slot's mapping; a negative index means no slot, and that
        // key is zeroed.
        const int i = theory::nearestKeyIndex (k, firstNote, count);
        if (i >= 0)
            settings.keys[k] = mappings[(size_t) i];
        else
            std::memset (&settings.keys[k], 0, sizeof settings.keys[k]);
    }
}

// An enabled slot is selected for note-off as well as note-on. For any other slot, only note-off
// ends the external chord.
void ProgressionPane::showSequencerChord (int slot, bool on, int voicingIndex, int octave, const std::vector<int>& notes)
{
    if (isEnabledSlot (slot))
    {
        endExternalChord();
        selectSlot (slot);
        if (! details.isEmpty())
            details.setInversionAndOctave (voicingIndex, octave, false);
    }
    else if (! on)
    {
        endExternalChord();
    }

    sequencerSounding = on;
    sequencerNotes = on ? notes : std::vector<int> {};
    // Also the sounding-key mark.
    refreshPianoHighlights();
}

void ProgressionPane::getLastVoicing (std::vector<int>& notes, int& root, int& octave) const
{
    const auto& last = details.getLastVoicing();
    notes = last.notes;
    root = last.rootPitchClass;
    // The octave is -1 when the card is empty; notes and root still come from the last voicing.
    octave = details.isEmpty() ? -1 : details.getVoicingState().octave;
}
} // namespace qel

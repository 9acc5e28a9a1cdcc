#pragma once

#include "core/shapes/GuitarShape.h"
#include "pages/LastVoicing.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace qel
{
// Ascending MIDI notes of a chord: the tones stacked in interval order from the root in the
// octave (octave 4 puts C at 60), each strictly above the one before; for an inversion k > 0
// the first k tones are raised above tone k. Empty without intervals.
std::vector<int> buildVoicingNotes (int rootPitchClass, const std::vector<int>& intervals, int inversion, int octave);

// The voicing of the chord card that both chord pages embed: a chord (root name, quality key)
// voiced from an inversion and an octave, led from the chord heard before while auto-inversion
// is on, with up to 10 guitar shapes, the Save and Lock states, and the shared record of the
// last voicing. Holds no components: the card forwards to it and draws what it reports.
//
// The inversion is extended: inversion index + note count x octave shift, normalised so that
// the chord sounds in the effective octave clamp(base octave + shift, 2, 7). The base octave
// itself may lie outside 2..7 (a preferred octave of 0, 1 or 8 with auto-inversion off).
class ChordVoicingModel
{
public:
    static constexpr int maxGuitarShapes = 10;
    static constexpr int lowestOctave = 2;
    static constexpr int highestOctave = 7;

    struct VoicingState
    {
        int inversion = 0; // extended, normalised
        int octave = 4;    // base octave
        int guitarVoicingIndex = 0;

        bool operator== (const VoicingState& other) const
        {
            return inversion == other.inversion && octave == other.octave
                   && guitarVoicingIndex == other.guitarVoicingIndex;
        }
    };

    // Starts on C major in octave 4, as a card shows it before its page gives it a chord.
    ChordVoicingModel();

    // The operations of the card. Those with notify call onChange once at the end when set.
    void setChord (const juce::String& root, const juce::String& quality, const juce::StringArray& noteNames,
                   const juce::String& keyName, const juce::String& scaleName, int guitarVoicingIndex, bool notify);
    void clearChord (bool notify);
    void stepInversion (int delta, bool notify);
    void stepOctave (int delta, bool notify);
    void stepGuitarVoicing (int delta, bool notify);
    void setGuitarVoicingIndex (int index, bool notify);
    // Restores a stored voicing state, also into a locked card.
    void setInversionAndOctave (int inversion, int octave, bool notify);
    // A controller position 0..1 over six octaves of every inversion.
    void setVoicingFromControl (float x, bool notify);
    void setAutoInvert (bool on, bool notify);
    void setLocked (bool on, bool notify);
    void setSaved (bool on, bool notify);
    void setPreferredOctave (int octave, bool notify);
    void setOctaveCorrectionSpeed (float speed);
    // "flat" stays "flat", anything else is "sharp".
    void setAccidentalStyle (const juce::String& style, bool notify);
    // Context of the chord for the card's display; the voicing does not depend on them.
    void setKeyName (const juce::String& keyName) { key = keyName; }
    void setScaleName (const juce::String& scaleName) { scale = scaleName; }

    // The card's own controls: the Save and Lock toggles (their new state after the click) and
    // the root and quality selectors of the editable card. An empty choice clears the chord.
    void clickSaveToggle (bool toggleState);
    void clickLockToggle (bool toggleState);
    void chooseRoot (const juce::String& root);
    void chooseQuality (const juce::String& quality);

    // The shared record: a null pointer returns the card to its own. An empty record being
    // bound first receives the card's own voicing.
    void bindLastVoicing (LastVoicing* record);
    const LastVoicing& getLastVoicing() const noexcept { return bound != nullptr ? *bound : own; }
    // While set, the card never writes a record (a page showing a chord played elsewhere).
    bool freezeLastVoicing = false;

    // The steps the operations are made of.
    void chooseVoiceLeading();
    void loadGuitarVoicings (int preferredIndex);
    void applyVoicing();
    void publishLastVoicing();
    void normaliseInversion();

    VoicingState getVoicingState() const noexcept { return { inversion, octave, guitarVoicingIndex }; }
    const std::vector<int>& getVoicingNotes() const noexcept { return voicing; }
    const juce::StringArray& getNoteNames() const noexcept { return noteNames; }
    const juce::String& getRoot() const noexcept { return root; }
    const juce::String& getQuality() const noexcept { return quality; }
    const juce::String& getKeyName() const noexcept { return key; }
    const juce::String& getScaleName() const noexcept { return scale; }
    const juce::String& getAccidentalStyle() const noexcept { return accidentalStyle; }
    int getRootPitchClass() const noexcept { return rootPitchClass; } // 0 when empty or no note
    bool isEmpty() const noexcept { return root.isEmpty(); }
    bool isAutoInvert() const noexcept { return autoInvert; }
    bool isLocked() const noexcept { return locked; }
    bool isSaved() const noexcept { return saved; } // the Save toggle's state
    bool isLockToggleOn() const noexcept { return lockToggle; }
    int getGuitarVoicingIndex() const noexcept { return guitarVoicingIndex; }
    int getPreferredOctave() const noexcept { return preferredOctave; }
    float getOctaveCorrectionSpeed() const noexcept { return octaveCorrectionSpeed; }
    const std::vector<int>& getIntervals() const noexcept { return intervals; }
    int getNoteCount() const noexcept;      // 0 without a root
    int getInversionIndex() const noexcept; // 0 .. note count - 1
    int getEffectiveOctave() const noexcept;
    const std::vector<shapes::GuitarShape>& getShapes() const noexcept { return shapes; }
    // The shape at the clamped index, or null without shapes.
    const shapes::GuitarShape* getShownShape() const noexcept;

    // What the card shows follows these, in this order within one operation.
    std::function<void()> onVoicingApplied;         // notes and names re-voiced: the piano
    std::function<void()> onShapeChanged;           // shapes or the shown shape: the diagrams
    std::function<void()> onTogglesChanged;         // Save or Lock state set without a click
    std::function<void()> onAccidentalStyleChanged; // before the refresh that follows
    std::function<void()> onRefresh;                // labels, header and selectors

    // Events for the page.
    std::function<void()> onChange;
    std::function<void (const juce::String& root, const juce::String& quality)> onRootQualityChanged;
    std::function<void (bool saved)> onSaveChanged;
    std::function<void (bool locked)> onLockChanged;

private:
    LastVoicing& record() noexcept { return bound != nullptr ? *bound : own; }
    void storeChord (const juce::String& newRoot, const juce::String& newQuality);
    void voiceNewChord (int guitarVoicingIndex);
    void changeRootOrQuality (const juce::String& newRoot, const juce::String& newQuality);
    void call (const std::function<void()>& hook) const;
    void notifyIf (bool notify) const;

    juce::String root { "C" };
    juce::String quality { "M" };
    juce::StringArray noteNames;
    juce::String key { "C" };
    juce::String scale { "Major" };
    juce::String accidentalStyle { "flat" };
    std::vector<int> intervals;
    int rootPitchClass = 0;
    int inversion = 0;
    int octave = 4;
    int preferredOctave = 4;
    float octaveCorrectionSpeed = 0.5f;
    int guitarVoicingIndex = 0;
    bool autoInvert = true;
    bool locked = false;
    bool saved = false;
    bool lockToggle = false;
    std::vector<int> voicing;
    std::vector<shapes::GuitarShape> shapes;
    LastVoicing own;
    LastVoicing* bound = nullptr;
};
} // namespace qel

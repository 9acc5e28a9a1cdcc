/*
 * Runs the page of seven scale chords: the toolbar's key and scale fill the degree column, the
 * selected degree is loaded into the chord card, and the card's notes plus an optional bass note
 * go out through onPlayNotes. Digits and card presses select and play a degree, while changes in
 * the card come back through onDetailsChanged, which stores the voicing and revoices what sounds.
 * The page keeps its own record of the sounding chord and compares new notes with it to decide
 * between striking, revoicing and stopping. In Hold mode a timer polls the digit keys, and the
 * newest one still down decides the chord. The column must be refreshed before the card is loaded,
 * because the card takes its chord from the column.
 */
#include "pages/ChordsPane.h"

#include "core/hc/HcScale.h"
#include "core/theory/ChordText.h"
#include "core/theory/TheoryTables.h"
#include "pages/ChordLabels.h"
#include "pages/ChordSheetExport.h"
#include "pages/HarmonicFunction.h"
#include "pages/TriggerMode.h"
#include "platform/KeyRepeat.h"
#include "sound/SynthCore.h"
#include "stores/KeybindMap.h"
#include "stores/Preferences.h"
#include "theme/ProfileScope.h"
#include "ui/ChordHeader.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace qel
{
namespace
{
// Guards the indexing of degreeVoicings, since the column's selected degree is used as an index
// without any other check.
bool isDegree (int degree) noexcept
{
    return degree >= 0 && degree < DiatonicChordColumn::degreeCount;
}

bool matches (const juce::KeyPress& pressed, const char* action) { return KeybindMap::getInstance().isBound (pressed, action); }

// For actions where Shift reverses the direction: the binding has to match in both cases, and the
// caller reads Shift itself.
bool matchesWithOrWithoutShift (const juce::KeyPress& pressed, const char* action)
{
    return KeybindMap::getInstance().isBoundWithOrWithoutShift (pressed, action);
}
} // namespace

ChordsPane::ChordsPane (qel_chords::SynthCore& synthToUse, bool isForPlugin, const KeyState* keys)
    : synth (synthToUse),
      forPlugin (isForPlugin),
      keyState (keys != nullptr ? *keys : systemKeyState()),
      details (isForPlugin)
{
    // The application toolbar shows the toolbar; the page only keeps it.
    addChildComponent (toolbar);

    details.onChordNotes = [this] (const juce::StringArray& names, juce::Colour colour) {
        toolbar.getNotesField().setChordNotes (names, colour);
    };
    // The card's own handedness control goes through setLeftHanded first, so the column and the
    // stored orientation agree with the card before the owner hears of it.
    details.onLeftHanded = [this] (bool left) {
        setLeftHanded (left);
        if (onLeftHanded)
            onLeftHanded (left);
    };

    addAndMakeVisible (details);
    addAndMakeVisible (column);
    addAndMakeVisible (printButton);
    printButton.setTooltip (printTooltip());
    printButton.onClick = [this] { printChordSheet(); };

    // The shell keeps the keyboard focus for its key dispatch.
    for (auto* child : std::initializer_list<juce::Component*> { &toolbar, &details, &column, &printButton })
    {
        child->setWantsKeyboardFocus (false);
        child->setMouseClickGrabsKeyboardFocus (false);
    }

    column.setCardLayout (true);
    details.setCompactLayout (true, compactCardWidth);
    // Hidden, the Diatonic switch stays on: the page lists seven-note scales only.
    toolbar.setDiatonicVisible (false);
    toolbar.setDiatonic (false, false);
    toolbar.setAutoInvertVisible (true);
    toolbar.setSaveChangesVisible (true);

    toolbar.onAccidentalStyle = [this] (KeyScaleToolbar::AccidentalStyle style) {
        if (onFlatsChanged)
            onFlatsChanged (style == KeyScaleToolbar::flatSpelling);
    };
    toolbar.onSaveChanges = [this] (bool on) { onSaveChangesToggled (on); };
    toolbar.onChange = [this] { onKeyScaleChanged(); };
    // Loading comes before playing, because playSelectedDegree takes its notes from the card and
    // would otherwise sound the previous degree.
    column.onDegreePressed = [this] (int) {
        loadSelectedDegree();
        playSelectedDegree();
    };
    column.onDegreeReleased = [this] (int) { cardReleased(); };
    // A selection change alone loads the card without playing it; sound comes from the press hook
    // above.
    column.onChange = [this] { loadSelectedDegree(); };
    details.onChange = [this] { onDetailsChanged(); };

    // The column needs its key and scale before the card can be loaded from it. Passing false
    // keeps the column's voicing indices as they are.
    refreshColumn (false);
    loadSelectedDegree();
    setWantsKeyboardFocus (true);

    const auto layout = getFretboardOrientation();
    details.setFretLayout (layout, false);
    column.setFretLayout (layout, false);
}

ChordsPane::~ChordsPane()
{
    // The poll reads the held degrees and the column, so it has to end before those members are
    // destroyed.
    stopTimer();
}

juce::String ChordsPane::printTooltip()
{
#if JUCE_MAC
    // Names the key that JUCE's commandModifier stands for on each platform, which is the modifier
    // keyPressed tests for printing.
    const juce::String command ("Cmd");
#else
    const juce::String command ("Ctrl");
#endif
    return "Save a chord sheet to print (" + command + "+P)";
}

//==============================================================================
bool ChordsPane::isHoldMode() const
{
    return synth.getPlaybackMode() == playbackHold;
}

// A scale name that is not in the table counts as not heptatonic, so the column is flagged and the
// card cleared instead of showing chords for an unknown scale.
bool ChordsPane::isHeptatonicScale() const
{
    const auto& ids = theory::scaleIdsByName();
    const auto found = ids.find (toolbar.getScaleName().toStdString());
    return found != ids.end() && hc_scale_is_heptatonic (found->second);
}

// Also clears the synth's held chord, so that the next chord is not compared with one that has
// already been stopped. The page's own record is separate and is cleared by releaseHeldChord.
void ChordsPane::silenceSynth()
{
    synth.allNotesOff();
    synth.clearHeldChord();
}

// Returns a default slot for a degree out of range, such as -1, instead of reading outside the
// array.
VoicingSlot ChordsPane::getDegreeVoicing (int degree) const
{
    return isDegree (degree) ? degreeVoicings[(size_t) degree] : VoicingSlot {};
}

//==============================================================================
bool ChordsPane::keyPressed (const juce::KeyPress& key)
{
    // Tested before the plugin check below, so the print shortcut works in the plugin too, where
    // the other keys are left alone.
    if (key == juce::KeyPress ('p', juce::ModifierKeys::commandModifier, 0))
    {
        printChordSheet();
        return true;
    }

    if (forPlugin)
        return false;

    // "play" only ever stops a chord here; the shell's own play key starts one.
    if (matches (key, "play"))
    {
        if (sounding && ! soundingNotes.empty())
            stopAll();
        // The key is consumed even when nothing was sounding.
        return true;
    }

    // Ctrl with a digit belongs to the shell's tab shortcuts.
    const int code = key.getKeyCode();
    // Key codes '1' to '7' map to degrees 0 to 6, so '3' gives '3' - '1' = 2.
    if (code >= '1' && code <= '7' && ! key.getModifiers().isCtrlDown())
        return handleDigit (code - '1');

    return handleBinding (key);
}

bool ChordsPane::handleDigit (int degree)
{
    // A digit held down repeats: in Toggle it would flip the chord on and off at the repeat
    // rate, in One Shot retrigger it.
    if (digitsDown[(size_t) degree])
        return true;
    // Stays set until keyStateChanged or the timer sees the key up. It is separate from heldFlags,
    // which matter in Hold mode alone.
    digitsDown[(size_t) degree] = true;

    if (isHoldMode())
    {
        if (heldFlags[(size_t) degree])
            return true; // the key repeating
        heldFlags[(size_t) degree] = true;
        // Removing the degree before appending it keeps each degree in the list once, with the
        // newest press at the back. Pressing 1 and then 5 gives {0, 4}, and timerCallback falls
        // back to 0 when 5 is let go.
        heldDegrees.erase (std::remove (heldDegrees.begin(), heldDegrees.end(), degree), heldDegrees.end());
        heldDegrees.push_back (degree);
        // The release of a held digit is found by polling the key state in timerCallback, about 30
        // times a second, until no digit is left.
        startTimerHz (30);
    }
    selectDegree (degree);
    return true;
}

// The first matching branch wins, so the order decides when two actions share a key. The previous
// key is reached with + 11 rather than - 1, because key 0 must lead to 11 and -1 % 12 stays -1 in
// C++. Returns false when nothing matched, which leaves the key to other handlers.
bool ChordsPane::handleBinding (const juce::KeyPress& key)
{
    const bool shift = key.getModifiers().isShiftDown();
    const int code = key.getKeyCode();

    if (matchesWithOrWithoutShift (key, "cycle_theme"))
    {
        if (onCycleTheme)
            onCycleTheme (shift ? -1 : 1);
    }
    else if (matches (key, "next_key"))
        toolbar.setKey ((toolbar.getKey() + 1) % 12, true);
    else if (matches (key, "prev_key"))
        toolbar.setKey ((toolbar.getKey() + 11) % 12, true);
    else if (matches (key, "next_scale"))
        toolbar.stepScale (1, true);
    else if (matches (key, "prev_scale"))
        toolbar.stepScale (-1, true);
    else if (matches (key, "toggle_accidental"))
        toolbar.setAccidentalStyle (toolbar.getAccidentalStyle() == KeyScaleToolbar::flatSpelling
                                        ? KeyScaleToolbar::sharpSpelling
                                        : KeyScaleToolbar::flatSpelling,
                                    true);
    // The arrows step the inversion whatever they are bound to and whatever is held with them.
    else if (matches (key, "inversion_up") || code == juce::KeyPress::rightKey)
        details.stepInversion (1, true);
    else if (matches (key, "inversion_down") || code == juce::KeyPress::leftKey)
        details.stepInversion (-1, true);
    else if (matches (key, "octave_down"))
        details.stepOctave (-1, true);
    else if (matches (key, "octave_up"))
        details.stepOctave (1, true);
    else if (matchesWithOrWithoutShift (key, "cycle_voicing"))
        details.stepGuitarVoicing (shift ? -1 : 1, true);
    else if (matches (key, "show_note_names"))
        details.setShowNoteNames (! details.isShowNoteNames(), true);
    else if (matches (key, "scale_fret12"))
        details.setShowScale (! details.isShowScale(), true);
    else if (matches (key, "handedness"))
    {
        // The new state is the opposite of the card's current one: leftHanded 0 turns into
        // left-handed, any other value into right-handed.
        const bool left = details.getFretLayout().leftHanded == 0;
        setLeftHanded (left);
        if (onLeftHanded)
            onLeftHanded (left);
    }
    else if (matches (key, "fret_diagram"))
    {
        details.toggleFretDiagram (false);
        // The column's bounds are taken from the card's degree area, so the page is laid out again
        // after the diagram is switched.
        resized();
    }
    else
        return false;

    return true;
}

// Lifts the repeat guard of digits that are up again, so their next press counts as new. It
// neither stops sound nor consumes the event; ending a held chord is the timer's work.
bool ChordsPane::keyStateChanged (bool)
{
    for (int degree = 0; degree < degreeCount; ++degree)
        if (digitsDown[(size_t) degree] && ! keyState.isKeyDown ('1' + degree))
            digitsDown[(size_t) degree] = false;
    return false;
}

//==============================================================================
void ChordsPane::timerCallback()
{
    // The newest held degree before the clean-up, kept to tell whether the key that decides the
    // chord was among those released.
    const int before = heldDegrees.empty() ? -1 : heldDegrees.back();
    bool changed = false;
    // Runs backwards because entries are erased on the way: an erase shifts only the entries after
    // it, which have already been looked at.
    for (int i = (int) heldDegrees.size() - 1; i >= 0; --i)
    {
        const int degree = heldDegrees[(size_t) i];
        if (! keyState.isKeyDown ('1' + degree))
        {
            heldDegrees.erase (heldDegrees.begin() + i);
            heldFlags[(size_t) degree] = false;
            digitsDown[(size_t) degree] = false;
            changed = true;
        }
    }

    if (heldDegrees.empty())
    {
        // With no digit left there is nothing to poll; handleDigit starts the timer again at the
        // next press in Hold mode.
        stopTimer();
        // Out of Hold mode meanwhile, the keys' release releases nothing.
        if (isHoldMode())
            releaseToOwner();
        return;
    }

    const int newest = heldDegrees.back();
    // With {0, 4} held, releasing 5 makes degree 0 the newest and it is selected again. Releasing
    // 1 instead leaves 4 the newest, and the chord sounds on untouched.
    if (changed && newest != before)
    {
        // The other page may have taken the sound while the newer key was held.
        if (! isSoundingOwner || isSoundingOwner())
            column.selectDegree (newest, true);
    }
}

// Clears the page's record first, then hands over. An owner that set onAllKeysReleased decides
// alone what happens to the sound; without it the synth is silenced here and onRelease follows.
void ChordsPane::releaseToOwner()
{
    releaseHeldChord();
    if (onAllKeysReleased)
    {
        onAllKeysReleased();
        return;
    }
    silenceSynth();
    if (onRelease)
        onRelease();
}

// Outside Hold mode a chord outlasts the mouse button. While digits are still held they keep the
// chord, and the timer releases it after the last one.
void ChordsPane::cardReleased()
{
    if (! isHoldMode() || ! heldDegrees.empty())
        return;
    releaseToOwner();
}

// Stops in any playback mode. Emptying the held list keeps the timer from bringing back an older
// held degree, while digitsDown is left alone so that a digit still pressed does not start the
// chord again by repeating.
void ChordsPane::stopAll()
{
    stopTimer();
    heldDegrees.clear();
    heldFlags.fill (false);
    silenceSynth();
    releaseHeldChord();
    if (onRelease)
        onRelease();
}

// Changes the page's record and the column's mark but sends nothing to the synth; callers that
// want silence call silenceSynth as well.
void ChordsPane::releaseHeldChord()
{
    forgetSoundingChord();
    updatePlayingMark();
}

void ChordsPane::forgetSoundingChord()
{
    sounding = false;
    soundingNotes.clear();
    soundingRoot.clear();
    soundingQuality.clear();
}

// The record is cleared before playing, because playSelectedDegree would take a chord still marked
// as sounding for a Toggle repeat and stop it.
void ChordsPane::retriggerLastHeld()
{
    if (heldDegrees.empty())
        return;
    releaseHeldChord();
    const int newest = heldDegrees.back();
    if (newest == column.getSelectedDegree())
        playSelectedDegree();
    else
        column.selectDegree (newest, true);
}

//==============================================================================
void ChordsPane::selectDegree (int degree)
{
    if (degree == column.getSelectedDegree())
        playSelectedDegree();
    else
        column.selectDegree (degree, true);
}

// These are the notes that are sent and also the ones compared with soundingNotes, so a change of
// the bass alone counts as a different chord. The lock octave is passed on only while the lock is
// on.
std::vector<int> ChordsPane::buildChordNotes() const
{
    const auto octave = bassOctaveLock ? std::optional<int> (bassLockOctave) : std::nullopt;
    return theory::withBassNote (details.getRootPitchClass(), details.getVoicingNotes(), rootBass, octave);
}

// The mark follows the selected degree, and -1 takes it away. It needs a recorded chord with notes
// and a chord in the card.
void ChordsPane::updatePlayingMark()
{
    const bool marked = sounding && ! soundingNotes.empty() && ! details.isEmpty();
    column.setPlayingDegree (marked ? column.getSelectedDegree() : -1, false);
}

// Called before onChordChanged and onPlayNotes, so the page's record is already right if a
// callback asks for it. Root and quality are kept for onKeyScaleChanged, which looks for the old
// chord in the new key.
void ChordsPane::setSoundingFromCard (const std::vector<int>& notes)
{
    sounding = true;
    soundingNotes = notes;
    soundingRoot = details.getRoot();
    soundingQuality = details.getQuality();
    updatePlayingMark();
}

void ChordsPane::fireChordChanged()
{
    if (onChordChanged)
        onChordChanged (details.getRoot(), details.getQuality(), details.getNoteNames(), toolbar.getKeyName(),
                        toolbar.getScaleName(), details.getVoicingState());
}

void ChordsPane::playSelectedDegree()
{
    if (details.isEmpty())
    {
        // Nothing can be played, but the mark is still brought in line with the record.
        updatePlayingMark();
        return;
    }
    const auto notes = buildChordNotes();
    if (notes.empty())
    {
        updatePlayingMark();
        return;
    }

    // Toggle: the chord that sounds, in any voicing, stops.
    const bool stop = synth.getPlaybackMode() == playbackToggle && sounding
                      && qel_chords::samePitchClassSet (notes, soundingNotes);
    if (stop)
    {
        // Cleared before the callback, so a further press of the same degree finds nothing
        // sounding and starts the chord again.
        sounding = false;
        soundingNotes.clear();
        updatePlayingMark();
        silenceSynth();
        if (onRelease)
            onRelease();
        return;
    }

    setSoundingFromCard (notes);
    fireChordChanged();
    if (onPlayNotes)
        onPlayNotes (notes, false);
}

// Brings the card in line with the toolbar and the selected degree. The setters are called without
// notification, so loading does not run onDetailsChanged, which would store the voicing and
// revoice the sounding chord halfway through. Sounding the result is left to the caller.
void ChordsPane::loadSelectedDegree()
{
    QEL_PROFILE_SCOPE ("ChordsPane::loadSelectedDegree");

    if (! isHeptatonicScale())
    {
        details.clearChord (false);
        return;
    }

    const int degree = column.getSelectedDegree();
    const auto keyName = toolbar.getKeyName();
    const auto scaleName = toolbar.getScaleName();
    details.setAccidentalStyle (juce::String (toolbar.getAccidentalName()), false);
    details.setKeyName (keyName, false);
    details.setScaleName (scaleName, false);
    details.setUseJazzSymbols (useJazzSymbols, false);
    if (toolbar.isAutoInvert() != details.isAutoInvert())
        details.setAutoInvert (toolbar.isAutoInvert(), false);

    // A degree without a chord leaves the card empty, and playSelectedDegree then returns early.
    if (column.isDegreeEmpty (degree))
    {
        details.clearChord (false);
        return;
    }

    const auto slot = getDegreeVoicing (degree);
    const bool restore = toolbar.isSaveChanges() && slot.saved;
    // Has to come before setChord, which is given the column's voicing index for this degree.
    if (restore)
        column.setVoicingIndex (degree, slot.guitarVoicingIndex, false);
    details.setChord (column.getDegreeRoot (degree), column.getDegreeQuality (degree), column.getDegreeNotes (degree),
                      keyName, scaleName, column.getVoicingIndex (degree), false);
    // Has to follow setChord, which voices the chord afresh and would replace the stored inversion
    // and octave.
    if (restore)
        details.setInversionAndOctave (slot.inversion, slot.octave, false);
    // Takes back the index the card ended up with, so the column's diagram and the card show the
    // same shape.
    column.setVoicingIndex (degree, details.getGuitarVoicingIndex(), false);
}

// With resetShapes the voicing indices start over and the rows are rebuilt, as a new key or scale
// needs. For a scale without seven notes only the flag is set, and the column keeps its former key
// and scale.
void ChordsPane::refreshColumn (bool resetShapes)
{
    if (resetShapes)
        column.resetVoicingIndices();
    const bool heptatonic = isHeptatonicScale();
    column.setNonHeptatonic (! heptatonic);
    if (! heptatonic)
        return;

    column.setKey (toolbar.getKeyName(), false);
    column.setScale (toolbar.getScaleName(), false);
    column.setSevenths (toolbar.isSevenths(), false);
    column.setAccidentalStyle (juce::String (toolbar.getAccidentalName()), false);
    column.setUseJazzSymbols (useJazzSymbols, false);
    if (resetShapes)
        column.rebuildRows (true);
}

//==============================================================================
void ChordsPane::onDetailsChanged()
{
    // An empty card has no voicing to store, but the revoicing step below still runs and updates
    // the mark.
    if (! details.isEmpty())
    {
        const int degree = column.getSelectedDegree();
        column.setVoicingIndex (degree, details.getGuitarVoicingIndex(), false);
        if (toolbar.isSaveChanges() && isDegree (degree))
        {
            const auto state = details.getVoicingState();
            // While Save Changes is on, each change in the card overwrites the slot of its degree;
            // loadSelectedDegree restores it when the degree is selected again.
            degreeVoicings[(size_t) degree] = { state.inversion, state.octave, state.guitarVoicingIndex, true };
        }
    }
    revoiceSoundingChord();
}

// Follows a change in the card while something sounds. This is the one place that passes true to
// onPlayNotes, which sets a revoicing apart from a newly struck chord.
void ChordsPane::revoiceSoundingChord()
{
    // Also while only the other page's chord sounds: the card's chord then takes over.
    const bool anythingSounds = (sounding && ! soundingNotes.empty()) || synth.engine.isAnyVoiceActive();
    if (details.isEmpty() || ! anythingSounds)
    {
        updatePlayingMark();
        return;
    }

    const auto notes = buildChordNotes();
    if (notes.empty())
    {
        releaseHeldChord();
        if (onRelease)
            onRelease();
        return;
    }
    // A change that leaves the notes as they are must not sound them again, so only the mark is
    // refreshed.
    if (notes == soundingNotes)
    {
        updatePlayingMark();
        return;
    }

    setSoundingFromCard (notes);
    fireChordChanged();
    if (onPlayNotes)
        onPlayNotes (notes, true);
}

void ChordsPane::onSaveChangesToggled (bool on)
{
    if (! on)
    {
        // The voicings stay; only their saved marks go.
        for (auto& slot : degreeVoicings)
            slot.saved = false;
        return;
    }
    // Switching on stores the voicing on show at once, without waiting for the next change. Other
    // degrees get their slots when they are changed in the card.
    const int degree = column.getSelectedDegree();
    if (! details.isEmpty() && isDegree (degree))
    {
        const auto state = details.getVoicingState();
        degreeVoicings[(size_t) degree] = { state.inversion, state.octave, state.guitarVoicingIndex, true };
    }
}

void ChordsPane::onKeyScaleChanged()
{
    // Copied before stopAll, which clears the record, and before the card is loaded with the chord
    // of the new key.
    const bool wasSounding = sounding && ! soundingNotes.empty();
    const auto oldRoot = soundingRoot;
    const auto oldQuality = soundingQuality;

    if (! keepPlayingOnScaleChange)
        stopAll();

    // The column is rebuilt first, since loadSelectedDegree reads the degree's root, quality and
    // notes from it.
    refreshColumn (true);
    loadSelectedDegree();

    if (wasSounding && keepPlayingOnScaleChange && updateChordOnScaleChange)
    {
        // The selected degree in the new key replaces the chord.
        const auto notes = buildChordNotes();
        // Identical notes, as between two scales that share the chord, are left sounding without a
        // new strike.
        if (! notes.empty() && notes != soundingNotes)
        {
            setSoundingFromCard (notes);
            if (onPlayNotes)
                onPlayNotes (notes, false);
        }
    }
    else if (keepPlayingOnScaleChange && ! updateChordOnScaleChange && oldRoot.isNotEmpty() && wasSounding)
    {
        // The old chord sounds on; the marker finds it in the new key, if it is there.
        int found = -1;
        // Stops at the first degree whose root and quality both match. The names are compared as
        // text, so a root spelled differently does not match, and found stays -1, which clears the
        // mark.
        for (int degree = 0; degree < degreeCount && found < 0; ++degree)
            if (column.getDegreeRoot (degree) == oldRoot && column.getDegreeQuality (degree) == oldQuality)
                found = degree;
        column.setPlayingDegree (found, false);
    }
}

// Used when a bass setting changes. A silent page stays silent and just loses its mark; the new
// setting then applies to the next chord.
void ChordsPane::recomputeAndReplay()
{
    if (! sounding || soundingNotes.empty())
    {
        column.setPlayingDegree (-1, false);
        return;
    }

    const auto notes = details.isEmpty() ? std::vector<int>() : buildChordNotes();
    if (notes.empty())
    {
        silenceSynth();
        releaseHeldChord();
        if (onRelease)
            onRelease();
        return;
    }

    // Sent again even when unchanged; the engine must not take it for a Toggle repeat.
    synth.clearHeldChord();
    // Root and quality are not touched, since only the bass under the chord has changed.
    sounding = true;
    soundingNotes = notes;
    updatePlayingMark();
    if (onPlayNotes)
        onPlayNotes (notes, false);
}

//==============================================================================
void ChordsPane::setBassOctaveLock (bool on, int octave)
{
    // Clamped before the comparison, so a request for octave 9 while the lock is on at 8 counts as
    // no change and does not strike the chord again.
    const int clamped = juce::jlimit (0, 8, octave);
    if (on == bassOctaveLock && clamped == bassLockOctave)
        return;
    bassOctaveLock = on;
    bassLockOctave = clamped;
    recomputeAndReplay();
}

void ChordsPane::setRootBass (bool on)
{
    if (on == rootBass)
        return;
    rootBass = on;
    recomputeAndReplay();
}

// The card's layout and the stored orientation are read separately and only their handedness is
// replaced, so whatever else differs between them is kept.
void ChordsPane::setLeftHanded (bool left)
{
    auto layout = details.getFretLayout();
    layout.leftHanded = left ? 1 : 0;
    details.setFretLayout (layout, false);
    column.setFretLayout (layout, false);

    auto stored = getFretboardOrientation();
    stored.leftHanded = left ? 1 : 0;
    setFretboardOrientation (stored);
}

void ChordsPane::setOctaveCorrectionSpeed (float speed)
{
    details.setOctaveCorrectionSpeed (speed);
}

void ChordsPane::setPreferredOctave (int octave)
{
    details.setPreferredOctave (octave, false);
}

void ChordsPane::setShowKeybindHints (bool show)
{
    column.setShowKeybindHints (show, false);
    details.setShowKeybindHints (show);
    repaint();
}

void ChordsPane::setAccidentalStyle (KeyScaleToolbar::AccidentalStyle style)
{
    toolbar.setAccidentalStyle (style, true);
}

void ChordsPane::setUseJazzSymbols (bool useJazz)
{
    if (useJazz == useJazzSymbols)
        return;
    useJazzSymbols = useJazz;
    column.setUseJazzSymbols (useJazz, false);
    details.setUseJazzSymbols (useJazz, true);
}

// Notifies, so the move passes through onDetailsChanged: it is stored while Save Changes is on and
// revoices a sounding chord.
void ChordsPane::setVoicingFromControl (float position)
{
    details.setVoicingFromControl (position, true);
}

void ChordsPane::stepInversion (int delta)
{
    details.stepInversion (delta, true);
}

void ChordsPane::updateKeybindTooltips()
{
    details.updateKeybindTooltips();
    toolbar.updateKeybindTooltips();
}

ChordSheetData ChordsPane::buildChordSheet() const
{
    ChordSheetData sheet;
    const int key = toolbar.getKey();
    const auto keyName = toolbar.getKeyName();
    const auto scaleName = toolbar.getScaleName();
    const auto scalePitchClasses = toolbar.getScalePitchClasses();
    sheet.title = "Scale Chords";
    sheet.subtitle = keyName + " " + scaleName;
    sheet.leftHanded = getFretboardOrientation().leftHanded != 0;
    // The strip starts on the key's own note in the octave from middle C: key 0 gives 60, key 9
    // gives 69.
    sheet.firstKeyNote = 60 + key;

    // One octave and its top note, the scale's tones marked.
    sheet.keys.resize (13);
    for (int i = 0; i < 13; ++i)
    {
        // The modulo folds the strip back to pitch classes: in key 7, i = 5 is (7 + 5) % 12 = 0.
        // Position 12 is the key note again.
        const bool inScale = std::find (scalePitchClasses.begin(), scalePitchClasses.end(), (key + i) % 12)
                             != scalePitchClasses.end();
        sheet.keys[(size_t) i] = { {}, {}, juce::Colour(), inScale };
    }

    for (int d = 0; d < degreeCount; ++d)
    {
        const auto root = column.getDegreeRoot (d);
        if (column.isDegreeEmpty (d) || root.isEmpty())
            continue;

        const auto quality = column.getDegreeQuality (d);
        const auto roman = romanNumeralForRoot (root, keyName, scaleName);
        const int group = classifyHarmonicFunction (root, quality.toStdString(), key, scalePitchClasses);
        const auto colour = ui::harmonyFunctionColour (group);
        const auto name = chordSheetChordName (root, quality, useJazzSymbols);

        // A root the theory tables reject only loses its place on the strip.
        try
        {
            // Adding 12 keeps the value from going negative: root 0 in key 7 gives (0 - 7 + 12) %
            // 12 = 5, a position within the 13 keys.
            const int i = (theory::pitchClassOf (root.toStdString()) - key + 12) % 12;
            sheet.keys[(size_t) i] = { name, roman, colour, true };
            // The top key repeats the first, so the chord on the key note is labelled at both ends
            // of the strip.
            if (i == 0)
                sheet.keys[12] = sheet.keys[0];
        }
        catch (const std::invalid_argument&)
        {
        }

        // Stands outside the try block, so a chord whose root was rejected for the strip still
        // gets its cell on the sheet.
        sheet.cells.push_back (makeChordSheetCell (root.toStdString(), quality.toStdString(), column.getVoicingIndex (d),
                                                   name, roman, harmonicFunctionName (group), colour,
                                                   toolbar.getAccidentalName()));
    }

    sheet.removeDuplicateCells();
    return sheet;
}

void ChordsPane::printChordSheet()
{
    exportChordSheet (buildChordSheet());
}

//==============================================================================
void ChordsPane::resized()
{
    QEL_PROFILE_SCOPE ("ChordsPane::resized");

    const auto bounds = getLocalBounds();
    // The extra 5 px hold the card's shadows.
    details.setBounds (bounds.getX() + 16, bounds.getY(), std::max (0, bounds.getWidth() - 32) + 5,
                       std::max (0, bounds.getHeight() - 11));
    // The degree area is in the card's coordinates; adding the card's position turns it into the
    // page's, as the column is a sibling and not a child of the card.
    column.setBounds (details.getDegreeArea() + details.getPosition());

    // Print sits at the right end of the Keys card's title row.
    const auto keys = details.getKeysCardArea();
    if (keys.getWidth() <= 0 || keys.getHeight() <= 0)
    {
        // Empty bounds hide the button while the card has no Keys area to put it in.
        printButton.setBounds ({});
        return;
    }
    // The 28 px are a 14 px margin on both sides, matching the 14 added to the position below.
    const int innerWidth = std::max (0, keys.getWidth() - 28);
    const int innerHeight = std::max (0, keys.getHeight() - 28);
    const int preferred = printButton.getPreferredWidth();
    const int fitted = std::min (innerWidth, preferred);
    // The button keeps its preferred width even when the row is narrower. With 200 px inside and
    // 90 preferred it starts at 110, flush right; with 60 px inside, fitted is 60 and the offset
    // is (60 - 90) / 2 = -15, so it overhangs evenly on both sides.
    printButton.setBounds (details.getX() + keys.getX() + 14 + (innerWidth - fitted) + (fitted - preferred) / 2,
                           details.getY() + keys.getY() + 14 + (std::min (innerHeight, 30) - 28) / 2, preferred, 28);
}

void ChordsPane::mouseDown (const juce::MouseEvent&)
{
    // The child components set up in the constructor do not take the focus on a click, so a click
    // on the page itself brings it here.
    grabKeyboardFocus();
}

void ChordsPane::visibilityChanged()
{
    // isShowing also needs the parents to be visible, so a page made visible inside a hidden
    // parent does not ask for the focus.
    if (isShowing())
        grabKeyboardFocus();
}

// The held-key reading needs a held key to repeat as presses alone; the setting belongs to the
// window system's connection, which exists once the page is in a window.
void ChordsPane::parentHierarchyChanged()
{
    if (getPeer() != nullptr)
        platform::reportHeldKeysAsRepeatedPresses();
}
} // namespace qel

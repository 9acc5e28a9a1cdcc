/*
 * Turns computer keys and MIDI notes into palette chords and decides when a chord ends. Letters
 * held in Hold mode are kept in heldKeys and heldBits, MIDI notes in midiHeld and midiHeldCount,
 * and a release is reported once both are empty. Key releases are found by asking keyState, from
 * keyStateChanged and from a timer. triggerSelectedSlot starts or stops the sound by comparing
 * with soundingNotes. For a rebuild, forgetHeldKeys moves the holders into the forgotten arrays,
 * so that their last release still ends the chord. A chord from outside may borrow the card until
 * endExternalChord.
 */
#include "pages/ProgressionPane.h"

#include "core/theory/ChordText.h"
#include "core/theory/PaletteKeys.h"
#include "pages/TriggerMode.h"
#include "sound/SynthCore.h"
#include "stores/KeybindMap.h"
#include "theme/ProfileScope.h"

#include <algorithm>
#include <cstdlib>

namespace qel
{
namespace
{
bool matches (const juce::KeyPress& pressed, const char* action) { return KeybindMap::getInstance().isBound (pressed, action); }

bool matchesWithOrWithoutShift (const juce::KeyPress& pressed, const char* action)
{
    return KeybindMap::getInstance().isBoundWithOrWithoutShift (pressed, action);
}

// The command modifier is Cmd on macOS and Ctrl elsewhere. The text character 0 makes the
// comparison ignore the typed character, while the modifiers must match exactly, so the shortcut
// with Shift added does not count.
bool isCommandKey (const juce::KeyPress& key, char letter)
{
    return key == juce::KeyPress (letter, juce::ModifierKeys::commandModifier, 0);
}

// The row of the letter table for a key code, -1 for none.
int letterRow (int keyCode)
{
    // Codes beyond ASCII are refused before the cast to char, which could otherwise turn them into
    // a letter of the table.
    if (keyCode <= 0 || keyCode > 0x7f)
        return -1;
    const auto lower = (char) juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) keyCode);
    const auto found = std::find (paletteLetterKeys.begin(), paletteLetterKeys.end(), lower);
    return found == paletteLetterKeys.end() ? -1 : (int) (found - paletteLetterKeys.begin());
}

constexpr int pollIntervalMs = 1000 / 30;
} // namespace

//==============================================================================
bool ProgressionPane::isHoldMode() const
{
    return synth.getPlaybackMode() == playbackHold;
}

std::vector<int> ProgressionPane::getHeldSlots() const
{
    std::vector<int> held;
    for (const auto& entry : heldKeys)
        held.push_back (entry.slot);
    return held;
}

//==============================================================================
bool ProgressionPane::keyPressed (const juce::KeyPress& key)
{
    QEL_PROFILE_SCOPE ("ProgressionPane::keyPressed");

    if (isCommandKey (key, 'p'))
    {
        printChordSheet();
        return true;
    }
    if (isCommandKey (key, 'c'))
    {
        // The shortcut is consumed even when it can do nothing, so it does not travel on to
        // another component.
        if (! nonHeptatonic && ! externalChordShown)
            copySlot (selectedSlot);
        return true;
    }
    if (isCommandKey (key, 'v'))
    {
        if (! nonHeptatonic && ! externalChordShown)
            pasteSlot (selectedSlot);
        return true;
    }

    const int code = key.getKeyCode();
    if (code == juce::KeyPress::spaceKey)
    {
        releaseAll();
        return true;
    }
    if (code == juce::KeyPress::rightKey || code == juce::KeyPress::leftKey)
    {
        const int delta = code == juce::KeyPress::rightKey ? 1 : -1;
        // While a chord from outside fills the card, its inversion is changed through
        // onInversionStep, not on the card.
        if (! externalChordShown)
            details.stepInversion (delta, true);
        else if (onInversionStep)
            onInversionStep (delta);
        return true;
    }

    // Bindings come before letters: a letter bound to an action performs it and plays no chord.
    if (handleBinding (key))
        return true;

    // In the plug-in the host plays the palette from MIDI; the letters are the host's.
    if (forPlugin)
        return false;
    return handleLetter (key);
}

bool ProgressionPane::handleBinding (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();

    // The first match wins, so with a key bound twice the action further down is not reached.
    if (matches (key, "show_note_names"))
        details.setShowNoteNames (! details.isShowNoteNames(), true);
    else if (matches (key, "scale_fret12"))
        details.setShowScale (! details.isShowScale(), true);
    else if (matches (key, "lock_chord"))
    {
        // Follows the rule of setSelectedLocked that locking also saves, and in addition tells the
        // card. The key press counts as handled even with no selection.
        if (isValidSlot (selectedSlot))
        {
            const auto index = (size_t) selectedSlot;
            lockedSlots[index] = ! lockedSlots[index];
            details.setLocked (lockedSlots[index], false);
            if (lockedSlots[index])
            {
                savedSlots[index] = true;
                saveVoicingOfSelected();
            }
            refreshMarkers();
            refreshPianoHighlights();
        }
    }
    else if (matches (key, "octave_down") || code == juce::KeyPress::downKey)
        details.stepOctave (-1, true);
    else if (matches (key, "octave_up") || code == juce::KeyPress::upKey)
        details.stepOctave (1, true);
    else if (matches (key, "prev_key"))
        toolbar.setKey (toolbar.getKey() - 1, true);
    else if (matches (key, "next_key"))
        toolbar.setKey (toolbar.getKey() + 1, true);
    else if (matches (key, "prev_scale"))
        toolbar.stepScale (-1, true);
    else if (matches (key, "next_scale"))
        toolbar.stepScale (1, true);
    else if (matchesWithOrWithoutShift (key, "cycle_voicing"))
        details.stepGuitarVoicing (key.getModifiers().isShiftDown() ? -1 : 1, true);
    else if (matches (key, "toggle_accidental"))
        toolbar.setAccidentalStyle (toolbar.getAccidentalStyle() == KeyScaleToolbar::flatSpelling
                                        ? KeyScaleToolbar::sharpSpelling
                                        : KeyScaleToolbar::flatSpelling,
                                    true);
    else
        return false;

    return true;
}

bool ProgressionPane::handleLetter (const juce::KeyPress& key)
{
    if (nonHeptatonic)
        return false;

    const int row = letterRow (key.getKeyCode());
    if (row < 0)
        return false;

    // The key of the row's pitch class nearest to the row's own note; the lower one on a tie.
    const int rowNote = firstNote + row;
    const int rowPitchClass = rowNote % 12;
    int slot = -1;
    int bestDistance = 0;
    for (int i = 0; i < (int) slots.size(); ++i)
    {
        if (! slots[(size_t) i].enabled || slots[(size_t) i].pitchClass != rowPitchClass)
            continue;
        const int distance = std::abs (rowNote - (firstNote + i));
        // Row 12 with its own key disabled, and keys 0 and 24 of its pitch class enabled, finds
        // both at distance 12; the strict comparison keeps 0.
        if (slot < 0 || distance < bestDistance)
        {
            slot = i;
            bestDistance = distance;
        }
    }
    if (slot < 0)
        return false;

    // The toolkit repeats a held key as further presses; only the first one plays, in every
    // mode (in Toggle a repeat would stop and start the chord at the repeat rate).
    const int letter = paletteLetterKeys[(size_t) row];
    // Both tests are needed: the flag alone may be out of date when a release has not been noticed
    // yet, and would then swallow a real press.
    if (lettersDown[(size_t) row] && keyState.isKeyDown (letter))
        return true;
    lettersDown[(size_t) row] = true;

    if (isHoldMode())
    {
        // Two letters can lead to the same key when one of them is moved to another octave; the
        // second must not start the chord again.
        if (heldBits[(size_t) slot])
            return true;
        heldBits[(size_t) slot] = true;
        heldKeys.erase (std::remove_if (heldKeys.begin(), heldKeys.end(),
                                        [slot] (const HeldKey& entry) { return entry.slot == slot; }),
                        heldKeys.end());
        heldKeys.push_back ({ slot, letter });
        // Beyond maxHeldKeys the oldest key is dropped. Its bit goes with it, or later presses of
        // that key would be taken for one already held.
        if ((int) heldKeys.size() > maxHeldKeys)
        {
            heldBits[(size_t) heldKeys.front().slot] = false;
            heldKeys.erase (heldKeys.begin());
        }
        startTimer (pollIntervalMs);
    }

    playSlot (slot, true);
    return true;
}

// Frees the letters for their next press; the hand-over between held chords is left to the timer.
bool ProgressionPane::keyStateChanged (bool)
{
    forgetReleasedLetters();
    // Not consumed: the other page hears about the key too.
    return false;
}

void ProgressionPane::forgetReleasedLetters()
{
    bool forgottenReleased = false;
    for (size_t row = 0; row < lettersDown.size(); ++row)
    {
        if (! lettersDown[row] && ! forgottenLetters[row])
            continue;
        if (keyState.isKeyDown (paletteLetterKeys[row]))
            continue;
        lettersDown[row] = false;
        if (forgottenLetters[row])
        {
            forgottenLetters[row] = false;
            forgottenReleased = true;
        }
    }
    // Settled once after the loop, when letters released together have been cleared.
    if (forgottenReleased)
        settleOwedRelease();
}

//==============================================================================
void ProgressionPane::timerCallback()
{
    const bool hadHeldKeys = ! heldKeys.empty();
    const int before = hadHeldKeys ? heldKeys.back().slot : -1;
    bool changed = false;
    // Runs backwards, so that an erase does not shift entries still to be visited.
    for (int i = (int) heldKeys.size() - 1; i >= 0; --i)
    {
        const auto entry = heldKeys[(size_t) i];
        if (entry.key != 0 && keyState.isKeyDown (entry.key))
            continue;
        heldKeys.erase (heldKeys.begin() + i);
        if (isValidSlot (entry.slot))
            heldBits[(size_t) entry.slot] = false;
        changed = true;
    }

    // Letters let go meanwhile, among them any that a rebuild forgot while they held the chord.
    forgetReleasedLetters();

    const bool forgottenStillDown = std::find (forgottenLetters.begin(), forgottenLetters.end(), true)
                                    != forgottenLetters.end();
    if (heldKeys.empty() && ! forgottenStillDown)
        stopTimer();

    if (! hadHeldKeys)
        return;

    if (heldKeys.empty())
    {
        // With MIDI notes still down the chord does not end but passes to them, unless the sound
        // belongs to another owner. With no isSoundingOwner set, this page counts as the owner.
        if (midiHeldCount < 1)
        {
            reportAllKeysReleased();
            return;
        }
        if (isSoundingOwner && ! isSoundingOwner())
            return;
        retriggerLastHeld();
        return;
    }

    if (! changed)
        return;

    // The hand-over: letting go of the newest key returns to the chord of the key held before it.
    const int newest = heldKeys.back().slot;
    // With keys 1, 5 and 8 pressed in that order, letting go of 5 leaves 8 sounding; letting go of
    // 8 then brings back 1.
    if (newest == before || (isSoundingOwner && ! isSoundingOwner()) || newest < 0)
        return;
    if (! isEnabledSlot (newest))
        return;

    selectedSlot = newest;
    selectSlot (newest);
    refreshPianoHighlights();
    triggerSelectedSlot();
}

void ProgressionPane::reportAllKeysReleased()
{
    // The page's own state is silent before the callback runs, so a callback that asks or plays
    // finds no old chord.
    clearPlayingHighlight();
    if (onAllKeysReleased)
        onAllKeysReleased();
    else
        releaseAll();
}

void ProgressionPane::forgetHeldKeys()
{
    // The chord that these keys held keeps sounding, but their last release still ends it.
    const bool anyHeld = ! heldKeys.empty() || midiHeldCount > 0;
    // Without a sounding chord there is nothing to end later, so the keys are simply dropped.
    if (sounding && anyHeld)
    {
        for (const auto& entry : heldKeys)
        {
            const int row = letterRow (entry.key);
            if (row >= 0)
                forgottenLetters[(size_t) row] = true;
        }
        // Added to what is already forgotten, so notes from an earlier rebuild are not lost when a
        // second one follows.
        for (size_t i = 0; i < midiHeld.size(); ++i)
            forgottenMidi[i] = forgottenMidi[i] || midiHeld[i];
        releaseOwed = true;
    }

    stopTimer();
    heldKeys.clear();
    heldBits.fill (false);
    midiHeld.fill (false);
    midiHeldCount = 0;

    // Their release is still polled for, as the held keys' is.
    if (std::find (forgottenLetters.begin(), forgottenLetters.end(), true) != forgottenLetters.end())
        startTimer (pollIntervalMs);
}

void ProgressionPane::settleOwedRelease()
{
    const auto anySet = [] (const std::array<bool, keyCount>& bits) {
        return std::find (bits.begin(), bits.end(), true) != bits.end();
    };
    // Waits for the last forgotten letter and note: letting go of one of two still leaves the
    // chord sounding.
    if (anySet (forgottenLetters) || anySet (forgottenMidi))
        return;

    const bool owed = releaseOwed;
    releaseOwed = false;
    // Keys pressed since then own the chord now and report their own release.
    if (owed && sounding && heldKeys.empty() && midiHeldCount == 0)
        reportAllKeysReleased();
}

//==============================================================================
void ProgressionPane::noteOn (int note)
{
    const int i = theory::nearestKeyIndex (note, firstNote, (int) slots.size());
    if (! isEnabledSlot (i) || i >= keyCount || midiHeld[(size_t) i])
        return;

    // The count must match the number of set bits, which is why a repeated note-on for a held key
    // is refused above.
    midiHeld[(size_t) i] = true;
    ++midiHeldCount;
    playSlot (i, true);
}

void ProgressionPane::noteOff (int note)
{
    const int i = theory::nearestKeyIndex (note, firstNote, (int) slots.size());
    if (i < 0 || i >= keyCount || ! midiHeld[(size_t) i])
    {
        // A note that held the chord before a rebuild forgot it: the palette's range does not
        // change, so it maps to the same key as it did then.
        const int forgotten = theory::nearestKeyIndex (note, firstNote, keyCount);
        if (forgotten >= 0 && forgottenMidi[(size_t) forgotten])
        {
            forgottenMidi[(size_t) forgotten] = false;
            settleOwedRelease();
        }
        return;
    }

    midiHeld[(size_t) i] = false;
    --midiHeldCount;
    // While other notes are down the sound stays as it is: MIDI notes have no recorded order, so
    // there is no return to an earlier one.
    if (midiHeldCount > 0)
        return;

    if (heldKeys.empty())
        reportAllKeysReleased();
    else if (! isSoundingOwner || isSoundingOwner())
        retriggerLastHeld();
}

void ProgressionPane::allNotesOff()
{
    const bool anyForgotten = std::find (forgottenMidi.begin(), forgottenMidi.end(), true) != forgottenMidi.end();
    // Cleared before the branches below, because with no note held now the release owed to the
    // forgotten ones can be settled at once.
    forgottenMidi.fill (false);

    if (midiHeldCount == 0)
    {
        if (anyForgotten)
            settleOwedRelease();
        return;
    }

    midiHeld.fill (false);
    midiHeldCount = 0;
    if (heldKeys.empty())
        reportAllKeysReleased();
    else if (! isSoundingOwner || isSoundingOwner())
        retriggerLastHeld();
}

//==============================================================================
std::vector<int> ProgressionPane::slotNotes() const
{
    if (details.isEmpty())
        return {};
    // A locked bass octave is passed on; nullopt leaves the octave to withBassNote.
    const auto octave = bassOctaveLock ? std::optional<int> (bassOctave) : std::nullopt;
    return theory::withBassNote (details.getRootPitchClass(), details.getVoicingNotes(), rootBass, octave);
}

void ProgressionPane::triggerSelectedSlot()
{
    QEL_PROFILE_SCOPE ("ProgressionPane::triggerSelectedSlot");

    if (selectedSlot < 0)
        return;

    auto notes = slotNotes();
    // An empty key has nothing to play but still ends the chord that sounded before it.
    if (notes.empty())
    {
        clearPlayingHighlight();
        if (onRelease)
            onRelease();
        return;
    }

    // A second press of the sounding chord, from any key, stops it.
    const bool same = sounding && qel_chords::samePitchClassSet (notes, soundingNotes);
    // Pitch classes are compared, not notes: 60 64 67 and 64 67 72 are both 0, 4 and 7, so an
    // inversion of the sounding chord stops it too.
    sounding = ! same;
    if (same)
    {
        soundingNotes.clear();
        if (onRelease)
            onRelease();
    }
    else
    {
        soundingNotes = notes;
        if (onPlayNotes)
            onPlayNotes (notes, false);
    }
    updateSoundingKeyHighlight();
}

// Ends the sound whoever holds it. The letters' down flags stay set, so a letter still pressed
// does not start its chord again by key repeat; the MIDI bits stay too, so later note-offs still
// find their notes.
void ProgressionPane::releaseAll()
{
    endExternalChord();
    stopTimer();
    heldKeys.clear();
    heldBits.fill (false);
    forgottenLetters.fill (false);
    clearPlayingHighlight();
    if (onRelease)
        onRelease();
}

void ProgressionPane::retriggerLastHeld()
{
    endExternalChord();
    // Needed before the trigger: triggerSelectedSlot would take the same chord for a second press
    // and stop it.
    clearPlayingHighlight();

    if (! heldKeys.empty())
    {
        const int newest = heldKeys.back().slot;
        if (! isEnabledSlot (newest))
            return;
        selectedSlot = newest;
        selectSlot (newest);
        refreshPianoHighlights();
        triggerSelectedSlot();
    }
    else if (midiHeldCount > 0)
    {
        // Plays the selected key as it is, since no order of MIDI notes is kept.
        triggerSelectedSlot();
    }
}

// No callback is made here: a caller that wants silence must also use onRelease or
// onAllKeysReleased.
void ProgressionPane::clearPlayingHighlight()
{
    sounding = false;
    soundingNotes.clear();
    // The interface's own chord ends the sequencer's too.
    sequencerSounding = false;
    sequencerNotes.clear();
    // A release owed to keys that a rebuild forgot belonged to the chord that just ended.
    releaseOwed = false;
    piano.setEditKey (-1);
}

void ProgressionPane::updateSoundingKeyHighlight()
{
    const bool shown = (sounding || sequencerSounding) && ! externalChordShown && isValidSlot (selectedSlot) && ! nonHeptatonic;
    piano.setEditKey (shown ? firstNote + selectedSlot : -1);
}

//==============================================================================
void ProgressionPane::showExternalChord (const std::string& root, const std::string& quality,
                                         const juce::StringArray& notes, const juce::String& keyName,
                                         const juce::String& scaleName, const ChordDetails::VoicingState& voicing)
{
    // selectedSlot is left alone, so endExternalChord can bring back the page's own chord.
    externalChordShown = true;
    // Filling the card must not rewrite the shared last voicing: the chords page wrote it.
    details.freezeLastVoicing = true;

    details.setAccidentalStyle (juce::String (toolbar.getAccidentalName()), false);
    details.setKeyName (keyName, false);
    details.setScaleName (scaleName, false);
    details.setUseJazzSymbols (false, false);
    details.setPreferredOctave (preferredOctave, false);
    details.setOctaveCorrectionSpeed (octaveCorrectionSpeed);
    details.setSaved (false, false);
    details.setLocked (false, false);
    details.setFunctionLabel ({});
    details.setChord (juce::String::fromUTF8 (root.c_str()), juce::String::fromUTF8 (quality.c_str()), notes, keyName,
                      scaleName, voicing.guitarVoicingIndex, false);
    // Comes after setChord, so that the inversion and octave are applied to the new chord.
    details.setInversionAndOctave (voicing.inversion, voicing.octave, false);
    details.setGuitarVoicingIndex (voicing.guitarVoicingIndex, false);

    details.freezeLastVoicing = false;
    refreshPianoHighlights();
    details.resized();
}

void ProgressionPane::endExternalChord()
{
    if (! externalChordShown)
        return;

    // Cleared before the card is refilled, because the highlight code reads the flag. releaseAll
    // and retriggerLastHeld rely on this method doing nothing when no such chord is shown.
    externalChordShown = false;
    if (isValidSlot (selectedSlot))
        selectSlot (selectedSlot);
    else
        details.clearChord (false);
    refreshPianoHighlights();
    details.resized();
}
} // namespace qel

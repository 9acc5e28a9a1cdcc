/*
 * Connects the palette page's controls to its per-key vectors and keeps the chord card in step
 * with the selected key. A piano click arrives as a note, becomes a slot index by subtracting
 * firstNote, and goes through playSlot, which loads the key into the card before sounding it.
 * Changes made on the card come back through onDetailsChanged, which stores them for the selected
 * key, restarts the undo timer and resends the chord if one sounds. The constructor connects the
 * callbacks before the first rebuild and takes the undo baseline after it.
 */
#include "pages/ProgressionPane.h"

#include "pages/ChordSheetExport.h"
#include "pages/ChordSheetPalette.h"
#include "pages/SlotBits.h"
#include "platform/KeyRepeat.h"
#include "sound/SynthCore.h"
#include "stores/Preferences.h"
#include "theme/ProfileScope.h"

#include <algorithm>

namespace qel
{
namespace
{
void noFocus (juce::Component& component)
{
    component.setWantsKeyboardFocus (false);
    component.setMouseClickGrabsKeyboardFocus (false);
}

juce::String commandKeyName()
{
#if JUCE_MAC
    return "Cmd";
#else
    return "Ctrl";
#endif
}

// Matched to presetButtons by index, as are the click handlers in the constructor, so all three
// must keep the same order.
const char* const presetTooltips[] = { "Load the selected preset",
                                       "Overwrite the selected preset",
                                       "Save the current progression as a new preset",
                                       "Clear the progression",
                                       "Delete the selected user preset",
                                       "Transpose the whole progression to a new key" };
} // namespace

ProgressionPane::ProgressionPane (qel_chords::SynthCore& synthCore, bool isForPlugin, const KeyState* keys)
    : synth (synthCore),
      forPlugin (isForPlugin),
      keyState (keys != nullptr ? *keys : systemKeyState()),
      details (isForPlugin)
{
    // One place more than the limit of eight, so a ninth key can be added before an old one is
    // dropped without reallocating.
    heldKeys.reserve (maxHeldKeys + 1);

    details.setFretLayout (getFretboardOrientation(), false);
    details.onChordNotes = [this] (const juce::StringArray& names, juce::Colour colour) {
        handleCardChordNotes (names, colour);
    };
    details.onLeftHanded = [this] (bool leftHanded) { handleCardLeftHanded (leftHanded); };

    // The application toolbar shows the toolbar while this page is active; here it stays hidden.
    addChildComponent (toolbar);
    toolbar.setDiatonicVisible (false);
    toolbar.setAutoInvertVisible (false);
    toolbar.setSaveChangesVisible (false);
    toolbar.setDiatonic (false, false);

    addAndMakeVisible (stopButton);
    addAndMakeVisible (printButton);
    addAndMakeVisible (mapAsCScaleSwitch);
    addAndMakeVisible (piano);
    addAndMakeVisible (details);
    addAndMakeVisible (picker);

    stopButton.setTooltip ("Release all voices");
    printButton.setTooltip ("Save a chord sheet to print (" + commandKeyName() + "+P)");
    mapAsCScaleSwitch.setTooltip (juce::CharPointer_UTF8 (
        "Treat the keyboard as a C-anchored control surface: the 7 white keys play the diatonic chords "
        "(I\xe2\x80\x93VII), the other keys are programmable."));
    mapAsCScaleSwitch.setClickingTogglesState (true);
    mapAsCScaleSwitch.setToggleState (mapAsCScale, juce::dontSendNotification);

    presetBox.setTextWhenNothingSelected ("Choose");
    addAndMakeVisible (presetBox);
    for (size_t i = 0; i < presetButtons.size(); ++i)
    {
        presetButtons[i].setTooltip (presetTooltips[i]);
        addAndMakeVisible (presetButtons[i]);
    }

    // The owner keeps the keyboard focus for its key dispatch.
    for (auto* child : getChildren())
        noFocus (*child);

    // Seeded once, from the system: every run of the program draws differently.
    diceEngine.seed (std::random_device {}());
    // HcRng takes a plain function pointer, so the lambda captures nothing and reaches the engine
    // through user. That pointer refers to a member, which stays put because the page cannot be
    // copied. The engine's result type may be wider than 32 bits, but its values fit, so the cast
    // loses nothing.
    diceRng.user = &diceEngine;
    diceRng.next = [] (void* user) -> std::uint32_t { return (std::uint32_t) (*static_cast<std::mt19937*> (user))(); };

    printButton.onClick = [this] { printChordSheet(); };
    stopButton.onClick = [this] { releaseAll(); };
    // The click has already flipped the switch when this runs, so the state read here is the new
    // one.
    mapAsCScaleSwitch.onClick = [this] {
        mapAsCScale = mapAsCScaleSwitch.getToggleState();
        rebuildPalette();
    };
    piano.onKeyClicked = [this] (int note, juce::String) { handleKeyClicked (note); };
    piano.onKeyRightClicked = [this] (int note, juce::String) { handleKeyRightClicked (note); };
    piano.onTileMoved = [this] (int fromNote, int toNote) { moveSlot (fromNote - firstNote, toNote - firstNote); };
    piano.isDropSourceAccepted = [this] (juce::Component* source) { return isSuggestionTile (source); };
    piano.onTileDropped = [this] (int note, juce::Component* source) { dropSuggestionOnKey (note, source); };

    // Item ids are list indices plus 1, so an id of 0 gives -1, the value for no preset.
    presetBox.onChange = [this] { selectedPresetIndex = presetBox.getSelectedId() - 1; };
    presetButtons[0].onClick = [this] { loadSelectedPreset(); };
    presetButtons[1].onClick = [this] { savePreset (false); };
    presetButtons[2].onClick = [this] { savePreset (true); };
    presetButtons[3].onClick = [this] { clearProgression(); };
    presetButtons[4].onClick = [this] { deleteSelectedPreset(); };
    presetButtons[5].onClick = [this] { showMoreMenu(); };
    refreshPresetBox();

    picker.onSuggestion = [this] (const Suggestion& suggestion) { chooseSuggestion (suggestion); };
    picker.onClear = [this] {
        if (isValidSlot (selectedSlot))
            clearSlot (selectedSlot);
    };
    picker.onMutate = [this] { mutateSelectedSlot(); };
    picker.onFill = [this] { fillSelectedSlot(); };
    picker.onDice = [this] { diceFill(); };

    piano.setRangeMode (0);
    piano.setInteractive (true);
    piano.setPaletteMode (true);

    details.setShowKeybindHints (showKeyHints);
    details.setSaveLockVisible (true);
    details.setEditable (true);
    details.setPianoHidden (true);

    toolbar.onChange = [this] { rebuildPalette(); };
    toolbar.onAccidentalStyle = [this] (KeyScaleToolbar::AccidentalStyle style) {
        if (onFlatsChanged)
            onFlatsChanged (style == KeyScaleToolbar::flatSpelling);
    };
    details.onChange = [this] { onDetailsChanged(); };
    details.onRootQualityChanged = [this] (const juce::String& root, const juce::String& quality) {
        setSelectedRootAndQuality (root, quality);
    };
    details.onSaveChanged = [this] (bool on) { setSelectedSaved (on); };
    details.onLockChanged = [this] (bool on) { setSelectedLocked (on); };
    details.onLockAll = [this] (bool lock) { setAllLocked (lock); };

    // The slots vector starts empty, so isValidSlot refuses every index until the palette has been
    // filled.
    rebuildPalette();

    // The palette as built is where undo starts.
    editTimer.pending = [this] { commitPaletteEdit(); };
    // The setup above may have scheduled a commit. Stopping the timer and clearing the history
    // before the snapshot keeps the initial fill from becoming an undo step.
    editTimer.stopTimer();
    ownHistory.clear();
    lastCommitted = buildPaletteState();

    // Needed by visibilityChanged: grabKeyboardFocus does not settle on a component that does not
    // want the focus.
    setWantsKeyboardFocus (true);
}

// The pending callback captures this page, so it is disarmed before the members go. An edit still
// waiting for its 300 ms is dropped, not committed.
ProgressionPane::~ProgressionPane()
{
    editTimer.stopTimer();
    editTimer.pending = nullptr;
    stopTimer();
}

//==============================================================================
void ProgressionPane::setLeftHanded (bool leftHanded)
{
    // Only the handedness changes; the vertical setting is read back and kept. Unlike
    // handleCardLeftHanded this does not call onLeftHandedChanged, since the change came from the
    // owner.
    const FretLayout fretLayout { getFretboardOrientation().vertical, leftHanded ? 1 : 0 };
    details.setFretLayout (fretLayout, false);
    setFretboardOrientation (fretLayout);
}

void ProgressionPane::setRootBass (bool on)
{
    // Only stored: a chord already sounding is not resent from here.
    rootBass = on;
}

void ProgressionPane::setOctaveCorrectionSpeed (float speed)
{
    // Out-of-range speeds are pulled to the nearest end, 1.4 to 1.0. The result is kept as well as
    // passed on, because selectSlot gives it to the card again at each selection; the preferred
    // octave below works the same way with 0 to 8.
    octaveCorrectionSpeed = std::clamp (speed, 0.0f, 1.0f);
    details.setOctaveCorrectionSpeed (octaveCorrectionSpeed);
}

void ProgressionPane::setPreferredOctave (int octave)
{
    preferredOctave = std::clamp (octave, 0, 8);
    details.setPreferredOctave (preferredOctave, false);
}

void ProgressionPane::setShowKeybindHints (bool show)
{
    // The constructor has already given the card the starting value, so a first call with that
    // same value has nothing to do.
    if (show == showKeyHints)
        return;
    showKeyHints = show;
    details.setShowKeybindHints (show);
    refreshKeyHints();
}

void ProgressionPane::setAccidentalStyle (KeyScaleToolbar::AccidentalStyle style)
{
    // The toolbar's own callbacks rebuild the palette and report the spelling.
    toolbar.setAccidentalStyle (style, true);
}

void ProgressionPane::setUseJazzSymbols (bool useJazz)
{
    useJazzSymbols = useJazz;
}

void ProgressionPane::setVoicingFromControl (float position)
{
    details.setVoicingFromControl (position, true);
}

void ProgressionPane::updateKeybindTooltips()
{
    details.updateKeybindTooltips();
    toolbar.updateKeybindTooltips();
}

//==============================================================================
void ProgressionPane::selectSlot (int index)
{
    QEL_PROFILE_SCOPE ("ProgressionPane::selectSlot");

    // While this flag is set, onDetailsChanged stores nothing in the palette, so selecting a key
    // has to end the external chord first.
    externalChordShown = false;
    // An index outside the palette becomes -1, which leads to the branch that clears the card.
    selectedSlot = isValidSlot (index) ? index : -1;

    const auto keyName = toolbar.getKeyName();
    const auto scaleName = toolbar.getScaleName();
    const bool saved = bitAt (savedSlots, selectedSlot);
    const bool locked = bitAt (lockedSlots, selectedSlot);

    // The card shows plain symbols whatever the page's setting.
    details.setAccidentalStyle (juce::String (toolbar.getAccidentalName()), false);
    details.setKeyName (keyName, false);
    details.setScaleName (scaleName, false);
    details.setUseJazzSymbols (false, false);
    details.setPreferredOctave (preferredOctave, false);
    details.setOctaveCorrectionSpeed (octaveCorrectionSpeed);
    details.setSaved (saved, false);
    details.setLocked (locked, false);

    if (selectedSlot >= 0 && ! slots[(size_t) selectedSlot].rootName.empty())
    {
        const auto& slot = slots[(size_t) selectedSlot];
        const auto& voicing = voicings[(size_t) selectedSlot];
        const auto& pick = guitarPicks[(size_t) selectedSlot];
        // A recorded voicing counts only while the key is saved or locked. With both marks off, a
        // leftover record of shape 3 and a pick of shape 2, the card gets shape 2; with neither a
        // usable record nor a pick it gets shape 0.
        const bool restore = (saved || locked) && voicing.saved;

        // The shape goes in with the chord: a locked card ignores later shape changes, and
        // would show a locked key's first shape instead of its own.
        const int shape = restore ? voicing.guitarVoicingIndex : (pick.set ? pick.guitarVoicingIndex : 0);
        details.setChord (juce::String::fromUTF8 (slot.rootName.c_str()), juce::String::fromUTF8 (slot.qualityKey.c_str()),
                          {}, keyName, scaleName, shape, false);
        // Inversion and octave come from the record alone. A guitar pick holds just a shape, so
        // without a restore they are left to the card.
        if (restore)
            details.setInversionAndOctave (voicing.inversion, voicing.octave, false);
        details.setFunctionLabel (juce::String::fromUTF8 (slot.functionLabel.c_str()));
    }
    else
    {
        details.clearChord (false);
    }

    refreshSuggestions();
    resized();
    // Called directly because setBounds does not call resized when the size is unchanged, and the
    // card's content may have changed at the same size.
    details.resized();
}

void ProgressionPane::playSlot (int index, bool trigger)
{
    // A disabled or unknown key leaves the selection, the card and any sounding chord as they
    // were.
    if (! isValidSlot (index) || ! slots[(size_t) index].enabled)
        return;

    selectedSlot = index;
    // Selection comes before the trigger because the notes played are read from the card, which
    // must show this key's chord by then.
    selectSlot (index);
    refreshPianoHighlights();
    if (trigger)
        triggerSelectedSlot();
}

//==============================================================================
void ProgressionPane::handleKeyClicked (int note)
{
    // While nonHeptatonic is set, piano clicks do nothing. Otherwise, with firstNote at 60, note
    // 60 is slot 0 and note 76 is slot 16; playSlot rejects notes outside the palette.
    if (nonHeptatonic)
        return;
    playSlot (note - firstNote, true);
}

void ProgressionPane::handleKeyRightClicked (int note)
{
    if (nonHeptatonic || ! isValidSlot (note - firstNote))
        return;
    slotContextMenu (note - firstNote);
}

void ProgressionPane::onDetailsChanged()
{
    refreshPianoHighlights();
    // For an external chord only the piano highlights follow the card: the palette, the undo timer
    // and the sound are left alone.
    if (externalChordShown || ! isValidSlot (selectedSlot))
        return;

    // The shape is remembered for the selected key whatever its marks, but the full voicing only
    // for a saved one. A key that is locked without being saved keeps the voicing it has on
    // record.
    guitarPicks[(size_t) selectedSlot] = { details.getGuitarVoicingIndex(), true };
    if (savedSlots[(size_t) selectedSlot])
        saveVoicingOfSelected();

    // Placed before the sound checks, so that edits made in silence are recorded too.
    rescheduleEditCommit();

    // A sounding chord follows the card; so does another page's, which this card then takes over.
    if (! sounding && ! synth.engine.isAnyVoiceActive())
        return;

    auto notes = slotNotes();
    // The card no longer yields a chord, so what was sounding is ended instead of being left to
    // ring.
    if (notes.empty())
    {
        clearPlayingHighlight();
        if (onRelease)
            onRelease();
        return;
    }
    // A card change that leaves the notes as they were must not strike the chord again.
    if (notes == soundingNotes)
        return;

    // Copied before the hook runs: onPlayNotes takes its notes by reference and may alter them,
    // while the comparison above needs the list as slotNotes gave it.
    soundingNotes = notes;
    sounding = true;
    if (onPlayNotes)
        onPlayNotes (notes, true);
    updateSoundingKeyHighlight();
}

void ProgressionPane::saveVoicingOfSelected()
{
    // An empty card has no voicing worth keeping, and storing one would overwrite the key's
    // record.
    if (details.isEmpty() || ! isValidSlot (selectedSlot))
        return;

    const auto state = details.getVoicingState();
    // The closing true marks the record as filled; selectSlot ignores a voicing without it.
    voicings[(size_t) selectedSlot] = { state.inversion, state.octave, state.guitarVoicingIndex, true };
}

void ProgressionPane::handleCardChordNotes (const juce::StringArray& names, juce::Colour colour)
{
    auto& field = toolbar.getNotesField();
    // The toolbar field is written only when names or colour differ, but the owner's hook below is
    // called every time.
    if (names != field.getChordNotes() || colour != field.getHighlightColour())
        field.setChordNotes (names, colour);

    if (onChordNotes)
        onChordNotes (names, colour);
}

// The user changed the handedness on the card, so beyond the two writes setLeftHanded makes, the
// owner is told.
void ProgressionPane::handleCardLeftHanded (bool leftHanded)
{
    const FretLayout fretLayout { getFretboardOrientation().vertical, leftHanded ? 1 : 0 };
    details.setFretLayout (fretLayout, false);
    setFretboardOrientation (fretLayout);

    if (onLeftHandedChanged)
        onLeftHandedChanged (leftHanded);
}

//==============================================================================
void ProgressionPane::visibilityChanged()
{
    // This callback also runs when the page is hidden, and a visible page may sit in a hidden
    // parent; focus is taken only when it is really on screen.
    if (isShowing())
        grabKeyboardFocus();
}

// The held-key reading needs a held key to repeat as presses alone; the setting belongs to the
// window system's connection, which exists once the page is in a window.
void ProgressionPane::parentHierarchyChanged()
{
    // The hierarchy also changes when the page is removed or joins a parent that has no window
    // yet; there is no peer then and the call waits for a later change.
    if (getPeer() != nullptr)
        platform::reportHeldKeysAsRepeatedPresses();
}

void ProgressionPane::dragOperationEnded (const juce::DragAndDropTarget::SourceDetails&)
{
    piano.clearHover();
    if (suggestionsDeferred)
    {
        // Reset before the refresh, so that a postponement made during that call is not lost.
        // However many refreshes were asked for during the drag, one is made.
        suggestionsDeferred = false;
        refreshSuggestions();
    }
}

//==============================================================================
ChordSheetData ProgressionPane::buildChordSheet() const
{
    PaletteSheetSource source;
    source.keys.resize (slots.size());
    for (size_t i = 0; i < slots.size(); ++i)
    {
        auto& key = source.keys[i];
        key.slot = slots[i];
        // The side vectors are checked against their own sizes: a key beyond the end of one gets
        // an empty voicing, no marks and no pick instead of reading past it.
        key.voicing = i < voicings.size() ? voicings[i] : VoicingSlot {};
        key.saved = i < savedSlots.size() && savedSlots[i];
        key.locked = i < lockedSlots.size() && lockedSlots[i];
        if (i < guitarPicks.size())
        {
            key.pickedGuitarVoicing = guitarPicks[i].guitarVoicingIndex;
            key.pickSet = guitarPicks[i].set;
        }
    }
    // The preset's own name, not the box's text with its "(factory)" mark.
    source.presetName = selectedPresetIndex >= 0 && selectedPresetIndex < (int) presets.size()
                            ? juce::String::fromUTF8 (presets[(size_t) selectedPresetIndex].name.c_str())
                            : juce::String();
    source.keyName = toolbar.getKeyName();
    source.scaleName = toolbar.getScaleName();
    source.accidentalName = toolbar.getAccidentalName();
    source.useJazzSymbols = useJazzSymbols;
    source.leftHanded = getFretboardOrientation().leftHanded != 0;
    source.firstNote = firstNote;
    return buildPaletteChordSheet (source);
}

void ProgressionPane::printChordSheet()
{
    // The sheet is read from the live palette, so edits still waiting for their undo commit are
    // printed too.
    exportChordSheet (buildChordSheet());
}
} // namespace qel

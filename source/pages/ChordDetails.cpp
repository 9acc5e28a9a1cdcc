/*
 * Shows one chord as labels, keyboard and fret views, and turns clicks into edits of a model that
 * holds the chord, inversion, octave and guitar shape. Edits go to the model, and the callbacks
 * set in wireModel bring the result back to the display; view state such as the current fret view
 * is kept here. refreshLabels writes the title and note texts and updateHeaderState then reads
 * those texts back for the header and onChordNotes, so that order matters. Controls are updated
 * without notification, so that showing a state is not taken for a click.
 */
#include "pages/ChordDetails.h"

#include "core/hc/HcNotes.h"
#include "core/shapes/ShapeSearch.h"
#include "core/theory/ChordText.h"
#include "core/theory/TheoryTables.h"
#include "pages/ChordLabels.h"
#include "pages/HarmonicFunction.h"
#include "pages/PageDialogs.h"
#include "stores/KeybindMap.h"
#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "theme/ThemeFonts.h"

#include <algorithm>
#include <stdexcept>

namespace qel
{
namespace
{
// These strings are the selector's items and also the values syncSelectors compares with the
// model's quality, so they must be spelled as the model spells them. A quality missing from the
// list leaves the box blank.
const char* const qualityChoices[] = { "M", "m", "dim", "aug", "7", "maj7", "m7",
                                       "dim7", "m7b5", "mmaj7", "aug7", "augmaj7", "sus2", "sus4" };

// JUCE keeps id 0 for "no selection", so items start above it: C gets id 2 and B gets 13. Setting
// id 1 matches no item and blanks the box.
constexpr int firstSelectorId = 2; // id 1 selects nothing

juce::String keyText (const char* action)
{
    return KeybindMap::getInstance().getKeyText (action);
}

// Appended directly to a tooltip sentence, unlike keyText, whose callers add their own brackets.
juce::String keyHint (const char* action)
{
    return KeybindMap::getInstance().getKeyHint (action);
}

bool isBound (const char* action)
{
    // A KeyPress with key code 0 is JUCE's way of saying that there is no key.
    return KeybindMap::getInstance().getKeyPress (action).getKeyCode() != 0;
}

// Sharps and flats as the core reads them: "F♯" is "F#", "B♭" is "Bb", spaces dropped.
juce::String toAsciiAccidentals (const juce::String& text)
{
    return text.removeCharacters (" ").replace (sharpGlyph(), "#").replace (flatGlyph(), "b");
}

void setLabel (juce::Label& label, const juce::String& text, float height, bool bold)
{
    setLabelFont (label, height, bold);
    label.setText (text, juce::dontSendNotification);
}

void setUpLabel (juce::Label& label, juce::Justification justification)
{
    // The label lets clicks through to whatever lies behind it.
    label.setJustificationType (justification);
    label.setInterceptsMouseClicks (false, false);
}
} // namespace

int noteNameToMidi (const juce::String& text)
{
    // Reads a note name with an optional octave digit, or gives -1 for blank or unreadable text.
    // "C4" becomes 0 + 48 + 12 = 60 and "B♭3" becomes 10 + 36 + 12 = 58.
    auto name = text.trim();
    if (name.isEmpty())
        return -1;

    // Taken when the name has no digit, so "D" gives 62. One trailing digit is read at most, which
    // limits octaves to 0 to 9.
    int octave = 4;
    const auto last = name.getLastCharacter();
    if (juce::CharacterFunctions::isDigit (last))
    {
        octave = (int) (last - '0');
        name = name.dropLastCharacters (1);
    }

    // The accidental signs shown on screen are turned into ASCII first, because the core's parser
    // reads "#" and "b".
    const auto pitchClass = hc_note_parse (toAsciiAccidentals (name).toRawUTF8());
    if (pitchClass == HC_NO_PITCH_CLASS)
        return -1;
    return (int) pitchClass + 12 * octave + 12;
}

juce::String inversionValueText (int k)
{
    switch (k)
    {
        case 0: return "Root";
        case 1: return "1st";
        case 2: return "2nd";
        case 3: return "3rd";
        default: return juce::String (k) + "th";
    }
}

UiFretboard::~UiFretboard() = default;

//==============================================================================
ChordDetails::ChordDetails (bool isForPlugin) : freezeLastVoicing (model.freezeLastVoicing), forPlugin (isForPlugin)
{
    // Each child is added visible and the ones that start hidden are switched off in the next
    // loop, so this loop has to come first. None takes keyboard focus, by key or by click, so a
    // click on the card does not steal the keys from the component that has them.
    for (auto* child : std::initializer_list<juce::Component*> {
             &titleLabel, &chordNameLabel, &notesLabel, &inversionTag, &inversionDown, &inversionUp,
             &inversionValue, &octaveTag, &octaveDown, &octaveValue, &octaveUp, &voicingTag,
             &voicingPrevious, &voicingValue, &voicingNext, &fretViewButton, &leftHandedToggle, &showNotesToggle,
             &showScaleToggle, &saveToggle, &lockToggle, &rootSelector, &qualitySelector, &shapeLabel,
             &fretViewLabel, &header, &piano, &chordDiagram, &neckView })
    {
        addAndMakeVisible (child);
        child->setWantsKeyboardFocus (false);
        child->setMouseClickGrabsKeyboardFocus (false);
    }
    // The selectors and the shape label appear through setEditable, Save and Lock through
    // setSaveLockVisible, and the chord diagram through toggleFretDiagram or setEditable.
    for (auto* hidden : std::initializer_list<juce::Component*> { &header, &chordDiagram, &leftHandedToggle, &saveToggle,
                                                                  &lockToggle, &rootSelector, &qualitySelector, &shapeLabel })
        hidden->setVisible (false);

    setUpLabel (titleLabel, juce::Justification::centredLeft);
    setUpLabel (chordNameLabel, juce::Justification::centredLeft);
    setUpLabel (notesLabel, juce::Justification::centredRight);
    setUpLabel (shapeLabel, juce::Justification::centredLeft);
    setUpLabel (fretViewLabel, juce::Justification::centredLeft);
    for (auto* value : { &inversionValue, &octaveValue, &voicingValue })
    {
        setUpLabel (*value, juce::Justification::centred);
        // A scale of 1 keeps the label from squeezing its text sideways, so the values keep the
        // same letter width.
        value->setMinimumHorizontalScale (1.0f);
    }
    for (auto* tag : { &inversionTag, &octaveTag, &voicingTag })
        tag->setInterceptsMouseClicks (false, false);

    // Tooltips name the keys bound now; the tags and badges follow later changes.
    voicingPrevious.setTooltip (forPlugin ? juce::String ("Previous guitar voicing")
                                          : "Previous guitar voicing (Shift+" + keyText ("cycle_voicing") + ")");
    voicingNext.setTooltip ("Next guitar voicing" + keyHint ("cycle_voicing"));
    inversionDown.setTooltip ("Previous inversion" + keyHint ("inversion_down"));
    inversionUp.setTooltip ("Next inversion" + keyHint ("inversion_up"));
    octaveDown.setTooltip ("Lower chord octave" + keyHint ("octave_down"));
    octaveUp.setTooltip ("Raise chord octave" + keyHint ("octave_up"));
    showNotesToggle.setTooltip ("Toggle note name display on fretboard" + keyHint ("show_note_names"));
    showScaleToggle.setTooltip ("Toggle scale display on fretboard" + keyHint ("scale_fret12"));
    leftHandedToggle.setTooltip ("Mirror the fretboards for left-handed players" + keyHint ("handedness"));

    inversionDown.onClick = [this] { stepInversion (-1, true); };
    inversionUp.onClick = [this] { stepInversion (1, true); };
    octaveDown.onClick = [this] { stepOctave (-1, true); };
    octaveUp.onClick = [this] { stepOctave (1, true); };
    voicingPrevious.onClick = [this] { stepGuitarVoicing (-1, true); };
    voicingNext.onClick = [this] { stepGuitarVoicing (1, true); };
    // The button flips its own state before onClick runs, so the handlers below read
    // getToggleState as the state the user wants, not the old one.
    for (auto* toggle : { &leftHandedToggle, &showNotesToggle, &showScaleToggle })
        toggle->setClickingTogglesState (true);
    leftHandedToggle.onClick = [this] { clickLeftHanded(); };
    showNotesToggle.onClick = [this] { setShowNoteNames (showNotesToggle.getToggleState(), true); };
    showScaleToggle.onClick = [this] { clickShowScale(); };
    // Passes false, so a change of view made with the button does not reach onChange.
    fretViewButton.onClick = [this] { toggleFretDiagram (false); };
    updateFretViewButton();
    chordDiagram.onHoverNote = [this] (juce::String name) { setFretViewLabel (name); };
    neckView.onHoverNote = [this] (juce::String name) { setFretViewLabel (name); };

    rootSelector.setName ("rootCombo");
    qualitySelector.setName ("qualityCombo");
    // Filling the roots also syncs both selectors, but the quality list is still empty at this
    // point. The quality stays blank until refreshLabels, further down, syncs again.
    fillRootSelector();
    fillQualitySelector();
    rootSelector.onChange = [this] { rootChosen(); };
    qualitySelector.onChange = [this] { qualityChosen(); };
    saveToggle.onClick = [this] { model.clickSaveToggle (saveToggle.getToggleState()); };
    lockToggle.onClick = [this] { model.clickLockToggle (lockToggle.getToggleState()); };
    lockToggle.onRightClick = [this] (const juce::MouseEvent&) { showLockMenu(); };

    // The card's keyboard only shows: it scrolls itself to the voicing and ignores presses.
    piano.setRangeMode (0);
    piano.setRange (24, 8);
    piano.setLowestNote (60);
    piano.setInteractive (false);
    // The fields are vertical, then leftHanded: the diagram starts upright and right-handed.
    chordDiagram.setFretLayout ({ 1, 0 });
    chordDiagram.setAccidentalStyle ("flat");
    chordDiagram.editable = false;
    chordDiagram.setInteractive (false);
    neckView.setOrientation (0, 0);
    neckView.setAccidentalStyle ("flat");
    neckView.setLabelMode ("fret");
    neckView.shapeEditing = false;
    neckView.setInteractive (false);

    // Replaces the "fret" label mode set above with "note" in both views and brings the flag and
    // the toggle in line with it. No notification, since nothing has changed for the owner.
    setShowNoteNames (true, false);
    showScaleToggle.setToggleState (showScale, juce::dontSendNotification);

    // The model already holds C major; from here on the card shows what it reports.
    wireModel();
    // Setting the callbacks does not replay the chord the model already holds, so each part of the
    // display is filled by hand once.
    showGuitarVoicing();
    updatePianoAndScale();
    refreshLabels();

    updateKeybindTooltips();
    applyFonts();
    KeybindMap::getInstance().addChangeListener (this);
}

ChordDetails::~ChordDetails()
{
    // The key map is one shared instance that does not belong to the card; if the card stayed
    // registered, the next key change would call a destroyed object.
    KeybindMap::getInstance().removeChangeListener (this);
}

void ChordDetails::wireModel()
{
    // A new voicing redraws the keyboard and the scale markers, and a new guitar shape redraws the
    // fret views. The texts wait for onRefresh, so a model change that raises just one of these
    // updates just that part.
    model.onVoicingApplied = [this] { updatePianoAndScale(); };
    model.onShapeChanged = [this] { showGuitarVoicing(); };
    model.onTogglesChanged = [this] { syncToggles(); };
    model.onAccidentalStyleChanged = [this] {
        chordDiagram.setAccidentalStyle (model.getAccidentalStyle());
        neckView.setAccidentalStyle (model.getAccidentalStyle());
        // The root names in the list are spelled in the accidental style, so the list is built
        // anew when the style changes.
        fillRootSelector();
    };
    model.onRefresh = [this] { refreshLabels(); };
    // The outer callback is looked up when the model reports, not now, so the owner may install or
    // replace it at any time after construction.
    model.onChange = [this] {
        if (onChange)
            onChange();
    };
    model.onRootQualityChanged = [this] (const juce::String& root, const juce::String& quality) {
        if (onRootQualityChanged)
            onRootQualityChanged (root, quality);
    };
    model.onSaveChanged = [this] (bool saved) {
        if (onSaveChanged)
            onSaveChanged (saved);
    };
    model.onLockChanged = [this] (bool locked) {
        if (onLockChanged)
            onLockChanged (locked);
    };
}

void ChordDetails::fireChange (bool notify)
{
    // For changes made in this class, such as the view or the notation. Edits that pass notify to
    // the model report through model.onChange instead.
    if (notify && onChange)
        onChange();
}

//==============================================================================
void ChordDetails::setChord (const juce::String& root, const juce::String& quality, const juce::StringArray& noteNames,
                             const juce::String& keyName, const juce::String& scaleName, int guitarVoicingIndex,
                             bool notify)
{
    // A function label set earlier stays in force and still hides the new chord's numeral, until
    // setFunctionLabel or clearChord replaces or removes it.
    model.setChord (root, quality, noteNames, keyName, scaleName, guitarVoicingIndex, notify);
}

void ChordDetails::clearChord (bool notify)
{
    // Without this the next chord would be titled with the old chord's label.
    functionLabel.reset();
    model.clearChord (notify);
}

// These forwards update nothing on screen themselves; labels, keyboard and fret views follow
// through the callbacks set in wireModel.
void ChordDetails::stepInversion (int delta, bool notify) { model.stepInversion (delta, notify); }
void ChordDetails::stepOctave (int delta, bool notify) { model.stepOctave (delta, notify); }
void ChordDetails::stepGuitarVoicing (int delta, bool notify) { model.stepGuitarVoicing (delta, notify); }
void ChordDetails::setGuitarVoicingIndex (int index, bool notify) { model.setGuitarVoicingIndex (index, notify); }

void ChordDetails::setInversionAndOctave (int inversion, int octave, bool notify)
{
    model.setInversionAndOctave (inversion, octave, notify);
}

void ChordDetails::setVoicingFromControl (float x, bool notify) { model.setVoicingFromControl (x, notify); }
void ChordDetails::setAutoInvert (bool on, bool notify) { model.setAutoInvert (on, notify); }
void ChordDetails::setLocked (bool on, bool notify) { model.setLocked (on, notify); }
void ChordDetails::setSaved (bool on, bool notify) { model.setSaved (on, notify); }
void ChordDetails::setPreferredOctave (int octave, bool notify) { model.setPreferredOctave (octave, notify); }
void ChordDetails::setOctaveCorrectionSpeed (float speed) { model.setOctaveCorrectionSpeed (speed); }
void ChordDetails::setAccidentalStyle (const juce::String& style, bool notify) { model.setAccidentalStyle (style, notify); }
void ChordDetails::bindLastVoicing (LastVoicing* record) { model.bindLastVoicing (record); }

//==============================================================================
void ChordDetails::setCompactLayout (bool compact, int width)
{
    if (compact == compactLayout && width == compactWidth)
        return;
    compactLayout = compact;
    compactWidth = width;
    // The compact layout makes the neck view the current one. Leaving it does not bring back the
    // earlier choice.
    if (compact)
        neckViewShown = true;
    // Has to follow the new compactLayout, which it reads.
    applyHeaderAnimation();
    resized();
}

void ChordDetails::setEditable (bool shouldBeEditable)
{
    if (shouldBeEditable == editable)
        return;
    editable = shouldBeEditable;
    if (editable)
    {
        // The editor lays the diagram on its side and keeps its handedness.
        chordDiagram.setFretLayout ({ 0, chordDiagram.getFretLayout().leftHanded });
        neckViewShown = true;
    }
    for (auto* shown : std::initializer_list<juce::Component*> { &piano, &chordDiagram, &neckView, &showNotesToggle,
                                                                 &showScaleToggle, &fretViewLabel })
        shown->setVisible (true);
    // The editor shows both fret views at once, so the button that switches between them has no
    // use there.
    fretViewButton.setVisible (! editable);
    rootSelector.setVisible (editable);
    qualitySelector.setVisible (editable);
    shapeLabel.setVisible (editable);
    resized();
}

void ChordDetails::setPianoHidden (bool hidden)
{
    if (hidden == pianoHidden)
        return;
    pianoHidden = hidden;
    piano.setVisible (! hidden);
    // The shape label needs both conditions: the keyboard is shown and the card is editable.
    shapeLabel.setVisible (! hidden && editable);
    applyHeaderAnimation();
    resized();
}

void ChordDetails::setHeaderAnimated (bool animated)
{
    if (animated == headerAnimated)
        return;
    headerAnimated = animated;
    applyHeaderAnimation();
}

void ChordDetails::applyHeaderAnimation()
{
    // The header animates when the owner has asked for it and the card is compact or has no
    // keyboard. Each setter that changes one of these three flags must call this afterwards.
    header.setAnimated (headerAnimated && (compactLayout || pianoHidden));
}

void ChordDetails::setSaveLockVisible (bool visible)
{
    if (visible == saveLockVisible)
        return;
    saveLockVisible = visible;
    saveToggle.setVisible (visible);
    lockToggle.setVisible (visible);
    resized();
}

void ChordDetails::setShowNoteNames (bool show, bool notify)
{
    // There is no early return for an equal value, because the constructor relies on this method
    // to push the mode into both views. The comparison decides only whether onChange is told.
    const bool changed = show != showNoteNames;
    showNoteNames = show;
    dotLabelMode = show ? "note" : "fret";
    // The toggle's onClick leads back here; a notification would treat this update as another
    // click.
    showNotesToggle.setToggleState (show, juce::dontSendNotification);
    if (chordDiagram.getLabelMode() != dotLabelMode)
        chordDiagram.setLabelMode (dotLabelMode);
    if (neckView.getLabelMode() != dotLabelMode)
        neckView.setLabelMode (dotLabelMode);
    updatePianoAndScale();
    fireChange (notify && changed);
}

void ChordDetails::setShowScale (bool show, bool notify)
{
    if (show == showScale)
        return;
    showScale = show;
    showScaleToggle.setToggleState (show, juce::dontSendNotification);
    // The keyboard and both fret views show the scale, and this call updates them all.
    updatePianoAndScale();
    fireChange (notify);
}

void ChordDetails::setShowKeybindHints (bool show)
{
    if (show == showKeybindHints)
        return;
    showKeybindHints = show;
    updateKeybindTooltips();
    resized();
}

void ChordDetails::setUseJazzSymbols (bool useJazz, bool notify)
{
    if (useJazz == useJazzSymbols)
        return;
    useJazzSymbols = useJazz;
    refreshLabels();
    fireChange (notify);
}

void ChordDetails::setKeyName (const juce::String& keyName, bool notify)
{
    if (keyName == model.getKeyName())
        return;
    // The chord's notes stay as they are, but its numeral, the function colour taken from that
    // numeral and the scale notes all depend on the key. That is why both the labels and the
    // markers are refreshed.
    model.setKeyName (keyName);
    refreshLabels();
    updatePianoAndScale();
    fireChange (notify);
}

void ChordDetails::setScaleName (const juce::String& scaleName, bool notify)
{
    if (scaleName == model.getScaleName())
        return;
    // As with the key, a new scale can change the numeral and the markers while the chord itself
    // stays.
    model.setScaleName (scaleName);
    refreshLabels();
    updatePianoAndScale();
    fireChange (notify);
}

void ChordDetails::setFunctionLabel (const juce::String& label)
{
    // An empty label removes the override and the title goes back to the numeral. The title is
    // also what updateHeaderState looks up for the harmonic function, so a label given here
    // decides the colour as well as the text.
    if (label.isNotEmpty())
        functionLabel = label;
    else
        functionLabel.reset();
    refreshLabels();
}

void ChordDetails::setFretLayout (FretLayout layout, bool notify)
{
    // While the neck view is current, the diagram takes over the handedness but keeps its own
    // orientation. The neck itself always lies flat, so it is given 0 here.
    const int orientation = neckViewShown ? chordDiagram.getFretLayout().vertical : layout.vertical;
    chordDiagram.setFretLayout ({ orientation, layout.leftHanded });
    neckView.setOrientation (0, layout.leftHanded == 1 ? 1 : 0);
    leftHandedToggle.setToggleState (layout.leftHanded == 1, juce::dontSendNotification);
    resized();
    fireChange (notify);
}

FretLayout ChordDetails::getFretLayout() const
{
    // Reports the view that is current, so a reading taken on the neck view has vertical 0 even
    // when the diagram is upright. Passing it back to setFretLayout in that view does no harm to
    // the diagram, since vertical is ignored there.
    if (neckViewShown)
        return { neckView.getOrientation() == 1 ? 1 : 0, neckView.getHandedness() == 1 ? 1 : 0 };
    return chordDiagram.getFretLayout();
}

void ChordDetails::toggleFretDiagram (bool notify)
{
    neckViewShown = ! neckViewShown;
    chordDiagram.setVisible (! neckViewShown);
    neckView.setVisible (neckViewShown);
    // Comes after the flip, because the tooltip names the view a click would lead to.
    updateFretViewButton();

    // Each view returns in its usual orientation, the neck flat and the diagram upright, with the
    // handedness it had.
    if (neckViewShown)
        neckView.setOrientation (0, neckView.getHandedness());
    else
        chordDiagram.setFretLayout ({ 1, chordDiagram.getFretLayout().leftHanded });

    showGuitarVoicing();
    // The text names a note hovered in the view that has just gone.
    setFretViewLabel ({});
    if (neckViewShown)
        showScaleOnFretViews();
    resized();
    fireChange (notify);
}

void ChordDetails::setFretViewLabel (const juce::String& text)
{
    // Hovering can report the same note again and again; equal text needs no new size or repaint.
    if (text == fretViewLabel.getText())
        return;
    fretViewLabel.setText (text, juce::dontSendNotification);
    // With the full layout the label is as wide as its text plus 6 px. In the compact or
    // keyboard-less layout it gets a larger bold font and its width is left alone.
    if (! compactLayout && ! pianoHidden)
    {
        setLabelFont (fretViewLabel, 16.0f, false);
        fretViewLabel.setSize (getAccidentalTextWidth (text, 16.0f, false) + 6, fretViewLabel.getHeight());
    }
    else
    {
        setLabelFont (fretViewLabel, 22.0f, true);
    }
    fretViewLabel.repaint();
}

//==============================================================================
void ChordDetails::clickLeftHanded()
{
    const int left = leftHandedToggle.getToggleState() ? 1 : 0;
    // Both views get the new handedness, the hidden one too, so it still holds after a switch of
    // view.
    chordDiagram.setFretLayout ({ chordDiagram.getFretLayout().vertical, left });
    neckView.setOrientation (0, left);
    leftHandedToggle.setToggleState (left == 1, juce::dontSendNotification);
    resized();
    if (onChange)
        onChange();
    // Fired for a click here but not by setFretLayout, so an owner that answers by pushing the
    // layout back does not set off a loop.
    if (onLeftHanded)
        onLeftHanded (left == 1);
}

void ChordDetails::clickShowScale()
{
    // Does for a click what setShowScale does for a caller, with onChange always told; a change to
    // one belongs in the other too.
    const bool state = showScaleToggle.getToggleState();
    if (state == showScale)
        return;
    showScale = state;
    showScaleToggle.setToggleState (state, juce::dontSendNotification);
    updatePianoAndScale();
    if (onChange)
        onChange();
}

void ChordDetails::showLockMenu()
{
    MenuRequest menu;
    menu.entries = { MenuEntry::item (1, "Lock All"), MenuEntry::item (2, "Unlock All") };
    // The answer arrives through a callback, and the card may have been destroyed by then; the
    // pointer turns null in that case.
    juce::Component::SafePointer<ChordDetails> safeThis (this);
    pageDialogs().showMenu (menu, [safeThis] (int id) {
        if (safeThis == nullptr || (id != 1 && id != 2) || ! safeThis->onLockAll)
            return;
        // Id 1 locks and id 2 unlocks; other ids were dropped above.
        safeThis->onLockAll (id == 1);
    });
}

void ChordDetails::rootChosen()
{
    const bool chosen = rootSelector.getSelectedId() != 0;
    // Nothing chosen clears the card, and clearing removes the function label.
    if (! chosen && ! model.isLocked())
        functionLabel.reset();
    model.chooseRoot (chosen ? rootSelector.getText() : juce::String());
    // Puts the boxes back to what the model now holds, whether or not it took the choice.
    syncSelectors();
}

void ChordDetails::qualityChosen()
{
    const bool chosen = qualitySelector.getSelectedId() != 0;
    // As with the root: choosing nothing clears the card unless it is locked, and a locked card
    // keeps its label.
    if (! chosen && ! model.isLocked())
        functionLabel.reset();
    model.chooseQuality (chosen ? qualitySelector.getText() : juce::String());
    syncSelectors();
}

void ChordDetails::syncToggles()
{
    // Set silently, because the toggles' onClick handlers would send the model's own state back to
    // it as a user's click.
    saveToggle.setToggleState (model.isSaved(), juce::dontSendNotification);
    lockToggle.setToggleState (model.isLockToggleOn(), juce::dontSendNotification);
}

void ChordDetails::fillRootSelector()
{
    const auto spelling = model.getAccidentalStyle().toStdString();
    rootSelector.clear (juce::dontSendNotification);
    for (int pc = 0; pc < 12; ++pc)
        rootSelector.addItem (juce::String (theory::noteName (pc, spelling)), pc + firstSelectorId);
    // Clearing the list dropped the selection, so the model's root is selected again under its new
    // spelling.
    syncSelectors();
}

void ChordDetails::fillQualitySelector()
{
    qualitySelector.clear (juce::dontSendNotification);
    int id = firstSelectorId;
    for (const char* key : qualityChoices)
        qualitySelector.addItem (key, id++);
}

void ChordDetails::syncSelectors()
{
    // A root that is no note shows as C, as it sounds.
    rootSelector.setSelectedId (model.isEmpty() ? 1 : model.getRootPitchClass() + firstSelectorId,
                                juce::dontSendNotification);

    // Stays 0, which clears the box, when the model has no quality or one that is not in the list.
    // The match is case-sensitive and must be, since "M" and "m" are different chords.
    int qualityId = 0;
    if (model.getQuality().isNotEmpty())
        for (int i = 0; i < qualitySelector.getNumItems(); ++i)
            if (qualitySelector.getItemText (i) == model.getQuality())
            {
                qualityId = qualitySelector.getItemId (i);
                break;
            }
    qualitySelector.setSelectedId (qualityId, juce::dontSendNotification);
}

//==============================================================================
void ChordDetails::refreshLabels()
{
    QEL_PROFILE_SCOPE ("ChordDetails::refreshLabels");

    const bool hasChord = ! model.isEmpty();
    const bool locked = model.isLocked();
    if (hasChord)
    {
        // The title is the first of these that has text: the owner's function label, the numeral
        // in the current key, the word "Chord".
        juce::String title = functionLabel.value_or (juce::String());
        if (title.isEmpty())
            title = romanNumeralForRoot (model.getRoot(), model.getKeyName(), model.getScaleName());
        if (title.isEmpty())
            title = "Chord";
        setLabel (titleLabel, title, 18.0f, true);

        const auto quality = model.getQuality().toStdString();
        const auto suffix = withAccidentalGlyphs (
            juce::String (useJazzSymbols ? theory::jazzQualitySymbol (quality) : theory::qualityLongName (quality)));
        auto name = withAccidentalGlyphsCompact (model.getRoot());
        // A quality without a suffix leaves the bare root, with no space trailing after it.
        if (suffix.isNotEmpty())
            name << " " << suffix;
        setLabel (chordNameLabel, name, 20.0f, true);
        setLabel (notesLabel, model.getNoteNames().joinIntoString (" "), 16.0f, false);

        inversionValue.setText (inversionValueText (model.getInversionIndex()), juce::dontSendNotification);
        octaveValue.setText (juce::String (model.getEffectiveOctave()), juce::dontSendNotification);
        // The index counts from 0 and is clamped for display: with 5 shapes, index 0 shows "1/5"
        // and index 7 shows "5/5". Without shapes the empty-value text stands in.
        const auto shapeCount = (int) model.getShapes().size();
        voicingValue.setText (shapeCount > 0 ? juce::String (std::clamp (model.getGuitarVoicingIndex(), 0, shapeCount - 1) + 1)
                                                   + "/" + juce::String (shapeCount)
                                             : kEmptyValueText,
                              juce::dontSendNotification);

        // The limits are tested on the voicing state's octave, while the label shows the effective
        // octave, so a button's state cannot be read off the label.
        const int octave = model.getVoicingState().octave;
        // A single note has nothing to invert, and likewise one guitar shape leaves nothing to
        // step to. A locked chord disables every control in this group.
        inversionDown.setEnabled (! locked && model.getNoteCount() > 1);
        inversionUp.setEnabled (! locked && model.getNoteCount() > 1);
        octaveDown.setEnabled (! locked && octave > ChordVoicingModel::lowestOctave);
        octaveUp.setEnabled (! locked && octave < ChordVoicingModel::highestOctave);
        voicingPrevious.setEnabled (! locked && shapeCount > 1);
        voicingNext.setEnabled (! locked && shapeCount > 1);
        rootSelector.setEnabled (! locked);
        qualitySelector.setEnabled (! locked);
    }
    else
    {
        setLabel (titleLabel, "Chord", 18.0f, true);
        setLabel (chordNameLabel, kEmptyValueText, 20.0f, true);
        setLabel (notesLabel, {}, 16.0f, false);
        for (auto* value : { &inversionValue, &octaveValue, &voicingValue })
            value->setText (kEmptyValueText, juce::dontSendNotification);
        // Without a chord there is nothing to step or edit, so these are off even when the card is
        // not locked.
        for (auto* button : { &inversionDown, &inversionUp, &octaveDown, &octaveUp, &voicingPrevious, &voicingNext })
            button->setEnabled (false);
        rootSelector.setEnabled (false);
        qualitySelector.setEnabled (false);
    }

    updateHeaderState();
    syncSelectors();
}

void ChordDetails::updateHeaderState()
{
    ui::ChordHeader::State state;
    state.showLock = false;
    state.locked = false;

    if (model.isEmpty())
    {
        state.roman = "-";
        state.chordName = kEmptyValueText;
        state.function = harmonicOutside;
        state.keyHint = {};
        header.setState (state);
        // An empty list and a transparent colour tell the listener that no chord is shown.
        if (onChordNotes)
            onChordNotes ({}, juce::Colour (0x00000000));
        return;
    }

    const auto title = titleLabel.getText();
    // Looked up from the displayed title, so a function label counts here in place of the numeral.
    const int function = harmonicFunctionForNumeral (title);
    state.roman = title;
    // Uses the plain symbol whatever useJazzSymbols says; that choice reaches the header through
    // detail, which copies the label.
    state.chordName = withAccidentalGlyphsCompact (model.getRoot())
                      + withAccidentalGlyphs (juce::String (theory::plainQualitySymbol (model.getQuality().toStdString())));
    state.functionName = harmonicFunctionName (function);
    state.detail = chordNameLabel.getText();

    juce::StringArray notes;
    // Undoes the joining done in refreshLabels. It splits at spaces, so a note name must not
    // contain one.
    notes.addTokens (notesLabel.getText(), " ", {});
    notes.removeEmptyStrings();
    for (const auto& note : notes)
        state.chips.push_back (note);
    // The first note is the selected chip; -1 selects none.
    state.selectedChip = notes.isEmpty() ? -1 : 0;
    state.function = function;
    // Reduces the intervals to one octave and drops the root and its octaves: 0, 4, 7, 14 becomes
    // 4, 7, 2. Order and repeats are kept.
    for (const int interval : model.getIntervals())
        if (interval % 12 != 0)
            state.intervals.push_back (interval % 12);
    state.keyHint = "C";
    header.setState (state);

    const auto colour = ui::harmonyFunctionColour (function);
    neckView.setChordColour (colour);
    if (onChordNotes)
        onChordNotes (notes, colour);
}

std::vector<int> ChordDetails::scalePitchClasses() const
{
    std::vector<std::string> names;
    // When the theory code rejects the names it is given, the result is an empty list, so the fret
    // views show no markers and the exception does not escape into a display update.
    try
    {
        names = theory::scaleNoteNames (model.getKeyName().toStdString(), model.getScaleName().toStdString(),
                                        model.getAccidentalStyle().toStdString());
    }
    catch (const std::invalid_argument&)
    {
        return {};
    }

    std::vector<int> pitchClasses;
    for (const auto& name : names)
        if (const int note = noteNameToMidi (juce::String (name)); note >= 0)
            pitchClasses.push_back (note % 12);
    return pitchClasses;
}

void ChordDetails::updatePianoAndScale()
{
    QEL_PROFILE_SCOPE ("ChordDetails::updatePianoAndScale");

    // Wipes the old chord and scale first, so an empty chord or a scale switched off leaves no
    // colours behind.
    piano.clearNoteColours();
    if (showScale)
        piano.setScalePitchClasses (scalePitchClasses());

    const auto& voicing = model.getVoicingNotes();
    // The voicing must not be empty, since its first and last notes are read below. They are taken
    // as its lowest and highest, which needs the notes in ascending order.
    if (! model.isEmpty() && ! voicing.empty())
    {
        const int pc = model.getRootPitchClass();
        const auto bass = theory::bassNoteFor (pc, voicing, true, std::nullopt);
        // A bass note that could not be found is passed as -1.
        piano.setChordNotes (voicing, pc, bass.value_or (-1));

        // Scroll by whole octaves until the voicing shows, within the keyboard's range.
        const int octaves = piano.getOctaveCount();
        int lowest = piano.getLowestNote();
        // The highest visible key: two octaves from 60 end at 60 + 24 - 1 = 83.
        const int top = lowest + 12 * octaves - 1;
        const int highestNote = voicing.back(), lowestNote = voicing.front();
        bool moved = false;
        // The upper end is tested first, so a voicing wider than the keyboard is scrolled towards
        // its highest note. With keys 60 to 83 and a highest note of 84, lowest moves up 12 to 72.
        if (highestNote > top)
        {
            lowest += ((highestNote - top) / 12) * 12 + 12;
            moved = true;
        }
        else if (lowestNote < lowest)
        {
            // The same downwards: from 60, a lowest note of 50 moves the start to 48.
            lowest -= ((lowest - lowestNote) / 12) * 12 + 12;
            moved = true;
        }
        // A voicing already in sight leaves the scroll position alone, so the keyboard does not
        // jump between chords. Otherwise the start is held between 24 and the last place where
        // every octave still fits below 120, which is 96 for two octaves.
        if (moved)
            piano.setLowestNote (lowest < 24 ? 24 : std::min (lowest, 120 - 12 * octaves));
    }

    showScaleOnFretViews();
}

void ChordDetails::showScaleOnFretViews()
{
    // Clearing comes before the checks, so the old markers go even when the scale is switched off
    // or cannot be worked out.
    neckView.clearNotes();
    chordDiagram.clearScaleMarkers();
    if (! showScale)
        return;
    const auto pitchClasses = scalePitchClasses();
    if (pitchClasses.empty())
        return;
    // The transparent colour: each view's own marker colour.
    neckView.showPitchClasses (pitchClasses);
    chordDiagram.setScaleMarkers (pitchClasses, juce::Colour (0x00000000));
}

void ChordDetails::showGuitarVoicing()
{
    // Set before the shape, so that dots labelled with note names take the model's spelling.
    chordDiagram.setAccidentalStyle (model.getAccidentalStyle());
    neckView.setAccidentalStyle (model.getAccidentalStyle());

    const auto* shape = model.getShownShape();
    // No shape for this chord: both views and the label are emptied so that the previous fingering
    // does not stay up.
    if (shape == nullptr)
    {
        chordDiagram.clearShape();
        neckView.clearShape();
        setLabel (shapeLabel, {}, 18.0f, false);
        return;
    }

    // One string map feeds both views, the neck through a conversion to its own type, so they show
    // the same fingering and the hidden one is kept current too.
    const auto map = shapeToStringMap (*shape);
    chordDiagram.setShape (map, model.getRootPitchClass());
    neckView.setShape (toFretShape (map), model.getRootPitchClass());
    setLabel (shapeLabel, juce::String (shapes::fretKey (*shape)), 18.0f, false);
}

//==============================================================================
void ChordDetails::updateKeybindTooltips()
{
    // Sets the tags, the badges and the Fret View button. The step buttons' tooltips are written
    // in the constructor and not touched here.
    if (showKeybindHints)
    {
        inversionTag.setTexts ("Inversion", keyText ("inversion_down") + " " + keyText ("inversion_up"));
        octaveTag.setTexts ("Octave", keyText ("octave_down") + " " + keyText ("octave_up"));
        voicingTag.setTexts ("Guitar Voicing", keyText ("cycle_voicing"));
        showNotesToggle.setKeyHint (keyText ("show_note_names"));
        // With no key bound to the action, the toggle carries no badge.
        showScaleToggle.setKeyHint (isBound ("scale_fret12") ? keyText ("scale_fret12") : juce::String());
    }
    else
    {
        inversionTag.setTexts ("Inversion", {});
        octaveTag.setTexts ("Octave", {});
        voicingTag.setTexts ("Guitar Voicing", {});
        showNotesToggle.setKeyHint ({});
        showScaleToggle.setKeyHint ({});
    }
    updateFretViewButton();
}

void ChordDetails::updateFretViewButton()
{
    const auto key = keyText ("fret_diagram");
    // The key-hint setting governs the text on the button; the tooltip names the key either way.
    fretViewButton.setButtonText (showKeybindHints ? "Fret View [" + key + "]" : juce::String ("Fret View"));
    fretViewButton.setTooltip (neckViewShown ? "Switch to 5-fret chord diagram (" + key + ")"
                                             : "Switch to 12-fret neck view (" + key + ")");
}

void ChordDetails::applyFonts()
{
    // Fonts and colours are copied into the child components here, so a change of theme does not
    // reach them until this runs again, which lookAndFeelChanged sees to.
    const auto font = getAppFont (14.0f).boldened();
    for (auto* label : std::initializer_list<juce::Label*> { &inversionTag, &octaveTag, &voicingTag, &inversionValue,
                                                             &octaveValue, &voicingValue })
        label->setFont (font);

    const auto& colours = published();
    for (auto* value : { &inversionValue, &octaveValue, &voicingValue })
        value->setColour (juce::Label::textColourId, colours.shellText);
    for (auto* toggle : std::initializer_list<juce::ToggleButton*> { &showNotesToggle, &showScaleToggle, &lockToggle })
    {
        toggle->setColour (juce::ToggleButton::textColourId, colours.shellText);
        toggle->setColour (juce::ToggleButton::tickColourId, colours.shellAccent);
        toggle->setColour (juce::ToggleButton::tickDisabledColourId, colours.chordCellOutline);
    }
}

void ChordDetails::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The key map is the one broadcaster this class registers with, so the sender needs no check.
    updateKeybindTooltips();
}

void ChordDetails::visibilityChanged()
{
    // Brings the key texts up to date each time the card becomes visible.
    if (isVisible())
        updateKeybindTooltips();
}

void ChordDetails::lookAndFeelChanged()
{
    applyFonts();
    // applyFonts does not restyle these labels or the header, so they are asked to repaint
    // separately.
    for (auto* label : { &titleLabel, &chordNameLabel, &notesLabel, &fretViewLabel })
        label->repaint();
    header.repaint();
}
} // namespace qel

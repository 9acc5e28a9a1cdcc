/*
 * Keeps a musical key, scale and several switches, and shows the notes that result. Changes arrive
 * through the setters or through the widgets' callbacks; both update the state first, then the
 * dependent widgets without notification, and call the hooks last, so a listener reads finished
 * values. The scale has no field of its own: it is the selected index looked up in getScaleNames,
 * which ties the item order to that list and makes the diatonic filter part of its meaning.
 * updateScaleNotes hands the spelled notes as text to ScaleNotesField, which splits them again for
 * drawing.
 */
#include "pages/KeyScaleToolbar.h"

#include "core/hc/HcScale.h"
#include "core/theory/TheoryTables.h"
#include "stores/KeybindMap.h"
#include "theme/AccidentalText.h"
#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"

#include <stdexcept>

namespace qel
{

namespace
{
constexpr int keyCount = 12;
constexpr int switchHeight = 28;

int wrapPitchClass (int value)
{
    return ((value % 12) + 12) % 12;
}

// Both settings are needed: the first refuses focus as such, the second stops a mouse click from
// taking it.
void noFocus (juce::Component& component)
{
    component.setWantsKeyboardFocus (false);
    component.setMouseClickGrabsKeyboardFocus (false);
}

// The key selector's text: the selected key name with real sharp and flat signs, in the
// select box's own font and colours.
class KeyNameLabel : public AccidentalTextLabel
{
public:
    KeyNameLabel()
    {
        fontHeight = 13.0f;
        bold = true;
    }

    void paint (juce::Graphics& g) override
    {
        QEL_PROFILE_SCOPE ("KeyNameLabel::paint");
        const auto& colours = published();
        drawAccidentalText (g, getText(), getLocalBounds().withTrimmedLeft (4).withTrimmedRight (4),
                            getJustificationType(), fontHeight, bold,
                            isEnabled() ? colours.shellText : colours.shellTextDim);
    }
};
} // namespace

//==============================================================================
int pitchClassOfKeyLabel (const juce::String& label)
{
    // Reads a letter in either case, then a run of accidentals, and ignores what follows: "Bb
    // minor" is 11 - 1 = 10. A "b" is the note B in first place and a flat after it, so "bb" is 10
    // too. Empty text or another first letter gives -1.
    const auto trimmed = label.trim();
    if (trimmed.isEmpty())
        return -1;

    auto p = trimmed.getCharPointer();
    int sum = 0;

    switch (juce::CharacterFunctions::toUpperCase (*p))
    {
        case 'A': sum = 9; break;
        case 'B': sum = 11; break;
        case 'C': sum = 0; break;
        case 'D': sum = 2; break;
        case 'E': sum = 4; break;
        case 'F': sum = 5; break;
        case 'G': sum = 7; break;
        default: return -1;
    }

    for (++p; ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c == '#' || c == 0x266F)
            ++sum;
        else if (c == 'b' || c == 0x266D)
            --sum;
        else
            break;
    }

    // Accidentals can leave the octave at either end: "Cb" sums to -1 and becomes 11, "B#" sums to
    // 12 and becomes 0.
    return wrapPitchClass (sum);
}

//==============================================================================
ScaleNotesField::ScaleNotesField()
{
    // Clicks pass through the field to whatever lies beneath it.
    setInterceptsMouseClicks (false, false);
}

void ScaleNotesField::setText (const juce::String& newText)
{
    if (newText == text)
        return;

    text = newText;
    repaint();
}

void ScaleNotesField::setCompact (bool shouldBeCompact)
{
    if (compact == shouldBeCompact)
        return;

    compact = shouldBeCompact;
    repaint();
}

void ScaleNotesField::setChordNotes (const juce::StringArray& names, juce::Colour colour)
{
    if (names == chordNotes && colour == highlightColour)
        return;

    chordNotes = names;
    highlightColour = colour;
    // Marks are kept as pitch classes, so a chord's "Db" also marks a scale note spelled "C#". The
    // old marks are cleared first, and names that cannot be read add none.
    chordPitchClasses.fill (false);

    for (const auto& name : names)
        if (const int pc = pitchClassOfKeyLabel (name); pc >= 0)
            chordPitchClasses[(size_t) pc] = true;

    repaint();
}

bool ScaleNotesField::isChordPitchClass (int pitchClass) const
{
    // The range test also takes the -1 that pitchClassOfKeyLabel returns for an unreadable name,
    // which counts as unmarked.
    return pitchClass >= 0 && pitchClass < 12 && chordPitchClasses[(size_t) pitchClass];
}

juce::StringArray ScaleNotesField::getNoteNames() const
{
    // updateScaleNotes joins the names with two spaces, so splitting at one space yields empty
    // tokens that must be removed, or they would be counted and drawn as blank squares. A name
    // must not contain a space itself.
    auto names = juce::StringArray::fromTokens (text, " ", "");
    names.removeEmptyStrings();
    return names;
}

int ScaleNotesField::getEmbeddedWidth() const
{
    const int count = getNoteNames().size();
    // There is one gap fewer than there are squares. Zero notes are handled apart, since the
    // formula would then give minus one gap.
    return count == 0 ? 0 : count * (squareSize + squareGap) - squareGap;
}

void ScaleNotesField::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("ScaleNotesField::paint");

    if (text.isEmpty())
        return;

    const auto& colours = published();

    if (! compact)
    {
        drawAccidentalText (g, text, getLocalBounds(), juce::Justification::centredLeft, 13.0f, true, colours.shellText);
        return;
    }

    const int y = (getHeight() - squareSize) / 2;
    int x = 0;

    for (const auto& name : getNoteNames())
    {
        const juce::Rectangle<int> square (x, y, squareSize, squareSize);
        const bool marked = isChordPitchClass (pitchClassOfKeyLabel (name));

        g.setColour (marked ? highlightColour : colours.shellElevated);
        g.fillRect (square);
        g.setColour (colours.shellBorder);
        g.drawRect (square, 2);

        // Full contrast turns the text black or white, whichever stands out against the highlight
        // colour.
        drawAccidentalText (g, name, square, juce::Justification::centred, 13.0f, true,
                            marked ? highlightColour.contrasting (1.0f) : colours.shellText);
        x += squareSize + squareGap;
    }
}

//==============================================================================
struct KeyScaleToolbar::KeyNameLook : public ui::SelectBox::Look
{
    // JUCE's ComboBox takes ownership of the label returned here.
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override { return new KeyNameLabel(); }
};

KeyScaleToolbar::KeyScaleToolbar (int modeIn) : keyNameLook (std::make_unique<KeyNameLook>()), mode (modeIn)
{
    keySelector.setComponentID ("keyCombo");
    keySelector.setName ("keyCombo");
    // setLookAndFeel does not take ownership, so keyNameLook has to stay alive while the selector
    // uses it.
    keySelector.setLookAndFeel (keyNameLook.get());
    scaleSelector.setComponentID ("scaleCombo");
    diatonicToggle.setComponentID ("diatonicToggle");
    seventhsToggle.setComponentID ("seventhsToggle");
    autoInvertToggle.setComponentID ("autoInvToggle");
    autoInvertToggle.setTooltip ("Auto-inversion: keep voicings near the preferred octave");
    saveChangesToggle.setComponentID ("saveChangesToggle");
    saveChangesToggle.setTooltip ("Save voicing changes per degree");
    notesField.setComponentID ("scaleNotesField");

    // The items must exist before updateScaleNotes runs below, because the scale's name is read
    // from the selector's index.
    rebuildKeyItems();
    rebuildScaleItems ("Major");

    // The page keeps the keyboard focus for its keys.
    for (juce::Component* child : std::initializer_list<juce::Component*> {
             &keySelector, &scaleSelector, &diatonicToggle, &seventhsToggle, &autoInvertToggle, &saveChangesToggle })
        noFocus (*child);

    keySelector.onChange = [this] { keySelectorChanged(); };
    scaleSelector.onChange = [this] { scaleSelectorChanged(); };
    // At this point the button already shows the new state while the field still holds the old
    // one. The setters compare both, so a click is not mistaken for no change.
    diatonicToggle.onClick = [this] { setDiatonic (diatonicToggle.getToggleState(), true); };
    seventhsToggle.onClick = [this] { seventhsClicked(); };
    autoInvertToggle.onClick = [this] { setAutoInvert (autoInvertToggle.getToggleState(), true); };
    saveChangesToggle.onClick = [this] { setSaveChanges (saveChangesToggle.getToggleState(), true); };

    addAndMakeVisible (keySelector);
    addAndMakeVisible (scaleSelector);
    addAndMakeVisible (diatonicToggle);
    addAndMakeVisible (seventhsToggle);
    addAndMakeVisible (autoInvertToggle);
    addAndMakeVisible (saveChangesToggle);
    addAndMakeVisible (notesField);

    diatonicToggle.setToggleState (diatonic, juce::dontSendNotification);
    seventhsToggle.setToggleState (sevenths, juce::dontSendNotification);
    autoInvertToggle.setToggleState (autoInvert, juce::dontSendNotification);
    saveChangesToggle.setToggleState (saveChanges, juce::dontSendNotification);

    updateScaleNotes();
    applySeventhsAvailability();
    updateKeybindTooltips();
    // The destructor undoes this registration; otherwise a later keybind change would call a
    // destroyed toolbar.
    KeybindMap::getInstance().addChangeListener (this);
}

KeyScaleToolbar::~KeyScaleToolbar()
{
    KeybindMap::getInstance().removeChangeListener (this);
}

//==============================================================================
juce::String KeyScaleToolbar::getKeyName() const
{
    return theory::noteName (key, getAccidentalName());
}

juce::String KeyScaleToolbar::getScaleName() const
{
    const auto names = getScaleNames();
    const int index = scaleSelector.getSelectedItemIndex();
    // With nothing selected the index is -1, and the name falls back to "Major".
    return juce::isPositiveAndBelow (index, names.size()) ? names[index] : juce::String ("Major");
}

std::string KeyScaleToolbar::getAccidentalName() const
{
    return accidentalStyle == flatSpelling ? "flat" : "sharp";
}

std::vector<int> KeyScaleToolbar::getScalePitchClasses() const
{
    return theory::scaleNotesByName (getScaleName().toStdString(), key);
}

bool KeyScaleToolbar::isSeventhsAllowed() const
{
    const auto& ids = theory::scaleIdsByName();
    const auto found = ids.find (getScaleName().toStdString());
    // A name missing from the table counts as not allowed.
    return found != ids.end() && hc_scale_is_heptatonic (found->second);
}

juce::StringArray KeyScaleToolbar::getScaleNames() const
{
    juce::StringArray names;
    const auto& byId = theory::scaleNamesById();

    // Ids are walked in ascending order, and those filtered out or without a name are skipped, so
    // a position in this list is not a scale id. With diatonic on, the same scale can sit at
    // another index than with it off.
    for (int id = 0; id < HC_SCALE_COUNT; ++id)
        if (! diatonic || hc_scale_is_heptatonic (id))
            if (const auto found = byId.find (id); found != byId.end())
                names.add (found->second);

    return names;
}

// An unknown name resolves to "Major", and to index 0 if that is absent as well, so callers get a
// usable index as long as the list is not empty.
int KeyScaleToolbar::scaleIndexFor (const juce::String& name) const
{
    const auto names = getScaleNames();
    int index = names.indexOf (name);
    if (index < 0)
        index = names.indexOf ("Major");
    return juce::jmax (index, 0);
}

// These sums must match the steps in resized. The 8 before the diatonic switch here is the same 8
// that resized adds after it; the total is equal, and a spacing changed in one place has to change
// in the other.
int KeyScaleToolbar::widthFor (int notesWidth) const
{
    return notesWidth + 8 + (diatonicVisible ? 8 + diatonicToggle.getPreferredWidth() : 0)
           + seventhsToggle.getPreferredWidth() + (autoInvertVisible ? 16 + autoInvertToggle.getPreferredWidth() : 0)
           + (saveChangesVisible ? 8 + saveChangesToggle.getPreferredWidth() : 0);
}

int KeyScaleToolbar::getPreferredWidth() const
{
    return widthFor (notesField.getEmbeddedWidth());
}

// Reserves room for seven squares whatever scale is selected, whereas getPreferredWidth follows
// the notes now shown.
int KeyScaleToolbar::getMinimumWidth() const
{
    return widthFor (7 * (ScaleNotesField::squareSize + ScaleNotesField::squareGap) - ScaleNotesField::squareGap);
}

//==============================================================================
void KeyScaleToolbar::setKey (int newKey, bool notify)
{
    // Values outside the octave are accepted: -1 selects 11, and 12 selects 0.
    const int wrapped = wrapPitchClass (newKey);
    // The selector is compared as well as the field, so a selector that has drifted from the key
    // is still put right.
    if (wrapped == key && keySelector.getSelectedItemIndex() == wrapped)
        return;

    key = wrapped;
    keySelector.setSelectedItemIndex (key, juce::dontSendNotification);
    updateScaleNotes();

    if (notify)
    {
        if (onKey)
            onKey (key, getKeyName());
        if (onChange)
            onChange();
    }
}

void KeyScaleToolbar::setScale (const juce::String& name, bool notify)
{
    // The comparison is made on the resolved index. An unknown name while "Major" is selected
    // therefore changes nothing and calls no hook.
    const int index = scaleIndexFor (name);
    if (scaleSelector.getSelectedItemIndex() == index)
        return;

    scaleSelector.setSelectedItemIndex (index, juce::dontSendNotification);
    updateScaleNotes();
    applySeventhsAvailability();

    if (notify)
    {
        if (onScale)
            onScale (getScaleName());
        if (onChange)
            onChange();
    }
}

void KeyScaleToolbar::stepScale (int delta, bool notify)
{
    const auto names = getScaleNames();
    const int n = names.size();
    if (delta == 0 || n == 0)
        return;

    const int current = names.indexOf (getScaleName());
    const int moved = current < 0 ? delta : current + delta;
    // Wraps in both directions. With seven names, stepping by -1 from index 0 gives -1 % 7 = -1,
    // then (7 - 1) % 7 = 6, the last one. A step of a full round lands on the same scale, and
    // setScale then returns early.
    setScale (names[(n + moved % n) % n], notify);
}

void KeyScaleToolbar::setSevenths (bool on, bool notify)
{
    if (on == sevenths && seventhsToggle.getToggleState() == on)
        return;

    sevenths = on;
    seventhsToggle.setToggleState (on, juce::dontSendNotification);

    if (notify)
    {
        if (onSevenths)
            onSevenths (sevenths);
        if (onChange)
            onChange();
    }
}

void KeyScaleToolbar::setDiatonic (bool on, bool notify)
{
    // While the switch is hidden the mode is held on, whatever the caller asks for.
    const bool effective = diatonicVisible ? on : true;
    if (effective == diatonic && diatonicToggle.getToggleState() == effective)
        return;

    // Read before the list changes: the selected index belongs to the old list.
    const auto shownScale = getScaleName();

    diatonic = effective;
    diatonicToggle.setToggleState (effective, juce::dontSendNotification);
    // The filter flag is already updated here, so the new list is built with it. If the shown
    // scale is no longer listed, the selection falls back through scaleIndexFor, usually to
    // "Major". That calls no onScale; with notify set, listeners get onDiatonic and onChange.
    rebuildScaleItems (shownScale);
    updateScaleNotes();
    applySeventhsAvailability();

    if (notify)
    {
        if (onDiatonic)
            onDiatonic (diatonic);
        if (onChange)
            onChange();
    }
}

// Auto-inversion and saved changes exclude each other: turning one on first turns the other off.
// The two setters call each other, but the inner call passes false and so goes no deeper.
void KeyScaleToolbar::setAutoInvert (bool on, bool notify)
{
    if (on && saveChanges)
        setSaveChanges (false, notify);

    if (on == autoInvert && autoInvertToggle.getToggleState() == on)
        return;

    autoInvert = on;
    autoInvertToggle.setToggleState (on, juce::dontSendNotification);

    if (notify)
    {
        if (onAutoInvert)
            onAutoInvert (autoInvert);
        if (onChange)
            onChange();
    }
}

void KeyScaleToolbar::setSaveChanges (bool on, bool notify)
{
    // With notify set and auto-inversion on, the order is onAutoInvert with false, then onChange,
    // and after that onSaveChanges with true. During that onChange saveChanges still has its old
    // value.
    if (on && autoInvert)
        setAutoInvert (false, notify);

    if (on == saveChanges && saveChangesToggle.getToggleState() == on)
        return;

    saveChanges = on;
    saveChangesToggle.setToggleState (on, juce::dontSendNotification);

    // Unlike the other switches, this one does not call onChange itself.
    if (notify && onSaveChanges)
        onSaveChanges (saveChanges);
}

void KeyScaleToolbar::setAccidentalStyle (AccidentalStyle style, bool notify)
{
    if (style == accidentalStyle)
        return;

    accidentalStyle = style;
    // The key's number stays the same but its name does not, for example "C#" becomes "Db". That
    // is why the items and notes are rebuilt here and onKey is called again below.
    rebuildKeyItems();
    updateScaleNotes();

    if (notify)
    {
        if (onAccidentalStyle)
            onAccidentalStyle (accidentalStyle);
        if (onKey)
            onKey (key, getKeyName());
        if (onChange)
            onChange();
    }
}

void KeyScaleToolbar::setDiatonicVisible (bool shouldBeVisible)
{
    if (diatonicVisible == shouldBeVisible)
        return;

    // The flag must be set before setDiatonic runs, since that method reads it. Hiding the switch
    // forces the mode on without calling a hook, and showing it again leaves the mode on.
    diatonicVisible = shouldBeVisible;
    diatonicToggle.setVisible (shouldBeVisible);

    if (shouldBeVisible)
        diatonicToggle.setToggleState (diatonic, juce::dontSendNotification);
    else
        setDiatonic (true, false);

    // A change of visibility does not resize the toolbar, so the switches are placed again
    // explicitly to close or open the space.
    resized();
}

void KeyScaleToolbar::setAutoInvertVisible (bool shouldBeVisible)
{
    if (autoInvertVisible == shouldBeVisible)
        return;

    autoInvertVisible = shouldBeVisible;
    autoInvertToggle.setVisible (shouldBeVisible);
    resized();
}

void KeyScaleToolbar::setSaveChangesVisible (bool shouldBeVisible)
{
    if (saveChangesVisible == shouldBeVisible)
        return;

    saveChangesVisible = shouldBeVisible;
    saveChangesToggle.setVisible (shouldBeVisible);
    resized();
}

void KeyScaleToolbar::setEmbedded (bool shouldBeEmbedded)
{
    if (embedded == shouldBeEmbedded)
        return;

    embedded = shouldBeEmbedded;
    notesField.setCompact (embedded);
    resized();
}

// Runs once at construction and again on a change message from KeybindMap, so the hints in the
// tooltips follow the current bindings.
void KeyScaleToolbar::updateKeybindTooltips()
{
    const auto& keys = KeybindMap::getInstance();
    keySelector.setTooltip ("Select key" + keys.getKeyHint ("next_key"));
    scaleSelector.setTooltip ("Select scale" + keys.getKeyPairHint ("prev_scale", "next_scale"));
}

void KeyScaleToolbar::rebuildKeyItems()
{
    keySelector.clear (juce::dontSendNotification);
    const auto spelling = getAccidentalName();

    // Items are added in pitch-class order, so the selected index is the key itself. The ids start
    // at 1 because JUCE reserves 0 for no selection.
    for (int pc = 0; pc < keyCount; ++pc)
        keySelector.addItem (withAccidentalGlyphsCompact (theory::noteName (pc, spelling)), pc + 1);

    keySelector.setSelectedItemIndex (key, juce::dontSendNotification);
}

void KeyScaleToolbar::rebuildScaleItems (const juce::String& preferred)
{
    // The current text has to be read before clear empties the selector; it is the fallback when
    // no preferred name is given.
    const auto wanted = preferred.isNotEmpty() ? preferred : scaleSelector.getText();
    const auto names = getScaleNames();

    scaleSelector.clear (juce::dontSendNotification);
    for (int i = 0; i < names.size(); ++i)
        scaleSelector.addItem (names[i], i + 1);

    scaleSelector.setSelectedItemIndex (scaleIndexFor (wanted), juce::dontSendNotification);
}

//==============================================================================
void KeyScaleToolbar::updateScaleNotes()
{
    juce::StringArray pieces;

    try
    {
        for (const auto& name : theory::scaleNoteNames (getKeyName().toStdString(), getScaleName().toStdString(),
                                                        getAccidentalName()))
            pieces.add (withAccidentalGlyphsCompact (name));
    }
    catch (const std::invalid_argument&)
    {
        // If the theory code rejects the key or scale name, the field is emptied and paints
        // nothing, rather than showing notes of the previous selection.
        pieces.clear();
    }

    notesField.setText (pieces.joinIntoString ("  "));
}

void KeyScaleToolbar::applySeventhsAvailability()
{
    const bool allowed = isSeventhsAllowed();
    seventhsToggle.setEnabled (allowed);

    if (! allowed)
    {
        // The switch is turned off without calling onSevenths. Going back to a scale that allows
        // sevenths enables the button again but does not restore its earlier state.
        sevenths = false;
        seventhsToggle.setToggleState (false, juce::dontSendNotification);
    }
}

void KeyScaleToolbar::keySelectorChanged()
{
    const int index = keySelector.getSelectedItemIndex();
    // Guards against an index of -1, which means that no item is selected.
    if (! juce::isPositiveAndBelow (index, keyCount))
        return;

    key = index;
    updateScaleNotes();

    if (onKey)
        onKey (key, getKeyName());
    if (onChange)
        onChange();
}

void KeyScaleToolbar::scaleSelectorChanged()
{
    // No field has to be copied: the selector's new index already is the scale, and both calls
    // read it from there.
    updateScaleNotes();
    applySeventhsAvailability();

    if (onScale)
        onScale (getScaleName());
    if (onChange)
        onChange();
}

void KeyScaleToolbar::seventhsClicked()
{
    sevenths = seventhsToggle.getToggleState();

    if (onSevenths)
        onSevenths (sevenths);
    if (onChange)
        onChange();
}

//==============================================================================
void KeyScaleToolbar::resized()
{
    QEL_PROFILE_SCOPE ("KeyScaleToolbar::resized");

    const int h = getHeight();
    const int notesWidth = notesField.getEmbeddedWidth();
    notesField.setBounds (0, 0, notesWidth, h);
    notesField.setVisible (true);

    int x = notesWidth + 8;
    // Centres the 28-high switches: a toolbar 40 high places them at 6.
    const int y = (h - switchHeight) / 2;

    if (diatonicVisible)
    {
        const int w = diatonicToggle.getPreferredWidth();
        diatonicToggle.setBounds (x, y, w, switchHeight);
        x += 8 + w;
    }

    const int w7 = seventhsToggle.getPreferredWidth();
    seventhsToggle.setBounds (x, y, w7, switchHeight);
    x += w7;

    if (autoInvertVisible)
    {
        x += 16;
        const int w = autoInvertToggle.getPreferredWidth();
        autoInvertToggle.setBounds (x, y, w, switchHeight);
        x += w;
    }

    // This is the last item, so x is not moved on after it. Its 8 is counted from the end of
    // whichever switch is visible before it.
    if (saveChangesVisible)
        saveChangesToggle.setBounds (x + 8, y, saveChangesToggle.getPreferredWidth(), switchHeight);
}

void KeyScaleToolbar::lookAndFeelChanged()
{
    for (auto* selector : { &keySelector, &scaleSelector })
    {
        // Calling resized directly makes the combo box place its text again under the new look,
        // although its size has not changed.
        selector->resized();
        selector->repaint();
    }

    autoInvertToggle.repaint();
    saveChangesToggle.repaint();
    notesField.repaint();
}

void KeyScaleToolbar::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateKeybindTooltips();
}

} // namespace qel

#pragma once

#include "pages/ChordVoicingModel.h"
#include "pages/Fret5Widget.h"
#include "pages/KeyboardFit.h"
#include "pages/VoicingToggleButtons.h"
#include "stores/Preferences.h"
#include "theme/AccidentalText.h"
#include "ui/ChordHeader.h"
#include "ui/Fretboard.h"
#include "ui/PianoWidget.h"
#include "ui/RuledButton.h"
#include "ui/SelectBox.h"
#include "ui/SwitchToggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

namespace qel
{
// What the chord card shows in place of a value while it has no chord: an em dash.
inline const juce::String kEmptyValueText { juce::CharPointer_UTF8 ("\xe2\x80\x94") };

// Boxes for the chord diagram and the neck view in an area: the view's aspect, at least its
// smallest size, kept at the area's position (and possibly larger than the area). An area
// without positive size keeps its size.
juce::Rectangle<int> fitFret5Box (juce::Rectangle<int> area, bool upright);
juce::Rectangle<int> fitNeckBox (juce::Rectangle<int> area, bool horizontal);

// MIDI note of a note name with an optional octave digit ("Eb", "F♯3"; octave 4 without one),
// -1 when it is no note.
int noteNameToMidi (const juce::String& text);

// The index of a voicing's inversion as the card shows it: "Root", "1st", "2nd", "3rd", "4th" ...
juce::String inversionValueText (int inversionIndex);

//==============================================================================
// The card's title, chord-name, notes, shape and fret-view texts, with sharp and flat signs.
class ChordDetailsHeaderLabel : public AccidentalTextLabel
{
public:
    enum Kind : int
    {
        accent = 0,
        primary = 1,
        dim = 2
    };

    explicit ChordDetailsHeaderLabel (int kind);
    ~ChordDetailsHeaderLabel() override;

    int getKind() const noexcept { return kind; }
    juce::Colour getInk() const;

    void paint (juce::Graphics& g) override;

private:
    int kind;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordDetailsHeaderLabel)
};

// A stepper's name with the keys that step it in an outlined badge beside it.
class StepperTagLabel : public juce::Label
{
public:
    StepperTagLabel();
    ~StepperTagLabel() override;

    // The label's own text covers both, so that its measured width does.
    void setTexts (const juce::String& tag, const juce::String& hint);
    const juce::String& getTag() const noexcept { return tag; }
    const juce::String& getHint() const noexcept { return hint; }

    // Where the badge is drawn at the current size (empty without a hint).
    juce::Rectangle<float> getBadgeBounds() const;

    void paint (juce::Graphics& g) override;

private:
    juce::String tag, hint;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepperTagLabel)
};

// One of a stepper's two buttons, drawn as a chevron: 0 points left (down, previous), 1 right.
class StepButton : public juce::TextButton
{
public:
    explicit StepButton (int direction);
    ~StepButton() override;

    int getDirection() const noexcept { return direction; }

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    int direction;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepButton)
};

// The card's twelve-fret neck view.
class UiFretboard : public ui::Fretboard
{
public:
    UiFretboard() = default;
    ~UiFretboard() override;
};

//==============================================================================
// The chord card both chord pages embed: the chord's header, its voicing on a keyboard, the
// inversion, octave and guitar-shape steppers, and the shape on a four-fret diagram and a
// twelve-fret neck. The chords page shows it compact; the progression page editable, with
// selectors for root and quality, the Save and Lock toggles and no keyboard of its own.
// The voicing itself is the ChordVoicingModel inside; the card shows what it reports.
class ChordDetails : public juce::Component,
                     public juce::ChangeListener
{
    // First, so that the references below point into a constructed model.
    ChordVoicingModel model;

public:
    using VoicingState = ChordVoicingModel::VoicingState;

    // Rebuilt on every layout.
    struct LayoutMetrics
    {
        int stepperRowHeight = 28;
        int stepButtonWidth = 28;
        int valueWidth = 0; // the widest value text at 14 px, plus 12
        int toggleRowHeight = 22;
    };

    // The plug-in's card names no key for the previous guitar voicing.
    explicit ChordDetails (bool forPlugin = false);
    ~ChordDetails() override;

    //==============================================================================
    // The voicing: see ChordVoicingModel. Operations with notify call onChange at the end.
    void setChord (const juce::String& root, const juce::String& quality, const juce::StringArray& noteNames,
                   const juce::String& keyName, const juce::String& scaleName, int guitarVoicingIndex, bool notify);
    // Also removes the function label and empties both fret views and the shape label.
    void clearChord (bool notify);
    void stepInversion (int delta, bool notify);
    void stepOctave (int delta, bool notify);
    void stepGuitarVoicing (int delta, bool notify);
    void setGuitarVoicingIndex (int index, bool notify);
    void setInversionAndOctave (int inversion, int octave, bool notify);
    void setVoicingFromControl (float x, bool notify);
    void setAutoInvert (bool on, bool notify);
    void setLocked (bool on, bool notify);
    void setSaved (bool on, bool notify);
    void setPreferredOctave (int octave, bool notify);
    void setOctaveCorrectionSpeed (float speed);
    void setAccidentalStyle (const juce::String& style, bool notify);
    void bindLastVoicing (LastVoicing* record);

    VoicingState getVoicingState() const noexcept { return model.getVoicingState(); }
    const std::vector<int>& getVoicingNotes() const noexcept { return model.getVoicingNotes(); }
    juce::StringArray getNoteNames() const { return model.getNoteNames(); }
    juce::String getRoot() const { return model.getRoot(); }
    juce::String getQuality() const { return model.getQuality(); }
    int getRootPitchClass() const noexcept { return model.getRootPitchClass(); }
    bool isEmpty() const noexcept { return model.isEmpty(); }
    bool isAutoInvert() const noexcept { return model.isAutoInvert(); }
    bool isLocked() const noexcept { return model.isLocked(); }
    bool isSaved() const noexcept { return model.isSaved(); }
    int getGuitarVoicingIndex() const noexcept { return model.getGuitarVoicingIndex(); }
    const LastVoicing& getLastVoicing() const noexcept { return model.getLastVoicing(); }
    const ChordVoicingModel& getVoicingModel() const noexcept { return model; }

    //==============================================================================
    // Modes and display settings. Each ignores a value equal to the stored one unless its
    // comment says otherwise.
    void setCompactLayout (bool compact, int compactWidth);
    void setEditable (bool editable);
    void setPianoHidden (bool hidden);
    void setHeaderAnimated (bool animated);
    void setSaveLockVisible (bool visible);
    void setShowNoteNames (bool show, bool notify); // also when equal
    void setShowScale (bool show, bool notify);
    void setShowKeybindHints (bool show);
    void setUseJazzSymbols (bool useJazz, bool notify);
    void setKeyName (const juce::String& keyName, bool notify);
    void setScaleName (const juce::String& scaleName, bool notify);
    // A non-empty text replaces the title; an empty one removes it. Refreshes also when equal.
    void setFunctionLabel (const juce::String& label);
    // Also when equal. The neck view stays horizontal; the diagram turns only while it is shown.
    void setFretLayout (FretLayout layout, bool notify);
    FretLayout getFretLayout() const;
    void toggleFretDiagram (bool notify);
    // The hovered note's name, or empty.
    void setFretViewLabel (const juce::String& text);
    // Tags, badges and the fret-view button from the current key bindings.
    void updateKeybindTooltips();

    bool isShowNoteNames() const noexcept { return showNoteNames; }
    bool isShowScale() const noexcept { return showScale; }
    bool isShowKeybindHints() const noexcept { return showKeybindHints; }
    bool isUseJazzSymbols() const noexcept { return useJazzSymbols; }
    bool isCompactLayout() const noexcept { return compactLayout; }
    bool isEditable() const noexcept { return editable; }
    bool isPianoHidden() const noexcept { return pianoHidden; }
    bool isNeckViewShown() const noexcept { return neckViewShown; }
    const juce::String& getDotLabelMode() const noexcept { return dotLabelMode; }
    const std::optional<juce::String>& getFunctionLabel() const noexcept { return functionLabel; }

    // The height the compact layout needs at a compact width, and the card's default height.
    static int getCompactDetailsHeight (int compactWidth) { return compactWidth + 679; }
    static int getDefaultDetailsHeight() { return 1093; }

    // The compact layout's cards, in the card's coordinates (empty in other layouts). The
    // degree area, inside the top card below the header, is for the page to fill.
    juce::Rectangle<int> getTopCardArea() const noexcept { return topCard; }
    juce::Rectangle<int> getKeysCardArea() const noexcept { return keysCard; }
    juce::Rectangle<int> getVoicingCardArea() const noexcept { return voicingCard; }
    juce::Rectangle<int> getFretboardCardArea() const noexcept { return fretboardCard; }
    juce::Rectangle<int> getDegreeArea() const noexcept { return degreeArea; }
    juce::Rectangle<int> getValueBoxArea() const noexcept { return valueBoxArea; }
    LayoutMetrics getLayoutMetrics() const;

    // Scale tones of the card's key and scale as pitch classes, in scale order; empty for an
    // unknown key or scale.
    std::vector<int> scalePitchClasses() const;

    //==============================================================================
    // Children, for the pages' wiring checks and the tests.
    ChordDetailsHeaderLabel& getTitleLabel() noexcept { return titleLabel; }
    ChordDetailsHeaderLabel& getChordNameLabel() noexcept { return chordNameLabel; }
    ChordDetailsHeaderLabel& getNotesLabel() noexcept { return notesLabel; }
    StepperTagLabel& getInversionTag() noexcept { return inversionTag; }
    StepperTagLabel& getOctaveTag() noexcept { return octaveTag; }
    StepperTagLabel& getGuitarVoicingTag() noexcept { return voicingTag; }
    StepButton& getInversionDown() noexcept { return inversionDown; }
    StepButton& getInversionUp() noexcept { return inversionUp; }
    StepButton& getOctaveDown() noexcept { return octaveDown; }
    StepButton& getOctaveUp() noexcept { return octaveUp; }
    StepButton& getGuitarVoicingPrevious() noexcept { return voicingPrevious; }
    StepButton& getGuitarVoicingNext() noexcept { return voicingNext; }
    juce::Label& getInversionValue() noexcept { return inversionValue; }
    juce::Label& getOctaveValue() noexcept { return octaveValue; }
    juce::Label& getGuitarVoicingValue() noexcept { return voicingValue; }
    ui::RuledButton& getFretViewButton() noexcept { return fretViewButton; }
    ui::SwitchToggle& getLeftHandedToggle() noexcept { return leftHandedToggle; }
    ui::SwitchToggle& getShowNotesToggle() noexcept { return showNotesToggle; }
    ui::SwitchToggle& getShowScaleToggle() noexcept { return showScaleToggle; }
    SaveToggleButton& getSaveToggle() noexcept { return saveToggle; }
    LockToggleButton& getLockToggle() noexcept { return lockToggle; }
    ui::SelectBox& getRootSelector() noexcept { return rootSelector; }
    ui::SelectBox& getQualitySelector() noexcept { return qualitySelector; }
    ChordDetailsHeaderLabel& getShapeLabel() noexcept { return shapeLabel; }
    ChordDetailsHeaderLabel& getFretViewLabel() noexcept { return fretViewLabel; }
    ui::ChordHeader& getHeader() noexcept { return header; }
    PianoWidget& getPiano() noexcept { return piano; }
    Fret5Widget& getChordDiagram() noexcept { return chordDiagram; }
    UiFretboard& getNeckView() noexcept { return neckView; }

    //==============================================================================
    void visibilityChanged() override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // Set while it is, the card never writes the shared last voicing.
    bool& freezeLastVoicing;

    std::function<void (const juce::StringArray& noteNames, juce::Colour functionColour)> onChordNotes;
    std::function<void (bool saved)> onSaveChanged;
    std::function<void (bool leftHanded)> onLeftHanded;
    std::function<void (bool locked)> onLockChanged;
    std::function<void (bool lock)> onLockAll;
    std::function<void (const juce::String& root, const juce::String& quality)> onRootQualityChanged;
    std::function<void()> onChange;

private:
    void wireModel();
    void refreshLabels();
    void updateHeaderState();
    void updatePianoAndScale();
    void showScaleOnFretViews();
    void showGuitarVoicing();
    void syncToggles();
    void syncSelectors();
    void fillRootSelector();
    void fillQualitySelector();
    void updateFretViewButton();
    void applyFonts();
    void applyHeaderAnimation();
    void showLockMenu();
    void clickLeftHanded();
    void clickShowScale();
    void rootChosen();
    void qualityChosen();
    void fireChange (bool notify);

    void layoutStepperRow (StepperTagLabel& tag, StepButton& down, juce::Label& value, StepButton& up, int x, int y,
                           int tagWidth, const LayoutMetrics& metrics);
    void layoutCompact (juce::Rectangle<int> area);
    void layoutEditableNoPiano (juce::Rectangle<int> area);
    void layoutStacked (juce::Rectangle<int> area);
    void layoutKeysCard (juce::Rectangle<int> card);
    void clearLayoutRectangles();
    void paintCompactCards (juce::Graphics& g);
    void paintValueBoxes (juce::Graphics& g);

    const bool forPlugin;

    // Children, in the order they are created and added.
    ChordDetailsHeaderLabel titleLabel { ChordDetailsHeaderLabel::accent };
    ChordDetailsHeaderLabel chordNameLabel { ChordDetailsHeaderLabel::primary };
    ChordDetailsHeaderLabel notesLabel { ChordDetailsHeaderLabel::dim };
    StepperTagLabel inversionTag;
    StepButton inversionDown { 0 }, inversionUp { 1 };
    juce::Label inversionValue;
    StepperTagLabel octaveTag;
    StepButton octaveDown { 0 };
    juce::Label octaveValue;
    StepButton octaveUp { 1 };
    StepperTagLabel voicingTag;
    StepButton voicingPrevious { 0 };
    juce::Label voicingValue;
    StepButton voicingNext { 1 };
    ui::RuledButton fretViewButton { "Fret View" };
    ui::SwitchToggle leftHandedToggle { "Left-Handed" };
    ui::SwitchToggle showNotesToggle { "Show Notes" };
    ui::SwitchToggle showScaleToggle { "Show Scale" };
    SaveToggleButton saveToggle;
    LockToggleButton lockToggle;
    ui::SelectBox rootSelector;
    ui::SelectBox qualitySelector;
    ChordDetailsHeaderLabel shapeLabel { ChordDetailsHeaderLabel::dim };
    ChordDetailsHeaderLabel fretViewLabel { ChordDetailsHeaderLabel::dim };
    ui::ChordHeader header;
    PianoWidget piano;
    Fret5Widget chordDiagram;
    UiFretboard neckView;

    // Display state.
    bool editable = false;
    bool compactLayout = false;
    int compactWidth = 100;
    bool pianoHidden = false;
    bool headerAnimated = true;
    bool saveLockVisible = false;
    bool showNoteNames = true;
    bool showScale = true;
    bool showKeybindHints = true;
    bool useJazzSymbols = false;
    bool neckViewShown = true;
    juce::String dotLabelMode { "fret" };
    std::optional<juce::String> functionLabel;

    // Rectangles kept between layouts.
    juce::Rectangle<int> topCard, keysCard, voicingCard, fretboardCard, degreeArea, valueBoxArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordDetails)
};
} // namespace qel

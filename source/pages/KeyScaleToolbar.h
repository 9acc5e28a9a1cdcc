#pragma once

#include "ui/SelectBox.h"
#include "ui/SwitchToggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qel
{
// The pitch class of a note name as the interface shows it ("Bb", "C♯", "F♯m7", "C4"):
// a letter A to G (either case), then any run of sharp or flat signs, ASCII or Unicode;
// whatever follows is ignored. -1 for anything else.
int pitchClassOfKeyLabel (const juce::String& label);

//==============================================================================
// The scale's notes as a row of small squares, the tones of the shown chord filled in the
// chord's colour. Ignores the mouse.
class ScaleNotesField : public juce::Component
{
public:
    ScaleNotesField();

    // The note names joined by two spaces; repaints when it changes.
    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept { return text; }

    void setCompact (bool shouldBeCompact);
    bool isCompact() const noexcept { return compact; }

    // Marks the pitch classes of the names (octave digits and suffixes are ignored) to be
    // drawn in the colour; an empty list clears the marks.
    void setChordNotes (const juce::StringArray& names, juce::Colour colour);
    const juce::StringArray& getChordNotes() const noexcept { return chordNotes; }
    juce::Colour getHighlightColour() const noexcept { return highlightColour; }
    bool isChordPitchClass (int pitchClass) const;

    // The note names of the text, in order.
    juce::StringArray getNoteNames() const;
    // 30 px a note less the last gap of 4, 0 for no notes.
    int getEmbeddedWidth() const;

    static constexpr int squareSize = 26;
    static constexpr int squareGap = 4;

    void paint (juce::Graphics&) override;

private:
    juce::String text;
    bool compact = false;
    juce::StringArray chordNotes;
    juce::Colour highlightColour;
    std::array<bool, 12> chordPitchClasses {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaleNotesField)
};

//==============================================================================
// The musical context of one chord page: key, scale, sevenths, spelling and the chord page's
// Auto Invert and Save Changes options. Pages read key and scale from here whenever they
// need them. Every setter takes a notify flag; callbacks fire only with it, and only on a
// real change.
class KeyScaleToolbar : public juce::Component,
                        public juce::ChangeListener
{
    // The key selector's look lives in the toolbar and must outlive the selector.
    struct KeyNameLook;
    std::unique_ptr<KeyNameLook> keyNameLook;

public:
    enum AccidentalStyle : int
    {
        sharpSpelling = 0,
        flatSpelling = 1
    };

    // Both chord pages pass mode 0.
    explicit KeyScaleToolbar (int mode = 0);
    ~KeyScaleToolbar() override;

    std::function<void (int key, const juce::String& keyName)> onKey;
    std::function<void (const juce::String& scaleName)> onScale;
    std::function<void (bool)> onDiatonic;
    std::function<void (bool)> onSevenths;
    std::function<void (bool)> onAutoInvert;
    std::function<void (bool)> onSaveChanges;
    std::function<void (AccidentalStyle)> onAccidentalStyle;
    // After any of the above except Save Changes.
    std::function<void()> onChange;

    // Public so that the application toolbar can adopt and place them.
    ui::SelectBox keySelector;
    ui::SelectBox scaleSelector;

    //==========================================================================
    int getKey() const noexcept { return key; }
    // With plain "#" and "b".
    juce::String getKeyName() const;
    juce::String getScaleName() const;
    AccidentalStyle getAccidentalStyle() const noexcept { return accidentalStyle; }
    std::string getAccidentalName() const;
    bool isSevenths() const noexcept { return sevenths; }
    bool isDiatonic() const noexcept { return diatonic; }
    bool isAutoInvert() const noexcept { return autoInvert; }
    bool isSaveChanges() const noexcept { return saveChanges; }
    bool isEmbedded() const noexcept { return embedded; }
    int getMode() const noexcept { return mode; }
    std::vector<int> getScalePitchClasses() const;
    bool isSeventhsAllowed() const;
    juce::StringArray getScaleNames() const;

    // Widths of the embedded form; the minimum leaves room for seven notes.
    int getPreferredWidth() const;
    int getMinimumWidth() const;

    //==========================================================================
    void setKey (int newKey, bool notify);
    void setScale (const juce::String& name, bool notify);
    void stepScale (int delta, bool notify);
    void setSevenths (bool on, bool notify);
    void setDiatonic (bool on, bool notify);
    void setAutoInvert (bool on, bool notify);
    void setSaveChanges (bool on, bool notify);
    void setAccidentalStyle (AccidentalStyle style, bool notify);
    void setDiatonicVisible (bool shouldBeVisible);
    void setAutoInvertVisible (bool shouldBeVisible);
    void setSaveChangesVisible (bool shouldBeVisible);
    void setEmbedded (bool shouldBeEmbedded);

    void updateKeybindTooltips();
    void rebuildKeyItems();
    // Keeps `preferred` (the shown scale when empty), else "Major", else the first entry.
    void rebuildScaleItems (const juce::String& preferred = {});

    ScaleNotesField& getNotesField() noexcept { return notesField; }
    ui::SwitchToggle& getDiatonicSwitch() noexcept { return diatonicToggle; }
    ui::SwitchToggle& getSeventhsSwitch() noexcept { return seventhsToggle; }
    ui::SwitchToggle& getAutoInvertSwitch() noexcept { return autoInvertToggle; }
    ui::SwitchToggle& getSaveChangesSwitch() noexcept { return saveChangesToggle; }

    void resized() override;
    void lookAndFeelChanged() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    int widthFor (int notesWidth) const;
    void updateScaleNotes();
    void applySeventhsAvailability();
    int scaleIndexFor (const juce::String& name) const;

    void keySelectorChanged();
    void scaleSelectorChanged();
    void seventhsClicked();

    ui::SwitchToggle diatonicToggle { "Diatonic" };
    ui::SwitchToggle seventhsToggle { "7ths" };
    ui::SwitchToggle autoInvertToggle { "Auto Invert" };
    ui::SwitchToggle saveChangesToggle { "Save Changes" };
    ScaleNotesField notesField;

    const int mode;
    int key = 0;
    bool diatonic = true;
    bool sevenths = true;
    bool autoInvert = true;
    bool saveChanges = false;
    AccidentalStyle accidentalStyle = flatSpelling;
    bool diatonicVisible = true;
    bool autoInvertVisible = true;
    bool saveChangesVisible = true;
    bool embedded = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyScaleToolbar)
};
} // namespace qel

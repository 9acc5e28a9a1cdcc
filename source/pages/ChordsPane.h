#pragma once

#include "pages/ChordDetails.h"
#include "pages/ChordSheet.h"
#include "pages/DiatonicChordColumn.h"
#include "pages/KeyScaleToolbar.h"
#include "pages/KeyState.h"
#include "pages/VoicingSlot.h"
#include "ui/RuledButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

namespace qel_chords
{
class SynthCore;
}

namespace qel
{
// The "Scale" page: the seven chords of the toolbar's key and scale as degree cards, the
// selected one on the chord card, played from the digit keys 1 to 7, the key bindings and the
// mouse. It never plays notes itself: onPlayNotes and onRelease go to the shell, which owns
// the sound. It reads the synthesizer's playback mode and active voices, and silences it
// only where a chord is stopped on this page (Toggle repeat, "play", a toolbar change
// without keep-playing, a Hold release with no owner callback).
//
// In Hold mode (playback mode 2) the digit keys held down are kept newest last; a timer polls
// them 30 times a second and hands the sound back to the key held before when one is let go.
// The plug-in's page answers Ctrl+P only and never polls.
class ChordsPane : public juce::Component,
                   public juce::Timer
{
public:
    // keys: where the poll reads the digit keys; the toolkit's state when null. It must outlive
    // the page.
    explicit ChordsPane (qel_chords::SynthCore& synth, bool forPlugin = false, const KeyState* keys = nullptr);
    ~ChordsPane() override;

    //==============================================================================
    // What the shell calls.
    bool keyPressed (const juce::KeyPress& key) override;
    // The shell forwards every key going up or down here: a digit no longer down is forgotten,
    // so that its next press plays. Until then a press of it is the system's key repeat, which
    // plays nothing in any mode. Never consumes the change.
    bool keyStateChanged (bool isKeyDown) override;
    void timerCallback() override; // the held-key poll

    void setBassOctaveLock (bool on, int octave);
    void setRootBass (bool on);
    void setKeepPlayingOnScaleChange (bool on) { keepPlayingOnScaleChange = on; }
    void setUpdateChordOnScaleChange (bool on) { updateChordOnScaleChange = on; }
    void setLeftHanded (bool left);
    void setOctaveCorrectionSpeed (float speed);
    void setPreferredOctave (int octave);
    void setShowKeybindHints (bool show);
    void setAccidentalStyle (KeyScaleToolbar::AccidentalStyle style);
    void setUseJazzSymbols (bool useJazz);
    void setVoicingFromControl (float position);
    void stepInversion (int delta);
    void updateKeybindTooltips();

    // Forgets the sounding chord without a note-off (the other page took the sound); the held
    // digit keys stay recorded.
    void releaseHeldChord();
    // Plays the newest digit key still held again, if any.
    void retriggerLastHeld();
    // Stops everything this page plays: the poll, the held keys, the synthesizer; fires onRelease.
    void stopAll();

    // The page's preferred height and width.
    int getDetailsMinimumHeight() const { return ChordDetails::getCompactDetailsHeight (compactCardWidth) + 11; }
    int getToolbarMinimumHeight() const { return ChordDetails::getDefaultDetailsHeight() + 32; }
    int getMinimumWidth() const { return getToolbarMinimumHeight(); }

    bool hasHeldKeys() const noexcept { return ! heldDegrees.empty(); }
    bool isRootBass() const noexcept { return rootBass; }

    //==============================================================================
    // The playing steps, public for the shell's hand-over and the tests.
    void selectDegree (int degree);
    void playSelectedDegree();
    void loadSelectedDegree();
    void refreshColumn (bool resetShapes);
    // The card's voicing with the root bass when it is on.
    std::vector<int> buildChordNotes() const;
    void updatePlayingMark();

    // The chord sheet of the key: the seven chords with their shapes, over one octave of keys
    // from the tonic with the scale marked.
    ChordSheetData buildChordSheet() const;
    // Print and Ctrl+P: asks for a file and writes the key's chord sheet to it.
    void printChordSheet();

    //==============================================================================
    bool isSounding() const noexcept { return sounding; }
    const std::vector<int>& getSoundingNotes() const noexcept { return soundingNotes; }
    const juce::String& getSoundingRoot() const noexcept { return soundingRoot; }
    const juce::String& getSoundingQuality() const noexcept { return soundingQuality; }
    const std::vector<int>& getHeldDegrees() const noexcept { return heldDegrees; }
    bool isHeld (int degree) const noexcept { return degree >= 0 && degree < 7 && heldFlags[(size_t) degree]; }
    VoicingSlot getDegreeVoicing (int degree) const;
    bool isForPlugin() const noexcept { return forPlugin; }
    bool isUseJazzSymbols() const noexcept { return useJazzSymbols; }
    bool isKeepPlayingOnScaleChange() const noexcept { return keepPlayingOnScaleChange; }
    bool isUpdateChordOnScaleChange() const noexcept { return updateChordOnScaleChange; }
    bool isBassOctaveLock() const noexcept { return bassOctaveLock; }
    int getBassLockOctave() const noexcept { return bassLockOctave; }

    KeyScaleToolbar& getKeyScaleToolbar() noexcept { return toolbar; }
    DiatonicChordColumn& getColumn() noexcept { return column; }
    ChordDetails& getChordDetails() noexcept { return details; }
    ui::RuledButton& getPrintButton() noexcept { return printButton; }

    static juce::String printTooltip();

    //==============================================================================
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    //==============================================================================
    std::function<void (int step)> onCycleTheme;
    std::function<void (bool flats)> onFlatsChanged;
    std::function<void (bool left)> onLeftHanded;
    std::function<void (const std::vector<int>& notes, bool voicingChange)> onPlayNotes;
    std::function<void()> onRelease;
    std::function<void (const juce::String& root, const juce::String& quality, const juce::StringArray& noteNames,
                        const juce::String& keyName, const juce::String& scaleName,
                        const ChordDetails::VoicingState& voicing)>
        onChordChanged;
    std::function<void()> onAllKeysReleased;
    std::function<bool()> isSoundingOwner;

private:
    static constexpr int compactCardWidth = 96;
    static constexpr int degreeCount = DiatonicChordColumn::degreeCount;

    bool isHoldMode() const;
    bool isHeptatonicScale() const;
    bool handleDigit (int degree);
    bool handleBinding (const juce::KeyPress& key);
    void releaseToOwner();
    void cardReleased();
    void onDetailsChanged();
    void revoiceSoundingChord();
    void onSaveChangesToggled (bool on);
    void onKeyScaleChanged();
    void recomputeAndReplay();
    void fireChordChanged();
    void setSoundingFromCard (const std::vector<int>& notes);
    void forgetSoundingChord();
    void silenceSynth();

    qel_chords::SynthCore& synth;
    const bool forPlugin;
    const KeyState& keyState;

    KeyScaleToolbar toolbar { 0 };
    DiatonicChordColumn column;
    ChordDetails details;
    ui::RuledButton printButton { "Print" };

    std::array<VoicingSlot, degreeCount> degreeVoicings {};
    bool sounding = false;
    std::vector<int> soundingNotes;
    juce::String soundingRoot, soundingQuality;
    std::vector<int> heldDegrees;
    std::array<bool, degreeCount> heldFlags {};
    std::array<bool, degreeCount> digitsDown {}; // pressed and not yet let go, in every mode
    bool useJazzSymbols = false;
    bool keepPlayingOnScaleChange = false;
    bool updateChordOnScaleChange = true;
    bool rootBass = true;
    bool bassOctaveLock = true;
    int bassLockOctave = 2;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordsPane)
};
} // namespace qel

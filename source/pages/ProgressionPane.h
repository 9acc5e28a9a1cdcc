#pragma once

#include "core/hc/HcChordify.h"
#include "core/hc/HcRandom.h"
#include "core/theory/PaletteSlot.h"
#include "core/theory/Suggestion.h"
#include "pages/ChordDetails.h"
#include "pages/ChordSheet.h"
#include "pages/ChordSuggestionPicker.h"
#include "pages/KeyScaleToolbar.h"
#include "pages/KeyState.h"
#include "pages/VoicingSlot.h"
#include "stores/ProgressionPreset.h"
#include "stores/UndoHistory.h"
#include "ui/ChordCellDrawing.h"
#include "ui/PianoWidget.h"
#include "ui/RuledButton.h"
#include "ui/SelectBox.h"
#include "ui/SwitchToggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace qel_chords
{
class SynthCore;
}

namespace qel
{
// The guitar shape last chosen for a palette key; applied when the key keeps no voicing.
struct GuitarVoicingPick
{
    int guitarVoicingIndex = 0;
    bool set = false;

    bool operator== (const GuitarVoicingPick& other) const
    {
        return guitarVoicingIndex == other.guitarVoicingIndex && set == other.set;
    }
};

// One key's whole content, as Copy takes it and Paste and a tile move write it back.
struct SlotClipboard
{
    std::string root;
    std::string quality;
    std::string functionLabel;
    bool diatonic = false;
    int degree = -1;
    bool saved = false;
    bool locked = false;
    VoicingSlot voicing;
    GuitarVoicingPick guitarPick;
};

// The computer keys that play the palette, lower case, one per key from its first note up.
inline constexpr std::array<char, 17> paletteLetterKeys { 'a', 'w', 's', 'e', 'd', 'f', 't', 'g', 'y',
                                                          'h', 'u', 'j', 'k', 'o', 'l', 'p', ';' };

//==============================================================================
// The Palette page: 17 chord keys (notes 60 to 76) on a piano, filled from the page's own key
// and scale and rebuilt whenever they change, the chord card of the selected key, and the
// suggestion card, under a header row for Stop, Print, "Map as C Scale" and the presets.
// The page never sounds anything: it reports chords through the hooks its owner installs.
//
// Key, scale, sevenths and spelling live in the page's own toolbar and are read from there.
// Voicings and guitar picks are remembered per key context (key, scale, spelling, sevenths,
// mapping), so leaving a key and coming back finds them again.
//
// Playing: letters, piano clicks and MIDI notes select a key and play it; a second press of
// the sounding chord stops it. In Hold mode (playback mode 2) up to eight letters are kept,
// newest last, and a poll 30 times a second hands the sound back to the key held before when
// one is let go. A chord played on the chords page can be shown on the card meanwhile.
//
// Editing: every change restarts a 300 ms timer; when it fires, a snapshot that differs from
// the last recorded one becomes one "Palette edit" step in the owner's undo history (the
// page's own until the owner lends one).
//
// Suggestions: the card below lists next chords for the selected key (the lowest without a
// selection), judged against the scale's chords the rebuild placed on its neighbours. A tile
// click or drop writes one into a key; Fill, Mutate and Dice place them for the musician.
// Presets: the header's box and buttons load, save and delete progression presets; the
// Transpose menu also moves the whole palette to a key and exports or imports one file.
class ProgressionPane : public juce::Component,
                        public juce::DragAndDropContainer,
                        public juce::Timer
{
public:
    // A complete copy of the palette, as undo steps and presets carry it.
    struct PaletteState
    {
        int key = 0; // pitch class
        juce::String scale;
        bool sevenths = true;
        int accidentalStyle = KeyScaleToolbar::flatSpelling;
        bool mapAsCScale = true;
        std::vector<PaletteSlot> slots;
        std::vector<VoicingSlot> voicings;
        std::vector<GuitarVoicingPick> guitarPicks;
        std::vector<bool> savedSlots;
        std::vector<bool> lockedSlots;
        std::map<std::string, std::vector<VoicingSlot>> voicingsByContext;
        std::map<std::string, std::vector<GuitarVoicingPick>> guitarPicksByContext;
        int selectedSlot = -1;

        // Equal as far as a musician can tell: the selection, the keys' pitch classes, the
        // per-context memory and the voicings of keys that keep none do not count.
        bool equalsIgnoringSelection (const PaletteState& other) const;
    };

    // How one palette key reads: the label under its chord and its tile.
    struct KeyText
    {
        juce::String label; // root, and on a second line the jazz symbol when there is one
        bool hasTile = false;
        ui::PaletteCell tile;
    };

    // The slot against the key and scale: tile text with the quality in plain or jazz form,
    // the numeral (or the slot's own label) and the colour of its harmonic function. The
    // scale's pitch classes are in scale order, tonic first. Empty for an empty slot.
    static KeyText describeSlot (const PaletteSlot& slot, const juce::String& keyName, const juce::String& scaleName,
                                 const std::vector<int>& scalePitchClasses, bool jazz);

    // "2|Major|sharp|t|r": key pitch class, scale, spelling, sevenths ("7" or "t") and
    // mapping ("c" on, "r" off).
    static std::string keyContextFor (int keyPitchClass, const juce::String& scaleName,
                                      const std::string& accidentalName, bool sevenths, bool mapAsCScale);

    // Where everything goes at a size. Zero-sized where the page is too small.
    struct Layout
    {
        juce::Rectangle<int> paletteCard, chordCard, suggestionCard, header;
        juce::Rectangle<int> piano, details, picker;
        juce::Rectangle<int> stop, print, mapSwitch, presetBox;
        std::array<juce::Rectangle<int>, 6> presetButtons;
    };

    // The header's controls as wide as they would like to be.
    struct HeaderWidths
    {
        int title = 0;
        int stop = 0, print = 0, mapSwitch = 0;
        std::array<int, 6> presetButtons {};
    };

    static Layout computeLayout (juce::Rectangle<int> bounds, int whiteKeys, const HeaderWidths& widths);

    //==============================================================================
    // forPlugin: the letters do not play (the host owns the keyboard's notes). keys: where the
    // held-key poll and the key-repeat check read the keyboard; the toolkit's when null. It
    // must outlive the page.
    explicit ProgressionPane (qel_chords::SynthCore& synth, bool forPlugin = false, const KeyState* keys = nullptr);
    ~ProgressionPane() override;

    // Installed by the owner; each is tested before it is called.
    std::function<void (std::vector<int>& notes, bool voicingChange)> onPlayNotes;
    std::function<void()> onRelease;
    std::function<void()> onAllKeysReleased;
    std::function<bool()> isSoundingOwner;
    std::function<void (int delta)> onInversionStep;
    std::function<void (bool flats)> onFlatsChanged;
    std::function<void (bool leftHanded)> onLeftHandedChanged;
    std::function<void (const juce::StringArray& notes, juce::Colour colour)> onChordNotes;
    std::function<void (bool flats)> onFlatsRequested;

    //==============================================================================
    // Settings from the owner.
    void setLeftHanded (bool leftHanded);
    void setRootBass (bool on);
    void setOctaveCorrectionSpeed (float speed);
    void setPreferredOctave (int octave);
    void setShowKeybindHints (bool show);
    void setAccidentalStyle (KeyScaleToolbar::AccidentalStyle style);
    // Takes effect at the next analysis: no tile changes now.
    void setUseJazzSymbols (bool useJazz);
    void setVoicingFromControl (float position);
    void updateKeybindTooltips();

    //==============================================================================
    // Selection: selectSlot shows a slot on the chord card (an empty or unknown slot clears
    // it); playSlot makes an enabled slot the selected one and, with trigger, plays it.
    void selectSlot (int index);
    void playSlot (int index, bool trigger);

    // The palette from the toolbar's key and scale and the mapping; see the source for steps.
    void rebuildPalette();
    PaletteState buildPaletteState() const;
    std::string makeKeyContext() const;

    // The palette's chord sheet: a strip entry per key, a cell per key with a chord, headed by
    // the selected preset. Print and Ctrl+P call printChordSheet.
    ChordSheetData buildChordSheet() const;
    void printChordSheet();

    // Pushing the palette onto the piano.
    void recomputeAnalysis();
    void refreshKeyHints();
    void refreshMarkers();
    void refreshPianoHighlights();

    //==============================================================================
    // Playing, called by the owner and the page's own controls.
    bool keyPressed (const juce::KeyPress& key) override;
    // Forwarded by the owner for every key going up or down: letters no longer down are
    // forgotten, so that only their first press plays and an OS key repeat plays nothing.
    bool keyStateChanged (bool isKeyDown) override;
    void timerCallback() override; // the held-key poll

    // MIDI notes from the owner's input: each plays the palette key of its pitch class nearest
    // to it, whatever the playback mode; the release of the last one reports to the owner.
    void noteOn (int note);
    void noteOff (int note);
    void allNotesOff();

    // Plays the selected key's chord, or stops it when that chord already sounds.
    void triggerSelectedSlot();
    // The card's chord as it would sound: its voicing with the root bass when that is on.
    std::vector<int> slotNotes() const;
    // Stop and Space: the held keys are forgotten and the chord stops (MIDI notes stay held).
    void releaseAll();
    // The owner's hand-over back to this page: the newest key still held plays again.
    void retriggerLastHeld();
    // Another page took the sound: nothing of this page sounds any more.
    void clearPlayingHighlight();
    void updateSoundingKeyHighlight();

    // A chord played on the chords page, shown on the card without becoming the palette's.
    void showExternalChord (const std::string& root, const std::string& quality, const juce::StringArray& notes,
                            const juce::String& keyName, const juce::String& scaleName,
                            const ChordDetails::VoicingState& voicing);
    void endExternalChord();

    //==============================================================================
    // The plug-in's sequencer plays this page's keys for the host's notes.
    // Every MIDI key onto the palette key of its pitch class nearest to it, with the card's
    // voicing rules: a saved or locked key keeps its voicing, an enabled key without a chord
    // maps with no tones (it stops a sounding chord).
    void fillKeyMap (HcChordifySettings& settings) const;
    // A chord the sequencer played or ended, shown as if its key had been pressed here. slot
    // -1: no key of this page.
    void showSequencerChord (int slot, bool on, int voicingIndex, int octave, const std::vector<int>& notes);
    // The voicing that sounded last, for the sequencer's voice leading; octave -1 while the
    // card shows no chord.
    void getLastVoicing (std::vector<int>& notes, int& root, int& octave) const;
    bool isSequencerSounding() const noexcept { return sequencerSounding; }
    const std::vector<int>& getSequencerNotes() const noexcept { return sequencerNotes; }

    bool hasHeldKeys() const noexcept { return ! heldKeys.empty() || midiHeldCount > 0; }
    bool isSounding() const noexcept { return sounding; }
    const std::vector<int>& getSoundingNotes() const noexcept { return soundingNotes; }
    bool isForPlugin() const noexcept { return forPlugin; }
    // The palette keys held by letters in Hold mode, oldest first.
    std::vector<int> getHeldSlots() const;
    bool isMidiHeld (int index) const noexcept { return index >= 0 && index < keyCount && midiHeld[(size_t) index]; }
    int getMidiHeldCount() const noexcept { return midiHeldCount; }

    //==============================================================================
    // Editing. Each is ignored for a key outside the palette or one that is not enabled,
    // except copySlot, which takes any key with a chord.
    void copySlot (int index);
    void pasteSlot (int index);
    // The piano's tile drag: the two keys exchange their content; the selection follows the chord.
    void moveSlot (int from, int to);
    // Empties a key, also a locked one; clearing the selected key stops the sound.
    void clearSlot (int index);
    // The key's right-click menu: "Copy", "Paste", "Clear".
    void slotContextMenu (int index);
    SlotClipboard makeSlotClipboard (int index) const;
    void writeSlot (int index, const SlotClipboard& record);
    const std::optional<SlotClipboard>& getClipboard() const noexcept { return clipboard; }

    // The card's "Lock All" (true) and "Unlock All" (false).
    void setAllLocked (bool lock);

    //==============================================================================
    // Suggestions. Only keys the scale rebuild filled (and still marked diatonic) count as
    // context; chords placed from suggestions, presets or Dice do not.
    std::vector<Suggestion> buildSuggestionContext (int index) const;
    // The picker's list for the selected key, or key 0 without one; asked during a drag, it
    // waits for the drag to end.
    void refreshSuggestions();
    // The selected key's list without repeated chords; empty without a selection.
    std::vector<Suggestion> suggestionsForSelected() const;
    // Writes a suggestion into the selected key, which stops being the scale's.
    void setSlotChord (const Suggestion& suggestion, bool trigger);
    // A tile click: the selected key takes the chord and plays it.
    void chooseSuggestion (const Suggestion& suggestion);
    // Fill an empty key with the best chord; Mutate a filled one into the next in the list.
    // Neither touches a locked key.
    void fillSelectedSlot();
    void mutateSelectedSlot();
    // Every empty, unlocked key gets a chord drawn among its eight best that are not on the
    // palette yet; the better the score, the likelier.
    void diceFill();
    bool isSuggestionTile (juce::Component* source) const;
    void dropSuggestionOnKey (int note, juce::Component* source);
    bool hasDeferredSuggestions() const noexcept { return suggestionsDeferred; }

    // Dice weights of candidates, best first: worst score - score + 1, so the last weighs 1.
    static std::vector<int> diceWeights (const std::vector<int>& scores);
    // The candidate a drawn value picks: the draw taken modulo the total weight, walked down
    // through the weights. The first candidate when there is no weight to walk.
    static int dicePick (const std::vector<int>& weights, std::uint32_t draw);

    //==============================================================================
    // Presets. The list holds the factory presets, then the user's; the box's item ids are
    // list indices + 1, and nothing is selected after every reload.
    void refreshPresetBox();
    ProgressionPreset snapshotPreset (const juce::String& name) const;
    // The preset becomes the palette, in the page's own mapping; a key, scale or sevenths
    // change goes through the toolbar's change callback, as a user's change would.
    void applyPreset (const ProgressionPreset& preset);
    void loadSelectedPreset();
    // Save (false) overwrites a selected user preset; otherwise, and for Save As (true),
    // the name is asked for.
    void savePreset (bool askName);
    void askPresetName (const juce::String& title, const juce::String& defaultName,
                        std::function<void (const juce::String& name)> onName);
    void overwritePreset (const juce::String& name, int index);
    void savePresetAs (const juce::String& name);
    void deleteSelectedPreset();
    // New: every key emptied; key, scale and the sounding chord stay.
    void clearProgression();
    // Transpose's menu: a new key for the whole palette, export and import of one file.
    void showMoreMenu();
    // The menu's answer, with the key and spelling the menu was built for.
    void handleMoreMenu (int result, int keyPitchClass, const std::string& accidentalName);
    // Writes the palette as "Exported" to a chosen file, ".qelc" added when missing.
    void exportPresetTo (const juce::File& chosen);
    void importPresetFrom (const juce::File& chosen);

    const std::vector<ProgressionPreset>& getPresets() const noexcept { return presets; }
    int getSelectedPresetIndex() const noexcept { return selectedPresetIndex; }
    int getFactoryPresetCount() const;

    //==============================================================================
    // Undo. The owner lends its history (null: the page's own) and, before an undo or redo
    // while hasPendingEdit, commits the waiting edit so that it becomes its own step.
    void setUndoHistory (UndoHistory* sharedHistory) noexcept { history = sharedHistory; }
    UndoHistory& getUndoHistory() noexcept { return history != nullptr ? *history : ownHistory; }
    void commitPaletteEdit();
    bool hasPendingEdit() const noexcept { return editTimer.isTimerRunning(); }
    // Shows a snapshot without recording anything; the undo steps' own operation.
    void applyPaletteState (const PaletteState& state);
    // Nothing pending, the own history empty, the palette as it stands taken as recorded.
    void resetUndoHistory();
    const PaletteState& getLastCommitted() const noexcept { return lastCommitted; }

    //==============================================================================
    // The palette as it stands.
    const std::vector<PaletteSlot>& getSlots() const noexcept { return slots; }
    const std::vector<VoicingSlot>& getVoicings() const noexcept { return voicings; }
    const std::vector<GuitarVoicingPick>& getGuitarPicks() const noexcept { return guitarPicks; }
    const std::vector<bool>& getSavedSlots() const noexcept { return savedSlots; }
    const std::vector<bool>& getLockedSlots() const noexcept { return lockedSlots; }
    int getSelectedSlot() const noexcept { return selectedSlot; }
    int getFirstNote() const noexcept { return firstNote; }
    bool isNonHeptatonic() const noexcept { return nonHeptatonic; }
    bool isMapAsCScale() const noexcept { return mapAsCScale; }
    bool isShowingExternalChord() const noexcept { return externalChordShown; }

    bool isShowKeyHints() const noexcept { return showKeyHints; }
    bool isUseJazzSymbols() const noexcept { return useJazzSymbols; }
    bool isRootBass() const noexcept { return rootBass; }
    bool isBassOctaveLock() const noexcept { return bassOctaveLock; }
    int getBassOctave() const noexcept { return bassOctave; }
    int getPreferredOctave() const noexcept { return preferredOctave; }
    float getOctaveCorrectionSpeed() const noexcept { return octaveCorrectionSpeed; }

    const Layout& getLayout() const noexcept { return layout; }

    // Children: the owner shows the toolbar in the application toolbar and binds the card's
    // last voicing; the tests drive the rest.
    KeyScaleToolbar& getKeyScaleToolbar() noexcept { return toolbar; }
    ChordDetails& getChordDetails() noexcept { return details; }
    PianoWidget& getPiano() noexcept { return piano; }
    ui::SwitchToggle& getMapAsCScaleSwitch() noexcept { return mapAsCScaleSwitch; }
    ui::RuledButton& getStopButton() noexcept { return stopButton; }
    ui::RuledButton& getPrintButton() noexcept { return printButton; }
    ui::SelectBox& getPresetBox() noexcept { return presetBox; }
    ui::RuledButton& getPresetButton (int index) noexcept { return presetButtons[(size_t) juce::jlimit (0, 5, index)]; }
    ChordSuggestionPicker& getPicker() noexcept { return picker; }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void dragOperationEnded (const juce::DragAndDropTarget::SourceDetails&) override;

private:
    friend struct ProgressionPaneProbe; // tests set palette fields the editing would set

    static constexpr int keyCount = (int) paletteLetterKeys.size();
    static constexpr int maxHeldKeys = 8;

    // The pending commit, 300 ms after the last change.
    class EditTimer : public juce::Timer
    {
    public:
        std::function<void()> pending;
        void timerCallback() override
        {
            stopTimer();
            if (pending)
                pending();
        }
    };

    struct HeldKey
    {
        int slot = -1;
        int key = 0; // the letter, lower case
    };

    void handleKeyClicked (int note);
    void handleKeyRightClicked (int note);
    void onDetailsChanged();
    void handleCardChordNotes (const juce::StringArray& names, juce::Colour colour);
    void handleCardLeftHanded (bool leftHanded);
    void saveVoicingOfSelected();
    HeaderWidths headerWidths() const;
    bool isValidSlot (int index) const noexcept { return index >= 0 && index < (int) slots.size(); }

    // The card's Save and Lock toggles and its root and quality boxes.
    void setSelectedSaved (bool on);
    void setSelectedLocked (bool on);
    void setSelectedRootAndQuality (const juce::String& root, const juce::String& quality);

    bool handleBinding (const juce::KeyPress& key);
    bool handleLetter (const juce::KeyPress& key);
    bool isHoldMode() const;
    void reportAllKeysReleased();
    void afterSlotEdit();
    void forgetReleasedLetters();
    void settleOwedRelease();
    bool isEnabledSlot (int index) const noexcept { return isValidSlot (index) && slots[(size_t) index].enabled; }

    void rescheduleEditCommit();
    void forgetHeldKeys();

    // Empties a key: no chord, no marks, voicing and shape pick back to their defaults.
    void emptySlot (size_t index);
    void writeSuggestion (int index, const Suggestion& suggestion);
    bool isPaletteKeyHeld() const noexcept;
    bool isUserPreset (int index) const;
    void writeUserPresets();
    void writeExport (const juce::File& target);
    void loadPresetAfterKeyQuestion (int choice, ProgressionPreset preset, const std::string& currentKey);

    qel_chords::SynthCore& synth;
    const bool forPlugin;
    const KeyState& keyState;

    KeyScaleToolbar toolbar { 0 };
    ui::RuledButton stopButton { "Stop" };
    ui::RuledButton printButton { "Print" };
    ui::SwitchToggle mapAsCScaleSwitch { "Map as C Scale" };
    ui::SelectBox presetBox;
    std::array<ui::RuledButton, 6> presetButtons { ui::RuledButton { "Load" }, ui::RuledButton { "Save" },
                                                   ui::RuledButton { "Save As" }, ui::RuledButton { "New" },
                                                   ui::RuledButton { "Delete" }, ui::RuledButton { "Transpose" } };
    Layout layout;
    // Dice's randomness: seeded once, from the system, when the page is made.
    std::mt19937 diceEngine;
    HcRng diceRng {};
    PianoWidget piano;
    ChordDetails details;
    ChordSuggestionPicker picker;

    std::vector<ProgressionPreset> presets;
    int selectedPresetIndex = -1;

    // The palette.
    std::vector<PaletteSlot> slots;
    std::vector<VoicingSlot> voicings;
    std::vector<GuitarVoicingPick> guitarPicks;
    std::vector<bool> savedSlots, lockedSlots;
    std::map<std::string, std::vector<VoicingSlot>> voicingsByContext;
    std::map<std::string, std::vector<GuitarVoicingPick>> guitarPicksByContext;
    int selectedSlot = -1;
    std::string keyContext; // empty until the first rebuild

    bool externalChordShown = false;
    bool sounding = false; // the palette's own chord sounds
    bool suggestionsDeferred = false;
    int firstNote = 60;
    bool nonHeptatonic = false;
    bool mapAsCScale = true;
    bool showKeyHints = true;
    bool useJazzSymbols = false;
    bool rootBass = true;
    bool bassOctaveLock = true; // fixed: no setter changes the bass lock
    int bassOctave = 2;
    int preferredOctave = 4;
    float octaveCorrectionSpeed = 0.5f;

    // Playing.
    std::vector<int> soundingNotes; // as last sent with onPlayNotes
    bool sequencerSounding = false; // the plug-in's sequencer plays one of these keys
    std::vector<int> sequencerNotes;
    std::array<bool, keyCount> midiHeld {};
    int midiHeldCount = 0;
    std::vector<HeldKey> heldKeys; // Hold mode only, oldest first, at most maxHeldKeys
    std::array<bool, keyCount> heldBits {};
    // Letters whose first press was taken and which have not been seen going up; by row of
    // the letter table.
    std::array<bool, keyCount> lettersDown {};
    // Letters and MIDI keys that held the sounding chord when a rebuild forgot them: their
    // last release still ends that chord once.
    std::array<bool, keyCount> forgottenLetters {}, forgottenMidi {};
    bool releaseOwed = false;

    // Editing and undo.
    std::optional<SlotClipboard> clipboard;
    UndoHistory ownHistory;
    UndoHistory* history = nullptr;
    PaletteState lastCommitted;
    bool applying = false;
    EditTimer editTimer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressionPane)
};
} // namespace qel

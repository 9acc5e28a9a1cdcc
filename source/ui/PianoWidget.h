/*
 * Keeps the state of an on-screen piano in maps and sets keyed by note number, and turns it into
 * pixels through one cached PianoKeyMetrics. The owner pushes range, marks, labels and tiles in
 * through setters, and user actions go back out through the std::function members. Geometry
 * depends on the component's size and on the number of white keys, so a change to either makes the
 * cached metrics stale. The drag-and-drop overrides and the mouse handlers are separate input
 * paths on the same keys.
 */
#pragma once

#include "ui/ChordCellDrawing.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qel
{

// Pixel geometry of a keyboard of white keys (the black keys follow from it).
struct PianoKeyMetrics
{
    int horizontalMargin = 1;
    int verticalMargin = 1;
    int gap = 1;
    int xOffset = 0;
    int yOffset = 0;
    int whiteKeyHeight = 0;
    // Follows the 30 to 48 design ratio: a white key 40 wide and 200 high goes with a black key 25
    // wide and 125 high.
    int blackKeyWidth = 0;
    int blackKeyHeight = 0;
    float cornerRadius = 3.0f;
    // Position and width are stored per key in whole pixels, so neighbouring keys can differ in
    // width when the space does not divide evenly.
    std::vector<int> whiteKeyX;
    std::vector<int> whiteKeyWidths;
    int totalWidth = 0;
    int totalHeight = 0;
};

// Keys of the design proportions (48 by 240 units, black keys 30 by 150) scaled into the size.
PianoKeyMetrics computeKeyMetrics (int width, int height, int whiteKeys);

// Sharp spelling and octave: 60 is "C4", 61 "C#4".
juce::String pianoNoteName (int note);

// A piano keyboard that shows what its owner puts into it (chord tones, bass, root, scale
// tones, labels, palette tiles) and reports clicks, tile drags between keys and chord drops.
class PianoWidget : public juce::Component, public juce::DragAndDropTarget
{
public:
    enum class MarkKind
    {
        chordTone,
        bass,
        root,
        customColour
    };

    struct Mark
    {
        MarkKind kind = MarkKind::chordTone;
        // A default-constructed juce::Colour is transparent black, so a customColour mark is
        // invisible until this is set.
        juce::Colour colour; // used by custom-colour marks only
    };

    PianoWidget();
    ~PianoWidget() override;

    // Range and layout
    void setRange (int lowest, int octaves);
    void setRangeMode (int mode); // 0 fixed, 1 auto-fit
    void setLowestNote (int note);
    void setHomeLowestNote (int note);
    void setOctaveCount (int octaves);
    void setKeySpan (int first, int count);
    void setInteractive (bool shouldBeInteractive);
    void layoutKeys();
    void fitRangeToNotes (const std::vector<int>& notes);

    int getRangeMode() const noexcept { return rangeMode; }
    int getRangeLow() const noexcept { return rangeLow; }
    int getRangeOctaves() const noexcept { return rangeOctaves; }
    int getLowestNote() const noexcept { return lowestNote; }
    int getOctaveCount() const noexcept { return octaveCount; }
    int getKeyCount() const noexcept { return keyCount; }
    // Returns a reference to the live list, not a copy; copy it before changing the range while
    // iterating.
    const std::vector<int>& getWhiteKeys() const noexcept { return whiteKeys; }
    const std::vector<int>& getBlackKeys() const noexcept { return blackKeys; }
    const PianoKeyMetrics& getMetrics() const noexcept { return metrics; }

    // Marks and labels
    void setChordNotes (const std::vector<int>& notes, int root, int bassNote);
    void setNoteColour (int note, juce::Colour colour);
    void markRootNotes (const std::vector<int>& notes);
    void clearChordNotes();
    void clearNoteColours();
    void setScalePitchClasses (const std::vector<int>& pitchClasses);
    void setKeyChordLabel (int note, const juce::String& text);
    void clearKeyChordLabels();
    void setKeyCapLabel (int note, const juce::String& text);
    void clearKeyCapLabels();
    void setKeyLocked (int note, bool locked);
    void clearKeyLocked();
    void setKeyCustomVoicing (int note, bool saved);
    void clearKeyCustomVoicing();
    void setPaletteKeys (const std::vector<int>& disabledNotes);
    void setKeyTile (int note, const ui::PaletteCell& tile);
    void clearKeyTiles();
    void setSelectedKey (int note);
    void setEditKey (int note);
    void setPaletteMode (bool shouldUsePaletteMode);
    void clearHover();

    // The result is borrowed. Marks live by value in an unordered_map, so a pointer to one dangles
    // once that entry is erased; do not keep it across calls that clear marks.
    const Mark* getMark (int note) const;
    bool isPaletteMode() const noexcept { return paletteMode; }
    int getDropTargetKey() const noexcept { return dropTargetKey; }
    int getDraggingKey() const noexcept { return draggingKey; }
    int getPressedTileKey() const noexcept { return pressedTileKey; }
    int getSelectedKey() const noexcept { return selectedKey; }
    int getEditKey() const noexcept { return editKey; }

    // Queries
    juce::Rectangle<int> getKeyboardBounds() const;
    // Black keys reach 150 of 240 units down, so on keys 480 high only white keys can be hit below
    // 300. Above that, a point may lie inside both a black key and the white key behind it.
    int keyAt (float x, float y) const;
    juce::Rectangle<float> getKeyTileBounds (int note) const;
    juce::Rectangle<int> getTileArea() const;
    // The key's rectangle in component coordinates (empty when it is not drawn).
    juce::Rectangle<float> getKeyBounds (int note) const;

    static int getDesignHeight();
    // Key height is given in key widths; the design proportions make it 240 / 48 = 5.
    static float getAspectRatio (int whiteKeys, float keyHeightInKeyWidths);
    static float getAspectRatioForOctaves (int whiteKeys);

    // Component
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    // JUCE calls this for size changes only, so a new range at an unchanged size has to refresh
    // the metrics by another route.
    void resized() override;

    // DragAndDropTarget
    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    // JUCE ends a drag over a target with either itemDragExit or itemDropped, not both, so hover
    // state has to be reset on both paths.
    void itemDropped (const SourceDetails& details) override;

    // Calling an empty std::function throws std::bad_function_call, so test each of these
    // callbacks before use. JUCE tracks a drag's source component weakly, so the source can be
    // null if it was deleted during the drag.
    std::function<bool (juce::Component* source)> isDropSourceAccepted;
    std::function<void (int targetNote, juce::Component* source)> onTileDropped;
    std::function<void (int sourceNote, int targetNote)> onTileMoved;
    std::function<void (int note, juce::String name)> onKeyClicked;
    std::function<void (int note, juce::String name)> onKeyRightClicked;

private:
    void updateMetrics();
    // Until a layout exists the metric vectors are empty, and indexing them would read out of
    // bounds.
    bool hasLayout() const;
    int whiteIndexOf (int note) const;
    bool isBlackKey (int note) const;
    bool isDisabled (int note) const { return disabledKeys.count (note) != 0; }
    void fitNoNotes();
    juce::Colour keyColour (int note, bool isBlack, bool scaleHighlight) const;
    juce::Colour applyEditTint (juce::Colour colour, int note, bool isBlack) const;
    void drawKeyTile (juce::Graphics& g, juce::Rectangle<float> area, int note, bool isBlack) const;
    // A parameter named keyColour hides the member function of that name inside the body, so the
    // caller works out the colour first.
    void drawKeyCap (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float fontHeight,
                     juce::Colour keyColour) const;
    void drawChordLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float fontHeight,
                         juce::Colour keyColour) const;
    void drawMarker (juce::Graphics& g, int note, float centreX, float lockTop, float lockSize, float voicingTop,
                     float voicingSize, juce::Colour keyColour) const;

    // Range
    int rangeMode = 0;
    // The defaults cover 8 * 12 = 96 notes, 24 to 119.
    int rangeLow = 24;
    int rangeOctaves = 8;
    int homeLowestNote = 60;
    int lowestNote = 60;
    int octaveCount = 3;
    // Counted in keys, not octaves: the default is 3 * 12 = 36, notes 60 to 95, but setKeySpan
    // takes a key count that need not be a multiple of 12.
    int keyCount = 36;
    std::vector<int> fitNotes;
    std::vector<int> whiteKeys, blackKeys;
    // Holds positions, so it must be rebuilt whenever whiteKeys changes.
    std::unordered_map<int, int> whiteIndex; // note -> index into whiteKeys
    std::unordered_set<int> blackSet;
    bool interactive = true;

    // Key states
    std::unordered_map<int, Mark> marks;
    // Holds pitch classes, not notes, so reduce a note modulo 12 before looking it up: 61 and 73
    // both give 1.
    std::unordered_set<int> scalePitchClasses;
    std::unordered_map<int, juce::String> chordLabels, keyCaps;
    std::unordered_set<int> lockedKeys, savedVoicingKeys, disabledKeys;
    std::unordered_map<int, ui::PaletteCell> tiles;
    bool paletteMode = false;
    // -1 means no key; 0 cannot serve because it is a valid MIDI note.
    int selectedKey = -1, editKey = -1;
    int dropTargetKey = -1, pressedTileKey = -1, draggingKey = -1;
    bool cursorOverTile = false;

    PianoKeyMetrics metrics;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoWidget)
};

// The marker functions see no widget state, so the caller supplies position, size and a colour
// that contrasts with the key.
void drawLockMarker (juce::Graphics& g, float centreX, float top, float size, juce::Colour ink);
void drawSavedVoicingMarker (juce::Graphics& g, float centreX, float top, float size, juce::Colour ink,
                             juce::Colour keyColour);

} // namespace qel

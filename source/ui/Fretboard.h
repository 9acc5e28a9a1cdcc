#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace qel::ui
{

// String (0 = low E .. 5 = high e) to fret; a string without an entry, or with an empty fret,
// is muted.
using FretShape = std::map<int, std::optional<int>>;

struct FretWindow
{
    int firstFret = 0;
    int fretCount = 0;

    bool operator== (const FretWindow& other) const { return firstFret == other.firstFret && fretCount == other.fretCount; }
};

// The frets a small chord diagram of at most `maxFrets` frets shows for a shape.
FretWindow computeFretWindow (const FretShape& shape, int maxFrets);

// Draws a short text centred on a point by its glyphs' own bounds, not the font's metrics.
void drawFittedGlyphText (juce::Graphics& g, const juce::Font& font, const juce::String& text, juce::Point<float> centre,
                          juce::Colour colour);

// The first twelve frets of a guitar in standard tuning, horizontal or vertical, right- or
// left-handed: scale positions, the chord shape, and rings round the hovered pitch class.
class Fretboard : public juce::Component
{
public:
    static constexpr int stringCount = 6;
    static constexpr int fretCount = 12;
    static const int openPitchClasses[stringCount];
    static const char* const stringNames[stringCount];

    struct Hit
    {
        std::optional<int> string;
        std::optional<int> fret;
    };

    struct Layout
    {
        float stringSpacing = 0.0f;
        float fretWidth = 0.0f; // mean width of one fret
    };

    Fretboard();
    ~Fretboard() override;

    void clearNotes();
    void showPitchClasses (const std::vector<int>& pitchClasses);
    void setShape (const FretShape& shape, int rootPitchClass);
    void clearShape();
    void setLabelMode (const juce::String& mode);        // "fret" or "note"
    void setAccidentalStyle (const juce::String& style); // "sharp" or "flat"
    void setChordColour (juce::Colour colour);
    void setInteractive (bool shouldBeInteractive);
    void setOrientation (int orientation, int handedness); // 0 horizontal, 1 vertical; 0 or 1 mirrored

    const FretShape& getShape() const noexcept { return shape; }
    const std::set<std::pair<int, int>>& getMarkers() const noexcept { return markers; }
    const juce::String& getLabelMode() const noexcept { return labelMode; }
    const juce::String& getAccidentalStyle() const noexcept { return accidentalStyle; }
    juce::Colour getChordColour() const noexcept { return chordColour; }
    int getOrientation() const noexcept { return orientation; }
    int getHandedness() const noexcept { return handedness; }
    bool isInteractive() const noexcept { return interactive; }
    std::optional<int> getHoverString() const noexcept { return hoverString; }
    std::optional<int> getHoverFret() const noexcept { return hoverFret; }

    // Geometry along the neck (x for a horizontal neck, y for a vertical one) and across it.
    std::pair<int, int> getFretSpan() const;
    float getFretLinePosition (int fret) const;
    float getNoteCentre (int fret) const;
    float getOpenStringPosition() const; // where open strings are drawn, before the nut
    float getStringPosition (int string) const;
    std::vector<std::pair<int, float>> getInlayPositions() const;
    Layout layout() const;
    // Pixel position of a string and fret (fret 0 at the open-string column).
    juce::Point<float> getPositionCentre (int string, int fret) const;

    using juce::Component::hitTest;
    Hit hitTest (juce::Point<float> point) const;

    static juce::String noteName (int pitchClass, const juce::String& style);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    std::function<void (int string, int fret, int pitchClass)> onNoteClicked;
    std::function<void (juce::String noteName)> onHoverNote;
    bool shapeEditing = true;

private:
    float along() const;
    float across() const;
    float nutPosition() const;
    juce::Point<float> toPoint (float alongPosition, float acrossPosition) const;
    bool clearHoverState();
    void notifyHover();
    void drawNoteDot (juce::Graphics& g, juce::Point<float> centre, float radius, const juce::String& text, bool isRoot,
                      const juce::Font& font) const;

    FretShape shape;
    int rootPitchClass = 0;
    bool hasRoot = false;
    juce::String labelMode { "fret" };
    juce::String accidentalStyle { "sharp" };
    std::set<std::pair<int, int>> markers; // (string, fret)
    juce::Colour chordColour { 0xffea4335 };
    std::optional<int> hoverString, hoverFret;
    int orientation = 0;
    int handedness = 0;
    bool interactive = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Fretboard)
};

} // namespace qel::ui

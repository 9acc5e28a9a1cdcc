#pragma once

#include "pages/ShapeMap.h"
#include "stores/Preferences.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace qel
{
// The chord card's guitar diagram: a four-fret window of one shape with string names, open
// and muted marks, fret numbers or note names in the dots, scale-tone marks and rings round
// every position of the hovered pitch class. Upright or on its side, for either hand. Clicks
// report the position; in edit mode they also change the shape.
class Fret5Widget : public juce::Component
{
public:
    static constexpr int maxFrets = 4;
    static const char* const stringNames[guitarStringCount];

    struct Hit
    {
        std::optional<int> string;
        std::optional<int> fret;
    };

    // Where everything lies at the current size. "Along" runs down the frets (y upright, x on
    // its side), "across" over the strings.
    struct Geometry
    {
        bool upright = true;
        bool leftHanded = false;
        float scale = 0.0f;   // s
        float xOffset = 0.0f; // left edge of the drawing area
        juce::Rectangle<float> area;
        float stringSpacing = 0.0f; // 28 s
        float dotRadius = 0.0f;     // r
        float dotFontHeight = 0.0f;
        float nameFontHeight = 0.0f;
        float nameCentre = 0.0f; // along
        float nut = 0.0f;        // along: the top line
        float fretEnd = 0.0f;    // along: the fourth fret line
        float fretSpacing = 0.0f;
        int firstFret = 0;
        int fretCount = maxFrets;

        int columnOf (int string) const;
        float stringAcross (int string) const;
        float fretLine (int line) const { return nut + (float) line * fretSpacing; }
        // Centre of a fretted position's row (any fret), or of the string name for fret 0.
        float fretAlong (int fret) const;
        juce::Point<float> toPoint (float along, float across) const;
        juce::Point<float> positionOf (int string, int fret) const;
        bool showsFret (int fret) const { return fret >= firstFret && fret <= firstFret + fretCount - 1; }
    };

    Fret5Widget();
    ~Fret5Widget() override;

    void setShape (const ShapeMap& shape, int rootPitchClass);
    void clearShape();
    // Marks every position of frets 0..3 whose pitch class is listed; the default (transparent)
    // colour stands for the chord colour.
    void setScaleMarkers (const std::vector<int>& pitchClasses, juce::Colour colour);
    void clearScaleMarkers();
    void setLabelMode (const juce::String& mode); // "fret" or "note"; anything else is ignored
    const juce::String& getLabelMode() const noexcept { return labelMode; }
    void setAccidentalStyle (const juce::String& style);
    const juce::String& getAccidentalStyle() const noexcept { return accidentalStyle; }
    void setInteractive (bool shouldBeInteractive);
    bool isInteractive() const noexcept { return interactive; }
    // vertical: 0 on its side, anything else upright. The owner lays out again when the
    // orientation changes, since the two need different room.
    void setFretLayout (FretLayout layout);
    FretLayout getFretLayout() const noexcept { return { orientation, leftHanded }; }

    const ShapeMap& getShape() const noexcept { return shape; }
    bool hasShape() const noexcept { return shapeSet; }
    int getRootPitchClass() const noexcept { return rootPitchClass; }
    const std::map<std::pair<int, int>, juce::Colour>& getScaleMarkers() const noexcept { return scaleMarkers; }
    std::optional<int> getHoverString() const noexcept { return hoverString; }
    std::optional<int> getHoverFret() const noexcept { return hoverFret; }
    ui::FretWindow getFretWindow() const;
    Geometry getGeometry() const;

    using juce::Component::hitTest;
    Hit hitTest (juce::Point<float> point) const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;

    bool editable = true;

    std::function<void (int string, int fret, int pitchClass)> onFretClicked;
    std::function<void (juce::String noteName)> onHoverNote;

private:
    void updateHover (const juce::MouseEvent& e);
    bool clearHover();
    void reportHover();
    juce::String dotLabel (int pitchClass, int fret) const;

    ShapeMap shape;
    int rootPitchClass = 0;
    bool shapeSet = false;
    juce::String labelMode { "fret" };
    juce::String accidentalStyle { "sharp" };
    std::optional<int> hoverString, hoverFret;
    int orientation = 1;
    int leftHanded = 0;
    bool interactive = true;
    std::map<std::pair<int, int>, juce::Colour> scaleMarkers; // (string, fret)

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Fret5Widget)
};
} // namespace qel

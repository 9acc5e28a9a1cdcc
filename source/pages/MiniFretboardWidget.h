#pragma once

#include "pages/ShapeMap.h"
#include "stores/Preferences.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace qel
{
// The small single-coloured guitar diagram of a degree card: up to five frets of one shape,
// X and O above the nut, dots on the fretted strings and the first fret's number at the left.
// Draws no background, so it sits on the card's fill.
class MiniFretboardWidget : public juce::Component
{
public:
    static constexpr int maxFrets = 5;

    MiniFretboardWidget();
    ~MiniFretboardWidget() override;

    void setShape (const ShapeMap& shape, int rootPitchClass);
    void clear();
    // Empty: the primary text colour.
    void setColour (std::optional<juce::Colour> colour);
    void setCardStyle (bool cardStyle);
    // Only the handedness counts: the card diagram is always upright.
    void setFretLayout (FretLayout layout);

    const ShapeMap& getShape() const noexcept { return shape; }
    bool hasShape() const noexcept { return shapeSet; }
    int getRootPitchClass() const noexcept { return rootPitchClass; }
    bool isLeftHanded() const noexcept { return leftHanded; }
    bool isCardStyle() const noexcept { return cardStyle; }
    std::optional<juce::Colour> getColour() const noexcept { return colour; }
    juce::Colour getDrawingColour() const;
    ui::FretWindow getFretWindow() const;

    // Geometry of the current size and window.
    struct Geometry
    {
        int firstFret = 0, fretCount = 0, rows = 0;
        float fretSpacing = 0.0f;   // u
        float stringSpacing = 0.0f; // o
        float scale = 1.0f;         // s
        float top = 12.0f, left = 14.0f;

        float stringX (int column) const { return left + (float) column * stringSpacing; }
        float lineY (int line) const { return top + (float) line * fretSpacing; }
    };
    Geometry getGeometry() const;
    int columnOf (int string) const { return leftHanded ? 5 - string : string; }

    void paint (juce::Graphics& g) override;

private:
    ShapeMap shape;
    int rootPitchClass = 0;
    bool shapeSet = false;
    bool leftHanded = false;
    bool cardStyle = false;
    std::optional<juce::Colour> colour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MiniFretboardWidget)
};
} // namespace qel

#pragma once

#include "core/shapes/GuitarShape.h"
#include "pages/ChordCell.h"
#include "pages/MiniFretboardWidget.h"

#include <functional>
#include <vector>

namespace qel
{
// One degree of the chord column: its card and the card's small guitar diagram of one of the
// chord's shapes (at most 10, best first), with the index of the shape shown.
class ChordMiniRow : public juce::Component
{
public:
    static constexpr int maxShapes = 10;

    ChordMiniRow();
    ~ChordMiniRow() override;

    // Shows the chord and searches its shapes, showing the one at shapeIndex (clamped).
    void setChord (const juce::String& root, const juce::String& quality, const juce::StringArray& notes,
                   const juce::String& key, const juce::String& scale, const juce::String& accidental,
                   int shapeIndex = 0);
    void clear();

    void setDegree (int degree);
    void setKeyHint (const juce::String& hint);
    void setSelected (bool selected);
    void setShowKeyHint (bool show);
    void setPlaying (bool playing);
    void setUseJazzSymbols (bool useJazz);
    void setFretLayout (FretLayout layout);
    void setCardStyle (bool cardStyle);

    // index + delta wrapped into 0..count-1 (count > 0).
    static int wrapShapeIndex (int index, int delta, int count);

    void refreshShapes (int index);
    void selectShape (int index);
    void stepShape (int delta);
    int getShapeIndex() const noexcept { return shapeIndex; }
    const std::vector<shapes::GuitarShape>& getShapes() const noexcept { return shapes; }

    bool isEmpty() const noexcept { return cell.getRoot().isEmpty(); }
    const juce::String& getRoot() const noexcept { return cell.getRoot(); }
    const juce::String& getQuality() const noexcept { return cell.getQuality(); }
    const juce::StringArray& getNotes() const noexcept { return cell.getNotes(); }
    bool isCardStyle() const noexcept { return cardStyle; }

    ChordCell& getCell() noexcept { return cell; }
    MiniFretboardWidget& getDiagram() noexcept { return diagram; }

    // The diagram is drawn in the card's text colour.
    void updateDiagramColour();

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::function<void (int degree)> onPress;
    std::function<void (int degree)> onRelease;

private:
    void showShape();

    ChordCell cell;
    MiniFretboardWidget diagram;
    std::vector<shapes::GuitarShape> shapes;
    int shapeIndex = 0;
    bool cardStyle = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordMiniRow)
};
} // namespace qel

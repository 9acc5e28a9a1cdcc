#pragma once

#include "core/theory/Suggestion.h"
#include "ui/ChordTile.h"
#include "ui/RuledButton.h"
#include "ui/SegmentedControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qel
{
//==============================================================================
// The "Suggestions" card of the palette page: a strategy filter, the Mutate, Fill, Dice and
// Clear buttons, and a scrolling grid of chord tiles, one per suggested chord. It shows the
// list the page gives it, filtered and without repeats, and reports clicks; a tile dragged
// out of it carries its chord to the page's piano. It computes no suggestions itself.
class ChordSuggestionPicker : public juce::Component
{
public:
    ChordSuggestionPicker();
    ~ChordSuggestionPicker() override;

    // Each may be empty.
    std::function<void (const Suggestion&)> onSuggestion; // a tile clicked, with any button
    std::function<void()> onClear;
    std::function<void()> onMutate;
    std::function<void()> onFill;
    std::function<void()> onDice;

    // The key's pitch class (wrapped into 0..11) and its scale's pitch classes, tonic first:
    // what the next tiles' harmonic function is judged against.
    void setKeyContext (int key, std::vector<int> scalePitchClasses);
    // The full list, best first; the tiles are rebuilt under the current filter.
    void setSuggestions (std::vector<Suggestion> list, bool jazz);
    // No tiles, and the filter back to "All".
    void clearSuggestions();
    // The suggestion a tile on screen shows; null for any other component.
    const Suggestion* findSuggestionForTile (const juce::Component* component) const;
    // The filter control's choice: 0 "All", then the strategies in engine order. The current
    // filter again, or an index outside the list, changes nothing.
    void setFilter (int segmentIndex);

    // The chord a suggestion's tile carries and shows.
    static ui::LaneChord makeLaneChord (const Suggestion& suggestion, int key, const std::vector<int>& scalePitchClasses,
                                        bool jazz);

    // Tiles laid out in a viewport of a width: as many 112 px columns as fit beside the
    // scroll bar, none narrower than 104 px, in rows 64 px apart.
    struct TileGrid
    {
        int contentWidth = 0, contentHeight = 0;
        int columns = 1, tileWidth = 104;

        juce::Rectangle<int> tileBounds (int index) const;
    };
    static TileGrid computeTileGrid (int viewportWidth, int tileCount);

    static constexpr int maxTilesAll = 48;
    static constexpr int maxTilesPerStrategy = 24;

    //==============================================================================
    const std::string& getFilter() const noexcept { return filter; }
    const std::vector<std::string>& getFilterKeys() const noexcept { return filterKeys; }
    const std::vector<Suggestion>& getSuggestions() const noexcept { return suggestions; }
    const std::vector<Suggestion>& getShown() const noexcept { return shown; }
    int getTileCount() const noexcept { return (int) tiles.size(); }
    ui::ChordTile* getTile (int index) const;
    int getKey() const noexcept { return key; }
    const std::vector<int>& getScalePitchClasses() const noexcept { return scalePitchClasses; }
    bool isJazz() const noexcept { return jazz; }
    juce::Rectangle<int> getTitleArea() const noexcept { return titleArea; }

    ui::SegmentedControl& getFilterControl() noexcept { return filterControl; }
    ui::RuledButton& getMutateButton() noexcept { return mutateButton; }
    ui::RuledButton& getFillButton() noexcept { return fillButton; }
    ui::RuledButton& getDiceButton() noexcept { return diceButton; }
    ui::RuledButton& getClearButton() noexcept { return clearButton; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::Component& getContent() noexcept { return content; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void buildFilter();
    void rebuildRows();
    void layoutTiles();
    void chooseTile (const Suggestion& suggestion);

    std::vector<Suggestion> suggestions;
    std::vector<std::unique_ptr<ui::ChordTile>> tiles;
    std::vector<Suggestion> shown;
    // Tiles replaced while one of them was reporting its click: they go at the next rebuild,
    // once no click of theirs is running any more.
    std::vector<std::unique_ptr<ui::ChordTile>> retiredTiles;
    int reportingClicks = 0;

    ui::SegmentedControl filterControl { {}, 0 };
    std::vector<std::string> filterKeys;
    std::string filter { "all" };

    ui::RuledButton mutateButton { "Mutate" };
    ui::RuledButton fillButton { "Fill" };
    ui::RuledButton diceButton { "Dice" };
    ui::RuledButton clearButton { "Clear" };

    juce::Viewport viewport;
    juce::Component content;
    juce::Rectangle<int> titleArea;

    int key = 0;
    std::vector<int> scalePitchClasses;
    bool jazz = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordSuggestionPicker)
};
} // namespace qel

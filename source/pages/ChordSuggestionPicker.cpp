/*
 * Shows a ranked list of chord suggestions as clickable, draggable tiles and passes clicks on
 * through callbacks. A new list, a cleared list or another filter ends in rebuildRows, which makes
 * the tiles afresh and then lays them out. Tiles and the suggestions they show are kept in two
 * lists with the same indices, and lookups rely on that. A click handler may replace the list
 * while its own tile is still running, so replaced tiles are then parked instead of destroyed.
 */
#include "pages/ChordSuggestionPicker.h"

#include "core/theory/SuggestionAdapter.h"
#include "pages/ChordLabels.h"
#include "pages/HarmonicFunction.h"
#include "theme/AccidentalText.h"
#include "theme/ProfileScope.h"
#include "ui/CardDrawing.h"

#include <algorithm>
#include <set>

namespace qel
{
namespace
{
constexpr int headerHeightMax = 30;
constexpr int titleWidthMax = 130;
constexpr int controlHeight = 28;
constexpr int buttonGap = 6;
constexpr int filterGap = 10;
constexpr int gridGap = 10;
constexpr int scrollBarRoom = 12;
// The pitches are size plus gap: 112 is 104 + 8, and rowPitch 64 is 56 + 8. Change them together,
// or computeTileGrid's columns and heights no longer match the tiles.
constexpr int columnPitch = 112;
constexpr int tileGap = 8;
constexpr int minTileWidth = 104;
constexpr int tileHeight = 56;
constexpr int rowPitch = 64;

// Clicks on the card leave the keyboard focus where it was.
void noFocus (juce::Component& component)
{
    component.setWantsKeyboardFocus (false);
    component.setMouseClickGrabsKeyboardFocus (false);
}

juce::String fromUtf8 (const std::string& text)
{
    return juce::String::fromUTF8 (text.c_str());
}
} // namespace

ChordSuggestionPicker::ChordSuggestionPicker()
{
    buildFilter();

    mutateButton.setTooltip ("Change the selected chord into another chord that fits");
    fillButton.setTooltip ("Fill the selected blank key with the best chord");
    diceButton.setTooltip ("Fill every open key with a random chord that fits");
    clearButton.setTooltip ("Clear the selected chord");
    mutateButton.onClick = [this] {
        if (onMutate)
            onMutate();
    };
    fillButton.onClick = [this] {
        if (onFill)
            onFill();
    };
    diceButton.onClick = [this] {
        if (onDice)
            onDice();
    };
    clearButton.onClick = [this] {
        if (onClear)
            onClear();
    };
    for (auto* button : { &mutateButton, &fillButton, &diceButton, &clearButton })
    {
        noFocus (*button);
        addAndMakeVisible (*button);
    }

    // Only a vertical bar, shown when needed; vertical scrolling also works without the bar,
    // horizontal scrolling not at all.
    viewport.setScrollBarsShown (true, false, true, false);
    viewport.setScrollBarThickness (8);
    // The false keeps ownership here: content is a member, and the viewport must not delete it.
    viewport.setViewedComponent (&content, false);
    noFocus (viewport);
    noFocus (content);
    addAndMakeVisible (viewport);
}

ChordSuggestionPicker::~ChordSuggestionPicker()
{
    // Members are destroyed in reverse order, so content goes before viewport. Detaching it first
    // means the viewport lets go of it while it still exists.
    viewport.setViewedComponent (nullptr, false);
}

void ChordSuggestionPicker::buildFilter()
{
    // Keys and texts are filled in step: a segment's index in the control is its index in
    // filterKeys, which setFilter relies on.
    filterKeys = { "all" };
    juce::StringArray texts { "All" };
    for (const auto& id : theory::strategyIds())
    {
        filterKeys.push_back (id);
        texts.add (fromUtf8 (theory::strategyLabel (id)));
    }

    filterControl.setItems (texts);
    filterControl.setCompact (true);
    filterControl.setSelectedIndex (0, juce::dontSendNotification);
    noFocus (filterControl);
    // The select box is a component of its own, so the setting on the control does not cover it.
    filterControl.getSelectBox().setWantsKeyboardFocus (false);
    filterControl.onChange = [this] (int index) { setFilter (index); };
    addAndMakeVisible (filterControl);
}

//==============================================================================
void ChordSuggestionPicker::setKeyContext (int newKey, std::vector<int> pitchClasses)
{
    // The remainder of a negative number is negative in C++, so 12 is added before the second one:
    // -1 gives 11. Tiles already made keep their old function, so set the context before the
    // suggestions.
    key = ((newKey % 12) + 12) % 12;
    scalePitchClasses = std::move (pitchClasses);
}

void ChordSuggestionPicker::setSuggestions (std::vector<Suggestion> list, bool useJazz)
{
    jazz = useJazz;
    suggestions = std::move (list);
    rebuildRows();
}

void ChordSuggestionPicker::clearSuggestions()
{
    suggestions.clear();
    // Set directly, and the control without a notification, so that the tiles are rebuilt once.
    filter = "all";
    filterControl.setSelectedIndex (0, juce::dontSendNotification);
    rebuildRows();
}

const Suggestion* ChordSuggestionPicker::findSuggestionForTile (const juce::Component* component) const
{
    if (component == nullptr)
        return nullptr;
    // The result points into shown and is good only until the next rebuild. A parked tile is no
    // longer in the list and gives null.
    for (size_t i = 0; i < tiles.size(); ++i)
        if (tiles[i].get() == component)
            return &shown[i];
    return nullptr;
}

ui::ChordTile* ChordSuggestionPicker::getTile (int index) const
{
    return index >= 0 && index < (int) tiles.size() ? tiles[(size_t) index].get() : nullptr;
}

void ChordSuggestionPicker::setFilter (int segmentIndex)
{
    if (segmentIndex < 0 || segmentIndex >= (int) filterKeys.size() || filterKeys[(size_t) segmentIndex] == filter)
        return;

    filter = filterKeys[(size_t) segmentIndex];
    // Moves the control along when the call did not come from it; without a notification, as
    // onChange would lead back here.
    for (size_t i = 0; i < filterKeys.size(); ++i)
        if (filterKeys[i] == filter)
            filterControl.setSelectedIndex ((int) i, juce::dontSendNotification);
    rebuildRows();
}

ui::LaneChord ChordSuggestionPicker::makeLaneChord (const Suggestion& suggestion, int keyPitchClass,
                                                    const std::vector<int>& pitchClasses, bool useJazz)
{
    const auto root = fromUtf8 (suggestion.root);
    ui::LaneChord chord;
    chord.symbol = withAccidentalGlyphsCompact (root) + qualitySymbolText (fromUtf8 (suggestion.quality), useJazz);
    chord.roman = fromUtf8 (suggestion.roman);
    chord.function = classifyHarmonicFunction (root, suggestion.quality, keyPitchClass, pitchClasses);
    chord.tension = -1.0f;
    chord.length = 4.0;
    return chord;
}

//==============================================================================
void ChordSuggestionPicker::chooseTile (const Suggestion& suggestion)
{
    // The answer may rebuild the tiles, this one among them: its copy of the suggestion and
    // the tile itself have to outlive the call.
    const auto chosen = suggestion;
    // Tells rebuildRows that a tile's handler is on the stack. A count rather than a flag, so that
    // a nested click does not end the outer one's protection.
    ++reportingClicks;
    if (onSuggestion)
        onSuggestion (chosen);
    --reportingClicks;
}

void ChordSuggestionPicker::rebuildRows()
{
    QEL_PROFILE_SCOPE ("ChordSuggestionPicker::rebuildRows");

    // This detaches the tiles without deleting them, so parked ones leave the screen at once too.
    content.removeAllChildren();
    if (reportingClicks > 0)
    {
        for (auto& tile : tiles)
            retiredTiles.push_back (std::move (tile));
    }
    else
    {
        retiredTiles.clear();
    }
    tiles.clear();
    shown.clear();

    const bool all = filter == "all";
    const size_t limit = all ? (size_t) maxTilesAll : (size_t) maxTilesPerStrategy;
    std::set<std::string> taken;

    for (const auto& suggestion : suggestions)
    {
        // Counts tiles made, not suggestions read: skipped repeats and other strategies' chords do
        // not use up the limit.
        if (tiles.size() >= limit)
            break;

        if (all)
        {
            // The best-scored occurrence of each chord stands for it.
            if (! taken.insert (suggestion.root + "|" + suggestion.quality).second)
                continue;
        }
        else if (suggestion.strategy != filter)
        {
            continue;
        }

        auto tile = std::make_unique<ui::ChordTile> (makeLaneChord (suggestion, key, scalePitchClasses, jazz),
                                                     juce::String());
        tile->draggable = true;
        tile->setSelected (false);
        noFocus (*tile);
        // The handler holds its own copy, since the suggestion list can be replaced while the tile
        // lives.
        tile->onClick = [this, suggestion] (const ui::LaneChord&) { chooseTile (suggestion); };
        content.addAndMakeVisible (*tile);
        tiles.push_back (std::move (tile));
        shown.push_back (suggestion);
    }

    // The card's size has not changed, so nothing else would place the new tiles.
    resized();
}

//==============================================================================
juce::Rectangle<int> ChordSuggestionPicker::TileGrid::tileBounds (int index) const
{
    // Tiles fill row by row: with 3 columns of 104 px, index 5 is column 2 of row 1, at x 224, y
    // 64.
    const int c = std::max (1, columns);
    return { (tileWidth + tileGap) * (index % c), rowPitch * (index / c), tileWidth, tileHeight };
}

ChordSuggestionPicker::TileGrid ChordSuggestionPicker::computeTileGrid (int viewportWidth, int tileCount)
{
    TileGrid grid;
    grid.contentWidth = viewportWidth >= scrollBarRoom + 1 ? viewportWidth - scrollBarRoom : 0;
    // The last column needs no gap after it, hence the added tileGap. A 460 px viewport leaves 448
    // px: 456 / 112 gives 4 columns, each (448 - 32 + 8) / 4 = 106 px wide, and 4 x 106 + 3 x 8
    // fills the 448 again.
    grid.columns = std::max (1, (grid.contentWidth + tileGap) / columnPitch);
    grid.tileWidth = std::max (minTileWidth, (grid.contentWidth - grid.columns * tileGap + tileGap) / grid.columns);
    // Rounds up to whole rows: 9 tiles in 4 columns make 3 rows, 3 x 64 - 8 = 184 px high.
    const int rows = (std::max (0, tileCount) + grid.columns - 1) / grid.columns;
    grid.contentHeight = rows > 0 ? rows * rowPitch - tileGap : 0;
    return grid;
}

void ChordSuggestionPicker::resized()
{
    QEL_PROFILE_SCOPE ("ChordSuggestionPicker::resized");

    const auto bounds = getLocalBounds();
    const int x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();

    const int headerHeight = std::min (h, headerHeightMax);
    titleArea = { x, y, std::min (w, titleWidthMax), headerHeight };
    const int controlY = y + headerHeight / 2 - controlHeight / 2;

    // From the right edge leftwards, out of the room the title leaves.
    int room = std::max (0, w - titleArea.getWidth());
    int right = x + w;
    // Clear ends up rightmost and Mutate leftmost. Each takes what it can of the remaining room,
    // so on a narrow card Mutate shrinks first, down to zero width.
    for (auto* button : { &clearButton, &diceButton, &fillButton, &mutateButton })
    {
        const int width = std::min (room, button->getPreferredWidth());
        right -= width;
        room -= width;
        button->setBounds (right, controlY, width, controlHeight);
        const int gap = std::min (room, buttonGap);
        right -= gap;
        room -= gap;
    }

    // The filter comes last and gets only what title and buttons leave, less its gap.
    const int filterWidth = std::max (0, std::min (filterControl.getPreferredWidth(), room - filterGap));
    filterControl.setBounds (titleArea.getRight(), controlY, filterWidth, controlHeight);

    const int gap = std::min (h - headerHeight, gridGap);
    viewport.setBounds (x, y + headerHeight + gap, w, std::max (0, h - headerHeight - gap));

    layoutTiles();
}

void ChordSuggestionPicker::layoutTiles()
{
    // Room for the scroll bar is taken off whether or not it shows, so tiles do not shift when it
    // appears. The width is the viewport's, so its bounds must be set first.
    const auto grid = computeTileGrid (viewport.getWidth(), (int) tiles.size());
    for (size_t i = 0; i < tiles.size(); ++i)
        tiles[i]->setBounds (grid.tileBounds ((int) i));
    content.setSize (grid.contentWidth, grid.contentHeight);
}

void ChordSuggestionPicker::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("ChordSuggestionPicker::paint");

    if (! titleArea.isEmpty())
        ui::drawCardTitle (g, "Suggestions", titleArea.toFloat());
}
} // namespace qel

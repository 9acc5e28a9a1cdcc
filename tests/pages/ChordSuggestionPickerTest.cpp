// The suggestion card on its own: filtering, repeats, tile texts and colours, the grid, the
// header, and clicks through a real window.
#include "pages/ChordSuggestionPicker.h"

#include "pages/ChordLabels.h"
#include "pages/HarmonicFunction.h"
#include "theme/AccidentalText.h"
#include "ui/ChordHeader.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace qel;
using namespace qel::test;

namespace
{
// Fills only the five fields these tests read; anything else in the Suggestion keeps its default.
// The roman numeral defaults to "I" because most lists here are checked by chord and strategy, not
// by numeral.
Suggestion suggestion (const std::string& root, const std::string& quality, const std::string& strategy, int score,
                       const std::string& roman = "I")
{
    Suggestion s;
    s.root = root;
    s.quality = quality;
    s.strategy = strategy;
    s.score = score;
    s.roman = roman;
    return s;
}

// The order matters: sixtyChordsTwice runs through every root for one quality before the next, so
// its first three chords are C, C# and D major. The tests that click tile 1 and tile 2 expect
// "C#|M" and "D|M" for that reason.
const char* const roots[] = { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };
const char* const qualities[] = { "M", "m", "7", "maj7", "m7" };
// The `% 8` in sixtyChordsTwice is the length of this array; change both together.
const char* const strategies[] = { "functional", "voice_leading", "circle", "modal",
                                   "leading_tone", "relative", "cadence", "extension" };

// Sixty different chords, best first, each suggested twice: once by strategy i mod 8 and
// once more, worse scored and by another strategy, further down.
std::vector<Suggestion> sixtyChordsTwice()
{
    std::vector<Suggestion> list;
    for (int pass = 0; pass < 2; ++pass)
    {
        int i = 0;
        for (const auto* quality : qualities)
            for (const auto* root : roots)
            {
                // The shift by 3 gives a chord a different strategy in each pass: C major (i = 0)
                // comes first as "functional" with score 10, then as "modal" with score 110. A
                // lower score is the better one, and the numeral records the pass, so a test can
                // tell which of the two occurrences was kept.
                list.push_back (suggestion (root, quality, strategies[(i + 3 * pass) % 8], 10 + i + 100 * pass,
                                            pass == 0 ? "first" : "again"));
                ++i;
            }
    }
    return list;
}

// Root and quality alone make a chord here; strategy, score and numeral are left out, so two
// suggestions of one chord compare equal.
std::string chordOf (const Suggestion& s)
{
    return s.root + "|" + s.quality;
}

class Picker : public testing::Test
{
protected:
    Picker()
    {
        picker.setBounds (0, 0, 1000, 224);
        // Stores text made from the suggestion, not the reference, so the record stays valid
        // whatever happens to the picker's list afterwards.
        picker.onSuggestion = [this] (const Suggestion& s) { chosen.push_back (chordOf (s)); };
    }

    // Looks the index up in the picker's own key list, so tests name a strategy and don't depend
    // on its position. A key that isn't there gives the list's size, an index the picker is
    // expected to ignore: a misspelt name would leave the previous filter in place.
    int filterIndex (const std::string& strategy) const
    {
        const auto& keys = picker.getFilterKeys();
        return (int) (std::find (keys.begin(), keys.end(), strategy) - keys.begin());
    }

    ChordSuggestionPicker picker;
    std::vector<std::string> chosen;
};

//==============================================================================
TEST_F (Picker, AllShowsAtMost48TilesEachChordOnceAtItsBestPlace)
{
    picker.setSuggestions (sixtyChordsTwice(), false);

    // The 120 suggestions hold 60 different chords, so the limit of 48 is what ends the list, not
    // a shortage of chords.
    ASSERT_EQ (picker.getTileCount(), 48);
    std::set<std::string> seen;
    for (const auto& s : picker.getShown())
    {
        EXPECT_TRUE (seen.insert (chordOf (s)).second) << chordOf (s) << " twice";
        EXPECT_EQ (s.roman, "first") << chordOf (s) << ": the better-scored occurrence stands for the chord";
    }
    // Counts the components themselves, so tiles left behind by an earlier build or hidden ones
    // would show up as extra children.
    EXPECT_EQ (picker.getContent().getNumChildComponents(), 48);
}

TEST_F (Picker, AStrategyShowsAtMost24TilesAllOfItRepeatsIncluded)
{
    // 30 "circle" suggestions among others, the same chord twice at the top.
    std::vector<Suggestion> list;
    list.push_back (suggestion ("G", "7", "circle", 1));
    list.push_back (suggestion ("G", "7", "circle", 2));
    // Adds 28 suggestions to each of two strategies, which makes 30 for "circle". At i = 7 the
    // indices give G and "7" again, a third occurrence of that chord.
    for (int i = 0; i < 28; ++i)
    {
        list.push_back (suggestion (roots[i % 12], qualities[i % 5], "circle", 10 + i));
        list.push_back (suggestion (roots[i % 12], "m", "modal", 10 + i));
    }

    picker.setSuggestions (list, false);
    picker.setFilter (filterIndex ("circle"));

    ASSERT_EQ (picker.getTileCount(), 24);
    for (const auto& s : picker.getShown())
        EXPECT_EQ (s.strategy, "circle");
    EXPECT_EQ (chordOf (picker.getShown()[0]), "G|7");
    EXPECT_EQ (chordOf (picker.getShown()[1]), "G|7") << "a strategy's own list is not de-duplicated";

    picker.setFilter (filterIndex ("modal"));
    // Every "modal" chord is minor, so its 28 suggestions hold only 12 different chords; 24 tiles
    // can be reached only if repeats are kept.
    EXPECT_EQ (picker.getTileCount(), 24);
    picker.setFilter (filterIndex ("cadence"));
    EXPECT_EQ (picker.getTileCount(), 0) << "no match: no tiles";
    EXPECT_EQ (picker.getContent().getHeight(), 0);
}

TEST_F (Picker, ChoosingTheCurrentSegmentAgainDoesNotRebuild)
{
    picker.setSuggestions (sixtyChordsTwice(), false);
    picker.setFilter (filterIndex ("modal"));
    // The tile's address stands for the build it belongs to: if the tiles were made anew, tile 0
    // would be another object.
    const auto* first = picker.getTile (0);
    ASSERT_NE (first, nullptr);

    picker.setFilter (filterIndex ("modal"));
    // The same choice by the other route, through the control's notification, as a user's click on
    // a segment would arrive.
    picker.getFilterControl().setSelectedIndex (filterIndex ("modal"), juce::sendNotification);
    EXPECT_EQ (picker.getTile (0), first);

    // The valid indices are 0 to 8, so 9 is the first one past the end. An index out of range must
    // change neither the filter nor the tiles.
    for (const int outside : { -1, 9, 100 })
    {
        picker.setFilter (outside);
        EXPECT_EQ (picker.getFilter(), "modal") << outside;
        EXPECT_EQ (picker.getTile (0), first) << outside;
    }
}

TEST_F (Picker, NewSuggestionsKeepTheFilterOnlyClearingReturnsToAll)
{
    picker.setSuggestions (sixtyChordsTwice(), false);
    picker.getFilterControl().setSelectedIndex (filterIndex ("relative"), juce::sendNotification);
    ASSERT_EQ (picker.getFilter(), "relative");

    picker.setSuggestions (sixtyChordsTwice(), true);
    EXPECT_EQ (picker.getFilter(), "relative");
    // The choice is held both as the picker's key and as the control's selected index; both have
    // to survive new suggestions, and both have to go back to "all" on clearing.
    EXPECT_EQ (picker.getFilterControl().getSelectedIndex(), filterIndex ("relative"));
    for (const auto& s : picker.getShown())
        EXPECT_EQ (s.strategy, "relative");

    picker.clearSuggestions();
    EXPECT_EQ (picker.getFilter(), "all");
    EXPECT_EQ (picker.getFilterControl().getSelectedIndex(), 0);
    EXPECT_EQ (picker.getTileCount(), 0);
    EXPECT_EQ (picker.getContent().getHeight(), 0);
    // Filling the picker again shows that clearing left it usable and that the reset filter really
    // applies: 48 tiles, where "relative" alone would give 15.
    picker.setSuggestions (sixtyChordsTwice(), false);
    EXPECT_EQ (picker.getTileCount(), 48);
}

TEST_F (Picker, TheFilterReadsAllAndTheEightStrategies)
{
    const juce::StringArray expected { "All", "Functional", "Voice-Leading", "Circle", "Modal",
                                       "Leading-Tone", "Relative", "Cadence", "Extension" };
    EXPECT_EQ (picker.getFilterControl().getItems(), expected);
    EXPECT_EQ (picker.getFilterKeys().front(), "all");
    EXPECT_EQ (picker.getFilterKeys().back(), "extension");
    EXPECT_TRUE (picker.getFilterControl().isCompact());
    EXPECT_FALSE (picker.getFilterControl().getWantsKeyboardFocus());
}

//==============================================================================
TEST (PickerGrid, ColumnsOf112PixelsNoTileNarrowerThan104)
{
    // The first two fields go into computeTileGrid, the other four are what it should return.
    struct Case
    {
        int viewport, tiles;
        int contentWidth, columns, tileWidth, contentHeight;
    };
    // The rows fit these sums: the content is 12 narrower than the viewport, never below 0; there
    // is one column per full 112 pixels, at least one; gaps are 8 and rows 56 high. For 1000 with
    // 48 tiles: 988 / 112 gives 8 columns, (988 - 7 * 8) / 8 gives 116 after rounding down, and 6
    // rows take 6 * 64 - 8 = 376.
    const Case cases[] = {
        { 236, 5, 224, 2, 108, 184 },   // three rows
        { 100, 3, 88, 1, 104, 184 },    // tiles wider than the content
        { 1000, 48, 988, 8, 116, 376 }, // the normal window
        { 1000, 0, 988, 8, 116, 0 },    // nothing to show: 0 high
        { 12, 1, 0, 1, 104, 56 },
        { 13, 1, 1, 1, 104, 56 },
        { 0, 2, 0, 1, 104, 120 },
    };
    for (const auto& c : cases)
    {
        const auto grid = ChordSuggestionPicker::computeTileGrid (c.viewport, c.tiles);
        EXPECT_EQ (grid.contentWidth, c.contentWidth) << c.viewport;
        EXPECT_EQ (grid.columns, c.columns) << c.viewport;
        EXPECT_EQ (grid.tileWidth, c.tileWidth) << c.viewport;
        EXPECT_EQ (grid.contentHeight, c.contentHeight) << c.viewport << " with " << c.tiles;
    }

    // Tile 1 starts one tile and one gap along, at 108 + 8 = 116. Tile 4 opens the third row, at 2
    // * (56 + 8) = 128.
    const auto two = ChordSuggestionPicker::computeTileGrid (236, 5);
    EXPECT_EQ (two.tileBounds (0), juce::Rectangle<int> (0, 0, 108, 56));
    EXPECT_EQ (two.tileBounds (1), juce::Rectangle<int> (116, 0, 108, 56));
    EXPECT_EQ (two.tileBounds (4), juce::Rectangle<int> (0, 128, 108, 56));
}

TEST_F (Picker, TilesSitInTheGridOfTheViewportsWidth)
{
    picker.setSuggestions (sixtyChordsTwice(), false);
    // The bounds expected for tile 3: with two columns it is second in the second row, with one
    // column it is fourth from the top, at 3 * 64 = 192.
    const std::pair<int, juce::Rectangle<int>> widths[] = { { 236, { 116, 64, 108, 56 } }, { 100, { 0, 192, 104, 56 } } };
    for (const auto& [width, fourth] : widths)
    {
        // Only the size changes here, no suggestions are set again, so resizing alone has to lay
        // the tiles out.
        picker.setSize (width, 224);
        ASSERT_EQ (picker.getViewport().getWidth(), width);
        EXPECT_EQ (picker.getTile (3)->getBounds(), fourth) << width;
        EXPECT_EQ (picker.getContent().getWidth(), width - 12) << width;
    }
    // Relies on the loop having ended at width 100, where the 48 tiles stand in one column.
    EXPECT_EQ (picker.getContent().getHeight(), 48 * 64 - 8);
}

TEST_F (Picker, HeaderTitleButtonsFromTheRightThenTheFilter)
{
    picker.setSuggestions (sixtyChordsTwice(), false);
    EXPECT_EQ (picker.getTitleArea(), juce::Rectangle<int> (0, 0, 130, 30));

    // The right edge of the next button, moved left by each button's width and a gap of 6. Clear
    // is the rightmost and Mutate the leftmost.
    int right = 1000;
    for (auto* button : { &picker.getClearButton(), &picker.getDiceButton(), &picker.getFillButton(),
                          &picker.getMutateButton() })
    {
        EXPECT_EQ (button->getBounds(),
                   juce::Rectangle<int> (right - button->getPreferredWidth(), 1, button->getPreferredWidth(), 28))
            << button->getButtonText();
        right -= button->getPreferredWidth() + 6;
        EXPECT_FALSE (button->getWantsKeyboardFocus());
    }

    auto& filter = picker.getFilterControl();
    const int room = right - 130; // what the buttons and their gaps leave
    EXPECT_EQ (filter.getBounds(), juce::Rectangle<int> (130, 1, std::min (filter.getPreferredWidth(), room - 10), 28));
    // The select box replaces the segments exactly when the filter is given less than its
    // preferred width. The comparison holds whichever case the button widths of this build
    // produce.
    EXPECT_EQ (filter.showsSelectBox(), filter.getWidth() < filter.getPreferredWidth());
    EXPECT_EQ (picker.getViewport().getBounds(), juce::Rectangle<int> (0, 40, 1000, 184));

    // Too narrow for everything: the buttons share what there is, the filter gets none.
    picker.setSize (200, 20);
    EXPECT_EQ (picker.getTitleArea(), juce::Rectangle<int> (0, 0, 130, 20));
    EXPECT_EQ (filter.getWidth(), 0);
    EXPECT_GE (picker.getMutateButton().getX(), 130);
    EXPECT_EQ (picker.getClearButton().getRight(), 200);
    // At 20 high there is no space below the 40 pixels of header, and the viewport must end at 0,
    // not at a negative height.
    EXPECT_EQ (picker.getViewport().getHeight(), 0);
}

//==============================================================================
TEST_F (Picker, TilesShowTheChordItsNumeralAndItsFunction)
{
    const std::vector<int> cMajor { 0, 2, 4, 5, 7, 9, 11 };
    // Keys wrap to 0..11, negative ones too: 12 becomes 0 and -5 becomes 7, where a plain C++
    // remainder would leave -5.
    picker.setKeyContext (12, cMajor);
    EXPECT_EQ (picker.getKey(), 0);
    picker.setKeyContext (-5, cMajor);
    EXPECT_EQ (picker.getKey(), 7);
    // Back to C major, because the functions expected below are read against this key: Bb lies
    // outside its scale.
    picker.setKeyContext (0, cMajor);

    struct Case
    {
        Suggestion s;
        bool jazz;
        juce::String symbol;
        int function;
    };
    const Case cases[] = {
        { suggestion ("C", "M", "functional", 1, "I"), false, "C", harmonicHome },
        { suggestion ("C", "M", "functional", 1, "I"), true, "C" + qualitySymbolText ("M", true), harmonicHome },
        { suggestion ("D", "m7", "circle", 1, "ii7"), false, "D" + qualitySymbolText ("m7", false), harmonicLift },
        { suggestion ("G", "7", "cadence", 1, "V7"), false, "G7", harmonicTension },
        { suggestion ("Bb", "M", "modal", 1, "bVII"), false, withAccidentalGlyphsCompact ("Bb"), harmonicOutside },
    };
    for (const auto& c : cases)
    {
        picker.setSuggestions ({ c.s }, c.jazz);
        ASSERT_EQ (picker.getTileCount(), 1);
        const auto* tile = picker.getTile (0);
        const auto& chord = tile->getChord();
        SCOPED_TRACE (chord.symbol);
        EXPECT_EQ (chord.symbol, c.symbol);
        EXPECT_EQ (chord.roman, juce::String (c.s.roman));
        EXPECT_EQ (chord.function, c.function);
        EXPECT_FLOAT_EQ (chord.tension, -1.0f);
        EXPECT_DOUBLE_EQ (chord.length, 4.0);
        EXPECT_TRUE (tile->getLabel().isEmpty()) << "no badge";
        EXPECT_FALSE (tile->isSelected());
        EXPECT_TRUE (tile->draggable);
        // Compares addresses: the lookup returns the entry in the shown list itself, not an equal
        // copy.
        EXPECT_EQ (picker.findSuggestionForTile (tile), &picker.getShown()[0]);
    }
    EXPECT_EQ (juce::String (qualitySymbolText ("M", false)), "") << "a major chord shows its root alone";
    EXPECT_EQ (picker.findSuggestionForTile (&picker), nullptr);
    EXPECT_EQ (picker.findSuggestionForTile (nullptr), nullptr);
}

TEST_F (Picker, AnAnswerThatRebuildsTheTilesLeavesTheClickedOneAlive)
{
    picker.setSuggestions (sixtyChordsTwice(), false);
    // As the page does: the choice refreshes the list, twice over.
    picker.onSuggestion = [this] (const Suggestion& s) {
        // This handler replaces the fixture's and reads the suggestion before and after the
        // rebuilds, so one click leaves two entries. The second entry is right only if the
        // reference still points at a living suggestion.
        chosen.push_back (chordOf (s));
        picker.setSuggestions (sixtyChordsTwice(), false);
        picker.setSuggestions (sixtyChordsTwice(), false);
        chosen.push_back (chordOf (s));
    };
    auto* tile = picker.getTile (2);
    ASSERT_NE (tile, nullptr);
    // Called directly, so the rebuilds run inside the tile's own callback. Destroying the tile
    // there would destroy the function being executed and the chord passed to it.
    tile->onClick (tile->getChord());
    ASSERT_EQ (chosen.size(), 2u);
    EXPECT_EQ (chosen[0], "D|M");
    EXPECT_EQ (chosen[1], "D|M") << "the suggestion handed over outlived the rebuild";
    EXPECT_EQ (picker.getTileCount(), 48);
}

//==============================================================================
class PickerWindow : public Picker
{
protected:
    // Like the palette page: a parent that wants the keyboard focus, beside the component
    // that holds it (the shell, which keeps it for its key dispatch).
    struct Page : juce::Component
    {
        // JUCE passes a click's focus request up from a component that doesn't want it to its
        // parent. A page that wants the focus would therefore take it from the keeper if a child
        // let the request through.
        Page() { setWantsKeyboardFocus (true); }
    };

    void SetUp() override
    {
        QEL_REQUIRE_DISPLAY();
        picker.setSuggestions (sixtyChordsTwice(), false);
        page.setBounds (0, 0, 1000, 240);
        page.addAndMakeVisible (picker);
        picker.setMouseClickGrabsKeyboardFocus (false); // as the page leaves each of its children
        keeper.setWantsKeyboardFocus (true);
        // Below the picker, which ends at 224, so none of the clicks in these tests land on the
        // keeper.
        keeper.setBounds (0, 230, 10, 10);
        page.addAndMakeVisible (keeper);
        window = std::make_unique<DesktopWindow> (page, 1000, 240);
    }

    void TearDown() override
    {
        // The window goes first, while the page it shows is still whole. GoogleTest also calls
        // TearDown after a SetUp that ended early, and then both steps do nothing. The children
        // are members, so removing them from the page deletes nothing.
        window.reset();
        page.removeAllChildren();
    }

    Page page;
    juce::Component keeper;
    std::unique_ptr<DesktopWindow> window;
};

TEST_F (PickerWindow, EitherButtonChoosesTheTileAndTheButtonsReport)
{
    std::vector<std::string> buttons;
    picker.onMutate = [&] { buttons.push_back ("mutate"); };
    picker.onFill = [&] { buttons.push_back ("fill"); };
    picker.onDice = [&] { buttons.push_back ("dice"); };
    picker.onClear = [&] { buttons.push_back ("clear"); };

    window->click (*picker.getTile (1), { 30, 20 });
    window->pause();
    window->click (*picker.getTile (1), { 30, 20 }, juce::ModifierKeys::rightButtonModifier);
    window->pause();
    pump (20);
    EXPECT_EQ (chosen, (std::vector<std::string> { "C#|M", "C#|M" }));

    for (auto* button : { &picker.getMutateButton(), &picker.getFillButton(), &picker.getDiceButton(),
                          &picker.getClearButton() })
    {
        window->click (*button, button->getLocalBounds().getCentre().toFloat());
        window->pause();
    }
    pump (20);
    // One entry per button in the order clicked shows that each is wired to its own callback and
    // reports once.
    EXPECT_EQ (buttons, (std::vector<std::string> { "mutate", "fill", "dice", "clear" }));
}

TEST_F (PickerWindow, ClicksLeaveTheKeyboardFocusWhereItWas)
{
    keeper.grabKeyboardFocus();
    pump (20);
    // Without the focus in place beforehand, the check at the end would say nothing about the
    // clicks.
    ASSERT_TRUE (keeper.hasKeyboardFocus (false));

    window->click (*picker.getTile (0), { 30, 20 });
    window->pause();
    window->click (picker.getDiceButton(), { 10, 10 });
    window->pause();
    // The first row of tiles ends at 56 and the second starts at 64, so y = 60 hits the content in
    // the gap.
    window->click (picker.getContent(), { 2, 60 }); // between tiles
    window->pause();
    window->click (picker, { 60, 10 }); // the title
    pump (20);
    EXPECT_TRUE (keeper.hasKeyboardFocus (false));
}
} // namespace

/*
 * Checks a draggable chord tile in two ways. The render tests paint a tile into an image without a
 * window and compare pixels, badge bounds and recorded glyph positions with values worked out from
 * the theme and the cell layout. The window tests share a fixture that puts a tile and a drop
 * target under one drag container in a desktop window, then send presses, moves and releases.
 * Callbacks and the target store what arrives, so each test can tell a click, a right click and a
 * drag apart.
 */
#include "GlyphRecorder.h"
#include "UiTestSupport.h"

#include "theme/AccidentalText.h"

#include "ui/ChordCellDrawing.h"
#include "ui/ChordHeader.h"
#include "ui/ChordTile.h"

using namespace qel::ui;
using namespace qel::test;

namespace
{

// Sample chord for most of these tests. Symbol, roman numeral and function all hold different
// values, so a callback or payload that mixes up two fields shows in the comparison.
LaneChord dominant()
{
    LaneChord chord;
    chord.symbol = "G7";
    chord.roman = "V7";
    chord.function = 2;
    return chord;
}

// Tonic light and dominant dark, so that both badge inks show.
qel::Theme contrastTheme()
{
    auto theme = defaultTheme();
    theme.id = "test_contrast";
    theme.palette[9] = qel::makeThemePaletteSlot ("Tonic", juce::Colour (0xfff3e7a6));
    theme.palette[12] = qel::makeThemePaletteSlot ("Dominant", juce::Colour (0xff1b2446));
    // The two harmony tokens go back to their default assignments, so that they lead to the slots
    // recoloured above whatever the default theme assigned. The ASSERT_EQ on brightness in the
    // test below stops it if that link breaks.
    for (const auto* token : { "harmony.tonic", "harmony.dominant" })
        theme.assignments[token] = qel::getDefaultAssignment (token);
    return theme;
}

TEST (ChordTileRender, CardInTheFunctionColourWithABadgeInContrastingInk)
{
    ScopedTheme theme (contrastTheme());

    for (int function : { 0, 2 })
    {
        auto chord = dominant();
        chord.function = function;
        ChordTile tile (chord, "7");
        tile.setBounds (0, 0, 110, 70);
        const auto image = render (tile, "chord_tile_function" + juce::String (function));

        const auto F = harmonyFunctionColour (function);
        // The ink follows from perceived brightness: above 0.48 the badge is drawn in near black,
        // otherwise in white. With this theme function 0 takes the dark ink and function 2 the
        // white one, so both branches run.
        const bool light = F.getPerceivedBrightness() > 0.48f;
        ASSERT_EQ (light, function == 0) << "the test theme gives one light and one dark function";
        const auto ink = light ? juce::Colour (0xff121212) : juce::Colours::white;

        EXPECT_TRUE (pixelIsOpaque (image, 30, 50, F));
        const auto badge = tile.getBadgeBounds();
        // The face is 106 px wide on a 110 px tile. The badge keeps 6 px from its right edge and
        // is 16 px wide, which puts its left edge at 106 - 6 - 16 = 84.
        EXPECT_EQ (badge, juce::Rectangle<float> (106 - 6 - 16, 6, 16, 15)) << "a one-character label gets the 16 px minimum";
        EXPECT_TRUE (pixelIsOpaque (image, (int) badge.getX(), (int) badge.getCentreY(), ink, 40)) << "outline";
        // The badge is shrunk by 2 px on each side before the search, so that its outline, which
        // has the same ink, cannot pass for the label.
        EXPECT_FALSE (inkColumns (image, ink, F, badge.reduced (2.0f).toNearestInt()).isEmpty()) << "label";
    }

    // An empty label means no badge at all, reported as empty bounds rather than as a box of
    // minimum width.
    ChordTile plain (dominant(), {});
    EXPECT_TRUE (plain.getBadgeBounds().isEmpty());
}

TEST (ChordTileRender, NamesThatDoNotFitShrinkThenEndInAnEllipsisInsideTheirLines)
{
    const auto flat = qel::flatGlyph(), sharp = qel::sharpGlyph();
    struct Case
    {
        const char* what;
        juce::String symbol, roman;
        int width, height;
    };
    const Case cases[] = {
        { "the Neapolitan on a suggestion tile", "D" + flat, "N (Neapolitan)", 104, 56 },
        { "an augmented sixth, fitting", "A" + flat + "7" + flat + "5", "Fr+6", 104, 56 },
        { "a long chord on a small tile", "C" + sharp + "minMaj7(add11)", "V/vii (borrowed)", 80, 40 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LaneChord chord;
        chord.symbol = c.symbol;
        chord.roman = c.roman;
        chord.function = 3;
        ChordTile tile (chord, {});
        tile.setBounds (0, 0, c.width, c.height);

        juce::Image image (juce::Image::ARGB, c.width, c.height, true);
        // The tile paints through the recorder, so the test can ask which glyphs landed where
        // instead of guessing from pixels. The Graphics object lives in its own scope and is gone
        // before the image is saved.
        GlyphRecorder recorder (image);
        {
            juce::Graphics g (recorder);
            tile.paint (g);
        }
        // Keeping only these letters makes a short file name suffix without spaces or slashes: "N
        // (Neapolitan)" gives "NN", "Fr+6" gives "Fr". The suffix also separates the two cases
        // that are both 104 px wide.
        savePng (image, "chord_tile_fitted_" + juce::String (c.width) + "_" + c.roman.retainCharacters ("NFrV"));

        // The title's line and the second line, left of the grip.
        const auto face = cellFaceRect (tile.getLocalBounds().toFloat(), false);
        // The title height depends on the symbol, because a long name is shrunk to fit. The second
        // line starts 5 px below that height, so its search area has to be derived from t and not
        // from a fixed offset.
        const float t = fittedCellTitleHeight (c.symbol, face, false);
        const float u = fontHeightFor (face.getHeight(), false);
        // gx is the left edge of the 12 px grip, which sits 5 px from the face's right edge. On a
        // face 100 px wide it is 83, and the second line may use 83 - 7 - 2 = 74 px. The title is
        // not limited by the grip and keeps 7 px on both sides.
        const float x0 = 7.0f, y0 = 5.0f, gx = face.getWidth() - 5.0f - 12.0f;
        const auto title = recorder.within ({ x0, y0, face.getWidth() - 14.0f, t + 4.0f });
        const auto second = recorder.within ({ x0, y0 + t + 5.0f, gx - x0 - 2.0f, u + 4.0f });

        EXPECT_TRUE (drawnWholeOrShortened (title, c.symbol));
        EXPECT_TRUE (allInside (title, x0, x0 + face.getWidth() - 14.0f));
        EXPECT_TRUE (drawnWholeOrShortened (second, c.roman));
        EXPECT_TRUE (allInside (second, x0, gx - 2.0f));
    }
}

TEST (ChordTileRender, SelectionRepaintsOnlyOnChange)
{
    ChordTile tile (dominant(), {});
    tile.setBounds (0, 0, 110, 70);
    // JUCE drops repaint requests of invisible components, and a new component is invisible. The
    // recorder is attached after size and visibility are set, so that it sees only what
    // setSelected() causes.
    tile.setVisible (true);
    auto& repaints = RepaintRecorder::attach (tile);
    EXPECT_FALSE (tile.isSelected());
    tile.setSelected (false);
    EXPECT_TRUE (repaints.requests.empty()) << "an unchanged selection repaints nothing";
    tile.setSelected (true);
    tile.setSelected (true);
    // Two calls with true give exactly one request, for the whole tile.
    EXPECT_EQ (repaints.requests, (std::vector<juce::Rectangle<int>> { tile.getLocalBounds() }));
    const auto image = render (tile, "chord_tile_selected");
    // The point lies to the right of the 106 px face, in the strip where the shadow falls.
    EXPECT_TRUE (pixelIsOpaque (image, 108, 68, qel::published().shellBorder)) << "selected tiles cast the shadow";
}

//==============================================================================
struct DragRoot : juce::Component, juce::DragAndDropContainer
{
};

// Accepts every drag and keeps what the last drop delivered. The source pointer serves only for an
// identity check against the tile.
struct DropZone : juce::Component, juce::DragAndDropTarget
{
    bool isInterestedInDragSource (const SourceDetails&) override { return true; }
    void itemDropped (const SourceDetails& details) override
    {
        dropped = details.description;
        source = details.sourceComponent.get();
    }

    juce::var dropped;
    juce::Component* source = nullptr;
};

class ChordTileWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        QEL_REQUIRE_DISPLAY();
        root.setBounds (0, 0, 400, 200);
        tile.setBounds (10, 10, 120, 70);
        zone.setBounds (200, 10, 180, 180);
        root.addAndMakeVisible (tile);
        root.addAndMakeVisible (zone);
        // Only the left-click hook is set here. onRightClick stays empty, so that a test can see
        // what a right click does without it.
        tile.onClick = [this] (const LaneChord& c) { clicks.push_back (c.symbol); };
        window = std::make_unique<DesktopWindow> (root, 400, 200);
        pump (30);
    }

    // The window is closed while root and its children still exist, since they are members that
    // outlive this call.
    void TearDown() override
    {
        window.reset();
        pump (30);
    }

    DragRoot root;
    ChordTile tile { dominant(), "1" };
    DropZone zone;
    std::vector<juce::String> clicks, rightClicks;
    std::unique_ptr<DesktopWindow> window;
};

TEST_F (ChordTileWindow, FourPixelsStartNothingFivePixelsStartTheDrag)
{
    const juce::Point<float> start (40, 40);
    window->press (tile, start);
    window->dragTo (tile, start.translated (4, 0));
    EXPECT_FALSE (root.isDragAndDropActive());
    // The distance counts in a straight line from the press point, not as travel added up: the
    // path so far is 4 px plus about 3.2 px, yet no drag has begun.
    window->dragTo (tile, start.translated (3, 3)); // 4.24 px: still within the threshold
    EXPECT_FALSE (root.isDragAndDropActive());
    window->dragTo (tile, start.translated (5, 0));
    EXPECT_TRUE (root.isDragAndDropActive());
    // Compared as JSON text, because two juce::var objects are equal only when they hold the same
    // object instance.
    EXPECT_EQ (juce::JSON::toString (root.getCurrentDragDescription()), juce::JSON::toString (laneChordToJson (dominant())));

    window->releaseAt (tile, start.translated (5, 0));
    pump (60);
    EXPECT_TRUE (clicks.empty()) << "the release after a drag is no click";
}

TEST_F (ChordTileWindow, DroppedTileDeliversTheLaneChordPayload)
{
    window->press (tile, { 40, 40 });
    window->dragTo (tile, { 50, 40 });
    ASSERT_TRUE (root.isDragAndDropActive());
    // Drag positions are given relative to the tile. The zone's point (90, 90) is (290, 100) in
    // the root, and subtracting the tile's position (10, 10) gives (280, 90).
    const auto overZone = root.getLocalPoint (&zone, juce::Point<float> (90, 90)) - tile.getPosition().toFloat();
    window->dragTo (tile, overZone);
    pump (30);
    window->releaseAt (tile, overZone);
    // Waits for at most 50 rounds of 20, so a drag that does not end fails the check below instead
    // of hanging the test.
    for (int i = 0; i < 50 && root.isDragAndDropActive(); ++i)
        pump (20); // the drag image fades out before the drag counts as over

    EXPECT_FALSE (root.isDragAndDropActive());
    ASSERT_TRUE (zone.dropped.isObject());
    EXPECT_TRUE ((bool) zone.dropped["qelLaneChord"]);
    EXPECT_EQ (zone.dropped["symbol"].toString(), "G7");
    EXPECT_EQ ((int) zone.dropped["function"], 2);
    EXPECT_EQ (zone.source, &tile);
    EXPECT_TRUE (clicks.empty());
}

TEST_F (ChordTileWindow, ClicksAndRightClicks)
{
    window->click (tile, { 40, 40 });
    window->pause();
    EXPECT_EQ (clicks, (std::vector<juce::String> { "G7" }));

    window->click (tile, { 40, 40 }, juce::ModifierKeys::rightButtonModifier);
    window->pause();
    EXPECT_EQ (clicks.size(), 2u) << "without a right-click hook a right click is a click";

    tile.onRightClick = [this] (const LaneChord& c) { rightClicks.push_back (c.roman); };
    window->click (tile, { 40, 40 }, juce::ModifierKeys::rightButtonModifier);
    window->pause();
    EXPECT_EQ (clicks.size(), 2u);
    // The right-click hook stores the roman numeral while the click hook stores the symbol, so
    // "V7" shows which of them ran.
    EXPECT_EQ (rightClicks, (std::vector<juce::String> { "V7" }));
}

TEST_F (ChordTileWindow, HoverFollowsThePointer)
{
    window->moveTo (tile, { 40, 40 });
    EXPECT_TRUE (tile.isHovered());
    window->moveTo (zone, { 40, 40 });
    EXPECT_FALSE (tile.isHovered());
}

TEST_F (ChordTileWindow, NonDraggableTileNeverStartsADrag)
{
    tile.draggable = false;
    window->press (tile, { 40, 40 });
    // This moves about 36 px, far beyond the 5 px that start a drag on a draggable tile.
    window->dragTo (tile, { 70, 60 });
    EXPECT_FALSE (root.isDragAndDropActive());
    window->releaseAt (tile, { 70, 60 });
    EXPECT_TRUE (clicks.empty()) << "a moved press is no click";
}

TEST_F (ChordTileWindow, NoContainerNoDrag)
{
    juce::Component plainRoot;
    ChordTile lonely (dominant(), {});
    plainRoot.setBounds (0, 0, 200, 100);
    lonely.setBounds (10, 10, 120, 70);
    plainRoot.addAndMakeVisible (lonely);
    // The fixture's window is closed first, so that only the window with the plain root is open.
    // That root is no DragAndDropContainer, so the tile finds nobody to run a drag.
    window.reset();
    DesktopWindow other (plainRoot, 200, 100);
    int lonelyClicks = 0;
    lonely.onClick = [&] (const LaneChord&) { ++lonelyClicks; };

    other.press (lonely, { 40, 40 });
    other.dragTo (lonely, { 60, 40 });
    other.releaseAt (lonely, { 60, 40 });
    other.pause();
    EXPECT_EQ (lonelyClicks, 0);
    // The failed drag must leave no state behind: a plain click afterwards still counts, once.
    other.click (lonely, { 40, 40 });
    EXPECT_EQ (lonelyClicks, 1);
}

} // namespace

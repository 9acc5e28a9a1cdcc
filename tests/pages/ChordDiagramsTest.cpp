/*
 * Tests two chord diagrams, a small grid and a larger clickable fretboard, from the choice of
 * visible frets through painted pixels to mouse input. shapeOf turns a key such as x32010 into the
 * string map both widgets take, with strings counted from 0 at the low E to 5 at the high e and
 * pitch classes from 0 at C. Pixel tests render a widget and sample the image at points derived
 * from its geometry, which depends on shape and layout and is therefore read after these are set.
 * The window tests send clicks and moves through a desktop window, and their steps build on the
 * state left by earlier ones.
 */
#include "ui/UiTestSupport.h"

#include "core/shapes/ShapeSearch.h"
#include "pages/Fret5Widget.h"
#include "pages/MiniFretboardWidget.h"
#include "theme/AccidentalText.h"

#include <array>
#include <cmath>

using namespace qel;
using namespace qel::test;

namespace
{
// A shape from its fret key, low E first: 'x' muted, digits and 'a' = 10 ...
ShapeMap shapeOf (const char* lowEFirst)
{
    // The key must have at least six characters, because the loop reads that many without looking
    // for the end of the text. A muted string gets an entry too, so the map has six entries for
    // any key.
    ShapeMap shape;
    for (int string = 0; string < 6; ++string)
    {
        const char c = lowEFirst[string];
        // In x32010 string 0 becomes { 0, false } and string 1 becomes { 3, true }. The letter a
        // gives 'a' - 'a' + 10 = 10, so a two-digit fret still takes one character.
        if (c == 'x')
            shape[string] = { 0, false };
        else
            shape[string] = { c >= 'a' ? c - 'a' + 10 : c - '0', true };
    }
    return shape;
}

//==============================================================================
TEST (ShapeToStringMap, AllSixStringsWithTheMutedOnesUnsounded)
{
    // The search lists strings from the high e while the map counts from the low E, so index i
    // lands on string 5 - i: the 3 at index 4 becomes string 1.
    shapes::GuitarShape openC;
    openC.frets = { 0, 1, 0, 2, 3, std::nullopt }; // high e first
    const auto map = shapeToStringMap (openC);
    EXPECT_EQ (map, shapeOf ("x32010"));

    // On the way back a muted string keeps its place as an empty optional, which tells it apart
    // from string 3, open at fret 0.
    const auto frets = toFretShape (map);
    ASSERT_EQ (frets.size(), 6u);
    EXPECT_FALSE (frets.at (0).has_value()) << "muted strings have no fret";
    EXPECT_EQ (frets.at (1), 3);
    EXPECT_EQ (frets.at (3), 0);

    shapes::GuitarShape none;
    EXPECT_EQ (shapeToStringMap (none), shapeOf ("xxxxxx"));
    // Keys outside 0 to 5 are dropped, so 7 and -1 leave nothing behind.
    EXPECT_TRUE (toFretShape ({ { 7, { 3, true } }, { -1, { 2, true } } }).empty()) << "no such strings";
}

//==============================================================================
struct WindowCase
{
    // Becomes part of the generated test name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    const char* shape; // empty: no shape at all
    // Expected { firstFret, fretCount } of the two diagrams; { 5, 4 } spans frets 5 to 8.
    ui::FretWindow mini, fret5;
};

class DiagramFretWindow : public testing::TestWithParam<WindowCase>
{};

TEST_P (DiagramFretWindow, AsEachDiagramShowsIt)
{
    const auto& c = GetParam();
    MiniFretboardWidget mini;
    Fret5Widget fret5;
    // An empty text must not reach shapeOf, which would read past its end. Skipping setShape also
    // checks the window a widget has before it is given a shape.
    if (*c.shape != 0)
    {
        mini.setShape (shapeOf (c.shape), 0);
        fret5.setShape (shapeOf (c.shape), 0);
    }
    EXPECT_EQ (mini.getFretWindow(), c.mini) << mini.getFretWindow().firstFret << " " << mini.getFretWindow().fretCount;
    EXPECT_EQ (fret5.getFretWindow(), c.fret5) << fret5.getFretWindow().firstFret << " " << fret5.getFretWindow().fretCount;
}

// 07x000 sets the two diagrams apart: both windows end at fret 7, the mini one with five frets
// from 3 (3 + 5 - 1 = 7), the other with four from 4. Its open strings do not pull the window down
// to the nut, whereas x32010, with 3 as its highest fret, starts at 0. All strings muted must give
// the same windows as no shape at all.
INSTANTIATE_TEST_SUITE_P (Shapes, DiagramFretWindow,
                          testing::Values (WindowCase { "openC", "x32010", { 0, 4 }, { 0, 4 } },
                                           WindowCase { "barreAtFive", "577655", { 5, 4 }, { 5, 4 } },
                                           WindowCase { "openWithSeventh", "07x000", { 3, 5 }, { 4, 4 } },
                                           WindowCase { "allMuted", "xxxxxx", { 0, 5 }, { 0, 4 } },
                                           WindowCase { "empty", "", { 0, 5 }, { 0, 4 } }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// Rows of a column of the image that carry ink, as runs [first, last].
std::vector<std::pair<int, int>> inkRuns (const juce::Image& image, int x)
{
    // The last run grows while inked rows follow each other, and a gap starts a new one: rows 4,
    // 5, 6 and 20 give { 4, 6 } and { 20, 20 }.
    std::vector<std::pair<int, int>> runs;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        // Ink is judged by alpha alone, so the image needs a transparent ground. Faint antialiased
        // edges below 100 do not make a line look thicker.
        if (image.getPixelAt (x, y).getAlpha() < 100)
            continue;
        if (! runs.empty() && runs.back().second == y - 1)
            runs.back().second = y;
        else
            runs.push_back ({ y, y });
    }
    return runs;
}

bool anyInk (const juce::Image& image, juce::Rectangle<int> area)
{
    // Right and bottom are exclusive, so an empty area gives false. JUCE reads pixels outside the
    // image as transparent, so an area may stick out over the edge.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 100)
                return true;
    return false;
}

TEST (MiniFretboardRender, EmptyShapeIsABareFiveFretGridWithTheNut)
{
    MiniFretboardWidget mini;
    mini.setSize (68, 76);
    mini.setColour (juce::Colours::white);
    const auto image = render (mini, "mini_fretboard_empty");

    const auto geo = mini.getGeometry();
    // Halfway between strings 2 and 3 the scan crosses the nut and the frets but no string. A
    // column on a string would see its line join the others into one long run.
    const int between = juce::roundToInt (geo.stringX (2) + geo.stringSpacing / 2.0f);
    const auto runs = inkRuns (image, between);
    ASSERT_EQ (runs.size(), 6u) << "the nut and five fret lines";
    EXPECT_GE (runs[0].second - runs[0].first + 1, 3) << "the nut is thick";
    // Starts at 1 because run 0 is the nut. Two rows are allowed, since a thin line that falls
    // between pixel rows inks both.
    for (size_t i = 1; i < runs.size(); ++i)
        EXPECT_LE (runs[i].second - runs[i].first + 1, 2) << "fret line " << i;

    EXPECT_FALSE (anyInk (image, { 0, 0, 68, 10 })) << "no X or O marks above the nut";
    EXPECT_FALSE (anyInk (image, { 0, 0, 12, 76 })) << "no fret number";
}

TEST (MiniFretboardRender, MarksDotsAndTheFirstFretInsideTheWidget)
{
    MiniFretboardWidget mini;
    mini.setSize (68, 76);
    mini.setColour (juce::Colours::white);
    mini.setShape (shapeOf ("x79987"), 11); // B at the seventh fret
    // The row numbers below count from fret 7, so with another window they would point at the
    // wrong frets; the assertion ends the test first.
    ASSERT_EQ (mini.getFretWindow(), (ui::FretWindow { 7, 4 }));
    const auto image = render (mini, "mini_fretboard_barre7");
    const auto geo = mini.getGeometry();

    EXPECT_TRUE (anyInk (image, juce::Rectangle<float> (0.0f, geo.top, geo.left - 2.0f, geo.fretSpacing).toNearestInt()))
        << "the 7 left of the first row";
    const int markerLeft = juce::roundToInt (geo.stringX (0) - 3.0f * geo.scale);
    EXPECT_TRUE (anyInk (image, { markerLeft, 2, 7, 8 })) << "X over the low E";

    // Dots: the A string at the seventh fret (row 0), the D string at the ninth (row 2).
    auto dotAt = [&] (int string, int row) {
        // The sample sits 2 pixels right of the string, so the string's own line cannot pass for a
        // dot. Half a fretSpacing down is the middle of the row, and the row is the fret minus 7:
        // fret 9 is row 2.
        return image.getPixelAt (juce::roundToInt (geo.stringX (string) + 2.0f),
                                 juce::roundToInt (geo.top + (float) row * geo.fretSpacing + geo.fretSpacing / 2.0f))
            .getAlpha();
    };
    EXPECT_GT (dotAt (1, 0), 200);
    EXPECT_GT (dotAt (2, 2), 200);
    EXPECT_LT (dotAt (2, 0), 50) << "no dot where the D string is not fretted";

    // Left-handed, the low E column swaps with the high e.
    mini.setFretLayout ({ 1, 1 });
    // geo still holds the right-handed positions, so its string 5 is the column where the low E's
    // X must now appear, and its string 4 the column for the A string's dot in row 0.
    // Right-handed, neither place has such a mark: the high e is fretted, and the B string's dot
    // is at fret 8, in row 1.
    const auto mirrored = render (mini, "mini_fretboard_barre7_left");
    EXPECT_TRUE (anyInk (mirrored, { juce::roundToInt (geo.stringX (5) - 3.0f * geo.scale), 2, 7, 8 }));
    EXPECT_GT (mirrored.getPixelAt (juce::roundToInt (geo.stringX (4) + 2.0f),
                                    juce::roundToInt (geo.top + geo.fretSpacing / 2.0f))
                   .getAlpha(),
               200);
}

//==============================================================================
juce::Colour blend (juce::Colour under, juce::Colour over)
{
    // Gives the colour a translucent marker should have on the fretboard: over is composited onto
    // under by its alpha.
    return under.overlaidWith (over);
}

TEST (Fret5WidgetRender, EmptyShapeMutesAllSixStrings)
{
    Fret5Widget widget;
    const auto image = render (widget, "fret5_empty");
    const auto geo = widget.getGeometry();
    const auto& colours = published();
    for (int string = 0; string < 6; ++string)
    {
        // Fret 0 is the nut, where the X of a muted string is drawn. The box reaches 8 pixels to
        // each side of it, and a single column in the muted colour is enough to pass.
        const auto p = geo.positionOf (string, 0);
        const auto box = juce::Rectangle<float> (p.x - 8.0f, p.y - 8.0f, 16.0f, 16.0f).toNearestInt();
        EXPECT_FALSE (inkColumns (image, colours.fretboardMuted, colours.fretboardBackground, box).isEmpty())
            << "X on string " << string;
    }
}

TEST (Fret5WidgetRender, DotColoursFollowTheRootAndTheLabelMode)
{
    Fret5Widget widget;
    widget.setShape (shapeOf ("x32010"), 0);
    const auto geo = widget.getGeometry();
    const auto& colours = published();
    // Samples three quarters of a radius below the centre: still inside the dot, but away from the
    // label in its middle, whose text colour would spoil the comparison.
    auto below = [&] (int string, int fret) {
        const auto p = geo.positionOf (string, fret);
        return juce::Point<int> (juce::roundToInt (p.x), juce::roundToInt (p.y + 0.75f * geo.dotRadius));
    };

    const auto frets = render (widget, "fret5_openC_frets");
    // The A string is pitch class 9, so fret 3 gives (9 + 3) % 12 = 0, the root. The D string's
    // fret 2 gives 2 + 2 = 4, an E. Switching to note labels changes the colour of the root dot,
    // while the other keeps its own.
    const auto root = below (1, 3), other = below (2, 2);
    EXPECT_TRUE (pixelIs (frets, root.x, root.y, colours.fretboardChord));
    EXPECT_TRUE (pixelIs (frets, other.x, other.y, colours.fretboardFret));

    widget.setLabelMode ("note");
    const auto notes = render (widget, "fret5_openC_notes");
    EXPECT_TRUE (pixelIs (notes, root.x, root.y, colours.fretboardRoot));
    EXPECT_TRUE (pixelIs (notes, other.x, other.y, colours.fretboardFret));

    // The open G string gets its ring; the muted low E its X.
    const auto open = geo.positionOf (3, 0);
    // One dotRadius right of the centre lies on the ring itself, not in its hollow middle. An
    // antialiased edge mixes both colours, so the test asks which one is nearer instead of
    // expecting an exact match.
    EXPECT_TRUE (pixelCloserTo (notes, juce::roundToInt (open.x + geo.dotRadius), juce::roundToInt (open.y),
                                colours.fretboardOpen, colours.fretboardBackground));
}

TEST (Fret5WidgetRender, ScaleMarkersInTheWindowTakeTheRootOrThePlainColour)
{
    Fret5Widget widget;
    widget.setShape (shapeOf ("x32010"), 0);
    // A default juce::Colour stands for the standard marker colour, as the check on { 1, 0 }
    // shows. The low E is pitch class 4, so fret 3 gives 7, which is in the list, and fret 2 gives
    // 6, which is not.
    widget.setScaleMarkers ({ 0, 2, 4, 5, 7, 9, 11 }, juce::Colour());
    const auto& markers = widget.getScaleMarkers();
    EXPECT_EQ (markers.count ({ 0, 3 }), 1u) << "G on the low E";
    EXPECT_EQ (markers.count ({ 0, 2 }), 0u) << "F# is no C major tone";
    EXPECT_EQ (markers.count ({ 0, 4 }), 0u) << "frets 0 to 3 only";
    EXPECT_EQ (markers.at ({ 1, 0 }), published().fretboardChord) << "the default colour";

    const auto geo = widget.getGeometry();
    // Beside the low E's line (the string is muted, so no dot covers the marker).
    const auto g = geo.positionOf (0, 3) + juce::Point<float> (4.0f, 0.0f);
    const auto& colours = published();
    const auto plain = render (widget, "fret5_scale_markers");
    EXPECT_TRUE (pixelIs (plain, juce::roundToInt (g.x), juce::roundToInt (g.y),
                          blend (colours.fretboardBackground, colours.shellText.withAlpha (0.16f)), 4));

    // The frets are the same as before, so g still points at the same marker. The root moves from
    // 0 to 7, and that alone must turn the plain tint into the root tint.
    widget.setShape (shapeOf ("x32010"), 7); // G is the root now
    const auto rooted = render (widget, "fret5_scale_markers_root_G");
    const auto rootColour = ThemeTokens::getInstance().getColour ("fretboard.scaleDotRoot").withAlpha (0.42f);
    EXPECT_TRUE (pixelIs (rooted, juce::roundToInt (g.x), juce::roundToInt (g.y),
                          blend (colours.fretboardBackground, rootColour), 4));

    widget.clearScaleMarkers();
    EXPECT_TRUE (widget.getScaleMarkers().empty());
}

// Review renders: the four orientation and hand combinations, in both test themes.
TEST (Fret5WidgetRender, FourLayoutsForReview)
{
    for (const auto& theme : testThemes)
    {
        // Set before the widget is built and kept for one pass of the outer loop, so all four
        // layouts are painted in this theme.
        ScopedTheme scoped (theme.make());
        for (const auto& [vertical, left, name] : { std::tuple { 1, 0, "upright_right" }, { 1, 1, "upright_left" }, { 0, 0, "side_right" }, { 0, 1, "side_left" } })
        {
            Fret5Widget widget;
            widget.setFretLayout ({ vertical, left });
            // The longer side follows the orientation: 230 by 220 upright, 220 by 230 on its side.
            widget.setSize (vertical != 0 ? 230 : 220, vertical != 0 ? 220 : 230);
            widget.setShape (shapeOf ("x35553"), 0); // C at the third fret
            widget.setScaleMarkers ({ 0, 2, 4, 5, 7, 9, 11 }, juce::Colour());
            widget.setLabelMode ("note");
            widget.setAccidentalStyle ("flat");
            render (widget, juce::String ("fret5_") + name + "_" + theme.name);

            const auto geo = widget.getGeometry();
            // stringAcross measures along the axis that crosses the strings: x when upright, y on
            // its side. As y grows downwards, a low E at the bottom has the larger value, hence
            // the reversed comparison below.
            const float lowE = geo.stringAcross (0), highE = geo.stringAcross (5);
            // Comparing with left == 0 tests both hands at once: for a left-handed layout the
            // order of the strings has to be the opposite one.
            if (vertical != 0)
                EXPECT_EQ (lowE < highE, left == 0) << name << ": upright right-handed puts the low E left";
            else
                EXPECT_EQ (lowE > highE, left == 0) << name << ": on its side right-handed puts the low E at the bottom";
        }
    }
}

TEST (Fret5WidgetRender, FirstFretNumberBesideTheGrid)
{
    Fret5Widget widget;
    widget.setShape (shapeOf ("x35553"), 0);
    ASSERT_EQ (widget.getFretWindow(), (ui::FretWindow { 3, 4 }));
    const auto image = render (widget, "fret5_first_fret_3");
    const auto geo = widget.getGeometry();
    const auto& colours = published();
    // The box is 24 pixels high around the nut line and ends 18 pixels short of the low E, which
    // keeps the X of that muted string, at most 8 pixels wide to each side, out of it.
    const auto box = juce::Rectangle<float> (geo.xOffset, geo.nut - 12.0f, geo.stringAcross (0) - 18.0f - geo.xOffset, 24.0f);
    EXPECT_FALSE (inkColumns (image, colours.fretboardLabelDim, colours.fretboardBackground, box.toNearestInt()).isEmpty());

    widget.setShape (shapeOf ("x32010"), 0);
    // The same box is searched again: a window that starts at the nut needs no number, so the
    // label colour must be gone.
    const auto open = render (widget, "fret5_no_fret_number");
    EXPECT_TRUE (inkColumns (open, colours.fretboardLabelDim, colours.fretboardBackground, box.toNearestInt()).isEmpty());
}

//==============================================================================
TEST (Fret5WidgetSettings, LabelModeTakesOnlyFretOrNote)
{
    Fret5Widget widget;
    EXPECT_EQ (widget.getLabelMode(), "fret");
    widget.setLabelMode ("notes");
    EXPECT_EQ (widget.getLabelMode(), "fret");
    widget.setLabelMode ("note");
    EXPECT_EQ (widget.getLabelMode(), "note");
    // Rejected values leave the current mode alone. Coming after "note", this shows that an
    // unknown mode does not fall back to "fret".
    widget.setLabelMode ("");
    EXPECT_EQ (widget.getLabelMode(), "note");

    // The comparison is case-sensitive, so "Flat" does not count.
    widget.setAccidentalStyle ("Flat");
    EXPECT_EQ (widget.getAccidentalStyle(), "sharp") << "only \"flat\" is flat";
    widget.setAccidentalStyle ("flat");
    EXPECT_EQ (widget.getAccidentalStyle(), "flat");
}

TEST (Fret5WidgetSettings, OnlyTurningTheDiagramLaysTheParentOutAgain)
{
    struct Parent : juce::Component
    {
        // A JUCE parent places its children in resized(), so counting the calls shows how often
        // the widget asked for a new layout.
        void resized() override { ++layouts; }
        int layouts = 0;
    };
    Parent parent;
    Fret5Widget widget;
    parent.addAndMakeVisible (widget);
    // Anything counted while the child was added is dropped, so the numbers below come from
    // setFretLayout alone.
    parent.layouts = 0;

    // The diagram starts upright, so this changes the hand and not the space it needs. The count
    // then goes 1 for the turn, stays at 1 for a repeat and for a hand change, and reaches 2 on
    // turning back.
    widget.setFretLayout ({ 1, 1 }); // hand only
    EXPECT_EQ (parent.layouts, 0);
    widget.setFretLayout ({ 0, 1 }); // turned
    EXPECT_EQ (parent.layouts, 1);
    widget.setFretLayout ({ 0, 1 }); // unchanged
    EXPECT_EQ (parent.layouts, 1);
    widget.setFretLayout ({ 0, 0 });
    EXPECT_EQ (parent.layouts, 1);
    widget.setFretLayout ({ 1, 0 });
    EXPECT_EQ (parent.layouts, 2);
    EXPECT_EQ (widget.getFretLayout().vertical, 1);
}

TEST (Fret5WidgetHitTest, PositionsMapBackInEveryLayout)
{
    for (const auto& [vertical, left] : { std::pair { 1, 0 }, { 1, 1 }, { 0, 0 }, { 0, 1 } })
    {
        Fret5Widget widget;
        widget.setFretLayout ({ vertical, left });
        widget.setShape (shapeOf ("x35553"), 0); // frets 3 to 6
        const auto geo = widget.getGeometry();
        // A round trip: positionOf gives a point and hitTest must return the string and fret it
        // came from. Fret 0 is included although the window starts at 3, because the nut can be
        // hit in any window.
        for (int string = 0; string < 6; ++string)
            for (int fret : { 0, 3, 4, 5, 6 })
            {
                const auto hit = widget.hitTest (geo.positionOf (string, fret));
                EXPECT_EQ (hit.string, string) << vertical << left << " " << string << "/" << fret;
                EXPECT_EQ (hit.fret, fret) << vertical << left << " " << string << "/" << fret;
            }

        // Two pixels beyond the right edge neither value may be set; a miss is not rounded to the
        // nearest string or fret.
        const auto outside = widget.hitTest ({ geo.area.getRight() + 2.0f, geo.area.getCentreY() });
        EXPECT_FALSE (outside.string.has_value() || outside.fret.has_value());
    }
}

//==============================================================================
class Fret5Window : public testing::Test
{
protected:
    void SetUp() override
    {
        QEL_REQUIRE_DISPLAY();
        // The widget is inset by 20 pixels, so root keeps a margin where the pointer can rest
        // without being over it.
        root.setBounds (0, 0, 300, 260);
        widget.setBounds (20, 20, 230, 220);
        root.addAndMakeVisible (widget);
        widget.onHoverNote = [this] (juce::String name) { hovered.push_back (name); };
        widget.onFretClicked = [this] (int s, int f, int pc) { clicked.push_back ({ s, f, pc }); };
        window = std::make_unique<DesktopWindow> (root, 300, 260);
        pump (30);
    }

    // The window shows root, so it goes before root and widget are destroyed. GoogleTest also
    // calls TearDown when SetUp was skipped, and reset on an empty pointer does nothing.
    void TearDown() override { window.reset(); }

    juce::Point<float> position (int string, int fret) const { return widget.getGeometry().positionOf (string, fret); }

    void click (int string, int fret, juce::ModifierKeys::Flags button = juce::ModifierKeys::leftButtonModifier)
    {
        // The point is worked out at the time of the click, so it follows shape and layout changes
        // made by earlier clicks.
        window->click (widget, position (string, fret), button);
        window->pause();
    }

    juce::Component root;
    Fret5Widget widget;
    std::vector<juce::String> hovered;
    std::vector<std::array<int, 3>> clicked;
    std::unique_ptr<DesktopWindow> window;
};

TEST_F (Fret5Window, ClicksReportThePositionAndEditTheShape)
{
    // Each step below starts from the shape the one before left, so their order matters.
    widget.setShape (shapeOf ("x32010"), 0);

    click (1, 3);
    ASSERT_EQ (clicked.size(), 1u);
    EXPECT_EQ (clicked[0], (std::array<int, 3> { 1, 3, 0 })) << "A string, third fret: C";
    EXPECT_EQ (widget.getShape().count (1), 0u) << "a second click on a sounding fret mutes the string";

    // A click on a muted string frets it: (4 + 2) % 12 = 6. The second click removes the string's
    // entry from the map.
    click (0, 2);
    EXPECT_EQ (clicked.back(), (std::array<int, 3> { 0, 2, 6 }));
    EXPECT_EQ (widget.getShape().at (0), (StringFret { 2, true }));
    click (0, 2);
    EXPECT_EQ (widget.getShape().count (0), 0u);

    // Muting an open string keeps its entry with false, unlike a fretted string, whose entry
    // disappears. Code that reads the shape has to treat both as muted.
    click (3, 0);
    EXPECT_EQ (clicked.back(), (std::array<int, 3> { 3, 0, 7 }));
    EXPECT_EQ (widget.getShape().at (3), (StringFret { 0, false })) << "the nut of an open string mutes it";
    click (3, 0);
    EXPECT_EQ (widget.getShape().at (3), (StringFret { 0, true })) << "and opens it again";

    // Five left clicks have been reported so far, so an unchanged count and the B string still at
    // fret 1 show that the right button did nothing.
    click (4, 2, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (clicked.size(), 5u) << "right clicks report nothing";
    EXPECT_EQ (widget.getShape().at (4), (StringFret { 1, true }));

    // Reporting and editing are separate: the click still arrives as the sixth, with (11 + 3) % 12
    // = 2, but the shape is left as it was. Turning interaction off below stops the report as
    // well.
    widget.editable = false;
    click (4, 3);
    EXPECT_EQ (clicked.back(), (std::array<int, 3> { 4, 3, 2 }));
    EXPECT_EQ (widget.getShape().at (4), (StringFret { 1, true })) << "not editable: the shape stays";

    widget.setInteractive (false);
    click (4, 3);
    EXPECT_EQ (clicked.size(), 6u) << "not interactive: clicks are ignored";
}

TEST_F (Fret5Window, ClicksOnItsSideReportTheSamePositions)
{
    widget.setFretLayout ({ 0, 1 });
    widget.setShape (shapeOf ("x32010"), 0);
    // Keeps the three clicks from changing the shape, so they all test the same fret window.
    widget.editable = false;
    for (const auto& [string, fret] : { std::pair { 0, 1 }, { 5, 3 }, { 2, 0 } })
    {
        click (string, fret);
        EXPECT_EQ (clicked.back(), (std::array<int, 3> { string, fret, pitchClassAt (string, fret) }));
    }
}

TEST_F (Fret5Window, HoverReportsTheNoteAndRingsItsPositions)
{
    widget.setShape (shapeOf ("x32010"), 0);
    // Drops anything reported during setup, so the next assertion proves that the move itself
    // caused a report.
    hovered.clear();
    window->moveTo (widget, position (1, 1));
    ASSERT_FALSE (hovered.empty());
    EXPECT_EQ (hovered.back(), "A" + sharpGlyph());
    widget.setAccidentalStyle ("flat");
    EXPECT_EQ (hovered.back(), "B" + flatGlyph()) << "a new spelling re-reports the hovered note";

    window->moveTo (widget, position (1, 3));
    EXPECT_EQ (hovered.back(), "C");
    EXPECT_EQ (widget.getHoverString(), 1);
    EXPECT_EQ (widget.getHoverFret(), 3);

    // Moves the system pointer onto the note as well and gives the event time to arrive. If the
    // widget is not under the pointer, the ring checks below mean nothing, so the assertion stops
    // there.
    juce::Desktop::setMousePosition (widget.localPointToGlobal (position (1, 3)).roundToInt());
    pump (30);
    ASSERT_TRUE (widget.isMouseOver (true));
    const auto image = render (widget, "fret5_hover_C");
    const auto& colours = published();
    // A ring of radius r is centred on the dot's edge: just outside the dot it shows.
    const float r = widget.getGeometry().dotRadius;
    // Going 3 pixels sideways avoids the string's line. With r = 10 the sample is sqrt(3 * 3 + 11
    // * 11), about 11.4, from the centre: outside the dot but within the outer half of the ring.
    auto outsideTheDot = [&] (int string, int fret) {
        const auto p = position (string, fret);
        return juce::Point<int> (juce::roundToInt (p.x + 3.0f), juce::roundToInt (p.y - r - 1.0f));
    };
    // The other C in the window: the B string's first fret.
    const auto other = outsideTheDot (4, 1);
    EXPECT_TRUE (pixelCloserTo (image, other.x, other.y, colours.fretboardChord, colours.fretboardBackground));
    // Not a C: the D string's second fret has no ring.
    const auto e = outsideTheDot (2, 2);
    EXPECT_FALSE (pixelCloserTo (image, e.x, e.y, colours.fretboardChord, colours.fretboardBackground));

    // This point is in the margin around the widget. Leaving is reported as an empty name, so a
    // listener can clear what it shows.
    window->moveTo (root, { 2.0f, 2.0f });
    EXPECT_EQ (hovered.back(), "");
    EXPECT_FALSE (widget.getHoverFret().has_value());
}
} // namespace

/*
 * Paints chord cards into transparent images and checks single pixels, sizes and offsets against
 * values worked out by hand. The early tests cover the bare arithmetic of faces and text heights;
 * the later ones paint, mostly through drawCell, which also saves each picture. Nearly all of
 * those pictures share one geometry, a 100 x 64 cell at (10, 10) in a 120 x 84 image, so the
 * coordinates in the checks follow from a 96 x 60 face at that corner.
 */
#include "UiTestSupport.h"

#include "theme/AccidentalText.h"
#include "theme/ThemeFonts.h"
#include "ui/CardDrawing.h"
#include "ui/ChordCellDrawing.h"
#include "ui/ChordHeader.h"

#include <functional>

using namespace qel::ui;
using namespace qel::test;

namespace
{

// The image starts fully transparent, so a pixel the drawing code leaves alone stays at alpha 0
// and isTransparent can tell it from a painted one.
juce::Image drawCell (int width, int height, const std::function<void (juce::Graphics&)>& draw, const juce::String& name)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (image);
        draw (g);
    }
    savePng (image, name);
    return image;
}

PaletteCell::State stateOf (bool compact, bool selected, bool dropTarget, bool dragging, bool hovered)
{
    PaletteCell::State s;
    s.compact = compact;
    s.selected = selected;
    s.dropTarget = dropTarget;
    s.dragging = dragging;
    s.hovered = hovered;
    return s;
}

//==============================================================================
TEST (ChordCellText, FaceAndSecondLineHeights)
{
    // The face gives up 4 px of width and height to the shadow, or 3 px when compact: 80 x 40
    // becomes 76 x 36, and 30 x 20 becomes 27 x 17. The corner stays put.
    EXPECT_EQ (cellFaceRect ({ 10, 20, 80, 40 }, false), juce::Rectangle<float> (10, 20, 76, 36));
    EXPECT_EQ (cellFaceRect ({ 10, 20, 30, 20 }, true), juce::Rectangle<float> (10, 20, 27, 17));
    // 2 - 4 and 3 - 4 would be negative, so both sizes stop at 0.
    EXPECT_EQ (cellFaceRect ({ 0, 0, 2, 3 }, false), juce::Rectangle<float> (0, 0, 0, 0));

    // The input is the face height. 36 gives 0.33 x 36 = 11.88, while 20 is held up at 11 and 60
    // held down at 16. Compact cells have their own limits, 9 and 12, with 44 giving 11 in
    // between.
    EXPECT_FLOAT_EQ (fontHeightFor (36.0f, false), 11.88f);
    EXPECT_FLOAT_EQ (fontHeightFor (20.0f, false), 11.0f);
    EXPECT_FLOAT_EQ (fontHeightFor (60.0f, false), 16.0f);
    EXPECT_FLOAT_EQ (fontHeightFor (17.0f, true), 9.0f);
    EXPECT_FLOAT_EQ (fontHeightFor (44.0f, true), 11.0f);
    EXPECT_FLOAT_EQ (fontHeightFor (80.0f, true), 12.0f);
}

struct TitleCase
{
    const char* name;
    const char* text;
    float width, height;
    bool compact;
    float expected;
};

class ChordCellTitle : public testing::TestWithParam<TitleCase>
{};

TEST_P (ChordCellTitle, ShrinksByWholeStepsUntilItFitsOrDropsBelowNine)
{
    const auto& c = GetParam();
    const auto face = cellFaceRect ({ 0, 0, c.width, c.height }, c.compact);
    EXPECT_NEAR (fittedCellTitleHeight (c.text, face, c.compact), c.expected, 1e-4);
}

// A 40 px cell has a 36 px face, and 0.42 x 36 = 15.12 is the starting height. The long title
// steps down by 1 through 9.12 to 8.12, the first value not above nine; the compact one goes from
// 10 to 9 and stops. "empty40" keeps its full height on a face just 6 px wide, as there is no text
// to fit. Starting heights are held to 13 to 20, or 10 to 14 when compact.
INSTANTIATE_TEST_SUITE_P (
    Cards, ChordCellTitle,
    testing::Values (TitleCase { "short40", "C", 120, 40, false, 15.12f },
                     TitleCase { "long40", "Cmaj7#11b13 over everything", 120, 40, false, 8.12f },
                     TitleCase { "empty40", "", 10, 40, false, 15.12f },
                     TitleCase { "tall", "Am", 120, 80, false, 20.0f },
                     TitleCase { "low", "Am", 120, 20, false, 13.0f },
                     TitleCase { "compact20", "C", 30, 20, true, 10.0f },
                     TitleCase { "compactLong", "Cmaj7#11b13", 30, 20, true, 9.0f },
                     TitleCase { "compactTall", "C", 30, 60, true, 14.0f }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (ChordCellText, AccidentalTitlesAreMeasuredInTheUiFont)
{
    // A title that fits in the app font may still be shrunk when its glyphs are laid out.
    const auto face = cellFaceRect ({ 0, 0, 200, 60 }, false);
    const auto sharp = qel::withAccidentalGlyphs ("F#m7b5");
    ASSERT_TRUE (qel::needsAccidentalLayout (sharp));
    const float t = fittedCellTitleHeight (sharp, face, false);
    EXPECT_LE (t, 20.0f);
    EXPECT_LE (measureTextWidth (qel::getUiFont (t, true), sharp), face.getWidth() - 14.0f);
}

//==============================================================================
class ChordCellRender : public testing::TestWithParam<std::tuple<NamedTheme, int>>
{};

TEST_P (ChordCellRender, FaceOutlineShadowAndGrip)
{
    const auto& [named, function] = GetParam();
    // Has to come before any colour is read and live to the end of the test, so the expected
    // colours and the painted ones come from the same theme.
    ScopedTheme theme (named.make());
    const auto& colours = qel::published();

    const PaletteCell cell { "Dm7", "ii7", harmonyFunctionColour (function) };
    const juce::Rectangle<float> area (10, 10, 100, 64); // face 96 x 60
    const auto suffix = juce::String (named.name) + "_function" + juce::String (function);

    const auto plain = drawCell (
        120, 84, [&] (auto& g) { cell.paint (g, area, {}); }, "chord_cell_plain_" + suffix);
    const auto selected = drawCell (
        120, 84, [&] (auto& g) { cell.paint (g, area, stateOf (false, true, false, false, false)); },
        "chord_cell_selected_" + suffix);
    const auto hovered = drawCell (
        120, 84, [&] (auto& g) { cell.paint (g, area, stateOf (false, true, false, false, true)); },
        "chord_cell_selected_hovered_" + suffix);

    // 2 px outline when plain, 3 px selected, 4 px hovered (even when also selected).
    EXPECT_TRUE (pixelIsOpaque (plain, 11, 40, colours.shellBorder));
    // Row 40 is halfway down the face, clear of the corners. The face starts at x = 10, so a 2 px
    // outline fills columns 10 and 11 and the fill begins at 12. Each pair of checks takes the
    // last outline column and the first one after it.
    EXPECT_TRUE (pixelIsOpaque (plain, 12, 40, cell.colour));
    EXPECT_TRUE (pixelIsOpaque (selected, 12, 40, colours.shellBorder));
    EXPECT_TRUE (pixelIsOpaque (selected, 13, 40, cell.colour));
    EXPECT_TRUE (pixelIsOpaque (hovered, 13, 40, colours.shellBorder));
    EXPECT_TRUE (pixelIsOpaque (hovered, 14, 40, cell.colour));

    // The hard shadow: the face moved by 4, below and right of it.
    EXPECT_TRUE (isTransparent (plain, 108, 72));
    // The face covers x 10 to 106 and y 10 to 70, the shadow 14 to 110 and 14 to 74, so (108, 72)
    // is in the shadow and outside the face.
    EXPECT_TRUE (pixelIsOpaque (selected, 108, 72, colours.shellBorder));
    EXPECT_TRUE (pixelIsOpaque (hovered, 108, 72, colours.shellBorder));
    EXPECT_TRUE (isTransparent (selected, 12, 72)) << "the shadow starts 4 px right";

    // Grip: bottom-right square of the staircase, at 55 % of the text colour over the face.
    const auto tc = qel::contrastingColour (colours.shellText, cell.colour, 4.5f);
    const auto grip = cell.colour.interpolatedWith (tc, 0.55f);
    // The 12 px grip ends 5 px short of the face's right and bottom edges, which puts its corner
    // at (89, 53) and the first pixel checked at (98, 62).
    const float gx = 10 + 96 - 5 - 12, gy = 10 + 60 - 5 - 12;
    EXPECT_TRUE (pixelIsOpaque (plain, (int) (gx + 9.5f), (int) (gy + 9.5f), grip, 10));
    EXPECT_TRUE (pixelIsOpaque (plain, (int) (gx + 1.5f), (int) (gy + 1.5f), cell.colour)) << "top-left of the grip is empty";
    EXPECT_TRUE (pixelIsOpaque (plain, (int) (gx + 9.5f), (int) (gy + 1.5f), grip, 10)) << "top row: one square at the right";

    // Title and second line in the contrasting text colour.
    EXPECT_FALSE (inkColumns (plain, tc, cell.colour, { 17, 15, 60, 26 }).isEmpty());
    EXPECT_FALSE (inkColumns (plain, tc, cell.colour, { 17, 46, 40, 14 }).isEmpty());
}

INSTANTIATE_TEST_SUITE_P (ThemesAndFunctions, ChordCellRender,
                          testing::Combine (testing::ValuesIn (testThemes), testing::Values (0, 1, 2, 3)),
                          [] (const auto& info) {
                              return std::string (std::get<0> (info.param).name) + "_function"
                                     + std::to_string (std::get<1> (info.param));
                          });

// The cell is also selected and hovered here, yet it gets no shadow: dragging wins over the other
// two states.
TEST (ChordCellRenderStates, DraggingPlaceholderIsFadedAndDashed)
{
    const auto& colours = qel::published();
    const PaletteCell cell { "G7", "V7", harmonyFunctionColour (2) };
    const auto image = drawCell (
        120, 84, [&] (auto& g) { cell.paint (g, { 10, 10, 100, 64 }, stateOf (false, true, false, true, true)); },
        "chord_cell_dragging");

    const auto centre = image.getPixelAt (60, 40);
    // 0.3 x 255 = 76.5, which rounds to 77.
    EXPECT_NEAR (centre.getAlpha(), 77, 3) << "colour at alpha 0.3";
    EXPECT_TRUE (pixelIs (image, 60, 40, cell.colour));
    EXPECT_TRUE (isTransparent (image, 108, 72)) << "no shadow";

    // The dashed outline sits 1 px inside the face: some pixels of its top edge are on, some off.
    int on = 0, off = 0;
    // Each column is compared with its own pixel at row 40, so a dash counts by being clearly more
    // opaque than the faded fill. The conditional picks the counter to increment.
    for (int x = 14; x < 100; ++x)
        (image.getPixelAt (x, 11).getAlpha() > image.getPixelAt (x, 40).getAlpha() + 20 ? on : off)++;
    EXPECT_GT (on, 20);
    EXPECT_GT (off, 10);
    (void) colours;
}

TEST (ChordCellRenderStates, DropTargetIsDashedAndEmptyCellsShowAPlus)
{
    const auto& colours = qel::published();
    const PaletteCell cell { "F", "IV", harmonyFunctionColour (1) };
    const auto target = drawCell (
        120, 84, [&] (auto& g) { cell.paint (g, { 10, 10, 100, 64 }, stateOf (false, false, true, false, false)); },
        "chord_cell_drop_target");
    int border = 0, face = 0;
    // Dashes and fill are both opaque here, so alpha cannot separate them; each pixel goes to
    // whichever of the two colours it is closer to, which also settles blended pixels at dash
    // ends.
    for (int x = 14; x < 100; ++x)
        (colourDistance (target.getPixelAt (x, 11), colours.shellBorder) < colourDistance (target.getPixelAt (x, 11), cell.colour)
             ? border
             : face)++;
    EXPECT_GT (border, 20);
    EXPECT_GT (face, 10) << "dashes, not a solid line";

    const auto empty = drawCell (
        120, 84, [&] (auto& g) { paintEmptyCell (g, { 10, 10, 100, 64 }, {}); }, "chord_cell_empty");
    const auto emptyTarget = drawCell (
        120, 84, [&] (auto& g) { paintEmptyCell (g, { 10, 10, 100, 64 }, stateOf (false, false, true, false, false)); },
        "chord_cell_empty_drop_target");
    const auto emptyCompact = drawCell (
        60, 50, [&] (auto& g) { paintEmptyCell (g, { 5, 5, 30, 40 }, stateOf (true, true, false, false, false)); },
        "chord_cell_empty_compact_selected");

    // The "+" at the centre of the box, faint unless a drag hovers; the box itself is filled only then.
    auto maxAlpha = [] (const juce::Image& image, juce::Rectangle<int> r) {
        int most = 0;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                most = std::max (most, (int) image.getPixelAt (x, y).getAlpha());
        return most;
    };
    // Centred on (58, 40), the middle of the face and not of the full cell.
    const juce::Rectangle<int> middle (44, 28, 28, 24);
    EXPECT_NEAR (maxAlpha (empty, middle), 89, 4) << "the plus at alpha 0.35";
    EXPECT_GT (maxAlpha (emptyTarget, middle), 250);
    EXPECT_TRUE (isTransparent (empty, 30, 25));
    // 0.14 x 255 = 35.7, so about 36.
    EXPECT_NEAR (emptyTarget.getPixelAt (30, 25).getAlpha(), 36, 3) << "box filled at alpha 0.14";

    // Compact, selected: solid 3 px outline of the box (face inset by 2) in the white-key colour.
    EXPECT_TRUE (pixelIsOpaque (emptyCompact, 8, 25, colours.pianoWhiteKey));
    EXPECT_TRUE (isTransparent (emptyCompact, 5, 25));
}

//==============================================================================
struct GhostCase
{
    const char* name;
    float width, height, scale;
    int imageWidth, imageHeight;
    float expectedScale;
};

class ChordCellGhost : public testing::TestWithParam<GhostCase>
{};

TEST_P (ChordCellGhost, ImageSizeAndScaleAreClamped)
{
    const auto& c = GetParam();
    const PaletteCell cell { "C", "I", harmonyFunctionColour (0) };
    const auto ghost = cell.dragGhost ({ 0, 0, c.width, c.height }, false, {}, c.scale);
    EXPECT_EQ (ghost.image.getImage().getWidth(), c.imageWidth);
    EXPECT_EQ (ghost.image.getImage().getHeight(), c.imageHeight);
    EXPECT_FLOAT_EQ ((float) ghost.image.getScale(), c.expectedScale);
}

// An 8 px margin on each side makes a 100 x 64 card 116 x 80, then the scale applies. It is held
// between 0.25 and 8: asking for 10 on a 10 x 10 card gives 26 x 8 = 208, and asking for 0.1 gives
// 29 x 20. An empty card still yields an image, made of the margins alone.
INSTANTIATE_TEST_SUITE_P (Sizes, ChordCellGhost,
                          testing::Values (GhostCase { "card", 100, 64, 1.0f, 116, 80, 1.0f },
                                           GhostCase { "retina", 100, 64, 2.0f, 232, 160, 2.0f },
                                           GhostCase { "tooLarge", 10, 10, 10.0f, 208, 208, 8.0f },
                                           GhostCase { "tooSmall", 100, 64, 0.1f, 29, 20, 0.25f },
                                           GhostCase { "zero", 0, 0, 1.0f, 16, 16, 1.0f },
                                           GhostCase { "zeroSmall", 0, 0, 0.25f, 4, 4, 0.25f }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (ChordCellGhostImage, TiltedCardWithShadowAndTheGrabPointUnderTheMouse)
{
    const auto& colours = qel::published();
    const PaletteCell cell { "Am", "vi", harmonyFunctionColour (0) };

    // Grabbed at the card's centre, the rotation's centre: the offset is the plain 8 px margin.
    const auto centred = cell.dragGhost ({ 0, 0, 100, 64 }, false, { 50, 32 }, 1.0f);
    EXPECT_EQ (centred.offset, juce::Point<int> (-58, -40));

    // Grabbed at the top-left, the tilt moves the point a little.
    const auto corner = cell.dragGhost ({ 0, 0, 100, 64 }, false, { 0, 0 }, 2.0f);
    // (8, 8) is the card's top-left inside the image. Turned by -0.035 rad about (58, 40) it lands
    // near (6.9, 9.8), so the offset is (-7, -10). It stays in unscaled pixels although the image
    // is drawn at scale 2.
    const auto expected = juce::Point<float> (8, 8).transformedBy (juce::AffineTransform::rotation (-0.035f, 58, 40));
    EXPECT_EQ (corner.offset, -expected.roundToInt());
    EXPECT_NE (corner.offset, juce::Point<int> (-8, -8));

    const auto image = centred.image.getImage();
    savePng (image, "chord_cell_ghost");
    EXPECT_TRUE (pixelIsOpaque (image, 58, 40, cell.colour)) << "face";
    // Untilted, the face ends at y = 68 and the shadow at 72. The tilt lifts the face by about 1.5
    // px at x = 100, so row 69 is clear of the face and within the shadow.
    EXPECT_TRUE (pixelIsOpaque (image, 100, 69, colours.shellBorder)) << "shadow under the bottom-right corner";
    EXPECT_TRUE (isTransparent (image, 2, 2));
}

} // namespace

/*
 * Checks the guitar neck component from its arithmetic up to mouse input. The first tests compare
 * fret windows, geometry and hit tests with figures worked out by hand, mainly for a board of 600
 * by 200. Later ones drive the setters directly, then render the board to an image and sample
 * pixels at places taken from its own layout, so a geometry error can also show up there as a
 * colour failure. The last group puts the board in a desktop window, sends it pointer input and
 * reads back what the callbacks recorded. Strings are numbered 0 to 5 from low E, and fret 0 is
 * the open string.
 */
#include "UiTestSupport.h"

#include "theme/AccidentalText.h"
#include "theme/ThemeFonts.h"
#include "ui/Fretboard.h"

#include <cmath>

using namespace qel::ui;
using namespace qel::test;

namespace
{

// The position in the list becomes the string index, low E first. A muted string is stored as a
// key with an empty value, which is not the same as a string that has no key at all; several tests
// below depend on that difference.
FretShape shapeOf (std::initializer_list<int> frets) // -1 = muted
{
    FretShape shape;
    int string = 0;
    for (const int fret : frets)
    {
        if (fret >= 0)
            shape[string] = fret;
        else
            shape[string] = std::nullopt;
        ++string;
    }
    return shape;
}

//==============================================================================
struct WindowCase
{
    // Becomes part of the generated test's name, so it has to be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    FretShape shape;
    int maxFrets;
    FretWindow expected;
};

class FretWindowTable : public testing::TestWithParam<WindowCase>
{};

TEST_P (FretWindowTable, ShowsTheShapeInAtMostTheGivenFrets)
{
    // Both fields are checked separately, so a failure tells whether the start or the length of
    // the window is wrong.
    const auto& c = GetParam();
    const auto window = computeFretWindow (c.shape, c.maxFrets);
    EXPECT_EQ (window.firstFret, c.expected.firstFret);
    EXPECT_EQ (window.fretCount, c.expected.fretCount);
}

// The count includes the first fret: frets 0 and 4 with a maximum of 5 give { 0, 5 }, that is 0 to
// 4. When the shape is too wide, the window keeps its highest fret: 1 and 8 with a maximum of 5
// give 4 to 8, and the low note falls outside. An open string counts as fret 0 but gives way in
// the same manner, so 0 and 7 with a maximum of 4 give 4 to 7. Without any fretted note the window
// starts at 0.
INSTANTIATE_TEST_SUITE_P (
    Shapes, FretWindowTable,
    testing::Values (WindowCase { "cShapeBarre", shapeOf ({ -1, 3, 5, 5, 4, -1 }), 4, { 3, 4 } },
                     WindowCase { "openD", shapeOf ({ 0, 2, 2, 1, 0, 0 }), 4, { 0, 4 } },
                     WindowCase { "spanFitsExactly", shapeOf ({ -1, 7, 9, 9, 8, 10 }), 4, { 7, 4 } },
                     WindowCase { "empty", FretShape {}, 5, { 0, 5 } },
                     WindowCase { "allMuted", shapeOf ({ -1, -1, -1, -1, -1, -1 }), 4, { 0, 4 } },
                     WindowCase { "openOnly", shapeOf ({ 0, 0, 0, 0, 0, 0 }), 5, { 0, 5 } },
                     WindowCase { "twelfthFret", shapeOf ({ -1, 12, 14, 14, 13, 12 }), 4, { 12, 4 } },
                     WindowCase { "tooWide", shapeOf ({ -1, 1, 8, -1, -1, -1 }), 5, { 4, 5 } },
                     WindowCase { "openWithHighFret", shapeOf ({ 0, 7, -1, -1, -1, -1 }), 4, { 4, 4 } },
                     WindowCase { "openJustFits", shapeOf ({ 0, 4, -1, -1, -1, -1 }), 5, { 0, 5 } },
                     WindowCase { "smallMaximum", shapeOf ({ -1, 5, 5, -1, -1, -1 }), 2, { 5, 2 } },
                     WindowCase { "negativeFretsIgnored", FretShape { { 0, -3 }, { 1, 5 }, { 2, 6 } }, 4, { 5, 4 } }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (FretboardGeometry, HorizontalNeckOfSixHundredByTwoHundred)
{
    Fretboard board;
    board.setSize (600, 200);
    const auto layout = board.layout();
    // Across the neck 14 px stay free on each side, which leaves 172 of 200 px for six strings,
    // about 28.67 each. Along it 60 px before the nut and 20 px at the end are taken off, so 520
    // px remain for twelve frets.
    EXPECT_NEAR (layout.stringSpacing, 172.0f / 6.0f, 1e-4);
    EXPECT_NEAR (layout.fretWidth, 520.0f / 12.0f, 1e-4);
    EXPECT_FLOAT_EQ (board.getFretLinePosition (0), 60.0f);
    // Frets below 0 are held at the nut instead of being extrapolated to the left of it.
    EXPECT_FLOAT_EQ (board.getFretLinePosition (-2), 60.0f);
    // The spacing of a real neck: fret f lies at 60 + 1040 * (1 - 2^(-f/12)). The scale length is
    // 1040, twice the visible 520, because the twelfth fret halves the string: 60 + 1040 * 0.5 =
    // 580.
    EXPECT_NEAR (board.getFretLinePosition (1), 60.0f + 1040.0f * (1.0f - std::pow (2.0f, -1.0f / 12.0f)), 1e-3);
    EXPECT_NEAR (board.getFretLinePosition (1), 118.37f, 0.01f);
    EXPECT_NEAR (board.getFretLinePosition (12), 580.0f, 1e-3);
    // Fret 0 has no space in front of it to take the middle of, so its note centre is the nut
    // line. The column where open strings are drawn is a separate position, checked below.
    EXPECT_FLOAT_EQ (board.getNoteCentre (0), 60.0f);
    EXPECT_FLOAT_EQ (board.getNoteCentre (3), (board.getFretLinePosition (2) + board.getFretLinePosition (3)) / 2.0f);
    EXPECT_FLOAT_EQ (board.getOpenStringPosition(), 27.0f);
    EXPECT_EQ (board.getFretSpan(), std::make_pair (60, 580));

    const float s = layout.stringSpacing;
    // String 0 lies five and a half spacings below the margin: 14 + 5.5 * 28.67 = 171.67. String 5
    // lies half a spacing below it, at 28.33.
    EXPECT_NEAR (board.getStringPosition (0), 5.5f * s + 14.0f, 1e-4) << "low E at the bottom";
    EXPECT_NEAR (board.getStringPosition (5), 14.0f + 0.5f * s, 1e-4);

    const auto inlays = board.getInlayPositions();
    ASSERT_EQ (inlays.size(), 12u);
    EXPECT_EQ (inlays.front().first, 1);
    EXPECT_EQ (inlays.back().first, 12);
    EXPECT_FLOAT_EQ (inlays[4].second, board.getNoteCentre (5));

    // Frets shrink along the neck.
    for (int f = 2; f <= 12; ++f)
        EXPECT_LT (board.getFretLinePosition (f) - board.getFretLinePosition (f - 1),
                   board.getFretLinePosition (f - 1) - board.getFretLinePosition (f - 2));
}

TEST (FretboardGeometry, OrientationAndHandednessMoveTheLowString)
{
    Fretboard board;
    board.setSize (600, 200);
    // The size stays as it was set, so the string positions must follow the handedness without
    // another setSize.
    board.setOrientation (0, 1);
    EXPECT_LT (board.getStringPosition (0), board.getStringPosition (5)) << "left-handed horizontal: low E at the top";

    Fretboard vertical;
    vertical.setOrientation (1, 0);
    vertical.setSize (200, 600);
    // The 200 px side now runs across the strings, so the spacing is again 172 / 6 and the fret
    // figures of the horizontal board hold along the height.
    const float s = vertical.layout().stringSpacing;
    EXPECT_NEAR (vertical.getStringPosition (0), 14.0f + 0.5f * s, 1e-4) << "vertical: low E at the left";
    EXPECT_NEAR (vertical.getFretLinePosition (12), 580.0f, 1e-3) << "frets run down the height";
    // The point's x comes from the string and its y from the fret, swapped against a horizontal
    // neck.
    EXPECT_EQ (vertical.getPositionCentre (0, 5), juce::Point<float> (vertical.getStringPosition (0), vertical.getNoteCentre (5)));
    vertical.setOrientation (1, 1);
    EXPECT_NEAR (vertical.getStringPosition (0), 14.0f + 5.5f * s, 1e-4) << "left-handed vertical: low E at the right";
}

TEST (FretboardGeometry, TooSmallANeckHasNoLayout)
{
    Fretboard board;
    // The margins along the neck take 80 px, more than the 70 there are. The height alone would
    // still leave room for strings, 100 - 28 = 72 px, yet both values must be zero so that neither
    // is used without the other.
    board.setSize (70, 100);
    EXPECT_EQ (board.layout().fretWidth, 0.0f);
    EXPECT_EQ (board.layout().stringSpacing, 0.0f);
    const auto hit = board.hitTest (juce::Point<float> (10.0f, 50.0f));
    EXPECT_FALSE (hit.fret.has_value());
    EXPECT_FALSE (hit.string.has_value());

    // An unusable layout must also draw nothing. Every fifth pixel is sampled, and ASSERT stops at
    // the first painted one rather than reporting hundreds.
    const auto image = render (board, "fretboard_too_small");
    for (int y = 0; y < 100; y += 5)
        for (int x = 0; x < 70; x += 5)
            ASSERT_TRUE (isTransparent (image, x, y));
}

//==============================================================================
struct HitCase
{
    // Used as the suffix of the test name.
    const char* name;
    int orientation, handedness;
    float along, acrossString; // along the neck; acrossString: a string index, fractions between strings
    std::optional<int> string, fret;
};

class FretboardHits : public testing::TestWithParam<HitCase>
{};

TEST_P (FretboardHits, NearestFretAndStringWithinTolerance)
{
    const auto& c = GetParam();
    Fretboard board;
    board.setOrientation (c.orientation, c.handedness);
    // The long side follows the orientation, so the same distances along the neck apply to both.
    board.setSize (c.orientation == 1 ? 200 : 600, c.orientation == 1 ? 600 : 200);

    // Interpolate between string lines for fractional indexes.
    const int lower = (int) std::floor (c.acrossString);
    // An index of 0.5 gives lower 0 and t 0.5, the middle between strings 0 and 1. For -0.8 the
    // lower index is -1 and t is 0.2, a point 0.8 of a spacing outside string 0.
    const float t = c.acrossString - (float) lower;
    // From index 5 on the last string's position is taken directly, because the interpolation
    // would ask for a string 6.
    const float across = lower >= 5 ? board.getStringPosition (5)
                                    : board.getStringPosition (lower) * (1.0f - t) + board.getStringPosition (lower + 1) * t;
    // The same pair of distances is swapped for a vertical neck, where the strings spread over x.
    const auto point = c.orientation == 1 ? juce::Point<float> (across, c.along) : juce::Point<float> (c.along, across);
    // String and fret are found independently: a point far off the strings still reports its fret,
    // and one on a fret wire still reports its string.
    const auto hit = board.hitTest (point);
    EXPECT_EQ (hit.string, c.string);
    EXPECT_EQ (hit.fret, c.fret);
}

// On a 600 px neck: nut 60, fret lines 118.37, 173.47 ... 274.55 (4) ... 580; fret centres 89.19 (1),
// 297.72 (5), 564.54 (12).
INSTANTIATE_TEST_SUITE_P (
    Points, FretboardHits,
    testing::Values (HitCase { "fifthFretLowE", 0, 0, 297.72f, 0.0f, 0, 5 },
                     HitCase { "openColumn", 0, 0, 27.0f, 3.0f, 3, 0 },
                     HitCase { "beforeNutButNearFretOne", 0, 0, 63.0f, 1.0f, 1, 1 },
                     HitCase { "justBeforeTheNut", 0, 0, 59.0f, 1.0f, 1, 0 },
                     HitCase { "onAFretWire", 0, 0, 274.55f, 2.0f, 2, std::nullopt },
                     HitCase { "nearTheTwelfth", 0, 0, 575.0f, 2.0f, 2, 12 },
                     HitCase { "pastTheTwelfth", 0, 0, 595.0f, 2.0f, 2, std::nullopt },
                     HitCase { "halfwayBetweenStrings", 0, 0, 297.72f, 0.5f, 0, 5 },
                     HitCase { "farOffTheStrings", 0, 0, 297.72f, -0.8f, std::nullopt, 5 },
                     HitCase { "leftHandedTopString", 0, 1, 297.72f, 0.0f, 0, 5 },
                     HitCase { "verticalFifthFret", 1, 0, 297.72f, 4.0f, 4, 5 },
                     HitCase { "verticalLeftHanded", 1, 1, 27.0f, 5.0f, 5, 0 }),
    [] (const auto& info) { return std::string (info.param.name); });

// Pitch classes wrap in both directions: -2 becomes 10 and 13 becomes 1. The style is compared
// without regard to case, and a word other than flat gives sharps.
TEST (FretboardNames, SpelledAsAskedWithRealSigns)
{
    EXPECT_EQ (Fretboard::noteName (9, "flat"), "A");
    EXPECT_EQ (Fretboard::noteName (10, "flat"), "B" + qel::flatGlyph());
    EXPECT_EQ (Fretboard::noteName (10, "FLAT"), "B" + qel::flatGlyph());
    EXPECT_EQ (Fretboard::noteName (10, "sharp"), "A" + qel::sharpGlyph());
    EXPECT_EQ (Fretboard::noteName (-2, "whatever"), "A" + qel::sharpGlyph());
    EXPECT_EQ (Fretboard::noteName (13, "flat"), "D" + qel::flatGlyph());
}

TEST (FretboardState, SettersFilterTheirInput)
{
    Fretboard board;
    EXPECT_EQ (board.getLabelMode(), "fret");
    board.setLabelMode ("note");
    EXPECT_EQ (board.getLabelMode(), "note");
    // The wrong case is tried while the mode is "note", so a setter that fell back to the default
    // would be noticed.
    board.setLabelMode ("Note");
    EXPECT_EQ (board.getLabelMode(), "note") << "only the exact texts are accepted";
    board.setLabelMode ("fret");
    EXPECT_EQ (board.getLabelMode(), "fret");

    // Unlike the label mode, the style ignores case and is stored in lower case. An unknown word
    // does not keep the old value but selects sharps, which is visible here because flat was set
    // just before.
    board.setAccidentalStyle ("Flat");
    EXPECT_EQ (board.getAccidentalStyle(), "flat");
    board.setAccidentalStyle ("double-sharp");
    EXPECT_EQ (board.getAccidentalStyle(), "sharp");

    // Keys -1 and 6 lie on either side of the valid range. String 2 is muted, and its empty value
    // must survive the filter, or it could not be told from an unused string.
    board.setShape (FretShape { { -1, 3 }, { 0, 3 }, { 2, std::nullopt }, { 6, 1 } }, 7);
    EXPECT_EQ (board.getShape(), (FretShape { { 0, 3 }, { 2, std::nullopt } })) << "strings outside 0..5 dropped, empties kept";

    // Frets 0 to 12 cover thirteen semitones, so a pitch class that matches an open string occurs
    // twice on it. Seven on each of six strings make 42, and the six open strings repeat at fret
    // 12: 48.
    board.showPitchClasses ({ 0, 2, 4, 5, 7, 9, 11 });
    EXPECT_EQ (board.getMarkers().size(), 48u) << "7 per string, and the twelfth fret: every open string is in C major";
    // No open string has pitch class 1, so it occurs once on each string and adds 6 to the 48
    // already there.
    board.showPitchClasses ({ 1 });
    EXPECT_EQ (board.getMarkers().size(), 54u) << "markers add up";
    board.clearNotes();
    EXPECT_TRUE (board.getMarkers().empty());
}

TEST (FretboardState, OrientationChangeLaysOutTheParentAgain)
{
    // Counts calls of resized(), which is how a new layout of the parent becomes visible to the
    // test.
    struct Parent : juce::Component
    {
        void resized() override { ++layouts; }
        int layouts = 0;
    } parent;
    Fretboard board;
    parent.addAndMakeVisible (board);
    // Starts from zero, whatever adding the child has caused.
    parent.layouts = 0;

    board.setOrientation (0, 1);
    EXPECT_EQ (parent.layouts, 0) << "handedness alone needs no new layout";
    board.setOrientation (1, 1);
    EXPECT_EQ (parent.layouts, 1);
    // Setting the same orientation again must not trigger another layout.
    board.setOrientation (1, 1);
    EXPECT_EQ (parent.layouts, 1);
    parent.removeChildComponent (&board);
}

//==============================================================================
TEST (FretboardGlyphText, CentredOnTheGlyphsThemselves)
{
    for (const auto& text : { juce::String ("X"), juce::String ("12"), juce::String ("g"), "B" + qel::flatGlyph() })
    {
        juce::Image image (juce::Image::ARGB, 80, 80, true);
        {
            juce::Graphics g (image);
            drawFittedGlyphText (g, qel::getAppFont (24.0f).boldened(), text, { 40.0f, 40.0f }, juce::Colours::white);
        }
        // The limits start inverted. If nothing is drawn they stay that way, and the ASSERT below
        // fails instead of comparing a meaningless centre.
        int left = 80, right = -1, top = 80, bottom = -1;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x)
                if (image.getPixelAt (x, y).getAlpha() > 60)
                {
                    left = std::min (left, x);
                    right = std::max (right, x);
                    top = std::min (top, y);
                    bottom = std::max (bottom, y);
                }
        ASSERT_GE (right, left) << text;
        // The limits are inclusive pixel indexes, so one is added to get the centre in
        // coordinates: ink from 30 to 49 gives (30 + 49 + 1) / 2 = 40.
        EXPECT_NEAR ((left + right + 1) / 2.0f, 40.0f, 1.6f) << text;
        if (text != "g") // a descender: the box of the glyphs, not their ink, is what gets centred
        {
            EXPECT_NEAR ((top + bottom + 1) / 2.0f, 40.0f, 2.0f) << text;
        }
    }
}

//==============================================================================
// C major, open: x 3 2 0 1 0, with the C major scale behind it.
void showOpenC (Fretboard& board)
{
    // The render test below expects this same colour as a literal, so both have to change
    // together.
    board.setChordColour (juce::Colour (0xff2a7de1));
    board.setShape (shapeOf ({ -1, 3, 2, 0, 1, 0 }), 0);
    board.showPitchClasses ({ 0, 2, 4, 5, 7, 9, 11 });
}

struct RenderCase
{
    const char* name;
    int orientation, handedness;
};

// Runs each theme with each combination of orientation and handedness.
class FretboardRender : public testing::TestWithParam<std::tuple<NamedTheme, RenderCase>>
{};

TEST_P (FretboardRender, ShapeDotsOpenAndMutedStringsAndScaleMarkers)
{
    const auto& [named, c] = GetParam();
    // The theme has to be in force before the colours are read and the board is rendered, and stay
    // so until the last comparison.
    ScopedTheme theme (named.make());
    const auto& colours = qel::published();

    Fretboard board;
    board.setOrientation (c.orientation, c.handedness);
    board.setSize (c.orientation == 1 ? 200 : 600, c.orientation == 1 ? 600 : 200);
    showOpenC (board);
    const auto image = render (board, juce::String ("fretboard_open_c_") + named.name + "_" + c.name);

    const auto [s, fw] = board.layout();
    // The dot radius as expected at this size: the smaller of 43.33 and 28.67, times 0.4, gives
    // 11.47 px, inside the limits of 4 and 40. The sample offsets below are fractions of it.
    const float R = juce::jlimit (4.0f, 40.0f, 0.4f * std::min (fw, s));
    // Takes a position plus an offset and rounds down to the pixel that contains it.
    auto at = [&] (int string, int fret, float dx = 0.0f, float dy = 0.0f) {
        const auto p = board.getPositionCentre (string, fret);
        return juce::Point<int> ((int) std::floor (p.x + dx), (int) std::floor (p.y + dy));
    };

    // The root C on string 1 fret 3: filled in the text colour; E on string 2 fret 2: chord colour.
    const auto root = at (1, 3, -0.6f * R);
    // About 6.9 px left of the centre is inside the dot but beside the label in its middle.
    EXPECT_TRUE (pixelIsOpaque (image, root.x, root.y, colours.shellText));
    const auto third = at (2, 2, -0.6f * R);
    EXPECT_TRUE (pixelIsOpaque (image, third.x, third.y, juce::Colour (0xff2a7de1)));

    // Open G string: a ring at the open-string column; its centre is clear of the ring.
    const auto ring = at (3, 0, 0.85f * R);
    // The ring is thin and antialiased, so it only has to be nearer to the text colour than to the
    // empty background beside the neck.
    EXPECT_TRUE (pixelCloserTo (image, ring.x, ring.y, colours.shellText, juce::Colours::transparentBlack));

    // Scale markers: C on string 0 fret 8 in the chord colour, F on string 0 fret 1 faint.
    // Sampled beside the string line that runs through each marker.
    const float off = board.getStringPosition (0) < board.getStringPosition (5) ? 0.45f * R : -0.45f * R; // into the neck
    const auto rootMarker = c.orientation == 1 ? at (0, 8, off, 0.0f) : at (0, 8, 0.0f, off);
    // Markers are translucent, so the expected value is the card colour blended with 45 percent of
    // the chord colour. Other scale notes take 16 percent of the text colour, checked next.
    EXPECT_TRUE (pixelIs (image, rootMarker.x, rootMarker.y, colours.shellCard.interpolatedWith (juce::Colour (0xff2a7de1), 0.45f), 8));
    const auto faint = c.orientation == 1 ? at (0, 1, off, 0.0f) : at (0, 1, 0.0f, off);
    EXPECT_TRUE (pixelIs (image, faint.x, faint.y, colours.shellCard.interpolatedWith (colours.shellText, 0.16f), 8));

    // The neck is the card colour between the strings; nothing is drawn past its end.
    const auto neck = at (2, 10, 0.0f, 0.0f);
    // The midpoint of two strings is 14.3 px from either line, beyond the radius of a dot on them.
    const auto between = c.orientation == 1 ? juce::Point<int> ((int) ((board.getStringPosition (2) + board.getStringPosition (3)) / 2), neck.y)
                                            : juce::Point<int> (neck.x, (int) ((board.getStringPosition (2) + board.getStringPosition (3)) / 2));
    EXPECT_TRUE (pixelIsOpaque (image, between.x + 3, between.y + 3, colours.shellCard, 10));
}

const RenderCase renderCases[] = {
    { "horizontal", 0, 0 }, { "horizontal_left", 0, 1 }, { "vertical", 1, 0 }, { "vertical_left", 1, 1 }
};

INSTANTIATE_TEST_SUITE_P (Themes, FretboardRender, testing::Combine (testing::ValuesIn (testThemes), testing::ValuesIn (renderCases)),
                          [] (const auto& info) {
                              // Theme and case are joined because either alone would give
                              // duplicate test names.
                              return std::string (std::get<0> (info.param).name) + "_" + std::get<1> (info.param).name;
                          });

TEST (FretboardRenderStates, MutedStringsShowAnXAndNoteLabelsUseFlats)
{
    const auto& colours = qel::published();
    Fretboard board;
    board.setSize (600, 200);
    // Root 10 is B flat, which is what string 1 gives at fret 1: 9 + 1.
    board.setShape (shapeOf ({ -1, 1, 2, 2, 0, -1 }), 10);
    board.setLabelMode ("note");
    board.setAccidentalStyle ("flat");
    const auto notes = render (board, "fretboard_note_labels_flat");

    // X beside the muted strings (0 and 5) in the dim text colour; the open B's name in the text colour.
    const float open = board.getOpenStringPosition();
    for (int string : { 0, 5 })
    {
        // A box of 20 px around the string's end in the open column, which lies off the neck,
        // hence the transparent background in the search.
        const juce::Rectangle<int> box ((int) open - 10, (int) board.getStringPosition (string) - 10, 20, 20);
        EXPECT_FALSE (inkColumns (notes, colours.shellTextDim, juce::Colours::transparentBlack, box).isEmpty()) << string;
    }

    board.setLabelMode ("fret");
    const auto frets = render (board, "fretboard_fret_labels");

    // The dot on string 1 fret 1 (B flat, the root) reads differently in the two modes.
    const auto c = board.getPositionCentre (1, 1);
    const auto dot = juce::Rectangle<int> ((int) c.x - 8, (int) c.y - 8, 16, 16);
    // Counts only clear differences. The same dot is drawn both times, so more than a few such
    // pixels mean that the label inside it has changed.
    int differing = 0;
    for (int y = dot.getY(); y < dot.getBottom(); ++y)
        for (int x = dot.getX(); x < dot.getRight(); ++x)
            if (colourDistance (notes.getPixelAt (x, y), frets.getPixelAt (x, y)) > 60)
                ++differing;
    EXPECT_GT (differing, 10);
}

//==============================================================================
class FretboardWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        QEL_REQUIRE_DISPLAY();
        root.setBounds (0, 0, 640, 240);
        // The same size as in the geometry tests, so their figures apply. The 20 px of root left
        // around it give the pointer somewhere to go outside the board.
        board.setBounds (20, 20, 600, 200);
        root.addAndMakeVisible (board);
        board.onHoverNote = [this] (juce::String name) { hovered.push_back (name); };
        board.onNoteClicked = [this] (int s, int f, int pc) { clicked.push_back ({ s, f, pc }); };
        window = std::make_unique<DesktopWindow> (root, 640, 240);
        pump (30);
    }

    // Closes the window while root and board still exist. Resetting an empty pointer does nothing,
    // so this also holds if no window was made.
    void TearDown() override { window.reset(); }

    juce::Point<float> position (int string, int fret) const { return board.getPositionCentre (string, fret); }

    juce::Component root;
    Fretboard board;
    std::vector<juce::String> hovered;
    // String, fret and pitch class of each reported click, in order.
    std::vector<std::array<int, 3>> clicked;
    std::unique_ptr<DesktopWindow> window;
};

TEST_F (FretboardWindow, HoverReportsTheNoteAndRingsEveryPositionOfIt)
{
    board.setAccidentalStyle ("flat");
    // Drops earlier reports so that the check below sees only what the move causes.
    hovered.clear();
    window->moveTo (board, position (0, 5));
    ASSERT_FALSE (hovered.empty());
    EXPECT_EQ (hovered.back(), "A");
    EXPECT_EQ (board.getHoverString(), 0);
    EXPECT_EQ (board.getHoverFret(), 5);

    // The rings need the pointer itself over the board, not only its events.
    juce::Desktop::setMousePosition (board.localPointToGlobal (position (0, 5)).roundToInt());
    pump (30);
    ASSERT_TRUE (board.isMouseOver (true));
    const auto image = render (board, "fretboard_hover_A");
    const auto [s, fw] = board.layout();
    const float R = juce::jlimit (4.0f, 40.0f, 0.4f * std::min (fw, s));
    const auto& colours = qel::published();
    // Samples the top of the ring, one radius above the centre. Open strings lie beside the neck,
    // so their background is transparent instead of the card colour.
    auto ringAt = [&] (int string, int fret) {
        const auto p = position (string, fret);
        return pixelCloserTo (image, (int) std::floor (p.x), (int) std::floor (p.y - R), colours.shellText,
                              fret == 0 ? juce::Colours::transparentBlack : colours.shellCard);
    };
    // Each place where the pitch class is 9, for example D plus 7 or B plus 10. The open A string
    // has two, since fret 12 repeats it.
    for (const auto& [string, fret] : { std::pair { 0, 5 }, { 1, 0 }, { 1, 12 }, { 2, 7 }, { 3, 2 }, { 4, 10 }, { 5, 5 } })
        EXPECT_TRUE (ringAt (string, fret)) << string << " / " << fret;

    // Not an A: no ring above it.
    const auto p = position (0, 7);
    EXPECT_TRUE (pixelIs (image, (int) p.x, (int) (p.y - R), colours.shellCard, 12));

    // Restyling reports the same position's new name; leaving clears it.
    window->moveTo (board, position (0, 6));
    EXPECT_EQ (hovered.back(), "B" + qel::flatGlyph());
    // The pointer does not move here, so the setter itself has to send the report.
    board.setAccidentalStyle ("sharp");
    EXPECT_EQ (hovered.back(), "A" + qel::sharpGlyph());
    window->moveTo (root, { 5.0f, 5.0f });
    EXPECT_EQ (hovered.back(), "");
    EXPECT_FALSE (board.getHoverFret().has_value());
}

TEST_F (FretboardWindow, ClicksEditTheShape)
{
    window->click (board, position (1, 3));
    window->pause();
    ASSERT_EQ (clicked.size(), 1u);
    // The third number is the pitch class: A is 9, three frets up is 12, which wraps to 0.
    EXPECT_EQ (clicked[0], (std::array<int, 3> { 1, 3, 0 }));
    EXPECT_EQ (board.getShape().at (1), 3);

    window->click (board, position (1, 3));
    window->pause();
    EXPECT_EQ (board.getShape().count (1), 0u) << "the same fret again removes it";

    window->click (board, position (2, 0));
    window->pause();
    EXPECT_EQ (board.getShape().at (2), 0) << "open";
    window->click (board, position (2, 0));
    window->pause();
    // Checked with ASSERT because at() throws when the key is missing. Muted means a key with an
    // empty value, not an erased one as with a fretted note.
    ASSERT_EQ (board.getShape().count (2), 1u);
    EXPECT_FALSE (board.getShape().at (2).has_value()) << "then muted";
    EXPECT_EQ (clicked.back(), (std::array<int, 3> { 2, 0, 2 }));

    window->click (board, position (4, 2), juce::ModifierKeys::rightButtonModifier);
    window->pause();
    EXPECT_EQ (clicked.size(), 4u) << "right clicks do nothing";

    // Clicks are still reported while editing is off, but the shape stays as it is. Switching
    // interaction off afterwards stops the reports as well.
    board.shapeEditing = false;
    window->click (board, position (5, 7));
    window->pause();
    EXPECT_EQ (clicked.size(), 5u);
    EXPECT_EQ (board.getShape().count (5), 0u);

    board.setInteractive (false);
    window->click (board, position (5, 7));
    window->pause();
    EXPECT_EQ (clicked.size(), 5u);
}

TEST_F (FretboardWindow, LeftHandedClicksHitTheMirroredStrings)
{
    board.setOrientation (0, 1);
    const auto top = juce::Point<float> (board.getNoteCentre (3), board.getStringPosition (0));
    // Mirrored, low E lies at y 28.33 instead of 171.67. The click there must report string 0, and
    // E plus 3 is pitch class 7.
    EXPECT_LT (top.y, 60.0f);
    window->click (board, top);
    window->pause();
    ASSERT_EQ (clicked.size(), 1u);
    EXPECT_EQ (clicked[0], (std::array<int, 3> { 0, 3, 7 }));
}

} // namespace

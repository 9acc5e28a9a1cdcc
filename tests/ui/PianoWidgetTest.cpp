/*
 * Drives a piano keyboard widget through its public setters and reads the result back as key
 * lists, pixel metrics, hit tests, marks, rendered pixels, repaint requests and mouse callbacks.
 * Expected values are worked out from a design keyboard whose white keys are 48 by 240 px with 1
 * px gaps, scaled into the component's size. The first tests need no picture; the render tests
 * sample colours at points taken from the widget's own key bounds. One palette fixture serves the
 * palette, repaint and window tests, so a change to its keys, locks or tiles shifts expectations
 * in all of them. The window tests add a drag container and recorded callbacks around that
 * fixture, and lay the children out before the window opens.
 */
#include "UiTestSupport.h"

#include "support/TestNames.h"
#include "ui/ChordHeader.h"
#include "ui/ChordTile.h"
#include "ui/PianoWidget.h"

#include <climits>
#include <functional>

using namespace qel;
using namespace qel::test;

namespace
{

//==============================================================================
TEST (PianoNames, SharpSpellingWithOctave)
{
    // The octave is note / 12 - 1 and the name comes from note % 12: 70 is 5 * 12 + 10, so A# in
    // octave 4. Notes 0 to 11 therefore fall in octave -1.
    EXPECT_EQ (pianoNoteName (60), "C4");
    EXPECT_EQ (pianoNoteName (61), "C#4");
    EXPECT_EQ (pianoNoteName (70), "A#4");
    EXPECT_EQ (pianoNoteName (12), "C0");
    EXPECT_EQ (pianoNoteName (0), "C-1");
    EXPECT_EQ (pianoNoteName (127), "G9");
}

// One requested span and the keys it should give. The request may be out of range, so the expected
// counts describe what is laid out, not what was asked for.
struct SpanCase
{
    int first, count;
    std::vector<int> whiteStart; // the first few white keys
    size_t whites, blacks;
};

class PianoKeyCounts : public testing::TestWithParam<SpanCase>
{};

TEST_P (PianoKeyCounts, WhiteAndBlackKeysOfASpan)
{
    const auto& c = GetParam();
    PianoWidget piano;
    piano.setKeySpan (c.first, c.count);
    EXPECT_EQ (piano.getWhiteKeys().size(), c.whites);
    EXPECT_EQ (piano.getBlackKeys().size(), c.blacks);
    // Compares just the listed prefix. The index is not checked against the widget's list, so a
    // row must not list more white keys than it expects in total.
    for (size_t i = 0; i < c.whiteStart.size(); ++i)
        EXPECT_EQ (piano.getWhiteKeys()[i], c.whiteStart[i]);
}

// A full octave has 7 white and 5 black keys, so 36 keys from a C give 21 and 15. The 17 keys from
// 61 run to 77 and still hold 10 white ones. A start of -30 moves up to 0 and keeps its whole
// count of 12, giving notes 0 to 11.
INSTANTIATE_TEST_SUITE_P (Spans, PianoKeyCounts,
                          testing::Values (SpanCase { 60, 36, { 60, 62, 64, 65, 67 }, 21, 15 },
                                           SpanCase { 60, 17, { 60, 62, 64, 65, 67, 69, 71, 72, 74, 76 }, 10, 7 },
                                           SpanCase { 12, 84, { 12, 14 }, 49, 35 },
                                           SpanCase { 61, 17, { 62, 64, 65 }, 10, 7 },
                                           SpanCase { 60, 1, { 60 }, 1, 0 },
                                           SpanCase { 60, 0, { 60 }, 1, 0 }, // at least one key
                                           SpanCase { -30, 12, { 0, 2 }, 7, 5 }),
                          [] (const testing::TestParamInfo<SpanCase>& info) {
                              // Test names may hold only letters, digits and underscores, and one
                              // row starts at -30, so the numbers are spelled through a helper
                              // instead of being printed directly.
                              return "from_" + numberName (info.param.first) + "_" + numberName (info.param.count) + "_keys";
                          });

TEST (PianoRange, DefaultsAndSetters)
{
    PianoWidget piano;
    // The defaults agree with one another: 3 octaves are 36 keys, and 3 * 7 gives the 21 white
    // ones. Other tests rely on this 60 to 95 view without setting it.
    EXPECT_EQ (piano.getLowestNote(), 60);
    EXPECT_EQ (piano.getOctaveCount(), 3);
    EXPECT_EQ (piano.getKeyCount(), 36);
    EXPECT_EQ (piano.getRangeLow(), 24);
    EXPECT_EQ (piano.getRangeOctaves(), 8);
    EXPECT_EQ (piano.getWhiteKeys().size(), 21u);

    // 65 is 5 above a C, so it drops to 60; a negative note is raised to 0.
    piano.setLowestNote (65);
    EXPECT_EQ (piano.getLowestNote(), 60) << "rounded down to the octave";
    piano.setLowestNote (-7);
    EXPECT_EQ (piano.getLowestNote(), 0);

    // Unlike setLowestNote, a span may start on any key. Its octave count is rounded up: 17 keys
    // need 2 octaves, although the second is incomplete.
    piano.setKeySpan (61, 17);
    EXPECT_EQ (piano.getLowestNote(), 61) << "a span keeps its first note";
    EXPECT_EQ (piano.getOctaveCount(), 2);

    // The range start is also rounded down to a C, 31 to 24, and an octave count of 0 is raised to
    // 1.
    piano.setRange (31, 0);
    EXPECT_EQ (piano.getRangeLow(), 24);
    EXPECT_EQ (piano.getRangeOctaves(), 1);
}

// A MIDI keyboard shows notes 0 to 127: 1 to 11 octaves, a lowest note up to 127, no key
// above 127 laid out however many octaves are asked for.
TEST (PianoRange, CountsAndNotesStayWithinWhatAMidiKeyboardShows)
{
    struct Case
    {
        // Appended to each expectation, because the rows share one loop and a failure would
        // otherwise not say which row it came from.
        const char* name;
        std::function<void (PianoWidget&)> apply;
        // These four are what the getters report. They can promise more than is laid out, which is
        // why the real first and last keys are listed separately below.
        int lowest, octaves, rangeLow, rangeOctaves;
        int firstKey, lastKey;
    };
    // The getter values and the keys part ways near the top: 11 octaves from 60 would reach note
    // 191, but the keys stop at 127. A lowest note of 1000 is limited to the keyboard and then
    // rounded down to the C at 120, while a span starting at 300 stays on 127 and shows that
    // single key. Moving the range leaves the visible keys alone.
    const Case cases[] = {
        { "huge octave count", [] (PianoWidget& p) { p.setOctaveCount (INT_MAX); }, 60, 11, 24, 8, 60, 127 },
        { "no octaves", [] (PianoWidget& p) { p.setOctaveCount (0); }, 60, 1, 24, 8, 60, 71 },
        { "negative octaves", [] (PianoWidget& p) { p.setOctaveCount (-4); }, 60, 1, 24, 8, 60, 71 },
        { "range above the last note", [] (PianoWidget& p) { p.setRange (500, 40); }, 60, 3, 120, 11, 60, 95 },
        { "range below the first note", [] (PianoWidget& p) { p.setRange (-9, INT_MIN); }, 60, 3, 0, 1, 60, 95 },
        { "lowest note above the last", [] (PianoWidget& p) { p.setLowestNote (1000); }, 120, 3, 24, 8, 120, 127 },
        { "span starting above the last", [] (PianoWidget& p) { p.setKeySpan (300, 17); }, 127, 2, 24, 8, 127, 127 },
        { "eleven octaves from the bottom", [] (PianoWidget& p) { p.setLowestNote (0); p.setOctaveCount (11); }, 0, 11, 24, 8, 0, 127 },
    };
    for (const auto& c : cases)
    {
        // A new widget per row keeps one row's extreme setting from carrying over into the next.
        PianoWidget piano;
        c.apply (piano);
        EXPECT_EQ (piano.getLowestNote(), c.lowest) << c.name;
        EXPECT_EQ (piano.getOctaveCount(), c.octaves) << c.name;
        EXPECT_EQ (piano.getRangeLow(), c.rangeLow) << c.name;
        EXPECT_EQ (piano.getRangeOctaves(), c.rangeOctaves) << c.name;
        // White and black keys are kept in two lists, so both are merged to find the outermost
        // keys whatever their colour.
        std::vector<int> keys = piano.getWhiteKeys();
        keys.insert (keys.end(), piano.getBlackKeys().begin(), piano.getBlackKeys().end());
        // Has to stop the test here: the minimum of an empty list is its end iterator, which must
        // not be dereferenced.
        ASSERT_FALSE (keys.empty()) << c.name;
        EXPECT_EQ (*std::min_element (keys.begin(), keys.end()), c.firstKey) << c.name;
        EXPECT_EQ (*std::max_element (keys.begin(), keys.end()), c.lastKey) << c.name;
    }
}

TEST (PianoRange, AHugeOctaveCountDrawsTheKeysUpToTheLastNote)
{
    PianoWidget piano;
    piano.setLowestNote (0);
    // The largest int would overflow if it were multiplied by 12 unclamped, so this exercises
    // layout and painting after the count has been limited.
    piano.setOctaveCount (INT_MAX);
    piano.setChordNotes ({ 60, 64, 127 }, 0, -1);
    piano.setSize (1200, 120);
    const auto image = render (piano, "piano-eleven-octaves");
    // All 128 notes: ten full octaves give 70 white keys, and 120 to 127 add C, D, E, F and G.
    EXPECT_EQ (piano.getWhiteKeys().size(), 75u);
    EXPECT_EQ (piano.getWhiteKeys().back(), 127);
    const auto last = piano.getKeyBounds (127);
    ASSERT_FALSE (last.isEmpty());
    // Taken 4 px above the key's bottom edge, below the reach of the black keys, which win where
    // they overlap a white one.
    EXPECT_EQ (piano.keyAt (last.getCentreX(), last.getBottom() - 4.0f), 127);
    EXPECT_TRUE (piano.getKeyBounds (128).isEmpty());
    EXPECT_EQ (image.getWidth(), 1200);
}

TEST (PianoStatics, DesignSizeAndAspectRatios)
{
    // One 240 px key plus a 1 px margin above and below.
    EXPECT_EQ (PianoWidget::getDesignHeight(), 242);
    // The argument counts white keys: 7 keys of 48 px with 1 px gaps and edges take 7 * 49 + 1 =
    // 344 px, and 21 take 1030.
    EXPECT_FLOAT_EQ (PianoWidget::getAspectRatioForOctaves (7), 344.0f / 242.0f);
    EXPECT_FLOAT_EQ (PianoWidget::getAspectRatioForOctaves (21), 1030.0f / 242.0f);
    EXPECT_EQ (PianoWidget::getAspectRatioForOctaves (0), 1.0f);
    // The second argument is the key's height divided by its width. With 5, the height is 48 * 5 +
    // 2 = 242; with 2 it is 48 * 2 + 2 = 98.
    EXPECT_FLOAT_EQ (PianoWidget::getAspectRatio (49, 5.0f), 2402.0f / 242.0f);
    EXPECT_FLOAT_EQ (PianoWidget::getAspectRatio (7, 2.0f), 344.0f / 98.0f);
    // With no keys or no height ratio there is no shape to compute, and 1 is returned, which
    // spares callers a zero or infinite ratio.
    EXPECT_EQ (PianoWidget::getAspectRatio (0, 5.0f), 1.0f);
    EXPECT_EQ (PianoWidget::getAspectRatio (7, 0.0f), 1.0f);
}

//==============================================================================
struct MetricsCase
{
    const char* name;
    int width, height, whites;
    // The total width is whites * (whiteWidth + 1) + 1, from the rounded key width. The offsets
    // centre the keys in what remains, so they depend on that rounding too.
    int whiteWidth, whiteHeight, blackWidth, blackHeight, xOffset, yOffset, totalWidth;
    float radius;
};

// Runs the size rows below against the free function, with no widget involved.
class PianoMetrics : public testing::TestWithParam<MetricsCase>
{};

TEST_P (PianoMetrics, DesignKeysScaledIntoTheSize)
{
    const auto& c = GetParam();
    const auto m = computeKeyMetrics (c.width, c.height, c.whites);
    // Both vectors must hold an entry for each white key before front() and [1] are read, so a
    // wrong size ends the test.
    ASSERT_EQ (m.whiteKeyX.size(), (size_t) c.whites);
    ASSERT_EQ (m.whiteKeyWidths.size(), (size_t) c.whites);
    EXPECT_EQ (m.whiteKeyWidths.front(), c.whiteWidth);
    EXPECT_EQ (m.whiteKeyHeight, c.whiteHeight);
    EXPECT_EQ (m.blackKeyWidth, c.blackWidth);
    EXPECT_EQ (m.blackKeyHeight, c.blackHeight);
    EXPECT_EQ (m.xOffset, c.xOffset);
    EXPECT_EQ (m.yOffset, c.yOffset);
    EXPECT_EQ (m.totalWidth, c.totalWidth);
    EXPECT_NEAR (m.cornerRadius, c.radius, 1e-4);
    // The first key starts 1 px inside the offset, leaving room for the gap colour along the left
    // edge.
    EXPECT_EQ (m.whiteKeyX.front(), 1 + c.xOffset);
    if (c.whites > 1)
    {
        // Neighbouring keys start one key width plus the 1 px gap apart; a single key has no
        // neighbour to measure.
        EXPECT_EQ (m.whiteKeyX[1] - m.whiteKeyX[0], c.whiteWidth + 1);
    }
}

// The smaller of the width and height scales is used and sizes are cut down to whole pixels. For
// 1000 px and 21 keys, 998 / 1028 turns 48 into 46 and 240 into 232; the keys then take 988 px,
// leaving 6 px on each side. For 1200 by 121 and 49 keys the height decides: 119 / 240 gives 23 px
// keys and a radius of 1.4875. In the tiny row the black width and the radius are held at 1, and
// the keys overflow to 43 px with an offset of 0 instead of a negative one.
INSTANTIATE_TEST_SUITE_P (
    Sizes, PianoMetrics,
    testing::Values (MetricsCase { "design21", 1030, 242, 21, 48, 240, 30, 150, 0, 0, 1030, 3.0f },
                     MetricsCase { "narrow21", 1000, 235, 21, 46, 232, 29, 145, 6, 0, 988, 3.0f * 998.0f / 1028.0f },
                     MetricsCase { "tall7", 344, 400, 7, 48, 240, 30, 150, 0, 79, 344, 3.0f },
                     MetricsCase { "monitor49", 1200, 121, 49, 23, 119, 14, 74, 11, 0, 1177, 1.4875f },
                     MetricsCase { "tiny", 30, 10, 21, 1, 6, 1, 4, 0, 1, 43, 1.0f }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (PianoMetricsDegenerate, NoKeysOrNoSizeLeaveSizedEmptyVectors)
{
    // The 1 by 1 case counts as no size as well, since the 1 px margins use it up.
    for (const auto& [w, h] : { std::pair { 0, 100 }, std::pair { 100, 0 }, std::pair { -5, 100 }, std::pair { 1, 1 } })
    {
        const auto m = computeKeyMetrics (w, h, 21);
        // The vectors keep one entry per key even when nothing can be drawn, so indexing them by
        // key stays in bounds; the zero height and width mark the layout as empty.
        EXPECT_EQ (m.whiteKeyX.size(), 21u);
        EXPECT_EQ (m.whiteKeyHeight, 0);
        EXPECT_EQ (m.totalWidth, 0);
    }
    EXPECT_TRUE (computeKeyMetrics (500, 100, 0).whiteKeyX.empty());
}

TEST (PianoLayout, KeyboardBoundsKeepTheDesignShape)
{
    PianoWidget piano; // 21 white keys
    piano.setSize (1200, 242);
    // The keyboard is 1030 px wide at full height and is centred: (1200 - 1030) / 2 = 85. The
    // first key follows at 86, after the edge gap.
    EXPECT_EQ (piano.getKeyboardBounds(), juce::Rectangle<int> (85, 0, 1030, 242));
    EXPECT_EQ (piano.getMetrics().whiteKeyWidths.front(), 48);
    EXPECT_EQ (piano.getMetrics().blackKeyWidth, 30);
    EXPECT_EQ (piano.getKeyBounds (60), juce::Rectangle<float> (86, 1, 48, 240));

    piano.setSize (1000, 242);
    // Now the width limits the keyboard: 242 * 1000 / 1030 rounds to 235. It stays at the top,
    // with the spare height below it.
    EXPECT_EQ (piano.getKeyboardBounds(), juce::Rectangle<int> (0, 0, 1000, 235));
    EXPECT_EQ (piano.getMetrics().whiteKeyWidths.front(), 46);
    EXPECT_EQ (piano.getMetrics().xOffset, 6);
    // Spans the keys without the edge gaps: it starts at 6 + 1 and is 988 - 2 px wide.
    EXPECT_EQ (piano.getTileArea(), juce::Rectangle<int> (7, 0, 986, 232));

    // A component without width has no keys to hit, and a hit test reports that as -1.
    piano.setSize (0, 100);
    EXPECT_TRUE (piano.getKeyboardBounds().isEmpty());
    EXPECT_EQ (piano.keyAt (10, 10), -1);
    EXPECT_TRUE (piano.getTileArea().isEmpty());
}

TEST (PianoLayout, BlackKeysSitOnTheGapAndWinHitTests)
{
    PianoWidget piano;
    piano.setKeySpan (60, 17);
    // 10 * 49 + 1 = 491, so the keys keep their unscaled sizes. Key 60 covers x 1 to 49 and key 62
    // starts at 50, which puts the black key's centre at 49.5 and its edges at 34.5 and 64.5.
    piano.setSize (491, 242); // 10 white keys at the design size
    const auto c = piano.getKeyBounds (60), d = piano.getKeyBounds (62), cSharp = piano.getKeyBounds (61);
    ASSERT_FALSE (cSharp.isEmpty());
    EXPECT_FLOAT_EQ (cSharp.getCentreX(), (c.getRight() + d.getX()) / 2.0f);
    EXPECT_EQ (cSharp.getWidth(), 30.0f);
    EXPECT_EQ (cSharp.getHeight(), 150.0f);

    EXPECT_EQ (piano.keyAt (cSharp.getCentreX(), 20), 61);
    // The same x gives two answers: at y 200 the point is below the 150 px black key, at y 20 it
    // is on it.
    EXPECT_EQ (piano.keyAt (cSharp.getX() + 2.0f, 200), 60) << "below the black key: the white one";
    EXPECT_EQ (piano.keyAt (cSharp.getX() + 2.0f, 20), 61);
    EXPECT_EQ (piano.keyAt (c.getX(), c.getY()), 60) << "left and top edges belong to the key";
    // Must be tested low on the keyboard, because higher up the black key covers this gap and
    // would be hit.
    EXPECT_EQ (piano.keyAt (c.getRight(), 200), -1) << "the gap between white keys";
    // Leaving out the right edge keeps a point from belonging to two keys that meet there.
    EXPECT_EQ (piano.keyAt (cSharp.getRight(), 20), 62) << "right edge excluded";
    EXPECT_EQ (piano.keyAt (-1, 20), -1);
}

TEST (PianoLayout, PaletteModeStretchesTheKeysOverTheWholeArea)
{
    PianoWidget piano;
    piano.setKeySpan (60, 17);
    piano.setSize (600, 200);
    // Comes after setSize on purpose: the switch has to recompute the layout by itself, with no
    // resize to trigger it.
    piano.setPaletteMode (true);

    const auto& m = piano.getMetrics();
    EXPECT_EQ (piano.getKeyboardBounds(), juce::Rectangle<int> (0, 0, 600, 200));
    // The 11 gaps and edges leave 589 px for 10 keys, cut to 58 each. The keys then take 10 * 59 +
    // 1 = 591 px, and half of the remaining 9 gives the offset of 4. The height is used in full
    // instead of following the design shape.
    EXPECT_EQ (m.whiteKeyWidths.front(), 58);
    EXPECT_EQ (m.whiteKeyHeight, 198);
    EXPECT_EQ (m.blackKeyWidth, 36);   // 0.62 * 58 = 35.96
    EXPECT_EQ (m.blackKeyHeight, 111); // 0.56 * 198 = 110.88
    EXPECT_EQ (m.xOffset, 4);
    EXPECT_EQ (piano.getTileArea(), juce::Rectangle<int> (5, 0, 589, 198));
    // A tile covers the lower part of its key: on the 198 px white key it runs from y 126 to 196,
    // on the 111 px black one from 60 to 109.
    EXPECT_EQ (piano.getKeyTileBounds (60), juce::Rectangle<float> (9, 126, 52, 70));
    EXPECT_EQ (piano.getKeyTileBounds (61), juce::Rectangle<float> (48.5f, 60, 31, 49));
    // Note 59 lies just below the span, and a key that is not shown has an empty tile rectangle.
    EXPECT_TRUE (piano.getKeyTileBounds (59).isEmpty());

    piano.setPaletteMode (false);
    // Leaving palette mode must bring back the proportional layout at the same size, so the free
    // function's result serves as the reference.
    EXPECT_EQ (piano.getMetrics().whiteKeyWidths.front(), computeKeyMetrics (600, 200, 10).whiteKeyWidths.front());
}

// Changing the span without a resize must never leave the metrics of another key count
// behind (run under the address sanitizer this reads past them otherwise).
TEST (PianoLayout, SpanChangesRecomputeTheMetricsBeforeAnyResize)
{
    PianoWidget piano;
    piano.setSize (600, 120);
    ASSERT_EQ (piano.getMetrics().whiteKeyX.size(), 21u);

    // Calls paint directly on an image, so the drawing happens at once with the current metrics
    // and needs neither a window nor a repaint.
    auto paintOnce = [&] {
        juce::Image image (juce::Image::ARGB, 600, 120, true);
        juce::Graphics g (image);
        piano.paint (g);
        return image;
    };

    piano.setKeySpan (60, 17);
    EXPECT_EQ (piano.getMetrics().whiteKeyX.size(), 10u);
    // At this height 10 keys take 10 * 24 + 1 = 241 px in the middle of the 600, so x 595 lies far
    // to the right of the last key.
    EXPECT_EQ (piano.keyAt (595, 100), -1);
    paintOnce();

    piano.setOctaveCount (7); // 60 to 127: the keys stop at the last MIDI note
    // The span 60 to 127 holds five full octaves with 35 white keys, plus five more from 120 up.
    // Seven whole octaves would have given 49.
    EXPECT_EQ (piano.getMetrics().whiteKeyX.size(), 40u);
    // The last white key, from the metrics themselves.
    auto lastWhitePoint = [&] {
        // Read again on each call, since the span changes between calls. The point lies 2 px
        // inside the last key's right and bottom edges, where no black key reaches.
        const auto& m = piano.getMetrics();
        const auto bounds = piano.getKeyboardBounds();
        return juce::Point<float> ((float) (bounds.getX() + m.whiteKeyX.back() + m.whiteKeyWidths.back() - 2),
                                   (float) (bounds.getY() + m.yOffset + m.verticalMargin + m.whiteKeyHeight - 2));
    };
    EXPECT_EQ (piano.keyAt (lastWhitePoint().x, lastWhitePoint().y), 127);
    paintOnce();

    piano.setLowestNote (61); // rounds to 60: same count
    piano.setKeySpan (61, 17);
    EXPECT_EQ (piano.getMetrics().whiteKeyX.size(), 10u);
    // 17 keys from 61 end at 77, a white key, so the last white key is also the last of the span.
    EXPECT_EQ (piano.keyAt (lastWhitePoint().x, lastWhitePoint().y), 77);
    paintOnce();

    // In this mode a new chord can move the view, so setChordNotes is one more path that has to
    // keep metrics and key list the same length.
    piano.setRangeMode (1);
    piano.setChordNotes ({ 100, 124 }, 4, -1);
    EXPECT_EQ (piano.getMetrics().whiteKeyX.size(), piano.getWhiteKeys().size());
    paintOnce();
}

//==============================================================================
struct FitCase
{
    const char* name;
    // The home note is where the view goes when there is nothing to fit; it is rounded and limited
    // like any other lowest note.
    int rangeLow, rangeOctaves, octaves, home;
    std::vector<int> notes;
    int expected;
};

class PianoAutoFit : public testing::TestWithParam<FitCase>
{};

TEST_P (PianoAutoFit, ChoosesTheLowestOctaveThatShowsTheNotes)
{
    const auto& c = GetParam();
    PianoWidget piano;
    // Range and octave count come before the fit, because together they limit how high the view
    // may start.
    piano.setRange (c.rangeLow, c.rangeOctaves);
    piano.setOctaveCount (c.octaves);
    piano.setHomeLowestNote (c.home);
    piano.fitRangeToNotes (c.notes);
    EXPECT_EQ (piano.getLowestNote(), c.expected);
}

// The view starts at the octave of the lowest note and moves up just far enough to show the
// highest. For 30 and 70 with 36 keys, starting at 24 would end at 59, so it starts at 36 and ends
// at 71, leaving 30 out. A range of 8 octaves from 24 ends below 120, so a 3 octave view starts at
// 84 at most. A view as wide as the range or wider stays at the range's start.
INSTANTIATE_TEST_SUITE_P (
    Notes, PianoAutoFit,
    testing::Values (FitCase { "chordInTheMiddle", 24, 8, 3, 60, { 62, 79 }, 60 },
                     FitCase { "topNoteCapped", 24, 8, 3, 60, { 127 }, 84 },
                     FitCase { "wideChordMovesUp", 24, 8, 3, 60, { 30, 70 }, 36 },
                     FitCase { "belowTheRange", 24, 8, 3, 60, { 20 }, 24 },
                     FitCase { "negativeNotes", 24, 8, 3, 60, { -5 }, 24 },
                     FitCase { "hugeNote", 24, 8, 3, 60, { INT_MAX }, 84 },
                     FitCase { "noNotesGoHome", 24, 8, 3, 48, {}, 48 },
                     FitCase { "homeBelowTheRange", 24, 8, 3, 10, {}, 24 },
                     FitCase { "homeRoundedDown", 24, 8, 3, 65, {}, 60 },
                     FitCase { "rangeAsWideAsTheView", 36, 3, 3, 60, { 90 }, 36 },
                     FitCase { "moreVisibleThanTheRange", 24, 2, 7, 60, { 100 }, 24 },
                     FitCase { "highRange", 108, 8, 1, 60, { 127 }, 120 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (PianoAutoFitMode, FollowsChordsAndSingleNoteColours)
{
    PianoWidget piano;
    piano.setHomeLowestNote (48);
    piano.setRangeMode (1);
    EXPECT_EQ (piano.getLowestNote(), 48) << "no notes: home";

    piano.setChordNotes ({ 86, 90, 93 }, 2, -1);
    // 86 lies in the octave from 84, and 84 to 119 also shows 93.
    EXPECT_EQ (piano.getLowestNote(), 84);

    piano.setNoteColour (40, juce::Colours::red);
    // 40 belongs to the octave from 36. Colouring a note refits the view but does not replace the
    // remembered chord, as the next step shows.
    EXPECT_EQ (piano.getLowestNote(), 36) << "fitted to the coloured note alone";
    piano.setOctaveCount (3);
    EXPECT_EQ (piano.getLowestNote(), 84) << "the chord's notes are still the ones to fit";

    piano.clearNoteColours();
    // Clearing the colours drops the chord's notes and marks too, so the view has nothing left to
    // fit and returns home.
    EXPECT_EQ (piano.getLowestNote(), 48);
    EXPECT_EQ (piano.getMark (86), nullptr);

    // A fixed range never moves by itself.
    piano.setRangeMode (0);
    // Note 100 is outside the visible 48 to 83, so a refit would show up here.
    piano.setChordNotes ({ 100 }, 4, -1);
    EXPECT_EQ (piano.getLowestNote(), 48);
}

//==============================================================================
TEST (PianoMarks, BassOnlyWhenShownRootByPitchClass)
{
    PianoWidget piano;
    piano.setLowestNote (36);
    // The arguments are the notes, the root and the bass note. The root is taken modulo 12, so 12
    // means C; 48 is a C as well, but the bass mark takes precedence over the root.
    piano.setChordNotes ({ 48, 52, 55, 60 }, 12, 48);
    ASSERT_NE (piano.getMark (48), nullptr);
    EXPECT_EQ (piano.getMark (48)->kind, PianoWidget::MarkKind::bass);
    EXPECT_EQ (piano.getMark (52)->kind, PianoWidget::MarkKind::chordTone);
    EXPECT_EQ (piano.getMark (60)->kind, PianoWidget::MarkKind::root);

    PianoWidget high; // keys 60..95: the bass is not on the keyboard
    high.setChordNotes ({ 48, 52, 55 }, 0, 48);
    // A bass note outside the visible keys falls back to the ordinary rule, and 48 % 12 = 0 makes
    // it a root. Marks are stored for notes that are not shown.
    EXPECT_EQ (high.getMark (48)->kind, PianoWidget::MarkKind::root);

    // Earlier marks of other notes stay; new ones replace.
    high.setChordNotes ({ 52, 67 }, 7, -1);
    // setChordNotes adds to the marks already there: 48 keeps its mark from the first call, and 67
    // % 12 = 7 matches the new root. The bass argument of -1 stands for none.
    EXPECT_EQ (high.getMark (48)->kind, PianoWidget::MarkKind::root);
    EXPECT_EQ (high.getMark (52)->kind, PianoWidget::MarkKind::chordTone);
    EXPECT_EQ (high.getMark (67)->kind, PianoWidget::MarkKind::root);

    high.setNoteColour (70, juce::Colour (0xff123456));
    EXPECT_EQ (high.getMark (70)->kind, PianoWidget::MarkKind::customColour);
    EXPECT_EQ (high.getMark (70)->colour, juce::Colour (0xff123456));
    // A fully transparent colour does not remove the mark; the note becomes an ordinary chord
    // tone.
    high.setNoteColour (70, juce::Colour (0x00000000));
    EXPECT_EQ (high.getMark (70)->kind, PianoWidget::MarkKind::chordTone);

    high.markRootNotes ({ 72 });
    EXPECT_EQ (high.getMark (72)->kind, PianoWidget::MarkKind::root);
    // Also removes marks that came from markRootNotes, not just those of a chord.
    high.clearChordNotes();
    EXPECT_EQ (high.getMark (72), nullptr);
}

//==============================================================================
// Pixels well inside a key: white keys below the black ones, black keys near their top.
juce::Point<int> whiteSample (const PianoWidget& piano, int note)
{
    // 12 % up from the bottom is well below the black keys, which cover about the upper five
    // eighths of a white key.
    const auto r = piano.getKeyBounds (note);
    return { (int) r.getCentreX(), (int) (r.getBottom() - 0.12f * r.getHeight()) };
}

juce::Point<int> blackSample (const PianoWidget& piano, int note)
{
    const auto r = piano.getKeyBounds (note);
    return { (int) r.getCentreX(), (int) (r.getY() + 0.2f * r.getHeight()) };
}

// Repeats the picture for each theme, because the expected colours are looked up by role and
// differ between themes.
class PianoRender : public testing::TestWithParam<NamedTheme>
{};

TEST_P (PianoRender, CChordHighlightsBassRootAndChordTones)
{
    // Declared first and kept until the end of the test, so painting and the expected colours both
    // use this theme.
    ScopedTheme theme (GetParam().make());
    const auto& colours = published();

    PianoWidget piano;
    piano.setLowestNote (48);
    piano.setSize (1030, 242);
    piano.setChordNotes ({ 48, 52, 55, 58, 60, 64 }, 0, 48);
    piano.setKeyChordLabel (48, "C7");
    piano.setKeyChordLabel (58, "Bb");
    const auto image = render (piano, juce::String ("piano_c7_") + GetParam().name);

    // Key 48 carries a label in its lower band, which the usual sample point would hit. Moving up
    // 40 px, from about y 212 to 172, clears that band and still stays below the black keys, which
    // end at 151.
    EXPECT_TRUE (pixelIsOpaque (image, whiteSample (piano, 48).x, whiteSample (piano, 48).y - 40, colours.pianoHighlightBass));
    EXPECT_TRUE (pixelIsOpaque (image, whiteSample (piano, 52).x, whiteSample (piano, 52).y, colours.pianoHighlightChord));
    EXPECT_TRUE (pixelIsOpaque (image, whiteSample (piano, 55).x, whiteSample (piano, 55).y, colours.pianoHighlightChord));
    EXPECT_TRUE (pixelIsOpaque (image, whiteSample (piano, 60).x, whiteSample (piano, 60).y, colours.fretboardRoot));
    EXPECT_TRUE (pixelIsOpaque (image, blackSample (piano, 58).x, blackSample (piano, 58).y, colours.pianoHighlightChord));
    EXPECT_TRUE (pixelIsOpaque (image, whiteSample (piano, 50).x, whiteSample (piano, 50).y, colours.pianoWhiteKey));
    EXPECT_TRUE (pixelIsOpaque (image, blackSample (piano, 49).x, blackSample (piano, 49).y, colours.pianoBlackKey));

    // The gap colour between white keys and along the edge.
    const auto c = piano.getKeyBounds (48);
    // The right edge is exclusive, so this column is the first one past the key; y 200 keeps it
    // clear of the black keys.
    EXPECT_TRUE (pixelIsOpaque (image, (int) c.getRight(), 200, colours.pianoGap));
    EXPECT_TRUE (pixelIsOpaque (image, (int) c.getX() - 1, 200, colours.pianoGap));

    // The label sits in the lower band of its key, in the contrasting ink.
    const auto ink = contrastingColour (colours.shellText, colours.pianoHighlightBass, 4.5f);
    const auto band = juce::Rectangle<int> ((int) c.getX(), (int) (c.getBottom() - 0.23f * c.getHeight()), (int) c.getWidth(),
                                            (int) (0.22f * c.getHeight()));
    // Looks for any trace of the ink inside the band instead of exact glyph pixels, which depend
    // on the font.
    EXPECT_FALSE (inkColumns (image, ink, colours.pianoHighlightBass, band).isEmpty());
}

INSTANTIATE_TEST_SUITE_P (Themes, PianoRender, testing::ValuesIn (testThemes),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (PianoRenderStates, ScaleTonesOnlyForNonMajorScalesAndMarksWin)
{
    const auto& colours = published();
    PianoWidget piano;
    piano.setSize (1030, 242);
    piano.setScalePitchClasses ({ 0, 2, 4, 5, 7, 9, 11 });
    auto image = render (piano, "piano_major_scale");
    // D belongs to this scale, yet its key keeps the plain colour: a major scale is not tinted.
    EXPECT_TRUE (pixelIsOpaque (image, whiteSample (piano, 62).x, whiteSample (piano, 62).y, colours.pianoWhiteKey));

    // The pitch classes are reduced modulo 12, negative ones included: 14 becomes 2 and -9 becomes
    // 3. D and D# must therefore be tinted, while E stays plain.
    piano.setScalePitchClasses ({ 0, 14, -9, 5, 7, 8, 10 }); // C minor, given loosely
    piano.setChordNotes ({ 67 }, 7, -1);
    image = render (piano, "piano_minor_scale");
    EXPECT_TRUE (pixelIsOpaque (image, whiteSample (piano, 62).x, whiteSample (piano, 62).y, colours.pianoScaleTone));
    EXPECT_TRUE (pixelIsOpaque (image, blackSample (piano, 63).x, blackSample (piano, 63).y, colours.pianoScaleTone));
    EXPECT_TRUE (pixelIsOpaque (image, whiteSample (piano, 64).x, whiteSample (piano, 64).y, colours.pianoWhiteKey));
    EXPECT_TRUE (pixelIsOpaque (image, whiteSample (piano, 67).x, whiteSample (piano, 67).y, colours.fretboardRoot)) << "a mark wins";

    // The monitor: 84 keys, each held note in its own colour.
    PianoWidget monitor;
    // The range has to reach down to 12 and the view to cover 7 octaves, so that notes 12 to 95
    // are shown.
    monitor.setRange (12, 8);
    monitor.setLowestNote (12);
    monitor.setOctaveCount (7);
    monitor.setSize (1200, 121);
    monitor.setNoteColour (60, juce::Colour (0xff3070e0));
    monitor.setNoteColour (61, juce::Colour (0xffe07030));
    image = render (monitor, "piano_monitor_84");
    EXPECT_TRUE (pixelIsOpaque (image, whiteSample (monitor, 60).x, whiteSample (monitor, 60).y, juce::Colour (0xff3070e0)));
    EXPECT_TRUE (pixelIsOpaque (image, blackSample (monitor, 61).x, blackSample (monitor, 61).y, juce::Colour (0xffe07030)));
}

// The progression page's palette: 17 keys with tiles, caps and markers.
struct PaletteFixture
{
    PaletteFixture()
    {
        // The 17 keys run from 60 to 76, which the key cap loop below repeats; a different span
        // needs both changed.
        piano.setKeySpan (60, 17);
        piano.setPaletteMode (true);
        piano.setSize (700, 220);
        piano.setKeyTile (60, { "C", "I", ui::harmonyFunctionColour (0) });
        piano.setKeyTile (61, { "Db", "bII", ui::harmonyFunctionColour (3) });
        piano.setKeyTile (62, { "Dm", "ii", ui::harmonyFunctionColour (1) });
        piano.setKeyTile (67, { "G7", "V7", ui::harmonyFunctionColour (2) });
        // The keys listed here are the disabled ones: they are drawn dimmed, ignore clicks and
        // refuse drops.
        piano.setPaletteKeys ({ 64, 66 });
        for (int note = 60; note <= 76; ++note)
            piano.setKeyCapLabel (note, juce::String::charToString ((juce::juce_wchar) ('A' + note - 60)));
        // The markers overlap on purpose: 62 has both a lock and a saved voicing, 65 just the
        // voicing, and 63 a lock but no tile. Removing the lock on 62 is what uncovers its voicing
        // marker.
        piano.setKeyLocked (62, true);
        piano.setKeyCustomVoicing (62, true);
        piano.setKeyCustomVoicing (65, true);
        piano.setKeyLocked (63, true);
    }

    PianoWidget piano;
};

TEST (PianoPalette, TilesCapsMarkersAndTheEditTint)
{
    PaletteFixture f;
    auto& piano = f.piano;
    const auto& colours = published();
    piano.setSelectedKey (67);
    piano.setEditKey (60);
    piano.setChordNotes ({ 69 }, 9, -1); // marks do not colour palette keys
    const auto image = render (piano, "piano_palette");

    // Tiles are the chord cards.
    const auto tile = piano.getKeyTileBounds (62);
    // Close to the tile's bottom edge, to read its background and not its text.
    EXPECT_TRUE (pixelIsOpaque (image, (int) tile.getCentreX(), (int) tile.getBottom() - 8, ui::harmonyFunctionColour (1)));

    // The edit key is tinted toward its tile's colour.
    const auto key60 = piano.getKeyBounds (60);
    const auto tinted = colours.pianoWhiteKey.interpolatedWith (ui::harmonyFunctionColour (0), 0.42f);
    // A bare spot on the key: 3 px in from its left edge and 6 px above its tile.
    EXPECT_TRUE (pixelIsOpaque (image, (int) key60.getX() + 3, (int) piano.getKeyTileBounds (60).getY() - 6, tinted));

    // A disabled key is dimmed and bare.
    const auto key64 = piano.getKeyBounds (64);
    const auto dimmed = colours.pianoWhiteKey.interpolatedWith (colours.shellWindow, 0.5f);
    EXPECT_TRUE (pixelIsOpaque (image, (int) key64.getCentreX(), (int) key64.getBottom() - 20, dimmed));

    // Marks are ignored in palette mode; an empty key shows the empty card's dashes, not a face.
    const auto key69 = piano.getKeyBounds (69);
    // Key 69 was given a mark above but has no tile. At 45 % of its height the point is over bare
    // key, between the neighbouring black keys.
    EXPECT_TRUE (pixelIsOpaque (image, (int) key69.getCentreX(), (int) (key69.getY() + 0.45f * key69.getHeight()), colours.pianoWhiteKey));
}

TEST (PianoPalette, LockWinsOverTheSavedVoicingMarker)
{
    PaletteFixture f;
    auto& piano = f.piano;
    const auto locked = render (piano, "piano_palette_markers");

    // A second, identical fixture in which just the lock on 62 is lifted, so any difference
    // between the pictures comes from that one call.
    PaletteFixture g;
    g.piano.setKeyLocked (62, false);
    const auto saved = render (g.piano, "piano_palette_saved_only");

    // The lock's body and the save icon differ; the two renders differ on key 62 only.
    const auto key = piano.getKeyBounds (62);
    int differing = 0;
    for (int y = 0; y < locked.getHeight(); ++y)
        for (int x = 0; x < locked.getWidth(); ++x)
            if (colourDistance (locked.getPixelAt (x, y), saved.getPixelAt (x, y)) > 30)
            {
                ++differing;
                EXPECT_TRUE (key.expanded (1).contains ((float) x, (float) y)) << x << ", " << y;
            }
    // Without this the test would pass even if both states were drawn alike and no pixel differed.
    EXPECT_GT (differing, 5);
}

TEST (PianoRepaints, SettersThatChangeNothingRepaintNothing)
{
    PaletteFixture f;
    auto& piano = f.piano;
    piano.setVisible (true);
    piano.setSelectedKey (67);
    piano.setEditKey (60);
    // Attached after the setup, with the selected and edit keys already set, so the rows that
    // repeat those values count as no change.
    auto& repaints = RepaintRecorder::attach (piano);

    struct Call
    {
        const char* name;
        std::function<void()> call;
        bool repaints;
    };
    // The rows run in order on one widget and build on each other: the caps are cleared once with
    // a repaint and then again without one. Reordering or removing a row changes what later rows
    // should expect. Clearing the tiles is the exception that repaints even when there are none.
    const Call calls[] = {
        { "lock a locked key", [&] { piano.setKeyLocked (62, true); }, false },
        { "unlock an unlocked key", [&] { piano.setKeyLocked (70, false); }, false },
        { "save a saved voicing", [&] { piano.setKeyCustomVoicing (65, true); }, false },
        { "same selected key", [&] { piano.setSelectedKey (67); }, false },
        { "same edit key", [&] { piano.setEditKey (60); }, false },
        { "clear no chord labels", [&] { piano.clearKeyChordLabels(); }, false },
        { "clear hover without a drag", [&] { piano.clearHover(); }, false },
        { "same palette mode", [&] { piano.setPaletteMode (true); }, false },
        { "unlock a locked key", [&] { piano.setKeyLocked (62, false); }, true },
        { "new selected key", [&] { piano.setSelectedKey (60); }, true },
        { "clear the key caps", [&] { piano.clearKeyCapLabels(); }, true },
        { "clear the key caps again", [&] { piano.clearKeyCapLabels(); }, false },
        { "clear the saved voicings", [&] { piano.clearKeyCustomVoicing(); }, true },
        { "clear no saved voicings", [&] { piano.clearKeyCustomVoicing(); }, false },
        { "clear the locks", [&] { piano.clearKeyLocked(); }, true },
        { "clear no locks", [&] { piano.clearKeyLocked(); }, false },
        { "clear the tiles", [&] { piano.clearKeyTiles(); }, true },
        { "clear no tiles: always repaints", [&] { piano.clearKeyTiles(); }, true },
    };

    for (const auto& c : calls)
    {
        SCOPED_TRACE (c.name);
        // Drops the requests of the previous row, so the check sees what this call alone caused.
        repaints.requests.clear();
        c.call();
        EXPECT_EQ (! repaints.requests.empty(), c.repaints);
    }
}

//==============================================================================
// Interaction in a real window.
struct PaletteRoot : juce::Component, juce::DragAndDropContainer
{
};

// Puts the palette and a separate chord tile under one parent that is also the drag container,
// which JUCE looks for among the parents of the component where a drag starts.
class PianoWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        QEL_REQUIRE_DISPLAY();
        root.setBounds (0, 0, 900, 320);
        f.piano.setBounds (0, 0, 700, 220);
        tile.setBounds (720, 20, 120, 70);
        root.addAndMakeVisible (f.piano);
        root.addAndMakeVisible (tile);

        auto& piano = f.piano;
        // Name and number are stored as one string, such as F4@65, so a single comparison checks
        // both, along with the number of calls.
        piano.onKeyClicked = [this] (int note, juce::String name) { clicks.push_back (name + "@" + juce::String (note)); };
        piano.onKeyRightClicked = [this] (int note, juce::String name) { rightClicks.push_back (name + "@" + juce::String (note)); };
        piano.onTileMoved = [this] (int from, int to) { moves.emplace_back (from, to); };
        piano.onTileDropped = [this] (int target, juce::Component* source) { drops.emplace_back (target, source); };
        // Accepts exactly this fixture's tile; one test swaps the callback to refuse it.
        piano.isDropSourceAccepted = [this] (juce::Component* source) { return source == &tile; };

        // Opened last, when children and callbacks are in place.
        window = std::make_unique<DesktopWindow> (root, 900, 320);
        pump (30);
    }

    void TearDown() override
    {
        // The window shows root, so it has to go first; the pump then lets the messages of closing
        // run while root still exists.
        window.reset();
        pump (30);
    }

    void waitForDragEnd()
    {
        // A drag ends some time after the button is released, so this waits for it, but for a
        // limited number of rounds so that a stuck drag cannot hang the test.
        for (int i = 0; i < 50 && root.isDragAndDropActive(); ++i)
            pump (20);
    }

    // Drags a piano tile from one key's tile centre to another point of the piano.
    void dragTile (int fromNote, juce::Point<float> to)
    {
        const auto start = f.piano.getKeyTileBounds (fromNote).getCentre();
        window->press (f.piano, start);
        // 6 px is past the 5 px at which a press turns into a drag, so the drag is running before
        // the pointer heads for the target.
        window->dragTo (f.piano, start.translated (6, 0));
        window->dragTo (f.piano, to);
        pump (20);
        // One more small move over the target, after pending messages have run, so the drop
        // position is reported there before the release.
        window->dragTo (f.piano, to.translated (1, 0));
        window->releaseAt (f.piano, to.translated (1, 0));
        waitForDragEnd();
        window->pause();
    }

    juce::Point<float> keyPoint (int note) const
    {
        const auto r = f.piano.getKeyBounds (note);
        // 45 % down is above the tile on a white key and between its black neighbours, yet still
        // on a black key, so one rule serves both colours.
        return { r.getCentreX(), r.getY() + 0.45f * r.getHeight() };
    }

    // Members are destroyed in reverse order: the window goes first and root last, after the
    // children that were added to it.
    PaletteRoot root;
    PaletteFixture f;
    ui::ChordTile tile { ui::LaneChord {}, {} };
    std::vector<juce::String> clicks, rightClicks;
    std::vector<std::pair<int, int>> moves;
    std::vector<std::pair<int, juce::Component*>> drops;
    std::unique_ptr<DesktopWindow> window;
};

TEST_F (PianoWindow, ClicksNameTheKeyAndToggleItsMark)
{
    window->click (f.piano, keyPoint (65));
    window->pause();
    // The callback names the note with sharps, whatever tile or cap the key shows.
    EXPECT_EQ (clicks, (std::vector<juce::String> { "F4@65" }));
    ASSERT_NE (f.piano.getMark (65), nullptr);
    EXPECT_EQ (f.piano.getMark (65)->kind, PianoWidget::MarkKind::chordTone);

    window->click (f.piano, keyPoint (65));
    window->pause();
    EXPECT_EQ (f.piano.getMark (65), nullptr) << "a second click removes the mark";

    window->click (f.piano, keyPoint (63), juce::ModifierKeys::rightButtonModifier);
    window->pause();
    EXPECT_EQ (rightClicks, (std::vector<juce::String> { "D#4@63" }));
    EXPECT_EQ (f.piano.getMark (63), nullptr) << "a right click never toggles a mark";

    // Disabled keys ignore both buttons.
    window->click (f.piano, keyPoint (64));
    window->pause();
    window->click (f.piano, keyPoint (66), juce::ModifierKeys::rightButtonModifier);
    window->pause();
    // Both counts are unchanged: key 64 ignored the left click and key 66 the right one.
    EXPECT_EQ (clicks.size(), 2u);
    EXPECT_EQ (rightClicks.size(), 1u);

    // With interaction off a click neither calls back nor toggles a mark, even on an enabled key.
    f.piano.setInteractive (false);
    window->click (f.piano, keyPoint (65));
    window->pause();
    EXPECT_EQ (clicks.size(), 2u);
    EXPECT_EQ (f.piano.getMark (65), nullptr);
}

TEST_F (PianoWindow, TileDraggedToAnotherKeyIsMoved)
{
    dragTile (60, keyPoint (65));
    EXPECT_EQ (moves, (std::vector<std::pair<int, int>> { { 60, 65 } }));
    // After a finished move the widget must be back to no dragging key and no target, both shown
    // as -1.
    EXPECT_EQ (f.piano.getDraggingKey(), -1);
    EXPECT_EQ (f.piano.getDropTargetKey(), -1);

    dragTile (61, keyPoint (72)); // black to white
    EXPECT_EQ (moves.back(), std::make_pair (61, 72));
    // Tiles moved within the piano are reported through onTileMoved; onTileDropped is for
    // components from outside.
    EXPECT_TRUE (drops.empty());
}

TEST_F (PianoWindow, ShortDragsOwnKeyAndDisabledKeysMoveNothing)
{
    // Key 62 is locked in the fixture, and its tile can still be dragged.
    const auto start = f.piano.getKeyTileBounds (62).getCentre();
    window->press (f.piano, start);
    window->dragTo (f.piano, start.translated (4, 0));
    EXPECT_FALSE (root.isDragAndDropActive()) << "4 px is still a press";
    window->dragTo (f.piano, start.translated (5, 0));
    EXPECT_TRUE (root.isDragAndDropActive()) << "5 px starts the drag";
    EXPECT_EQ (root.getCurrentDragDescription().toString(), "qel-palette-key-tile");
    EXPECT_EQ (f.piano.getDraggingKey(), 62);
    window->releaseAt (f.piano, start.translated (5, 0));
    waitForDragEnd();
    window->pause();
    EXPECT_TRUE (moves.empty()) << "dropped on its own key";

    dragTile (62, keyPoint (64));
    EXPECT_TRUE (moves.empty()) << "dropped on a disabled key";

    // A press outside the tile (on the key above it) starts no tile drag.
    const auto key = keyPoint (67);
    // The press position decides: key 67 has a tile, but a drag that begins above it stays a plain
    // press, however far it goes.
    window->press (f.piano, key);
    window->dragTo (f.piano, key.translated (0, 40));
    EXPECT_FALSE (root.isDragAndDropActive());
    window->releaseAt (f.piano, key.translated (0, 40));
    window->pause();
}

TEST_F (PianoWindow, ChordTilesFromElsewhereDropOnEnabledKeys)
{
    auto dropTileOn = [&] (juce::Point<float> pianoPoint) {
        window->press (tile, { 40, 40 });
        window->dragTo (tile, { 50, 40 });
        // The mouse steps are given relative to the tile that was pressed, so the point on the
        // piano has to be converted into the tile's coordinates.
        const auto target = tile.getLocalPoint (&f.piano, pianoPoint);
        window->dragTo (tile, target);
        pump (20);
        window->dragTo (tile, target.translated (1, 0));
        window->releaseAt (tile, target.translated (1, 0));
        waitForDragEnd();
        window->pause();
    };

    dropTileOn (keyPoint (69));
    ASSERT_EQ (drops.size(), 1u);
    EXPECT_EQ (drops[0].first, 69);
    // The callback receives the very component the drag started from, not a copy.
    EXPECT_EQ (drops[0].second, &tile);

    dropTileOn (keyPoint (66));
    EXPECT_EQ (drops.size(), 1u) << "a disabled key is no drop target";

    // The key is enabled and took a drop before, so the refusal can come from this callback alone.
    f.piano.isDropSourceAccepted = [] (juce::Component*) { return false; };
    dropTileOn (keyPoint (69));
    EXPECT_EQ (drops.size(), 1u) << "a refused source is not dropped";
    EXPECT_TRUE (moves.empty());
}

TEST_F (PianoWindow, TileDragNeedsTheMoveCallback)
{
    // With nobody to receive the move the widget starts no drag at all, even after 20 px.
    f.piano.onTileMoved = nullptr;
    const auto start = f.piano.getKeyTileBounds (60).getCentre();
    window->press (f.piano, start);
    window->dragTo (f.piano, start.translated (20, 0));
    EXPECT_FALSE (root.isDragAndDropActive());
    // The button is released even though nothing was dragged, so no press is left open when the
    // fixture closes.
    window->releaseAt (f.piano, start.translated (20, 0));
}

TEST_F (PianoWindow, ClearHoverForgetsADragThatEndedElsewhere)
{
    const auto start = f.piano.getKeyTileBounds (60).getCentre();
    window->press (f.piano, start);
    window->dragTo (f.piano, start.translated (8, 0));
    // A point of root below the 220 px high piano and left of the other tile, so the drag ends
    // over neither.
    const auto outside = f.piano.getLocalPoint (&root, juce::Point<float> (450, 290));
    window->dragTo (f.piano, outside);
    window->releaseAt (f.piano, outside);
    waitForDragEnd();
    // A drop outside leaves the dragging key set, so the owner has to call clearHover afterwards.
    EXPECT_EQ (f.piano.getDraggingKey(), 60) << "nobody told the widget";
    f.piano.clearHover();
    EXPECT_EQ (f.piano.getDraggingKey(), -1);
    EXPECT_TRUE (moves.empty());
}

} // namespace

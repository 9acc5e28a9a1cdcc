/*
 * Checks the chord header at four levels: the interval figures in their unit square, the layout
 * arithmetic, painted pixels, and behaviour in a real window. The header tests start from one
 * sample state, change a field or two, call setState and then ask for a layout at a given width.
 * Figures take one more step, as the header needs a size before layOutCurves can place them. The
 * window tests share a fixture that shows the header, waits until its paints stop and counts later
 * ones, so they need a display and real waiting time.
 */
#include "GlyphRecorder.h"
#include "UiTestSupport.h"

#include "support/TestNames.h"
#include "theme/AccidentalText.h"
#include "theme/ThemeFonts.h"
#include "ui/CardDrawing.h"
#include "ui/ChordHeader.h"

#include <algorithm>
#include <cmath>

using namespace qel::ui;
using namespace qel::test;

namespace
{

ChordHeader::State dominantSeventh()
{
    // selectedChip counts from 0, so 1 marks "Drop 2". Function 2 takes the dominant colour, and
    // the intervals are semitones that give the figures M3, P5 and m7.
    ChordHeader::State s;
    s.roman = "V7";
    s.chordName = "G7";
    s.functionName = "Tension";
    s.detail = "dominant seventh";
    s.chips = { "Root", "Drop 2", "Open" };
    s.selectedChip = 1;
    s.function = 2;
    s.intervals = { 4, 7, 10 };
    return s;
}

int pointCount (const juce::Path& path)
{
    // Counts path elements: the starting point is one and each line segment adds one, so a figure
    // of 96 segments counts 97.
    int points = 0;
    for (juce::Path::Iterator it (path); it.next();)
        ++points;
    return points;
}

//==============================================================================
struct FigureCase
{
    std::vector<int> intervals;
    std::vector<const char*> labels;
    std::vector<int> points; // segments + 1 of each figure
};

class IntervalFigureTable : public testing::TestWithParam<FigureCase>
{};

TEST_P (IntervalFigureTable, OneLabelledFigurePerIntervalClass)
{
    const auto& c = GetParam();
    const auto figures = buildIntervalFigures (c.intervals, 0.5f);

    ASSERT_EQ (figures.curves.size(), c.labels.size());
    ASSERT_EQ (figures.labels.size(), (int) c.labels.size());
    for (size_t i = 0; i < c.labels.size(); ++i)
    {
        EXPECT_EQ (figures.labels[(int) i], juce::String (c.labels[i]));
        EXPECT_EQ (pointCount (figures.curves[i]), c.points[i]) << c.labels[i];

        const auto bounds = figures.curves[i].getBounds();
        EXPECT_GE (bounds.getX(), -0.001f);
        EXPECT_GE (bounds.getY(), -0.001f);
        EXPECT_LE (bounds.getRight(), 1.001f);
        EXPECT_LE (bounds.getBottom(), 1.001f);
        // Each figure sweeps most of the square.
        EXPECT_GT (bounds.getWidth(), 0.9f);
        EXPECT_GT (bounds.getHeight(), 0.9f);
    }
}

// Intervals are taken modulo 12, so -5 becomes 7 and 27 becomes 3; repeated classes are kept, and
// a list of six yields its first four. The point counts fit 24 segments for each unit of the
// larger ratio number, held between 96 and 360, plus the start: 5:9 gives 9 x 24 + 1 = 217, 2:3
// would give 72 and is raised to 96 + 1, and 15:16 would give 384 and is cut to 360 + 1.
INSTANTIATE_TEST_SUITE_P (
    Intervals, IntervalFigureTable,
    testing::Values (FigureCase { {}, {}, {} },
                     FigureCase { { 0, 12, 7 }, { "P5 2:3" }, { 97 } }, // unisons and octaves skipped
                     FigureCase { { -5 }, { "P5 2:3" }, { 97 } },       // a fourth down is a fifth's class
                     FigureCase { { 4, 7, 10 }, { "M3 4:5", "P5 2:3", "m7 5:9" }, { 121, 97, 217 } },
                     FigureCase { { 1, 2, 3, 4, 5, 6 }, { "m2 15:16", "M2 8:9", "m3 5:6", "M3 4:5" }, { 361, 217, 145, 121 } },
                     FigureCase { { 11, 6, 8, 9 }, { "M7 8:15", "TT 5:7", "m6 5:8", "M6 3:5" }, { 361, 169, 193, 121 } },
                     FigureCase { { 3, 15, 27 }, { "m3 5:6", "m3 5:6", "m3 5:6" }, { 145, 145, 145 } }),
    [] (const testing::TestParamInfo<FigureCase>& info) {
        std::string name = "intervals";
        for (const auto interval : info.param.intervals)
        {
            name += '_';
            name += numberName (interval);
        }
        return info.param.intervals.empty() ? std::string ("no_intervals") : name;
    });

TEST (IntervalFigures, StartAtTheMiddleRowAndShiftWithThePhase)
{
    const auto a = buildIntervalFigures ({ 7 }, 0.5f);
    const auto b = buildIntervalFigures ({ 7 }, 1.5f);

    juce::Path::Iterator it (a.curves[0]);
    ASSERT_TRUE (it.next());
    // The phase enters the starting point through x alone: sin (0.5) / 2 + 0.5 is about 0.74,
    // while y starts at the middle for both phases.
    EXPECT_NEAR (it.x1, std::sin (0.5f) / 2 + 0.5f, 1e-6);
    EXPECT_NEAR (it.y1, 0.5f, 1e-6);
    juce::Path::Iterator shifted (b.curves[0]);
    ASSERT_TRUE (shifted.next());
    EXPECT_NEAR (shifted.x1, std::sin (1.5f) / 2 + 0.5f, 1e-6);
    EXPECT_NEAR (shifted.y1, 0.5f, 1e-6);
}

TEST (HarmonyFunctionColour, MapsFunctionsToTheirTokensAndEverythingElseToTonic)
{
    const auto& tokens = qel::ThemeTokens::getInstance();
    EXPECT_EQ (harmonyFunctionColour (0), tokens.getColour ("harmony.tonic"));
    EXPECT_EQ (harmonyFunctionColour (1), tokens.getColour ("harmony.predominant"));
    EXPECT_EQ (harmonyFunctionColour (2), tokens.getColour ("harmony.dominant"));
    EXPECT_EQ (harmonyFunctionColour (3), tokens.getColour ("harmony.outside"));
    EXPECT_EQ (harmonyFunctionColour (7), tokens.getColour ("harmony.tonic"));
    EXPECT_EQ (harmonyFunctionColour (-1), tokens.getColour ("harmony.tonic"));
}

//==============================================================================
TEST (ChordHeaderLayout, ChipsSitAtTheRightMarginWithTheLockLast)
{
    ChordHeader header;
    header.setState (dominantSeventh());
    // The header has no size in this test: the layout depends on the state and on the width passed
    // in.
    const auto layout = header.computeLayout (760);

    EXPECT_FALSE (layout.wrapped);
    EXPECT_EQ (layout.nameBox.getX(), 18.0f);
    EXPECT_EQ (layout.nameBox.getY(), 23.0f);
    EXPECT_EQ (layout.nameBox.getHeight(), 40.0f);
    EXPECT_GE (layout.nameBox.getWidth(), 64.0f);
    EXPECT_EQ (layout.textX, layout.nameBox.getRight() + 18.0f);

    EXPECT_EQ (layout.chipRow.getRight(), 760.0f - 18.0f);
    EXPECT_EQ (layout.chipRow.getY(), 31.0f);
    EXPECT_EQ (layout.lockButton.getWidth(), 30.0f + 16.0f + 4.0f) << "a one-letter hint gives the 16 px badge";
    EXPECT_EQ (layout.lockButton.getRight(), layout.chipRow.getRight());
    EXPECT_EQ (layout.lockButton.getY(), 31.0f);

    // The title gets what is left between the name box and the chips, with 18 px free before the
    // first chip; the caption shares its left edge and width.
    EXPECT_EQ (layout.title, juce::Rectangle<float> (layout.textX, 14.0f, layout.chipRow.getX() - 18.0f - layout.textX, 40.0f));
    EXPECT_EQ (layout.caption, juce::Rectangle<float> (layout.textX, 60.0f, layout.title.getWidth(), 14.0f));
}

TEST (ChordHeaderLayout, NarrowHeaderWrapsTheChipsUnderEverything)
{
    ChordHeader header;
    header.setState (dominantSeventh());
    const auto wide = header.computeLayout (760);
    const auto narrow = header.computeLayout (380);

    EXPECT_TRUE (narrow.wrapped);
    // When wrapped, the row's rectangle spans the whole width between the margins, 380 - 36 = 344,
    // while chipRowWidth still tells how far the chips reach. The lock's right edge therefore
    // follows chipRowWidth, not the rectangle.
    EXPECT_EQ (narrow.chipRow, juce::Rectangle<float> (18.0f, 84.0f, 380.0f - 36.0f, 24.0f));
    EXPECT_EQ (narrow.title.getWidth(), 380.0f - 18.0f - narrow.textX);
    EXPECT_EQ (narrow.chipRowWidth, wide.chipRowWidth);
    EXPECT_EQ (narrow.lockButton.getRight(), 18.0f + narrow.chipRowWidth);
    EXPECT_EQ (narrow.lockButton.getY(), 84.0f);
}

TEST (ChordHeaderLayout, WithoutTheLockNoSpaceIsReservedForIt)
{
    ChordHeader header;
    auto state = dominantSeventh();
    // The comma operator runs setState first and gives the layout as the value, so withLock can be
    // const.
    const auto withLock = (header.setState (state), header.computeLayout (760));
    state.showLock = false;
    header.setState (state);
    const auto withoutLock = header.computeLayout (760);

    EXPECT_TRUE (withoutLock.lockButton.isEmpty());
    // Dropping the lock also drops the 6 px gap before it: 50 + 6 = 56 px less.
    EXPECT_EQ (withLock.chipRowWidth - withoutLock.chipRowWidth, withLock.lockButton.getWidth() + 6.0f);

    state.chips.clear();
    header.setState (state);
    EXPECT_EQ (header.computeLayout (760).chipRowWidth, 0.0f);

    // An empty hint leaves a bare 30 px lock.
    state.showLock = true;
    state.keyHint = "";
    header.setState (state);
    EXPECT_EQ (header.computeLayout (760).lockButton.getWidth(), 30.0f);
}

TEST (ChordHeaderLayout, LongTitlesShrinkButNeverBelowEighteen)
{
    ChordHeader header;
    header.setSize (760, 110);
    auto state = dominantSeventh();
    header.setState (state);
    EXPECT_EQ (header.getTitleHeight (header.computeLayout (760)), 40.0f);

    state.chordName = "Cmaj7#11(add13) over G with everything";
    header.setState (state);
    const auto layout = header.computeLayout (760);
    const float full = (float) qel::getAccidentalTextWidth (state.chordName, 40.0f, true);
    // Makes sure the name is too wide at 40, or the formula below would not be the branch under
    // test.
    ASSERT_GT (full, layout.title.getWidth());
    // Text width grows about in proportion to height, so the fitting height is a ratio, rounded
    // down after 2 px are taken off the room. A room of 402 px and a name of 800 px would give 400
    // x 40 / 800 = 20; a name of 1000 px would give 16 and be raised to 18.
    EXPECT_EQ (header.getTitleHeight (layout),
               std::max (std::floor ((layout.title.getWidth() - 2.0f) * 40.0f / full), 18.0f));

    state.chordName = juce::String::repeatedString ("Cmaj7 ", 30);
    header.setState (state);
    EXPECT_EQ (header.getTitleHeight (header.computeLayout (760)), 18.0f);
}

TEST (ChordHeaderFigures, BesideTheTextTheyAreCentredAndDroppedWhenTheyCollide)
{
    ChordHeader header;
    auto state = dominantSeventh();
    state.intervals = { 4, 7, 10, 11 };
    header.setState (state);

    // Four intervals ask for as many figures as buildIntervalFigures returns; starting one above
    // that lets the first width pass its comparison.
    int previousCount = 5;
    for (int width : { 1000, 860, 760, 660, 560, 460 })
    {
        header.setSize (width, 110);
        header.layOutCurves();
        const auto layout = header.computeLayout (width);
        const int k = header.getCurveCount();
        SCOPED_TRACE (width);

        EXPECT_LE (k, previousCount) << "narrower headers never show more figures";
        previousCount = k;
        if (k == 0)
        {
            EXPECT_TRUE (header.getCurveArea().isEmpty());
            continue;
        }

        ASSERT_FALSE (layout.wrapped);
        EXPECT_EQ (header.getCurveSize(), 76.0f); // clamp (110 - 26, 46, 76)
        EXPECT_EQ (header.getCurveY(), 10.0f);    // round ((110 - 76 - 14) / 2)
        // k figures with 14 px between them: four take 4 x 76 + 3 x 14 = 346 px.
        const float total = (float) k * 76.0f + (float) (k - 1) * 14.0f;
        EXPECT_NEAR (header.getCurveX() + total / 2.0f, width / 2.0f, 1.0f);
        // The figures are centred on the header, not on the gap between title and chips, so a long
        // text or chip row makes them collide on one side while the other still has room; the
        // count drops then.
        EXPECT_GT (header.getCurveX(), layout.textX + 26.0f);
        EXPECT_LE (header.getCurveX() + total, layout.chipRow.getX() - 18.0f);
        // The area reaches 1 px past the figures on each side: a top of 10 and a bottom of 86
        // become 9 and 87.
        EXPECT_EQ (header.getCurveArea(),
                   juce::Rectangle<int>::leftTopRightBottom ((int) header.getCurveX() - 1, 9,
                                                             (int) std::ceil (header.getCurveX() + total) + 1, 87));
    }
    EXPECT_EQ (previousCount, 0) << "a 460 px header has no room beside its texts";
}

TEST (ChordHeaderFigures, WrappedTallHeaderPutsThemUnderTheChips)
{
    ChordHeader header;
    header.setState (dominantSeventh());
    header.setSize (360, 200);
    header.layOutCurves();

    ASSERT_TRUE (header.computeLayout (360).wrapped);
    // Below the chip row: top 84 + 24 + 10 = 118, room 200 - 10 - 118 = 72.
    EXPECT_EQ (header.getCurveCount(), 3);
    // Of the 72 px of room, 14 are held back, which leaves 58, inside the limits of 46 and 76.
    EXPECT_EQ (header.getCurveSize(), 58.0f);
    EXPECT_EQ (header.getCurveX(), 18.0f);
    EXPECT_EQ (header.getCurveY(), 118.0f);
    // Three figures take 3 x 58 + 2 x 14 = 202 px from x = 18, ending at 220; one pixel on each
    // side gives 17 to 221 and 117 to 177.
    EXPECT_EQ (header.getCurveArea(), juce::Rectangle<int>::leftTopRightBottom (17, 117, 221, 177));
}

TEST (ChordHeaderFigures, NothingIsLaidOutWithoutIntervals)
{
    ChordHeader header;
    auto state = dominantSeventh();
    // A list that is not empty but holds just unisons and octaves gives no figure, so the count
    // cannot be read from the list's length.
    state.intervals = { 0, 12 };
    header.setState (state);
    header.setSize (760, 110);
    header.layOutCurves();
    EXPECT_EQ (header.getCurveCount(), 0);
    EXPECT_TRUE (header.getCurveArea().isEmpty());
}

//==============================================================================
class ChordHeaderRender : public testing::TestWithParam<std::tuple<NamedTheme, int>>
{};

TEST_P (ChordHeaderRender, BandBoxChipsAndLockInTheFunctionColour)
{
    const auto& [named, function] = GetParam();
    ScopedTheme theme (named.make());
    const auto& colours = qel::published();

    ChordHeader header;
    auto state = dominantSeventh();
    state.function = function;
    state.locked = function == 1;
    header.setState (state);
    header.setSize (760, 110);

    const auto image = render (header, juce::String ("chord_header_") + named.name + "_function" + juce::String (function));

    const auto F = harmonyFunctionColour (function);
    // Each text colour is chosen against the ground it sits on: ink for the band, ci for the
    // chips' paler fill, which is the function colour moved 55 % towards white.
    const auto ink = qel::contrastingColour (colours.shellText, F, 4.5f);
    const auto cf = F.interpolatedWith (juce::Colours::white, 0.55f);
    const auto ci = qel::contrastingColour (colours.shellText, cf, 4.5f);
    const auto layout = header.computeLayout (760);

    EXPECT_TRUE (pixelIsOpaque (image, 1, 50, colours.shellBorder)) << "3 px border";
    EXPECT_TRUE (pixelIsOpaque (image, 380, 2, colours.shellBorder));
    EXPECT_TRUE (pixelIsOpaque (image, 8, 100, F)) << "the band";
    EXPECT_TRUE (pixelIsOpaque (image, 18, 43, ink)) << "name box outline";
    EXPECT_TRUE (pixelIsOpaque (image, 19, 43, ink));
    EXPECT_TRUE (pixelIsOpaque (image, 21, 43, F));

    // First chip: light fill, ink outline; the selected second chip is inverted.
    const auto chip = layout.chipRow;
    EXPECT_TRUE (pixelIsOpaque (image, (int) chip.getX() + 3, (int) chip.getY() + 3, cf));
    EXPECT_TRUE (pixelIsOpaque (image, (int) chip.getX(), (int) chip.getCentreY(), ci));
    // A chip is as wide as its text plus 16 px, and 6 px separate it from the next, so this is the
    // left edge of the second chip.
    const float secondX = chip.getX() + (float) qel::getAccidentalTextWidth ("Root", 12.0f, true) + 16.0f + 6.0f;
    EXPECT_TRUE (pixelIsOpaque (image, (int) secondX + 3, (int) chip.getY() + 3, ci));

    const auto lock = layout.lockButton;
    EXPECT_TRUE (pixelIsOpaque (image, (int) lock.getX() + 3, (int) lock.getY() + 2, state.locked ? ci : cf));
    EXPECT_TRUE (pixelIsOpaque (image, (int) lock.getX(), (int) lock.getCentreY(), ci));

    // Figures are stroked in the ink over the band.
    ASSERT_GT (header.getCurveCount(), 0);
    // No call to layOutCurves is made here, so the figures must have been placed by sizing and
    // painting the header; the area is read after the render for that reason.
    const auto area = header.getCurveArea();
    EXPECT_FALSE (inkColumns (image, ink, F, area).isEmpty());
}

INSTANTIATE_TEST_SUITE_P (ThemesAndFunctions, ChordHeaderRender,
                          testing::Combine (testing::ValuesIn (testThemes), testing::Values (0, 1, 2, 3, 7)),
                          [] (const auto& info) {
                              return std::string (std::get<0> (info.param).name) + "_function"
                                     + std::to_string (std::get<1> (info.param));
                          });

TEST (ChordHeaderRenderStates, WrappedHeaderAndAccidentalNames)
{
    ChordHeader header;
    auto state = dominantSeventh();
    state.roman = "bVII";
    state.chordName = "Bb";
    state.functionName = "Outside";
    state.detail = "borrowed from Eb";
    state.function = 3;
    header.setState (state);
    header.setSize (360, 200);
    const auto image = render (header, "chord_header_wrapped");

    const auto F = harmonyFunctionColour (3);
    const auto ink = qel::contrastingColour (qel::published().shellText, F, 4.5f);
    EXPECT_FALSE (inkColumns (image, ink, F, header.getCurveArea()).isEmpty());
    EXPECT_FALSE (inkColumns (image, ink, F, header.computeLayout (360).title.toNearestInt()).isEmpty());
}

TEST (ChordHeaderRenderStates, TheCaptionShrinksSoTheChordNameAfterTheDotStays)
{
    const auto flat = qel::flatGlyph();
    struct Case
    {
        const char* what;
        juce::String roman, chordName, detail;
        int width;
    };
    const Case cases[] = {
        { "the Neapolitan on the palette's card", "N (Neapolitan)", "D" + flat, "D" + flat + " Major", 560 },
        { "a long name beside four chips", "bVI+", "A" + flat + "+7", "A" + flat + " augmented 7", 600 },
        { "a narrow header", "V7", "G7", "G dominant 7", 330 },
        { "a wide numeral in a narrow header", "N (Neapolitan)", "D" + flat, "D" + flat + " Major", 300 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ChordHeader header;
        auto state = dominantSeventh();
        state.roman = c.roman;
        state.chordName = c.chordName;
        state.functionName = "Outside";
        state.detail = c.detail;
        state.chips = { "A" + flat, "C", "E", "G" + flat };
        state.function = 3;
        state.intervals = {};
        header.setState (state);
        header.setSize (c.width, 110);

        juce::Image image (juce::Image::ARGB, c.width, 110, true);
        // The recorder stands between Graphics and the image and notes the glyphs as they are
        // drawn, so the test can read the painted text and its positions instead of judging
        // pixels.
        GlyphRecorder recorder (image);
        {
            juce::Graphics g (recorder);
            header.paint (g);
        }
        savePng (image, "chord_header_caption_" + juce::String (c.width));

        const auto layout = header.computeLayout (c.width);
        const float x = layout.textX, tw = layout.title.getWidth();
        const auto caption = recorder.within ({ x, 60.0f, tw, 14.0f });
        const auto drawn = textOf (caption);
        // The function's name, whole or shortened, then at least the name's first letter.
        // The two sit either side of the dot, the widest gap of the line.
        const auto name = c.detail.toUpperCase().removeCharacters (" ");
        ASSERT_GE (caption.size(), 2u) << drawn;
        // Finds the glyph that follows the widest gap; starting at 1 leaves at least one glyph in
        // both halves. For "OUTSIDE" before the dot and "GDOMINANT7" after it, the result is 7.
        size_t at = 1;
        for (size_t i = 1; i < caption.size(); ++i)
            if (caption[i].position.x - caption[i - 1].right() > caption[at].position.x - caption[at - 1].right())
                at = i;
        const auto function = textOf ({ caption.begin(), caption.begin() + (long) at });
        const auto rest = textOf ({ caption.begin() + (long) at, caption.end() });
        EXPECT_TRUE (function == "OUTSIDE" || (function.endsWith (ellipsisGlyph()) && function.length() >= 2)) << drawn;
        // A shortened name must be a true beginning of the full one once its ellipsis is taken
        // off.
        EXPECT_TRUE (rest == name || (rest.endsWith (ellipsisGlyph()) && name.startsWith (rest.dropLastCharacters (1))))
            << drawn;
        EXPECT_TRUE (allInside (caption, x, x + tw));

        const auto title = recorder.within ({ x, 14.0f, tw, 40.0f });
        EXPECT_TRUE (drawnWholeOrShortened (title, c.chordName));
        EXPECT_TRUE (allInside (title, x, x + tw));
    }
}

TEST (ChordHeaderRenderStates, TickPaintOfTheFigureBandMatchesTheFullPaint)
{
    ChordHeader header;
    auto state = dominantSeventh();
    // One chip and a 1200 px header leave room for all four figures: 346 px centred on 600 start
    // near x = 427.
    state.chips = { "Root" };
    state.intervals = { 1, 2, 10, 11 };
    header.setState (state);
    header.setSize (1200, 110);

    const auto full = render (header, "chord_header_four_figures");
    const auto area = header.getCurveArea();
    ASSERT_EQ (header.getCurveCount(), 4);
    ASSERT_EQ (header.getCurveSize(), 76.0f);

    juce::Image band (juce::Image::ARGB, 1200, 110, true);
    {
        juce::Graphics g (band);
        // Limits painting the way a timer tick does, to the rectangle that timerCallback asks to
        // repaint.
        g.reduceClipRegion (area);
        header.paint (g);
    }
    savePng (band, "chord_header_tick_band");

    int differing = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (colourDistance (full.getPixelAt (x, y), band.getPixelAt (x, y)) > 3)
                ++differing;
    EXPECT_EQ (differing, 0);
    EXPECT_TRUE (isTransparent (band, area.getX() - 1, area.getY() + 5)) << "nothing painted outside the band";

    // On a doubled display the figures are drawn at the finer density, not scaled up.
    const auto doubled = header.createComponentSnapshot (header.getLocalBounds(), true, 2.0f);
    savePng (doubled, "chord_header_four_figures_x2");
    const auto F = harmonyFunctionColour (state.function);
    const auto ink = qel::contrastingColour (qel::published().shellText, F, 4.5f);
    EXPECT_FALSE (inkColumns (doubled, ink, F, { area.getX() * 2, area.getY() * 2, area.getWidth() * 2, area.getHeight() * 2 }).isEmpty());
}

//==============================================================================
// A header in a real window, counting its paints and their clip regions.
class CountingHeader : public ChordHeader
{
public:
    void paint (juce::Graphics& g) override
    {
        ++paints;
        clips.push_back (g.getClipBounds());
        ChordHeader::paint (g);
    }

    int paints = 0;
    std::vector<juce::Rectangle<int>> clips;
};

class ChordHeaderWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        QEL_REQUIRE_DISPLAY();
        header.setBounds (0, 0, 760, 110);
        root.setBounds (0, 0, 760, 110);
        root.addAndMakeVisible (header);
        header.setState (dominantSeventh());
        window = std::make_unique<DesktopWindow> (root, 760, 110);
        settle();
    }

    // The window goes before root and header, which it shows. Resetting an empty pointer is
    // harmless, so this also holds when SetUp stops early.
    void TearDown() override { window.reset(); }

    // Lets the window's own exposures finish: no paint for three rounds.
    void settle()
    {
        // A paint sets the quiet count back to 0, so at least 150 ms have to pass without one.
        // Forty rounds, about 2 s, is the limit, after which it gives up and returns without
        // failing.
        for (int quiet = 0, i = 0; quiet < 3 && i < 40; ++i)
        {
            const int before = header.paints;
            pump (50);
            quiet = header.paints == before ? quiet + 1 : 0;
        }
    }

    juce::Component root;
    CountingHeader header;
    std::unique_ptr<DesktopWindow> window;
};

TEST_F (ChordHeaderWindow, UnchangedStateDoesNotRepaint)
{
    ASSERT_GT (header.paints, 0);
    auto& repaints = RepaintRecorder::attach (header);
    settle();
    header.paints = 0;
    // A freshly built state equal to the old one: the header has to compare values, not objects.
    header.setState (dominantSeventh());
    pump (80);
    EXPECT_EQ (header.paints, 0);
    EXPECT_TRUE (repaints.requests.empty());

    auto changed = dominantSeventh();
    changed.selectedChip = 0;
    header.setState (changed);
    pump (80);
    EXPECT_GT (header.paints, 0);
    EXPECT_EQ (repaints.requests, (std::vector<juce::Rectangle<int>> { header.getLocalBounds() }));
    // Takes the recorder off the header. The component owns its cached image, so this deletes it
    // and the reference above must not be used afterwards.
    header.setCachedComponentImage (nullptr);
}

TEST_F (ChordHeaderWindow, TimerRunsFastOnScreenAndPollsWhenHidden)
{
    // Nothing pumps messages in this test, so the timer cannot fire by itself and the direct calls
    // to timerCallback are the only ticks.
    EXPECT_EQ (header.getTimerHz(), 0) << "not animated";
    header.setAnimated (true);
    EXPECT_EQ (header.getTimerHz(), 20);

    header.setVisible (false);
    EXPECT_EQ (header.getTimerHz(), 4);
    header.setVisible (true);
    EXPECT_EQ (header.getTimerHz(), 20);

    // A hidden parent is seen through the watcher; ticks then only poll.
    root.setVisible (false);
    EXPECT_EQ (header.getTimerHz(), 4);
    const float phase = header.getPhase();
    header.timerCallback();
    header.timerCallback();
    EXPECT_EQ (header.getPhase(), phase);

    root.setVisible (true);
    // This tick both leaves the timer at 20 Hz and moves the phase; with the next one that makes
    // the two steps expected below.
    header.timerCallback();
    EXPECT_EQ (header.getTimerHz(), 20);
    header.timerCallback();
    // One step is 2 pi / 160, so a full turn takes 160 ticks, or 8 s at 20 Hz; the phase wraps
    // there.
    EXPECT_NEAR (header.getPhase(), std::fmod (phase + 2.0f * 0.03926991f, 6.2831855f), 1e-5);

    // Without intervals there is nothing to animate.
    auto state = dominantSeventh();
    state.intervals.clear();
    header.setState (state);
    EXPECT_EQ (header.getTimerHz(), 0);
    header.setState (dominantSeventh());
    EXPECT_EQ (header.getTimerHz(), 20);

    header.setAnimated (false);
    EXPECT_EQ (header.getTimerHz(), 0);
}

TEST_F (ChordHeaderWindow, TimerTicksAdvanceThePhaseTwentyTimesASecond)
{
    header.setAnimated (true);
    const float phase = header.getPhase();
    pump (520);
    // The plain difference is right as long as the phase does not wrap in between, that is, if it
    // starts more than eleven steps short of a full turn.
    const float turned = header.getPhase() - phase;
    // About ten ticks in half a second; a loaded machine may deliver fewer, never more.
    EXPECT_GT (turned, 2.5f * 0.03926991f);
    EXPECT_LT (turned, 11.5f * 0.03926991f);
}

TEST_F (ChordHeaderWindow, TickRepaintsOnlyTheFigures)
{
    auto& recorder = RepaintRecorder::attach (header);
    header.setAnimated (true);
    // Has to follow setAnimated, which starts the timer; the other order would leave it running.
    header.stopTimer(); // tick by hand

    settle();
    const auto area = header.getCurveArea();
    ASSERT_FALSE (area.isEmpty());

    recorder.requests.clear();
    header.paints = 0;
    header.clips.clear();
    header.timerCallback();
    pump (80);

    EXPECT_EQ (recorder.requests, (std::vector<juce::Rectangle<int>> { area }));
    ASSERT_GT (header.paints, 0);
    // One paint confined to the area is enough, since the window system may add paints of its own
    // with other clips.
    EXPECT_TRUE (std::any_of (header.clips.begin(), header.clips.end(), [&] (auto clip) { return area.contains (clip); }))
        << "the tick's own paint covers only the figures";
    header.setCachedComponentImage (nullptr);
}

TEST_F (ChordHeaderWindow, LockButtonClicksAndOnlyThere)
{
    int clicks = 0, rightClicks = 0;
    header.onLockClick = [&] { ++clicks; };
    header.onLockRightClick = [&] { ++rightClicks; };
    const auto lock = header.computeLayout (760).lockButton;

    window->click (header, lock.getCentre());
    window->pause();
    window->click (header, lock.getTopLeft());
    window->pause();
    EXPECT_EQ (clicks, 2) << "left and top edges belong to the button";

    window->click (header, lock.getCentre(), juce::ModifierKeys::rightButtonModifier);
    window->pause();
    EXPECT_EQ (rightClicks, 1);
    EXPECT_EQ (clicks, 2);

    // The button's right and bottom edges are outside it, as JUCE rectangles are half-open: for a
    // button from 692 to 742, x = 742 no longer counts.
    window->click (header, lock.getBottomRight());
    window->pause();
    window->click (header, { 100.0f, 40.0f });
    window->pause();
    EXPECT_EQ (clicks, 2);

    auto state = dominantSeventh();
    state.showLock = false;
    header.setState (state);
    // The click goes to the place where the lock used to be; the callbacks are still set, so a hit
    // there would raise the count.
    window->click (header, lock.getCentre());
    window->pause();
    EXPECT_EQ (clicks, 2) << "a header without its lock ignores clicks";
}

} // namespace

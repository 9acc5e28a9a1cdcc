/*
 * Checks the shared drawing and measuring helpers for cards: text widths, fitting text into a
 * width, backgrounds, titles, captions, plain text and key hint badges. The measuring tests
 * compare numbers only. The drawing tests run once per theme: each puts a theme in force, draws
 * into a small image over a known background through drawInto, and then reads single pixels or the
 * range of inked columns. Widths returned by the drawing calls are held against the same measuring
 * functions.
 */
#include "UiTestSupport.h"

#include "theme/AccidentalText.h"
#include "theme/ThemeFonts.h"
#include "ui/CardDrawing.h"

#include <functional>

using namespace qel::ui;
using namespace qel::test;

namespace
{

// Calls draw at once, so lambdas may capture locals by reference and hand results back through
// them. The image is also saved under the given name, and a later call with the same name replaces
// it.
juce::Image drawInto (int width, int height, juce::Colour background, const std::function<void (juce::Graphics&)>& draw,
                      const juce::String& name)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    {
        // Lives in its own block so that drawing is finished before the pixels are saved and read.
        juce::Graphics g (image);
        g.fillAll (background);
        draw (g);
    }
    savePng (image, name);
    return image;
}

// A space at either end has to add width, or text placed after it would move too close. The last
// check uses twice the font height and asks for 1.8 times the width, which leaves room for
// rounding and hinting.
TEST (TextMeasuring, CountsWhiteSpaceAndIsZeroWhenEmpty)
{
    const auto font = qel::getAppFont (14.0f);
    EXPECT_EQ (measureTextWidth (font, ""), 0.0f);
    EXPECT_GT (measureTextWidth (font, "A "), measureTextWidth (font, "A"));
    EXPECT_GT (measureTextWidth (font, " A"), measureTextWidth (font, "A"));
    EXPECT_NEAR (measureTextWidth (font, "Chord"), font.getStringWidthFloat ("Chord"), 1.0f);
    EXPECT_GT (measureTextWidth (qel::getAppFont (28.0f), "Chord"), measureTextWidth (font, "Chord") * 1.8f);
}

// Fitting goes in two steps: the text is first made smaller, down to minimumScale times its
// height, and only if that is not enough is it cut and given an ellipsis. So a shortened line
// always has the smallest height allowed.
TEST (TextFitting, TooWideTextShrinksToTheFloorThenEndsInAnEllipsis)
{
    const auto flat = qel::flatGlyph();
    const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
    const auto widthOf = [] (const juce::String& t, float h, bool bold) { return qel::measureAccidentalText (t, h, bold); };

    struct Case
    {
        const char* what;
        juce::String text;
        float height;
        bool bold;
        float widthShare; // the box, as a share of the text's own width at its height
        float minimumScale;
        bool shrinks, shortened;
    };
    // Box widths are shares of the measured width, so the cases do not depend on the font's exact
    // metrics. A minimumScale of 1 rules out the first step: 0.9 of the width then cuts the text
    // at full height.
    const Case cases[] = {
        { "fits as it is", "N (Neapolitan)", 11.0f, false, 1.02f, textFitFloor, false, false },
        { "a little too wide: smaller, whole", "N (Neapolitan)", 11.0f, false, 0.85f, textFitFloor, true, false },
        { "far too wide: at the floor, shortened", "N (Neapolitan)", 16.0f, false, 0.45f, textFitFloor, true, true },
        { "accidentals measured as drawn", "E" + flat + "minMaj7", 9.0f, true, 0.8f, textFitFloor, true, false },
        { "no shrinking allowed", "C#minMaj7", 19.0f, true, 0.9f, 1.0f, false, true },
        { "hardly any room: the first letter stays", "Tension", 12.0f, true, 0.05f, textFitFloor, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const float width = widthOf (c.text, c.height, c.bold) * c.widthShare;
        const auto line = fitLineToWidth (c.text, width, c.height, c.bold, c.minimumScale);

        // The small allowance is for float rounding at the floor itself.
        EXPECT_GE (line.height, c.height * c.minimumScale - 1.0e-4f);
        EXPECT_LE (line.height, c.height);
        EXPECT_EQ (line.height < c.height, c.shrinks) << line.height;
        EXPECT_EQ (line.text != c.text, c.shortened) << line.text;
        if (c.shortened)
        {
            EXPECT_FLOAT_EQ (line.height, c.height * c.minimumScale) << "shortened only once as small as allowed";
            ASSERT_TRUE (line.text.endsWith (ellipsis)) << line.text;
            // The ellipsis is a single character, so dropping one leaves the part of the text that
            // was kept.
            const auto kept = line.text.dropLastCharacters (1);
            EXPECT_GE (kept.length(), 1);
            EXPECT_TRUE (c.text.startsWith (kept)) << line.text;
            // At least one letter is kept even if it does not fit, as with 5% of the width, so the
            // fit is only checked for longer remainders.
            if (kept.length() > 1)
            {
                EXPECT_LE (widthOf (line.text, line.height, c.bold), width);
                // The longest beginning that fits: one letter more would not.
                const auto longer = c.text.substring (0, kept.length() + 1).trimEnd() + ellipsis;
                EXPECT_GT (widthOf (longer, line.height, c.bold), width) << longer;
            }
        }
        else
        {
            EXPECT_LE (widthOf (line.text, line.height, c.bold), width);
        }
    }
    // Empty text must come back empty rather than as a lone ellipsis.
    EXPECT_TRUE (fitLineToWidth ({}, 10.0f, 12.0f, false).text.isEmpty());
}

// A caption is as wide as its upper-cased text plus 4 px, so an empty one still measures 4.
// Measuring the text as typed would give too little room, because lower case letters are narrower.
TEST (TextMeasuring, CaptionsAreMeasuredUpperCased)
{
    EXPECT_EQ (getCaptionWidth (""), 4.0f);
    EXPECT_EQ (getCaptionWidth ("voicing"), getCaptionWidth ("VOICING"));
    EXPECT_EQ (getCaptionWidth ("voicing"), measureTextWidth (getCaptionFont(), "VOICING") + 4.0f);
    EXPECT_GT (getCaptionWidth ("voicing"), measureTextWidth (getCaptionFont(), "voicing") + 4.0f);
    // The caption font is spaced out a little.
    EXPECT_GT (getCaptionWidth ("VOICING"), measureTextWidth (qel::getAppFont (11.0f), "VOICING") + 4.0f);
}

// The width is that of the text plus 8 px but at least 16, which makes single letters and digits
// equally wide. An empty hint takes no room at all instead of the minimum.
TEST (TextMeasuring, KeyHintBadgeWidths)
{
    EXPECT_EQ (getKeyHintBadgeWidth (""), 0.0f);
    EXPECT_EQ (getKeyHintBadgeWidth ("C"), 16.0f);
    EXPECT_EQ (getKeyHintBadgeWidth ("1"), 16.0f);

    const juce::String longHint ("Shift+F12");
    EXPECT_EQ (getKeyHintBadgeWidth (longHint), measureTextWidth (qel::getAppFont (10.0f), longHint) + 8.0f);
    EXPECT_GT (getKeyHintBadgeWidth (longHint), 16.0f);
}

class CardDrawing : public testing::TestWithParam<NamedTheme>
{};

// The area covers x 10 to 69 and y 5 to 44. The 3 px border lies inside it, on columns 10 to 12
// and 67 to 69, so 13 is already card and 70 is untouched. Magenta stands out against the card
// colours, so anything drawn outside would show.
TEST_P (CardDrawing, BackgroundIsCardWithAThreePixelInsideBorder)
{
    ScopedTheme theme (GetParam().make());
    const auto& colours = qel::published();

    const auto image = drawInto (
        80, 50, juce::Colours::magenta, [] (juce::Graphics& g) {
            drawCardBackground (g, { 10.0f, 5.0f, 60.0f, 40.0f });
        },
        juce::String ("card_background_") + GetParam().name);

    EXPECT_TRUE (pixelIsOpaque (image, 9, 20, juce::Colours::magenta)) << "nothing outside the area";
    for (int x : { 10, 11, 12, 67, 68, 69 })
        EXPECT_TRUE (pixelIsOpaque (image, x, 20, colours.shellBorder)) << x;
    EXPECT_TRUE (pixelIsOpaque (image, 30, 5, colours.shellBorder));
    EXPECT_TRUE (pixelIsOpaque (image, 30, 44, colours.shellBorder));
    EXPECT_TRUE (pixelIsOpaque (image, 13, 20, colours.shellCard));
    EXPECT_TRUE (pixelIsOpaque (image, 40, 25, colours.shellCard));
    EXPECT_TRUE (pixelIsOpaque (image, 70, 20, juce::Colours::magenta));
}

// The area is 20 px wide and ends at x = 30, but the title keeps its full length. Callers place
// what follows by the returned width, so the ink must not go beyond 10 + width.
TEST_P (CardDrawing, TitleRunsPastANarrowAreaAndReturnsItsWidth)
{
    ScopedTheme theme (GetParam().make());
    const auto& colours = qel::published();
    float width = 0.0f;

    const auto image = drawInto (
        300, 30, colours.shellCard, [&] (juce::Graphics& g) {
            width = drawCardTitle (g, "Voicing Details", { 10.0f, 0.0f, 20.0f, 30.0f });
        },
        juce::String ("card_title_") + GetParam().name);

    EXPECT_EQ (width, measureTextWidth (qel::getAppFont (18.0f).boldened(), "Voicing Details") + 2.0f);
    const auto ink = inkColumns (image, colours.shellText, colours.shellCard);
    ASSERT_FALSE (ink.isEmpty());
    EXPECT_GE (ink.getStart(), 10);
    EXPECT_GT (ink.getEnd(), 30) << "drawn at its own width, beyond the area";
    EXPECT_LE (ink.getEnd(), 10 + (int) std::ceil (width));
}

TEST_P (CardDrawing, EmptyTitleDrawsNothingAndMeasuresTwo)
{
    ScopedTheme theme (GetParam().make());
    // Starts at a value the call cannot return, so a width of 2 must come from the drawing: no
    // text plus the usual 2 px.
    float width = -1.0f;
    const auto image = drawInto (
        100, 30, juce::Colours::magenta, [&] (juce::Graphics& g) {
            width = drawCardTitle (g, "", { 0.0f, 0.0f, 100.0f, 30.0f });
        },
        juce::String ("card_title_empty_") + GetParam().name);

    EXPECT_EQ (width, 2.0f);
    EXPECT_TRUE (inkColumns (image, qel::published().shellText, juce::Colours::magenta).isEmpty());
}

TEST_P (CardDrawing, CaptionIsDimUpperCaseTextCutAtTheAreaEdge)
{
    ScopedTheme theme (GetParam().make());
    const auto& colours = qel::published();

    const auto upper = drawInto (
        200, 20, colours.shellCard, [] (juce::Graphics& g) {
            drawCaption (g, "STRUM", { 4.0f, 0.0f, 200.0f, 20.0f });
        },
        juce::String ("caption_upper_") + GetParam().name);
    const auto lower = drawInto (
        200, 20, colours.shellCard, [] (juce::Graphics& g) {
            drawCaption (g, "strum", { 4.0f, 0.0f, 200.0f, 20.0f });
        },
        juce::String ("caption_lower_") + GetParam().name);

    const auto ink = inkColumns (upper, colours.shellTextDim, colours.shellCard);
    ASSERT_FALSE (ink.isEmpty());
    EXPECT_GE (ink.getStart(), 4);

    // Gathers the 4000 comparisons into one flag, so a mismatch gives one failure and not
    // thousands.
    bool same = true;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 200; ++x)
            same = same && upper.getPixelAt (x, y) == lower.getPixelAt (x, y);
    EXPECT_TRUE (same) << "a caption is drawn upper-cased whatever case it is given";

    // No ellipsis: a caption too long for its area is cut by the edge.
    const auto cut = drawInto (
        200, 20, colours.shellCard, [] (juce::Graphics& g) {
            drawCaption (g, "progression palette", { 4.0f, 0.0f, 40.0f, 20.0f });
        },
        juce::String ("caption_cut_") + GetParam().name);
    const auto cutInk = inkColumns (cut, colours.shellTextDim, colours.shellCard);
    // The area ends at 4 + 40 = 44. Ink up to at least 38 shows that the text runs on to the edge,
    // and none beyond 44 shows that it is clipped there.
    EXPECT_GE (cutInk.getEnd(), 38) << "the text fills the area up to its edge";
    EXPECT_LE (cutInk.getEnd(), 44);
}

// Right-justified short text has to end within 5 px of the right edge and leave the left half
// empty; either check alone would also pass for text that fills the row.
TEST_P (CardDrawing, MonoTextIsDimAndJustified)
{
    ScopedTheme theme (GetParam().make());
    const auto& colours = qel::published();

    const auto image = drawInto (
        200, 20, colours.shellCard, [] (juce::Graphics& g) {
            drawMonoText (g, "C4 E4 G4", { 0.0f, 0.0f, 200.0f, 20.0f }, juce::Justification::centredRight);
        },
        juce::String ("mono_text_") + GetParam().name);

    const auto ink = inkColumns (image, colours.shellTextDim, colours.shellCard);
    ASSERT_FALSE (ink.isEmpty());
    EXPECT_GE (ink.getEnd(), 195);
    EXPECT_GT (ink.getStart(), 100);
}

TEST_P (CardDrawing, KeyHintBadgeIsAnOutlinedBoxCentredOnItsRow)
{
    ScopedTheme theme (GetParam().make());
    const auto& colours = qel::published();
    float width = -1.0f, emptyWidth = -1.0f;

    const auto image = drawInto (
        60, 40, colours.shellCard, [&] (juce::Graphics& g) {
            width = drawKeyHintBadge (g, "Q", { 0.0f, 0.0f, 60.0f, 40.0f }, 10.0f, colours.shellAccent);
            // Drawn at x = 40, well clear of the first badge, so ink from it would push the inked
            // range beyond 26.
            emptyWidth = drawKeyHintBadge (g, "", { 0.0f, 0.0f, 60.0f, 40.0f }, 40.0f, colours.shellAccent);
        },
        juce::String ("key_hint_badge_") + GetParam().name);

    EXPECT_EQ (width, 16.0f);
    EXPECT_EQ (emptyWidth, 0.0f);
    // The box spans x 10..26 and y 12.5..27.5; its outline lies inside.
    EXPECT_TRUE (pixelIsOpaque (image, 10, 20, colours.shellAccent));
    EXPECT_TRUE (pixelIsOpaque (image, 25, 20, colours.shellAccent));
    // Row 13 and not 12: the top edge at 12.5 covers row 12 only by half, which would give a
    // blended colour.
    EXPECT_TRUE (pixelIsOpaque (image, 18, 13, colours.shellAccent));
    EXPECT_TRUE (pixelIsOpaque (image, 12, 15, colours.shellCard)) << "not filled";
    EXPECT_TRUE (pixelIsOpaque (image, 9, 20, colours.shellCard));
    EXPECT_TRUE (pixelIsOpaque (image, 18, 11, colours.shellCard));
    EXPECT_TRUE (inkColumns (image, colours.shellAccent, colours.shellCard).getEnd() <= 26) << "the empty badge drew nothing";
}

// Runs the drawing tests for each theme in the list, named after it, so a failure tells which
// theme broke.
INSTANTIATE_TEST_SUITE_P (Themes, CardDrawing, testing::ValuesIn (testThemes),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace

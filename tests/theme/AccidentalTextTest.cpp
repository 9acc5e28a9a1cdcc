/*
 * Checks how accidentals typed as "#" and "b" become real sharp and flat signs, and how text with
 * those signs is measured, drawn and given its fonts. The string tests call the substitution
 * functions directly with tables of cases. The others run on the look-and-feel fixture, because
 * they compare fonts with the embedded typefaces, measure text, or draw into an image and inspect
 * the alpha or colour of its pixels. The application font name outlives the call that sets it, so
 * a test that changes it puts "DejaVu Sans" back before it ends.
 */
#include "theme/AccidentalText.h"
#include "theme/ThemeSettings.h"

#include "ThemeTestSupport.h"

using namespace qel;

namespace
{
// Kept as strings rather than characters so that expected texts can be joined with +, as in "C" +
// S + "m7".
const juce::String S = sharpGlyph();
const juce::String F = flatGlyph();

// Bounds of the pixels whose alpha is above zero.
juce::Rectangle<int> inkBounds (const juce::Image& image)
{
    // The limits start inside out, so the first inked pixel sets all four of them. A maxX that is
    // still -1 after the loops means that no pixel had ink.
    int minX = image.getWidth(), minY = image.getHeight(), maxX = -1, maxY = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
            {
                minX = std::min (minX, x);
                maxX = std::max (maxX, x);
                minY = std::min (minY, y);
                maxY = std::max (maxY, y);
            }
    // The limits are inclusive, hence the + 1: ink in columns 3 to 5 gives a width of 5 - 3 + 1 =
    // 3. A blank image gives an empty rectangle, which callers test with isEmpty().
    return maxX < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (minX, minY, maxX - minX + 1, maxY - minY + 1);
}

// Draws on a cleared, fully transparent image, so that whatever alpha inkBounds() finds comes from
// the text alone.
juce::Image drawn (const juce::String& text, juce::Justification flags, int width = 200, int height = 40)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    drawAccidentalText (g, text, { 0, 0, width, height }, flags, 16.0f, false, juce::Colours::white);
    return image;
}

using AccidentalFontTest = qel::test::LookAndFeelFixture;
} // namespace

TEST (AccidentalGlyphs, SubstitutionTable)
{
    // A "b" turns into a flat after a root letter ("Bb", "Abm") or in front of a degree ("Cm7b5",
    // "7b9"), but stays a letter when it stands alone, ends "Cmb" or sits inside a word such as
    // "dbl". In "Bbb" the first "b" after the root is converted and the second is left, whereas
    // both signs of "F##" are converted.
    struct Case
    {
        const char* in;
        juce::String out;
    } cases[] = {
        { "C#m7", "C" + S + "m7" },
        { "Bb", "B" + F },
        { "Cm7b5", "Cm7" + F + "5" },
        { "Abm", "A" + F + "m" },
        { "b", "b" },
        { "Cmb", "Cmb" },
        { "dbl", "dbl" },
        { "F##", "F" + S + S },
        { "7b9", "7" + F + "9" },
        { "", "" },
        { "Bbb", "B" + F + "b" },
    };
    for (const auto& k : cases)
        EXPECT_EQ (withAccidentalGlyphs (k.in), k.out) << k.in;

    // The compact form also drops the blanks around the parts of a name; the plain form converts
    // the sign and leaves the spacing as it was.
    EXPECT_EQ (withAccidentalGlyphsCompact ("F # m"), "F" + S + "m");
    EXPECT_EQ (withAccidentalGlyphs ("F # m"), "F " + S + " m");
}

TEST (AccidentalGlyphs, NeedsLayoutOnlyForRealAccidentals)
{
    // Text that already holds a sign counts as well as text that would gain one, so "E" plus a
    // flat sign and a lone sharp sign are both true. "b5" has nothing before its "b" and stays
    // ordinary text.
    struct Case
    {
        juce::String text;
        bool expected;
    } cases[] = {
        { "Cmaj7", false },
        { "Dm", false },
        { "b5", false },
        { "", false },
        { "dbl", false },
        { "C#", true },
        { "Bb", true },
        { "7b9", true },
        { "E" + F, true },
        { S, true },
    };
    for (const auto& k : cases)
        EXPECT_EQ (needsAccidentalLayout (k.text), k.expected) << k.text;
}

TEST (AccidentalGlyphs, GlyphStrings)
{
    // Code points are compared as numbers, so the check does not depend on how the compiler reads
    // non-ASCII source text.
    EXPECT_EQ (sharpGlyph()[0], (juce::juce_wchar) 0x266F);
    EXPECT_EQ (flatGlyph()[0], (juce::juce_wchar) 0x266D);
    EXPECT_EQ (rightTriangleGlyph()[0], (juce::juce_wchar) 0x25B6);
    EXPECT_EQ (leftTriangleGlyph()[0], (juce::juce_wchar) 0x25C0);
    // The sharp sign takes three bytes in UTF-8. A length of 1 shows that they were decoded into
    // one character and not taken as three.
    EXPECT_EQ (sharpGlyph().length(), 1);
}

TEST_F (AccidentalFontTest, EveryFontRoleGetsTheEmbeddedTypefaceObject)
{
    using E = EmbeddedFace;
    // Must hold before the comparisons below: two null pointers are equal, so without this a
    // missing face could pass as a match.
    for (auto face : { E::monoRegular, E::monoBold, E::sansRegular, E::sansBold })
        ASSERT_NE (getEmbeddedTypeface (face), nullptr);

    // Typeface objects are compared, not names. A font of the same name found on the machine would
    // have the right name but be another object, with possibly different metrics.
    EXPECT_EQ (getAppFont (14.0f).getTypefacePtr(), getEmbeddedTypeface (E::sansRegular));
    EXPECT_EQ (getUiFont (14.0f, false).getTypefacePtr(), getEmbeddedTypeface (E::sansRegular));
    EXPECT_EQ (getUiFont (14.0f, true).getTypefacePtr(), getEmbeddedTypeface (E::sansBold));
    EXPECT_EQ (getCellFont (11.0f, true).getTypefacePtr(), getEmbeddedTypeface (E::sansBold));
    EXPECT_EQ (getMonoFont (12.0f).getTypefacePtr(), getEmbeddedTypeface (E::monoRegular));
    EXPECT_EQ (getMonoFont (12.0f).boldened().getTypefacePtr(), getEmbeddedTypeface (E::monoBold));
    // No symbol font on this platform: the embedded DejaVu Sans carries the signs.
    EXPECT_EQ (getSymbolFont (12.0f).getTypefacePtr(), getEmbeddedTypeface (E::sansRegular));
    // Stock widgets that ask for the default sans font get the application font as well.
    EXPECT_EQ (juce::Font (14.0f).getTypefacePtr(), getEmbeddedTypeface (E::sansRegular));

    EXPECT_EQ (getEmbeddedTypeface (E::monoRegular)->getName(), "JetBrains Mono");
    EXPECT_EQ (getEmbeddedTypeface (E::sansBold)->getName(), "DejaVu Sans");
    EXPECT_EQ (getMonoFont (10.0f).getTypefaceName(), monoFontName);
}

TEST_F (AccidentalFontTest, RegisteringTwiceKeepsTheFirstFaces)
{
    const auto before = getEmbeddedTypeface (EmbeddedFace::sansRegular);
    registerEmbeddedFonts();
    // Empty font data must not displace the faces that are already registered.
    registerEmbeddedFonts ({}, {}, {}, {});
    EXPECT_EQ (getEmbeddedTypeface (EmbeddedFace::sansRegular), before);
}

TEST_F (AccidentalFontTest, BoldInterfaceFontIgnoresTheApplicationFontName)
{
    // The name is switched to the monospaced family so that the two kinds of font can be told
    // apart: the bold interface font must stay with the sans family while getAppFont() follows the
    // name.
    setAppFontNameQuietly ("JetBrains Mono");
    EXPECT_EQ (getUiFont (12.0f, true).getTypefaceName(), "DejaVu Sans");
    EXPECT_TRUE (getUiFont (12.0f, true).isBold());
    EXPECT_EQ (getAppFont (12.0f).getTypefaceName(), "JetBrains Mono");
    EXPECT_EQ (getAppFont (12.0f).getTypefacePtr(), getEmbeddedTypeface (EmbeddedFace::monoRegular));
    setAppFontNameQuietly ("DejaVu Sans");
}

TEST_F (AccidentalFontTest, AnApplicationFontTheMachineLacksDrawsAsTheEmbeddedSans)
{
    const juce::String missing ("Lucida Grande");
    // The test is about a family that cannot be found, so it proves nothing on a machine that has
    // it and is skipped there.
    if (juce::Font::findAllTypefaceNames().contains (missing))
        GTEST_SKIP() << missing << " is installed here";

    const juce::String text ("Tension Vii C#m7b5 Save Chord Sheet");
    const auto widthIn = [&text] (const juce::Font& font) { return font.getStringWidthFloat (text); };
    // The reference font names the family outright, so it does not depend on the application font
    // name under test.
    const auto inDejaVu = [] (float height, bool bold) { return juce::Font ("DejaVu Sans", height, bold ? juce::Font::bold : juce::Font::plain); };

    setAppFontNameQuietly (missing);
    // JUCE keeps typefaces it has looked up by name. Emptying that cache makes the fonts below
    // resolve again under the new name.
    juce::Typeface::clearTypefaceCache();
    for (const float height : { 11.0f, 14.0f, 18.0f })
    {
        SCOPED_TRACE (height);
        EXPECT_EQ (getAppFont (height).getTypefacePtr(), getEmbeddedTypeface (EmbeddedFace::sansRegular));
        EXPECT_EQ (getAppFont (height).boldened().getTypefacePtr(), getEmbeddedTypeface (EmbeddedFace::sansBold))
            << "bold is kept";
        EXPECT_EQ (juce::Font (height).getTypefacePtr(), getEmbeddedTypeface (EmbeddedFace::sansRegular))
            << "stock widgets' default font";
        for (const bool bold : { false, true })
        {
            const auto font = bold ? getAppFont (height).boldened() : getAppFont (height);
            // Equal ascent, descent and text width mean that a layout made with the missing font
            // has the same sizes as one made with the embedded family, in plain and in bold.
            EXPECT_FLOAT_EQ (font.getAscent(), inDejaVu (height, bold).getAscent());
            EXPECT_FLOAT_EQ (font.getDescent(), inDejaVu (height, bold).getDescent());
            EXPECT_FLOAT_EQ (widthIn (font), widthIn (inDejaVu (height, bold)));
        }
    }
    // The name stays as chosen: another machine may have the font.
    EXPECT_EQ (getAppFontName(), missing);
    EXPECT_EQ (getAppFont (12.0f).getTypefaceName(), missing);

    // Families that are there keep their own faces.
    setAppFontNameQuietly ("JetBrains Mono");
    EXPECT_EQ (getAppFont (12.0f).getTypefacePtr(), getEmbeddedTypeface (EmbeddedFace::monoRegular));
    setAppFontNameQuietly ("DejaVu Sans");
    // Emptied again so that no face resolved while the missing name was set stays cached for later
    // tests.
    juce::Typeface::clearTypefaceCache();
}

TEST_F (AccidentalFontTest, SymbolScaleNeverShrinks)
{
    // At a scale below 1 the signs would come out smaller than the letters beside them, so 1 is
    // the lower limit from tiny to very large heights.
    for (float h : { 6.0f, 11.0f, 14.0f, 24.0f, 60.0f })
        EXPECT_GE (accidentalSymbolScale (h), 1.0f) << h;
}

TEST_F (AccidentalFontTest, SignsAreDrawnAsRealGlyphs)
{
    // The embedded face has outlines for both signs, so they put ink on the image.
    for (const auto& sign : { sharpGlyph(), flatGlyph() })
        EXPECT_FALSE (inkBounds (drawn (sign, juce::Justification::centred)).isEmpty());
    // The counter-check: with no text there is no ink, so the ink found above belongs to the
    // signs.
    EXPECT_TRUE (inkBounds (drawn ("", juce::Justification::centred)).isEmpty());

    // The two strings differ by the sharp sign alone, so a greater width shows that the sign takes
    // part in the measurement.
    EXPECT_GT (getAccidentalTextWidth (withAccidentalGlyphs ("C#m7"), 16.0f, false),
               getAccidentalTextWidth ("Cm7", 16.0f, false));
    EXPECT_EQ (getAccidentalTextWidth ("", 16.0f, false), 0);
    // Without a sign in the text both ways of measuring must agree, or plain and signed names
    // would be laid out differently.
    EXPECT_EQ (getAppFontTextWidth ("Cm7", 16.0f), getAccidentalTextWidth ("Cm7", 16.0f, false));
}

TEST_F (AccidentalFontTest, CentringWinsOverRightAndBottom)
{
    const auto text = withAccidentalGlyphs ("F#m");
    const auto centred = inkBounds (drawn (text, juce::Justification::centred));
    // Contradictory flags are set on purpose. The result has to match pure centring to the pixel,
    // which shows that right and bottom are ignored when a centring flag is present.
    const auto both = inkBounds (drawn (text, juce::Justification (juce::Justification::horizontallyCentred
                                                                   | juce::Justification::right
                                                                   | juce::Justification::verticallyCentred
                                                                   | juce::Justification::bottom)));
    const auto left = inkBounds (drawn (text, juce::Justification::topLeft));
    const auto right = inkBounds (drawn (text, juce::Justification::bottomRight));
    EXPECT_EQ (both, centred);
    // The image is 200 pixels wide, so its middle is at 100. The tolerance covers whole-pixel
    // bounds and the blank margins of the glyphs.
    EXPECT_NEAR (centred.getCentreX(), 100, 2);
    EXPECT_LT (left.getX(), 4);
    EXPECT_GT (right.getRight(), 195);
    EXPECT_GT (right.getY(), left.getY());
}

TEST_F (AccidentalFontTest, LabelPaintsInItsTextColourWithSigns)
{
    AccidentalTextLabel label;
    label.setText (withAccidentalGlyphs ("Bb7"), juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, juce::Colour (0xff20c040));
    label.setJustificationType (juce::Justification::centred);
    setLabelFont (label, 18.0f, true);
    // setLabelFont() has to fill these two fields of the label as well as the font.
    EXPECT_EQ (label.fontHeight, 18.0f);
    EXPECT_TRUE (label.bold);
    label.setBounds (0, 0, 120, 40);

    const auto image = label.createComponentSnapshot (label.getLocalBounds(), true, 1.0f);
    int solid = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) == juce::Colour (0xff20c040))
                ++solid;
    EXPECT_GT (solid, 20);
    qel::test::savePng (image, "accidental-label.png");
}

TEST_F (AccidentalFontTest, AppFontReachesEveryLabelOfATree)
{
    juce::Component root;
    // Two labels with unusably small heights and one with a fractional height; the last goes one
    // level deeper to show that the walk goes through nested components.
    juce::Label zero, one, fractional;
    zero.setFont (juce::Font (0.0f));
    one.setFont (juce::Font (1.0f));
    fractional.setFont (juce::Font (13.5f));
    juce::Component inner;
    inner.addAndMakeVisible (fractional);
    root.addAndMakeVisible (zero);
    root.addAndMakeVisible (one);
    root.addAndMakeVisible (inner);

    setAppFontNameQuietly ("JetBrains Mono");
    applyAppFontToLabels (root);
    // The name is put back before the checks. The labels hold fonts of their own by now, so they
    // still report "JetBrains Mono".
    setAppFontNameQuietly ("DejaVu Sans");

    // Heights of 0 and 1 are replaced by 12, while 13.5 is kept and not rounded.
    EXPECT_EQ (zero.getFont().getHeight(), 12.0f);
    EXPECT_EQ (one.getFont().getHeight(), 12.0f);
    EXPECT_EQ (fractional.getFont().getHeight(), 13.5f);
    EXPECT_EQ (fractional.getFont().getTypefaceName(), "JetBrains Mono");
}

// A font change swaps the family only: bold and italic labels stay so.
TEST_F (AccidentalFontTest, AppFontKeepsEachLabelsStyle)
{
    const int styles[] = { juce::Font::plain, juce::Font::bold, juce::Font::italic,
                           juce::Font::bold | juce::Font::italic, juce::Font::underlined };
    juce::Component root;
    // Declared after the root, so the labels are destroyed first and take themselves out of a
    // parent that still exists.
    juce::OwnedArray<juce::Label> labels;
    for (int style : styles)
    {
        labels.add (new juce::Label())->setFont (juce::Font ("DejaVu Sans", 14.0f, style));
        root.addAndMakeVisible (labels.getLast());
    }
    AccidentalTextLabel chordName;
    setLabelFont (chordName, 16.0f, true);
    root.addAndMakeVisible (chordName);

    setAppFontNameQuietly ("JetBrains Mono");
    applyAppFontToLabels (root);
    setAppFontNameQuietly ("DejaVu Sans");

    for (int i = 0; i < labels.size(); ++i)
    {
        const auto font = labels[i]->getFont();
        EXPECT_EQ (font.getTypefaceName(), "JetBrains Mono") << i;
        // The labels were added in the order of the style table, so the same index gives the flags
        // each one started with.
        EXPECT_EQ (font.getStyleFlags(), styles[i]) << i;
        EXPECT_EQ (font.getHeight(), 14.0f) << i;
    }
    // The bold flag must lead to the real bold face, not merely be carried along in the font.
    EXPECT_EQ (labels[1]->getFont().getTypefacePtr(), getEmbeddedTypeface (EmbeddedFace::monoBold));
    EXPECT_TRUE (chordName.getFont().isBold());
    EXPECT_TRUE (chordName.bold);
}

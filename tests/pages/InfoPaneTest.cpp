/*
 * Checks the about page, InfoPane: where its card, logo, texts and link sit, what the texts say,
 * what a click on the link does, and how it looks in the themes. Layout and text tests read the
 * page's getters without a window. The click test needs a real display and a test platform that
 * records the address instead of relying on a browser. The theme tests render the page and look
 * for token colours inside the bounds it reports.
 */
#include "ui/UiTestSupport.h"

#include "pages/AboutInfo.h"
#include "pages/InfoPane.h"
#include "support/TestPlatform.h"
#include "theme/QelLookAndFeel.h"
#include "theme/ThemeTokens.h"

#include "QelVersion.h"

#include <regex>

using qel::InfoPane;
using namespace qel::test;
using qel::token;

namespace
{

// Expected bounds, all in page coordinates. The link is given that way too, although it sits over
// the text rows.
struct AboutLayoutCase
{
    int width, height;
    juce::Rectangle<int> card, logo, title, rows, copyright, link;
};

TEST (InfoPaneLayout, CardLogoAndTextColumn)
{
    // The card is the page width less 32, at most 560, and 216 high, centred: (300 - 216) / 2 =
    // 42. The logo starts 14 px in and 54 px down, level with the title. The link begins 80 px
    // into the text column and 72 px below the top of the rows, and keeps its 110 px even where
    // the column is narrower or empty.
    const AboutLayoutCase cases[] = {
        // 400 wide: card 368 (inner 340), logo 180, text column 140 wide, 20 px after the logo.
        { 400, 300, { 16, 42, 368, 216 }, { 30, 96, 180, 127 }, { 230, 96, 140, 26 }, { 230, 126, 140, 96 }, { 230, 228, 140, 16 }, { 310, 198, 110, 24 } },
        // Wider than 592: the card stays 560, centred.
        { 800, 216, { 120, 0, 560, 216 }, { 134, 54, 180, 127 }, { 334, 54, 332, 26 }, { 334, 84, 332, 96 }, { 334, 186, 332, 16 }, { 414, 156, 110, 24 } },
        { 592, 400, { 16, 92, 560, 216 }, { 30, 146, 180, 127 }, { 230, 146, 332, 26 }, { 230, 176, 332, 96 }, { 230, 278, 332, 16 }, { 310, 248, 110, 24 } },
        // Narrower than the logo: the logo takes the whole inner width, the text column none.
        { 200, 216, { 16, 0, 168, 216 }, { 30, 54, 140, 127 }, { 170, 54, 0, 26 }, { 170, 84, 0, 96 }, { 170, 186, 0, 16 }, { 250, 156, 110, 24 } },
    };

    for (const auto& c : cases)
    {
        InfoPane pane;
        pane.setSize (c.width, c.height);
        const auto where = juce::String (c.width) + " x " + juce::String (c.height);
        EXPECT_EQ (pane.getCardBounds(), c.card) << where;
        EXPECT_EQ (pane.getLogoBounds(), c.logo) << where;
        EXPECT_EQ (pane.getTitleBounds(), c.title) << where;
        EXPECT_EQ (pane.getRowsBounds(), c.rows) << where;
        EXPECT_EQ (pane.getCopyrightBounds(), c.copyright) << where;
        EXPECT_EQ (pane.getLink().getBounds(), c.link) << where;
    }
}

TEST (InfoPaneLayout, TinyPagesDrawWithoutACard)
{
    ScopedTheme theme (defaultTheme());
    // 31 is less than the two 16 px margins together, so an unclamped card width would be -1; 40
    // leaves 8 px, less than the card's own padding. At width 0 there is no image to render, so
    // just the bounds are checked.
    for (const int width : { 0, 10, 31, 40 })
    {
        InfoPane pane;
        pane.setSize (width, 100);
        EXPECT_GE (pane.getCardBounds().getWidth(), 0);
        if (width > 0)
            render (pane, "about_tiny_" + juce::String (width));
    }
}

//==============================================================================
TEST (InfoPaneTexts, VersionFromTheProductVersion)
{
    InfoPane pane;
    // The literal makes a version change show up here, and the next line ties the text to the
    // product constant.
    EXPECT_EQ (pane.getVersionText(), "v1.0.0");
    EXPECT_EQ (pane.getVersionText(), juce::String ("v") + qel::productVersion);
}

TEST (InfoPaneTexts, BuildTextIsDateThenHoursAndMinutes)
{
    // The inputs have the form of the compiler's __DATE__ and __TIME__, which pad a one-digit day
    // with a space: "Nov  1 2026" must lose the double space. Seconds are cut, not rounded, so
    // 09:05:59 stays 09:05.
    const struct
    {
        const char* date;
        const char* time;
        const char* expected;
    } cases[] = {
        { "Nov 11 2026", "21:28:05", "Nov 11 2026 21:28" },
        { "Nov  1 2026", "09:05:59", "Nov 1 2026 09:05" },
        { "Jan  9 2027", "00:00:00", "Jan 9 2027 00:00" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (qel::formatBuildText (c.date, c.time), c.expected) << c.date;

    InfoPane pane;
    // The real build time differs from build to build, so the test checks its shape alone.
    // regex_match needs the whole text to fit, which rules out a leftover double space or seconds.
    const std::regex shape ("[A-Z][a-z]{2} [1-9][0-9]? [0-9]{4} [0-2][0-9]:[0-5][0-9]");
    EXPECT_TRUE (std::regex_match (pane.getBuildText().toStdString(), shape)) << pane.getBuildText();
}

TEST (InfoPaneTexts, PlaceholderAddressStaysUnderTheReservedDomain)
{
    // The .example ending is reserved and cannot belong to a real site. The dot in the check
    // matters: a name that merely ends in those letters would fail.
    const juce::URL address (qel::about::websiteAddress);
    EXPECT_TRUE (address.isWellFormed());
    EXPECT_EQ (address.getScheme(), "https");
    EXPECT_TRUE (address.getDomain().endsWith (".example")) << address.getDomain();

    InfoPane pane;
    EXPECT_EQ (pane.getLink().getButtonText(), qel::about::websiteText);
    EXPECT_EQ (pane.getLink().getTooltip(), "Open the QEL website");
}

//==============================================================================
TEST (InfoPaneLink, ClickOpensTheAddressThroughThePlatform)
{
    QEL_REQUIRE_DISPLAY();
    // Declared before the page and the window, so it is destroyed after them and is in place for
    // the whole click.
    qel::platform::ScopedTestPlatform platform;
    InfoPane pane;
    DesktopWindow window (pane, 640, 400);
    pane.setBounds (0, 0, 640, 400);

    auto& link = pane.getLink();
    window.click (link, link.getLocalBounds().getCentre().toFloat());
    // Lets queued messages run before the records are read.
    pump (30);

    ASSERT_EQ (platform.webAddresses.size(), 1u);
    EXPECT_EQ (platform.webAddresses[0], qel::about::websiteAddress);
    // The address must go out by the web route alone, not also as an opened file or a started
    // process.
    EXPECT_TRUE (platform.opened.empty());
    EXPECT_TRUE (platform.started.empty());
}

TEST (InfoPaneLink, ThemeChangeRestylesTheLinkInTheNewAccent)
{
    ScopedTheme theme (defaultTheme());
    InfoPane pane;
    pane.setSize (640, 400);
    // Taken before the switch, because token answers for the theme that is active at the time of
    // the call.
    const auto darkAccent = token ("accent.major");
    EXPECT_EQ (pane.getLink().findColour (juce::HyperlinkButton::textColourId), darkAccent);

    activateTheme (lightTheme());
    // The link holds its text colour as a component colour, so the new accent arrives through this
    // reset.
    qel::QelLookAndFeel::resetComponentColours (pane); // what the shell does on a theme change
    const auto lightAccent = token ("accent.major");
    // With equal accents the check below would pass even if the link had kept its old colour.
    ASSERT_NE (lightAccent, darkAccent);
    EXPECT_EQ (pane.getLink().findColour (juce::HyperlinkButton::textColourId), lightAccent);

    const auto image = render (pane, "about_link_light");
    const auto linkArea = pane.getLink().getBounds();
    EXPECT_FALSE (inkColumns (image, lightAccent, token ("surface.card"), linkArea).isEmpty());
}

//==============================================================================
class InfoPaneRender : public testing::TestWithParam<NamedTheme>
{};

TEST_P (InfoPaneRender, CardShadowLogoAndName)
{
    ScopedTheme theme (GetParam().make());
    InfoPane pane;
    pane.setSize (800, 400);
    const auto image = render (pane, juce::String ("about_page_") + GetParam().name);

    const auto card = pane.getCardBounds();
    const auto logo = pane.getLogoBounds();
    EXPECT_TRUE (pixelIs (image, 4, 4, token ("surface.window")));
    // The card spans 120 to 680, so x = 682 falls in the shadow at mid-height. Near the card's top
    // the same column is still page, as the shadow starts lower.
    EXPECT_TRUE (pixelIs (image, card.getRight() + 2, card.getCentreY(), token ("border.default")));
    EXPECT_TRUE (pixelIs (image, card.getRight() + 2, card.getY() + 2, token ("surface.window")));

    // The logo box keeps its paper colour in every theme; the logo crosses at its centre.
    const juce::Colour paper (0xfffdfbf4u);
    // Three pixels in clears the border, which is sampled on the box's left edge next.
    EXPECT_TRUE (pixelIs (image, logo.getX() + 3, logo.getY() + 3, paper));
    EXPECT_TRUE (pixelIs (image, logo.getX(), logo.getCentreY(), token ("border.default")));
    // Asks for a clear difference from the paper, not for a given colour, so it shows that
    // something is drawn there.
    EXPECT_GT (colourDistance (image.getPixelAt (logo.getCentreX(), logo.getCentreY()), paper), 150);

    // Each text must leave some pixels of its own colour within its bounds; the wording is not
    // read from the image.
    EXPECT_FALSE (inkColumns (image, token ("accent.major"), token ("surface.card"), pane.getTitleBounds()).isEmpty());
    EXPECT_FALSE (inkColumns (image, token ("text.primary"), token ("surface.card"), pane.getRowsBounds()).isEmpty());
    EXPECT_FALSE (inkColumns (image, token ("text.dim"), token ("surface.card"), pane.getCopyrightBounds()).isEmpty());

    pane.setSize (400, 300);
    render (pane, juce::String ("about_page_narrow_") + GetParam().name);
}

INSTANTIATE_TEST_SUITE_P (InfoPane, InfoPaneRender, testing::ValuesIn (testThemes),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace

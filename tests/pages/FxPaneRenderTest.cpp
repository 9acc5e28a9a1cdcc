#include "FxPaneTestSupport.h"

using namespace qel;
using namespace qel::test;

namespace
{
juce::File pagesOutputFolder()
{
    auto folder = juce::File (QEL_TEST_OUTPUT).getChildFile ("pages");
    folder.createDirectory();
    return folder;
}

// The page over the window colour, as the shell's scrolling page shows it; saved for review.
juce::Image renderPage (FxPane& page, const juce::String& name)
{
    juce::Image image (juce::Image::ARGB, page.getWidth(), page.getHeight(), true);
    {
        juce::Graphics g (image);
        g.fillAll (published().shellWindow);
        page.paintEntireComponent (g, false);
    }
    const auto file = pagesOutputFolder().getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    EXPECT_TRUE (out.openedOk()) << file.getFullPathName();
    juce::PNGImageFormat().writeImageToStream (image, out);
    return image;
}

// Where a card's hard shadow shows: past its right edge, clear of its outline.
juce::Point<int> shadowPoint (const FxPane& page, const juce::Component& card)
{
    const auto r = card.getBounds() + page.rack.getPosition();
    return { r.getRight() + 3, r.getCentreY() };
}

//==============================================================================
class FxPaneRender : public FxPaneTest,
                     public testing::WithParamInterface<NamedTheme>
{
};

TEST_P (FxPaneRender, ThePageAt1100WithItsStartingRackAndWithEveryEffect)
{
    ScopedTheme theme (GetParam().make());
    auto& f = makeFx (1100);
    const auto& colours = published();

    auto image = renderPage (f, juce::String ("fx_page_1100_") + GetParam().name);
    for (const juce::Component* card : { (juce::Component*) &f.chorusCard, (juce::Component*) &f.analogDelayCard, (juce::Component*) &f.reverbCard })
    {
        const auto p = shadowPoint (f, *card);
        EXPECT_TRUE (pixelIs (image, p.x, p.y, colours.shellBorder, 4)) << "a shadow at the right of " << card->getX();
    }
    const auto strip = f.rack.computeLayout (f.rack.getWidth(), f.rack.getChain()).strip + f.rack.getPosition();
    EXPECT_TRUE (pixelIs (image, strip.getRight() + 3, strip.getCentreY(), colours.shellBorder, 4)) << "the strip's shadow";
    EXPECT_TRUE (pixelIs (image, 8, 300, colours.shellWindow, 2)) << "the page's left margin";
    EXPECT_TRUE (pixelIs (image, f.getWidth() - 2, 300, colours.shellWindow, 2)) << "room at the right past the shadow";

    currentSound().fx_rack = { 0, 1, 2, 3 };
    f.refreshCards();
    f.setSize (1100, f.getContentHeight (1100));
    image = renderPage (f, juce::String ("fx_page_1100_all_") + GetParam().name);
    EXPECT_TRUE (f.digitalDelayCard.isVisible());
    const auto p = shadowPoint (f, f.digitalDelayCard);
    EXPECT_TRUE (pixelIs (image, p.x, p.y, colours.shellBorder, 4));
}

INSTANTIATE_TEST_SUITE_P (Themes, FxPaneRender, testing::ValuesIn (testThemes),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
using FxPaneTiles = FxPaneTest;

// The tiles' pictures ask for their legacy colour each time they paint, so a new theme shows
// without the page doing anything.
TEST_F (FxPaneTiles, EachTilePaintsInTheCurrentColourOfItsEffect)
{
    ScopedTheme theme (defaultTheme());
    auto& f = makeFx (1100);
    currentSound().fx_rack = {}; // tiles of inactive effects draw at full strength
    f.refreshCards();

    auto set = deriveLegacyColourSet (ThemeTokens::getInstance().getWorkingTheme());
    const struct
    {
        int id;
        int field;
        juce::Colour colour;
    } cases[] = {
        { FxPane::reverbId, LegacyField::shellReverbCurve, juce::Colour (0xffd02090u) },
        { FxPane::digitalDelayId, LegacyField::shellDelayCurve, juce::Colour (0xff20d040u) },
        { FxPane::analogDelayId, LegacyField::shellAnalogDelayCurve, juce::Colour (0xffe0e020u) },
        { FxPane::chorusId, LegacyField::shellChorusCurve, juce::Colour (0xff2040f0u) },
    };
    for (const auto& c : cases)
        set[c.field] = c.colour;
    publishColourGlobals (set);

    const auto image = renderPage (f, "fx_page_tiles_recoloured");
    for (const auto& c : cases)
    {
        // The picture sits 10 px into the tile (itself inset by 1), 40 px wide and 26 high:
        // the reverb's curve is stroked along its top near the left, the digital delay's
        // second bar and the other effects' waves cross the middle.
        const auto tile = f.rack.getTileBounds (c.id) + f.rack.getPosition();
        const auto picture = juce::Rectangle<int> (tile.getX() + 11, tile.getY() + 11, 40, 26);
        bool found = false;
        for (int y = picture.getY(); y < picture.getBottom() && ! found; ++y)
            for (int x = picture.getX(); x < picture.getRight() && ! found; ++x)
                found = pixelIs (image, x, y, c.colour, 10);
        EXPECT_TRUE (found) << "tile " << c.id << " shows " << argb (c.colour);
    }
}
} // namespace

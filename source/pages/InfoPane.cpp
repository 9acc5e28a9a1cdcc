/*
 * Draws a single centred card and places one live child, the link, on top of it. layoutRows turns
 * the component's size into the stored rectangles, and paint reads those without computing
 * positions of its own, so the layout must be current before painting. The link keeps its own copy
 * of colour and font, which styleLink sets again when the look changes. The logo is rescaled on
 * demand and kept between paints.
 */
#include "pages/InfoPane.h"

#include "pages/AboutInfo.h"
#include "platform/Platform.h"
#include "theme/ProfileScope.h"
#include "theme/ThemeFonts.h"
#include "theme/ThemeTokens.h"
#include "ui/CardDrawing.h"

#include "QelPagesData.h"
#include "QelVersion.h"

#include <cmath>

namespace qel
{
namespace
{
constexpr double logoAspect = 1.4200386;
constexpr int cardHeight = 216;
const juce::Colour logoBackground { 0xfffdfbf4u }; // warm paper; the logo is drawn for it, whatever the theme
} // namespace

// The compiler pads a one-digit day with a second space, hence the replace; the first five
// characters of the time drop the seconds.
juce::String formatBuildText (const char* date, const char* time)
{
    return juce::String (date).replace ("  ", " ") + " " + juce::String (time).substring (0, 5);
}

//==============================================================================
InfoPane::WebLink::WebLink() : juce::HyperlinkButton (about::websiteText, juce::URL (about::websiteAddress))
{
    setTooltip ("Open the QEL website");
}

void InfoPane::WebLink::clicked()
{
    // Passing false leaves GET parameters out of the address that is opened.
    platform::openWebAddress (getURL().toString (false));
}

//==============================================================================
InfoPane::InfoPane()
    : versionText (juce::String ("v") + productVersion),
      buildText (formatBuildText (__DATE__, __TIME__)),
      logo (juce::ImageCache::getFromMemory (QelPagesData::qel_infinity_logo_png,
                                             QelPagesData::qel_infinity_logo_pngSize))
{
    styleLink();
    addAndMakeVisible (link);
    layoutRows();
}

InfoPane::~InfoPane() = default;

void InfoPane::styleLink()
{
    link.setColour (juce::HyperlinkButton::textColourId, token ("accent.major"));
    link.setFont (getAppFont (12.0f), false, juce::Justification::centredLeft);
}

// paint looks its colours up afresh, but the link holds the values it was given, so without
// styleLink it would keep the previous theme's colour.
void InfoPane::lookAndFeelChanged()
{
    styleLink();
    layoutRows();
    repaint();
}

void InfoPane::resized()
{
    layoutRows();
}

void InfoPane::layoutRows()
{
    QEL_PROFILE_SCOPE ("InfoPane::layoutRows");

    const int w = getWidth(), h = getHeight();
    const int cardWidth = juce::jmin (w - 32, 560);
    card = { (w - cardWidth) / 2, (h - cardHeight) / 2, juce::jmax (cardWidth, 0), cardHeight };

    // Width goes to the logo first, then the gap, then the text. A 560 card has 532 inside: 180,
    // 20 and 332. With 150 inside, the logo takes all of it and the text width is 0, never
    // negative.
    const int inner = juce::jmax (cardWidth - 28, 0);
    const int logoWidth = juce::jmin (inner, 180);
    logoBox = { card.getX() + 14, card.getY() + 54, logoWidth, 127 };

    const int gap = juce::jmin (inner - logoWidth, 20);
    const int textX = card.getX() + 14 + logoWidth + gap;
    const int textWidth = inner - logoWidth - gap;

    title = { textX, card.getY() + 54, textWidth, 26 };
    // Four rows of 24 make the 96. The link's offsets repeat this grid: 156 is 84 plus three rows,
    // and 80 is the label column in paint, so change them together.
    rows = { textX, card.getY() + 84, textWidth, 96 };
    copyright = { textX, card.getY() + 186, textWidth, 16 };
    link.setBounds (textX + 80, card.getY() + 156, 110, 24);
}

void InfoPane::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("InfoPane::paint");

    g.fillAll (token ("surface.window"));

    ui::drawCardShadow (g, card, token ("border.default"));

    ui::drawCardBackground (g, card.toFloat());
    ui::drawCardTitle (g, "About",
                       juce::Rectangle<int> (card.getX() + 14, card.getY() + 14, juce::jmax (card.getWidth() - 28, 0), 30)
                           .toFloat());

    g.setColour (logoBackground);
    g.fillRect (logoBox);
    g.setColour (token ("border.default"));
    g.drawRect (logoBox, 1);

    const int logoWidth = logoBox.getWidth() - 8;
    if (logoWidth > 0 && logo.isValid())
    {
        // The high-quality rescale runs again only when the width differs from the cached one. A
        // 180 box leaves 172 for the image, and 172 / 1.4200386 rounds to a height of 121.
        if (! scaledLogo.isValid() || scaledLogoWidth != logoWidth)
        {
            scaledLogo = logo.rescaled (logoWidth, juce::jmax (1, (int) std::lround (logoWidth / logoAspect)),
                                        juce::Graphics::highResamplingQuality);
            scaledLogoWidth = logoWidth;
        }

        g.drawImageWithin (scaledLogo, logoBox.getX() + 4, logoBox.getY() + 4, logoWidth, logoBox.getHeight() - 8,
                           juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
    }

    g.setColour (token ("accent.major"));
    g.setFont (getAppFont (16.0f).boldened());
    g.drawText (productName, title, juce::Justification::centredLeft, true);

    // The fourth value stays empty because the link component covers that place.
    const juce::String values[] = { versionText, buildText, about::makerTown, {} };
    const int labelWidth = juce::jmin (rows.getWidth(), 80);
    const auto labelFont = getAppFont (12.0f).boldened();
    const auto valueFont = getAppFont (12.0f);

    g.setColour (token ("text.primary"));
    // A copy is cut up row by row, leaving the stored rectangle whole for the next paint.
    auto remaining = rows;
    for (int i = 0; i < 4; ++i)
    {
        auto row = remaining.removeFromTop (24);
        g.setFont (labelFont);
        g.drawText (about::rowLabels[i], row.removeFromLeft (labelWidth), juce::Justification::centredLeft, true);
        g.setFont (valueFont);
        g.drawText (values[i], row, juce::Justification::centredLeft, true);
    }

    g.setColour (token ("text.dim"));
    g.setFont (getAppFont (11.0f));
    // The line is decoded as UTF-8 because a plain char pointer given to juce::String is expected
    // to be ASCII.
    g.drawText (juce::String::fromUTF8 (about::copyrightLine), copyright, juce::Justification::centredLeft, true);
}
} // namespace qel

/*
 * Hosts two cards, passes their callbacks on to its own, and divides its width between them.
 * Control runs upward through the lambdas set in the constructor, while painting adds just the
 * background and the shadows around the cards. The layout is recomputed from the current size and
 * the cards' preferred heights.
 */
#include "pages/HumanizePane.h"

#include "theme/ProfileScope.h"
#include "theme/ThemeTokens.h"
#include "ui/CardDrawing.h"

namespace qel
{
HumanizePane::HumanizePane()
{
    addAndMakeVisible (velocityCard);
    addAndMakeVisible (strumCard);

    // The page's hook is tested when the card fires, not here, so the owner may set or replace it
    // after construction.
    velocityCard.onVelocityEnabled = [this] (bool enabled) {
        if (onVelocityEnabled)
            onVelocityEnabled (enabled);
    };
    velocityCard.onVelocityRange = [this] (int centre, int range) {
        if (onVelocityRange)
            onVelocityRange (centre, range);
    };
    velocityCard.onBassVelocity = [this] (std::optional<int> velocity) {
        if (onBassVelocity)
            onBassVelocity (velocity);
    };
    // The velocity shape stays with the card: nothing outside it keeps the shape between runs.

    strumCard.onStrumSettings = [this] (const StrumSettings& settings) {
        if (onStrumSettings)
            onStrumSettings (settings);
    };

    setSize (600, 800);
}

HumanizePane::~HumanizePane() = default;

void HumanizePane::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("HumanizePane::paint");

    const auto& tokens = ThemeTokens::getInstance();
    g.fillAll (tokens.getColour ("surface.window"));

    ui::drawChildCardShadows (g, *this, tokens.getColour ("border.default"));
}

void HumanizePane::resized()
{
    QEL_PROFILE_SCOPE ("HumanizePane::resized");

    const int usable = juce::jmax (getWidth() - 32, 0);
    const int cardHeight = juce::jmin (juce::jmax (juce::jmax (getHeight(), 0) - 16, 0),
                                       juce::jmax (velocityCard.getPreferredHeight(), strumCard.getPreferredHeight()));

    // The gap of 16 is taken off before the split: a page 600 wide has 568 usable, giving (1136 -
    // 32) / 5 = 220, then 16, then 332.
    const int velocityWidth = juce::jmin (usable, (2 * usable - 32) / 5);
    const int gap = juce::jmin (usable - velocityWidth, 16);

    velocityCard.setBounds (16, 0, velocityWidth, cardHeight);
    strumCard.setBounds (16 + velocityWidth + gap, 0, usable - velocityWidth - gap, cardHeight);
}
} // namespace qel

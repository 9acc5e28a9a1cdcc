/*
 * Lays out one segmented control and two switches on a card and passes their clicks to the owner
 * through optional hooks. The constructor connects them once, and its closing setSize runs the
 * first layout. The layout chooses between one row and two with switchesFitSideBySide, so an owner
 * asking about a width gets the answer resized will act on.
 */
#include "pages/PlayCard.h"

#include "theme/ProfileScope.h"
#include "ui/CardDrawing.h"

namespace qel
{
namespace
{
constexpr int switchGap = 24;
} // namespace

PlayCard::PlayCard()
{
    modeControl.setCompact (true);
    rootBassSwitch.setTooltip ("Add a root bass note below the chord");
    limitVoicesSwitch.setTooltip ("Cap how many voices play at once");

    rootBassSwitch.onClick = [this] {
        if (onRootBassChanged)
            onRootBassChanged (rootBassSwitch.getToggleState());
    };
    limitVoicesSwitch.onClick = [this] {
        if (onLimitVoicesChanged)
            onLimitVoicesChanged (limitVoicesSwitch.getToggleState());
    };
    modeControl.onChange = [this] (int index) {
        // Segments count from 0 and modes from 1: Hold, at index 1, is reported as 2.
        if (onTriggerModeChanged)
            onTriggerModeChanged (index + 1);
    };

    // The shell keeps the keyboard focus for its key bindings.
    for (juce::Component* c : { static_cast<juce::Component*> (&modeControl), static_cast<juce::Component*> (&rootBassSwitch),
                                static_cast<juce::Component*> (&limitVoicesSwitch) })
    {
        c->setWantsKeyboardFocus (false);
        c->setMouseClickGrabsKeyboardFocus (false);
        addAndMakeVisible (c);
    }

    setSize (240, 92);
}

bool PlayCard::switchesFitSideBySide (int cardWidth) const
{
    return juce::jmax (cardWidth - 28, 0) >= rootBassSwitch.getPreferredWidth() + limitVoicesSwitch.getPreferredWidth() + switchGap;
}

void PlayCard::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("PlayCard::paint");

    ui::drawCardBackground (g, getLocalBounds().toFloat());
    ui::drawCardTitle (g, "Play",
                       { 14.0f, 14.0f, (float) juce::jmax (getWidth() - 28, 0),
                         (float) juce::jmin (juce::jmax (getHeight() - 28, 0), 30) });
}

void PlayCard::resized()
{
    QEL_PROFILE_SCOPE ("PlayCard::resized");

    const int ix = 14, iy = 14;
    const int iw = juce::jmax (getWidth() - 28, 0);
    const int ih = juce::jmax (getHeight() - 28, 0);

    // Right-aligned in the title row; wider than the card, it overhangs both sides equally.
    const int p = modeControl.getPreferredWidth();
    // At card width 240, iw is 212: a control 100 wide starts at x 126, one 250 wide at 14 - 19 =
    // -5.
    const int modeX = p <= iw ? ix + iw - p : ix + (iw - p) / 2;
    modeControl.setBounds (modeX, iy + (juce::jmin (ih, 30) - 26) / 2, p, 26);

    const int rootWidth = juce::jmin (iw, rootBassSwitch.getPreferredWidth());
    const int rowY = iy + juce::jmin (ih, 40);
    rootBassSwitch.setBounds (ix, rowY, rootWidth, 24);

    const int limitPreferred = limitVoicesSwitch.getPreferredWidth();
    if (! switchesFitSideBySide (getWidth()))
    {
        // Stacked, this switch ends 14 + 40 + 34 + 24 = 112 pixels down, so a narrow card needs
        // more height than the constructor's 92.
        limitVoicesSwitch.setBounds (ix, rowY + 34, juce::jmin (iw, limitPreferred), 24);
    }
    else
    {
        // The fit test has passed here, so the gap is the full 24 and neither switch is cut.
        const int x = rootBassSwitch.getRight() + juce::jmin (iw - rootWidth, switchGap);
        limitVoicesSwitch.setBounds (x, rowY, juce::jmin (ix + iw - x, limitPreferred), 24);
    }
}
} // namespace qel

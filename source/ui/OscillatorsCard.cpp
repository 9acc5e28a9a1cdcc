/*
 * Lays out and paints the oscillators card and funnels every control change into the one onChange
 * callback. A change in osc1 takes a detour through osc1Changed, which copies its wave settings to
 * osc2's ghost before reporting; the other controls report directly. resized and
 * getPreferredHeight use the same break point, gaps and row test, so a size changed in one must be
 * changed in the other as well.
 */
#include "ui/OscillatorsCard.h"

#include "theme/ProfileScope.h"
#include "theme/ThemeFonts.h"
#include "ui/CardDrawing.h"

#include <cmath>

namespace qel::ui
{

namespace
{
const juce::String title ("Oscillators");

} // namespace

OscillatorsCard::OscillatorsCard()
{
    legatoSwitch.setKeyHint ("B");
    // Both switches start on, set without notification so that the starting state does not count
    // as a change.
    legatoSwitch.setToggleState (true, juce::dontSendNotification);
    limitVoicesSwitch.setToggleState (true, juce::dontSendNotification);
    triggerMode.setCompact (true);

    osc1.onChange = [this] { osc1Changed(); };
    osc2.onChange = [this] { changed(); };
    legatoSwitch.onClick = [this] { changed(); };
    limitVoicesSwitch.onClick = [this] { changed(); };
    triggerMode.onChange = [this] (int) { changed(); };

    addAndMakeVisible (osc1);
    addAndMakeVisible (osc2);
    addAndMakeVisible (legatoSwitch);
    addAndMakeVisible (limitVoicesSwitch);
    addAndMakeVisible (triggerMode);

    // setSize runs resized at once, and resized skips play controls that are not visible. It
    // therefore has to follow the addAndMakeVisible calls.
    setSize (642, 348);

    // Osc 2's preview shows oscillator 1 from the start.
    osc1Changed();
}

void OscillatorsCard::osc1Changed()
{
    // The level knob counts in percent, so 80 becomes 0.8. The octave knob's value is rounded to
    // the nearest whole octave.
    osc2.setGhostWave (osc1.picker.getSelected(), (float) osc1.shapeKnob.getValue(), (float) (osc1.levelKnob.getValue() / 100.0),
                       (int) std::lround (osc1.octaveKnob.getValue()));
    changed();
}

void OscillatorsCard::changed()
{
    // Still empty when the constructor's own osc1Changed call arrives here, as no owner has had a
    // chance to set it.
    if (onChange)
        onChange();
}

void OscillatorsCard::setHeaderShown (bool shouldShow)
{
    if (shouldShow == headerShown)
        return;

    headerShown = shouldShow;

    if (! headerShown)
        for (juce::Component* c : std::initializer_list<juce::Component*> { &legatoSwitch, &limitVoicesSwitch, &triggerMode })
            c->setVisible (false);

    resized();
    repaint();
}

float OscillatorsCard::getTitleWidth()
{
    return measureTextWidth (getCardTitleFont(), title);
}

// Adds up the visible play controls with 14 px between neighbours. Widths of 80, 120 and 110 give
// 338; with the first one hidden, 244, without a leading gap.
int OscillatorsCard::getPlayRowWidth() const
{
    int width = 0;
    bool any = false;

    for (const juce::Component* c : std::initializer_list<const juce::Component*> { &legatoSwitch, &limitVoicesSwitch })
    {
        if (! c->isVisible())
            continue;
        width += (any ? 14 : 0) + static_cast<const SwitchToggle*> (c)->getPreferredWidth();
        any = true;
    }

    if (triggerMode.isVisible())
        width += (any ? 14 : 0) + triggerMode.getPreferredWidth();

    return width;
}

int OscillatorsCard::getPreferredHeight (int width) const
{
    // Stacked panels need 280 + 14 + 280 = 574 px, side by side just 280.
    const int panels = width < 560 ? 574 : 280;

    if (! headerShown)
        return panels + 28;

    // The same comparison as in resized. One row costs 28 px of margins, 30 of header and 10 of
    // gap, which is 68; a second row adds 4 + 30, which is 102.
    const bool twoRows = (float) (width - 28) < (float) getPlayRowWidth() + getTitleWidth() + 16.0f;
    return (twoRows ? 102 : 68) + panels;
}

void OscillatorsCard::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("OscillatorsCard::paint");

    drawCardBackground (g, getLocalBounds().toFloat());

    if (headerShown)
        drawCardTitle (g, title,
                       juce::Rectangle<int> (14, 14, juce::jmax (getWidth() - 28, 0), juce::jmin (juce::jmax (0, getHeight() - 28), 30))
                           .toFloat());
}

void OscillatorsCard::resized()
{
    QEL_PROFILE_SCOPE ("OscillatorsCard::resized");

    const int iw = juce::jmax (getWidth() - 28, 0);
    const int ih = juce::jmax (getHeight() - 28, 0);
    const int ix = 14;
    int y = 14;
    // Each piece below is taken from rest with jmin, so a card that is too short gets shrunken or
    // empty pieces, not negative heights.
    int rest = ih;

    if (headerShown)
    {
        const int tr = juce::jmin (ih, 30);
        y += tr;
        rest -= tr;

        const int rowWidth = getPlayRowWidth();
        int rowX = 0, rowY = 0, rowHeight = 0;

        // Too narrow for title and controls together: the controls move to a left-aligned row of
        // their own. Otherwise they share the title's row, flush right.
        if ((float) iw < getTitleWidth() + (float) rowWidth + 16.0f)
        {
            const int gap = juce::jmin (rest, 4);
            y += gap;
            rest -= gap;
            rowHeight = juce::jmin (rest, 30);
            rowX = ix;
            rowY = y;
            y += rowHeight;
            rest -= rowHeight;
        }
        else
        {
            rowHeight = tr;
            rowX = ix + iw - rowWidth;
            rowY = 14;
        }

        int x = rowX;
        for (juce::Component* c : std::initializer_list<juce::Component*> { &legatoSwitch, &limitVoicesSwitch, &triggerMode })
        {
            if (! c->isVisible())
                continue;

            const bool isTrigger = c == &triggerMode;
            const int w = isTrigger ? triggerMode.getPreferredWidth() : static_cast<SwitchToggle*> (c)->getPreferredWidth();
            const int h = isTrigger ? 26 : 24;
            c->setBounds (x, rowY + (rowHeight - h) / 2, w, h);
            x += w + 14;
        }

        const int gap = juce::jmin (rest, 10);
        y += gap;
        rest -= gap;
    }

    const juce::Rectangle<int> panels (ix, y, iw, juce::jmax (rest, 0));

    if (getWidth() >= 560)
    {
        // At a card width of 642 the panels share 614 px: 300 each with 14 between. An odd pixel
        // goes to osc2.
        const int w1 = (panels.getWidth() - 14) / 2;
        osc1.setBounds (panels.withWidth (w1));
        osc2.setBounds (panels.withTrimmedLeft (w1 + 14));
    }
    else
    {
        // When height is short, osc2 shrinks first: 300 px leave 280 for osc1, a 14 px gap and 6
        // for osc2.
        const int h1 = juce::jmin (panels.getHeight(), 280);
        osc1.setBounds (panels.withHeight (h1));
        const int gap = juce::jmin (panels.getHeight() - h1, 14);
        osc2.setBounds (panels.getX(), panels.getY() + h1 + gap, panels.getWidth(),
                        juce::jmin (280, panels.getHeight() - h1 - gap));
    }
}

} // namespace qel::ui

/*
 * Gives a JUCE combo box a flat look for its closed box and its popup list. The box owns the look
 * and installs it on itself; JUCE then calls the look to place the text label, paint the box and
 * its text, and draw each row of the popup. Colours are fetched anew on each draw, and one font
 * serves the box and the list. The arrow strip at the right edge and the label's width depend on
 * each other, so they must be changed together.
 */
#include "ui/SelectBox.h"

#include "theme/LegacyColourSet.h"
#include "theme/ThemeFonts.h"
#include "theme/ThemeTokens.h"

namespace qel::ui
{

namespace
{
// Width of the strip at the right edge that holds the arrow.
constexpr int arrowStrip = 26;

juce::Font boxFont()
{
    return getAppFont (13.0f).boldened();
}

juce::Rectangle<int> narrowedBy4 (juce::Rectangle<int> r)
{
    return r.withTrimmedLeft (4).withTrimmedRight (4);
}
} // namespace

SelectBox::SelectBox() : juce::ComboBox (juce::String()), look (std::make_unique<Look>())
{
    setLookAndFeel (look.get());
}

SelectBox::~SelectBox()
{
    // The look is destroyed before the base class, which must not keep a pointer to it.
    setLookAndFeel (nullptr);
}

void SelectBox::Look::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int,
                                    juce::ComboBox& box)
{
    const auto& colours = published();
    const bool enabled = box.isEnabled();
    const auto bounds = juce::Rectangle<int> (0, 0, width, height).toFloat();

    // The label covers much of the box, so the hover test includes child components; otherwise the
    // highlight would vanish over the text.
    if (! enabled)
        g.setColour (colours.chordCellFill);
    else
        g.setColour (box.isMouseOver (true) || isButtonDown ? colours.shellElevated : colours.shellControlInactive);
    g.fillRect (bounds);

    const auto border = enabled ? colours.shellControlBorder : colours.chordCellOutline;
    g.setColour (border);
    g.fillRect (juce::Rectangle<float> ((float) (width - arrowStrip), 0.0f, 2.0f, (float) height));

    // 13 is half the arrow strip, which centres the arrow in it. In a box 100 wide the strip
    // starts at 74 and the arrow's tip is at x = 87.
    const float cx = (float) width - 13.0f, cy = (float) height / 2.0f;
    juce::Path arrow;
    arrow.startNewSubPath (cx - 4.0f, cy - 2.0f);
    arrow.lineTo (cx, cy + 2.0f);
    arrow.lineTo (cx + 4.0f, cy - 2.0f);
    g.setColour (enabled ? colours.shellText : colours.shellTextDim);
    g.strokePath (arrow, juce::PathStrokeType (2.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::square));

    // Focus held by a child, such as the label, counts as well.
    if (enabled && box.hasKeyboardFocus (true))
        g.setColour (colours.shellAccent);
    else
        g.setColour (border);
    g.drawRect (bounds, 2.0f);
}

juce::Font SelectBox::Look::getComboBoxFont (juce::ComboBox&)
{
    return boxFont();
}

juce::Font SelectBox::Look::getPopupMenuFont()
{
    return boxFont();
}

void SelectBox::Look::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Ends 2 pixels before the arrow strip: in a box 120 wide the label spans 4 to 92 and the
    // strip's line starts at 94. The 1 pixel left free above and below adds up to the 2 taken off
    // the height.
    label.setBounds (4, 1, box.getWidth() - 32, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
    label.setJustificationType (juce::Justification::centredLeft);
}

void SelectBox::Look::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto& colours = published();
    g.setColour (label.isEnabled() ? colours.shellText : colours.shellTextDim);
    g.setFont (boxFont());
    // The trim is on top of the label's own offset of 4, so the text starts 8 pixels from the
    // box's edge. Text that is too long ends in an ellipsis.
    g.drawText (label.getText(), narrowedBy4 (label.getLocalBounds()), juce::Justification::centredLeft, true);
}

void SelectBox::Look::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    g.setColour (published().shellTextDim);
    g.setFont (boxFont());
    // This draws in the box's coordinates, not the label's, so it takes the label's bounds within
    // the box. The hint then starts at the same x as a chosen text would.
    g.drawText (box.getTextWhenNothingSelected(), narrowedBy4 (label.getBounds()), juce::Justification::centredLeft, true);
}

void SelectBox::Look::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto& colours = published();
    const juce::Rectangle<float> bounds (0.0f, 0.0f, (float) width, (float) height);
    g.setColour (colours.shellControlInactive);
    g.fillRect (bounds);
    g.setColour (colours.shellControlBorder);
    g.drawRect (bounds, 2.0f);
}

void SelectBox::Look::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                         bool isActive, bool isHighlighted, bool isTicked, bool, const juce::String& text,
                                         const juce::String&, const juce::Drawable*, const juce::Colour*)
{
    const auto& colours = published();

    if (isSeparator)
    {
        const auto line = juce::Rectangle<float> ((float) area.getX() + 6.0f, area.toFloat().getCentreY() - 0.5f,
                                                  juce::jmax (0.0f, (float) area.getWidth() - 12.0f), 1.0f);
        g.setColour (colours.shellControlBorder.withAlpha (0.4f));
        g.fillRect (line);
        return;
    }

    // The tick decides the fill before the highlight does, so the current choice looks the same
    // under the mouse. An inactive row gets no highlight, but keeps its fill if ticked.
    if (isTicked || (isHighlighted && isActive))
    {
        g.setColour (isTicked ? colours.shellControlActive : colours.shellElevated);
        g.fillRect (area.withTrimmedLeft (2).withTrimmedRight (2));
    }

    // Inactive is tested first, so a row that is both ticked and inactive still gets dim text.
    if (! isActive)
        g.setColour (colours.shellTextDim);
    else if (isTicked)
        g.setColour (ThemeTokens::getInstance().getColour ("text.onActive"));
    else
        g.setColour (colours.shellText);

    g.setFont (boxFont());
    // 12 pixels stay free on each side, so a row 100 wide leaves 76 for the text.
    g.drawText (text, juce::Rectangle<int> (area.getX() + 12, area.getY(), juce::jmax (area.getWidth() - 24, 0), area.getHeight()),
                juce::Justification::centredLeft, true);
}

} // namespace qel::ui

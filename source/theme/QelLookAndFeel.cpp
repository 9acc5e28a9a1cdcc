/*
 * Draws the toolkit's standard controls in the colours of the published theme and keeps one such
 * look installed as the application default. Colours travel two ways: applyThemeColours copies
 * them into the look's table, which components query by id, while most draw methods read
 * published() afresh at each paint. A colour set on a single component usually overrides both.
 * After a theme change the table has to be refilled first and resetComponentColours run on the
 * component tree next, so that stored copies are dropped and rebuilt from the new values.
 */
#include "theme/QelLookAndFeel.h"

#include "theme/AccidentalText.h"
#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "theme/Theme.h"
#include "theme/ThemeFonts.h"
#include "theme/ThemeTokens.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qel
{
namespace
{
const juce::Colour white (0xffffffffu);
const juce::Colour transparentBlack (0x00000000u);
const juce::Colour transparentWhite (0x00ffffffu);

// Non-owning pointers in order of construction, filled by the constructor and emptied by the
// destructor. Being a local static, the list exists by the time the first look needs it. It has no
// lock, so looks must be created and destroyed on one thread.
std::vector<QelLookAndFeel*>& liveLooks()
{
    static std::vector<QelLookAndFeel*> looks;
    return looks;
}

// Null hands the default back to the toolkit's own look.
void makeDefaultLook (juce::LookAndFeel* look)
{
    juce::LookAndFeel::setDefaultLookAndFeel (look);
    // Faces cached under the old default may be the system's, not the embedded ones.
    juce::Typeface::clearTypefaceCache();
}

// A stroke is centred on its path, so a 1 px line on the bare edge would straddle two pixel rows.
// Moved in by half a pixel, a 100 px box has its path from 0.5 to 99.5 and the stroke covers 0 to
// 100. Sizes below 1 px become 0 instead of negative.
juce::Rectangle<float> outlineBounds (juce::Rectangle<float> bounds)
{
    return { bounds.getX() + 0.5f, bounds.getY() + 0.5f, std::max (0.0f, bounds.getWidth() - 1.0f),
             std::max (0.0f, bounds.getHeight() - 1.0f) };
}

// The match is exact and case-sensitive, so "sine" is ordinary text. A text accepted here is drawn
// as a curve by waveIconPath, which compares the same spellings.
bool isWaveName (const juce::String& text)
{
    static const juce::StringArray names { "Triangle", "Sine", "Sawtooth", "Square" };
    return names.contains (text, false);
}

// Multiplies the existing alpha, so a colour that is already translucent gets fainter still: 200
// becomes 100.
juce::Colour halfAlpha (juce::Colour colour) { return colour.withMultipliedAlpha (0.5f); }

// Every text the dialogs draw reads at least this well against its background.
constexpr float readableRatio = 4.5f;

// The preferred colour when it reads on the background, else black or white, whichever reads
// better (one of them always reaches 4.5:1).
juce::Colour readableOn (juce::Colour background, juce::Colour preferred)
{
    if (contrastRatio (preferred, background) >= readableRatio)
        return preferred;
    const juce::Colour black (0xff000000u);
    return contrastRatio (black, background) >= contrastRatio (white, background) ? black : white;
}
} // namespace

TextFieldColours textFieldColoursOver (juce::Colour fill) { return textFieldColoursOver (fill, published().shellAccent); }

TextFieldColours textFieldColoursOver (juce::Colour fill, juce::Colour highlight)
{
    TextFieldColours c;
    c.text = readableOn (fill, published().shellText);
    c.caret = c.text;

    // The toolkit draws the selection of a field without the focus at half strength: its text
    // has to read on both. First the highlight as given with a text that reads on both; else
    // the highlight is moved away from the field's text until that text reads on both.
    const auto worst = [fill] (juce::Colour text, juce::Colour selection) {
        // The selection may be translucent, so contrast is measured against what results when it
        // lies over the fill. The lower of the two ratios counts, as one text colour serves both
        // strengths.
        return std::min (contrastRatio (text, fill.overlaidWith (selection)),
                         contrastRatio (text, fill.overlaidWith (halfAlpha (selection))));
    };
    const juce::Colour black (0xff000000u);
    // The order is the preference: the theme's text for accents, then the field's own text, then
    // black and white. The first that reaches the ratio is taken, even if a later one would
    // contrast more.
    for (const auto text : { ThemeTokens::getInstance().getColour ("text.onAccent"), c.text, black, white })
        if (worst (text, highlight) >= readableRatio)
        {
            c.highlight = highlight;
            c.highlightedText = text;
            return c;
        }

    // Light text on a dark fill sends the highlight towards black, dark text on a light fill
    // towards white, so that the distance to the text grows.
    const auto away = relativeLuminance (c.text) > relativeLuminance (fill) ? black : white;
    c.highlightedText = c.text;
    for (int step = 1; step <= 20; ++step)
    {
        // The target takes the highlight's own alpha, so the mix changes its colour but not its
        // strength. Steps are 5 % each and stop at the first that reads, which keeps the highlight
        // as near the given one as possible. If none reads, the last step stays.
        c.highlight = highlight.interpolatedWith (away.withAlpha (highlight.getFloatAlpha()), (float) step / 20.0f);
        if (worst (c.text, c.highlight) >= readableRatio)
            break;
    }
    return c;
}

QelLookAndFeel::QelLookAndFeel()
{
    // The table is filled before the look can become the default, so components that query it find
    // theme colours.
    applyThemeColours();

    auto& looks = liveLooks();
    looks.push_back (this);
    // A second look doesn't displace a first one that is already the default; it waits in the list
    // and may take over when that one is destroyed.
    if (dynamic_cast<QelLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()) == nullptr)
        makeDefaultLook (this);
}

QelLookAndFeel::~QelLookAndFeel()
{
    auto& looks = liveLooks();
    // The look leaves the list before a successor is picked, or back() could return the object
    // being destroyed. The most recently built survivor takes over, and with none left the
    // toolkit's own look does.
    looks.erase (std::remove (looks.begin(), looks.end(), this), looks.end());
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
        makeDefaultLook (looks.empty() ? nullptr : looks.back());
}

// An embedded face wins over an installed font; the base class handles fonts for which none is
// found.
juce::Typeface::Ptr QelLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    if (auto face = findEmbeddedTypefaceFor (font))
        return face;
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

// setColour stores copies, so findColour keeps returning the old theme until this runs again. The
// field colours are worked out once against the inactive control fill and shared by text editors,
// the caret and the file chooser's boxes.
void QelLookAndFeel::applyThemeColours()
{
    QEL_PROFILE_SCOPE ("QelLookAndFeel::applyThemeColours");
    const auto& p = published();
    auto& tokens = ThemeTokens::getInstance();
    // Texts of text fields, lists and dialogs are made to read on what they are drawn over.
    const auto field = textFieldColoursOver (p.shellControlInactive);
    const auto onCard = readableOn (p.shellCard, p.shellText);
    const auto onAccent = readableOn (p.shellAccent, tokens.getColour ("text.onAccent"));

    const std::pair<int, juce::Colour> table[] = {
        { juce::ResizableWindow::backgroundColourId, p.shellWindow },
        { juce::DocumentWindow::textColourId, contrastingColour (p.shellAccent, p.shellWindow, 3.0f) },
        { juce::Slider::thumbColourId, p.shellSliderThumb },
        { juce::Slider::trackColourId, p.shellSliderTrack },
        { juce::Slider::backgroundColourId, p.shellCard },
        { juce::Slider::textBoxTextColourId, p.shellText },
        { juce::Slider::textBoxBackgroundColourId, p.shellControlInactive },
        { juce::Slider::textBoxHighlightColourId, p.shellAccent },
        { juce::Slider::textBoxOutlineColourId, transparentBlack },
        { juce::Slider::rotarySliderFillColourId, p.shellKnob },
        { juce::Slider::rotarySliderOutlineColourId, p.shellKnobTrack },
        { juce::ComboBox::backgroundColourId, p.shellControlInactive },
        { juce::ComboBox::textColourId, p.shellText },
        { juce::ComboBox::outlineColourId, p.shellControlBorder },
        { juce::ComboBox::arrowColourId, p.shellAccent },
        { juce::ComboBox::buttonColourId, p.shellControlInactive },
        { juce::ComboBox::focusedOutlineColourId, p.shellAccent },
        { juce::PopupMenu::backgroundColourId, p.shellCard },
        { juce::PopupMenu::textColourId, p.shellText },
        { juce::PopupMenu::headerTextColourId, p.shellTextDim },
        { juce::PopupMenu::highlightedBackgroundColourId, p.shellAccent },
        { juce::PopupMenu::highlightedTextColourId, white },
        { juce::ToggleButton::textColourId, p.shellText },
        { juce::ToggleButton::tickColourId, p.shellAccent },
        { juce::ToggleButton::tickDisabledColourId, p.chordCellOutline },
        { juce::TextButton::buttonColourId, p.shellControlInactive },
        { juce::TextButton::buttonOnColourId, p.shellControlActive },
        { juce::TextButton::textColourOnId, tokens.getColour ("text.onActive") },
        { juce::TextButton::textColourOffId, p.shellText },
        { juce::TextEditor::backgroundColourId, p.shellControlInactive },
        { juce::TextEditor::textColourId, field.text },
        { juce::TextEditor::highlightColourId, field.highlight },
        { juce::TextEditor::highlightedTextColourId, field.highlightedText },
        { juce::TextEditor::outlineColourId, p.shellBorder },
        { juce::TextEditor::focusedOutlineColourId, p.shellAccent },
        { juce::Label::textColourId, p.shellText },
        { juce::Label::textWhenEditingColourId, p.shellText },
        { juce::Label::outlineWhenEditingColourId, p.shellAccent },
        { juce::TabbedComponent::backgroundColourId, p.shellWindow },
        { juce::TabbedComponent::outlineColourId, p.shellBorder },
        { juce::TabbedButtonBar::tabOutlineColourId, p.shellBorder },
        { juce::TabbedButtonBar::frontOutlineColourId, p.shellAccent },
        { juce::TabbedButtonBar::tabTextColourId, p.shellTextDim },
        { juce::TabbedButtonBar::frontTextColourId, p.shellAccent },
        { juce::GroupComponent::outlineColourId, p.shellBorder },
        { juce::GroupComponent::textColourId, p.shellAccent },
        { juce::ScrollBar::backgroundColourId, p.shellScrollbarBg },
        { juce::ScrollBar::thumbColourId, p.shellScrollbarHandle },
        { juce::ScrollBar::trackColourId, p.shellScrollbarBg },
        { juce::TableHeaderComponent::textColourId, p.shellText },
        { juce::TableHeaderComponent::backgroundColourId, p.shellCard },
        { juce::TableHeaderComponent::outlineColourId, p.shellBorder },
        { juce::TableHeaderComponent::highlightColourId, p.shellAccent },
        { juce::AlertWindow::backgroundColourId, p.shellCard },
        { juce::AlertWindow::textColourId, onCard },
        { juce::AlertWindow::outlineColourId, p.shellBorder },
        { juce::TooltipWindow::backgroundColourId, p.shellCard },
        { juce::TooltipWindow::textColourId, p.shellText },
        { juce::TooltipWindow::outlineColourId, p.shellBorder },
        { juce::DirectoryContentsDisplayComponent::textColourId, onCard },
        { juce::DirectoryContentsDisplayComponent::highlightColourId, p.shellAccent },
        { juce::DirectoryContentsDisplayComponent::highlightedTextColourId, onAccent },
        { juce::ListBox::backgroundColourId, p.shellCard },
        { juce::ListBox::textColourId, onCard },
        { juce::ListBox::outlineColourId, p.shellBorder },
        { juce::CaretComponent::caretColourId, field.caret },
        // The toolkit's file chooser: its title on the dialog's card, its folder and file-name
        // boxes filled like every other field.
        { juce::FileChooserDialogBox::titleTextColourId, onCard },
        { juce::FileBrowserComponent::currentPathBoxBackgroundColourId, p.shellControlInactive },
        { juce::FileBrowserComponent::currentPathBoxTextColourId, field.text },
        { juce::FileBrowserComponent::currentPathBoxArrowColourId, p.shellAccent },
        { juce::FileBrowserComponent::filenameBoxBackgroundColourId, p.shellControlInactive },
        { juce::FileBrowserComponent::filenameBoxTextColourId, field.text },
    };
    // Adding or removing a row means changing this number as well, which makes an accidental loss
    // of a row a compile error.
    static_assert (std::size (table) == 72);

    for (const auto& [id, colour] : table)
        setColour (id, colour);
}

void QelLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                    bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                                    bool isMouseDown)
{
    const auto& p = published();
    g.setColour (p.shellScrollbarBg);
    g.fillRect (x, y, width, height);

    juce::Rectangle<float> thumb;
    // The thumb is 1 px narrower than the bar on each side, so a strip of the background stays
    // visible along it.
    if (isScrollbarVertical)
        thumb = { (float) (x + 1), (float) (y + thumbStartPosition), (float) (width - 2), (float) thumbSize };
    else
        thumb = { (float) (x + thumbStartPosition), (float) (y + 1), (float) thumbSize, (float) (height - 2) };
    const float shortSide = isScrollbarVertical ? (float) (width - 2) : (float) (height - 2);

    auto colour = p.shellScrollbarHandle;
    if (isMouseOver || isMouseDown)
        colour = colour.brighter (0.15f);
    g.setColour (colour);
    // A radius of half the short side gives round ends: a 12 px wide vertical bar has a 10 px
    // thumb with radius 5.
    g.fillRoundedRectangle (thumb, shortSide / 2.0f);
}

void QelLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                           bool, bool shouldDrawButtonAsDown)
{
    const auto& p = published();
    juce::Colour fill, outline;
    const bool enabled = button.isEnabled();
    // isColourSpecified looks at the button itself and not at the look's table, so this branch is
    // for buttons given their own colour. It applies while the button is enabled and up; disabled
    // and pressed buttons use the theme's state colours instead.
    if (button.isColourSpecified (juce::TextButton::buttonColourId) && enabled && ! shouldDrawButtonAsDown)
    {
        fill = backgroundColour;
        outline = p.shellControlBorder;
    }
    else if (! enabled)
    {
        fill = p.chordCellFill;
        outline = p.chordCellOutline;
    }
    else if (shouldDrawButtonAsDown)
    {
        fill = p.shellControlActive.darker (0.2f);
        outline = p.shellAccent.darker (0.3f);
    }
    else
    {
        fill = p.shellControlInactive;
        outline = p.shellControlBorder;
    }

    const auto bounds = button.getLocalBounds().toFloat();
    g.setColour (fill);
    // The fill takes the full bounds and the outline the inset ones, so the border is painted over
    // the fill's edge with no gap between them.
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (outline);
    g.drawRoundedRectangle (outlineBounds (bounds), 4.0f, 1.0f);
}

void QelLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    juce::Colour colour = published().shellTextDim;
    // An enabled button resolves its colour through findColour, so one set on the button wins over
    // the table. A disabled button ignores both and uses the dim text.
    if (button.isEnabled())
        colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId);
    g.setColour (colour);
    g.setFont (getAppFont (14.0f));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, false);
}

void QelLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto& p = published();
    const auto bounds = button.getLocalBounds().toFloat();
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    // The box is 18 px and centred vertically: in a row of 24 px it starts 3 px down. In a button
    // narrower than 18 px, s is the width and left moves out by half the shortfall, so the box
    // stays centred across it.
    const float s = std::min (w, 18.0f);
    const float left = x + (s - 18.0f) / 2.0f;
    const float top = y + (h - 18.0f) / 2.0f;

    const bool enabled = button.isEnabled();
    const bool on = button.getToggleState();
    juce::Colour fill, border;
    if (enabled)
    {
        fill = on ? p.shellControlActive : p.shellControlInactive;
        border = on ? p.shellControlActive : p.shellControlBorder;
    }
    else
    {
        // A disabled box that is on keeps a faint active fill, so its state can still be told from
        // one that is off.
        fill = on ? p.shellControlActive.withMultipliedAlpha (0.35f) : p.chordCellFill;
        border = p.chordCellOutline;
    }

    g.setColour (fill);
    g.fillRoundedRectangle ({ left, top, 18.0f, 18.0f }, 3.0f);
    g.setColour (border);
    g.drawRoundedRectangle ({ left + 0.5f, top + 0.5f, 17.0f, 17.0f }, 3.0f, 1.0f);

    if (on)
    {
        juce::Path tick;
        // These offsets are fractions of the 18 px box: 9 is half, 13.5 three quarters and 15.75
        // seven eighths. If the box size changes, they and the 17 px border have to change with
        // it.
        tick.startNewSubPath (left + 3.375f, top + 9.0f);
        tick.lineTo (left + 9.0f, top + 13.5f);
        tick.lineTo (left + 15.75f, top + 4.5f);
        g.setColour (enabled ? p.shellCheckboxMark : p.chordCellOutline);
        g.strokePath (tick, juce::PathStrokeType (2.0f));
    }

    const auto captionColour = enabled ? p.shellText : p.shellTextDim;
    const juce::Rectangle<float> caption { x + s + 6.0f, y, w - s, h };
    const auto text = button.getButtonText();
    // The component name is part of the contract: a toggle called accidentalToggle takes this path
    // whatever its text, others only if their text needs it. The special layout works in whole
    // pixels, so the caption area is rounded outwards.
    if (button.getName() == "accidentalToggle" || needsAccidentalLayout (text))
    {
        drawAccidentalText (g, text, caption.getSmallestIntegerContainer(), juce::Justification::centredLeft, 14.0f,
                            false, captionColour);
    }
    else
    {
        g.setColour (captionColour);
        g.setFont (getAppFont (14.0f));
        g.drawText (text, caption, juce::Justification::centredLeft, true);
    }
}

void QelLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    const auto& p = published();
    juce::Colour colour = p.shellControlInactive;
    // The disabled fill is decided first, so a disabled editor can't show the focus fill. The
    // focus test here concerns the editor itself, while drawTextEditorOutline also accepts focus
    // in a child.
    if (! editor.isEnabled())
    {
        colour = p.chordCellFill;
    }
    else if (editor.hasKeyboardFocus (false))
    {
        // The focus fill only where the field's text reads on it; the outline shows the focus
        // either way.
        const auto active = ThemeTokens::getInstance().getColour ("textEditor.backgroundActive");
        // The contrast is checked against the colour this editor really uses, which may have been
        // set on it and not come from the table.
        if (contrastRatio (editor.findColour (juce::TextEditor::textColourId), active) >= readableRatio)
            colour = active;
    }
    g.setColour (colour);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 4.0f);
}

void QelLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    const auto& p = published();
    const bool enabled = editor.isEnabled();
    // Focus counts only while the editor is enabled, so a disabled one gets the dim thin outline
    // even if it still holds the focus.
    const bool focused = enabled && editor.hasKeyboardFocus (true);
    g.setColour (focused ? p.shellAccent : (enabled ? p.shellBorder : p.chordCellOutline));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 4.0f, focused ? 1.5f : 1.0f);
}

void QelLookAndFeel::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File&,
                                         const juce::String& filename, juce::Image* icon,
                                         const juce::String& fileSizeDescription,
                                         const juce::String& fileTimeDescription, bool isDirectory,
                                         bool isItemSelected, int, juce::DirectoryContentsDisplayComponent& display)
{
    using Display = juce::DirectoryContentsDisplayComponent;
    // The display interface is not itself a Component, hence the cast across. When it succeeds,
    // colours set on the list or its parents win; otherwise the look's own table answers.
    auto* list = dynamic_cast<juce::Component*> (&display);
    const auto colourOf = [this, list] (int id) { return list != nullptr ? list->findColour (id) : findColour (id); };

    // Worked out for unselected rows too, although these are not filled: the list's background
    // shows through there, and the contrast test for the details needs to know it.
    const auto background = isItemSelected ? colourOf (Display::highlightColourId)
                                           : colourOf (juce::ListBox::backgroundColourId);
    if (isItemSelected)
        g.fillAll (background);

    // The name starts at 32 px whether or not an icon was drawn, so names line up. The icon gets
    // the space before it less 2 px on each side, 28 px wide.
    const int x = 32;
    const juce::Rectangle<float> iconArea (2.0f, 2.0f, (float) x - 4.0f, (float) height - 4.0f);
    // A valid icon passed in comes first, then the look's default folder or document image, and
    // with neither the space stays empty. Large images are shrunk to fit and small ones keep their
    // size.
    if (icon != nullptr && icon->isValid())
        g.drawImageWithin (*icon, 2, 2, x - 4, height - 4,
                           juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, false);
    else if (const auto* image = isDirectory ? getDefaultFolderImage() : getDefaultDocumentFileImage())
        image->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                           1.0f);

    // Size and date in the dim text where it reads on the row, else in the name's colour.
    const auto text = colourOf (isItemSelected ? Display::highlightedTextColourId : Display::textColourId);
    const auto detail = contrastRatio (published().shellTextDim, background) >= readableRatio
                            ? published().shellTextDim
                            : text;

    g.setColour (text);
    g.setFont (getAppFont ((float) height * 0.7f));
    // Wide rows of files get three columns. At 500 px the name runs from 32 to 350, the size from
    // 350 to 392 and the date from 400 to 492. Folders and rows up to 450 px give the name all the
    // room.
    if (width > 450 && ! isDirectory)
    {
        const auto sizeX = juce::roundToInt ((float) width * 0.7f);
        const auto dateX = juce::roundToInt ((float) width * 0.8f);
        g.drawFittedText (filename, x, 0, sizeX - x, height, juce::Justification::centredLeft, 1);

        g.setColour (detail);
        // Details are set smaller than the name: a 20 px row has a 14 px name and 10 px details.
        g.setFont (getAppFont ((float) height * 0.5f));
        g.drawFittedText (fileSizeDescription, sizeX, 0, dateX - sizeX - 8, height, juce::Justification::centredRight, 1);
        g.drawFittedText (fileTimeDescription, dateX, 0, width - 8 - dateX, height, juce::Justification::centredRight, 1);
    }
    else
    {
        g.drawFittedText (filename, x, 0, width - x, height, juce::Justification::centredLeft, 1);
    }
}

// Paints the card, its border and the message. Buttons and input fields are child components and
// paint themselves over it.
void QelLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                   juce::TextLayout& textLayout)
{
    const auto& p = published();
    const auto bounds = alert.getLocalBounds().toFloat();
    g.setColour (p.shellCard);
    g.fillRoundedRectangle (bounds, 6.0f);
    g.setColour (p.shellBorder);
    g.drawRoundedRectangle (outlineBounds (bounds), 6.0f, 1.0f);
    g.setColour (p.shellText);
    textLayout.draw (g, textArea.toFloat());
}

void QelLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool,
                                        bool isHighlighted, bool isTicked, bool, const juce::String& text,
                                        const juce::String& shortcutKeyText, const juce::Drawable*,
                                        const juce::Colour* textColour)
{
    const auto& p = published();
    // A separator is a 1 px line at the top of its area, 8 px in from each side: 184 px long in a
    // 200 px menu. Nothing else applies to it, so the method ends here.
    if (isSeparator)
    {
        g.setColour (p.shellBorder);
        g.fillRect (area.getX() + 8, area.getY(), std::max (area.getWidth() - 16, 0), 1);
        return;
    }

    // A colour given for the item replaces the theme's text colour, but highlighting replaces
    // both, since the text then lies on the accent and not on the menu's background.
    juce::Colour colour = textColour != nullptr ? *textColour : p.shellText;
    if (isHighlighted)
    {
        g.setColour (p.shellAccent);
        g.fillRect (area);
        colour = white;
    }

    const juce::Rectangle<int> textArea { area.getX() + 6, area.getY() + 1, std::max (area.getWidth() - 12, 0),
                                          std::max (area.getHeight() - 2, 0) };
    // The bare text is tested, before a tick could be put in front of it and spoil the match.
    // getIdealPopupMenuItemSize uses the same test, so rows drawn as curves are the ones that get
    // the extra height.
    if (isWaveName (text))
    {
        waveIconPath (g, textArea.toFloat(), text, colour, 1.2f);
    }
    else
    {
        // The tick is made part of the label, so it shares the text's font and colour. fromUTF8 is
        // needed because the bytes are not ASCII. The layout test then sees the full label that
        // will be drawn.
        const auto label = isTicked ? juce::String::fromUTF8 ("\xe2\x9c\x93 ") + text : text;
        if (needsAccidentalLayout (label))
        {
            drawAccidentalText (g, label, textArea, juce::Justification::centredLeft, 14.0f, false, colour);
        }
        else
        {
            g.setColour (colour);
            g.setFont (getAppFont (14.0f));
            g.drawText (label, textArea, juce::Justification::centredLeft, true);
        }
    }

    // Drawn in the same rectangle from the right edge and in the same colour, so it follows the
    // highlight as well.
    if (shortcutKeyText.isNotEmpty())
    {
        g.setColour (colour);
        g.setFont (getAppFont (14.0f));
        g.drawText (shortcutKeyText, textArea, juce::Justification::centredRight, true);
    }
}

void QelLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                int& idealWidth, int& idealHeight)
{
    // Gives a curve at least 36 px of height: a standard height of 22 becomes 36, while 40 stays.
    // idealWidth is left as the caller passed it in, because the name itself is not drawn.
    if (! isSeparator && isWaveName (text))
    {
        idealHeight = std::max (standardMenuItemHeight, 36);
        return;
    }
    juce::LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth,
                                                     idealHeight);
}

void QelLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int buttonX, int buttonY,
                                   int buttonW, int buttonH, juce::ComboBox& box)
{
    const auto& p = published();
    const bool enabled = box.isEnabled();

    // The theme's state colours are only a starting point: each of the three colours below gives
    // way to one set on the box, even when the box is disabled or its menu is open.
    juce::Colour background = enabled ? (box.isPopupActive() ? p.shellControlActive : p.shellControlInactive)
                                      : p.chordCellFill;
    if (box.isColourSpecified (juce::ComboBox::backgroundColourId))
        background = box.findColour (juce::ComboBox::backgroundColourId);

    juce::Colour outline = enabled ? p.shellControlBorder : p.chordCellOutline;
    if (box.isColourSpecified (juce::ComboBox::outlineColourId))
        outline = box.findColour (juce::ComboBox::outlineColourId);

    juce::Colour arrow = enabled ? p.shellAccent : p.shellTextDim;
    if (box.isColourSpecified (juce::ComboBox::arrowColourId))
        arrow = box.findColour (juce::ComboBox::arrowColourId);

    g.setColour (background);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 4.0f);
    g.setColour (outline);
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 4.0f, 1.0f);

    // A box named waveCombo shows its choice as a curve. positionComboBoxText makes the label of
    // such a box transparent, so the two must agree on the name or both text and curve appear.
    // With buttonX at 100 and a height of 28, the curve gets x 4 to 96 and y 4 to 24.
    if (box.getName() == "waveCombo")
        waveIconPath (g, { 4.0f, 4.0f, (float) (buttonX - 8), (float) (height - 8) }, box.getText(),
                      enabled ? p.shellText : halfAlpha (p.shellText), 1.2f);

    // The triangle is 10 px wide and 7 px high, centred in the button area whatever that area's
    // size.
    const float cx = (float) buttonX + (float) buttonW / 2.0f;
    const float cy = (float) buttonY + (float) buttonH / 2.0f;
    juce::Path triangle;
    triangle.addTriangle (cx - 5.0f, cy - 3.5f, cx + 5.0f, cy - 3.5f, cx, cy + 3.5f);
    g.setColour (arrow);
    g.fillPath (triangle);
}

// The combo box takes ownership of the label returned. A box named keyCombo gets the
// accidental-aware label, which positionComboBoxText later recognises by its type.
juce::Label* QelLookAndFeel::createComboBoxTextBox (juce::ComboBox& box)
{
    juce::Label* label = box.getName() == "keyCombo" ? new AccidentalTextLabel()
                                                     : juce::LookAndFeel_V4::createComboBoxTextBox (box);
    const auto& p = published();
    const auto colour = box.isEnabled() ? p.shellText : halfAlpha (p.shellText);
    label->setFont (getAppFont (14.0f));
    // The text colour is set under both ids, so it stays the same when an editable box opens an
    // editor in its label. Being set on the label, it outlives a theme change until the label is
    // recoloured or replaced.
    label->setColour (juce::Label::textColourId, colour);
    label->setColour (juce::TextEditor::textColourId, colour);
    return label;
}

void QelLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Leaves 4 px on the left and 26 px on the right for the arrow: in a box 120 px wide the label
    // runs from 4 to 94.
    label.setBounds (4, 1, box.getWidth() - 30, box.getHeight() - 2);
    if (auto* accidental = dynamic_cast<AccidentalTextLabel*> (&label))
    {
        // This label type carries its own height and weight next to the normal font, so both are
        // set to the same 14 px and then a repaint is requested.
        accidental->fontHeight = 14.0f;
        accidental->bold = false;
        accidental->setFont (getAppFont (14.0f));
        accidental->repaint();
    }
    else
    {
        label.setFont (getAppFont (14.0f));
    }

    const auto& p = published();
    juce::Colour colour;
    // Tested first so that a text colour set on the box can't bring the name back over the curve.
    // The label keeps its text, which drawComboBox reads from the box to choose the curve.
    if (box.getName() == "waveCombo")
        colour = transparentWhite;
    else if (box.isColourSpecified (juce::ComboBox::textColourId))
        colour = box.findColour (juce::ComboBox::textColourId);
    else
        colour = box.isEnabled() ? p.shellText : halfAlpha (p.shellText);
    label.setColour (juce::Label::textColourId, colour);
    label.setColour (juce::TextEditor::textColourId, colour);
}

void QelLookAndFeel::drawLinearSlider (juce::Graphics& g, int xi, int yi, int widthi, int heighti, float sliderPos, float,
                                       float, const juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto& p = published();
    // findColour is used only for a colour set on the slider. The look's table holds the groove
    // colour under trackColourId, so asking it without this test would make the filled part vanish
    // into the groove.
    const auto fill = slider.isColourSpecified (juce::Slider::trackColourId)
                          ? slider.findColour (juce::Slider::trackColourId)
                          : p.shellSliderFill;
    auto thumb = slider.isColourSpecified (juce::Slider::thumbColourId) ? slider.findColour (juce::Slider::thumbColourId)
                                                                        : p.shellSliderThumb;
    if (slider.isMouseOver())
        thumb = thumb.brighter (0.2f);

    const float x = (float) xi, y = (float) yi, width = (float) widthi, height = (float) heighti;
    const bool horizontal = style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar
                            || style == juce::Slider::LinearBarVertical;

    juce::Rectangle<float> track, filled, thumbArea;
    if (horizontal)
    {
        track = { x, y + height / 2.0f - 3.0f, width, 6.0f };
        // sliderPos is a pixel position, not a proportion. With x = 10 and a position of 60 the
        // fill runs from 10 for 50 px; a position of 8, left of the track, gives width 0 and not a
        // negative one.
        const float m = std::min (sliderPos, x);
        filled = { m, track.getY(), sliderPos - m, 6.0f };
        thumbArea = { sliderPos - 1.5f, y + height / 2.0f - 6.0f, 3.0f, 12.0f };
    }
    else
    {
        track = { x + width / 2.0f - 3.0f, y, 6.0f, height };
        // Vertical sliders fill from the thumb down to the bottom: a height of 100 with the thumb
        // at 30 gives 70 px of fill.
        filled = { track.getX(), sliderPos, 6.0f, y + height - sliderPos };
        thumbArea = { x + width / 2.0f - 6.0f, sliderPos - 1.5f, 12.0f, 3.0f };
    }

    g.setColour (p.shellSliderTrack);
    g.fillRoundedRectangle (track, 2.0f);
    g.setColour (fill);
    g.fillRoundedRectangle (filled, 2.0f);
    // The thumb is painted last because it overlaps both the fill and the groove by 3 px on each
    // side.
    g.setColour (thumb);
    g.fillRoundedRectangle (thumbArea, 1.5f);
}

void QelLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                       float startAngle, float endAngle, juce::Slider& slider)
{
    const auto& p = published();
    // The 4 px margin leaves room for the 3 px stroke, half of which lies outside the radius. A 48
    // px square gives a radius of 20.
    const float r = (float) std::min (width, height) / 2.0f - 4.0f;
    const float cx = (float) x + (float) width / 2.0f;
    const float cy = (float) y + (float) height / 2.0f;
    // position runs from 0 to 1, so 0.5 lands midway between the two angles. Arc and pointer both
    // measure clockwise from the top, so the same angle serves both.
    const float angle = startAngle + position * (endAngle - startAngle);

    // At 8 px or less on the shorter side the radius is not positive, and there is no arc to draw.
    if (r > 0.0f)
    {
        juce::Path track;
        track.addCentredArc (cx, cy, r, r, 0.0f, startAngle, endAngle, true);
        g.setColour (p.shellKnobTrack);
        g.strokePath (track, juce::PathStrokeType (3.0f));

        juce::Path value;
        value.addCentredArc (cx, cy, r, r, 0.0f, startAngle, angle, true);
        // As with linear sliders, a colour counts only if set on the slider itself; the fallback
        // is the knob colour, which the pointer also uses in place of the table's thumb colour.
        g.setColour (slider.isColourSpecified (juce::Slider::rotarySliderFillColourId)
                         ? slider.findColour (juce::Slider::rotarySliderFillColourId)
                         : p.shellKnob);
        g.strokePath (value, juce::PathStrokeType (3.0f));
    }

    juce::Path pointer;
    // Built around the origin pointing up, then turned and only afterwards moved to the centre;
    // the other order would swing it around the component's corner. With radius 20 it spans 13 to
    // 18 px from the centre, just inside the arc, whose inner edge is at 18.5.
    pointer.addRectangle (-1.5f, 2.0f - r, 3.0f, 5.0f);
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (cx, cy));
    g.setColour (slider.isColourSpecified (juce::Slider::thumbColourId) ? slider.findColour (juce::Slider::thumbColourId)
                                                                        : p.shellKnob);
    g.fillPath (pointer);
}

juce::Label* QelLookAndFeel::createSliderTextBox (juce::Slider&)
{
    // The slider takes ownership of this label. Its background and outline are fully transparent,
    // so the number stands directly on whatever lies behind the slider.
    auto* label = new juce::Label();
    label->setFont (getAppFont (11.0f));
    label->setColour (juce::Label::textColourId, published().shellText);
    label->setColour (juce::Label::backgroundColourId, transparentWhite);
    label->setColour (juce::Label::outlineColourId, transparentBlack);
    return label;
}

void QelLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto& p = published();
    g.setColour (p.shellCard);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 3.0f);
    g.setColour (p.shellBorder);
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 3.0f, 1.0f);
    g.setColour (p.shellText);
    g.setFont (getAppFont (11.0f));
    // The insets of 6 px at the sides and 4 px above and below are held at 0 or more for very
    // small tips. The text is one line and ends in dots if it doesn't fit.
    g.drawText (text, juce::Rectangle<int> (6, 4, std::max (width - 12, 0), std::max (height - 8, 0)),
                juce::Justification::centredLeft, true);
}

int QelLookAndFeel::getTabButtonBestWidth (juce::TabBarButton& button, int tabDepth)
{
    // Measured with the same 14 px font that drawTabButton draws with, so the two must change
    // together. The width is rounded up, since losing a fraction of a pixel could shorten the
    // text.
    int width = (int) std::ceil (getAppFont (14.0f).getStringWidthFloat (button.getButtonText().trim()));
    width += 2 * getTabButtonOverlap (tabDepth) + 40;
    if (auto* extra = button.getExtraComponent())
        width += button.getTabbedButtonBar().isVertical() ? extra->getWidth() : extra->getHeight();
    // Keeps tabs with short names from getting narrower than 80 px. A text of 63.2 px counts as 64
    // and, with the 40 px of padding, is already past that.
    return std::max (width, 80);
}

void QelLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool, bool isMouseDown)
{
    const auto& p = published();
    juce::Colour fill = p.shellCard, outline = p.shellBorder, text = p.shellTextDim;
    float thickness = 1.0f;
    // The front tab is tested before the pressed state, so pressing the tab already in front
    // changes nothing in its look.
    if (button.getToggleState())
    {
        outline = p.shellAccent;
        text = p.shellAccent;
        thickness = 1.5f;
    }
    else if (isMouseDown)
    {
        fill = p.shellElevated;
        text = p.shellAccent;
    }

    const float w = (float) button.getWidth(), h = (float) button.getHeight();
    juce::Path shape;
    // Only the two upper corners are rounded; the lower ones stay square so that the tab stands
    // flat on the content. The edge path below repeats this shape half a pixel out, for the
    // stroke.
    shape.addRoundedRectangle (1.0f, 0.0f, w - 2.0f, h, 4.0f, 4.0f, true, true, false, false);
    g.setColour (fill);
    g.fillPath (shape);

    juce::Path edge;
    edge.addRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 0.5f, 4.0f, 4.0f, true, true, false, false);
    g.setColour (outline);
    g.strokePath (edge, juce::PathStrokeType (thickness));

    g.setColour (text);
    g.setFont (getAppFont (14.0f));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

// The suggested height is ignored, which keeps this font equal to the one used for measuring and
// drawing tabs.
juce::Font QelLookAndFeel::getTabButtonFont (juce::TabBarButton&, float) { return getAppFont (14.0f); }

void QelLookAndFeel::drawTabbedButtonBarBackground (juce::TabbedButtonBar& bar, juce::Graphics& g)
{
    const auto& p = published();
    g.fillAll (p.shellWindow);
    // With no height the line would lie at y = -1, above the bar.
    if (bar.getHeight() >= 1)
    {
        g.setColour (p.shellBorder);
        g.fillRect (0, bar.getHeight() - 1, bar.getWidth(), 1);
    }
}

void QelLookAndFeel::drawGroupComponentOutline (juce::Graphics& g, int width, int height, const juce::String& text,
                                                const juce::Justification& justification, juce::GroupComponent&)
{
    const auto& p = published();
    g.setColour (p.shellBorder);
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 4.0f, 1.0f);
    if (text.isNotEmpty())
    {
        g.setColour (p.shellAccent);
        g.setFont (getAppFont (12.0f).boldened());
        // The title gets a strip 20 px high inside the top edge, 8 px in from the sides, so
        // content of the group should start below it. The outline runs all the way round without a
        // gap for the text.
        g.drawText (text, juce::Rectangle<int> (8, 0, width - 16, 20), justification, true);
    }
}

// Samples two cycles of the named wave and strokes them as one line across the area. The popup
// menu and the wave combo box share it, so an entry looks the same open and closed.
void QelLookAndFeel::waveIconPath (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& name,
                                   juce::Colour colour, float strokeWidth)
{
    // The height follows the tighter limit: an area of 60 by 20 allows 18 from its width and 8.8
    // from its height, so the curve swings 8.8 px either side of the middle.
    const float a = std::min (area.getWidth() * 0.3f, area.getHeight() * 0.44f);
    const float cy = area.getY() + area.getHeight() / 2.0f;
    const float pi = juce::MathConstants<float>::pi;

    // Takes t from 0 to 1 and returns a level from -1 to 1. The fixed factors 4 pi, 4 and 2 each
    // make two cycles, so changing the number of cycles means changing all of them.
    auto value = [&name, pi] (float t) -> float {
        if (name == "Sine")
            return std::sin (4.0f * pi * t);
        if (name == "Triangle")
        {
            // u runs from 0 to 2 within each cycle: 0 gives 1, 1 gives -1, and the line then
            // climbs back, so the triangle starts at its peak.
            const float u = std::fmod (4.0f * t, 2.0f);
            return 2.0f * std::abs (u - 1.0f) - 1.0f;
        }
        if (name == "Square")
            return std::fmod (2.0f * t, 1.0f) < 0.5f ? 1.0f : -1.0f;
        // Sawtooth, and also the result for any unknown or empty name. The shift by 0.5 starts it
        // at level 0; it climbs to 1 at t = 0.25 and drops to -1 there.
        const float r = std::fmod (2.0f * t + 0.5f, 1.0f);
        return 2.0f * r - 1.0f;
    };

    juce::Path path;
    // The end is included, giving 49 points with the last exactly on the right edge. With 24 steps
    // per cycle, the jumps of square and sawtooth become steep lines one step wide.
    for (int i = 0; i <= 48; ++i)
    {
        const float t = (float) i / 48.0f;
        // The level is subtracted because y grows downwards; added, it would turn the wave upside
        // down.
        const juce::Point<float> point { area.getX() + t * area.getWidth(), cy - value (t) * a };
        if (i == 0)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }
    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (strokeWidth));
}

// Drops colours that a component tree stored under an earlier theme. Run it after
// applyThemeColours, since the removed colours then resolve to the look's table. It doesn't tell
// where a colour came from: one the application set on a label or button for the ids below is
// removed as well.
void QelLookAndFeel::resetComponentColours (juce::Component& component)
{
    // Children go first because combo boxes and sliders set colours on their own labels. If the
    // parent went first, the label branch would strip what it had just set, and the hidden text of
    // a wave combo box would appear.
    for (int i = component.getNumChildComponents(); --i >= 0;)
        if (auto* child = component.getChildComponent (i))
            resetComponentColours (*child);

    if (auto* combo = dynamic_cast<juce::ComboBox*> (&component))
    {
        combo->colourChanged();
        // Laying out the box again calls positionComboBoxText, which gives the label its current
        // text colour.
        combo->resized();
    }
    else if (auto* slider = dynamic_cast<juce::Slider*> (&component))
    {
        // Makes the slider rebuild its value label through createSliderTextBox, which reads the
        // published text colour anew.
        slider->colourChanged();
    }
    else if (auto* tabs = dynamic_cast<juce::TabbedComponent*> (&component))
    {
        // The background is stored with each tab as a value and not looked up by id, so it has to
        // be written again.
        for (int i = 0; i < tabs->getNumTabs(); ++i)
            tabs->setTabBackgroundColour (i, published().shellWindow);
    }
    else if (auto* label = dynamic_cast<juce::Label*> (&component))
    {
        label->removeColour (juce::Label::textColourId);
        label->removeColour (juce::Label::backgroundColourId);
        label->removeColour (juce::Label::outlineColourId);
    }
    else if (auto* textButton = dynamic_cast<juce::TextButton*> (&component))
    {
        // Removing buttonColourId also ends the own-colour branch in drawButtonBackground, so the
        // button returns to the theme's state colours.
        textButton->removeColour (juce::TextButton::buttonColourId);
        textButton->removeColour (juce::TextButton::buttonOnColourId);
        textButton->removeColour (juce::TextButton::textColourOffId);
        textButton->removeColour (juce::TextButton::textColourOnId);
    }
    else if (auto* toggle = dynamic_cast<juce::ToggleButton*> (&component))
    {
        toggle->removeColour (juce::ToggleButton::textColourId);
        toggle->removeColour (juce::ToggleButton::tickColourId);
        toggle->removeColour (juce::ToggleButton::tickDisabledColourId);
    }

    // Comes after the removals, so a component that overrides this callback can set its own
    // colours again there and keep them. It is also sent to components that matched none of the
    // types above.
    component.lookAndFeelChanged();
    component.repaint();
}
} // namespace qel

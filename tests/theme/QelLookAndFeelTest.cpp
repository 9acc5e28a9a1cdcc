/*
 * Checks how the look and feel turns the published colours into widget colours and pixels. Colours
 * go from a published set through applyThemeColours() into the look's colour table, and from there
 * to widgets that have no colour of their own. Some tests query that table or a size function
 * directly; others draw a widget into an image and read pixels at places worked out from its
 * layout. Publishing by itself does not update the table, so a test that changes the set has to
 * apply the colours again before it checks the look.
 */
#include "theme/AccidentalText.h"
#include "theme/QelLookAndFeel.h"
#include "theme/ThemeTokens.h"

#include "ThemeTestSupport.h"

using namespace qel;
namespace LF = qel::LegacyField;

namespace
{
using QelLookAndFeelTest = qel::test::LookAndFeelFixture;

// Taken at scale 1, so that image coordinates are the same as component coordinates.
juce::Image snapshot (juce::Component& c) { return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f); }

// Usable for published fields only. Others, such as the scale accent, give an empty optional,
// which must not be dereferenced.
juce::Colour field (int f) { return *publishedColour (f); }

// Counts exact matches. Blended pixels along curved or slanted edges do not count, which is why
// the limits used with it are well below the drawn area.
int countPixels (const juce::Image& image, juce::Colour colour)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) == colour)
                ++n;
    return n;
}
} // namespace

TEST_F (QelLookAndFeelTest, ApplyThemeColoursSetsTheTableFromThePublishedColours)
{
    struct Case
    {
        int id;
        int field;
    } cases[] = {
        { juce::ResizableWindow::backgroundColourId, LF::shellWindow },
        { juce::Slider::thumbColourId, LF::shellSliderThumb },
        { juce::Slider::trackColourId, LF::shellSliderTrack },
        { juce::Slider::backgroundColourId, LF::shellCard },
        { juce::Slider::rotarySliderOutlineColourId, LF::shellKnobTrack },
        { juce::ComboBox::outlineColourId, LF::shellControlBorder },
        { juce::PopupMenu::headerTextColourId, LF::shellTextDim },
        { juce::ToggleButton::tickDisabledColourId, LF::chordCellOutline },
        { juce::TextButton::buttonOnColourId, LF::shellControlActive },
        { juce::TextEditor::outlineColourId, LF::shellBorder },
        { juce::Label::outlineWhenEditingColourId, LF::shellAccent },
        { juce::TabbedButtonBar::tabTextColourId, LF::shellTextDim },
        { juce::ScrollBar::thumbColourId, LF::shellScrollbarHandle },
        { juce::ScrollBar::trackColourId, LF::shellScrollbarBg },
        { juce::TableHeaderComponent::backgroundColourId, LF::shellCard },
        { juce::ListBox::outlineColourId, LF::shellBorder },
    };
    for (const auto& k : cases)
        EXPECT_EQ (look->findColour (k.id), field (k.field)) << legacyFieldName (k.field);

    // Two entries are fixed: text on a highlighted menu item is white, and the outline of a
    // slider's text box is fully transparent.
    EXPECT_EQ (look->findColour (juce::PopupMenu::highlightedTextColourId).getARGB(), 0xffffffffu);
    EXPECT_EQ (look->findColour (juce::Slider::textBoxOutlineColourId).getARGB(), 0x00000000u);
    EXPECT_EQ (look->findColour (juce::TextButton::textColourOnId), ThemeTokens::getInstance().getColour ("text.onActive"));
    EXPECT_EQ (look->findColour (juce::DocumentWindow::textColourId),
               contrastingColour (field (LF::shellAccent), field (LF::shellWindow), 3.0f));

    // Text fields, lists and dialogs take their text from the text colour only where it reads on
    // what it is drawn over; in this colour set it does not, and black or white stands in.
    const auto onField = look->findColour (juce::TextEditor::textColourId);
    EXPECT_GE (contrastRatio (onField, field (LF::shellControlInactive)), 4.5f);
    // Confirms the premise: the plain text colour does not reach 4.5 on this fill. Without that,
    // the check before it could pass with no replacement made.
    EXPECT_LT (contrastRatio (field (LF::shellText), field (LF::shellControlInactive)), 4.5f);
    EXPECT_EQ (look->findColour (juce::CaretComponent::caretColourId), onField);
    EXPECT_EQ (look->findColour (juce::FileBrowserComponent::filenameBoxTextColourId), onField);
    EXPECT_EQ (look->findColour (juce::FileBrowserComponent::filenameBoxBackgroundColourId),
               field (LF::shellControlInactive));
    // The ids come from enums of different classes and are cast to int so that the list has one
    // element type.
    for (const int id : { (int) juce::FileChooserDialogBox::titleTextColourId, (int) juce::AlertWindow::textColourId,
                          (int) juce::DirectoryContentsDisplayComponent::textColourId })
        EXPECT_GE (contrastRatio (look->findColour (id), field (LF::shellCard)), 4.5f) << juce::String::toHexString (id);
    EXPECT_GE (contrastRatio (look->findColour (juce::DirectoryContentsDisplayComponent::highlightedTextColourId),
                              look->findColour (juce::DirectoryContentsDisplayComponent::highlightColourId)),
               4.5f);

    // A later activation is picked up by the next call.
    publishColourGlobals (LegacyColourSet {});
    look->applyThemeColours();
    EXPECT_EQ (look->findColour (juce::ResizableWindow::backgroundColourId).getARGB(), 0xff0f0f16u);
}

TEST_F (QelLookAndFeelTest, GalleryOfStockWidgetsIsDrawnInThePublishedColours)
{
    // The gallery itself paints nothing. A background component is added first, so it lies behind
    // all the widgets and fills the gaps with the window colour.
    juce::Component gallery;
    struct Background : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (findColour (juce::ResizableWindow::backgroundColourId)); }
    } background;

    juce::TextButton button ("Play");
    juce::TextButton disabledButton ("Off");
    disabledButton.setEnabled (false);
    juce::ToggleButton toggleOn ("Legato"), toggleOff ("Mute"), accidental (withAccidentalGlyphs ("F#"));
    toggleOn.setToggleState (true, juce::dontSendNotification);
    // The look recognises two of the boxes by their component names, so these strings decide how
    // they are drawn; the unnamed box shows the ordinary form.
    juce::ComboBox combo, waveCombo ("waveCombo"), keyCombo ("keyCombo");
    combo.addItem ("Major", 1);
    combo.setSelectedId (1);
    waveCombo.addItem ("Square", 1);
    waveCombo.setSelectedId (1);
    keyCombo.addItem (withAccidentalGlyphs ("Bb"), 1);
    keyCombo.setSelectedId (1);
    juce::Slider linear (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    linear.setRange (0.0, 1.0);
    // Puts the thumb near x = 110 of a slider that runs from 10 to 210, so the sample at 40 lies
    // in the filled part and the one at 180 beyond the thumb.
    linear.setValue (0.5);
    juce::Slider rotary (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    rotary.setRange (0.0, 1.0);
    rotary.setValue (0.75);
    juce::TextEditor editor;
    editor.setText ("120");
    juce::GroupComponent group ("group", "Voicing");
    juce::TabbedComponent tabs (juce::TabbedButtonBar::TabsAtTop);
    // The last argument hands the new page component to the tabbed component, which deletes it.
    tabs.addTab ("Chords", juce::Colours::transparentBlack, new juce::Component(), true);
    tabs.addTab ("Sound", juce::Colours::transparentBlack, new juce::Component(), true);
    juce::ScrollBar scrollBar (true);
    scrollBar.setRangeLimits (0.0, 100.0);
    // The thumb covers the first quarter of a bar 300 pixels high, so y = 30 falls on the thumb
    // and y = 300 on the bare track.
    scrollBar.setCurrentRange (0.0, 25.0);

    gallery.setSize (480, 320);
    background.setBounds (gallery.getLocalBounds());
    gallery.addAndMakeVisible (background);
    const std::pair<juce::Component*, juce::Rectangle<int>> layout[] = {
        { &button, { 10, 10, 100, 30 } },
        { &disabledButton, { 120, 10, 100, 30 } },
        { &toggleOn, { 10, 50, 120, 24 } },
        { &toggleOff, { 140, 50, 120, 24 } },
        { &accidental, { 270, 50, 120, 24 } },
        { &combo, { 10, 90, 140, 28 } },
        { &waveCombo, { 160, 90, 140, 28 } },
        { &keyCombo, { 310, 90, 140, 28 } },
        { &linear, { 10, 130, 200, 24 } },
        { &rotary, { 220, 125, 60, 60 } },
        { &editor, { 290, 130, 120, 26 } },
        { &group, { 10, 190, 200, 60 } },
        { &tabs, { 220, 190, 220, 110 } },
        { &scrollBar, { 450, 10, 14, 300 } },
    };
    for (auto& [component, bounds] : layout)
    {
        component->setBounds (bounds);
        gallery.addAndMakeVisible (component);
    }

    const auto image = snapshot (gallery);
    qel::test::savePng (image, "look-and-feel-gallery.png");

    auto at = [&image] (int x, int y) { return image.getPixelAt (x, y); };
    EXPECT_EQ (at (5, 300), field (LF::shellWindow));
    // Text button: inactive fill inside, border on the edge; a disabled one uses the chord-cell pair.
    EXPECT_EQ (at (16, 25), field (LF::shellControlInactive));
    EXPECT_EQ (at (60, 10), field (LF::shellControlBorder));
    EXPECT_EQ (at (126, 25), field (LF::chordCellFill));
    EXPECT_EQ (at (170, 10), field (LF::chordCellOutline));
    // Toggles: the 18-pixel box at the left, vertically centred.
    EXPECT_EQ (at (10 + 2, 50 + 3 + 2), field (LF::shellControlActive));
    EXPECT_EQ (at (140 + 2, 50 + 3 + 2), field (LF::shellControlInactive));
    // Middle of the top edge of the box, away from its corners.
    EXPECT_EQ (at (140 + 9, 50 + 3), field (LF::shellControlBorder));
    // Combo box: inactive fill, border, accent arrow.
    EXPECT_EQ (at (12, 104), field (LF::shellControlInactive));
    EXPECT_EQ (at (80, 90), field (LF::shellControlBorder));
    // Linear slider: filled up to the thumb, track beyond it.
    EXPECT_EQ (at (40, 142), field (LF::shellSliderFill));
    EXPECT_EQ (at (180, 142), field (LF::shellSliderTrack));
    // Text editor without focus: inactive fill and plain border.
    EXPECT_EQ (at (300, 135), field (LF::shellControlInactive));
    EXPECT_EQ (at (350, 130), field (LF::shellBorder));
    // Group outline and tab bar: the front tab is filled with the card colour.
    EXPECT_EQ (at (100, 249), field (LF::shellBorder));
    EXPECT_GT (countPixels (image.getClippedImage ({ 220, 190, 220, 30 }), field (LF::shellCard)), 200);
    // Scroll bar: background and thumb.
    EXPECT_EQ (at (451, 300), field (LF::shellScrollbarBg));
    EXPECT_EQ (at (457, 30), field (LF::shellScrollbarHandle));
    // Rotary: track and value arcs both appear.
    const auto knob = image.getClippedImage ({ 220, 125, 60, 60 });
    // The arcs are thin and curved, so few of their pixels have the pure colour. A small count is
    // enough to show that each was drawn.
    EXPECT_GT (countPixels (knob, field (LF::shellKnobTrack)), 5);
    EXPECT_GT (countPixels (knob, field (LF::shellKnob)), 5);
    // Accent arrows of the combo boxes.
    EXPECT_GT (countPixels (image.getClippedImage ({ 10, 90, 140, 28 }), field (LF::shellAccent)), 10);

    // The same gallery in the natural colours, for review.
    publishColourGlobals (naturalFallbackLegacyColours());
    look->applyThemeColours();
    // Comes after the look has its new colours, so that widgets which drop their own colours pick
    // up the new table and not the old one.
    QelLookAndFeel::resetComponentColours (gallery);
    qel::test::savePng (snapshot (gallery), "look-and-feel-gallery-natural.png");
}

TEST_F (QelLookAndFeelTest, WaveComboShowsTheIconAndHidesItsText)
{
    juce::ComboBox box ("waveCombo");
    box.addItem ("Square", 1);
    box.setSelectedId (1);
    box.setBounds (0, 0, 160, 40);
    auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
    // Stops here on failure, since the label is used right below.
    ASSERT_NE (label, nullptr);
    // White with no alpha: the name of the wave stays in the label but cannot be seen under the
    // icon.
    EXPECT_EQ (label->findColour (juce::Label::textColourId).getARGB(), 0x00ffffffu);

    // Icon area (4, 4, buttonX - 8, 32) with buttonX = 134: amplitude 14.08 about y = 20. The
    // square wave runs flat along rows 6 and 34 and crosses the centre row only at its edges;
    // the sawtooth (empty text) runs no flat stretch along the top.
    auto inkInRow = [] (const juce::Image& image, int y) {
        int n = 0;
        for (int x = 6; x < 128; ++x)
            if (image.getPixelAt (x, y) != field (LF::shellControlInactive))
                ++n;
        return n;
    };
    const auto square = snapshot (box);
    qel::test::savePng (square, "wave-combo-square.png");
    // The curve reaches 20 - 14.08 = 5.92 at the top and 34.08 at the bottom, so a square wave
    // marks rows 6 and 34 over long stretches. In row 20 its upright edges are all that is left.
    EXPECT_GT (inkInRow (square, 6), 40);
    EXPECT_GT (inkInRow (square, 34), 40);
    EXPECT_LT (inkInRow (square, 20), 12);

    // Id 0 clears the selection and with it the text, which selects the fallback shape. A sawtooth
    // touches the top row at its peaks only.
    box.setSelectedId (0);
    const auto saw = snapshot (box);
    EXPECT_LT (inkInRow (saw, 6), 12);
    EXPECT_GT (inkInRow (saw, 20), 0);
}

TEST_F (QelLookAndFeelTest, KeyComboUsesAnAccidentalLabel)
{
    juce::ComboBox box ("keyCombo");
    box.addItem (withAccidentalGlyphs ("Eb"), 1);
    box.setSelectedId (1);
    box.setBounds (0, 0, 120, 30);
    auto* label = dynamic_cast<AccidentalTextLabel*> (box.getChildComponent (0));
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->fontHeight, 14.0f);
    // The box is 120 by 30. The label starts 4 from the left, leaves the right side to the arrow
    // and gives up one pixel above and below, so its height is 28.
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (4, 1, 90, 28));
}

TEST_F (QelLookAndFeelTest, WaveMenuItemsAreTallerAndCaseSensitive)
{
    int w = 50, h = 20;
    // A wave name gets 36 pixels in place of the standard 20, to make room for the icon. The match
    // is exact, so "sine" below is sized like any other item.
    look->getIdealPopupMenuItemSize ("Sine", false, 20, w, h);
    EXPECT_EQ (h, 36);
    EXPECT_EQ (w, 50);
    int w2 = 50, h2 = 20;
    look->getIdealPopupMenuItemSize ("sine", false, 20, w2, h2);
    EXPECT_LT (h2, 36);
    int w3 = 50, h3 = 20;
    // The height is the larger of 36 and the standard one, so a standard height of 44 wins.
    look->getIdealPopupMenuItemSize ("Sine", false, 44, w3, h3);
    EXPECT_EQ (h3, 44);
}

TEST_F (QelLookAndFeelTest, HighlightedMenuItemIsAccentFilled)
{
    juce::Image image (juce::Image::ARGB, 200, 30, true);
    juce::Graphics g (image);
    // The flags are, in order: not a separator, active, highlighted, ticked, no submenu.
    look->drawPopupMenuItem (g, { 0, 0, 200, 30 }, false, true, true, true, false, withAccidentalGlyphs ("C#m"), "Ctrl+1",
                             nullptr, nullptr);
    EXPECT_EQ (image.getPixelAt (1, 1), field (LF::shellAccent));
    EXPECT_GT (countPixels (image, juce::Colours::white), 10);

    juce::Image separator (juce::Image::ARGB, 100, 5, true);
    juce::Graphics gs (separator);
    // As a separator the item is a single line in the top row, inset at the sides: x = 4 is blank,
    // and so is the row two pixels further down.
    look->drawPopupMenuItem (gs, { 0, 0, 100, 5 }, true, true, false, false, false, "", "", nullptr, nullptr);
    EXPECT_EQ (separator.getPixelAt (50, 0), field (LF::shellBorder));
    EXPECT_EQ (separator.getPixelAt (4, 0).getAlpha(), 0);
    EXPECT_EQ (separator.getPixelAt (50, 2).getAlpha(), 0);
}

TEST_F (QelLookAndFeelTest, DisabledToggleFillsAtAThirdOfTheActiveAlpha)
{
    juce::ToggleButton on ("x"), off ("y");
    on.setToggleState (true, juce::dontSendNotification);
    for (auto* b : { &on, &off })
    {
        b->setEnabled (false);
        b->setBounds (0, 0, 100, 24);
    }
    // The snapshot has no background behind the toggle, so the alpha of the fill can be read
    // straight from the image.
    const auto onImage = snapshot (on);
    const auto offImage = snapshot (off);
    const auto onPixel = onImage.getPixelAt (2, 5);
    // 0.35 x 255 is 89.25, and a stored alpha is a whole number, hence the tolerance.
    EXPECT_NEAR (onPixel.getAlpha(), 0.35f * 255.0f, 1.5f);
    // Colour channels lose some precision when they are stored multiplied by a low alpha and
    // divided again on reading, so red may be off by a little.
    EXPECT_NEAR (onPixel.getRed(), field (LF::shellControlActive).getRed(), 2);
    // A disabled toggle that is off is not faded; it takes the chord cell fill in full.
    EXPECT_EQ (offImage.getPixelAt (2, 5), field (LF::chordCellFill));
}

TEST_F (QelLookAndFeelTest, ButtonWithItsOwnColourKeepsItOnlyWhileEnabledAndUp)
{
    juce::TextButton button ("B");
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff336699));
    button.setBounds (0, 0, 60, 30);
    EXPECT_EQ (snapshot (button).getPixelAt (6, 15).getARGB(), 0xff336699u);

    juce::Image image (juce::Image::ARGB, 60, 30, true);
    juce::Graphics g (image);
    // The last argument says that the button is held down. The button's own colour is passed in
    // but not used: a pressed button shows the active colour, darkened.
    look->drawButtonBackground (g, button, juce::Colour (0xff336699), false, true);
    EXPECT_EQ (image.getPixelAt (6, 15), field (LF::shellControlActive).darker (0.2f));
}

TEST_F (QelLookAndFeelTest, ShortTabsAreEightyPixelsWide)
{
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    bar.addTab ("A", juce::Colours::transparentBlack, 0);
    bar.addTab ("A much longer tab caption indeed", juce::Colours::transparentBlack, 1);
    // A one-letter caption needs far less than 80 pixels, so the minimum width applies; the long
    // caption goes beyond it.
    EXPECT_EQ (look->getTabButtonBestWidth (*bar.getTabButton (0), 30), 80);
    EXPECT_GT (look->getTabButtonBestWidth (*bar.getTabButton (1), 30), 80);
}

TEST_F (QelLookAndFeelTest, TinyTooltipAndKnobDrawWithoutFault)
{
    juce::Image image (juce::Image::ARGB, 10, 8, true);
    juce::Graphics g (image);
    // An area this small has practically no room for text, yet the background must still be filled
    // at its centre.
    look->drawTooltip (g, "Long tooltip text", 10, 6);
    EXPECT_EQ (image.getPixelAt (5, 3), field (LF::shellCard));

    juce::Slider knob;
    juce::Image small (juce::Image::ARGB, 8, 8, true);
    juce::Graphics gk (small);
    look->drawRotarySlider (gk, 0, 0, 8, 8, 0.5f, -2.0f, 2.0f, knob);
    // At 8 by 8 pixels no room is left for the arcs, so the track colour must not appear and no
    // arc of negative size may be attempted.
    EXPECT_EQ (countPixels (small, field (LF::shellKnobTrack)), 0);
}

TEST_F (QelLookAndFeelTest, ResetDropsOwnColoursSoTheLookAppliesAgain)
{
    juce::Component root;
    juce::Label label;
    label.setColour (juce::Label::textColourId, juce::Colours::red);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::blue);
    juce::TextButton button ("b");
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::green);
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::green);
    juce::ToggleButton toggle ("t");
    toggle.setColour (juce::ToggleButton::textColourId, juce::Colours::yellow);
    juce::TabbedComponent tabs (juce::TabbedButtonBar::TabsAtTop);
    tabs.addTab ("One", juce::Colours::red, new juce::Component(), true);
    // The label sits one level down, to show that the reset also goes into children of children.
    juce::Component nested;
    nested.addAndMakeVisible (label);
    root.addAndMakeVisible (nested);
    root.addAndMakeVisible (button);
    root.addAndMakeVisible (toggle);
    root.addAndMakeVisible (tabs);

    QelLookAndFeel::resetComponentColours (root);

    // The colour has to be removed, not overwritten. A label that merely received the current text
    // colour would look right now but would not follow the next change of the look.
    EXPECT_FALSE (label.isColourSpecified (juce::Label::textColourId));
    EXPECT_FALSE (label.isColourSpecified (juce::Label::backgroundColourId));
    EXPECT_EQ (label.findColour (juce::Label::textColourId), field (LF::shellText));
    EXPECT_FALSE (button.isColourSpecified (juce::TextButton::buttonColourId));
    EXPECT_EQ (button.findColour (juce::TextButton::textColourOffId), field (LF::shellText));
    EXPECT_FALSE (toggle.isColourSpecified (juce::ToggleButton::textColourId));
    // A tab holds its background colour as part of its own data and cannot fall back to the look,
    // so it is given the window colour.
    EXPECT_EQ (tabs.getTabBackgroundColour (0), field (LF::shellWindow));
}

TEST_F (QelLookAndFeelTest, TextFieldColoursReadOnTheFillAndOnTheSelectionWithOrWithoutFocus)
{
    struct Case
    {
        const char* what;
        juce::uint32 fill, text, highlight;
        // True where the selection colour can stay as given, false where it has to be changed to
        // make selected text readable.
        bool highlightKept;
    } cases[] = {
        { "dark ink on cream, teal selection", 0xfffefaf3, 0xff080a0e, 0xff10a5b4, true },
        { "light ink on navy, coral selection", 0xff30366a, 0xffeef0ff, 0xffff6f61, false },
        { "light ink on purple, yellow selection", 0xff3a1a58, 0xfffff4e0, 0xfff5b700, false },
        { "half-strength selection as given", 0xfff2ead6, 0xff3b2a1a, 0x801e6b24, true },
        { "text that does not read on its fill", 0xff404040, 0xff505050, 0xffe0a830, true },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        auto set = qel::test::distinctColourSet();
        set[LF::shellText] = juce::Colour (k.text);
        // The wanted text colour is read from the published set, not passed as an argument, so it
        // has to be published before the call.
        publishColourGlobals (set);
        const juce::Colour fill (k.fill), highlight (k.highlight);
        const auto c = textFieldColoursOver (fill, highlight);

        EXPECT_GE (contrastRatio (c.text, fill), 4.5f);
        EXPECT_EQ (c.caret, c.text);
        // Compared in both directions: an acceptable selection must not be altered, and an
        // unreadable one must not be kept.
        EXPECT_EQ (c.highlight == highlight, k.highlightKept) << c.highlight.toDisplayString (true);
        // Strength is preserved even when the hue or brightness changes, so a translucent
        // selection stays as translucent as it was.
        EXPECT_EQ (c.highlight.getAlpha(), highlight.getAlpha());
        // The selection may be translucent, so contrast is measured on what is seen, the selection
        // laid over the fill.
        EXPECT_GE (contrastRatio (c.highlightedText, fill.overlaidWith (c.highlight)), 4.5f);
        // JUCE draws the selection at half strength in a text editor without focus, while the
        // selected text keeps its one colour, so that colour has to be readable on both mixes.
        EXPECT_GE (contrastRatio (c.highlightedText, fill.overlaidWith (c.highlight.withMultipliedAlpha (0.5f))), 4.5f);
    }
}

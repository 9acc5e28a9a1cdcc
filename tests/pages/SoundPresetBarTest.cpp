/*
 * Checks how the sound preset bar shares out its width and how its caption is painted. The layout
 * test resizes one bar three times and compares the bounds in whole pixels. The render test lays a
 * bar on a card-coloured background, renders it once for each theme and looks for the caption's
 * ink in the image.
 */
#include "ToolbarTestSupport.h"

#include "pages/SoundPresetBar.h"
#include "theme/LegacyColourSet.h"
#include "ui/CardDrawing.h"

using namespace qel;
using namespace qel::test;

namespace
{
TEST (SoundPresetBarLayout, CaptionListAndButtonsInOneRowGivingWayFromTheRight)
{
    SoundPresetBar bar;
    auto& combo = bar.getPresetCombo();
    auto& save = bar.getSaveButton();
    auto& remove = bar.getDeleteButton();
    const int strip = juce::roundToInt (ui::getCaptionWidth ("Sound")) + 8;

    bar.setBounds (0, 0, 600, 30);
    EXPECT_EQ (bar.getCaptionStripWidth(), strip);
    EXPECT_EQ (combo.getBounds(), juce::Rectangle<int> (strip, 0, 190, 30));
    EXPECT_EQ (save.getBounds(), juce::Rectangle<int> (strip + 196, 0, save.getPreferredWidth(), 30));
    EXPECT_EQ (remove.getBounds(), juce::Rectangle<int> (save.getRight() + 6, 0, remove.getPreferredWidth(), 30));
    EXPECT_FALSE (remove.isEnabled()) << "nothing to delete yet";

    // Narrower than its content: the list first, then what is left.
    bar.setBounds (0, 0, strip + 200, 30);
    EXPECT_EQ (combo.getWidth(), 190);
    // The list's 190 and a gap of 6 leave 4 of the 200 pixels for Save, and nothing for Delete.
    EXPECT_EQ (save.getBounds(), juce::Rectangle<int> (strip + 196, 0, 4, 30));
    EXPECT_EQ (remove.getWidth(), 0);

    // Too narrow even for the caption, whose strip shrinks to the bar's own width.
    bar.setBounds (0, 0, strip / 2, 30);
    EXPECT_EQ (bar.getCaptionStripWidth(), strip / 2);
    EXPECT_EQ (combo.getWidth(), 0);
}

class SoundPresetBarRender : public ToolbarTest, public testing::WithParamInterface<NamedTheme>
{};

TEST_P (SoundPresetBarRender, TheCaptionIsDrawnInTheStripInTheDimTextColour)
{
    // Set before the colours are read and the bar is built, so that expected and painted colours
    // belong to one theme.
    ScopedTheme theme (GetParam().make());
    const auto& colours = published();

    struct Background : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (published().shellCard); }
    } background;
    SoundPresetBar bar;
    background.setBounds (0, 0, 420, 30);
    bar.setBounds (0, 0, 420, 30);
    background.addAndMakeVisible (bar);
    bar.getPresetCombo().addItem ("Warm Pad", 1);
    bar.getPresetCombo().setSelectedId (1, juce::dontSendNotification);

    const auto image = render (background, juce::String ("pages_sound_preset_bar_") + GetParam().name);
    const auto ink = inkColumns (image, colours.shellTextDim, colours.shellCard,
                                 { 0, 0, bar.getCaptionStripWidth(), 30 });
    EXPECT_FALSE (ink.isEmpty());
    EXPECT_LE (ink.getEnd(), bar.getCaptionStripWidth());
    // One pixel in from the left edge and half-way down the 30-pixel row, away from the corners.
    EXPECT_TRUE (pixelIs (image, bar.getPresetCombo().getX() + 1, 15, colours.shellControlBorder)) << "the list's outline";
}

INSTANTIATE_TEST_SUITE_P (Themes, SoundPresetBarRender, testing::ValuesIn (testThemes),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace

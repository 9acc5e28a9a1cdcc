// The settings page's cards, rows and buttons where they land, what paint draws, and renders.
#include "SettingsTestSupport.h"

using namespace qel;
using namespace qel::test;

namespace
{
using R = juce::Rectangle<int>;

struct ExpectedCard
{
    const char* title;
    R bounds;
};

// A wrong number of cards ends this helper before cards[i] could run past the end, but the calling
// test goes on.
void expectCards (const SettingsContent& content, std::initializer_list<ExpectedCard> expected)
{
    const auto& cards = content.getCards();
    ASSERT_EQ (cards.size(), expected.size());
    size_t i = 0;
    for (const auto& e : expected)
    {
        EXPECT_EQ (cards[i].title, juce::String (e.title)) << i;
        EXPECT_EQ (cards[i].bounds, e.bounds) << e.title;
        ++i;
    }
}

class SettingsLayout : public SettingsTest
{};

TEST_F (SettingsLayout, StandaloneAtWidth1000WithEightThemes)
{
    // The swatches' height, and with it each position further down, depends on the number of
    // themes, so a changed list stops the test here.
    ASSERT_EQ (getThemeList().size(), 8u);
    SettingsPane pane (nullptr);
    pane.setSize (1000, 700);
    auto& c = pane.getContent();
    ASSERT_EQ (c.swatches.getPreferredHeight(), 108);

    // The content keeps the full 1000 px although it is taller than the pane and needs a scroll
    // bar.
    EXPECT_EQ (c.getWidth(), 1000);
    // Margins and gaps are 16, so a half-width card is (968 - 16) / 2 = 476 wide and the right
    // column starts at 16 + 476 + 16 = 508. Downwards each row of cards starts 16 below the last:
    // 176 + 16 = 192, 406 + 16 = 422, 636 + 16 = 652. The reset button takes 1300 to 1328, between
    // Keybinds and Updates.
    expectCards (c, { { "Theme", { 16, 0, 968, 176 } },
                      { "Appearance", { 16, 192, 476, 214 } },
                      { "MIDI", { 508, 192, 476, 214 } },
                      { "Voicing & Audio", { 16, 422, 476, 214 } },
                      { "Palette", { 508, 422, 476, 214 } },
                      { "Keybinds", { 16, 652, 968, 632 } },
                      { "Updates", { 16, 1344, 968, 176 } } });

    // Title band buttons: right-aligned at 30 + w - p, the other 10 (Keybinds: 8) left of it.
    const int next = c.nextThemeButton.getPreferredWidth(), edit = c.editThemeButton.getPreferredWidth();
    EXPECT_EQ (c.nextThemeButton.getBounds(), R (30 + 940 - next, 15, next, 28));
    EXPECT_EQ (c.editThemeButton.getBounds(), R (30 + 940 - next - 10 - edit, 15, edit, 28));
    EXPECT_EQ (c.swatches.getBounds(), R (30, 54, 940, 108));
    EXPECT_FALSE (c.themeList.isVisible());
    EXPECT_FALSE (c.themeLabel.isVisible());

    const int reset = c.resetKeybindsButton.getPreferredWidth(), save = c.saveKeybindsButton.getPreferredWidth();
    EXPECT_EQ (c.resetKeybindsButton.getBounds(), R (30 + 940 - reset, 667, reset, 28));
    EXPECT_EQ (c.saveKeybindsButton.getBounds(), R (30 + 940 - reset - 8 - save, 667, save, 28));
    // The editor starts 54 below the card's top, 652 + 54 = 706, and leaves 14 under it: 54 + 564
    // + 14 gives the card's 632.
    EXPECT_EQ (c.keybindEditor.getBounds(), R (30, 706, 940, 564));

    EXPECT_EQ (c.resetAllButton.getBounds(), R (16, 1300, c.resetAllButton.getPreferredWidth() + 24, 28));
    // Below the foot the update card, its inside given to the card's own rows.
    EXPECT_EQ (c.updateCard.getBounds(), R (30, 1358, 940, 148));
    // The Updates card ends at 1344 + 176 = 1520, and the margin of 16 closes the page.
    EXPECT_EQ (c.getHeight(), 1536);
    // As the last child the editor lies in front of its siblings.
    EXPECT_EQ (c.getIndexOfChildComponent (&c.keybindEditor), c.getNumChildComponents() - 1);
}

TEST_F (SettingsLayout, RowsFillTheirCardsFromTheRight)
{
    auto enginePtr = std::make_unique<FakeDeviceEngine>(); // about 1 MB: not on the stack
    auto& engine = *enginePtr;
    SettingsPane pane (&engine);
    pane.setSize (1000, 700);
    auto& c = pane.getContent();
    const int stepper = c.octaveStepper.getPreferredWidth();
    const int refresh = c.refreshButton.getPreferredWidth();
    // Inside its padding of 14 a card has 476 - 28 = 448 px. The device list gets half of what the
    // refresh button and a gap of 8 leave, but no more than 240.
    const int deviceSlot = std::min (240, (448 - refresh - 8) / 2);

    struct Case
    {
        const char* what;
        juce::Component& component;
        R bounds;
    };
    // The card's inside ends at x = 16 + 476 - 14 = 478. Each row starts 38 below the last, and
    // controls are centred in its height of 32: a 24 px switch sits 4 down, a 28 px control 2
    // down. Four rows make the card 54 + 4 * 32 + 3 * 6 + 14 = 214 high.
    const Case cases[] = {
        // Appearance: rows of 32 with gaps of 6 from y 246; a switch sits at its slot's right edge.
        { "font list", c.fontList, { 310, 248, 168, 28 } },
        { "font label", c.fontLabel, { 30, 246, 272, 32 } },
        { "jazz switch", c.jazzSwitch, { 442, 288, 36, 24 } },
        { "jazz label", c.jazzLabel, { 30, 284, 272, 32 } },
        { "laser switch", c.laserSwitch, { 442, 326, 36, 24 } },
        { "show keybinds switch", c.showKeybindsSwitch, { 442, 364, 36, 24 } }, // the last row has no gap left
        // MIDI: the right column.
        { "auto input switch", c.autoInputSwitch, { 934, 250, 36, 24 } },
        { "auto output label", c.autoOutputLabel, { 522, 284, 272, 32 } },
        // Voicing & Audio: two controls in one row, the rightmost first.
        { "octave stepper", c.octaveStepper, { 478 - stepper, 478, stepper, 28 } },
        { "bass lock switch", c.bassLockSwitch, { 442, 556, 36, 24 } },
        { "bass lock stepper", c.bassLockStepper, { 434 - stepper, 554, stepper, 28 } },
        { "bass lock label", c.bassLockLabel, { 30, 552, 404 - stepper - 8, 32 } },
        { "refresh", c.refreshButton, { 478 - refresh, 592, refresh, 28 } },
        { "device list", c.deviceList, { 470 - refresh - deviceSlot, 592, deviceSlot, 28 } },
        // Palette
        { "keep playing switch", c.keepPlayingSwitch, { 934, 480, 36, 24 } },
        { "update chord label", c.updateChordLabel, { 522, 514, 272, 32 } },
    };
    for (const auto& k : cases)
        EXPECT_EQ (k.component.getBounds(), k.bounds) << k.what;
}

TEST_F (SettingsLayout, NarrowCardCentresASwitchOnItsSlot)
{
    SettingsPane pane (nullptr);
    pane.setSize (150, 700); // half-width cards of 51: 23 free, a switch slot of 11
    auto& c = pane.getContent();
    EXPECT_EQ (c.getCards()[1].bounds, R (16, 192, 51, 214));
    // The slot runs from 42 to 53, so the 36 px switch starts at 42 + (11 - 36) / 2 = 30 and
    // sticks out on both sides. The label gets the remaining 23 - 11 - 8 = 4.
    EXPECT_EQ (c.jazzSwitch.getBounds(), R (30, 288, 36, 24));
    EXPECT_EQ (c.jazzLabel.getBounds(), R (30, 284, 4, 32));
}

TEST_F (SettingsLayout, PluginHasVoicingCardAndNoKeybinds)
{
    SettingsPane pane (nullptr, SettingsVariant::plugin);
    pane.setSize (1000, 700);
    auto& c = pane.getContent();
    // Three rows in each middle card instead of four take 32 + 6 = 38 off its height: 214 - 38 =
    // 176. Without Keybinds the reset button follows at 560 + 16 = 576.
    expectCards (c, { { "Theme", { 16, 0, 968, 176 } },
                      { "Appearance", { 16, 192, 476, 176 } },
                      { "MIDI", { 508, 192, 476, 176 } },
                      { "Voicing", { 16, 384, 476, 176 } },
                      { "Palette", { 508, 384, 476, 176 } },
                      { "Updates", { 16, 620, 968, 176 } } });
    EXPECT_EQ (c.resetAllButton.getY(), 576);
    EXPECT_EQ (c.getHeight(), 812);

    // These members exist in the plugin too but are not added to the page. The editor differs: it
    // stays a child and has no width.
    for (juce::Component* absent : std::initializer_list<juce::Component*> {
             &c.showKeybindsSwitch, &c.showKeybindsLabel, &c.deviceList, &c.deviceLabel, &c.refreshButton,
             &c.saveKeybindsButton, &c.resetKeybindsButton })
        EXPECT_EQ (absent->getParentComponent(), nullptr);
    EXPECT_EQ (c.keybindEditor.getParentComponent(), &c);
    EXPECT_EQ (c.keybindEditor.getWidth(), 0);
    // Three rows: the bass lock is the last, with no gap below.
    EXPECT_EQ (c.bassLockSwitch.getBounds(), R (442, 518, 36, 24));
}

TEST_F (SettingsLayout, EditorHeightFollowsItsColumns)
{
    struct Case
    {
        int pageWidth, editorWidth, editorHeight, contentHeight;
    };
    // The page's margins and the card's padding take 60 px, so the editor changes to one column
    // between 760 and 759. Its extra 1002 - 564 = 438 px reach the card and the page in full: 1536
    // + 438 = 1974.
    const Case cases[] = {
        { 820, 760, 564, 1536 },  // two columns
        { 819, 759, 1002, 1974 }, // one column
    };
    // One pane serves both widths, so the second case also shows that a resize lays out the page
    // again.
    SettingsPane pane (nullptr);
    for (const auto& k : cases)
    {
        pane.setSize (k.pageWidth, 600);
        auto& c = pane.getContent();
        EXPECT_EQ (c.keybindEditor.getBounds(), R (30, 706, k.editorWidth, k.editorHeight)) << k.pageWidth;
        ASSERT_EQ (c.getCards()[5].title, "Keybinds");
        EXPECT_EQ (c.getCards()[5].bounds.getHeight(), k.editorHeight + 68) << k.pageWidth;
        EXPECT_EQ (c.getHeight(), k.contentHeight) << k.pageWidth;
    }
}

TEST_F (SettingsLayout, ViewportScrollsVerticallyOnly)
{
    SettingsPane pane (nullptr);
    pane.setSize (1000, 600);
    auto& viewport = pane.getViewport();
    EXPECT_EQ (viewport.getBounds(), pane.getLocalBounds());
    EXPECT_EQ (viewport.getViewedComponent(), &pane.getContent());
    EXPECT_TRUE (viewport.isVerticalScrollBarShown());
    // The content is as wide as the viewport while the vertical bar covers 8 px of it, so a
    // viewport that allowed sideways scrolling could show a second bar.
    EXPECT_FALSE (viewport.isHorizontalScrollBarShown());
    EXPECT_EQ (viewport.getScrollBarThickness(), 8);
    // The page is 1536 high in a view of 600, so 500 lies within the 936 px it can scroll.
    viewport.setViewPosition (0, 500);
    EXPECT_EQ (viewport.getViewPosition(), juce::Point<int> (0, 500));
}

TEST_F (SettingsLayout, Width32DrawsNoCard)
{
    SettingsPane pane (nullptr);
    pane.setSize (32, 600);
    auto& c = pane.getContent();
    // 32 less both margins leaves 0 for a full-width card and (0 - 16) / 2 = -8 for a half-width
    // one, so paint has to cope with negative widths.
    for (const auto& card : c.getCards())
        EXPECT_LE (card.bounds.getWidth(), 0) << card.title;

    // The cards are all paint draws: nothing, not even a title.
    juce::Image image (juce::Image::ARGB, 32, c.getHeight(), true);
    {
        juce::Graphics g (image);
        c.paint (g);
    }
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_TRUE (isTransparent (image, x, y)) << x << ", " << y;

    // The title band buttons keep their widths, centred on x = 30.
    const int next = c.nextThemeButton.getPreferredWidth();
    EXPECT_EQ (c.nextThemeButton.getBounds(), R (30 - next / 2, 15, next, 28));
}

//==============================================================================
// Hard shadows 5 px down and right in the border colour, cards in the card colour; the
// PNGs are for review.
struct RenderCase
{
    // Used both in the PNG's name and as the test's name suffix, so it must be unique and hold
    // only letters, digits and underscores, as GoogleTest asks.
    const char* name;
    const char* themeId;
    SettingsVariant variant;
    // Left out by the cases that use the usual page width.
    int width = 1000;
};

class SettingsRender : public SettingsTest, public testing::WithParamInterface<RenderCase>
{};

TEST_P (SettingsRender, CardsWithHardShadows)
{
    // The theme is chosen before the pane is built and before published() is read, so the drawing
    // and the expected colours come from the same theme.
    selectTheme (GetParam().themeId, programLook());
    auto enginePtr = std::make_unique<FakeDeviceEngine>(); // about 1 MB: not on the stack
    auto& engine = *enginePtr;
    SettingsPane pane (&engine, GetParam().variant);
    PageBackdrop backdrop (pane);
    const int width = GetParam().width;
    // The content's height depends on its width, so the pane first gets the width with any height.
    // Pane and backdrop then grow to the height found, which brings each card into the picture
    // without scrolling.
    pane.setSize (width, 100);
    const int height = pane.getContent().getHeight();
    backdrop.setSize (width, height);
    pane.setSize (width, height);
    pane.sendLookAndFeelChange();

    const auto image = renderToFile (backdrop, juce::String ("settings_") + GetParam().name);
    const auto& colours = published();
    for (const auto& card : pane.getContent().getCards())
    {
        const auto& b = card.bounds;
        // Two px outside the right edge falls within the 5 px shadow. Near the top corner, at y +
        // 2, the shadow hasn't begun yet, so the window colour must show there.
        EXPECT_TRUE (pixelIs (image, b.getRight() + 2, b.getY() + 40, colours.shellBorder)) << card.title;
        EXPECT_TRUE (pixelIs (image, b.getX() + 40, b.getBottom() + 2, colours.shellBorder)) << card.title;
        EXPECT_TRUE (pixelIs (image, b.getRight() + 2, b.getY() + 2, colours.shellWindow)) << card.title;
        // The first px inside the corner belongs to the card's outline, while 6 px in from the
        // lower left is past it and still in the padding, clear of any row.
        EXPECT_TRUE (pixelIs (image, b.getX() + 1, b.getY() + 1, colours.shellBorder)) << card.title;
        EXPECT_TRUE (pixelIs (image, b.getX() + 6, b.getBottom() - 6, colours.shellCard)) << card.title;
    }
}

// At 640 the editor has 640 - 60 = 580 px, so the narrow case is also the one that draws the key
// bindings in a single column.
INSTANTIATE_TEST_SUITE_P (Settings, SettingsRender,
                          testing::Values (RenderCase { "standalone_natural", "natural", SettingsVariant::standalone },
                                           RenderCase { "standalone_subway_map", "subway_map", SettingsVariant::standalone },
                                           RenderCase { "standalone_modern_lab", "modern_lab", SettingsVariant::standalone },
                                           RenderCase { "plugin_natural", "natural", SettingsVariant::plugin },
                                           RenderCase { "standalone_granny_narrow", "granny", SettingsVariant::standalone, 640 },
                                           RenderCase { "plugin_subway_map", "subway_map", SettingsVariant::plugin }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace

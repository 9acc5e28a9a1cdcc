/*
 * Exercises a small drag handle that draws grip dots and a number box and passes mouse events on
 * through callbacks. The render tests paint it into an image for each theme and probe single
 * pixels, while the repaint and mouse tests show it in a desktop window. The mouse fixture puts
 * the handle in a card that counts its layouts and notes each callback as text with its position,
 * so a test can compare the whole sequence of events.
 */
#include "UiTestSupport.h"

#include "ui/OrderHandle.h"

#include <memory>
#include <vector>

using qel::ui::OrderHandle;
using namespace qel::test;

namespace
{

struct CountingHandle : OrderHandle
{
    // Counts, then paints as usual, so a test can tell a real paint from a mere repaint request.
    void paint (juce::Graphics& g) override
    {
        ++paints;
        OrderHandle::paint (g);
    }

    int paints = 0;
};

// A card that lays its handle out again whenever it is shown or hidden.
struct Card : juce::Component
{
    void resized() override { ++layouts; }
    int layouts = 0;
};

class OrderHandleRender : public testing::TestWithParam<NamedTheme>
{};

TEST_P (OrderHandleRender, GripDotsAndNumberBox)
{
    // Set before the handle is built and the colours are read, so that the painting and the
    // expected values come from the same theme.
    ScopedTheme theme (GetParam().make());
    const auto& colours = qel::published();

    OrderHandle handle;
    handle.setBounds (0, 0, 60, 20);
    handle.setOrderNumber (3);
    const auto image = render (handle, juce::String ("order_handle_") + GetParam().name);

    // Dots are centred at x 1 and 5.5, y 5, 10 and 15.
    EXPECT_TRUE (pixelIs (image, 5, 9, colours.shellTextDim, 12));
    EXPECT_TRUE (pixelIs (image, 0, 14, colours.shellTextDim, 12));
    EXPECT_TRUE (isTransparent (image, 3, 10)) << "between the two columns";
    EXPECT_TRUE (isTransparent (image, 5, 12)) << "between two rows";

    // The box fills the last 22 pixels over the full height; the number is in the card colour.
    EXPECT_TRUE (pixelIsOpaque (image, 38, 0, colours.shellText));
    EXPECT_TRUE (pixelIsOpaque (image, 59, 19, colours.shellText));
    EXPECT_TRUE (isTransparent (image, 37, 10)) << "no outline while idle";

    // The box covers x 38 to 60, so its middle is 49. The two pixels of slack below allow for the
    // shape of the digit.
    const auto number = inkColumns (image, colours.shellCard, colours.shellText, { 38, 0, 22, 20 });
    ASSERT_FALSE (number.isEmpty());
    EXPECT_NEAR ((number.getStart() + number.getEnd()) / 2.0, 49.0, 2.0) << "centred in the box";
}

TEST_P (OrderHandleRender, NarrowHandleIsCoveredByItsBox)
{
    ScopedTheme theme (GetParam().make());
    OrderHandle handle;
    handle.setBounds (0, 0, 15, 20);
    const auto image = render (handle, juce::String ("order_handle_narrow_") + GetParam().name);

    // The box starts 7 pixels left of the handle and hides the grip.
    EXPECT_TRUE (pixelIsOpaque (image, 0, 1, qel::published().shellText));
    EXPECT_TRUE (pixelIsOpaque (image, 1, 18, qel::published().shellText));
    EXPECT_TRUE (pixelIsOpaque (image, 14, 10, qel::published().shellText));
}

// The theme's name becomes part of the test's name, where googletest accepts only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P (Themes, OrderHandleRender, testing::ValuesIn (testThemes),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (OrderHandleNumber, SameNumberDoesNotRepaint)
{
    QEL_REQUIRE_DISPLAY();
    CountingHandle handle;
    handle.setBounds (0, 0, 60, 20);
    DesktopWindow window (handle, 60, 20);
    pump (50);

    // Attached after the first paints have settled, so the recorder and the count below see only
    // what setOrderNumber causes.
    auto& repaints = RepaintRecorder::attach (handle);
    pump (50);
    const int before = handle.paints;
    // A fresh handle already has the number 1, so this must cause neither a request nor a paint.
    handle.setOrderNumber (1);
    pump (50);
    EXPECT_EQ (handle.paints, before);
    EXPECT_TRUE (repaints.requests.empty());

    handle.setOrderNumber (4);
    pump (50);
    EXPECT_GT (handle.paints, before);
    EXPECT_EQ (repaints.requests.size(), 1u);
    EXPECT_EQ (handle.getOrderNumber(), 4);
}

class OrderHandleMouse : public testing::Test
{
protected:
    void SetUp() override
    {
        QEL_REQUIRE_DISPLAY();
        card.setBounds (0, 0, 200, 60);
        handle.setBounds (20, 20, 60, 20);
        card.addAndMakeVisible (handle);
        handle.onPress = [this] (const juce::MouseEvent& e) { events.push_back ("press " + e.position.toString()); };
        handle.onDrag = [this] (const juce::MouseEvent& e) { events.push_back ("drag " + e.position.toString()); };
        handle.onRelease = [this] (const juce::MouseEvent& e) { events.push_back ("release " + e.position.toString()); };
        window = std::make_unique<DesktopWindow> (card, 200, 60);
    }

    // Takes the window down while the card and the handle it shows still exist. With no window
    // made, reset does nothing.
    void TearDown() override { window.reset(); }

    Card card;
    OrderHandle handle;
    std::vector<juce::String> events;
    std::unique_ptr<DesktopWindow> window;
};

TEST_F (OrderHandleMouse, PressAndReleaseWithoutMovingNeverDrags)
{
    window->moveTo (handle, { 10.0f, 10.0f });
    window->click (handle, { 10.0f, 10.0f });
    EXPECT_EQ (events, (std::vector<juce::String> { "press 10, 10", "release 10, 10" }));
}

TEST_F (OrderHandleMouse, EventsArriveInTheHandlesCoordinatesForEveryButton)
{
    window->press (handle, { 5.0f, 5.0f }, juce::ModifierKeys::rightButtonModifier);
    // y 30 is below the 20 pixel high handle. The component that took the press keeps getting the
    // drag and the release, at positions that may leave its bounds.
    window->dragTo (handle, { 5.0f, 30.0f });
    window->releaseAt (handle, { 5.0f, 30.0f });
    EXPECT_EQ (events, (std::vector<juce::String> { "press 5, 5", "drag 5, 30", "release 5, 30" }));
}

TEST_F (OrderHandleMouse, OutlineWhileHoveredOrPressedAndGoneAfterReleaseOutside)
{
    const auto& accent = qel::published().shellAccent;

    window->moveTo (handle, { 10.0f, 10.0f });
    EXPECT_TRUE (handle.isHovered());
    // Column 37 is just left of the box, which starts at 38. It is transparent while the handle is
    // idle, so accent colour there can only be the outline.
    EXPECT_TRUE (pixelIsOpaque (render (handle, "order_handle_hovered"), 37, 10, accent));

    window->press (handle, { 10.0f, 10.0f });
    window->dragTo (handle, { 150.0f, 30.0f }); // well outside the handle
    EXPECT_TRUE (handle.isPressed());
    EXPECT_TRUE (pixelIsOpaque (render (handle, "order_handle_pressed"), 37, 10, accent));

    window->releaseAt (handle, { 150.0f, 30.0f });
    EXPECT_FALSE (handle.isPressed());
    EXPECT_FALSE (handle.isHovered());
    EXPECT_TRUE (isTransparent (render (handle, "order_handle_released_outside"), 37, 10));
}

TEST_F (OrderHandleMouse, ShowingOrHidingTheHandleLaysTheCardOut)
{
    // Setting up the fixture can lay the card out too, so the test counts from here. Each change
    // of visibility must add exactly one layout.
    const int before = card.layouts;
    handle.setVisible (false);
    EXPECT_EQ (card.layouts, before + 1);
    handle.setVisible (true);
    EXPECT_EQ (card.layouts, before + 2);
}

TEST (OrderHandleFocus, NeverTakesTheKeyboardFocus)
{
    OrderHandle handle;
    EXPECT_FALSE (handle.getWantsKeyboardFocus());
    EXPECT_EQ (handle.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
}

} // namespace

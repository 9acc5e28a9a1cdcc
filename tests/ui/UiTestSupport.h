#pragma once

// Shared helpers for the control tests: offscreen renders written as PNG and sampled at
// pixels, themes activated for a test, and a real desktop window (under X) through whose
// peer mouse and key events are delivered exactly as JUCE delivers the system's.

#include "theme/LegacyColourSet.h"
#include "theme/Theme.h"
#include "theme/ThemeTokens.h"
#include "ui/ValueEntry.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace qel::test
{

//==============================================================================
// A folder of the test output (renders for review), made when missing.
inline juce::File outputFolder (const juce::String& kind)
{
    auto folder = juce::File (QEL_TEST_OUTPUT).getChildFile (kind);
    folder.createDirectory();
    return folder;
}

inline juce::File uiOutputFolder() { return outputFolder ("ui"); }

inline void savePngIn (const juce::File& folder, const juce::Image& image, const juce::String& name)
{
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    juce::PNGImageFormat().writeImageToStream (image, out);
}

// The component painted offscreen at scale 1, as it would be on screen; saved for review.
inline juce::Image renderInto (const juce::File& folder, juce::Component& component, const juce::String& name)
{
    auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    savePngIn (folder, image, name);
    return image;
}

inline void savePng (const juce::Image& image, const juce::String& name) { savePngIn (uiOutputFolder(), image, name); }
inline juce::Image render (juce::Component& component, const juce::String& name) { return renderInto (uiOutputFolder(), component, name); }

inline juce::String argb (juce::Colour c)
{
    return c.toDisplayString (true);
}

// Compares the colour of a pixel (alpha ignored: partly covered pixels keep the fill's colour
// once unpremultiplied) with an expected colour, within `tolerance` per channel.
inline testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 6)
{
    const auto actual = image.getPixelAt (x, y);
    const int dr = std::abs ((int) actual.getRed() - (int) expected.getRed());
    const int dg = std::abs ((int) actual.getGreen() - (int) expected.getGreen());
    const int db = std::abs ((int) actual.getBlue() - (int) expected.getBlue());

    if (actual.getAlpha() > 0 && juce::jmax (dr, dg, db) <= tolerance)
        return testing::AssertionSuccess();

    return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << argb (actual)
                                       << ", expected " << argb (expected);
}

inline testing::AssertionResult pixelIsOpaque (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 6)
{
    const auto alpha = image.getPixelAt (x, y).getAlpha();
    if (alpha < 250)
        return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") has alpha " << (int) alpha;

    return pixelIs (image, x, y, expected, tolerance);
}

inline int colourDistance (juce::Colour a, juce::Colour b)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) + std::abs ((int) a.getGreen() - (int) b.getGreen())
           + std::abs ((int) a.getBlue() - (int) b.getBlue());
}

// For thin strokes that cover no pixel whole: the pixel leans towards the stroke's colour.
inline testing::AssertionResult pixelCloserTo (const juce::Image& image, int x, int y, juce::Colour expected, juce::Colour other)
{
    const auto actual = image.getPixelAt (x, y);
    if (actual.getAlpha() > 0 && colourDistance (actual, expected) < colourDistance (actual, other))
        return testing::AssertionSuccess();

    return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << argb (actual) << ", nearer "
                                       << argb (other) << " than " << argb (expected);
}

// Columns holding ink: pixels clearly off the background and leaning towards `ink`
// (small text is antialiased, so few pixels carry the text colour exactly).
inline juce::Range<int> inkColumns (const juce::Image& image, juce::Colour ink, juce::Colour background,
                                    juce::Rectangle<int> within = {})
{
    if (within.isEmpty())
        within = image.getBounds();

    int first = -1, last = -1;
    for (int x = within.getX(); x < within.getRight(); ++x)
        for (int y = within.getY(); y < within.getBottom(); ++y)
        {
            const auto c = image.getPixelAt (x, y);
            if (colourDistance (c, background) > 60 && colourDistance (c, ink) < colourDistance (c, background))
            {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }

    return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
}

inline bool isTransparent (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getAlpha() == 0;
}

//==============================================================================
// Records a component's own repaint requests (the window system's exposures never pass
// through here), and paints it as usual. Works without a window: a visible component
// reports its requests even when it has no parent.
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    // Installs a recorder on the component, which owns it from then on; the request that
    // installing it makes is not recorded.
    static RepaintRecorder& attach (juce::Component& component)
    {
        auto* recorder = new RepaintRecorder (component);
        component.setCachedComponentImage (recorder);
        recorder->requests.clear();
        return *recorder;
    }

    void paint (juce::Graphics& g) override { component.paintEntireComponent (g, false); }
    bool invalidateAll() override
    {
        requests.push_back (component.getLocalBounds());
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        requests.push_back (area);
        return true;
    }
    void releaseResources() override {}

    std::vector<juce::Rectangle<int>> requests;

private:
    explicit RepaintRecorder (juce::Component& c) : component (c) {}
    juce::Component& component;
};

//==============================================================================
// Themes: the token registry's default theme, and a light one built here.
inline Theme defaultTheme()
{
    Theme theme;
    theme.id = "default";
    theme.name = "Default";
    theme.palette = defaultPalette();
    return theme;
}

inline Theme lightTheme()
{
    Theme theme;
    theme.id = "test_light";
    theme.name = "Test Light";
    theme.palette = defaultPalette();

    const std::pair<int, juce::uint32> bases[] = {
        { 0, 0xfff4f1eau }, // Window
        { 1, 0xffffffffu }, // Card
        { 2, 0xffe9e4d8u }, // Elevated
        { 3, 0xffa8a294u }, // Border
        { 4, 0xff1c1c22u }, // Ink
        { 5, 0xff5e5a66u }, // Ink Dim
        { 6, 0xff1f6fd1u }, // Accent Major
        { 7, 0xffc2412du }, // Accent Minor
    };

    for (const auto& [slot, base] : bases)
        theme.palette[(size_t) slot] = makeThemePaletteSlot (theme.palette[(size_t) slot].name, juce::Colour (base));

    // Unbound tokens keep their built-in colours: bind every token to its usual slot of this palette.
    for (const auto& token : ThemeTokens::getTokenTable())
        theme.assignments[std::string (token.name)] = getDefaultAssignment (token.name);

    return theme;
}

inline void activateTheme (const Theme& theme)
{
    auto& tokens = ThemeTokens::getInstance();
    tokens.setTheme (theme);
    publishColourGlobals (deriveLegacyColourSet (tokens.getWorkingTheme()));
}

struct ScopedTheme
{
    explicit ScopedTheme (const Theme& theme) { activateTheme (theme); }
    ~ScopedTheme() { activateTheme (defaultTheme()); }
};

struct NamedTheme
{
    const char* name;
    Theme (*make)();
};

inline const NamedTheme testThemes[] = { { "default", &defaultTheme }, { "light", &lightTheme } };

//==============================================================================
inline void pump (int milliseconds = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Runs the message loop until the condition holds, at most `milliseconds`; says whether it does.
template <typename Condition>
bool waitFor (Condition condition, int milliseconds = 3000)
{
    for (int waited = 0; waited < milliseconds && ! condition(); waited += 10)
        pump (10);
    return condition();
}

// A button click as the user makes it: delivered through the message loop.
inline void clickButton (juce::Button& button)
{
    button.triggerClick();
    pump (20);
}

// Ends a test that may have left a value editor open: cancelled, and its deferred deletion
// run before the window goes.
inline void cancelOpenValueEditor()
{
    if (auto* editor = ui::ValueEntry::getActiveEditor())
        editor->close (false);
    pump (20);
}

inline bool haveDisplay()
{
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0;
}

#define QEL_REQUIRE_DISPLAY()                                                                          \
    do                                                                                                 \
    {                                                                                                  \
        if (! ::qel::test::haveDisplay())                                                              \
            GTEST_SKIP() << "needs an X display: run under xvfb-run -a -s \"-screen 0 1600x1000x24\""; \
    } while (false)

// Keyboard focus is one per X server: test processes run in parallel would take it from each
// other. Holding this lock (a file lock in the build folder) while a window exists gives each
// test the display to itself; tests without windows still run in parallel.
class ScopedDisplayLock
{
public:
    ScopedDisplayLock()
    {
        const auto path = uiOutputFolder().getChildFile (".display.lock").getFullPathName();
        fd = ::open (path.toRawUTF8(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::flock (fd, LOCK_EX);
    }

    ~ScopedDisplayLock()
    {
        if (fd >= 0)
        {
            ::flock (fd, LOCK_UN);
            ::close (fd);
        }
    }

    ScopedDisplayLock (const ScopedDisplayLock&) = delete;
    ScopedDisplayLock& operator= (const ScopedDisplayLock&) = delete;

private:
    int fd = -1;
};

// A top-level window holding the component under test. Mouse and key events go through the
// window's peer, so JUCE's own hit-testing, drag, click-count and focus logic all apply.
class DesktopWindow
{
public:
    DesktopWindow (juce::Component& contentIn, int width, int height) : content (contentIn)
    {
        parkSystemPointer();
        holder.setOpaque (true);
        holder.addAndMakeVisible (content);
        holder.setBounds (40, 40, width, height);
        holder.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        holder.setVisible (true);
        holder.toFront (true);

        for (int i = 0; i < 100 && ! isFocused(); ++i)
        {
            holder.getPeer()->grabFocus();
            pump (20);
        }
    }

    ~DesktopWindow()
    {
        release();
        holder.removeChildComponent (&content);
        holder.removeFromDesktop();
        parkSystemPointer();
        pump (10);
    }

    // Test processes share one X server and its real pointer, which some tests move over
    // their window. A window that opens under it gets a late crossing report without
    // buttons, and JUCE ends the drag a test is sending through the peer. The pointer waits
    // in the screen's bottom-right corner, outside every test window (they open at 40, 40).
    static void parkSystemPointer()
    {
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            juce::Desktop::setMousePosition (display->totalArea.getBottomRight() - juce::Point<int> (1, 1));
    }

    juce::Component& getHolder() noexcept { return holder; }
    juce::ComponentPeer* getPeer() const { return holder.getPeer(); }
    bool isFocused() const { return getPeer() != nullptr && getPeer()->isFocused(); }

    // Positions are in the coordinates of `target`, a component inside the window.
    juce::Point<float> toPeer (juce::Component& target, juce::Point<float> local)
    {
        return holder.getLocalPoint (&target, local);
    }

    void moveTo (juce::Component& target, juce::Point<float> p) { send (toPeer (target, p), {}); }

    void press (juce::Component& target, juce::Point<float> p,
                juce::ModifierKeys::Flags button = juce::ModifierKeys::leftButtonModifier)
    {
        heldButton = button;
        send (toPeer (target, p), juce::ModifierKeys (button));
    }

    void dragTo (juce::Component& target, juce::Point<float> p) { send (toPeer (target, p), juce::ModifierKeys (heldButton)); }

    void releaseAt (juce::Component& target, juce::Point<float> p)
    {
        heldButton = 0;
        send (toPeer (target, p), {});
    }

    void click (juce::Component& target, juce::Point<float> p,
                juce::ModifierKeys::Flags button = juce::ModifierKeys::leftButtonModifier)
    {
        press (target, p, button);
        releaseAt (target, p);
    }

    void doubleClick (juce::Component& target, juce::Point<float> p)
    {
        click (target, p);
        click (target, p);
    }

    // Separates gestures so that JUCE does not join clicks into double clicks.
    void pause() { eventTime += 2000; }

    bool key (const juce::KeyPress& keyPress)
    {
        const bool used = getPeer()->handleKeyPress (keyPress);
        pump (10);
        return used;
    }

    void type (const juce::String& text)
    {
        for (auto c : text)
            getPeer()->handleKeyPress (juce::KeyPress ((int) c, juce::ModifierKeys(), c));
        pump (10);
    }

private:
    void send (juce::Point<float> peerPosition, juce::ModifierKeys mods)
    {
        eventTime += 20;
        getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, peerPosition, mods,
                                     juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                     eventTime);
    }

    void release()
    {
        if (heldButton != 0)
            releaseAt (holder, { 1.0f, 1.0f });
        // Park the pointer outside so the next test starts without hover state.
        send ({ -50.0f, -50.0f }, {});
        pause();
    }

    struct Holder : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    };

    ScopedDisplayLock displayLock; // first in, last out
    juce::Component& content;
    Holder holder;
    int heldButton = 0;
    static inline juce::int64 eventTime = juce::Time::currentTimeMillis();
};

} // namespace qel::test

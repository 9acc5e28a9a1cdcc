// The theme studio window under a real X server: one window per process, reused with its
// state, restored and raised when opened, its size limits, and the step after every studio
// change that makes the edited theme live in every top-level window.
#include "ThemeStudioTestSupport.h"

#include <dlfcn.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace qel;
using namespace qel::test;

namespace
{
// A second X client standing in for the window manager this bare server lacks: it iconifies
// a window the way a manager does (unmapped, WM_STATE iconic) and reads what JUCE did.
class StandInWindowManager
{
public:
    StandInWindowManager()
    {
        // The library is loaded at run time. If it is missing, the constructor leaves here with
        // the display still null, isReady() answers false and the test is skipped instead of
        // failing.
        library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        load (openDisplay, "XOpenDisplay");
        load (closeDisplay, "XCloseDisplay");
        load (internAtom, "XInternAtom");
        load (changeProperty, "XChangeProperty");
        load (unmapWindow, "XUnmapWindow");
        load (getAttributes, "XGetWindowAttributes");
        load (sync, "XSync");
        // A null name makes Xlib use the DISPLAY setting, so this connects to the server JUCE is
        // using, but as a client of its own.
        if (openDisplay != nullptr)
            display = openDisplay (nullptr);
    }

    ~StandInWindowManager()
    {
        // The display has to be closed before the library is unloaded, because closeDisplay points
        // into the library's code.
        if (display != nullptr)
            closeDisplay (display);
        if (library != nullptr)
            dlclose (library);
    }

    // Ask this before iconify() or isMapped(): both use the connection without checking it again.
    bool isReady() const { return display != nullptr && sync != nullptr && getAttributes != nullptr; }

    void iconify (::Window window)
    {
        const auto state = internAtom (display, "WM_STATE", False);
        // Xlib takes 32-bit property items as an array of long, even where a long has 64 bits, so
        // this must not become an int array. WM_STATE holds two items, the state and the icon
        // window, and 0 means that there is no icon window.
        long data[2] = { IconicState, 0 };
        changeProperty (display, window, state, state, 32, PropModeReplace, reinterpret_cast<unsigned char*> (data), 2);
        unmapWindow (display, window);
        // Requests are buffered on the client side. The sync sends them and waits until the server
        // has carried them out, so the window is unmapped by the time this returns. False keeps
        // any queued events.
        sync (display, False);
    }

    bool isMapped (::Window window)
    {
        // Waits for the server first, so that the answer is current. A zero result from
        // getAttributes means that the call failed and counts as not mapped; IsViewable also
        // requires every parent window to be mapped.
        sync (display, False);
        XWindowAttributes attributes {};
        return getAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
    }

private:
    template <typename Function>
    void load (Function& function, const char* name)
    {
        // The pointer type is deduced from the member passed in, so the cast follows that member's
        // declaration. A symbol that is not found leaves the member null.
        function = reinterpret_cast<Function> (dlsym (library, name));
    }

    // The null defaults matter: the constructor can return before it has loaded anything, and both
    // isReady() and the destructor then decide by these values.
    void* library = nullptr;
    Display* display = nullptr;
    Display* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (Display*) = nullptr;
    Atom (*internAtom) (Display*, const char*, int) = nullptr;
    int (*changeProperty) (Display*, ::Window, Atom, Atom, int, int, const unsigned char*, int) = nullptr;
    int (*unmapWindow) (Display*, ::Window) = nullptr;
    int (*getAttributes) (Display*, ::Window, XWindowAttributes*) = nullptr;
    int (*sync) (Display*, int) = nullptr;
};

::Window nativeWindow (juce::Component& window)
{
    // The window must be on the desktop already, because a component has no peer before that. JUCE
    // hands out the X11 id as a pointer, so it is turned into an integer of the same size first.
    return (::Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
}

// The program's main window as far as the studio cares: a resizable desktop window with its
// own look, holding the settings page.
struct StandInMainWindow : juce::DocumentWindow
{
    StandInMainWindow()
        : juce::DocumentWindow ("Qel Chords", juce::Colours::black, juce::DocumentWindow::allButtons, true)
    {
        setLookAndFeel (&look);
        setUsingNativeTitleBar (true);
        // The page is a member of this struct, so the window must not own it. The false keeps the
        // window from taking its size from the page.
        setContentNonOwned (&page, false);
        page.addAndMakeVisible (label);
        label.setBounds (10, 10, 200, 24);
        // A colour set on the label itself, different from what its look would give. It lets a
        // test see whether a theme change clears such colours.
        label.setColour (juce::Label::textColourId, juce::Colours::red);
        setBounds (20, 20, 520, 700);
        setVisible (true);
    }

    ~StandInMainWindow() override
    {
        // Members are destroyed before the base class, so the window would be left pointing at a
        // dead page and a dead look. Both links are cut here, while the members still exist.
        clearContentComponent();
        setLookAndFeel (nullptr);
    }

    QelLookAndFeel look;
    SettingsPane page { nullptr };
    juce::Label label { {}, "own colour" };
};

class StudioWindow : public StudioTest
{
protected:
    static ThemeStudioWindow& theWindow()
    {
        // Only looks the holder up and never makes one, so a test must have called
        // openThemeStudio() before it uses this or theStudio().
        auto* holder = ThemeStudioHolder::getInstanceWithoutCreating();
        EXPECT_NE (holder, nullptr);
        return *holder->getWindow();
    }

    static ui::QelThemeStudio& theStudio() { return *theWindow().getStudio(); }
};

TEST_F (StudioWindow, OpeningAgainShowsTheSameWindowWithItsStateAndTheNewCallback)
{
    QEL_REQUIRE_DISPLAY();
    ScopedDisplayLock display;
    juce::Component first, second;
    int firstCalls = 0, secondCalls = 0;

    openThemeStudio (&first, [&firstCalls] { ++firstCalls; });
    pump (30);
    auto* window = &theWindow();
    ASSERT_TRUE (window->isVisible());
    EXPECT_EQ (window->getName(), "Theme Studio");
    auto& studio = theStudio();

    selectSlotItem (studio, 0);
    ASSERT_TRUE (studio.previewThemePaletteSlot (juce::Colours::navy));
    ASSERT_TRUE (studio.commitPreview());
    selectSlotItem (studio, 6);
    ASSERT_TRUE (studio.previewThemePaletteSlot (juce::Colours::orange));
    // The three calls are the preview of slot 0, its commit and the preview of slot 6. Moving the
    // selection in between adds none, as no preview was open at that moment.
    EXPECT_EQ (firstCalls, 3);
    // Taken with the orange preview still open, so the comparison after closing also shows that
    // the window was hidden without dropping the preview.
    const Theme edited = workingTheme();

    window->closeButtonPressed();
    pump (20);
    EXPECT_FALSE (window->isVisible());
    EXPECT_TRUE (themesEqual (workingTheme(), edited)); // nothing reverted, nothing asked

    openThemeStudio (&second, [&secondCalls] { ++secondCalls; });
    pump (30);
    // The address is compared, not just the looks: opening again must show the hidden window. Its
    // owner changes to the new opener, while the preview, the selection and the status stay. The
    // undo depth of 1 is the one commit, since an open preview is not counted.
    EXPECT_EQ (&theWindow(), window);
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (window->getOwner(), &second);
    EXPECT_TRUE (studio.isPreviewActive());
    EXPECT_EQ (studio.getSelectedSlot(), 6);
    EXPECT_EQ (studio.getUndoDepth(), 1u);
    EXPECT_EQ (studio.getStatusMessage(), "Preview palette slot 6 base");

    ASSERT_TRUE (studio.commitPreview());
    // The second callback replaces the first instead of joining it, so this commit reaches only
    // the new opener.
    EXPECT_EQ (firstCalls, 3);
    EXPECT_EQ (secondCalls, 1);
}

TEST_F (StudioWindow, AMinimisedStudioIsRestoredAndRaised)
{
    QEL_REQUIRE_DISPLAY();
    ScopedDisplayLock display;
    StandInWindowManager manager;
    if (! manager.isReady())
        GTEST_SKIP() << "no libX11 connection";

    openThemeStudio (nullptr, {});
    pump (30);
    auto& studioWindow = theWindow();
    StandInMainWindow mainWindow;
    mainWindow.toFront (true);
    pump (30);
    auto& desktop = juce::Desktop::getInstance();
    // JUCE keeps its desktop components from back to front, so the last one is in front. The main
    // window was made after the studio and brought forward, which puts the studio behind it before
    // the real step begins.
    ASSERT_EQ (desktop.getComponent (desktop.getNumComponents() - 1), &mainWindow);
    // Read once and used for all the later checks, so the window found mapped at the end must be
    // the one that was iconified and not a replacement.
    const auto studioId = nativeWindow (studioWindow);

    manager.iconify (studioId);
    pump (30);
    // JUCE was not told about the iconifying by the test; it has to learn of it from the server's
    // events, and the pump above lets them arrive.
    ASSERT_TRUE (studioWindow.isMinimised());
    ASSERT_FALSE (manager.isMapped (studioId));

    openThemeStudio (&mainWindow.page, {});
    pump (50);
    EXPECT_TRUE (manager.isMapped (studioId));
    // Raising on screen is the manager's part (JUCE asks it to); JUCE's own order shows the
    // studio in front.
    EXPECT_EQ (desktop.getComponent (desktop.getNumComponents() - 1), &studioWindow);
}

TEST_F (StudioWindow, SizeLimitsAndTheStudioInset)
{
    QEL_REQUIRE_DISPLAY();
    ScopedDisplayLock display;
    openThemeStudio (nullptr, {});
    pump (30);
    auto& window = theWindow();

    EXPECT_EQ (window.getWidth(), 1040);
    EXPECT_EQ (window.getHeight(), 760);
    const auto* constrainer = window.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 760);
    EXPECT_EQ (constrainer->getMinimumHeight(), 520);
    EXPECT_EQ (constrainer->getMaximumWidth(), 3000);
    EXPECT_EQ (constrainer->getMaximumHeight(), 2000);
    EXPECT_TRUE (window.isResizable());

    struct Case
    {
        int width, height, keptWidth, keptHeight;
    };
    // One size below both minimums, one above both maximums and one between them. The first is
    // raised to 760 by 520, the second cut to 3000 by 2000 and the third kept.
    const Case cases[] = { { 700, 500, 760, 520 }, { 3100, 2100, 3000, 2000 }, { 900, 600, 900, 600 } };
    for (const auto& c : cases)
    {
        // This call goes through the window's constrainer. A plain setBounds would not, and the
        // limits would go untested.
        window.setBoundsConstrained ({ 0, 0, c.width, c.height });
        pump (20);
        EXPECT_EQ (window.getWidth(), c.keptWidth) << c.width;
        EXPECT_EQ (window.getHeight(), c.keptHeight) << c.height;

        auto* content = window.getContentComponent();
        auto* studio = window.getStudio();
        ASSERT_NE (studio, nullptr);
        // The inset of 16 applies to each side, so a content area 760 wide leaves the studio 728.
        // It has to hold after every resize, not just for the opening size.
        EXPECT_EQ (studio->getBounds(), content->getLocalBounds().reduced (16));
    }
}

TEST_F (StudioWindow, TheEditedThemeGoesLiveInEveryWindow)
{
    QEL_REQUIRE_DISPLAY();
    ScopedDisplayLock display;
    StandInMainWindow mainWindow;
    int changes = 0;
    openThemeStudio (&mainWindow.page, [&changes] { ++changes; });
    pump (30);
    auto& studio = theStudio();

    selectTokenNamed (studio, "surface.window");
    ASSERT_TRUE (studio.previewAssignment (7, PaletteVariant::light));
    // Previewing an assignment binds the token to another slot and leaves the palette as it was,
    // so the expected colour can be read from the working theme.
    const auto teal = workingTheme().palette[7].light;
    // One preview makes exactly one call, however many windows and looks take on the new colours.
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (published().shellWindow, teal);
    EXPECT_EQ (mainWindow.getBackgroundColour(), teal);
    EXPECT_EQ (theWindow().getBackgroundColour(), teal);
    EXPECT_EQ (mainWindow.look.findColour (juce::ResizableWindow::backgroundColourId), teal);
    // Own colours are dropped so the look's new ones show.
    EXPECT_FALSE (mainWindow.label.isColourSpecified (juce::Label::textColourId));
    // The studio's own labels got theirs back.
    EXPECT_EQ (studio.statusLabel.findColour (juce::Label::textColourId), published().shellTextDim);
    EXPECT_EQ (studio.getStatusMessage(), "Preview: surface.window -> slot 7");
    // A preview changes colours, not the choice of theme, so both the current id and the stored
    // preference still name "natural".
    EXPECT_EQ (getCurrentThemeId(), "natural");
    EXPECT_EQ (stored ("color_theme"), std::optional<PreferenceValue> (std::string ("natural")));

    // A revert goes live in the same way as an edit: the published colour returns to slot 0 base,
    // and the callback runs a second time.
    studio.revertPreview();
    EXPECT_EQ (published().shellWindow, workingTheme().palette[0].base);
    EXPECT_EQ (changes, 2);
}

TEST_F (StudioWindow, TheLookIsFoundThroughTheWindowsOnceTheOpenerIsGone)
{
    QEL_REQUIRE_DISPLAY();
    ScopedDisplayLock display;
    // The main window first: its look is the first a walk over the windows meets.
    StandInMainWindow mainWindow;
    // Kept on the heap so that it can be destroyed while the studio window stays open. The window
    // must then report no owner, and the edit must still reach the main window's look.
    auto opener = std::make_unique<juce::Component>();
    openThemeStudio (opener.get(), {});
    pump (30);
    opener.reset();
    auto& studio = theStudio();

    selectTokenNamed (studio, "surface.window");
    ASSERT_TRUE (studio.previewAssignment (12, PaletteVariant::dark));
    const auto red = workingTheme().palette[12].dark;
    EXPECT_EQ (mainWindow.look.findColour (juce::ResizableWindow::backgroundColourId), red);
    EXPECT_EQ (theWindow().getOwner(), nullptr);
}

TEST_F (StudioWindow, AnUnsavedNewThemeIsAppliedButNotStoredAsTheChoice)
{
    QEL_REQUIRE_DISPLAY();
    ScopedDisplayLock display;
    openThemeStudio (nullptr, {});
    pump (30);
    auto& studio = theStudio();

    // Loading a finished theme makes it the choice at once, which gives the unsaved theme below a
    // stored value that it must not replace.
    ASSERT_TRUE (studio.loadTheme ("granny"));
    EXPECT_EQ (getCurrentThemeId(), "granny");
    EXPECT_EQ (stored ("color_theme"), std::optional<PreferenceValue> (std::string ("granny")));

    ASSERT_TRUE (studio.startNewTheme ("sk8", "my_sk8", "My Sk8"));
    // The new theme has an id of its own but has not been saved, so there is no saved id and the
    // selector has no entry for it. In a JUCE combo box, id 0 means that nothing is selected, and
    // its placeholder text shows.
    EXPECT_TRUE (studio.getSavedThemeId().isEmpty());
    EXPECT_EQ (studio.themeSelector.getSelectedId(), 0); // shows "Working Copy"
    EXPECT_EQ (studio.themeSelector.getTextWhenNothingSelected(), "Working Copy");
    EXPECT_EQ (workingTheme().id, "my_sk8");
    // The colours on screen already come from the copy of "sk8" while the current id is still
    // "granny". The two must be allowed to differ until the theme is saved.
    EXPECT_EQ (published().shellWindow, deriveLegacyColourSet (*findTheme ("sk8"))[LegacyField::shellWindow]);
    EXPECT_EQ (getCurrentThemeId(), "granny");
    EXPECT_EQ (stored ("color_theme"), std::optional<PreferenceValue> (std::string ("granny")));
    // The colours kept for "granny" (its swatch on the settings page) stay its own.
    EXPECT_EQ (getLegacyColourSet ("granny"), deriveLegacyColourSet (*findTheme ("granny")));

    // Saved, it becomes the choice.
    juce::String error;
    ASSERT_TRUE (studio.saveTheme (false, error)) << error;
    EXPECT_EQ (getCurrentThemeId(), "my_sk8");
    EXPECT_EQ (stored ("color_theme"), std::optional<PreferenceValue> (std::string ("my_sk8")));
}

TEST_F (StudioWindow, ClosingTheWindowCutsTheStudioOffFirst)
{
    QEL_REQUIRE_DISPLAY();
    ScopedDisplayLock display;
    int changes = 0;
    openThemeStudio (nullptr, [&changes] { ++changes; });
    pump (30);
    auto& studio = theStudio();

    // A change while the studio is being taken apart: its parts go before its callback does.
    struct DyingPart : juce::ComponentListener
    {
        ui::QelThemeStudio* studio = nullptr;
        // Starts as true so that the test also fails if the listener is never called: only a look
        // at an already cleared callback can turn it false.
        bool callbackWasSet = true;
        void componentBeingDeleted (juce::Component&) override
        {
            callbackWasSet = studio->onThemeChanged != nullptr;
            // If the callback were still set, calling it would raise the change count, so the
            // count of 0 checked below guards the same rule from the other side.
            if (studio->onThemeChanged)
                studio->onThemeChanged();
        }
    } part;
    part.studio = &studio;
    // The colour selector is a part of the studio and is deleted with it, so this listener runs in
    // the middle of the teardown. The listener itself is a local and outlives the studio.
    studio.colourSelector->addComponentListener (&part);

    ThemeStudioHolder::deleteInstance();
    EXPECT_FALSE (part.callbackWasSet);
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (ThemeStudioHolder::getInstanceWithoutCreating(), nullptr);

    // The next opening makes a new window.
    openThemeStudio (nullptr, {});
    pump (20);
    EXPECT_TRUE (theWindow().isVisible());
}

TEST_F (StudioWindow, ScreenshotBesideTheMainWindow)
{
    QEL_REQUIRE_DISPLAY();
    ScopedDisplayLock display;
    const juce::File import ("/usr/bin/import");
    if (! import.existsAsFile())
        GTEST_SKIP() << "ImageMagick's import is not installed";

    StandInMainWindow mainWindow;
    openThemeStudio (&mainWindow.page, {});
    auto& window = theWindow();
    // The main window starts at 20 and is 520 wide, so it ends at 540. Placing the studio at 550
    // leaves both in full view with a gap of 10.
    window.setTopLeftPosition (550, 20);
    pump (30);
    auto& studio = theStudio();
    selectTokenNamed (studio, "accent.major");
    ASSERT_TRUE (studio.previewAssignment (1, PaletteVariant::base));
    // Gives both windows time to repaint with the previewed colour, since the picture is taken
    // from the screen by another process and not from the components.
    pump (200);

    const auto file = appOutputFolder().getChildFile ("theme-studio-screen.png");
    // The old picture is removed first, so that a file found afterwards must have been written by
    // this run.
    file.deleteFile();
    juce::ChildProcess process;
    ASSERT_TRUE (process.start (juce::StringArray { import.getFullPathName(), "-window", "root", file.getFullPathName() }));
    process.waitForProcessToFinish (20000);
    EXPECT_TRUE (file.existsAsFile());
}
} // namespace

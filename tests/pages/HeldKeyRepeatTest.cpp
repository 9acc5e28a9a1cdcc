// A key held past the X server's repeat delay must reach the chord pages as repeated presses
// alone. Left to X's default, every repeat is a release and a press, and the toolkit tells the
// pair from a real release only when the press is already queued behind it; on a busy machine
// it often is not, and a held chord key plays again (One Shot) or flips off (Toggle).
// The toolkit's own X declarations, for its display connection: before any other include.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
using XBool = Bool;
constexpr XBool xFalse = False;
} // namespace

// Xlib's macros clash with the test framework's names.
#undef Bool
#undef True
#undef False
#undef None
#undef Status
#undef Success
#undef Always

#include "ChordsPaneTestSupport.h"
#include "ProgressionPaneTestSupport.h"

#include <dlfcn.h>

using namespace qel;
using namespace qel::test;

namespace
{
// The per-connection setting on the toolkit's display, asked of the server itself.
struct ToolkitConnection
{
    using Get = XBool (*) (::Display*, XBool*);
    using Set = XBool (*) (::Display*, XBool, XBool*);

    ToolkitConnection()
    {
        if (auto* windowSystem = juce::XWindowSystem::getInstance())
            display = windowSystem->getDisplay();
        if (void* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD))
        {
            get = reinterpret_cast<Get> (dlsym (library, "XkbGetDetectableAutoRepeat"));
            set = reinterpret_cast<Set> (dlsym (library, "XkbSetDetectableAutoRepeat"));
        }
    }

    bool usable() const { return display != nullptr && get != nullptr && set != nullptr; }

    bool heldKeysRepeatAsPresses() const
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        XBool supported = xFalse;
        return get (display, &supported) != xFalse && supported != xFalse;
    }

    // Back to X's default, as a fresh connection has it.
    void repeatAsReleaseAndPress() const
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        XBool supported = xFalse;
        set (display, xFalse, &supported);
    }

    ::Display* display = nullptr;
    Get get = nullptr;
    Set set = nullptr;
};

using ChordsPageKeyRepeat = ChordsPaneTest;
using PalettePageKeyRepeat = PalettePageTest;

TEST_F (ChordsPageKeyRepeat, OnScreenTheChordsPageHasHeldKeysRepeatAsPresses)
{
    QEL_REQUIRE_DISPLAY();
    const ToolkitConnection connection;
    ASSERT_TRUE (connection.usable());

    for (const bool forPlugin : { false, true })
    {
        connection.repeatAsReleaseAndPress();
        ASSERT_FALSE (connection.heldKeysRepeatAsPresses());

        makePage (forPlugin, true);
        DesktopWindow window (*page, 1125, 786);
        EXPECT_TRUE (connection.heldKeysRepeatAsPresses()) << (forPlugin ? "plug-in" : "program");
    }
}

TEST_F (PalettePageKeyRepeat, OnScreenThePalettePageHasHeldKeysRepeatAsPresses)
{
    QEL_REQUIRE_DISPLAY();
    const ToolkitConnection connection;
    ASSERT_TRUE (connection.usable());

    for (const bool forPlugin : { false, true })
    {
        connection.repeatAsReleaseAndPress();
        ASSERT_FALSE (connection.heldKeysRepeatAsPresses());

        remakePage (forPlugin, true);
        DesktopWindow window (*pane, 1060, 900);
        EXPECT_TRUE (connection.heldKeysRepeatAsPresses()) << (forPlugin ? "plug-in" : "program");
    }
}

// A page put into a window that is already on screen (a tab opened later) asks too.
TEST_F (ChordsPageKeyRepeat, APageAddedToAWindowAlreadyOnScreenAsksToo)
{
    QEL_REQUIRE_DISPLAY();
    const ToolkitConnection connection;
    ASSERT_TRUE (connection.usable());

    juce::Component placeholder;
    placeholder.setSize (1125, 786);
    DesktopWindow window (placeholder, 1125, 786);
    connection.repeatAsReleaseAndPress();

    makePage (false, true);
    placeholder.addAndMakeVisible (*page);
    EXPECT_TRUE (connection.heldKeysRepeatAsPresses());
    placeholder.removeChildComponent (page.get());
}
} // namespace

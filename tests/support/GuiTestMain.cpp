#include "platform/WindowSystem.h"
#include "theme/QelLookAndFeel.h"
#include "theme/ThemeFonts.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <dlfcn.h>

#include <X11/Xlib.h> // last: its macros clash with the headers above

namespace
{
// JUCE installs its X error handler only in an application; a test binary keeps Xlib's,
// which ends the process on any error. Test processes share one X server: a window another
// process closes can vanish between two requests about it (JUCE's focus check asks for the
// focused window's parents), and the answer is BadWindow. That one is no fault of ours.
XErrorHandler previousXErrorHandler = nullptr;

int toleratingOtherClientsWindows (Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow)
    {
        std::fprintf (stderr, "X error BadWindow (request %d, window 0x%lx) ignored: another client's window went\n",
                      (int) error->request_code, (unsigned long) error->resourceid);
        return 0;
    }
    return previousXErrorHandler != nullptr ? previousXErrorHandler (display, error) : 0;
}

// libX11 is loaded at run time, as JUCE loads it.
void tolerateVanishedWindows()
{
    using SetHandler = XErrorHandler (*) (XErrorHandler);
    if (void* library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL))
        if (auto setHandler = reinterpret_cast<SetHandler> (dlsym (library, "XSetErrorHandler")))
            previousXErrorHandler = setHandler (toleratingOtherClientsWindows);
}
} // namespace

// The main of every test binary that draws or opens windows (ui, pages, app).
// Controls need JUCE's message manager and desktop, and draw with the program's look and
// embedded fonts; set them up once for the whole run, as the program's window does.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    qel::platform::prepareWindowSystem();
    tolerateVanishedWindows();
    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI juce;
        qel::registerEmbeddedFonts();
        qel::QelLookAndFeel look;
        result = RUN_ALL_TESTS();
    }

    qel::platform::releaseWindowSystem();

    return result;
}

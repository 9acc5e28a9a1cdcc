#include "theme/QelLookAndFeel.h"
#include "theme/ThemeFonts.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <dlfcn.h>

namespace
{
// On a bare X server (Xvfb without a window manager) the window-manager atoms do not exist yet,
// and JUCE then sets WM_PROTOCOLS with atom 0, which the server rejects with BadAtom and Xlib
// ends the process. Interning them first, on a connection kept open for the whole run (the
// server forgets atoms when its last client leaves), lets JUCE create windows there.
using CloseDisplay = int (*) (void*);
CloseDisplay closeDisplay = nullptr;

void* internWindowManagerAtoms()
{
    const char* display = std::getenv ("DISPLAY");
    if (display == nullptr || *display == 0)
        return nullptr;

    void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr)
        return nullptr;

    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    using Sync = int (*) (void*, int);

    auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
    auto sync = reinterpret_cast<Sync> (dlsym (x11, "XSync"));
    closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));
    if (openDisplay == nullptr || internAtom == nullptr || sync == nullptr)
        return nullptr;

    void* connection = openDisplay (nullptr);
    if (connection == nullptr)
        return nullptr;

    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                              "WM_CHANGE_STATE", "WM_STATE" })
        internAtom (connection, name, 0);

    sync (connection, 0);
    return connection; // kept open until the tests are done
}
} // namespace

// Controls need JUCE's message manager and desktop, and draw with the program's look and
// embedded fonts; set them up once for the whole run, as the program's window does.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    void* atomConnection = internWindowManagerAtoms();
    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI juce;
        qel::registerEmbeddedFonts();
        qel::QelLookAndFeel look;
        result = RUN_ALL_TESTS();
    }

    if (atomConnection != nullptr && closeDisplay != nullptr)
        closeDisplay (atomConnection);

    return result;
}

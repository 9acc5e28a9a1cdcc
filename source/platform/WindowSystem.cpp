/*
 * Tests for a usable X display and keeps one connection open so that the window-manager atoms
 * exist before JUCE needs them. Both tasks use a table of Xlib functions loaded once, on first
 * use. atomConnection is the shared state: prepareWindowSystem opens it, displayAvailable takes it
 * as proof of a display, and releaseWindowSystem closes it.
 */
#include "platform/WindowSystem.h"

#include <cstdlib>
#include <dlfcn.h>
#include <initializer_list>

namespace qel::platform
{
namespace
{
// libX11 is loaded at run time, as JUCE itself does, so nothing links against it.
struct X11
{
    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    using Sync = int (*) (void*, int);

    // Also marks the table as usable: load() clears it when another function is missing, and get()
    // then returns null.
    OpenDisplay openDisplay = nullptr;
    CloseDisplay closeDisplay = nullptr;
    InternAtom internAtom = nullptr;
    Sync sync = nullptr;

    static X11* get()
    {
        static X11 instance = load();
        return instance.openDisplay != nullptr ? &instance : nullptr;
    }

private:
    static X11 load()
    {
        X11 x;
        void* library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return x;
        x.openDisplay = reinterpret_cast<OpenDisplay> (dlsym (library, "XOpenDisplay"));
        x.closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (library, "XCloseDisplay"));
        x.internAtom = reinterpret_cast<InternAtom> (dlsym (library, "XInternAtom"));
        x.sync = reinterpret_cast<Sync> (dlsym (library, "XSync"));
        if (x.closeDisplay == nullptr || x.internAtom == nullptr || x.sync == nullptr)
            x.openDisplay = nullptr;
        return x;
    }
};

void* atomConnection = nullptr;

bool displayNamed()
{
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0;
}
} // namespace

bool displayAvailable()
{
    if (atomConnection != nullptr)
        return true;
    auto* x = X11::get();
    if (! displayNamed() || x == nullptr)
        return false;
    // DISPLAY may name a server that does not answer, so a connection is tried and closed again.
    // The null argument makes Xlib read DISPLAY.
    void* connection = x->openDisplay (nullptr);
    if (connection == nullptr)
        return false;
    x->closeDisplay (connection);
    return true;
}

void prepareWindowSystem()
{
    auto* x = X11::get();
    if (atomConnection != nullptr || ! displayNamed() || x == nullptr)
        return;

    atomConnection = x->openDisplay (nullptr);
    if (atomConnection == nullptr)
        return;

    // The last argument, only_if_exists, is 0, so the server creates each atom it does not have
    // yet.
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                              "WM_CHANGE_STATE", "WM_STATE" })
        x->internAtom (atomConnection, name, 0);
    x->sync (atomConnection, 0);
}

void releaseWindowSystem()
{
    // A connection can exist only if the table was loaded, so get() is not null here.
    if (atomConnection != nullptr)
        X11::get()->closeDisplay (atomConnection);
    atomConnection = nullptr;
}
} // namespace qel::platform

#pragma once

// What a program needs of the window system before JUCE opens its first window.
namespace qel::platform
{
// True when a display is there to open windows on (on Linux: DISPLAY names a server
// that answers).
bool displayAvailable();

// On a bare X server (no window manager running) the window-manager atoms do not exist
// yet; JUCE then sets WM_PROTOCOLS with atom 0, the server answers BadAtom and Xlib ends
// the process. Interning them first, on a connection kept open for the life of the
// process (the server forgets atoms when its last client leaves), makes windows work
// there. Does nothing without a display; safe to call more than once.
void prepareWindowSystem();

// Closes the connection that keeps the atoms alive (at the very end of a run).
void releaseWindowSystem();
} // namespace qel::platform

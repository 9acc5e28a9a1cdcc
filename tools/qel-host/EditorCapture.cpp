/*
 * Captures X11 windows as images, measures and saves those images, and feeds mouse clicks and key
 * presses to the X server. Capture and input share one connection, which prepareDisplay must open
 * first; without it they return an empty image or false. Input goes through XTest, so it arrives
 * as if from the real pointer and keyboard. The functions that count colours, compare images or
 * write PNG files need no display.
 */
#include "EditorCapture.h"

#include "platform/WindowSystem.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace
{
Display* display = nullptr;
}

// Can be called again: an open connection is kept, and a failed attempt leaves it null so that the
// next call retries.
void prepareDisplay()
{
    qel::platform::prepareWindowSystem();
    if (display == nullptr)
        display = XOpenDisplay (nullptr);
}

juce::Image captureXWindow (void* window, int width, int height)
{
    if (display == nullptr || window == nullptr || width <= 0 || height <= 0)
        return {};
    XSync (display, False);
    // The window must be mapped and the rectangle must lie inside it, or the server answers with
    // BadMatch.
    auto* x = XGetImage (display, (Window) reinterpret_cast<std::uintptr_t> (window), 0, 0, (unsigned) width, (unsigned) height,
                         AllPlanes, ZPixmap);
    if (x == nullptr)
        return {};
    juce::Image image (juce::Image::RGB, width, height, false);
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px)
        {
            // Reads the pixel as 8-bit red, green and blue from the top down: 0x3366cc gives 0x33,
            // 0x66 and 0xcc.
            const auto pixel = XGetPixel (x, px, py);
            image.setPixelAt (px, py, juce::Colour ((juce::uint8) ((pixel >> 16) & 0xff), (juce::uint8) ((pixel >> 8) & 0xff), (juce::uint8) (pixel & 0xff)));
        }
    XDestroyImage (x);
    return image;
}

// Samples every second pixel in both directions, so a 4 by 4 image is judged by 4 pixels.
int countColours (const juce::Image& image)
{
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
            colours.insert (image.getPixelAt (x, y).getARGB());
    return (int) colours.size();
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    // Images of different size count as wholly different, by the larger area: 10x10 against 20x10
    // gives 200.
    if (a.getBounds() != b.getBounds())
        return juce::jmax (a.getWidth() * a.getHeight(), b.getWidth() * b.getHeight());
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return n;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream appends to an existing file, so the old one has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

bool clickAt (void* window, int x, int y)
{
    if (display == nullptr || window == nullptr)
        return false;
    int rootX = 0, rootY = 0;
    Window child = 0;
    if (! XTranslateCoordinates (display, (Window) reinterpret_cast<std::uintptr_t> (window), DefaultRootWindow (display), x, y,
                                 &rootX, &rootY, &child))
        return false;
    // XTest wants root coordinates, hence the translation above; -1 means the screen the pointer
    // is on. The click lands on whichever window is topmost there.
    XTestFakeMotionEvent (display, -1, rootX, rootY, CurrentTime);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XSync (display, False);
    return true;
}

bool pressKey (const juce::String& name)
{
    if (display == nullptr)
        return false;
    std::vector<KeyCode> modifiers;
    auto rest = name;
    // Prefixes are stripped in this order only: "ctrl+shift+s" works, while "shift+ctrl+s" leaves
    // "ctrl+s", which names no key, and returns false.
    for (const auto& [prefix, sym] : { std::pair { "ctrl+", XK_Control_L }, { "shift+", XK_Shift_L }, { "alt+", XK_Alt_L } })
        if (rest.startsWithIgnoreCase (prefix))
        {
            modifiers.push_back (XKeysymToKeycode (display, (KeySym) sym));
            rest = rest.substring ((int) std::strlen (prefix));
        }
    const auto sym = XStringToKeysym (rest.toRawUTF8());
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode (display, sym);
    // Checked before any event is sent, so an unknown key leaves no modifier held down.
    if (code == 0)
        return false;
    for (const auto m : modifiers)
        XTestFakeKeyEvent (display, m, True, CurrentTime);
    XTestFakeKeyEvent (display, code, True, CurrentTime);
    XTestFakeKeyEvent (display, code, False, CurrentTime);
    // Modifiers are released in reverse order; one left down would alter later input.
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m)
        XTestFakeKeyEvent (display, *m, False, CurrentTime);
    XSync (display, False);
    return true;
}

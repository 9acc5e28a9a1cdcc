#include "EditorCapture.h"

#include "platform/WindowSystem.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <set>

namespace
{
Display* display = nullptr;
}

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
    auto* x = XGetImage (display, (Window) reinterpret_cast<std::uintptr_t> (window), 0, 0, (unsigned) width, (unsigned) height,
                         AllPlanes, ZPixmap);
    if (x == nullptr)
        return {};
    juce::Image image (juce::Image::RGB, width, height, false);
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px)
        {
            const auto pixel = XGetPixel (x, px, py);
            image.setPixelAt (px, py, juce::Colour ((juce::uint8) ((pixel >> 16) & 0xff), (juce::uint8) ((pixel >> 8) & 0xff), (juce::uint8) (pixel & 0xff)));
        }
    XDestroyImage (x);
    return image;
}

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
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

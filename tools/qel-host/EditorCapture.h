#pragma once

#include <juce_graphics/juce_graphics.h>

// The X server's side of qel-host's editor window.

// The window-manager atoms interned first (JUCE's windows need them on a bare X server), and
// a connection to read windows back with; does nothing without a display.
void prepareDisplay();
// The window's pixels as the X server shows them (child windows included), or an invalid image.
juce::Image captureXWindow (void* window, int width, int height);
int countColours (const juce::Image& image);
// Every pixel where the two differ, or all of the larger when their sizes differ.
int differingPixels (const juce::Image& a, const juce::Image& b);
bool writePng (const juce::Image& image, const juce::File& file);

// Input through the X server's test extension, as a user's mouse and keyboard give it: the
// window under the pointer gets the click, the focused one the key.
// A left click at (x, y) inside the window.
bool clickAt (void* window, int x, int y);
// A key by its X name with any of "ctrl+", "shift+", "alt+" before it: "Right", "ctrl+z".
bool pressKey (const juce::String& name);

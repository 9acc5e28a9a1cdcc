#include "app/MainContent.h"

namespace qel
{
// Keys, focus, MIDI input, the controller map and tab changes. The listeners are registered
// and the hooks installed; what they do is still to be built. For now keys going up reach
// the chord pages; everything else consumes nothing and changes nothing.

bool MainContent::handleGlobalShortcut (const juce::KeyPress&)
{
    return false;
}

bool MainContent::keyPressed (const juce::KeyPress&)
{
    return false;
}

bool MainContent::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    return handleGlobalShortcut (key);
}

bool MainContent::keyStateChanged (bool isKeyDown, juce::Component*)
{
    // The chord pages tell a fresh press from the system's key repeat by the key going up.
    scalePage.keyStateChanged (isKeyDown);
    palettePage.keyStateChanged (isKeyDown);
    return false;
}

void MainContent::globalFocusChanged (juce::Component*) {}

void MainContent::transportChanged() {}

void MainContent::controllerChanged (int, int, const juce::String&) {}

void MainContent::noteOnReceived (int, juce::uint8) {}

void MainContent::noteOffReceived (int) {}

void MainContent::allNotesOffReceived() {}

void MainContent::setCcMapping (int, int) {}

void MainContent::handleTabChanged (QelTabbedComponent::TabID) {}
} // namespace qel

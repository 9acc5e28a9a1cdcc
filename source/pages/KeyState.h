#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qel
{
// Whether a key is held down right now, as the chord pages' held-key polls ask it. The program
// asks the toolkit; tests script the answers so that a poll can be called at exact moments.
//
// On Linux the toolkit knows only the key events its own windows received: a key pressed
// while another window had the focus, or let go after the focus moved, is not seen.
class KeyState
{
public:
    virtual ~KeyState() = default;

    // keyCode as juce::KeyPress reports it ('1', 'a', juce::KeyPress::spaceKey ...).
    virtual bool isKeyDown (int keyCode) const = 0;
};

// The toolkit's answer: juce::KeyPress::isKeyCurrentlyDown. Message thread.
class SystemKeyState final : public KeyState
{
public:
    bool isKeyDown (int keyCode) const override { return juce::KeyPress::isKeyCurrentlyDown (keyCode); }
};

// One shared instance for the pages that are given no other.
inline const KeyState& systemKeyState()
{
    static const SystemKeyState state;
    return state;
}
} // namespace qel

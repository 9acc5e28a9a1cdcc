#include "platform/KeyRepeat.h"

#if defined(__linux__)

// The toolkit's own X declarations, for its display connection and lock.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

namespace qel::platform
{
namespace
{
using SetDetectableAutoRepeat = Bool (*) (::Display*, Bool, Bool*);

// From the libX11 the toolkit has already loaded: nothing links against it, and a process
// without it (no X at all) is left alone.
SetDetectableAutoRepeat findSetDetectableAutoRepeat()
{
    for (const char* name : { "libX11.so.6", "libX11.so" })
        if (void* library = dlopen (name, RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD))
            return reinterpret_cast<SetDetectableAutoRepeat> (dlsym (library, "XkbSetDetectableAutoRepeat"));
    return nullptr;
}
} // namespace

bool reportHeldKeysAsRepeatedPresses()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return false;

    static const SetDetectableAutoRepeat setDetectableAutoRepeat = findSetDetectableAutoRepeat();
    if (setDetectableAutoRepeat == nullptr)
        return false;

    // Asked every time rather than remembered: the toolkit may close its connection and open
    // a new one (a plug-in's editor closed and opened again), and the setting lives with it.
    juce::XWindowSystemUtilities::ScopedXLock lock;
    Bool supported = False;
    return setDetectableAutoRepeat (display, True, &supported) != False && supported != False;
}
} // namespace qel::platform

#else

namespace qel::platform
{
bool reportHeldKeysAsRepeatedPresses()
{
    return false;
}
} // namespace qel::platform

#endif

#include "app/standalone/QelChordsApplication.h"
#include "platform/WindowSystem.h"

#include <cstdio>

// The program's entry. Without a display there is no window to open: say so in one line and
// end, before the toolkit would try.
namespace
{
juce::JUCEApplicationBase* createApplication()
{
    return new qel::QelChordsApplication();
}
} // namespace

int main (int argc, char* argv[])
{
    if (! qel::platform::displayAvailable())
    {
        std::fputs ("Qel Chords: no display to open its window on (DISPLAY is unset or its X server does not answer).\n", stderr);
        return 1;
    }

    qel::platform::prepareWindowSystem();
    juce::JUCEApplicationBase::createInstance = &createApplication;
    const int result = juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
    qel::platform::releaseWindowSystem();
    return result;
}

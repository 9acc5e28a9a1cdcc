#pragma once

#include <juce_core/juce_core.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace qel::test
{
// Switches the C locale to one that writes 0,5 for one half, compiling it into the
// build folder when the system has none installed. active() is false when neither works.
class DecimalCommaLocale
{
public:
    DecimalCommaLocale()
    {
        if (trySet())
            return;
        const auto folder = juce::File (QEL_TEST_OUTPUT).getChildFile ("locales");
        folder.createDirectory();
        const auto target = folder.getChildFile ("de_DE.UTF-8");
        if (! target.isDirectory())
        {
            // Tests run in parallel: compile apart, then rename into place in one step.
            const auto scratch = folder.getChildFile ("de_DE.UTF-8." + juce::Uuid().toString());
            juce::ChildProcess compile;
            if (compile.start (juce::StringArray { "localedef", "-i", "de_DE", "-f", "UTF-8",
                                                   scratch.getFullPathName() },
                               0))
                compile.waitForProcessToFinish (60000);
            if (! scratch.moveFileTo (target))
                scratch.deleteRecursively();
        }
        setenv ("LOCPATH", folder.getFullPathName().toRawUTF8(), 1);
        trySet();
    }

    ~DecimalCommaLocale() { std::setlocale (LC_ALL, "C"); }

    bool active() const { return isActive; }

private:
    bool trySet()
    {
        for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8" })
            if (std::setlocale (LC_ALL, name) != nullptr)
            {
                isActive = std::localeconv()->decimal_point[0] == ',';
                if (isActive)
                    return true;
            }
        return false;
    }

    bool isActive = false;
};
} // namespace qel::test

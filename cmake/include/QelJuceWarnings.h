// Included first in every file of ours that can see JUCE (the build adds it). GCC 12 reports
// -Wdangling-pointer inside JUCE's ListenerList wherever it is inlined into our code, although
// the header is a system header; the warning is JUCE's, so it is silenced for JUCE's headers
// only: a diagnostic pragma applies to the lines it encloses, and later includes of the header
// are empty.
#pragma once

#if defined(__GNUC__) && ! defined(__clang__) && __GNUC__ >= 12
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wdangling-pointer"
 #include <juce_core/juce_core.h>
 #pragma GCC diagnostic pop
#endif

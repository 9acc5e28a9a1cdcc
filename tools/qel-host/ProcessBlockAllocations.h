#pragma once

#include <cstdint>
#include <string>

// Counts the allocations made while the module's process call (JUCE's VST3 wrapper and the
// plug-in's processBlock inside it) is on the calling thread's stack: every malloc, calloc,
// realloc and aligned allocation (JUCE's containers grow with realloc, which operator new
// counting never sees), whether the module's code or a library it calls asks for it, but not
// what this program's own code does when the wrapper calls back into the host.
namespace qel_host
{
// Finds processBlock and the wrapper's process call in the loaded module's symbol table;
// false when they are not there.
bool watchProcessBlockOf (const std::string& modulePath, std::string& error);
std::uint64_t processBlockAllocations() noexcept;

// Marks the calling thread while it lives: only marked threads are counted.
class ScopedProcessBlockWatch
{
public:
    ScopedProcessBlockWatch() noexcept;
    ~ScopedProcessBlockWatch();
};
} // namespace qel_host

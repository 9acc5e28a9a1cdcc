#pragma once

#include <cstdint>
#include <string>

// Counts the allocations made while the plug-in's own processBlock is on the calling thread's
// stack: every malloc, calloc, realloc and aligned allocation (JUCE's containers grow with
// realloc, which operator new counting never sees), and nothing that JUCE's VST3 wrapper does
// around the call.
namespace qel_host
{
// Finds processBlock in the loaded module's symbol table; false when it is not there.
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

#pragma once

#include <cstdint>

// Allocations and mutex locks made by the calling thread since it started, counted by this
// program's replacements of operator new and pthread_mutex_lock: the render path must make
// neither.
namespace qel_chords::bench
{
std::uint64_t threadAllocations() noexcept;
std::uint64_t threadLocks() noexcept;
} // namespace qel_chords::bench

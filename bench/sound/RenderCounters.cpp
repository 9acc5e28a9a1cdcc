/*
 * Replaces plain operator new and pthread_mutex_lock for the whole program, so that each call
 * first bumps a counter of the calling thread and then does the real work; the counters only grow,
 * so a caller measures a stretch of code by subtracting two readings taken on its own thread.
 */
#include "RenderCounters.h"

#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

namespace
{
thread_local std::uint64_t allocations = 0;
thread_local std::uint64_t locks = 0;
} // namespace

namespace qel_chords::bench
{
std::uint64_t threadAllocations() noexcept { return allocations; }
std::uint64_t threadLocks() noexcept { return locks; }
} // namespace qel_chords::bench

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new (std::size_t size)
{
    ++allocations;
    // malloc may return null for zero bytes, which would read as failure here.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size) { return operator new (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
#pragma GCC diagnostic pop

// Calls into the C library's lock pass through here first (the program's definition wins).
extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    ++locks;
    using Lock = int (*) (pthread_mutex_t*);
    // A call by name would recurse; RTLD_NEXT finds the next definition.
    static const Lock real = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    return real (mutex);
}

#include "ProcessBlockAllocations.h"

#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C"
{
    void* __libc_malloc (size_t) noexcept;
    void* __libc_calloc (size_t, size_t) noexcept;
    void* __libc_realloc (void*, size_t) noexcept;
    void* __libc_memalign (size_t, size_t) noexcept;
}

namespace
{
struct Range
{
    std::uintptr_t begin = 0, end = 0;
    bool holds (std::uintptr_t at) const noexcept { return at > begin && at <= end; }
};

// All written once before any counted call: the module's process call and its processBlock
// (each with its cold part), the allocator's entry points in this program (ours and the
// counting operator new), and where this program and the module lie.
constexpr int maxWatched = 8, maxAllocator = 64;
Range watchedRanges[maxWatched], allocatorRanges[maxAllocator];
int allocatorCount = 0;
Range programRange, moduleRange;
std::atomic<int> watchedCount { 0 };
std::atomic<std::uint64_t> counted { 0 };
thread_local bool watched = false;
thread_local bool inside = false; // backtrace's own allocations

bool inAny (const Range* ranges, int count, std::uintptr_t at) noexcept
{
    for (int k = 0; k < count; ++k)
        if (ranges[k].holds (at))
            return true;
    return false;
}

// Counted: an allocation made while the module's process call is on the stack, unless this
// program's own code asked for it (a host's event list growing when the wrapper hands it the
// plug-in's MIDI). Who asked is the first frame past the allocator that lies in the module
// or in this program; frames in other shared objects (libstdc++ called by either) pass.
void noteProcessAllocation() noexcept
{
    const int w = watchedCount.load (std::memory_order_acquire);
    if (! watched || inside || w == 0)
        return;
    inside = true;
    void* frames[128];
    const int n = backtrace (frames, 128);
    bool onStack = false;
    for (int i = 0; i < n && ! onStack; ++i)
        onStack = inAny (watchedRanges, w, reinterpret_cast<std::uintptr_t> (frames[i]));
    if (onStack)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto at = reinterpret_cast<std::uintptr_t> (frames[i]);
            if (inAny (allocatorRanges, allocatorCount, at))
                continue;
            if (moduleRange.holds (at))
            {
                counted.fetch_add (1, std::memory_order_relaxed);
                break;
            }
            if (programRange.holds (at))
                break;
        }
    }
    inside = false;
}

bool endsWith (const char* s, const char* tail)
{
    const auto a = std::strlen (s), b = std::strlen (tail);
    return a >= b && std::strcmp (s + a - b, tail) == 0;
}

// Where the object loaded from path (the program itself for an empty path) lies: its load
// base and the span of its loaded segments.
bool findLoaded (const std::string& path, std::uintptr_t& base, Range& span)
{
    struct Search
    {
        const char* path;
        std::uintptr_t base = 0;
        Range span;
        bool found = false;
    } search { path.c_str() };
    dl_iterate_phdr (
        [] (dl_phdr_info* info, size_t, void* data) {
            auto& s = *static_cast<Search*> (data);
            const char* name = info->dlpi_name != nullptr ? info->dlpi_name : "";
            if (*s.path == 0)
            {
                if (*name != 0)
                    return 0;
            }
            else
            {
                char a[PATH_MAX], b[PATH_MAX];
                if (realpath (name, a) == nullptr || realpath (s.path, b) == nullptr || std::strcmp (a, b) != 0)
                    return 0;
            }
            s.base = info->dlpi_addr;
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_LOAD)
                {
                    const auto from = info->dlpi_addr + info->dlpi_phdr[i].p_vaddr;
                    const auto to = from + info->dlpi_phdr[i].p_memsz;
                    s.span.begin = s.span.begin == 0 ? from : std::min (s.span.begin, from);
                    s.span.end = std::max (s.span.end, to);
                }
            s.found = true;
            return 1;
        },
        &search);
    base = search.base;
    span = search.span;
    return search.found;
}

// Calls take (name, begin, end) for every function in the static symbol table of the file.
template <typename Take>
bool forEachFunction (const std::string& file, std::uintptr_t base, Take&& take, std::string& error)
{
    const int fd = open (file.c_str(), O_RDONLY);
    struct stat st
    {};
    if (fd < 0 || fstat (fd, &st) != 0)
    {
        if (fd >= 0)
            close (fd);
        error = "cannot read " + file;
        return false;
    }
    void* map = mmap (nullptr, (size_t) st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
    close (fd);
    if (map == MAP_FAILED)
    {
        error = "cannot map " + file;
        return false;
    }
    const auto* bytes = static_cast<const unsigned char*> (map);
    const auto* header = reinterpret_cast<const Elf64_Ehdr*> (bytes);
    const auto* sections = reinterpret_cast<const Elf64_Shdr*> (bytes + header->e_shoff);
    for (int i = 0; i < header->e_shnum; ++i)
    {
        if (sections[i].sh_type != SHT_SYMTAB)
            continue;
        const auto* symbols = reinterpret_cast<const Elf64_Sym*> (bytes + sections[i].sh_offset);
        const auto* names = reinterpret_cast<const char*> (bytes + sections[sections[i].sh_link].sh_offset);
        const auto count = sections[i].sh_size / sizeof (Elf64_Sym);
        for (size_t k = 0; k < count; ++k)
            if (ELF64_ST_TYPE (symbols[k].st_info) == STT_FUNC && symbols[k].st_value != 0)
                take (names + symbols[k].st_name, base + symbols[k].st_value, base + symbols[k].st_value + symbols[k].st_size);
    }
    munmap (map, (size_t) st.st_size);
    return true;
}

// The allocator's entry points defined in this program and their helpers, by name without a
// clone's suffix (".part.0", ".cold").
bool isAllocatorFunction (const char* name)
{
    const std::string base (name, std::strcspn (name, "."));
    static const char* const exact[] = { "malloc",
                                         "calloc",
                                         "realloc",
                                         "memalign",
                                         "aligned_alloc",
                                         "posix_memalign",
                                         "_ZN12_GLOBAL__N_121noteProcessAllocationEv",
                                         "_ZN12_GLOBAL__N_114noteAllocationEPKv",
                                         "_ZN12_GLOBAL__N_18allocateEmPKv",
                                         "_ZN12_GLOBAL__N_115allocateAlignedEmSt11align_val_tPKv",
                                         "_ZN12_GLOBAL__N_17orThrowEPv" };
    for (const char* e : exact)
        if (base == e)
            return true;
    // Every operator new and new[].
    return base.rfind ("_Znw", 0) == 0 || base.rfind ("_Zna", 0) == 0;
}
} // namespace

namespace qel_host
{
bool watchProcessBlockOf (const std::string& modulePath, std::string& error)
{
    std::uintptr_t base = 0, programBase = 0;
    if (! findLoaded (modulePath, base, moduleRange))
    {
        error = "the plug-in's module is not loaded";
        return false;
    }
    findLoaded ({}, programBase, programRange);

    int found = 0;
    const auto takeWatched = [&found] (const char* name, std::uintptr_t begin, std::uintptr_t end) {
        const bool processBlock = std::strstr (name, "QelChordsAudioProcessor12processBlockERN4juce11AudioBufferIfEE") != nullptr
                                  && (endsWith (name, "MidiBufferE") || endsWith (name, "MidiBufferE.cold"));
        // JUCE's VST3 wrapper's process call, which the host makes (its thunk jumps into it).
        const bool process = std::strstr (name, "JuceVST3Component7processERN9Steinberg3Vst11ProcessDataE") != nullptr
                             && std::strncmp (name, "_ZThn", 5) != 0;
        if ((processBlock || process) && found < maxWatched)
            watchedRanges[found++] = { begin, end };
    };
    if (! forEachFunction (modulePath, base, takeWatched, error))
        return false;
    if (found == 0)
    {
        error = "no processBlock in the symbols of " + modulePath;
        return false;
    }

    allocatorCount = 0;
    bool haveMalloc = false, haveNew = false;
    const auto takeAllocator = [&] (const char* name, std::uintptr_t begin, std::uintptr_t end) {
        if (allocatorCount < maxAllocator && isAllocatorFunction (name))
        {
            allocatorRanges[allocatorCount++] = { begin, end };
            haveMalloc = haveMalloc || std::strcmp (name, "malloc") == 0;
            haveNew = haveNew || std::strcmp (name, "_Znwm") == 0;
        }
    };
    if (! forEachFunction ("/proc/self/exe", programBase, takeAllocator, error))
        return false;
    // Without them every allocation would look as if this program had asked for it.
    if (! haveMalloc || ! haveNew)
    {
        error = "no malloc or operator new in qel-host's own symbols";
        return false;
    }

    // The first backtrace loads the unwinder, which allocates: not while counting.
    void* frames[4];
    backtrace (frames, 4);
    watchedCount.store (found, std::memory_order_release);
    return true;
}

std::uint64_t processBlockAllocations() noexcept { return counted.load (std::memory_order_relaxed); }

ScopedProcessBlockWatch::ScopedProcessBlockWatch() noexcept { watched = true; }
ScopedProcessBlockWatch::~ScopedProcessBlockWatch() { watched = false; }
} // namespace qel_host

// The C allocator itself, counted; glibc's own entry points do the work. A sanitizer brings
// its own allocator, and the count is not registered as a test there (g++ says so by a macro,
// clang by __has_feature).
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QEL_HOST_SANITIZED 1
#endif
#endif
#if ! (defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(QEL_HOST_SANITIZED))
extern "C"
{
    void* malloc (size_t size) noexcept
    {
        noteProcessAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t n, size_t size) noexcept
    {
        noteProcessAllocation();
        return __libc_calloc (n, size);
    }

    void* realloc (void* p, size_t size) noexcept
    {
        noteProcessAllocation();
        return __libc_realloc (p, size);
    }

    void* memalign (size_t alignment, size_t size) noexcept
    {
        noteProcessAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size) noexcept
    {
        noteProcessAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** out, size_t alignment, size_t size) noexcept
    {
        noteProcessAllocation();
        void* p = __libc_memalign (alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *out = p;
        return 0;
    }
}
#endif

#include "ProcessBlockAllocations.h"

#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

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
};

// processBlock and its cold part; written once before any counted call.
Range ranges[4];
std::atomic<int> rangeCount { 0 };
std::atomic<std::uint64_t> counted { 0 };
thread_local bool watched = false;
thread_local bool inside = false; // backtrace's own allocations

void note() noexcept
{
    if (! watched || inside || rangeCount.load (std::memory_order_acquire) == 0)
        return;
    inside = true;
    void* frames[128];
    const int n = backtrace (frames, 128);
    const int r = rangeCount.load (std::memory_order_relaxed);
    bool found = false;
    for (int i = 0; i < n && ! found; ++i)
    {
        const auto at = reinterpret_cast<std::uintptr_t> (frames[i]);
        for (int k = 0; k < r; ++k)
            found = found || (at > ranges[k].begin && at <= ranges[k].end);
    }
    if (found)
        counted.fetch_add (1, std::memory_order_relaxed);
    inside = false;
}

bool endsWith (const char* s, const char* tail)
{
    const auto a = std::strlen (s), b = std::strlen (tail);
    return a >= b && std::strcmp (s + a - b, tail) == 0;
}

std::uintptr_t loadBase (const std::string& path)
{
    struct Search
    {
        const char* path;
        std::uintptr_t base = 0;
        bool found = false;
    } search { path.c_str() };
    dl_iterate_phdr (
        [] (dl_phdr_info* info, size_t, void* data) {
            auto& s = *static_cast<Search*> (data);
            char a[PATH_MAX], b[PATH_MAX];
            if (info->dlpi_name != nullptr && realpath (info->dlpi_name, a) != nullptr && realpath (s.path, b) != nullptr
                && std::strcmp (a, b) == 0)
            {
                s.base = info->dlpi_addr;
                s.found = true;
                return 1;
            }
            return 0;
        },
        &search);
    return search.found ? search.base : UINTPTR_MAX;
}
} // namespace

namespace qel_host
{
bool watchProcessBlockOf (const std::string& modulePath, std::string& error)
{
    const auto base = loadBase (modulePath);
    if (base == UINTPTR_MAX)
    {
        error = "the plug-in's module is not loaded";
        return false;
    }
    const int fd = open (modulePath.c_str(), O_RDONLY);
    struct stat st
    {};
    if (fd < 0 || fstat (fd, &st) != 0)
    {
        error = "cannot read " + modulePath;
        return false;
    }
    void* map = mmap (nullptr, (size_t) st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
    close (fd);
    if (map == MAP_FAILED)
    {
        error = "cannot map " + modulePath;
        return false;
    }
    const auto* bytes = static_cast<const unsigned char*> (map);
    const auto* header = reinterpret_cast<const Elf64_Ehdr*> (bytes);
    const auto* sections = reinterpret_cast<const Elf64_Shdr*> (bytes + header->e_shoff);
    int found = 0;
    for (int i = 0; i < header->e_shnum && found < 4; ++i)
    {
        if (sections[i].sh_type != SHT_SYMTAB)
            continue;
        const auto* symbols = reinterpret_cast<const Elf64_Sym*> (bytes + sections[i].sh_offset);
        const auto* names = reinterpret_cast<const char*> (bytes + sections[sections[i].sh_link].sh_offset);
        const auto count = sections[i].sh_size / sizeof (Elf64_Sym);
        for (size_t k = 0; k < count && found < 4; ++k)
        {
            const char* name = names + symbols[k].st_name;
            if (ELF64_ST_TYPE (symbols[k].st_info) != STT_FUNC || std::strstr (name, "QelChordsAudioProcessor12processBlockERN4juce11AudioBufferIfEE") == nullptr)
                continue;
            if (! (endsWith (name, "MidiBufferE") || endsWith (name, "MidiBufferE.cold")))
                continue;
            ranges[found++] = { base + symbols[k].st_value, base + symbols[k].st_value + symbols[k].st_size };
        }
    }
    munmap (map, (size_t) st.st_size);
    if (found == 0)
    {
        error = "no processBlock in the symbols of " + modulePath;
        return false;
    }
    // The first backtrace loads the unwinder, which allocates: not while counting.
    void* frames[4];
    backtrace (frames, 4);
    rangeCount.store (found, std::memory_order_release);
    return true;
}

std::uint64_t processBlockAllocations() noexcept { return counted.load (std::memory_order_relaxed); }

ScopedProcessBlockWatch::ScopedProcessBlockWatch() noexcept { watched = true; }
ScopedProcessBlockWatch::~ScopedProcessBlockWatch() { watched = false; }
} // namespace qel_host

// The C allocator itself, counted; glibc's own entry points do the work. A sanitizer brings
// its own allocator, and the count is not registered as a test there.
#if ! (defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__))
extern "C"
{
    void* malloc (size_t size) noexcept
    {
        note();
        return __libc_malloc (size);
    }

    void* calloc (size_t n, size_t size) noexcept
    {
        note();
        return __libc_calloc (n, size);
    }

    void* realloc (void* p, size_t size) noexcept
    {
        note();
        return __libc_realloc (p, size);
    }

    void* memalign (size_t alignment, size_t size) noexcept
    {
        note();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size) noexcept
    {
        note();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** out, size_t alignment, size_t size) noexcept
    {
        note();
        void* p = __libc_memalign (alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *out = p;
        return 0;
    }
}
#endif

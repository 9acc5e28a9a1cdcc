#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// Shared by the fuzz targets: a broken round trip is a finding, reported like a crash.
namespace qel::fuzz
{
inline std::string textOf (const std::uint8_t* data, std::size_t size)
{
    return std::string (reinterpret_cast<const char*> (data), size);
}

[[noreturn]] inline void roundTripBroken (const char* what, const std::string& first, const std::string& second)
{
    std::fprintf (stderr, "round trip broken: %s\n--- first\n%s\n--- second\n%s\n", what, first.c_str(), second.c_str());
    std::abort();
}

inline void expectSameText (const char* what, const std::string& first, const std::string& second)
{
    if (first != second)
        roundTripBroken (what, first, second);
}
} // namespace qel::fuzz

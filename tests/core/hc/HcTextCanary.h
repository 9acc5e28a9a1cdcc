#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

// Calls a text writer with every capacity from 0 to a little past what it needs, inside a
// buffer filled with a canary byte, and checks that nothing beyond the capacity changed and
// that a non-zero capacity always leaves a terminated string.
namespace hc_test
{
constexpr unsigned char canaryByte = 0xA5;
constexpr std::size_t canaryBufferSize = 64;

using TextWriter = std::function<void (char* dst, std::size_t capacity)>;

inline void expectWritesWithinCapacity (const std::string& label, const TextWriter& write,
                                        std::size_t maxCapacity = 24)
{
    for (std::size_t capacity = 0; capacity <= maxCapacity; ++capacity)
    {
        std::array<unsigned char, canaryBufferSize> buffer;
        buffer.fill (canaryByte);
        write (reinterpret_cast<char*> (buffer.data()), capacity);

        for (std::size_t i = capacity; i < buffer.size(); ++i)
            ASSERT_EQ (buffer[i], canaryByte) << label << ": byte " << i << " written with capacity " << capacity;

        if (capacity > 0 && buffer[0] != canaryByte)
        {
            // Whatever was written must be a string that ends inside the capacity.
            ASSERT_NE (std::memchr (buffer.data(), 0, capacity), nullptr)
                << label << ": unterminated with capacity " << capacity;
        }
    }
}

// The nul-terminated prefix of a canary buffer as text.
inline std::string text (const char* s) { return std::string (s); }
} // namespace hc_test

/*
 * Turns bytes into text six bits at a time, carrying leftover bits from byte to byte.
 */
#pragma once

#include <cstdint>
#include <string>

namespace qel::test
{
// Unpadded base64url, as the update service writes a manifest's parts.
inline std::string base64Url (const std::string& bytes)
{
    static const char* const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::uint32_t bits = 0;
    int pending = 0;
    for (const unsigned char c : bytes)
    {
        bits = (bits << 8) | c;
        pending += 8;
        while (pending >= 6)
        {
            pending -= 6;
            out.push_back (alphabet[(bits >> pending) & 63]);
        }
    }
    // Leftover bits are filled with zeros on the right: "M" (01001101) gives 010011 and then 01 as
    // 010000, so "TQ".
    if (pending > 0)
        out.push_back (alphabet[(bits << (6 - pending)) & 63]);
    return out;
}
} // namespace qel::test

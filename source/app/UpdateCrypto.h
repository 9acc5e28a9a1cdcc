#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <cstdint>

// The two cryptographic operations the update check needs, over libsodium.
namespace qel
{
// True when the 64-byte Ed25519 signature is valid for the message under the 32-byte key.
bool verifyEd25519 (const std::uint8_t* signature64, const void* message, std::size_t messageSize,
                    const std::uint8_t* publicKey32);

// The SHA-512 of everything the stream yields from its current position to its end, read
// in blocks of 65536 bytes; false when a read fails.
bool sha512OfStream (juce::InputStream& stream, std::array<std::uint8_t, 64>& digest);
} // namespace qel

/*
 * Checks detached Ed25519 signatures and computes SHA-512 digests of streams through libsodium.
 * Both functions first make sure the library is initialised and return false when it is not, so a
 * failed start is never taken for a valid signature or a finished digest.
 */
#include "app/UpdateCrypto.h"

#include <sodium.h>

#include <vector>

namespace qel
{
namespace
{
// sodium_init returns 0 the first time, 1 when already initialised and -1 on failure, hence the
// test for at least 0.
bool sodiumReady()
{
    // sodium_init is safe to call from several threads; once is enough.
    static const bool ready = sodium_init() >= 0;
    return ready;
}
} // namespace

bool verifyEd25519 (const std::uint8_t* signature64, const void* message, std::size_t messageSize,
                    const std::uint8_t* publicKey32)
{
    if (! sodiumReady() || signature64 == nullptr || publicKey32 == nullptr || (message == nullptr && messageSize > 0))
        return false;
    return crypto_sign_verify_detached (signature64, static_cast<const unsigned char*> (message),
                                        static_cast<unsigned long long> (messageSize), publicKey32)
           == 0;
}

bool sha512OfStream (juce::InputStream& stream, std::array<std::uint8_t, 64>& digest)
{
    if (! sodiumReady())
        return false;

    crypto_hash_sha512_state state;
    crypto_hash_sha512_init (&state);
    std::vector<unsigned char> block (65536);
    for (;;)
    {
        const int got = stream.read (block.data(), static_cast<int> (block.size()));
        if (got < 0)
            return false;
        if (got == 0)
            break;
        crypto_hash_sha512_update (&state, block.data(), static_cast<unsigned long long> (got));
    }
    // The digest is written only here, so a failed read leaves the caller's array as it was.
    crypto_hash_sha512_final (&state, digest.data());
    return true;
}
} // namespace qel

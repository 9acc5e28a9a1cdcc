/*
 * Steps a 32-bit xorshift state in the caller's record and draws through the record's callback,
 * which hc_rng_init installs.
 */
#include "core/hc/HcRandom.h"

namespace
{
constexpr std::uint32_t defaultState = 0x9E3779B9u;
}

void hc_rng_init (HcRng* generator, std::uint32_t seed)
{
    if (generator == nullptr)
        return;
    generator->next = hc_rng_xorshift32;
    // This points back at the record itself, so a plain copy of the record would still advance the
    // original's state.
    generator->user = generator;
    generator->state = seed != 0 ? seed : defaultState;
}

std::uint32_t hc_rng_next (HcRng* generator)
{
    if (generator == nullptr || generator->next == nullptr)
        return 0;
    return generator->next (generator->user);
}

std::uint8_t hc_rng_below (HcRng* generator, std::uint8_t n)
{
    if (generator == nullptr || n == 0)
        return 0;
    return static_cast<std::uint8_t> (hc_rng_next (generator) % n);
}

std::uint32_t hc_rng_xorshift32 (void* user)
{
    if (user == nullptr)
        return 0;
    auto* generator = static_cast<HcRng*> (user);
    // Zero maps to itself under these shifts and would repeat forever, so it is replaced.
    std::uint32_t x = generator->state != 0 ? generator->state : defaultState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    generator->state = x;
    return x;
}

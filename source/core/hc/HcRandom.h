#pragma once

// The core's only source of randomness: an injected generator record. The default callback
// is xorshift32 over the record's own state, so a seed fully determines the sequence.

#include "core/hc/HcCore.h"

using HcRngCallback = std::uint32_t (*) (void* user);

struct HcRng
{
    HcRngCallback next;  // null: the generator yields 0
    void* user;          // passed to next
    std::uint32_t state; // state of the default generator
};

// Installs the default generator (user = the record itself); seed 0 becomes 0x9E3779B9.
void hc_rng_init (HcRng* generator, std::uint32_t seed);

// The callback's next value; 0 for a null generator or callback.
std::uint32_t hc_rng_next (HcRng* generator);

// hc_rng_next mod n; 0, without drawing, for a null generator or n == 0.
std::uint8_t hc_rng_below (HcRng* generator, std::uint8_t n);

// Default callback: user is the HcRng whose state advances. 0 for null.
std::uint32_t hc_rng_xorshift32 (void* user);

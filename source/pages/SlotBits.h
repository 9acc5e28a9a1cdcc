#pragma once

#include <vector>

namespace qel
{
// A palette key's flag, false for a key the list does not reach.
inline bool bitAt (const std::vector<bool>& bits, int index)
{
    return index >= 0 && (size_t) index < bits.size() && bits[(size_t) index];
}
} // namespace qel

#pragma once

#include <stdexcept>
#include <string>

namespace qel::test
{
// Message of the invalid_argument the call throws, or "" when it throws nothing.
template <typename Fn>
std::string invalidArgumentText (Fn&& fn)
{
    try
    {
        fn();
    }
    catch (const std::invalid_argument& e)
    {
        return e.what();
    }
    return {};
}
} // namespace qel::test

// The plug-in's saved state as a host hands it back: a load never crashes or reads outside the
// data, and what it leaves is a fixpoint: saved, loaded and saved again, the same to the byte.
// An input that is not binary XML is taken as the XML text to wrap in it, so that the fuzzer
// works on the text and the length always fits.
#include "FuzzSupport.h"
#include "PluginFuzzSupport.h"

#include <cstring>

namespace
{
juce::MemoryBlock stateOf (const std::uint8_t* data, std::size_t size)
{
    if (size >= 4 && std::memcmp (data, "VC2!", 4) == 0)
        return { data, size };
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356); // "VC2!"
    out.writeInt ((int) size);
    out.write (data, size);
    out.writeByte (0);
    return out.getMemoryBlock();
}

std::string textOf (const juce::MemoryBlock& state)
{
    return state.getSize() > 9 ? std::string (static_cast<const char*> (state.getData()) + 8, state.getSize() - 9) : std::string();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    auto& p = qel::fuzz::processor();
    const auto state = stateOf (data, size);
    p.setStateInformation (state.getData(), (int) state.getSize());

    juce::MemoryBlock first, second;
    p.getStateInformation (first);
    p.setStateInformation (first.getData(), (int) first.getSize());
    p.getStateInformation (second);
    if (first != second)
        qel::fuzz::roundTripBroken ("plug-in state: saved, loaded and saved again", textOf (first), textOf (second));
    return 0;
}

// Loading the built bundle through JUCE's own VST3 hosting, shared by the tools that host it.
#pragma once

#include "AllocationCounter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <link.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

namespace qel::tools
{
// A relative path is resolved against the working directory; an absolute one is taken as it is.
inline juce::File bundleFile (const juce::String& path) { return juce::File::getCurrentWorkingDirectory().getChildFile (path); }

// Returns null with the reason in error when the bundle holds no plug-in or creation fails; on
// success error is left as it was. Only the first description found is instantiated.
inline std::unique_ptr<juce::AudioPluginInstance> loadInstance (const juce::String& bundle, double rate, int block, std::string& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundleFile (bundle).getFullPathName());
    if (found.isEmpty())
    {
        error = "no VST3 plug-in in " + bundle.toStdString();
        return {};
    }
    juce::String message;
    auto instance = format.createInstanceFromDescription (*found[0], rate, block, message);
    if (instance == nullptr)
        error = "cannot create the plug-in: " + message.toStdString();
    return instance;
}

inline juce::String moduleOf (const juce::String& bundle)
{
    const auto b = bundleFile (bundle);
    // For a bundle at /tmp/Foo.vst3 this gives /tmp/Foo.vst3/Contents/x86_64-linux/Foo.so, so the
    // library must carry the bundle's own name.
    return b.getChildFile ("Contents").getChildFile ("x86_64-linux").getChildFile (b.getFileNameWithoutExtension() + ".so").getFullPathName();
}

// Counts from now on only what the plug-in's own code allocates: JUCE's hosting allocates a
// little per block itself, on the same thread.
inline bool countOnlyThePlugIn (const juce::String& bundle)
{
    struct Range
    {
        std::string name;
        std::uintptr_t begin = 0, end = 0;
    } range { moduleOf (bundle).toStdString() };
    // Walks the modules loaded in this process, so the plug-in must be loaded before the call;
    // otherwise the range stays empty and the result is false. Returning 0 goes on to the next
    // module, 1 ends the walk.
    dl_iterate_phdr (
        [] (dl_phdr_info* info, size_t, void* data) {
            auto& r = *static_cast<Range*> (data);
            if (info->dlpi_name == nullptr || juce::File (info->dlpi_name) != juce::File (r.name))
                return 0;
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_LOAD)
                {
                    // Segment addresses are relative to the load base: base 0x7000, p_vaddr 0x1000
                    // and p_memsz 0x500 give 0x8000 to 0x8500.
                    const auto from = info->dlpi_addr + info->dlpi_phdr[i].p_vaddr;
                    const auto to = from + info->dlpi_phdr[i].p_memsz;
                    // A begin of 0 means no segment yet; the range grows to span the lowest start
                    // and the highest end.
                    r.begin = r.begin == 0 ? from : std::min<std::uintptr_t> (r.begin, from);
                    r.end = std::max<std::uintptr_t> (r.end, to);
                }
            return 1;
        },
        &range);
    if (range.end == 0)
        return false;
    qel::test::AllocationCounter::setWatchedCallers (reinterpret_cast<const void*> (range.begin), reinterpret_cast<const void*> (range.end));
    return true;
}
} // namespace qel::tools

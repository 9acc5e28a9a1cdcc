// Kept apart from JUCE: the VST3 SDK's interface headers only.
#include "FactoryInfo.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <dlfcn.h>

#include <cstdio>
#include <sstream>

namespace
{
// Turns the 16 bytes of the id into 32 upper-case hex digits in the order they lie in memory,
// without separators: the bytes 0x0A 0xFF become "0AFF".
std::string fuidText (const Steinberg::TUID id)
{
    std::string text;
    char digits[3];
    for (int i = 0; i < 16; ++i)
    {
        // Where char is signed, 0x80 would widen to FFFFFF80 and be cut to "FF" by the three-byte
        // buffer; the cast to unsigned char keeps it at "80".
        std::snprintf (digits, sizeof digits, "%02X", (unsigned) (unsigned char) id[i]);
        text += digits;
    }
    return text;
}

std::string quoted (const char* s)
{
    std::string q (1, '"');
    q.append (s);
    q.push_back ('"');
    return q;
}
} // namespace

std::string describeFactory (const std::string& modulePath, std::string& error)
{
    // RTLD_NOW makes an unresolved symbol fail here, where the error can be reported, and not at a
    // later call.
    void* module = dlopen (modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
    {
        error = "cannot load " + modulePath + ": " + dlerror();
        return {};
    }
    using Entry = bool (*) (void*);
    using Exit = bool (*)();
    using GetFactory = Steinberg::IPluginFactory* (*) ();
    auto entry = reinterpret_cast<Entry> (dlsym (module, "ModuleEntry"));
    auto exit = reinterpret_cast<Exit> (dlsym (module, "ModuleExit"));
    auto getFactory = reinterpret_cast<GetFactory> (dlsym (module, "GetPluginFactory"));
    // ModuleEntry runs only once all three symbols are found, and gets the dlopen handle.
    if (entry == nullptr || exit == nullptr || getFactory == nullptr || ! entry (module))
    {
        error = "the module lacks its entry points";
        dlclose (module);
        return {};
    }

    std::ostringstream out;
    if (auto* factory = getFactory())
    {
        Steinberg::PFactoryInfo info;
        factory->getFactoryInfo (&info);
        out << "factory vendor " << quoted (info.vendor) << " url " << quoted (info.url) << " email " << quoted (info.email)
            << " flags " << info.flags << "\n";

        // Stays null when the factory lacks this interface; the class count is then printed
        // without any class lines.
        Steinberg::IPluginFactory2* factory2 = nullptr;
        factory->queryInterface (Steinberg::IPluginFactory2_iid, reinterpret_cast<void**> (&factory2));
        const int count = factory->countClasses();
        out << "classes " << count << "\n";
        for (int i = 0; i < count; ++i)
        {
            Steinberg::PClassInfo2 c;
            if (factory2 != nullptr && factory2->getClassInfo2 (i, &c) == Steinberg::kResultOk)
                out << "class " << i << " cid " << fuidText (c.cid) << " cardinality " << c.cardinality << " category "
                    << quoted (c.category) << " name " << quoted (c.name) << " flags " << c.classFlags << " subcategories "
                    << quoted (c.subCategories) << " vendor " << quoted (c.vendor) << " version " << quoted (c.version)
                    << " sdk " << quoted (c.sdkVersion) << "\n";
        }
        if (factory2 != nullptr)
            factory2->release();
        // Both releases come before ModuleExit and dlclose, because the factory's code lies in the
        // module.
        factory->release();
    }
    exit();
    dlclose (module);
    // The stream holds copies of the factory's strings, so the text outlives the unloaded module.
    return out.str();
}

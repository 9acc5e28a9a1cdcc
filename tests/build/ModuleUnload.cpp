// qel_module_unload MODULE [CYCLES]: loads the plug-in's module as a VST3 host does, makes one
// processor, lets it go, leaves the module and closes it; the module must then be gone from the
// process (a host's unload and reload starts it afresh). The VST3 SDK's interface headers only.
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// IComponent's id, spelt out: its definition lives in the SDK's sources, not its headers.
const Steinberg::TUID componentId = INLINE_UID (0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);

int fail (const std::string& message)
{
    std::fprintf (stderr, "qel_module_unload: %s\n", message.c_str());
    return 1;
}

// One instance of the processor class, initialised and terminated as a host does.
bool playOneInstance (Steinberg::IPluginFactory& factory, std::string& error)
{
    for (Steinberg::int32 i = 0; i < factory.countClasses(); ++i)
    {
        Steinberg::PClassInfo info;
        if (factory.getClassInfo (i, &info) != Steinberg::kResultOk || std::strcmp (info.category, kVstAudioEffectClass) != 0)
            continue;
        void* object = nullptr;
        if (factory.createInstance (info.cid, componentId, &object) != Steinberg::kResultOk || object == nullptr)
        {
            error = "the factory made no processor";
            return false;
        }
        auto* component = static_cast<Steinberg::Vst::IComponent*> (object);
        const bool initialised = component->initialize (nullptr) == Steinberg::kResultOk;
        component->terminate();
        component->release();
        if (! initialised)
            error = "the processor did not initialise";
        return initialised;
    }
    error = "the factory has no processor class";
    return false;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
        return fail ("usage: qel_module_unload MODULE [CYCLES]");
    const char* path = argv[1];
    const int cycles = argc > 2 ? std::atoi (argv[2]) : 2;

    for (int cycle = 1; cycle <= cycles; ++cycle)
    {
        const std::string at = "cycle " + std::to_string (cycle) + ": ";
        if (void* stale = dlopen (path, RTLD_NOW | RTLD_NOLOAD))
        {
            dlclose (stale);
            return fail (at + "the module is still loaded from before");
        }
        void* module = dlopen (path, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            return fail (at + "cannot load the module: " + dlerror());

        using Entry = bool (*) (void*);
        using Exit = bool (*)();
        using GetFactory = Steinberg::IPluginFactory* (*) ();
        auto entry = reinterpret_cast<Entry> (dlsym (module, "ModuleEntry"));
        auto exit = reinterpret_cast<Exit> (dlsym (module, "ModuleExit"));
        auto getFactory = reinterpret_cast<GetFactory> (dlsym (module, "GetPluginFactory"));
        if (entry == nullptr || exit == nullptr || getFactory == nullptr)
            return fail (at + "the module lacks its entry points");
        if (! entry (module))
            return fail (at + "ModuleEntry failed");

        auto* factory = getFactory();
        if (factory == nullptr)
            return fail (at + "no factory");
        std::string error;
        const bool played = playOneInstance (*factory, error);
        factory->release();
        exit();
        if (! played)
            return fail (at + error);

        dlclose (module);
        if (void* still = dlopen (path, RTLD_NOW | RTLD_NOLOAD))
        {
            dlclose (still);
            return fail (at + "the module stays in the process after dlclose");
        }
        std::printf ("%sthe module left the process\n", at.c_str());
    }
    return 0;
}

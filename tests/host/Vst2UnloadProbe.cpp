// Plays a plug-in scanner that leaves an instance open and unloads the library, as some hosts do
// when they only look at a plug-in: it opens the VST2 library given as its argument, creates two
// instances, closes one, calls dlclose and lives on for a moment, as a scanner moving on to the
// next library would. Exits with 0 when it got that far; a plug-in whose code was unmapped under
// its own running threads kills it with a signal instead.

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <utility>

// A host written in C++ defines libstdc++'s "unique" symbols itself and exports them (this
// program is linked with -rdynamic), so the plug-in's references to them bind to the host's.
// Otherwise the loader would bind them to the plug-in's own copies and keep the library mapped
// for their sake, and the probe would test nothing.
std::shared_ptr<int> makeShared() { return std::make_shared<int> (0); }
const void* volatile hostUniqueSymbols[] = { &std::piecewise_construct, reinterpret_cast<const void*> (&makeShared) };

namespace
{
    VstIntPtr hostCallback (AEffect*, int opcode, int, VstIntPtr, void*, float)
    {
        switch (opcode)
        {
            case audioMasterVersion:    return kVstVersion;
            case audioMasterGetSampleRate: return 44100;
            case audioMasterGetBlockSize:  return 512;
            default:                    return 0;
        }
    }

    AEffect* open (AEffect* (*entry) (audioMasterCallback))
    {
        auto* effect = entry (hostCallback);
        if (effect != nullptr)
        {
            effect->dispatcher (effect, effOpen, 0, 0, nullptr, 0.0f);
            effect->dispatcher (effect, effSetSampleRate, 0, 0, nullptr, 44100.0f);
            effect->dispatcher (effect, effSetBlockSize, 0, 512, nullptr, 0.0f);
        }
        return effect;
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <VST2 library>\n", argv[0]);
        return 2;
    }

    void* library = ::dlopen (argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        std::fprintf (stderr, "cannot load %s: %s\n", argv[1], ::dlerror());
        return 3;
    }

    auto entry = reinterpret_cast<AEffect* (*) (audioMasterCallback)> (::dlsym (library, "VSTPluginMain"));
    if (entry == nullptr)
        return 4;

    auto* first = open (entry);
    auto* second = open (entry);
    if (first == nullptr || second == nullptr)
        return 5;

    first->dispatcher (first, effClose, 0, 0, nullptr, 0.0f);
    ::dlclose (library); // `second` stays open, as the scanner leaves it

    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    return 0;
}

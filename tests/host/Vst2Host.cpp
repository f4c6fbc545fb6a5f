#include "Vst2Host.h"

#include <dlfcn.h>

#include <utility>

#include <cstdio>
#include <cstring>
#include <mutex>

#ifndef QEL_VST2_LIBRARY
 #error "QEL_VST2_LIBRARY must name the built VST2 library"
#endif

namespace Vst2Host
{
    namespace
    {
        using EntryPoint = AEffect* (*) (audioMasterCallback);

        std::mutex automationLock;
        std::vector<Automation> automations;

        // Read by the plug-in on the thread that processes, which is the test's own.
        VstTimeInfo timeInfo {};
        bool hasTimeInfo = false;

        // The host side of the conversation: the few questions a plug-in asks while it is
        // created and run. Everything else is answered with 0 ("not supported").
        VstIntPtr hostCallback (AEffect*, int opcode, int index, VstIntPtr, void* ptr, float opt)
        {
            switch (opcode)
            {
                case audioMasterAutomate:
                {
                    const std::lock_guard<std::mutex> lock (automationLock);
                    automations.push_back ({ index, opt });
                    return 0;
                }
                case audioMasterGetTime:             return hasTimeInfo ? reinterpret_cast<VstIntPtr> (&timeInfo) : 0;
                case audioMasterVersion:             return kVstVersion;
                case audioMasterGetSampleRate:       return static_cast<VstIntPtr> (sampleRate);
                case audioMasterGetBlockSize:        return blockSize;
                case audioMasterGetCurrentProcessLevel: return kVstProcessLevelRealtime;
                case audioMasterGetVendorString:     std::strcpy (static_cast<char*> (ptr), "QEL test host"); return 1;
                case audioMasterGetProductString:    std::strcpy (static_cast<char*> (ptr), "raw VST2 host"); return 1;
                case audioMasterGetVendorVersion:    return 1;
                default:                             return 0;
            }
        }

        EntryPoint loadEntryPoint()
        {
            void* library = ::dlopen (QEL_VST2_LIBRARY, RTLD_NOW | RTLD_LOCAL);
            if (library == nullptr)
            {
                std::fprintf (stderr, "cannot load %s: %s\n", QEL_VST2_LIBRARY, ::dlerror());
                return nullptr;
            }

            auto entry = reinterpret_cast<EntryPoint> (::dlsym (library, "VSTPluginMain"));
            if (entry == nullptr)
                std::fprintf (stderr, "%s exports no VSTPluginMain\n", QEL_VST2_LIBRARY);
            return entry;
        }
    }

    AEffect* createEffect()
    {
        static const EntryPoint entry = loadEntryPoint();
        return entry != nullptr ? entry (hostCallback) : nullptr;
    }

    std::vector<Automation> takeAutomations()
    {
        const std::lock_guard<std::mutex> lock (automationLock);
        return std::exchange (automations, {});
    }

    void setTimeInfo (const VstTimeInfo* info)
    {
        hasTimeInfo = info != nullptr;
        timeInfo = hasTimeInfo ? *info : VstTimeInfo {};
    }

    //==============================================================================
    SpeakerArrangement::SpeakerArrangement (int arrangementType, const std::vector<int>& speakerTypes)
    {
        const auto bytes = offsetof (VstSpeakerArrangement, speakers)
                         + speakerTypes.size() * sizeof (VstSpeakerProperties);
        storage.reset (std::calloc (1, bytes));

        auto* arrangement = get();
        arrangement->type = arrangementType;
        arrangement->numChannels = static_cast<int> (speakerTypes.size());
        for (std::size_t i = 0; i < speakerTypes.size(); ++i)
            arrangement->speakers[i].type = speakerTypes[i];
    }

    //==============================================================================
    Instance::Instance() : effect (createEffect())
    {
        if (effect == nullptr)
            return;

        dispatch (effOpen);
        dispatch (effSetSampleRate, 0, 0, nullptr, sampleRate);
        dispatch (effSetBlockSize, 0, blockSize);
    }

    Instance::~Instance()
    {
        if (effect == nullptr)
            return;

        suspend();
        dispatch (effClose); // the plug-in deletes itself here
    }

    VstIntPtr Instance::dispatch (int opcode, int index, VstIntPtr value, void* ptr, float opt)
    {
        return effect->dispatcher (effect, opcode, index, value, ptr, opt);
    }

    std::string Instance::getText (int opcode, int index)
    {
        // Far larger than any length the format allows, so a plug-in writing a little too much
        // cannot hide a fault by overwriting the host's stack.
        char text[512] = {};
        dispatch (opcode, index, 0, text);
        text[sizeof (text) - 1] = 0;
        return text;
    }

    float Instance::getParameter (int index) const { return effect->getParameter (effect, index); }

    void Instance::setParameter (int index, float value) { effect->setParameter (effect, index, value); }

    void Instance::sendMidi (const std::vector<std::vector<unsigned char>>& messages, int frame)
    {
        std::vector<VstMidiEvent> events (messages.size());
        for (std::size_t i = 0; i < messages.size(); ++i)
        {
            auto& event = events[i];
            event.type = kVstMidiType;
            event.byteSize = static_cast<int> (sizeof (VstMidiEvent));
            event.deltaFrames = frame;
            for (std::size_t b = 0; b < messages[i].size() && b < 3; ++b)
                event.midiData[b] = messages[i][b];
        }

        // VstEvents ends in an array of as many event pointers as there are events.
        std::vector<unsigned char> storage (sizeof (VstEvents) + events.size() * sizeof (VstEvent*));
        auto* list = reinterpret_cast<VstEvents*> (storage.data());
        list->numEvents = static_cast<int> (events.size());
        for (std::size_t i = 0; i < events.size(); ++i)
            list->events[i] = reinterpret_cast<VstEvent*> (&events[i]);
        dispatch (effProcessEvents, 0, 0, list);
    }

    std::vector<char> Instance::getChunk()
    {
        void* data = nullptr;
        const auto size = dispatch (effGetChunk, 0, 0, &data);
        if (data == nullptr || size <= 0)
            return {};

        // The plug-in owns the memory only until its next call: copy it at once.
        const auto* bytes = static_cast<const char*> (data);
        return { bytes, bytes + size };
    }

    void Instance::setChunk (const std::vector<char>& chunk)
    {
        auto copy = chunk;
        dispatch (effSetChunk, 0, static_cast<VstIntPtr> (copy.size()), copy.data());
    }

    bool Instance::setSpeakerArrangement (const SpeakerArrangement& input, const SpeakerArrangement& output)
    {
        return dispatch (effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr> (input.get()), output.get()) != 0;
    }

    void Instance::resume()
    {
        if (! running)
            dispatch (effMainsChanged, 0, 1);
        running = true;
    }

    void Instance::suspend()
    {
        if (running)
            dispatch (effMainsChanged, 0, 0);
        running = false;
    }

    bool Instance::process (std::vector<std::vector<float>>& inputs, std::vector<std::vector<float>>& outputs)
    {
        // A host passes as many channel pointers as the AEffect announces, whatever layout it
        // negotiated: the plug-in may read all of them.
        if (inputs.size() != static_cast<size_t> (effect->numInputs)
            || outputs.size() != static_cast<size_t> (effect->numOutputs))
            return false;

        std::vector<float*> in, out;
        for (auto& channel : inputs)
            in.push_back (channel.data());
        for (auto& channel : outputs)
            out.push_back (channel.data());

        for (auto& channel : inputs)
            if (channel.size() != static_cast<size_t> (blockSize))
                return false;
        for (auto& channel : outputs)
            if (channel.size() != static_cast<size_t> (blockSize))
                return false;

        effect->processReplacing (effect, in.data(), out.data(), blockSize);
        return true;
    }
}

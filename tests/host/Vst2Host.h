#pragma once

// A minimal VST2 host of our own over fst's headers: it loads the plug-in's VST2 build with
// dlopen and talks to it only through the entry point, the dispatcher and the AEffect's
// callbacks, as a real host does. No JUCE here, so nothing of the host can mask a fault of the
// plug-in's own VST2 layer.
//
// fst names every opcode it has not documented yet (effGetTailSize, the surround speaker
// arrangements) with a made-up number and marks it deprecated. Real hosts send VST 2.4's own
// numbers, so tests of those requests spell the real numbers out instead of using fst's names.

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace Vst2Host
{
    constexpr float sampleRate = 44100.0f;
    constexpr int blockSize = 512;

    // The library is opened once per process and never closed: hosts keep a plug-in library
    // loaded while any instance may still have threads or timers of its own running.
    AEffect* createEffect();

    // Every audioMasterAutomate the plug-ins sent (parameter index and normalised value), from
    // whichever thread, since the last call; the record starts again empty.
    struct Automation
    {
        int index = 0;
        float value = 0.0f;
    };
    std::vector<Automation> takeAutomations();

    // The transport every instance hears of through audioMasterGetTime: a copy of `info`, or
    // none (the answer 0, as before any call) for nullptr.
    void setTimeInfo (const VstTimeInfo* info);

    // A VstSpeakerArrangement with exactly as many speaker entries as channels, allocated to the
    // byte, so that a plug-in reading past the host's channels touches memory it does not own
    // (which valgrind and AddressSanitizer report).
    class SpeakerArrangement
    {
    public:
        SpeakerArrangement (int arrangementType, const std::vector<int>& speakerTypes);

        VstSpeakerArrangement* get() const { return static_cast<VstSpeakerArrangement*> (storage.get()); }

    private:
        std::unique_ptr<void, decltype (&std::free)> storage { nullptr, &std::free };
    };

    // One plug-in instance, opened and set up for sampleRate and blockSize; closed on destruction.
    class Instance
    {
    public:
        Instance();
        ~Instance();

        Instance (const Instance&) = delete;
        Instance& operator= (const Instance&) = delete;

        bool isLoaded() const { return effect != nullptr; }
        AEffect& aeffect() const { return *effect; }

        VstIntPtr dispatch (int opcode, int index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f);

        // A text the plug-in writes into a host buffer (names, vendor, parameter texts).
        std::string getText (int opcode, int index = 0);

        float getParameter (int index) const;
        void setParameter (int index, float value);

        // effProcessEvents with one MIDI event per three-byte message, all at the given frame of
        // the next block.
        void sendMidi (const std::vector<std::vector<unsigned char>>& messages, int frame = 0);

        std::vector<char> getChunk();
        void setChunk (const std::vector<char>& chunk);

        // Hands the plug-in an input and an output arrangement; true when it accepts them.
        bool setSpeakerArrangement (const SpeakerArrangement& input, const SpeakerArrangement& output);

        void resume();
        void suspend();

        // processReplacing of one block with separate input and output buffers, one per channel
        // the AEffect announces; false (and nothing processed) when the buffers do not match.
        bool process (std::vector<std::vector<float>>& inputs, std::vector<std::vector<float>>& outputs);

    private:
        AEffect* effect = nullptr;
        bool running = false;
    };
}

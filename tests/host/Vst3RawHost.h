#pragma once

// A minimal VST3 host of our own on the VST3 SDK interfaces inside JUCE: it loads the plug-in's
// VST3 build with dlopen and calls the component, its audio processor and the edit controller
// directly, with arguments a real host may pass (block lengths, indices, state streams) that
// JUCE's own hosting would never send. No JUCE here, so nothing of the host can mask a fault of
// the plug-in's VST3 layer.

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <atomic>
#include <string>
#include <vector>

namespace Vst3RawHost
{
    constexpr double sampleRate = 44100.0;

    // A state stream in memory. It reports its size, and read() delivers at most
    // `maxBytesPerRead` bytes at a time, as IBStream allows.
    class MemoryStream : public Steinberg::IBStream,
                         public Steinberg::ISizeableStream
    {
    public:
        explicit MemoryStream (std::vector<char> initialBytes = {}, int maxBytesPerRead = 0x7fffffff);
        virtual ~MemoryStream() = default;

        const std::vector<char>& bytes() const { return data; }

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
        Steinberg::uint32 PLUGIN_API addRef() override { return ++refCount; }
        Steinberg::uint32 PLUGIN_API release() override { return --refCount; } // owned by the test

        Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
        Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override;
        Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
        Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override;

        Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override;
        Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64 size) override;

    private:
        std::vector<char> data;
        size_t position = 0;
        int maxRead;
        std::atomic<Steinberg::uint32> refCount { 1 };
    };

    // One plug-in instance: component and edit controller, initialised and connected as a host
    // does; terminated on destruction. Not copyable.
    class Instance
    {
    public:
        Instance();
        ~Instance();

        Instance (const Instance&) = delete;
        Instance& operator= (const Instance&) = delete;

        bool isLoaded() const { return component != nullptr && processor != nullptr && controller != nullptr; }

        Steinberg::Vst::IComponent& getComponent() const { return *component; }
        Steinberg::Vst::IAudioProcessor& getProcessor() const { return *processor; }
        Steinberg::Vst::IEditController& getController() const { return *controller; }

        // The default buses switched on, setupProcessing with 32-bit samples at sampleRate, then
        // activation and processing on.
        bool startProcessing (int maxSamplesPerBlock);

        // The component's state as getState writes it.
        std::vector<char> getState();

    private:
        void stopProcessing();

        Steinberg::Vst::IComponent* component = nullptr;
        Steinberg::Vst::IAudioProcessor* processor = nullptr;
        Steinberg::Vst::IEditController* controller = nullptr;
        bool active = false;
    };
}

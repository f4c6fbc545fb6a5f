#pragma once

// A minimal VST3 host of our own on the VST3 SDK interfaces inside JUCE: it loads the plug-in's
// VST3 build with dlopen and calls the component, its audio processor and the edit controller
// directly, with arguments a real host may pass (block lengths, indices, state streams) that
// JUCE's own hosting would never send. No JUCE here, so nothing of the host can mask a fault of
// the plug-in's VST3 layer.

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <utility>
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

    // The parameter changes of one block, in storage made beforehand: neither the host's
    // queues nor the plug-in's output changes allocate while a block is processed. Holds up to
    // `capacity` parameters of up to `capacity` points each.
    class ParameterChanges : public Steinberg::Vst::IParameterChanges
    {
    public:
        static constexpr int capacity = 16;

        virtual ~ParameterChanges() = default;

        void clear() { numUsed = 0; }

        // A point for `id`, in its queue if it has one, in a new one otherwise.
        bool add (Steinberg::Vst::ParamID id, int sampleOffset, double value);

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; } // owned by the test
        Steinberg::uint32 PLUGIN_API release() override { return 1; }

        Steinberg::int32 PLUGIN_API getParameterCount() override { return numUsed; }
        Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;
        Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id, Steinberg::int32& index) override;

    private:
        class Queue : public Steinberg::Vst::IParamValueQueue
        {
        public:
            virtual ~Queue() = default;

            void reset (Steinberg::Vst::ParamID newId) { id = newId; numPoints = 0; }

            Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
            Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
            Steinberg::uint32 PLUGIN_API release() override { return 1; }

            Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
            Steinberg::int32 PLUGIN_API getPointCount() override { return numPoints; }
            Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset, Steinberg::Vst::ParamValue& value) override;
            Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value, Steinberg::int32& index) override;

        private:
            Steinberg::Vst::ParamID id = 0;
            std::array<std::pair<Steinberg::int32, Steinberg::Vst::ParamValue>, capacity> points {};
            Steinberg::int32 numPoints = 0;
        };

        std::array<Queue, capacity> queues;
        Steinberg::int32 numUsed = 0;
    };

    // The host's one run loop for every plug-in window, as Ardour has: the plug-in registers its
    // file descriptors here, and the host's thread calls it back when one is readable.
    class RunLoop : public Steinberg::Linux::IRunLoop
    {
    public:
        virtual ~RunLoop() = default;

        // Waits up to `timeoutMs` for a readable descriptor, then calls back every handler of
        // one that is.
        void dispatch (int timeoutMs);

        // Dispatches until `done` answers true; false after about `maxMs` milliseconds without
        // (generous: the suite also runs under valgrind).
        bool dispatchUntil (const std::function<bool()>& done, int maxMs = 30000);

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; } // owned by the test
        Steinberg::uint32 PLUGIN_API release() override { return 1; }

        Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler, Steinberg::Linux::FileDescriptor fd) override;
        Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
        Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler*, Steinberg::Linux::TimerInterval) override;
        Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler*) override;

    private:
        std::vector<std::pair<Steinberg::Linux::IEventHandler*, Steinberg::Linux::FileDescriptor>> handlers;
    };

    // Records the edits the controller reports to the host.
    class ComponentHandler : public Steinberg::Vst::IComponentHandler
    {
    public:
        virtual ~ComponentHandler() = default;

        std::vector<std::pair<Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue>> edits;

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; } // owned by the test
        Steinberg::uint32 PLUGIN_API release() override { return 1; }

        Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
        Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
        Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
        Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32) override { return Steinberg::kResultOk; }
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

        // The controller's editor in the X11 window `parent`, its frame handing out `runLoop`.
        // False when the plug-in refuses it.
        bool openEditor (unsigned long parent, RunLoop& runLoop);
        // Takes the editor out of its window and releases it, as a host closing the window does.
        void closeEditor();

    private:
        class EditorFrame : public Steinberg::IPlugFrame
        {
        public:
            virtual ~EditorFrame() = default;

            RunLoop* runLoop = nullptr;

            Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
            Steinberg::uint32 PLUGIN_API addRef() override { return 1; } // owned by the instance
            Steinberg::uint32 PLUGIN_API release() override { return 1; }

            Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;
        };

        void stopProcessing();

        Steinberg::Vst::IComponent* component = nullptr;
        Steinberg::Vst::IAudioProcessor* processor = nullptr;
        Steinberg::Vst::IEditController* controller = nullptr;
        Steinberg::IPlugView* editor = nullptr;
        EditorFrame editorFrame;
        bool active = false;
    };
}

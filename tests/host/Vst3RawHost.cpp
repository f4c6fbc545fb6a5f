/*
 * Implements a bare VST3 test host: it loads the built plug-in module once per process, creates
 * the first audio-effect class's component and its edit controller, connects them, and drives
 * processing setup, state reads and the X11 editor. The host-side objects handed to the plug-in
 * (host application, memory stream, parameter changes, run loop, component handler and editor
 * frame) each answer queryInterface for their own interfaces. Apart from MemoryStream, they keep
 * fixed reference counts, so their lifetime belongs to whoever declared them. An Instance must
 * report isLoaded() before startProcessing, getState or openEditor, since these dereference its
 * pointers without checks. The editor frame hands the RunLoop to the plug-in, which registers
 * descriptors there that the test then dispatches.
 */
#include "Vst3RawHost.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#ifndef QEL_VST3_BUNDLE
 #error "QEL_VST3_BUNDLE must name the built VST3 bundle"
#endif

using namespace Steinberg;

// The editor's interfaces are not among the SDK sources this host compiles.
namespace Steinberg
{
    // Each macro defines the static iid member that the queryInterface comparisons below read for
    // that interface.
    DEF_CLASS_IID (IPlugView)
    DEF_CLASS_IID (IPlugFrame)
    DEF_CLASS_IID (Linux::IRunLoop)
}

namespace Vst3RawHost
{
    namespace
    {
        // The host side: a name, and no objects of its own to hand out.
        class HostApplication : public Vst::IHostApplication
        {
        public:
            tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
            {
                // Only FUnknown and IHostApplication are answered; no addRef is needed because the
                // count is fixed.
                if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, Vst::IHostApplication::iid))
                {
                    *object = this;
                    return kResultOk;
                }
                *object = nullptr;
                return kNoInterface;
            }

            uint32 PLUGIN_API addRef() override { return 1; } // lives as long as the program
            uint32 PLUGIN_API release() override { return 1; }

            tresult PLUGIN_API getName (Vst::String128 name) override
            {
                const char text[] = "QEL raw VST3 host";
                // sizeof counts the terminating zero, so the copy also ends the UTF-16 name with a
                // zero character, well inside String128's 128 elements.
                for (size_t i = 0; i < sizeof (text); ++i)
                    name[i] = static_cast<Vst::TChar> (text[i]);
                return kResultOk;
            }

            // The host creates nothing for the plug-in, so every request is declined with a
            // cleared out-pointer.
            tresult PLUGIN_API createInstance (TUID, TUID, void** object) override
            {
                *object = nullptr;
                return kResultFalse;
            }
        };

        HostApplication hostApplication;

        // The library is opened once per process and never closed, as hosts keep a plug-in
        // library loaded while any instance may still have threads of its own.
        IPluginFactory* loadFactory()
        {
            // The module sits at the Linux x86_64 location inside the bundle directory named at
            // build time.
            const std::string path = std::string (QEL_VST3_BUNDLE) + "/Contents/x86_64-linux/QEL-Vesk-X.so";
            // RTLD_NOW resolves every symbol at load, so an unresolved one fails here rather than
            // mid-test; RTLD_LOCAL keeps the module's symbols out of later lookups.
            void* library = ::dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (library == nullptr)
            {
                std::fprintf (stderr, "cannot load %s: %s\n", path.c_str(), ::dlerror());
                return nullptr;
            }

            using ModuleEntry = bool (*) (void*);
            using GetFactory = IPluginFactory* (PLUGIN_API*) ();
            auto entry = reinterpret_cast<ModuleEntry> (::dlsym (library, "ModuleEntry"));
            auto getFactory = reinterpret_cast<GetFactory> (::dlsym (library, "GetPluginFactory"));
            // ModuleEntry receives the library handle and must succeed before the factory is
            // requested; a missing export or a false return ends the load.
            if (entry == nullptr || getFactory == nullptr || ! entry (library))
            {
                std::fprintf (stderr, "%s is no VST3 module\n", path.c_str());
                return nullptr;
            }
            return getFactory();
        }

        IPluginFactory* factory()
        {
            // The static local runs loadFactory exactly once, so a failed load is also remembered
            // and every later Instance sees nullptr without retrying.
            static IPluginFactory* const instance = loadFactory();
            return instance;
        }

        template <typename Interface>
        Interface* queryFrom (FUnknown* object)
        {
            void* result = nullptr;
            // A null object or a refused interface both yield nullptr. A successful result carries
            // the reference queryInterface took, which the caller must release.
            if (object == nullptr || object->queryInterface (Interface::iid, &result) != kResultOk)
                return nullptr;
            return static_cast<Interface*> (result);
        }
    }

    //==============================================================================
    MemoryStream::MemoryStream (std::vector<char> initialBytes, int maxBytesPerRead)
        : data (std::move (initialBytes)), maxRead (maxBytesPerRead)
    {
    }

    // Unlike the other host objects, this one counts references, though release never deletes it.
    tresult PLUGIN_API MemoryStream::queryInterface (const TUID iid, void** object)
    {
        if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, IBStream::iid))
        {
            addRef();
            *object = static_cast<IBStream*> (this);
            return kResultOk;
        }
        if (FUnknownPrivate::iidEqual (iid, ISizeableStream::iid))
        {
            addRef();
            *object = static_cast<ISizeableStream*> (this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }

    tresult PLUGIN_API MemoryStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
    {
        // A position past the end, left by seek or setStreamSize, leaves zero bytes available
        // rather than underflowing.
        const auto available = data.size() - std::min (position, data.size());
        // Example: 10 bytes, position 8, a request for 5 with maxRead 4 gives count = min(2, 5, 4)
        // = 2. A negative request clamps to 0, and the call still succeeds with nothing read.
        const auto count = std::min ({ available, static_cast<size_t> (std::max (numBytes, 0)), static_cast<size_t> (maxRead) });
        if (count > 0)
            std::memcpy (buffer, data.data() + position, count);
        position += count;
        if (numBytesRead != nullptr)
            *numBytesRead = static_cast<int32> (count);
        return kResultOk;
    }

    tresult PLUGIN_API MemoryStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
    {
        if (numBytes < 0)
            return kInvalidArgument;
        const auto count = static_cast<size_t> (numBytes);
        // Writing past the end grows the vector; bytes skipped by an earlier seek beyond the end
        // are value-initialised to zero. Example: size 2, position 3, writing 4 bytes resizes to
        // 7.
        if (data.size() < position + count)
            data.resize (position + count);
        std::memcpy (data.data() + position, buffer, count);
        position += count;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }

    tresult PLUGIN_API MemoryStream::seek (int64 pos, int32 mode, int64* result)
    {
        int64 base = 0;
        // Any mode other than current or end is treated as from the start (base 0).
        if (mode == kIBSeekCur)
            base = static_cast<int64> (position);
        else if (mode == kIBSeekEnd)
            base = static_cast<int64> (data.size());
        // Only a negative target is refused; seeking beyond the end is allowed, and the next write
        // fills the gap.
        if (base + pos < 0)
            return kInvalidArgument;
        position = static_cast<size_t> (base + pos);
        if (result != nullptr)
            *result = static_cast<int64> (position);
        return kResultTrue;
    }

    tresult PLUGIN_API MemoryStream::tell (int64* pos)
    {
        if (pos == nullptr)
            return kInvalidArgument;
        *pos = static_cast<int64> (position);
        return kResultOk;
    }

    tresult PLUGIN_API MemoryStream::getStreamSize (int64& size)
    {
        size = static_cast<int64> (data.size());
        return kResultOk;
    }

    tresult PLUGIN_API MemoryStream::setStreamSize (int64 size)
    {
        if (size < 0)
            return kInvalidArgument;
        // The position is left where it was, even past the new end; read and write cope with that.
        data.resize (static_cast<size_t> (size));
        return kResultOk;
    }

    //==============================================================================
    bool ParameterChanges::add (Vst::ParamID id, int sampleOffset, double value)
    {
        // addParameterData finds or creates the queue and overwrites index, which addPoint then
        // reuses as its own out-parameter. The result is false once all 16 parameters are taken or
        // that queue already holds 16 points.
        int32 index = 0;
        auto* queue = addParameterData (id, index);
        return queue != nullptr && queue->addPoint (sampleOffset, value, index) == kResultOk;
    }

    tresult PLUGIN_API ParameterChanges::queryInterface (const TUID iid, void** object)
    {
        if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, Vst::IParameterChanges::iid))
        {
            *object = static_cast<Vst::IParameterChanges*> (this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }

    Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (int32 index)
    {
        // Only the first numUsed queues are visible; slots past clear() keep stale contents but
        // are never returned.
        return index >= 0 && index < numUsed ? &queues[(size_t) index] : nullptr;
    }

    Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData (const Vst::ParamID& id, int32& index)
    {
        // A linear search returns the existing queue for a repeated id, together with its index,
        // so each parameter has at most one queue per block.
        for (index = 0; index < numUsed; ++index)
            if (queues[(size_t) index].getParameterId() == id)
                return &queues[(size_t) index];

        if (numUsed == capacity)
            return nullptr;
        index = numUsed++;
        // reset empties the points, which matters because clear() only zeroes numUsed and leaves
        // reused slots holding the previous block's points.
        queues[(size_t) index].reset (id);
        return &queues[(size_t) index];
    }

    tresult PLUGIN_API ParameterChanges::Queue::queryInterface (const TUID iid, void** object)
    {
        if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, Vst::IParamValueQueue::iid))
        {
            *object = static_cast<Vst::IParamValueQueue*> (this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }

    tresult PLUGIN_API ParameterChanges::Queue::getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value)
    {
        // Out of range, including any index after reset, yields kResultFalse and leaves the
        // outputs untouched.
        if (index < 0 || index >= numPoints)
            return kResultFalse;
        sampleOffset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return kResultTrue;
    }

    tresult PLUGIN_API ParameterChanges::Queue::addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index)
    {
        if (numPoints == capacity)
            return kResultFalse;
        // Points are stored in call order; nothing sorts them by sample offset or rejects
        // duplicates.
        index = numPoints++;
        points[(size_t) index] = { sampleOffset, value };
        return kResultOk;
    }

    //==============================================================================
    void RunLoop::dispatch (int timeoutMs)
    {
        // fds is built in the order of handlers, so fds[i] pairs with handlers[i] as they stand
        // before the callbacks run.
        std::vector<pollfd> fds;
        for (const auto& [handler, fd] : handlers)
            fds.push_back ({ fd, POLLIN, 0 });

        // A timeout (0) or an error such as an interrupted poll (-1) simply returns, and the
        // caller's loop tries again.
        if (::poll (fds.data(), fds.size(), timeoutMs) <= 0)
            return;

        // A handler may register and unregister descriptors while it is called back: each one is
        // called only while it is still registered for its descriptor.
        const auto registered = handlers;
        for (size_t i = 0; i < fds.size(); ++i)
        {
            // Hang-up and error also wake the handler, so it can notice a closed descriptor
            // instead of being polled forever.
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            // The exact handler-and-descriptor pair must still be registered; a pair removed by an
            // earlier callback in this pass is skipped.
            if (std::find (handlers.begin(), handlers.end(), registered[i]) != handlers.end())
                registered[i].first->onFDIsSet (registered[i].second);
        }
    }

    bool RunLoop::dispatchUntil (const std::function<bool()>& done, int maxMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (maxMs);
        // done() is tested before any waiting, so an already-met condition returns true at once.
        // Each pass waits at most 10 ms, so the deadline can be overshot by about that plus the
        // callbacks' time.
        while (! done())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            dispatch (10);
        }
        return true;
    }

    tresult PLUGIN_API RunLoop::queryInterface (const TUID iid, void** object)
    {
        if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
        {
            *object = static_cast<Linux::IRunLoop*> (this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }

    tresult PLUGIN_API RunLoop::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
    {
        if (handler == nullptr)
            return kInvalidArgument;
        // Duplicates are kept: the same handler may hold several descriptors, and each readable
        // one calls it.
        handlers.emplace_back (handler, fd);
        return kResultOk;
    }

    tresult PLUGIN_API RunLoop::unregisterEventHandler (Linux::IEventHandler* handler)
    {
        // Every descriptor of the handler is removed at once; an unknown handler is a no-op that
        // still reports success.
        handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [handler] (const auto& h) { return h.first == handler; }),
                        handlers.end());
        return kResultOk;
    }

    // JUCE's wrapper drives its timers through its own message queue's descriptor.
    tresult PLUGIN_API RunLoop::registerTimer (Linux::ITimerHandler*, Linux::TimerInterval) { return kNotImplemented; }
    tresult PLUGIN_API RunLoop::unregisterTimer (Linux::ITimerHandler*) { return kNotImplemented; }

    //==============================================================================
    tresult PLUGIN_API ComponentHandler::queryInterface (const TUID iid, void** object)
    {
        if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler::iid))
        {
            *object = static_cast<Vst::IComponentHandler*> (this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }

    tresult PLUGIN_API ComponentHandler::performEdit (Vst::ParamID id, Vst::ParamValue value)
    {
        // Every call is appended in order, repeats included, so tests can check the exact sequence
        // the controller reported.
        edits.emplace_back (id, value);
        return kResultOk;
    }

    //==============================================================================
    tresult PLUGIN_API Instance::EditorFrame::queryInterface (const TUID iid, void** object)
    {
        if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, IPlugFrame::iid))
        {
            *object = static_cast<IPlugFrame*> (this);
            return kResultOk;
        }
        // The run loop is offered only once openEditor has set it, so the plug-in can find it
        // through the frame when it attaches.
        if (runLoop != nullptr && FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
        {
            *object = static_cast<Linux::IRunLoop*> (runLoop);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }

    // The host's window is as large as the editor asks.
    tresult PLUGIN_API Instance::EditorFrame::resizeView (IPlugView* view, ViewRect* newSize)
    {
        if (view == nullptr || newSize == nullptr)
            return kInvalidArgument;
        // The view is resized to exactly the requested rect, and its answer is returned unchanged.
        return view->onSize (newSize);
    }

    //==============================================================================
    Instance::Instance()
    {
        auto* pluginFactory = factory();
        if (pluginFactory == nullptr)
            return;

        // The first class in the audio-effect category is taken; the loop stops there even if
        // creating it fails.
        for (int32 i = 0; i < pluginFactory->countClasses(); ++i)
        {
            PClassInfo info {};
            if (pluginFactory->getClassInfo (i, &info) != kResultOk || std::strcmp (info.category, kVstAudioEffectClass) != 0)
                continue;

            void* object = nullptr;
            if (pluginFactory->createInstance (info.cid, Vst::IComponent::iid, &object) == kResultOk)
                component = static_cast<Vst::IComponent*> (object);
            break;
        }
        // Every early return leaves the remaining pointers null, so isLoaded() reports false and
        // the destructor skips them.
        if (component == nullptr || component->initialize (&hostApplication) != kResultOk)
            return;

        // The processor is a second reference to the same object, released separately in the
        // destructor.
        processor = queryFrom<Vst::IAudioProcessor> (component);

        TUID controllerId {};
        void* object = nullptr;
        if (component->getControllerClassId (controllerId) != kResultOk
            || pluginFactory->createInstance (controllerId, Vst::IEditController::iid, &object) != kResultOk)
            return;
        controller = static_cast<Vst::IEditController*> (object);
        // The controller's initialize result is not checked; only a failure to create it stops the
        // setup.
        controller->initialize (&hostApplication);

        // Connected both ways, as hosts do for a component and controller made separately.
        auto* componentConnection = queryFrom<Vst::IConnectionPoint> (component);
        auto* controllerConnection = queryFrom<Vst::IConnectionPoint> (controller);
        if (componentConnection != nullptr && controllerConnection != nullptr)
        {
            // Each side is given the other so messages can travel both ways.
            componentConnection->connect (controllerConnection);
            controllerConnection->connect (componentConnection);
        }
        // The connection references from queryFrom are dropped here; each side keeps its peer
        // through connect.
        if (componentConnection != nullptr)
            componentConnection->release();
        if (controllerConnection != nullptr)
            controllerConnection->release();
    }

    Instance::~Instance()
    {
        // The editor is closed and processing stopped before disconnecting and terminating, so
        // neither is still running when its objects go away.
        closeEditor();
        stopProcessing();

        auto* componentConnection = queryFrom<Vst::IConnectionPoint> (component);
        auto* controllerConnection = queryFrom<Vst::IConnectionPoint> (controller);
        if (componentConnection != nullptr && controllerConnection != nullptr)
        {
            componentConnection->disconnect (controllerConnection);
            controllerConnection->disconnect (componentConnection);
        }
        if (componentConnection != nullptr)
            componentConnection->release();
        if (controllerConnection != nullptr)
            controllerConnection->release();

        // The controller is terminated and released before the component.
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        if (processor != nullptr)
            processor->release();
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
    }

    bool Instance::startProcessing (int maxSamplesPerBlock)
    {
        Vst::ProcessSetup setup {};
        setup.processMode = Vst::kRealtime;
        setup.symbolicSampleSize = Vst::kSample32;
        setup.maxSamplesPerBlock = maxSamplesPerBlock;
        setup.sampleRate = sampleRate;

        // Hosts switch on the buses the plug-in marks active by default (main in and out).
        for (const auto direction : { Vst::kInput, Vst::kOutput })
            for (int32 bus = 0; bus < component->getBusCount (Vst::kAudio, direction); ++bus)
            {
                Vst::BusInfo info {};
                if (component->getBusInfo (Vst::kAudio, direction, bus, info) == kResultOk
                    && (info.flags & Vst::BusInfo::kDefaultActive) != 0)
                    component->activateBus (Vst::kAudio, direction, bus, true);
            }

        if (processor->setupProcessing (setup) != kResultOk || component->setActive (true) != kResultOk)
            return false;
        // active is set before setProcessing, so stopProcessing deactivates the component even
        // when turning processing on fails.
        active = true;
        return processor->setProcessing (true) == kResultOk;
    }

    void Instance::stopProcessing()
    {
        if (! active)
            return;
        // Teardown runs in reverse order of startProcessing: processing off, then deactivation.
        processor->setProcessing (false);
        component->setActive (false);
        active = false;
    }

    bool Instance::openEditor (unsigned long parent, RunLoop& runLoop)
    {
        // Only one editor exists at a time; a previous one is closed first.
        closeEditor();
        editor = controller->createView (Vst::ViewType::kEditor);
        if (editor == nullptr)
            return false;

        // The run loop is stored before setFrame, so a plug-in that queries the frame for IRunLoop
        // while attaching already finds it.
        editorFrame.runLoop = &runLoop;
        editor->setFrame (&editorFrame);
        // The parent X11 window id travels as the void* handle. Both the platform-type check and
        // attached must return kResultTrue.
        if (editor->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) == kResultTrue
            && editor->attached (reinterpret_cast<void*> (parent), kPlatformTypeX11EmbedWindowID) == kResultTrue)
            return true;

        // The view was never attached, so it is only detached from the frame and released, without
        // removed().
        editor->setFrame (nullptr);
        editor->release();
        editor = nullptr;
        return false;
    }

    void Instance::closeEditor()
    {
        if (editor == nullptr)
            return;
        // removed() comes before the frame is cleared and the view released, matching the order in
        // which openEditor set them up.
        editor->removed();
        editor->setFrame (nullptr);
        editor->release();
        editor = nullptr;
    }

    std::vector<char> Instance::getState()
    {
        // The stream lives on the stack; its reference count is never consulted, so it is
        // discarded when this call returns.
        MemoryStream stream;
        // A failed getState returns an empty vector, which callers cannot tell apart from an empty
        // state.
        if (component->getState (&stream) != kResultOk)
            return {};
        return stream.bytes();
    }
}

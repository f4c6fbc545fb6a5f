/*
 * Loads a CLAP module once per test run and supplies what a test hands to its plug-in: input and
 * output event lists, byte streams and a host with its extension tables. Module::shared opens the
 * library, runs clap_entry's init and takes the plug-in factory. InputEvents, OutputEvents,
 * MemoryStream and Host each fill a C callback table whose context pointer is set to the object in
 * its constructor, so the callbacks always reach the object that built the table. The host's
 * extensions only count calls, record requests and note calls made on the wrong thread, in public
 * fields that tests read afterwards. Timers, descriptors and requested callbacks run only when a
 * test calls runMainLoopOnce or runMainThreadCallbacks.
 */
#pragma once

// A small CLAP host for tests: loads a built module through clap_entry, offers the host
// extensions a Linux host offers (thread check, params, state, latency, tail, GUI, timer and
// file-descriptor support), and hands event lists and streams to the plug-in.
//
// The thread check answers as a real host does: the thread that made the Host is its main
// thread, and process calls made through Host::process run on an audio thread of their own,
// the only thread for which is_audio_thread answers true.

#include "ClapAbi.h"

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace clap_test
{
    // The module stays loaded for the whole test run, as in a host.
    class Module
    {
    public:
        // RTLD_NOW resolves every symbol at load time, so an unresolved symbol shows up here as
        // `error`. If dlopen fails, only `error` is set; if clap_entry is absent or init returns
        // false, `initialised` stays false and `factory` stays null with `error` empty.
        explicit Module (const char* path)
        {
            handle = dlopen (path, RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr)
            {
                error = dlerror();
                return;
            }

            entry = static_cast<const clap_plugin_entry_t*> (dlsym (handle, "clap_entry"));
            if (entry != nullptr && entry->init (path))
            {
                initialised = true;
                factory = static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
            }
        }

        // deinit runs only after an init that succeeded, so each successful init is paired with
        // exactly one deinit.
        ~Module()
        {
            if (initialised)
                entry->deinit();
            if (handle != nullptr)
                dlclose (handle);
        }

        // The function-local static is built on the first call only; later calls return that same
        // Module whatever path they pass, and it is destroyed at program exit.
        static Module& shared (const char* path)
        {
            static Module module (path);
            return module;
        }

        void* handle = nullptr;
        const clap_plugin_entry_t* entry = nullptr;
        const clap_plugin_factory_t* factory = nullptr;
        bool initialised = false;
        std::string error;
    };

    // Events of any core type, kept in their own storage, sorted by the order they were added.
    class InputEvents
    {
    public:
        // The callbacks are capture-free lambdas, so they convert to C function pointers and reach
        // this object through ctx; a copy of an InputEvents keeps a table that points at the
        // original.
        InputEvents()
        {
            list.ctx = this;
            list.size = [] (const clap_input_events_t* l) { return static_cast<uint32_t> (self (l).offsets.size()); };
            list.get = [] (const clap_input_events_t* l, uint32_t index) -> const clap_event_header_t*
            {
                auto& s = self (l);
                return index < s.offsets.size() ? reinterpret_cast<const clap_event_header_t*> (s.bytes.data() + s.offsets[index]) : nullptr;
            };
        }

        // Each event gets a slot rounded up to a multiple of 8 bytes, so every offset stays a
        // multiple of 8: a 20-byte event takes 24 bytes, and the next event starts at offset 24.
        // Because resize may reallocate, header pointers from get hold only until the next add.
        template <typename Event>
        void add (const Event& event)
        {
            const auto offset = bytes.size();
            bytes.resize (offset + ((sizeof (Event) + 7) & ~size_t (7)));
            std::memcpy (bytes.data() + offset, &event, sizeof (Event));
            offsets.push_back (offset);
        }

        // The -1 fields are CLAP's wildcards, so the change applies to the whole parameter rather
        // than to one note, port, channel or key.
        void addParameterValue (clap_id id, double value, uint32_t time)
        {
            clap_event_param_value_t event {};
            event.header = { sizeof (event), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
            event.param_id = id;
            event.note_id = -1;
            event.port_index = -1;
            event.channel = -1;
            event.key = -1;
            event.value = value;
            add (event);
        }

        void addMidi (uint8_t status, uint8_t data1, uint8_t data2, uint32_t time)
        {
            clap_event_midi_t event {};
            event.header = { sizeof (event), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0 };
            event.port_index = 0;
            event.data[0] = status;
            event.data[1] = data1;
            event.data[2] = data2;
            add (event);
        }

        // The callback table is left intact, so the same list can be refilled for the next block.
        void clear()
        {
            bytes.clear();
            offsets.clear();
        }

        clap_input_events_t list {};

    private:
        static InputEvents& self (const clap_input_events_t* l) { return *static_cast<InputEvents*> (l->ctx); }

        std::vector<unsigned char> bytes;
        std::vector<size_t> offsets;
    };

    // try_push copies header->size bytes into a buffer of its own, so the plug-in may reuse its
    // event memory after the call; every push is accepted. at returns events in push order and
    // does not check the index.
    struct OutputEvents
    {
        OutputEvents()
        {
            list.ctx = this;
            list.try_push = [] (const clap_output_events_t* l, const clap_event_header_t* event)
            {
                auto& s = *static_cast<OutputEvents*> (l->ctx);
                std::vector<unsigned char> copy (event->size);
                std::memcpy (copy.data(), event, event->size);
                s.events.push_back (std::move (copy));
                return true;
            };
        }

        const clap_event_header_t& at (size_t index) const
        {
            return *reinterpret_cast<const clap_event_header_t*> (events[index].data());
        }

        clap_output_events_t list {};
        std::vector<std::vector<unsigned char>> events;
    };

    // A host stream over a byte vector; reads and writes at most `chunk` bytes per call, the way
    // a host's file stream may.
    struct MemoryStream
    {
        // Reads and writes move at most `chunk` bytes per call, so a plug-in must loop: with the
        // default of 7, writing 20 bytes takes calls that return 7, 7 and 6. Writes never fail.
        // Reads return 0 at the end of `bytes`, and every read returns -1 while failReads is set.
        explicit MemoryStream (size_t chunkSize = 7) : chunk (chunkSize)
        {
            in.ctx = this;
            in.read = [] (const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t
            {
                auto& self = *static_cast<MemoryStream*> (s->ctx);
                if (self.failReads)
                    return -1;
                // Takes the smallest of the request, the chunk and what is left. With 10 bytes and
                // readPosition at 7, a request for 100 returns 3; at the end, what is left is 0
                // and the read returns 0.
                const auto n = std::min<uint64_t> ({ size, self.chunk, self.bytes.size() - self.readPosition });
                std::memcpy (buffer, self.bytes.data() + self.readPosition, n);
                self.readPosition += n;
                return static_cast<int64_t> (n);
            };
            out.ctx = this;
            out.write = [] (const clap_ostream_t* s, const void* buffer, uint64_t size) -> int64_t
            {
                auto& self = *static_cast<MemoryStream*> (s->ctx);
                const auto n = std::min<uint64_t> (size, self.chunk);
                const auto* b = static_cast<const unsigned char*> (buffer);
                self.bytes.insert (self.bytes.end(), b, b + n);
                return static_cast<int64_t> (n);
            };
        }

        clap_istream_t in {};
        clap_ostream_t out {};
        std::vector<unsigned char> bytes;
        size_t readPosition = 0;
        size_t chunk;
        bool failReads = false;
    };

    class Host
    {
    public:
        // Passing false hides the timer and file-descriptor extensions from get_extension.
        explicit Host (bool offerMainLoopSupport = true) : mainLoopSupport (offerMainLoopSupport)
        {
            host.clap_version = CLAP_VERSION;
            host.host_data = this;
            host.name = "QEL test host";
            host.vendor = "QEL-Wenzorra";
            host.url = "";
            host.version = "1.0";
            host.get_extension = &Host::getExtension;
            // Restart and process requests are ignored. request_callback may come from any thread,
            // so it only bumps an atomic counter; the callback itself runs in
            // runMainThreadCallbacks.
            host.request_restart = [] (const clap_host_t*) {};
            host.request_process = [] (const clap_host_t*) {};
            host.request_callback = [] (const clap_host_t* h) { self (h).callbackRequests++; };
        }

        // Runs the function on the host's audio thread and waits for it.
        template <typename Function>
        void onAudioThread (Function&& function)
        {
            // Each call starts a new thread and publishes its id only while the function runs, so
            // between calls no thread counts as the audio thread. The join also keeps `function`,
            // captured by reference, alive for the whole run.
            std::thread audio ([this, &function]
            {
                audioThread.store (std::this_thread::get_id());
                function();
                audioThread.store (std::thread::id());
            });
            audio.join();
        }

        // plugin->process, called on the audio thread.
        clap_process_status process (const clap_plugin_t* plugin, const clap_process_t& block)
        {
            clap_process_status status = CLAP_PROCESS_ERROR;
            onAudioThread ([&] { status = plugin->process (plugin, &block); });
            return status;
        }

        // One round of the host's main loop: due timers and readable descriptors.
        void runMainLoopOnce (const clap_plugin_t* plugin)
        {
            // Both extensions are looked up every round; if the plug-in lacks one, its registered
            // descriptors or timers are skipped.
            auto* timerExtension = static_cast<const clap_plugin_timer_support_t*> (plugin->get_extension (plugin, CLAP_EXT_TIMER_SUPPORT));
            auto* fdExtension = static_cast<const clap_plugin_posix_fd_support_t*> (plugin->get_extension (plugin, CLAP_EXT_POSIX_FD_SUPPORT));

            // The loop runs over copies, because on_fd and on_timer may register or unregister and
            // change these vectors mid-loop. A poll timeout of 0 checks readiness without
            // blocking.
            for (auto fd : std::vector<int> (fds))
            {
                pollfd p { fd, POLLIN, 0 };
                if (::poll (&p, 1, 0) > 0 && (p.revents & POLLIN) != 0 && fdExtension != nullptr)
                    fdExtension->on_fd (plugin, fd, CLAP_POSIX_FD_READ);
            }

            // Every registered timer fires on every round, whatever period it asked for.
            for (auto id : std::vector<clap_id> (timers))
                if (timerExtension != nullptr)
                    timerExtension->on_timer (plugin, id);
        }

        // The host's answer to request_callback: on_main_thread, on the main thread, once for
        // any number of requests made since the last round.
        void runMainThreadCallbacks (const clap_plugin_t* plugin)
        {
            // exchange reads and resets in one step: five requests give one on_main_thread call,
            // and requests made during that call wait for the next round.
            if (callbackRequests.exchange (0) > 0)
                plugin->on_main_thread (plugin);
        }

        clap_host_t host {};
        bool mainLoopSupport;
        // Set when the Host is constructed, to the thread that constructs it.
        std::thread::id mainThread = std::this_thread::get_id();
        std::atomic<std::thread::id> audioThread {};

        // Timer ids in registration order; nextTimerId starts at 1 and ids are never reused. The
        // counters that may be bumped from other threads are atomics. wrongThreadCalls counts
        // main-thread callbacks made elsewhere and flush requests made on the audio thread.
        std::vector<clap_id> timers;
        std::vector<int> fds;
        clap_id nextTimerId = 1;
        std::atomic<int> flushRequests { 0 };
        int valueRescans = 0;
        std::atomic<int> dirtyMarks { 0 }; // state.mark_dirty: the project needs saving
        std::atomic<int> callbackRequests { 0 };
        int wrongThreadCalls = 0;

        // GUI: whether the host offers its GUI extension, whether it agrees to the plug-in's
        // resize requests, and the sizes asked for.
        bool offerGui = true;
        bool acceptResizeRequests = true;
        std::vector<std::pair<uint32_t, uint32_t>> resizeRequests;

        // A host that answers resize requests on its main thread only: a request made on another
        // thread waits until the main thread serves it (serveResizeRequests), as in a host that
        // hands GUI work to its main thread. A request still unserved after two seconds gives up,
        // is refused and counts as stalled: the two threads were waiting for each other.
        bool resizeRequestsWaitForMainThread = false;
        std::atomic<int> stalledResizeRequests { 0 };

        // Moves every waiting request to served and wakes the waiters; each waiter that wakes
        // consumes one served slot. When nothing is waiting, nothing changes.
        void serveResizeRequests()
        {
            const std::lock_guard<std::mutex> lock (mainThreadQueueLock);
            servedRequests += waitingRequests;
            waitingRequests = 0;
            mainThreadServed.notify_all();
        }

    private:
        static Host& self (const clap_host_t* h) { return *static_cast<Host*> (h->host_data); }

        std::mutex mainThreadQueueLock;
        std::condition_variable mainThreadServed;
        int waitingRequests = 0, servedRequests = 0;

        // Counts the call but never refuses it; the callback goes on either way.
        void expectMainThread()
        {
            if (std::this_thread::get_id() != mainThread)
                ++wrongThreadCalls;
        }

        // These tables are function-local statics shared by every Host; each callback finds its
        // own Host through host_data on every call.
        static const void* getExtension (const clap_host_t* h, const char* id)
        {
            static const clap_host_thread_check_t threadCheck {
                [] (const clap_host_t* hh) { return std::this_thread::get_id() == self (hh).mainThread; },
                [] (const clap_host_t* hh) { return std::this_thread::get_id() == self (hh).audioThread.load(); }
            };
            static const clap_host_params_t params {
                [] (const clap_host_t* hh, clap_param_rescan_flags flags)
                {
                    self (hh).expectMainThread();
                    // Only rescans that carry the VALUES flag are counted.
                    if ((flags & CLAP_PARAM_RESCAN_VALUES) != 0)
                        self (hh).valueRescans++;
                },
                [] (const clap_host_t*, clap_id, clap_param_clear_flags) {},
                [] (const clap_host_t* hh)
                {
                    // Never from the audio thread: the plug-in is inside process or flush there.
                    if (std::this_thread::get_id() == self (hh).audioThread.load())
                        ++self (hh).wrongThreadCalls;
                    self (hh).flushRequests++;
                }
            };
            static const clap_host_state_t state {
                [] (const clap_host_t* hh)
                {
                    self (hh).expectMainThread();
                    self (hh).dirtyMarks++;
                }
            };
            static const clap_host_latency_t latency { [] (const clap_host_t*) {} };
            static const clap_host_tail_t tail { [] (const clap_host_t*) {} };
            static const clap_host_timer_support_t timerSupport {
                [] (const clap_host_t* hh, uint32_t periodMs, clap_id* timerId)
                {
                    auto& s = self (hh);
                    s.expectMainThread();
                    // A zero period or a null out-pointer is refused without using up an id.
                    if (periodMs == 0 || timerId == nullptr)
                        return false;
                    *timerId = s.nextTimerId++;
                    s.timers.push_back (*timerId);
                    return true;
                },
                [] (const clap_host_t* hh, clap_id timerId)
                {
                    auto& s = self (hh);
                    s.expectMainThread();
                    // An unknown id returns false; the erase-remove drops every copy of the id.
                    const auto before = s.timers.size();
                    s.timers.erase (std::remove (s.timers.begin(), s.timers.end(), timerId), s.timers.end());
                    return s.timers.size() != before;
                }
            };
            static const clap_host_posix_fd_support_t fdSupport {
                [] (const clap_host_t* hh, int fd, clap_posix_fd_flags_t)
                {
                    auto& s = self (hh);
                    s.expectMainThread();
                    // A descriptor that is already registered is refused. The modify callback
                    // below accepts every call and changes nothing.
                    if (std::find (s.fds.begin(), s.fds.end(), fd) != s.fds.end())
                        return false;
                    s.fds.push_back (fd);
                    return true;
                },
                [] (const clap_host_t*, int, clap_posix_fd_flags_t) { return true; },
                [] (const clap_host_t* hh, int fd)
                {
                    auto& s = self (hh);
                    s.expectMainThread();
                    const auto before = s.fds.size();
                    s.fds.erase (std::remove (s.fds.begin(), s.fds.end(), fd), s.fds.end());
                    return s.fds.size() != before;
                }
            };

            static const clap_host_gui_t gui {
                [] (const clap_host_t*) {},
                [] (const clap_host_t* hh, uint32_t width, uint32_t height)
                {
                    auto& s = self (hh);
                    // A request is held only when it is made off the main thread while waiting is
                    // enabled. The predicate stops spurious wakeups from returning early. If the
                    // main thread never calls serveResizeRequests within two seconds, for example
                    // because it is blocked on this thread, the request is refused, counted as
                    // stalled and not recorded.
                    if (s.resizeRequestsWaitForMainThread && std::this_thread::get_id() != s.mainThread)
                    {
                        std::unique_lock<std::mutex> lock (s.mainThreadQueueLock);
                        ++s.waitingRequests;
                        if (! s.mainThreadServed.wait_for (lock, std::chrono::seconds (2), [&] { return s.servedRequests > 0; }))
                        {
                            --s.waitingRequests;
                            ++s.stalledResizeRequests;
                            return false;
                        }
                        --s.servedRequests;
                    }

                    // The same mutex guards resizeRequests. Every request that gets this far is
                    // recorded, even when acceptResizeRequests is false.
                    const std::lock_guard<std::mutex> lock (s.mainThreadQueueLock);
                    s.resizeRequests.emplace_back (width, height);
                    return s.acceptResizeRequests;
                },
                [] (const clap_host_t*) { return false; },
                [] (const clap_host_t*) { return false; },
                [] (const clap_host_t*, bool) {}
            };

            // `is` treats a null id as no match. offerGui and mainLoopSupport are read on every
            // query, so a change to either one affects only the get_extension calls made after it.
            const auto is = [id] (const char* name) { return id != nullptr && std::strcmp (id, name) == 0; };
            if (self (h).offerGui && is (CLAP_EXT_GUI))  return &gui;
            if (is (CLAP_EXT_THREAD_CHECK))    return &threadCheck;
            if (is (CLAP_EXT_PARAMS))          return &params;
            if (is (CLAP_EXT_STATE))           return &state;
            if (is (CLAP_EXT_LATENCY))         return &latency;
            if (is (CLAP_EXT_TAIL))            return &tail;
            if (self (h).mainLoopSupport && is (CLAP_EXT_TIMER_SUPPORT))     return &timerSupport;
            if (self (h).mainLoopSupport && is (CLAP_EXT_POSIX_FD_SUPPORT))  return &fdSupport;
            return nullptr;
        }
    };
}

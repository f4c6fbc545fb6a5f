#pragma once

#include "ClapAbi.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

// Where JUCE's message loop runs in the CLAP build.
//
// A host that offers timer support drives the loop on its main thread: every instance registers
// a 20 ms timer whose callback runs the pending messages and timers, and every file descriptor
// that JUCE's Linux event loop watches (the message queue's socket, the X11 connection) is
// registered with one instance's host through posix-fd-support, so that input and repaint
// messages are served as soon as they arrive rather than on the next tick.
//
// Without timer support no one would ever call us on the main thread between host calls, so
// the loop runs on a message thread of our own, and calls that must happen on the message
// thread (creating and destroying the processor, state, the editor) are handed to it.
//
// One object per loaded module, shared by every instance. All members are called on the host's
// main thread.
class ClapMessageLoop
{
public:
    ClapMessageLoop();
    ~ClapMessageLoop();

    struct Client
    {
        const clap_host_t* host = nullptr;
        const clap_host_timer_support_t* timers = nullptr;
        const clap_host_posix_fd_support_t* fds = nullptr;
        clap_id timerId = CLAP_INVALID_ID;
    };

    // A new instance joins. Makes the calling thread (the host's main thread) the message
    // thread when the client's host offers timer support, and registers its timer. Returns true
    // when the host drives the loop for this client.
    bool join (Client& client);

    // An instance leaves: unregisters its timer and descriptors; the descriptors move to another
    // attached client's host. When no host drives the loop any more but instances remain, our
    // own message thread takes over again.
    void leave (Client& client);

    // Host timer tick: runs what is pending on JUCE's queue and watched descriptors.
    void dispatchPending();

    // Host descriptor callback.
    static void dispatchDescriptor (int fd);

    // Runs the function on the message thread and waits for it. While a host drives the loop
    // its main thread is the message thread and the host's own threading rules hold, so the
    // function runs at once on the calling thread (handing it to the main thread from another
    // host thread could wait forever on a host that blocks its main thread meanwhile).
    void callOnMessageThread (const std::function<void()>& function);

    bool isHostDriven() const { return ! attached.empty(); }

private:
    struct OwnThread;
    struct FdListener;
    void refreshDescriptors();
    void unregisterDescriptors();

    std::unique_ptr<OwnThread> ownThread;
    std::unique_ptr<FdListener> fdListener;
    std::vector<Client*> attached;
    Client* fdOwner = nullptr;
    std::vector<int> registeredFds;
    int numInstances = 0;
    bool dispatching = false;

    JUCE_DECLARE_NON_COPYABLE (ClapMessageLoop)
};

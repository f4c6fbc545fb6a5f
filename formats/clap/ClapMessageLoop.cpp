// The X11 declarations are needed by JUCE's plug-in message thread, which opens the display.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ClapMessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

#include <algorithm>

namespace
{
    // How often the host's timer runs JUCE's queue and timers.
    constexpr uint32_t timerPeriodMs = 20;

    // Upper bound of dispatch rounds per tick, so that callbacks that keep posting messages
    // cannot hold the host's main thread.
    constexpr int maxDispatchRoundsPerTick = 64;
}

struct ClapMessageLoop::OwnThread
{
    juce::SharedResourcePointer<juce::MessageThread> thread;
};

struct ClapMessageLoop::FdListener : juce::LinuxEventLoopInternal::Listener
{
    explicit FdListener (ClapMessageLoop& o) : owner (o)
    {
        juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
    }

    ~FdListener() override
    {
        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);
    }

    // JUCE added or removed a watched descriptor. While a host drives the loop this happens on
    // its main thread (the message thread), where posix-fd-support may be called.
    void fdCallbacksChanged() override
    {
        if (owner.isHostDriven())
            owner.refreshDescriptors();
    }

    ClapMessageLoop& owner;
};

ClapMessageLoop::ClapMessageLoop()
    : ownThread (std::make_unique<OwnThread>()),
      fdListener (std::make_unique<FdListener> (*this))
{
}

ClapMessageLoop::~ClapMessageLoop()
{
    unregisterDescriptors();
    fdListener.reset();
    ownThread.reset();
}

bool ClapMessageLoop::join (Client& client)
{
    ++numInstances;

    auto* host = client.host;
    if (host == nullptr || host->get_extension == nullptr)
        return false;

    auto* timers = static_cast<const clap_host_timer_support_t*> (host->get_extension (host, CLAP_EXT_TIMER_SUPPORT));
    if (timers == nullptr || timers->register_timer == nullptr || timers->unregister_timer == nullptr)
        return false;

    auto* fds = static_cast<const clap_host_posix_fd_support_t*> (host->get_extension (host, CLAP_EXT_POSIX_FD_SUPPORT));
    if (fds != nullptr && (fds->register_fd == nullptr || fds->unregister_fd == nullptr))
        fds = nullptr;

    clap_id timerId = CLAP_INVALID_ID;
    if (! timers->register_timer (host, timerPeriodMs, &timerId))
        return false;

    client.timers = timers;
    client.fds = fds;
    client.timerId = timerId;

    auto& thread = *ownThread->thread;
    if (thread.isRunning())
        thread.stop();

    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    attached.push_back (&client);
    refreshDescriptors();
    return true;
}

void ClapMessageLoop::leave (Client& client)
{
    --numInstances;

    const auto it = std::find (attached.begin(), attached.end(), &client);
    if (it == attached.end())
        return;

    if (fdOwner == &client)
        unregisterDescriptors();

    if (client.timerId != CLAP_INVALID_ID)
        client.timers->unregister_timer (client.host, client.timerId);
    client.timerId = CLAP_INVALID_ID;

    attached.erase (it);
    refreshDescriptors();

    if (attached.empty() && numInstances > 0 && ! ownThread->thread->isRunning())
        ownThread->thread->start();
}

void ClapMessageLoop::unregisterDescriptors()
{
    if (fdOwner != nullptr)
        for (auto fd : registeredFds)
            fdOwner->fds->unregister_fd (fdOwner->host, fd);

    registeredFds.clear();
    fdOwner = nullptr;
}

void ClapMessageLoop::refreshDescriptors()
{
    Client* owner = nullptr;
    for (auto* client : attached)
    {
        if (client->fds != nullptr)
        {
            owner = client;
            break;
        }
    }

    if (owner != fdOwner)
    {
        unregisterDescriptors();
        fdOwner = owner;
    }

    if (fdOwner == nullptr)
        return;

    auto wanted = juce::LinuxEventLoopInternal::getRegisteredFds();
    std::sort (wanted.begin(), wanted.end());

    std::vector<int> kept;
    for (auto fd : registeredFds)
    {
        if (std::binary_search (wanted.begin(), wanted.end(), fd))
            kept.push_back (fd);
        else
            fdOwner->fds->unregister_fd (fdOwner->host, fd);
    }

    for (auto fd : wanted)
        if (! std::binary_search (kept.begin(), kept.end(), fd) && fdOwner->fds->register_fd (fdOwner->host, fd, CLAP_POSIX_FD_READ))
            kept.insert (std::upper_bound (kept.begin(), kept.end(), fd), fd);

    registeredFds = std::move (kept);
}

void ClapMessageLoop::dispatchPending()
{
    if (attached.empty() || dispatching)
        return;

    // A modal loop or a nested host call inside a callback must not re-enter the dispatch.
    dispatching = true;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    for (int round = 0; round < maxDispatchRoundsPerTick; ++round)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            break;

    dispatching = false;
}

void ClapMessageLoop::dispatchDescriptor (int fd)
{
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
}

void ClapMessageLoop::callOnMessageThread (const std::function<void()>& function)
{
    auto* messageManager = juce::MessageManager::getInstance();
    if (isHostDriven() || messageManager->isThisTheMessageThread())
    {
        function();
        return;
    }

    messageManager->callFunctionOnMessageThread ([] (void* data) -> void*
                                                 {
                                                     (*static_cast<const std::function<void()>*> (data)) ();
                                                     return nullptr;
                                                 },
                                                 const_cast<std::function<void()>*> (&function));
}

// The current program's name and path between the message thread and a host thread, on real
// threads. Framework-free on purpose: CI also builds this file alone with ThreadSanitizer.
#include "engine/plugin/LockedValue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

TEST (LockedValueThreads, AReaderAlwaysGetsOneWholeValueWhileAnotherThreadReplacesIt)
{
    // Long enough to live on the heap, so a torn or freed copy would show.
    const std::string names[] = {std::string (100, 'a'), std::string (300, 'b'), "short"};
    LockedValue<std::string> name{names[0]};
    std::atomic<bool> done{false};

    std::thread hostThread (
        [&]
        {
            for (int i = 0; i < 20000; ++i)
                name = names[i % 3];
            done = true;
        });

    int wrong = 0;
    while (!done.load())
    {
        const auto seen = name.get();
        if (seen != names[0] && seen != names[1] && seen != names[2])
            ++wrong;
    }
    hostThread.join();

    EXPECT_EQ (wrong, 0);
    EXPECT_EQ (name.get(), names[19999 % 3]);
}

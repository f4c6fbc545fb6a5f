#pragma once

#include <mutex>
#include <utility>

// A value that several non-audio threads read and replace as a whole: the current program's
// name and path. The message thread (preset bar every 10 ms, browser, menu, loads and saves)
// and a host thread restoring a state both write them, so every access copies under a lock and
// a reader always gets a whole value, never one being replaced or freed.
// The audio thread never touches these: the lock may block.
// Framework-free on purpose: the thread tests build it alone with ThreadSanitizer.
template <typename Type> class LockedValue
{
public:
    LockedValue() = default;
    explicit LockedValue (Type initialValue)
        : value (std::move (initialValue))
    {
    }

    Type get() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return value;
    }

    void set (Type newValue)
    {
        // The old value is released after the lock is let go.
        {
            const std::lock_guard<std::mutex> lock (mutex);
            std::swap (value, newValue);
        }
    }

    LockedValue& operator= (Type newValue)
    {
        set (std::move (newValue));
        return *this;
    }

    LockedValue (const LockedValue&) = delete;
    LockedValue& operator= (const LockedValue&) = delete;

private:
    mutable std::mutex mutex;
    Type value{};
};

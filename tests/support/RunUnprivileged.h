#pragma once

#include <functional>
#include <unistd.h>

// Runs a call with the real and effective user id of an unprivileged user, so that file
// permissions apply even when the tests run as root (root may write anywhere). Answers false
// when the ids cannot be switched.
inline bool runUnprivileged (const std::function<void()>& call)
{
    if (::geteuid() != 0)
    {
        call();
        return true;
    }
    if (::setresuid (65534, 65534, 0) != 0)
        return false;
    call();
    return ::setresuid (0, 0, 0) == 0;
}

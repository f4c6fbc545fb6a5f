#pragma once

#include <cerrno>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs `body` in a child process whose files may grow to at most `limit` bytes, and answers the
// child's wait status; the child exits with body's answer. With SIGXFSZ ignored, a write crossing
// the limit is cut short and the next one fails, as on a full disk or at a quota; with its
// default action the child is killed there, as a host kills a scan whose first instance takes
// too long.
inline int waitStatusOfChildWithFileSizeLimit (rlim_t limit, bool killedAtTheLimit, const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::signal (SIGXFSZ, killedAtTheLimit ? SIG_DFL : SIG_IGN);
        const rlimit fileSize { limit, limit };
        if (::setrlimit (RLIMIT_FSIZE, &fileSize) != 0)
            ::_exit (99);
        ::_exit (body());
    }
    int status = 0;
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}
    return status;
}

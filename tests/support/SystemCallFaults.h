#pragma once

#include "engine/documents/CheckedFileWriter.h"

#include <cerrno>
#include <unistd.h>

// Makes the checked writer's system calls fail, come back short or stop the process at a chosen
// step, for the lifetime of one object; the C library's calls are back afterwards. One at a time.
class SystemCallFaults
{
public:
    enum class Step
    {
        none,
        open,
        write,
        fsync,
        close,
        rename,
        link,
        unlink,
        renameWithoutReplacing,
        mkdir
    };

    static constexpr int numSteps = static_cast<int> (Step::mkdir) + 1;

    struct Plan
    {
        // The call that fails: the `occurrence`-th call (from 1) of `step`, with `error`.
        Step step = Step::none;
        int occurrence = 1;
        int error = EIO;

        // Instead of failing, that write hands over only half of its bytes and answers so.
        bool shortCount = false;

        // Every call of a step whose entry here is not 0 fails with that error (a file system
        // without it, say): set through without().
        int missing[numSteps] {};

        Plan& without (Step missingStep, int missingError)
        {
            missing[static_cast<int> (missingStep)] = missingError;
            return *this;
        }

        // Once the fault has happened, every later open and write fails with ENOSPC (a disk that
        // has just filled up).
        bool laterWritesFail = false;

        // Each write hands over at most this many bytes (0: all), so that a file takes many.
        size_t maximumBytesPerWrite = 0;

        // The process ends (_exit (stoppedExitCode)) just before, or just after, its call number
        // `stopAtCall` (from 0, counting every call); -1 never.
        int stopAtCall = -1;
        bool stopAfterTheCall = false;

        // Run just before every link and every mkdir (another instance making the same name
        // meanwhile, say).
        void (*beforeLink) (const char* target) = nullptr;
        void (*beforeMakeFolder) (const char* path) = nullptr;
    };

    static constexpr int stoppedExitCode = 77;

    explicit SystemCallFaults (const Plan& planToUse)
    {
        state() = State {};
        state().plan = planToUse;
        auto& calls = CheckedFileWriter::systemCalls();
        calls.open = &fakeOpen;
        calls.write = &fakeWrite;
        calls.fsync = &fakeFsync;
        calls.close = &fakeClose;
        calls.rename = &fakeRename;
        calls.link = &fakeLink;
        calls.unlink = &fakeUnlink;
        calls.renameWithoutReplacing = &fakeRenameWithoutReplacing;
        calls.mkdir = &fakeMkdir;
    }

    ~SystemCallFaults() { CheckedFileWriter::systemCalls() = CheckedFileWriter::realSystemCalls(); }

    // Whether the planned fault has happened, and how many calls were made.
    static bool faulted() { return state().faulted; }
    static int numCalls() { return state().numCalls; }

private:
    struct State
    {
        Plan plan;
        int counts[numSteps] {};
        int numCalls = 0;
        bool faulted = false;
    };

    static State& state()
    {
        static State s;
        return s;
    }

    // Counts the call, stops the process before it when planned, and answers whether it fails.
    static bool failsNow (Step step)
    {
        auto& s = state();
        if (s.numCalls == s.plan.stopAtCall && ! s.plan.stopAfterTheCall)
            ::_exit (stoppedExitCode);
        ++s.numCalls;

        if (s.faulted && s.plan.laterWritesFail && (step == Step::open || step == Step::write))
        {
            errno = ENOSPC;
            return true;
        }
        if (const auto error = s.plan.missing[static_cast<int> (step)]; error != 0)
        {
            errno = error;
            return true;
        }
        if (step != s.plan.step || ++s.counts[static_cast<int> (step)] != s.plan.occurrence)
            return false;
        s.faulted = true;
        if (step == Step::write && s.plan.shortCount)
            return false;
        errno = s.plan.error;
        return true;
    }

    template <typename Result>
    static Result after (Result result)
    {
        const auto& s = state();
        if (s.plan.stopAfterTheCall && s.numCalls == s.plan.stopAtCall + 1)
            ::_exit (stoppedExitCode);
        return result;
    }

    static int fakeOpen (const char* path, int flags, mode_t mode)
    {
        return failsNow (Step::open) ? -1 : after (CheckedFileWriter::realSystemCalls().open (path, flags, mode));
    }

    static ssize_t fakeWrite (int descriptor, const void* data, size_t numBytes)
    {
        const auto shortOne = [] { return state().faulted && state().plan.step == Step::write && state().plan.shortCount; };
        const auto wasShortAlready = shortOne();
        if (failsNow (Step::write))
            return -1;
        if (! wasShortAlready && shortOne())
            numBytes = (numBytes + 1) / 2;
        if (const auto most = state().plan.maximumBytesPerWrite; most > 0 && numBytes > most)
            numBytes = most;
        return after (CheckedFileWriter::realSystemCalls().write (descriptor, data, numBytes));
    }

    static int fakeFsync (int descriptor)
    {
        return failsNow (Step::fsync) ? -1 : after (CheckedFileWriter::realSystemCalls().fsync (descriptor));
    }

    static int fakeClose (int descriptor)
    {
        // A failing close still lets the descriptor go, as the system's does.
        if (failsNow (Step::close))
        {
            const auto error = errno;
            CheckedFileWriter::realSystemCalls().close (descriptor);
            errno = error;
            return -1;
        }
        return after (CheckedFileWriter::realSystemCalls().close (descriptor));
    }

    static int fakeRename (const char* from, const char* to)
    {
        return failsNow (Step::rename) ? -1 : after (CheckedFileWriter::realSystemCalls().rename (from, to));
    }

    static int fakeLink (const char* from, const char* to)
    {
        if (state().plan.beforeLink != nullptr)
            state().plan.beforeLink (to);
        return failsNow (Step::link) ? -1 : after (CheckedFileWriter::realSystemCalls().link (from, to));
    }

    static int fakeUnlink (const char* path)
    {
        return failsNow (Step::unlink) ? -1 : after (CheckedFileWriter::realSystemCalls().unlink (path));
    }

    static int fakeRenameWithoutReplacing (const char* from, const char* to)
    {
        return failsNow (Step::renameWithoutReplacing)
                   ? -1
                   : after (CheckedFileWriter::realSystemCalls().renameWithoutReplacing (from, to));
    }

    static int fakeMkdir (const char* path, mode_t mode)
    {
        if (state().plan.beforeMakeFolder != nullptr)
            state().plan.beforeMakeFolder (path);
        return failsNow (Step::mkdir) ? -1 : after (CheckedFileWriter::realSystemCalls().mkdir (path, mode));
    }

    JUCE_DECLARE_NON_COPYABLE (SystemCallFaults)
};

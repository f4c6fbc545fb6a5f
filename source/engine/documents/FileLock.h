#pragma once

#include <juce_core/juce_core.h>

// An exclusive lock on a lock file, shared by every writer of a file that several plug-in
// instances use at once: other processes, and other instances and deliverables loaded into the
// same host process (the settings file, the favourites file).
//
// An flock through a descriptor opened for each hold. An flock belongs to the open file, not to
// the process, so two holds exclude each other even inside one process. (JUCE's InterProcessLock
// takes fcntl record locks, which belong to the whole process: the VST3, CLAP and VST2 modules in
// one host passed straight through each other's, and closing any descriptor of the lock file
// anywhere in the process dropped it.)
//
// The lock file is created when missing (its folder is not: that is the holder's to make), never
// followed through a link (it must not make a file elsewhere) and must be a regular file. One that
// this user may only read works as well, whoever made it. When it cannot be used the hold is not
// locked, and the holder decides whether to go on without it.
//
// Not re-entrant: a thread that holds it must not take it again.
class FileLock
{
public:
    // A lock file for `file`: its path with ".lock" added.
    static juce::File besideFile (const juce::File& file);

    explicit FileLock (juce::File lockFileToUse);

    class ScopedHold
    {
    public:
        // Waits until no other hold of the same lock file exists, for ever or for at most
        // `timeoutMilliseconds`, then holds it until destroyed.
        explicit ScopedHold (const FileLock& lock, int timeoutMilliseconds = waitForever);
        ~ScopedHold();

        bool isLocked() const noexcept { return locked; }

        static constexpr int waitForever = -1;

    private:
        int descriptor = -1;
        bool locked = false;

        JUCE_DECLARE_NON_COPYABLE (ScopedHold)
    };

    const juce::File& getLockFile() const noexcept { return lockFile; }

private:
    juce::File lockFile;
};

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
// this user may only read works as well, whoever made it. A folder can serve as its own lock
// instead (onFolder): nothing is then created, and a link to a folder leads to the folder locked.
// When the lock cannot be used the hold is not locked, and the holder decides whether to go on
// without it.
//
// Not re-entrant: a thread that holds it must not take it again.
class FileLock
{
public:
    // A lock file for `file`: its path with ".lock" added.
    static juce::File besideFile (const juce::File& file);

    // A lock on the folder itself, for work on its entries that leaves no file of its own behind.
    static FileLock onFolder (const juce::File& folder);

    explicit FileLock (juce::File lockFileToUse);

    // How long a hold waits for another before it gives up. A holder that never lets go (a host
    // stopped in a debugger, or hung) must not freeze the waiting host: these waits run on the
    // thread that builds the processor or on the message thread.
    static constexpr int longestWaitMilliseconds = 2000;

    class ScopedHold
    {
    public:
        // Waits until no other hold of the same lock exists, for at most `timeoutMilliseconds`,
        // then holds it until destroyed.
        explicit ScopedHold (const FileLock& lock, int timeoutMilliseconds = longestWaitMilliseconds);
        ~ScopedHold();

        bool isLocked() const noexcept { return locked; }

        // Another hold kept the lock for the whole wait (not locked). Unlike a lock that cannot
        // be used at all, this says that someone else is at work on the file now.
        bool gaveUp() const noexcept { return heldElsewhere; }

    private:
        int descriptor = -1;
        bool locked = false;
        bool heldElsewhere = false;

        JUCE_DECLARE_NON_COPYABLE (ScopedHold)
    };

    const juce::File& getLockFile() const noexcept { return lockFile; }

private:
    FileLock (juce::File lockFileToUse, bool isFolderToUse);

    int open() const;

    juce::File lockFile;
    bool isFolder = false;
};

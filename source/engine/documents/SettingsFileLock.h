#pragma once

#include <juce_core/juce_core.h>

// Keeps every other writer of the user's settings file out while it is held: other instances,
// the other deliverables loaded into the same host process, and other processes.
//
// An flock on a lock file beside the settings file, through a descriptor opened for each hold.
// An flock belongs to the open file, not to the process, so two holds exclude each other even
// inside one process. (JUCE's InterProcessLock takes fcntl record locks, which belong to the
// whole process: the VST3, CLAP and VST2 modules in one host passed straight through each
// other's, and closing any descriptor of the lock file anywhere in the process dropped it.)
//
// Not re-entrant: a thread that holds it must not take it again. When the lock file cannot be
// opened (a read-only settings folder), the holder goes on without it, as JUCE's lock did: the
// settings are then written unguarded rather than not at all.
class SettingsFileLock
{
public:
    // The lock file for a settings file: its path with ".lock" added.
    static juce::File besideSettingsFile (const juce::File& settingsFile);

    explicit SettingsFileLock (juce::File lockFileToUse);

    // Waits until no other hold of the same lock file exists, then holds it until destroyed.
    class ScopedHold
    {
    public:
        explicit ScopedHold (const SettingsFileLock& lock);
        ~ScopedHold();

        bool isLocked() const noexcept { return locked; }

    private:
        int descriptor = -1;
        bool locked = false;

        JUCE_DECLARE_NON_COPYABLE (ScopedHold)
    };

    const juce::File& getLockFile() const noexcept { return lockFile; }

private:
    juce::File lockFile;
};

/*
 * Takes an exclusive flock on a lock file for as long as a ScopedHold lives, and opens a separate
 * descriptor for each hold. The constructor creates the folder and file if needed, opens the file,
 * then waits for the lock. The destructor releases the lock by closing that descriptor. If the
 * path is empty, or the file cannot be opened or locked, isLocked stays false.
 */
#include "engine/documents/SettingsFileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

juce::File SettingsFileLock::besideSettingsFile (const juce::File& settingsFile)
{
    return juce::File (settingsFile.getFullPathName() + ".lock");
}

SettingsFileLock::SettingsFileLock (juce::File lockFileToUse)
    : lockFile (std::move (lockFileToUse))
{
}

SettingsFileLock::ScopedHold::ScopedHold (const SettingsFileLock& lock)
{
    const auto& file = lock.getLockFile();
    // A default-constructed File has no path, so no file is opened and the hold stays unlocked.
    if (file == juce::File())
        return;

    file.getParentDirectory().createDirectory(); // a failure shows as an unopened lock file

    // A call interrupted by a signal (EINTR) is retried. Any other failure ends the attempt.
    // O_CLOEXEC keeps the descriptor, and so the lock, out of programs this process execs.
    do
        descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    while (descriptor < 0 && errno == EINTR);

    if (descriptor < 0)
        return;

    int result = 0;
    do
        result = ::flock (descriptor, LOCK_EX);
    while (result != 0 && errno == EINTR);

    // When flock fails, the descriptor stays open until the destructor closes it.
    locked = result == 0;
}

SettingsFileLock::ScopedHold::~ScopedHold()
{
    // Closing the only descriptor of this open file releases its flock.
    if (descriptor >= 0)
        ::close (descriptor);
}

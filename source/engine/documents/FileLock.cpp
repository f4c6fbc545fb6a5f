#include "engine/documents/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

juce::File FileLock::besideFile (const juce::File& file)
{
    return juce::File (file.getFullPathName() + ".lock");
}

FileLock FileLock::onFolder (const juce::File& folder)
{
    return FileLock (folder, true);
}

FileLock::FileLock (juce::File lockFileToUse)
    : FileLock (std::move (lockFileToUse), false)
{
}

FileLock::FileLock (juce::File lockFileToUse, bool isFolderToUse)
    : lockFile (std::move (lockFileToUse)),
      isFolder (isFolderToUse)
{
}

// A descriptor of the lock file (or folder), or -1.
int FileLock::open() const
{
    const auto path = lockFile.getFullPathName();
    int descriptor = -1;

    if (isFolder)
    {
        do
            descriptor = ::open (path.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        while (descriptor < 0 && errno == EINTR);
        return descriptor;
    }

    // No folder is made here: a lock in a folder that has gone (a preset folder removed, a drive
    // not mounted) must fail, not build the folder anew elsewhere.
    do
        descriptor = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    while (descriptor < 0 && errno == EINTR);

    // A lock file that another user made (mode 0644) cannot be opened for writing, and flock does
    // not need that: a descriptor opened for reading locks the same.
    if (descriptor < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
    {
        do
            descriptor = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        while (descriptor < 0 && errno == EINTR);
    }
    return descriptor;
}

FileLock::ScopedHold::ScopedHold (const FileLock& lock, int timeoutMilliseconds)
{
    if (lock.getLockFile() == juce::File())
        return;

    descriptor = lock.open();
    if (descriptor < 0)
        return;

    struct stat info {};
    if (::fstat (descriptor, &info) != 0 || ! (lock.isFolder ? S_ISDIR (info.st_mode) : S_ISREG (info.st_mode)))
        return;

    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (juce::jmax (0, timeoutMilliseconds));
    for (;;)
    {
        if (::flock (descriptor, LOCK_EX | LOCK_NB) == 0)
        {
            locked = true;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return;
        if (juce::Time::getMillisecondCounter() > end)
        {
            heldElsewhere = true;
            return;
        }
        juce::Thread::sleep (2);
    }
}

FileLock::ScopedHold::~ScopedHold()
{
    // Closing the only descriptor of this open file releases its flock.
    if (descriptor >= 0)
        ::close (descriptor);
}

#include "presets/catalogue/FavoritesFile.h"

#include "engine/documents/PresetDocument.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FavoritesFile
{
namespace
{
    // An exclusive lock on the lock file for the object's lifetime. The lock file is created
    // when missing, never followed through a link (it must not make a file outside the
    // folder) and must be a regular file.
    class ScopedLock
    {
    public:
        explicit ScopedLock (const juce::File& lockFile)
        {
            fd = ::open (lockFile.getFullPathName().toRawUTF8(),
                         O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
            if (fd < 0)
                return;

            struct stat info {};
            if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
                return;

            // Another instance holds the lock only while it reads and writes a small file; a
            // holder that never lets go must not hang this one's message thread.
            const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (lockTimeoutMilliseconds);
            for (;;)
            {
                if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
                {
                    locked = true;
                    return;
                }
                if (errno != EWOULDBLOCK && errno != EINTR)
                    return;
                if (juce::Time::getMillisecondCounter() > end)
                    return;
                juce::Thread::sleep (2);
            }
        }

        ~ScopedLock()
        {
            if (fd >= 0)
                ::close (fd); // releases the lock
        }

        bool isLocked() const { return locked; }

    private:
        int fd = -1;
        bool locked = false;

        JUCE_DECLARE_NON_COPYABLE (ScopedLock)
    };
}

juce::StringArray readLines (const juce::File& file)
{
    // Only regular files: a pipe or a device named like the favourites file must not block.
    struct stat info {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode)
        || info.st_size > maximumBytes)
        return {};

    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return {};

    juce::MemoryBlock data;
    in.readIntoMemoryBlock (data, static_cast<ssize_t> (maximumBytes));

    juce::StringArray lines;
    lines.addTokens (juce::String::createStringFromData (data.getData(), static_cast<int> (data.getSize())), "\r\n", {});
    return lines;
}

juce::String toText (const juce::StringArray& keys)
{
    return keys.joinIntoString ("\r\n");
}

bool write (const juce::File& file, const juce::StringArray& keys)
{
    return PresetDocument::writeFile (file, toText (keys));
}

juce::StringArray merge (const juce::StringArray& ownKeys,
                         const juce::StringArray& syncedKeys,
                         const juce::StringArray& keysOnDisk)
{
    const auto unmarkedHere = [&] (const juce::String& key)
    { return syncedKeys.contains (key, true) && ! ownKeys.contains (key, true); };
    const auto markedHere = [&] (const juce::String& key) { return ! syncedKeys.contains (key, true); };

    juce::StringArray kept;
    for (const auto& key : keysOnDisk)
        if (! unmarkedHere (key))
            kept.add (key);

    juce::StringArray result;
    const auto addOnce = [&result] (const juce::String& key)
    {
        // A name with a line break cannot be stored as one line; it would split into two keys.
        if (key.isNotEmpty() && ! key.containsAnyOf ("\r\n") && ! result.contains (key, true))
            result.add (key);
    };

    for (const auto& key : ownKeys)
        if (markedHere (key) || kept.contains (key, true))
            addOnce (key);

    for (const auto& key : kept)
        addOnce (key);

    return result;
}

juce::File lockFileFor (const juce::File& file)
{
    return file.getSiblingFile ("." + file.getFileName() + ".lock");
}

std::optional<juce::StringArray> update (const juce::File& file,
                                         const juce::StringArray& ownKeys,
                                         const juce::StringArray& syncedKeys)
{
    const ScopedLock lock (lockFileFor (file));
    if (! lock.isLocked())
        return std::nullopt;

    auto keys = merge (ownKeys, syncedKeys, readLines (file));
    if (! write (file, keys))
        return std::nullopt;
    return keys;
}
}

#include "engine/documents/CheckedFileWriter.h"

#include "engine/documents/FileNames.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CheckedFileWriter
{
namespace
{
    // Every byte, or false: a short count goes on with the rest, a failed or empty write fails.
    bool writeAll (const SystemCalls& calls, int descriptor, const char* data, size_t numBytes)
    {
        while (numBytes > 0)
        {
            const auto written = calls.write (descriptor, data, numBytes);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            data += written;
            numBytes -= static_cast<size_t> (written);
        }
        return true;
    }

    // A new temporary beside the target holding the bytes, synced and closed; juce::File() when
    // any step failed, and then nothing is left behind.
    juce::File writeTemporary (const juce::File& target, const void* data, size_t numBytes)
    {
        const auto& calls = systemCalls();

        // A name taken meanwhile (another instance, or a temporary a killed process left) is
        // never opened: another name is drawn.
        constexpr int attempts = 16;
        for (int attempt = 0; attempt < attempts; ++attempt)
        {
            const auto temporary = temporaryFileFor (target);
            const auto path = temporary.getFullPathName();

            int descriptor = -1;
            do
                descriptor = calls.open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            while (descriptor < 0 && errno == EINTR);

            if (descriptor < 0)
            {
                if (errno == EEXIST)
                    continue;
                return {};
            }

            auto whole = writeAll (calls, descriptor, static_cast<const char*> (data), numBytes);
            whole = whole && calls.fsync (descriptor) == 0;
            // A failed close may be the first report of a failed write (on a network file
            // system, say); the descriptor is gone either way, so it is never closed again.
            whole = calls.close (descriptor) == 0 && whole;

            if (whole)
                return temporary;

            calls.unlink (path.toRawUTF8());
            return {};
        }
        return {};
    }
} // namespace

SystemCalls realSystemCalls()
{
    return {
        [] (const char* path, int flags, mode_t mode) { return ::open (path, flags, mode); },
        [] (int descriptor, const void* data, size_t numBytes) { return ::write (descriptor, data, numBytes); },
        [] (int descriptor) { return ::fsync (descriptor); },
        [] (int descriptor) { return ::close (descriptor); },
        [] (const char* from, const char* to) { return ::rename (from, to); },
        [] (const char* from, const char* to) { return ::link (from, to); },
        [] (const char* path) { return ::unlink (path); },
        [] (const char* from, const char* to) { return ::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE); },
        [] (const char* path, mode_t mode) { return ::mkdir (path, mode); },
    };
}

SystemCalls& systemCalls()
{
    static SystemCalls calls = realSystemCalls();
    return calls;
}

juce::File temporaryFileFor (const juce::File& target)
{
    constexpr int maximumStemBytes = 32;
    constexpr int maximumExtensionBytes = 32;

    // Only the start of the stem is kept, and an extension too long to be a preset's is left off.
    const auto stem = FileNames::cutToUtf8Bytes (target.getFileNameWithoutExtension(), maximumStemBytes);
    auto extension = target.getFileExtension();
    if (static_cast<int> (extension.getNumBytesAsUTF8()) > maximumExtensionBytes)
        extension = {};

    juce::Random random;
    const auto digits = juce::String::toHexString (random.nextInt()).paddedLeft ('0', 8);
    return target.getSiblingFile ("." + stem + "_temp" + digits + extension);
}

bool isTemporary (const juce::File& file)
{
    const auto stem = file.getFileNameWithoutExtension();
    const auto at = stem.lastIndexOf ("_temp");
    if (! stem.startsWithChar ('.') || at < 1)
        return false;
    const auto tail = stem.substring (at + 5);
    return tail.isNotEmpty() && tail.containsOnly ("0123456789abcdefABCDEF_");
}

bool replace (const juce::File& target, const void* data, size_t numBytes)
{
    const auto temporary = writeTemporary (target, data, numBytes);
    if (temporary == juce::File())
        return false;

    const auto& calls = systemCalls();
    const auto path = temporary.getFullPathName();
    if (calls.rename (path.toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return true;

    calls.unlink (path.toRawUTF8());
    return false;
}

bool createWithoutReplacing (const juce::File& target, const void* data, size_t numBytes)
{
    const auto temporary = writeTemporary (target, data, numBytes);
    if (temporary == juce::File())
        return false;

    if (moveWithoutReplacing (temporary, target))
        return true;

    systemCalls().unlink (temporary.getFullPathName().toRawUTF8());
    return false;
}

bool moveWithoutReplacing (const juce::File& source, const juce::File& target)
{
    const auto& calls = systemCalls();
    const auto from = source.getFullPathName();
    const auto to = target.getFullPathName();

    if (calls.link (from.toRawUTF8(), to.toRawUTF8()) == 0)
    {
        if (calls.unlink (from.toRawUTF8()) == 0)
            return true;
        calls.unlink (to.toRawUTF8());
        return false;
    }

    if (errno == EEXIST)
        return false;

    // No hard links here (FAT, exFAT, many network and FUSE file systems).
    if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS)
        return renameWithoutReplacing (source, target);

    // The link failed for a reason of its own (no room, no permission): the rename that refuses to
    // replace may still succeed, but nothing that could replace is tried.
    return calls.renameWithoutReplacing (from.toRawUTF8(), to.toRawUTF8()) == 0;
}

bool renameWithoutReplacing (const juce::File& source, const juce::File& target)
{
    const auto& calls = systemCalls();
    const auto from = source.getFullPathName();
    const auto to = target.getFullPathName();

    if (calls.renameWithoutReplacing (from.toRawUTF8(), to.toRawUTF8()) == 0)
        return true;

    // The file system has no rename that refuses to replace (FUSE answers EINVAL for every server
    // without it): look, then rename, as every writer did before that rename existed.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;

    struct stat info {};
    if (::lstat (to.toRawUTF8(), &info) == 0)
    {
        errno = EEXIST;
        return false;
    }
    if (errno != ENOENT)
        return false;

    return calls.rename (from.toRawUTF8(), to.toRawUTF8()) == 0;
}

bool makeFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;

    const auto parent = folder.getParentDirectory();
    if (parent == folder || ! makeFolder (parent))
        return false;

    // Another instance installing into the same folder may make it between the look above and
    // mkdir: once it is a folder, it is the one asked for.
    return systemCalls().mkdir (folder.getFullPathName().toRawUTF8(), 0777) == 0
           || (errno == EEXIST && folder.isDirectory());
}
} // namespace CheckedFileWriter

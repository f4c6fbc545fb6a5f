/*
 * Reads a whole regular file into a block: stat checks the path's type and size, then the file is
 * opened without blocking, and fstat checks the same on the descriptor before any byte is read.
 * Errors from stat and open are sorted into outcomes, while a failed read is always unavailable.
 * The block is emptied on entry and again on any outcome other than read.
 */
#include "engine/documents/FileBytes.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileBytes
{
namespace
{
    // What a failed stat or open says about the file.
    Outcome outcomeOfError (int error)
    {
        switch (error)
        {
            // ENOTDIR counts as missing: some part of the path is a file where a folder should be.
            case ENOENT:
            case ENOTDIR: return Outcome::missing;
            case EACCES:
            case EPERM: return Outcome::refused;
            case ELOOP:
            case ENXIO:
            case ENODEV: return Outcome::wrongType;
            default: return Outcome::unavailable;
        }
    }

    // A file of exactly maximumBytes passes; read here means only that the type and size allow
    // reading.
    Outcome checkType (const struct stat& info, juce::int64 maximumBytes)
    {
        if (! S_ISREG (info.st_mode))
            return Outcome::wrongType;
        if (info.st_size > maximumBytes)
            return Outcome::tooLarge;
        return Outcome::read;
    }

    Outcome readOpenFile (int descriptor, juce::int64 maximumBytes, juce::MemoryBlock& data)
    {
        struct stat info {};
        if (::fstat (descriptor, &info) != 0)
            return Outcome::unavailable;
        if (const auto type = checkType (info, maximumBytes); type != Outcome::read)
            return type;

        // Room for one byte more than the file had, so that its end is seen at once; a file that
        // grew meanwhile is read on up to one byte beyond the limit, which tells it is too large.
        const auto limit = static_cast<size_t> (maximumBytes) + 1;
        // Example: a 10-byte file under a 100-byte limit gets an 11-byte block, and the read after
        // the first ten bytes returns 0.
        data.setSize (juce::jmin (static_cast<size_t> (info.st_size) + 1, limit));
        size_t total = 0;
        for (;;)
        {
            if (total == data.getSize())
            {
                if (total >= limit)
                    break;
                // A full block doubles, capped at limit; once the block is at limit and full,
                // total is one past maximumBytes.
                data.setSize (juce::jmin (total * 2, limit));
            }
            const auto got = ::read (descriptor, static_cast<char*> (data.getData()) + total, data.getSize() - total);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return Outcome::unavailable;
            if (got == 0)
                break;
            total += static_cast<size_t> (got);
        }
        // Only a file that grew after fstat can get here.
        if (total > static_cast<size_t> (maximumBytes))
            return Outcome::tooLarge;

        data.setSize (total);
        return Outcome::read;
    }
}

Outcome read (const juce::File& file, juce::int64 maximumBytes, juce::MemoryBlock& data)
{
    data.reset();
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return Outcome::missing;

    struct stat info {};
    if (::stat (path.toRawUTF8(), &info) != 0)
        return outcomeOfError (errno);
    if (const auto type = checkType (info, maximumBytes); type != Outcome::read)
        return type;

    int descriptor = -1;
    do
        descriptor = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return outcomeOfError (errno);

    // The descriptor is closed whatever the outcome, and a partial block is dropped below.
    const auto outcome = readOpenFile (descriptor, maximumBytes, data);
    ::close (descriptor);
    if (outcome != Outcome::read)
        data.reset();
    return outcome;
}
}

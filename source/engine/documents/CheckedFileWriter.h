#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

// Writes every file the plug-in writes (presets, the favourites file, colour themes, the settings
// file, the factory presets) so that a failure at any step, or a process killed at any moment,
// leaves under the file's name either its old bytes or the whole of its new ones.
//
// The bytes go into a hidden temporary beside the file, through the system calls themselves: a
// short count is written on, a failed write fails the whole, and the temporary is synced and
// closed (each checked) before it is given the file's name. Only a complete temporary is ever
// renamed; a rename that fails leaves the file as it was. Nothing here falls back to copying over
// the file (the framework's move deletes the target first and writes it anew through a buffered
// stream whose failures go unnoticed). Whatever fails, the temporary is removed.
//
// Runs on the caller's thread; callers that share a file serialise their writes themselves
// (FileLock).
namespace CheckedFileWriter
{
    // The system calls the writer and makeFolder make. Tests replace them to make any one step
    // fail or stop the process there; the program never changes them.
    struct SystemCalls
    {
        int (*open) (const char* path, int flags, mode_t mode);
        ssize_t (*write) (int descriptor, const void* data, size_t numBytes);
        int (*fsync) (int descriptor);
        int (*close) (int descriptor);
        int (*rename) (const char* from, const char* to);
        int (*link) (const char* from, const char* to);
        int (*unlink) (const char* path);
        int (*renameWithoutReplacing) (const char* from, const char* to); // renameat2, RENAME_NOREPLACE
        int (*mkdir) (const char* path, mode_t mode);
    };

    // The calls in use, process-wide.
    SystemCalls& systemCalls();

    // The calls of the C library.
    SystemCalls realSystemCalls();

    // Writes the bytes as the whole new content of the target, replacing what is there (a link
    // at the target's name is replaced, not followed). False, with the target untouched, when any
    // step fails.
    bool replace (const juce::File& target, const void* data, size_t numBytes);

    // Writes the bytes as a new file under the target's name, which must still be free when the
    // file is brought in: an existing entry of that name is never replaced (false). Nothing ever
    // stands under the name but the complete bytes.
    bool createWithoutReplacing (const juce::File& target, const void* data, size_t numBytes);

    // Gives the source the target's name and removes its own, only when no entry of the target's
    // name exists: a hard link cannot replace a name, and file systems without hard links get a
    // rename that refuses to replace (renameWithoutReplacing). Never copies. False, with both
    // names as they were, when anything fails.
    bool moveWithoutReplacing (const juce::File& source, const juce::File& target);

    // Renames the source to the target's name only when no entry of that name exists (errno is
    // EEXIST when one does). The rename itself refuses to replace wherever the file system offers
    // that; where it does not (FUSE servers without it, some network file systems), the name is
    // looked at first and then a plain rename follows, so an entry made by someone else between
    // the look and the rename is replaced.
    bool renameWithoutReplacing (const juce::File& source, const juce::File& target);

    // Makes the folder and its missing parents. A folder that exists already, or that another
    // process makes meanwhile, is no failure; anything else of that name is.
    bool makeFolder (const juce::File& folder);

    // A name for the temporary beside the target: hidden, of the form the folder walks recognise
    // and skip ("." + stem + "_temp" + eight hexadecimal digits + extension), and short whatever
    // the target's name, so that a target whose name takes all 255 bytes can still be written.
    juce::File temporaryFileFor (const juce::File& target);

    // True for a name of that form (also with "_" and a number after the digits, which writers of
    // earlier versions appended when a name was taken): a writer's temporary, possibly one a
    // process stopped part way left behind. Never a preset of its own.
    bool isTemporary (const juce::File& file);
} // namespace CheckedFileWriter

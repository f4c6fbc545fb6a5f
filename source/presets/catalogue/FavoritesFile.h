#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The favourites file "favorite.txt" in the preset root: one favourites key per line, lines
// separated by CR LF, no line end after the last one, UTF-8 without byte-order mark; an empty
// file when nothing is marked.
//
// Every instance of the plug-in (and every deliverable) shares the file, so a writer never
// trusts its own picture of it: under a lock shared by all processes it reads the file again
// and applies only the marks it changed itself since it last read or wrote it (merge), so
// what other instances marked, un-marked or renamed meanwhile stays as they left it.
namespace FavoritesFile
{
    const juce::String fileName { "favorite.txt" };

    // The file's lines, split at every CR and at every LF; no lines for a missing file. Nothing
    // when something is there that could not be read: a file this user may not read, one over
    // maximumBytes, anything but a regular file, or a read that failed (out of descriptors, say).
    // Such a file is never written over: it may hold other users' and instances' favourites.
    std::optional<juce::StringArray> tryReadLines (const juce::File& file);

    // As tryReadLines, with a file that could not be read taken as no lines: enough to show marks.
    juce::StringArray readLines (const juce::File& file);

    // The file's text for the given keys.
    juce::String toText (const juce::StringArray& keys);

    // Writes the keys through the preset folder's checked writer (a hidden temporary file that
    // replaces the target only once all of it is on disk); false when that failed, and the old
    // file then stays as it was.
    bool write (const juce::File& file, const juce::StringArray& keys);

    // The keys to write. This instance's changes are what differs between `ownKeys` (its
    // favourites now, in catalogue order) and `syncedKeys` (its favourites when it last read or
    // wrote the file): keys marked since are added to `keysOnDisk`, keys un-marked since (a
    // rename un-marks the old key and marks the new one) are removed from it; every other key
    // on disk stays as it is, whatever this instance holds. The kept keys of `ownKeys` come
    // first, in its order, then the rest of the disk's. Keys compare ignoring case, empty lines
    // are dropped, no key appears twice.
    juce::StringArray merge (const juce::StringArray& ownKeys,
                             const juce::StringArray& syncedKeys,
                             const juce::StringArray& keysOnDisk);

    // Reads, merges and writes the file while holding the lock; answers the keys written, or
    // nothing when the lock could not be had (its folder gone included: no folder is made), the
    // file could not be read or the write failed. The file then stays as it was.
    std::optional<juce::StringArray> update (const juce::File& file,
                                             const juce::StringArray& ownKeys,
                                             const juce::StringArray& syncedKeys);

    // The lock file beside the favourites file. The lock (flock) belongs to an open file, so it
    // excludes other processes and other instances in the same process alike.
    juce::File lockFileFor (const juce::File& file);

    // The largest file read; ours is a few kilobytes even with thousands of favourites.
    constexpr juce::int64 maximumBytes = 4 << 20;
}

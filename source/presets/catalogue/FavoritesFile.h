#pragma once

#include <juce_core/juce_core.h>

// The favourites file "favorite.txt" in the preset root: one favourites key per line, lines
// separated by CR LF, no line end after the last one, UTF-8 without byte-order mark; an empty
// file when nothing is marked.
//
// Every instance of the plug-in (and every deliverable) shares the file, so a writer never
// trusts its own picture of it: it reads the file again and applies only the marks it changed
// itself (merge), keeping what other instances wrote meanwhile.
namespace FavoritesFile
{
    const juce::String fileName { "favorite.txt" };

    // The file's lines, split at every CR and at every LF. Missing or unreadable files and
    // anything that is not a small regular file read as no lines.
    juce::StringArray readLines (const juce::File& file);

    // The file's text for the given keys.
    juce::String toText (const juce::StringArray& keys);

    // Writes the keys through a hidden temporary file that then replaces the target; false when
    // that failed (the old file then stays as it was).
    bool write (const juce::File& file, const juce::StringArray& keys);

    // The keys to write: `ownKeys` (this instance's favourites, in catalogue order) followed by
    // the keys on disk that this instance neither holds nor has un-marked since it last synced
    // (`droppedKeys`). Keys compare ignoring case, empty lines are dropped, no key appears twice.
    juce::StringArray merge (const juce::StringArray& ownKeys,
                             const juce::StringArray& droppedKeys,
                             const juce::StringArray& keysOnDisk);

    // The largest file read; ours is a few kilobytes even with thousands of favourites.
    constexpr juce::int64 maximumBytes = 4 << 20;
}

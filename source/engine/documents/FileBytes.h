#pragma once

#include <juce_core/juce_core.h>

// Reads the whole of a small file that is outside input (a preset, the settings file, the
// favourites file) without ever blocking or touching anything that is not a regular file.
//
// The type is looked at before the file is opened: opening a pipe releases a writer waiting on
// it, and opening some devices has effects of its own. It is looked at again on what was opened,
// as the path may name something else by then; the open itself never waits. Links are followed,
// and the type looked at is that of their target.
//
// The outcome tells a file that is not one to read (its type, its size, a permission that refuses
// this user) from one that could not be read just now for a reason that says nothing about it
// (out of descriptors or memory, an input/output error): a caller may set the first kind aside,
// never the second.
namespace FileBytes
{
    enum class Outcome
    {
        read,       // every byte of the file is in the block
        missing,    // nothing at the path (a dangling link, or a file where a folder should be)
        wrongType,  // a folder, a pipe, a device, a socket, or a loop of links
        tooLarge,   // more than the bytes allowed
        refused,    // a permission refuses this user (EACCES, EPERM)
        unavailable // could not be read now (EMFILE, ENFILE, ENOMEM, EIO ...): nothing is known about the file
    };

    // Reads the file into `data` (emptied first, and left empty unless the outcome is `read`).
    Outcome read (const juce::File& file, juce::int64 maximumBytes, juce::MemoryBlock& data);
}

#pragma once

#include <juce_core/juce_core.h>

#include <set>
#include <string>

// Listing the preset tree for stepping and for the preset menu.
//
// Preset files are found whatever the letter case of their extension ("Echo.QELVESK" is saved
// under that name, so it must be listed too). Folders are entered at most once by their real
// path, so symbolic links that point back up the tree (or at each other) end instead of being
// followed for ever: these walks run on the message thread.
namespace PresetFolderWalk
{
    // The folders already entered, by their real path.
    using VisitedFolders = std::set<std::string>;

    // True when the file's name ends in "." + extension, ignoring case.
    bool hasPresetExtension (const juce::File& file, const juce::String& extension);

    // Marks the folder as entered. False when it was entered before or cannot be resolved.
    bool enter (const juce::File& folder, VisitedFolders& visited);

    // The folder's own preset files (hidden ones included, links followed), sorted by full path
    // in natural order ignoring case.
    juce::Array<juce::File> filesIn (const juce::File& folder, const juce::String& extension);

    // The folder's direct sub-folders (hidden ones included), in the same order.
    juce::Array<juce::File> subFoldersOf (const juce::File& folder);

    // Every preset file of the folder, and of all its sub-folders when recursive is true, in one
    // list sorted by full path in natural order ignoring case.
    juce::Array<juce::File> listPresetFiles (const juce::File& folder, const juce::String& extension, bool recursive);
} // namespace PresetFolderWalk

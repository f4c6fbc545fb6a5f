#pragma once

#include "engine/documents/PresetFolderSearch.h"

// Listing the preset tree for stepping and for the preset menu.
//
// Preset files are found whatever the letter case of their extension ("Echo.QELVESK" is saved
// under that name, so it must be listed too). Folders are entered at most once by their real
// path and at most maximumFolders of them are entered, as every walk of the preset tree does
// (enterFolderOnce): these walks run on the message thread.
namespace PresetFolderWalk
{
    using VisitedFolders = ::VisitedFolders;

    // True when the file's name ends in "." + extension, ignoring case.
    bool hasPresetExtension (const juce::File& file, const juce::String& extension);

    // enterFolderOnce.
    inline bool enter (const juce::File& folder, VisitedFolders& visited) { return enterFolderOnce (folder, visited); }

    constexpr int maximumFolders = maximumPresetFolders;

    // True for the hidden temporary of an interrupted save (".Echo_temp1a2b3c4d.qelvesk"):
    // never a preset of its own.
    bool isInterruptedSaveTemporary (const juce::File& file);

    // The folder's own preset files: regular files once links are followed (a dangling link
    // never loads), hidden ones included but no temporaries of interrupted saves; sorted by full
    // path in natural order ignoring case.
    juce::Array<juce::File> filesIn (const juce::File& folder, const juce::String& extension);

    // The folder's direct sub-folders (hidden ones included), in the same order.
    juce::Array<juce::File> subFoldersOf (const juce::File& folder);

    // The index of the listed file whose full path is `path`: the one with exactly that path when
    // there is one, else the first that differs from it in letter case only (file names are
    // case-sensitive, so Echo and ECHO are two presets, but a path stored elsewhere may have lost
    // its case); -1 when none matches.
    int indexOfPath (const juce::Array<juce::File>& files, const juce::String& path);

    // Every preset file of the folder, and of its sub-folders (depth first, at most
    // maximumFolders folders in all) when recursive is true, in one list sorted by full path in
    // natural order ignoring case.
    juce::Array<juce::File> listPresetFiles (const juce::File& folder, const juce::String& extension, bool recursive);
} // namespace PresetFolderWalk

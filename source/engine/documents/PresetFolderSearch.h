#pragma once

#include <juce_core/juce_core.h>

#include <set>
#include <sys/types.h>
#include <utility>

// Walks of the preset tree follow symbolic links, so each one enters every real folder at most
// once (links that point back up the tree, or at each other, end instead of being followed for
// ever) and enters at most maximumPresetFolders folders: a link to a large tree (the home folder,
// "/") then costs no more than a large preset folder. The walks run while a plug-in instance is
// being created (a host's scan included) and on the message thread.

// The folders a walk has entered, by device and inode: the same folder reached through any link
// (or any number of them) is one entry, and telling so costs one stat, whatever the path's depth.
using VisitedFolders = std::set<std::pair<dev_t, ino_t>>;

// The most folders a walk enters, the top folder included.
constexpr int maximumPresetFolders = 1001;

// Marks the folder as entered. False when it was entered before or is not a folder.
bool enterFolderOnce (const juce::File& folder, VisitedFolders& visited);

// Searches a folder and its sub-folders for a file (not a folder) whose name is exactly fileName
// (case-sensitive). Answers the first one in the order the directory listing delivers them,
// descending into each sub-folder where it is listed, or juce::File() when there is none among
// the first maximumPresetFolders folders entered.
juce::File findFirstFileNamed (const juce::File& folder, const juce::String& fileName);

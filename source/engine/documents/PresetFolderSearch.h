#pragma once

#include <juce_core/juce_core.h>

// Searches a folder and all its sub-folders, following symbolic links, for a file (not a folder)
// whose name is exactly fileName (case-sensitive). Answers the first one in the order the
// directory listing delivers them, descending into each sub-folder where it is listed, or
// juce::File() when there is none.
//
// Every real folder is searched at most once, so links that point back up the tree (or at each
// other) cannot make the search run forever: it runs while a plug-in instance is being created.
juce::File findFirstFileNamed (const juce::File& folder, const juce::String& fileName);

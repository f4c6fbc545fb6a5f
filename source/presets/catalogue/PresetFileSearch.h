#pragma once

#include <juce_core/juce_core.h>

// Every file below the folder (recursively, following symbolic links) whose name ends in "."
// plus the extension in any letter case (a preset saved as "Echo.QELVESK" keeps that name), sorted
// by file name in natural order ignoring case.
//
// Each real folder is entered at most once, so a link that points back up the tree, or two links
// that point at each other, are skipped instead of being followed for ever: the search runs on
// the message thread. Folders that cannot be resolved are skipped.
juce::Array<juce::File> findPresetFiles (const juce::File& folder, const juce::String& extension);

#pragma once

#include "engine/plugin/QelInterfaces.h"

// The preset bar's stepping rule.
class ChangePresetUtil
{
public:
    // Loads the preset file `step` places after the current program in the preset folder's list
    // (the whole tree when searchSubFolders is true), sorted by full path in natural order
    // ignoring case. The current program is matched by its exact full path, or ignoring case
    // when no listed path is exactly its own (PresetFolderWalk::indexOfPath); one that is not
    // listed counts as standing just before the first file. There is no wrap-around: a target
    // outside the list does nothing.
    static void nextPreset (IQelProcessorInterface& processor, bool searchSubFolders, int step);
};

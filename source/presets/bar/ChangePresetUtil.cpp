/*
 * Steps the processor to a neighbouring preset file. It lists the default preset folder, finds the
 * current program in that list, and loads the file `step` places away, but only when that position
 * exists.
 */
#include "presets/bar/ChangePresetUtil.h"

#include "engine/documents/PresetFileConstants.h"
#include "presets/PresetFolderWalk.h"

void ChangePresetUtil::nextPreset (IQelProcessorInterface& processor, bool searchSubFolders, int step)
{
    const auto folder = processor.getDefaultPresetDirectory();
    // An empty or relative folder setting gives no list to step through, so nothing is loaded.
    if (!juce::File::isAbsolutePath (folder))
        return;

    const auto files =
        PresetFolderWalk::listPresetFiles (juce::File (folder), presetFileNameExtension, searchSubFolders);

    const auto index = PresetFolderWalk::indexOfPath (files, processor.getProgramFullPath());
    // Example: an unlisted program counts as index -1, so step 1 targets 0, the first file; at
    // index 0, step -1 targets -1 and nothing loads.
    const auto target = index + step;
    if (juce::isPositiveAndBelow (target, files.size()))
        processor.loadPreset (files.getReference (target).getFullPathName());
}

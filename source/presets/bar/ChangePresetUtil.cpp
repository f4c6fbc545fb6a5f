#include "presets/bar/ChangePresetUtil.h"

#include "engine/documents/PresetFileConstants.h"
#include "presets/PresetFolderWalk.h"

void ChangePresetUtil::nextPreset (IQelProcessorInterface& processor, bool searchSubFolders, int step)
{
    const auto folder = processor.getDefaultPresetDirectory();
    if (!juce::File::isAbsolutePath (folder))
        return;

    const auto files =
        PresetFolderWalk::listPresetFiles (juce::File (folder), presetFileNameExtension, searchSubFolders);
    const auto current = processor.getProgramFullPath();

    int index = -1;
    for (int i = 0; i < files.size(); ++i)
    {
        if (files.getReference (i).getFullPathName().equalsIgnoreCase (current))
        {
            index = i;
            break;
        }
    }

    const auto target = index + step;
    if (juce::isPositiveAndBelow (target, files.size()))
        processor.loadPreset (files.getReference (target).getFullPathName());
}

#include "presets/PresetAccessUtility.h"

PresetAccessUtility::PresetAccessUtility (juce::String settingsKeyToUse, IQelLoadPresetBrowser* processorToUse,
                                          juce::Component* parentToUse, QelPropertiesBase* settingsToUse,
                                          juce::String presetRootToUse, juce::String fileExtensionToUse)
    : settingsKey (std::move (settingsKeyToUse)),
      processor (processorToUse),
      parent (parentToUse),
      settings (settingsToUse),
      presetRoot (std::move (presetRootToUse)),
      fileExtension (std::move (fileExtensionToUse))
{
}

juce::File PresetAccessUtility::getSuggestedFile()
{
    const auto current = processor->getProgramFullPath();
    juce::String folder;
    if (current.isNotEmpty() && juce::File (current).exists())
        folder = juce::File::addTrailingSeparator (juce::File (current).getParentDirectory().getFullPathName());
    else
        folder = settings->getProperty (settingsKey, presetRoot);

    return juce::File (folder).getChildFile (processor->getProgramNameInternal() + "." + fileExtension);
}

juce::File PresetAccessUtility::getTargetFor (const juce::File& chosen) const
{
    if (chosen.getFullPathName().isEmpty())
        return {};
    if (! chosen.getFileExtension().equalsIgnoreCase ("." + fileExtension))
        return juce::File (chosen.getFullPathName() + "." + fileExtension);
    return chosen;
}

void PresetAccessUtility::saveChosenFile (const juce::File& chosen)
{
    const auto target = getTargetFor (chosen);
    if (target == juce::File())
        return;
    processor->savePreset (target.getFullPathName());
    settings->setProperty (settingsKey, target.getParentDirectory().getFullPathName());
}

void PresetAccessUtility::savePreset()
{
    chooser = std::make_unique<juce::FileChooser> ("Save preset.", getSuggestedFile(), "*." + fileExtension, true, true, parent);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [this] (const juce::FileChooser& dialog) { saveChosenFile (dialog.getResult()); });
}

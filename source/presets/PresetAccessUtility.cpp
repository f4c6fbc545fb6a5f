/*
 * The toolbar's save command. savePreset builds the chooser, which opens on getSuggestedFile, and
 * launches it with the working directory kept. The chooser's result goes to saveChosenFile, which
 * appends the extension and hands the write to FileDialogs::writeAfterAsking, with askToReplace as
 * the question. The chooser and both dialogs are held in members, so they last as long as this
 * object.
 */
#include "presets/PresetAccessUtility.h"

#include "presets/ReplaceDialog.h"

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
    // Without a parent no question is shown and answer is never called, so a save over an existing
    // file then writes nothing.
    askToReplace = [this] (const juce::File& existing, std::function<void (bool)> answer)
    {
        if (parent != nullptr)
            ReplaceDialog::show (replaceDialog, *parent, existing, std::move (answer));
    };
}

juce::File PresetAccessUtility::getSuggestedFile()
{
    const auto current = processor->getProgramFullPath();
    juce::String folder;
    // The current preset's folder is used while its file still exists; otherwise the folder last
    // saved to is read from the settings, with presetRoot as the fallback.
    if (current.isNotEmpty() && juce::File (current).exists())
        folder = juce::File::addTrailingSeparator (juce::File (current).getParentDirectory().getFullPathName());
    else
        folder = settings->getProperty (settingsKey, presetRoot);

    // Example: program name Echo and extension qelvesk suggest Echo.qelvesk in that folder.
    return juce::File (folder).getChildFile (processor->getProgramNameInternal() + "." + fileExtension);
}

juce::File PresetAccessUtility::getTargetFor (const juce::File& chosen) const
{
    return FileDialogs::withExtension (chosen, fileExtension);
}

void PresetAccessUtility::saveChosenFile (const juce::File& chosen)
{
    const auto target = getTargetFor (chosen);
    // A cancelled dialog gives an empty result, which withExtension keeps empty.
    if (target == juce::File())
        return;
    FileDialogs::writeAfterAsking (
        target, askToReplace,
        [this, target]
        {
            if (! processor->savePreset (target.getFullPathName()))
            {
                if (parent != nullptr)
                    ReplaceDialog::showWriteFailure (messageDialog, *parent, target);
                return;
            }
            // Only a successful write stores the folder, so the next save opens there.
            settings->setProperty (settingsKey, target.getParentDirectory().getFullPathName());
        },
        [this, target]
        {
            if (parent != nullptr)
                ReplaceDialog::showFolderInTheWay (messageDialog, *parent, target);
        });
}

void PresetAccessUtility::savePreset()
{
    // Assigning a new chooser destroys any earlier one held here.
    chooser = std::make_unique<juce::FileChooser> ("Save preset.", getSuggestedFile(), "*." + fileExtension, true, true, parent);
    // No overwrite warning from the dialog: it would check the name before the extension is
    // added; saveChosenFile asks about the file really written.
    FileDialogs::launch (*chooser, juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                         [this] (const juce::FileChooser& dialog) { saveChosenFile (dialog.getResult()); });
}

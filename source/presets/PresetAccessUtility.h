#pragma once

#include "engine/documents/QelProperties.h"
#include "engine/plugin/QelInterfaces.h"
#include "presets/FileDialogs.h"
#include "presets/browser/PresetInfoComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

// What the toolbar's save command needs while its dialog is open: the processor, the settings
// and the preset folder. The preset browser owns it; the toolbar uses it.
class PresetAccessUtility
{
public:
    PresetAccessUtility (juce::String settingsKeyToUse, IQelLoadPresetBrowser* processorToUse, juce::Component* parentToUse,
                         QelPropertiesBase* settingsToUse, juce::String presetRootToUse, juce::String fileExtensionToUse);

    // Opens the save dialog asynchronously; the chosen file is saved through the processor.
    void savePreset();

    // The folder the dialog opens in and the file it suggests.
    juce::File getSuggestedFile();

    // What the dialog's result becomes: the preset extension appended when the chosen name
    // carries another one (compared ignoring case). Empty for a cancelled dialog.
    juce::File getTargetFor (const juce::File& chosen) const;

    // Saves to the chosen file and remembers its folder; does nothing for a cancelled dialog.
    // A failed write is said in the project's dialog (held in messageDialog) and changes
    // nothing else: the program name stays and the folder is not remembered.
    // The extension is added after the dialog has closed, so the dialog's own check never saw
    // the name that is really written (and some native dialogs never warn): an existing file of
    // that name is replaced only when askToReplace answers yes. A folder of that name is never
    // replaced: the message says so and nothing is written.
    void saveChosenFile (const juce::File& chosen);

    // Asked before a save replaces an existing file; by default the question is shown over
    // `parent` and held in replaceDialog, so it never answers after this object is gone.
    FileDialogs::ReplaceQuestion askToReplace;
    std::unique_ptr<QelDialogComponent> replaceDialog;
    std::unique_ptr<QelDialogComponent> messageDialog;

    juce::String settingsKey;
    std::unique_ptr<juce::FileChooser> chooser;
    IQelLoadPresetBrowser* processor = nullptr;
    juce::Component* parent = nullptr;
    QelPropertiesBase* settings = nullptr;
    juce::String presetRoot;
    juce::String fileExtension;

private:
    JUCE_DECLARE_NON_COPYABLE (PresetAccessUtility)
};

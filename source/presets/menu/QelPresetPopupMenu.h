#pragma once

#include "engine/plugin/PluginProcessor.h"
#include "presets/PresetFolderWalk.h"
#include "presets/colours/QelColourDialog.h"
#include "ui/QelUiInterfaces.h"

#include <map>

// Fills a menu with a folder's preset files and, as sub-menus, its sub-folders.
class PopupMenuPresets
{
public:
    // Files come before folders at every level, each sorted by full path in natural order
    // ignoring case; item ids start at 100 + filesAdded and run depth first. The file whose path
    // is exactly `current` is ticked, and so is every folder on the way to it.
    // A folder reached again (through a link) is left out, so link cycles end;
    // at most 1001 folders are entered, further ones show as empty sub-menus.
    // Answers false when the folder was left out.
    static bool addFilesToMenu (juce::PopupMenu* menu, std::map<int, juce::String>& files, juce::String folderPath,
                                const juce::String& extension, const juce::String& current, int& foldersEntered,
                                int& filesAdded, PresetFolderWalk::VisitedFolders& visited);

    // When no file of the menu has exactly the path `current`, ticks the first (lowest id) whose
    // path differs from it in letter case only: a path stored elsewhere may have lost its case,
    // but of case twins such as Echo and ECHO only the current one is ticked.
    static void tickCaseVariantUnlessTicked (juce::PopupMenu& menu, const std::map<int, juce::String>& files,
                                             const juce::String& current);

    static constexpr int firstFileId = 100;
    static constexpr int maximumFolders = PresetFolderWalk::maximumFolders;
};

// The preset menu: open the preset folder, show the colour dialog, and the preset tree, whose
// items load their file. Message thread only.
class QelPresetPopupMenu : public IQelPresetPopupMenu
{
public:
    enum ItemIds
    {
        showPresetsFolderId = 4,
        showColourDialogId = 7
    };

    QelPresetPopupMenu (QelAudioProcessor* processorToUse, juce::Component* dialogParentToUse);
    ~QelPresetPopupMenu() override;

    juce::PopupMenu getPopupMenu() override;
    void optionsMenuCallback (int itemId) override;

    std::map<int, juce::String> menuFiles;
    juce::String currentPresetPath;
    QelAudioProcessor* processor;
    std::unique_ptr<QelColourDialog> colourDialog;
    juce::Component* dialogParent;

    // Starts a program from its argument array without a shell (the browser's launcher); tests
    // put in their own.
    std::function<bool (const juce::StringArray&)> launchProcess;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelPresetPopupMenu)
};

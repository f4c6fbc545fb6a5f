#include "presets/menu/QelPresetPopupMenu.h"

#include "engine/documents/PresetFileConstants.h"
#include "presets/commands/PresetFileCommands.h"

bool PopupMenuPresets::addFilesToMenu (juce::PopupMenu* menu, std::map<int, juce::String>& files,
                                       juce::String folderPath, const juce::String& extension,
                                       const juce::String& current, int& foldersEntered, int& filesAdded,
                                       PresetFolderWalk::VisitedFolders& visited)
{
    if (folderPath.isEmpty() || !juce::File::isAbsolutePath (folderPath))
        return true;
    folderPath = juce::File::addTrailingSeparator (folderPath);
    const juce::File folder (folderPath);

    if (!PresetFolderWalk::enter (folder, visited))
        return false;
    if (foldersEntered++ >= maximumFolders)
        return true;

    for (const auto& file : PresetFolderWalk::filesIn (folder, extension))
    {
        const auto id = firstFileId + filesAdded++;
        const auto path = file.getFullPathName();
        menu->addItem (id, file.getFileNameWithoutExtension(), true,
                       current.isNotEmpty() && current == path);
        files[id] = path;
    }

    for (const auto& subFolder : PresetFolderWalk::subFoldersOf (folder))
    {
        juce::PopupMenu subMenu;
        const auto subPath = subFolder.getFullPathName();
        if (!addFilesToMenu (&subMenu, files, subPath, extension, current, foldersEntered, filesAdded, visited))
            continue;
        const auto ticked = current.isNotEmpty() && current.startsWith (juce::File::addTrailingSeparator (subPath));
        menu->addSubMenu (subFolder.getFileName(), subMenu, true, juce::Image(), ticked);
    }
    return true;
}

void PopupMenuPresets::tickCaseVariantUnlessTicked (juce::PopupMenu& menu, const std::map<int, juce::String>& files,
                                                    const juce::String& current)
{
    if (current.isEmpty())
        return;

    int variant = 0;
    for (const auto& [id, path] : files)
    {
        if (path == current)
            return;
        if (variant == 0 && path.equalsIgnoreCase (current))
            variant = id;
    }
    if (variant == 0)
        return;

    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        auto& item = it.getItem();
        if (item.itemID == variant && item.subMenu == nullptr)
        {
            item.isTicked = true;
            return;
        }
    }
}

QelPresetPopupMenu::QelPresetPopupMenu (QelAudioProcessor* processorToUse, juce::Component* dialogParentToUse)
    : processor (processorToUse)
    , dialogParent (dialogParentToUse)
    , launchProcess (PresetFileCommands::launchDetached)
{
}

QelPresetPopupMenu::~QelPresetPopupMenu() = default;

juce::PopupMenu QelPresetPopupMenu::getPopupMenu()
{
    menuFiles.clear();
    currentPresetPath = processor->programFullPath.get();

    juce::PopupMenu menu;
    menu.addItem (showPresetsFolderId, "Show Presets Folder...", true, false);
    menu.addItem (showColourDialogId, "Show Color Dialog...", true, false);
    menu.addSeparator();

    int foldersEntered = 0, filesAdded = 0;
    PresetFolderWalk::VisitedFolders visited;
    PopupMenuPresets::addFilesToMenu (&menu, menuFiles, processor->properties->getDefaultPresetDirectory(),
                                      presetFileNameExtension, currentPresetPath, foldersEntered, filesAdded, visited);
    PopupMenuPresets::tickCaseVariantUnlessTicked (menu, menuFiles, currentPresetPath);
    return menu;
}

void QelPresetPopupMenu::optionsMenuCallback (int itemId)
{
    if (itemId == showPresetsFolderId)
    {
        const juce::File folder (processor->properties->getDefaultPresetDirectory());
        // The browser's launcher: the folder goes to the file manager as one argument, never
        // through a shell. Nothing is said when it cannot start; the menu has no place for it.
        if (folder.exists() && launchProcess != nullptr)
            launchProcess (PresetFileCommands::openFolderCommand (folder));
        return;
    }

    if (itemId == showColourDialogId)
    {
        if (colourDialog != nullptr && dialogParent != nullptr)
        {
            colourDialog->setVisible (true);
            dialogParent->addAndMakeVisible (colourDialog.get());
        }
        return;
    }

    if (itemId < PopupMenuPresets::firstFileId)
        return;

    // The checked load: a file removed while the menu was open must not become the current
    // program with none of its settings.
    const auto entry = menuFiles.find (itemId);
    if (entry != menuFiles.end())
        processor->loadPreset (entry->second);
}

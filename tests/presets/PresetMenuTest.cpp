/*
 * Builds the preset popup menu over the fixture's processor and a plain panel, flattens it into
 * indented text lines and compares those with expected outlines. Each outline starts with the two
 * commands and a separator, followed by the preset files and folders. Tests also check the
 * id-to-file table the menu fills while it is built, how each chosen id is handled, and how the
 * menu reacts to case twins, deleted files, link cycles and the folder limit. Stepping outside the
 * menu happens through optionsMenuCallback, which acts on the table from the latest build, so
 * several tests call shown() first.
 */
#include "presets/PresetTestSupport.h"
#include "presets/menu/QelPresetPopupMenu.h"

namespace
{
    // The menu as text: one line per item, "id name" for items, "[name]" for sub-menus with their
    // items indented below, "*" for a tick, "(off)" for a disabled sub-menu, "---" for separators.
    void outline (const juce::PopupMenu& menu, juce::StringArray& lines, const juce::String& indent = {})
    {
        // Recursion walks sub-menus depth-first, adding two spaces of indent per level.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            const juce::String tick = item.isTicked ? "*" : "";
            if (item.isSeparator)
                lines.add (indent + "---");
            else if (item.subMenu != nullptr)
            {
                // A sub-menu counts as off when it is disabled or holds no item that could be
                // chosen, which is how an empty folder shows.
                const auto enabled = item.isEnabled && item.subMenu->containsAnyActiveItems();
                lines.add (indent + tick + "[" + item.text + "]" + (enabled ? "" : "(off)"));
                outline (*item.subMenu, lines, indent + "  ");
            }
            else
                lines.add (indent + tick + juce::String (item.itemID) + " " + item.text);
        }
    }

    class PresetMenu : public PresetFolderFixture
    {
    protected:
        juce::Component panel;
        // The panel is declared before the menu so it exists when the menu is built and outlives
        // it.
        QelPresetPopupMenu menu{&processor, &panel};

        juce::StringArray shown()
        {
            juce::StringArray lines;
            outline (menu.getPopupMenu(), lines);
            return lines;
        }

        // The commands always head the menu, even with no presets, and the separator follows them.
        const juce::StringArray commands{"4 Show Presets Folder...", "7 Show Color Dialog...", "---"};

        juce::StringArray withCommands (juce::StringArray lines) const
        {
            auto all = commands;
            all.addArray (lines);
            return all;
        }
    };
} // namespace

TEST_F (PresetMenu, ListsFilesBeforeFoldersDepthFirstWithIdsFrom100)
{
    for (auto* path : {"B.qelvesk", "A.qelvesk", "QEL/Two.qelvesk", "QEL/One.QELVESK", "Echo 10.qelvesk",
                       "Echo 2.qelvesk", "QEL/Deeper/Three.qelvesk", "Other/Four.qelvesk", "notes.txt"})
        addPreset (path);
    addFolder ("Empty");

    // Files come before folders at each level, in natural order ignoring case, so "Echo 2"
    // precedes "Echo 10"; the extension is dropped whatever its case; ids count up from 100 in the
    // order shown.
    EXPECT_EQ (shown(),
               withCommands ({"100 A", "101 B", "102 Echo 2", "103 Echo 10", "[Empty](off)", "[Other]", "  104 Four",
                              "[QEL]", "  105 One", "  106 Two", "  [Deeper]", "    107 Three"}));
    // The table has one entry per preset item and is looked up by the item's id, so id 107 gives
    // the file three levels down.
    EXPECT_EQ (menu.menuFiles.size(), 8u);
    EXPECT_EQ (relative (menu.menuFiles[107]), "QEL/Deeper/Three.qelvesk");
}

TEST_F (PresetMenu, TicksTheCurrentFileAndTheFoldersOnTheWayToIt)
{
    addPreset ("A.qelvesk");
    const auto three = addPreset ("QEL/Deeper/Three.qelvesk");
    addPreset ("QEL/Two.qelvesk");

    struct Case
    {
        const char* description;
        juce::String current;
        juce::StringArray expected;
    } cases[] = {
        {"no current program ticks nothing", "", {"100 A", "[QEL]", "  101 Two", "  [Deeper]", "    102 Three"}},
        {"the file and every folder to it",
         three.getFullPathName(),
         {"100 A", "*[QEL]", "  101 Two", "  *[Deeper]", "    *102 Three"}},
        {"letter case differs: the file still, its folders not",
         three.getFullPathName().toUpperCase(),
         {"100 A", "[QEL]", "  101 Two", "  [Deeper]", "    *102 Three"}},
    };

    for (const auto& c : cases)
    {
        // Each case rebuilds the menu against a new current program.
        processor.setProgramFullPath (c.current);
        EXPECT_EQ (shown(), withCommands (c.expected)) << c.description;
        // The menu keeps the current path exactly as the processor gave it, including its
        // upper-case spelling.
        EXPECT_EQ (menu.currentPresetPath, c.current) << c.description;
    }
}

TEST_F (PresetMenu, OfPresetsWhoseNamesDifferOnlyInLetterCaseOnlyTheCurrentIsTicked)
{
    addPreset ("A/echo.qelvesk");
    addPreset ("A/ECHO.qelvesk");
    addPreset ("A/fox.qelvesk");
    shown();
    // Which twin takes id 100 depends on the listing, so the last case reads it back rather than
    // assuming it.
    const auto firstTwin = juce::File (menu.menuFiles[100]).getFileNameWithoutExtension();
    ASSERT_TRUE (firstTwin.equalsIgnoreCase ("echo"));

    struct Case
    {
        const char* description;
        juce::String current; // relative to the preset folder
        juce::String ticked;  // the one ticked file item
    } cases[] = {
        {"the lower-case twin", "A/echo.qelvesk", "echo"},
        {"the upper-case twin", "A/ECHO.qelvesk", "ECHO"},
        {"a file without a twin", "A/fox.qelvesk", "fox"},
        {"a spelling of neither twin: the first of them", "A/Echo.qelvesk", firstTwin},
    };

    for (const auto& c : cases)
    {
        processor.setProgramFullPath (root.getChildFile (c.current).getFullPathName());
        juce::StringArray ticked;
        for (const auto& line : shown())
        {
            const auto item = line.trim();
            // A ticked folder line "*[A]" is kept as "[A]".
            if (item.startsWith ("*["))
                ticked.add (item.substring (1));
            else if (item.startsWith ("*"))
                ticked.add (item.fromFirstOccurrenceOf (" ", false, false));
        }
        juce::StringArray expected;
        expected.add ("[A]");
        expected.add (c.ticked);
        EXPECT_EQ (ticked, expected) << c.description;
    }
}

TEST_F (PresetMenu, ChoosingAFileLoadsItAndOtherIdsDoNothing)
{
    addPreset ("A.qelvesk", 0.1f);
    addPreset ("Sub/Deep.qelvesk", 0.9f);
    shown();

    // After A at 100, the file inside Sub is the next item, so it gets id 101.
    menu.optionsMenuCallback (101);
    EXPECT_EQ (currentRelative(), "Sub/Deep.qelvesk");
    EXPECT_EQ (processor.getProgramNameInternal(), "Deep");
    EXPECT_FLOAT_EQ (processor.params->getParameter ("drive")->getValue(), 0.9f);

    // The ids cover dismissal (0), ones below 100, one past the last file, a large id and a
    // negative one; none is a file or a command, so the loaded program stays.
    for (int id : {0, 1, 99, 102, 5000, -3})
    {
        menu.optionsMenuCallback (id);
        EXPECT_EQ (currentRelative(), "Sub/Deep.qelvesk") << id;
    }
}

TEST_F (PresetMenu, AFileDeletedWhileTheMenuWasOpenDoesNotBecomeTheCurrentProgram)
{
    const auto kept = addPreset ("Kept.qelvesk", 0.3f);
    const auto gone = addPreset ("Gone.qelvesk", 0.8f);
    processor.loadPreset (kept.getFullPathName());
    shown();
    ASSERT_TRUE (gone.deleteFile());

    // Loading fails because the file is gone, and the program, its name and its drive value all
    // stay as Kept left them.
    menu.optionsMenuCallback (100); // Gone comes first
    EXPECT_EQ (processor.getProgramFullPath(), kept.getFullPathName());
    EXPECT_EQ (processor.getProgramNameInternal(), "Kept");
    EXPECT_FLOAT_EQ (processor.params->getParameter ("drive")->getValue(), 0.3f);
}

TEST_F (PresetMenu, CommandsOpenThePresetFolderAndShowTheColourDialog)
{
    juce::Array<juce::StringArray> started;
    // Replaces process start-up so the test can see the arguments without opening a window.
    menu.launchProcess = [&] (const juce::StringArray& arguments)
    {
        started.add (arguments);
        return true;
    };
    menu.optionsMenuCallback (QelPresetPopupMenu::showPresetsFolderId);
    juce::StringArray expected;
    expected.add ("xdg-open");
    expected.add (root.getFullPathName());
    ASSERT_EQ (started.size(), 1);
    EXPECT_EQ (started.getFirst(), expected);

    // With no dialog created, this id is ignored.
    menu.optionsMenuCallback (QelPresetPopupMenu::showColourDialogId); // no dialog yet: nothing
    menu.colourDialog = std::make_unique<QelColourDialog> (processor.properties.get(), &panel, nullptr);
    EXPECT_FALSE (menu.colourDialog->isVisible());
    menu.optionsMenuCallback (QelPresetPopupMenu::showColourDialogId);
    EXPECT_TRUE (menu.colourDialog->isVisible());
    EXPECT_EQ (menu.colourDialog->getParentComponent(), &panel);
}

// With no presets, the menu holds the commands and the separator only.
TEST_F (PresetMenu, EmptyPresetFolderGivesTheCommandsOnly) { EXPECT_EQ (shown(), commands); }

TEST_F (PresetMenu, LinkCyclesEndAndEveryFolderIsListedOnce)
{
    addPreset ("A.qelvesk");
    addPreset ("Sub/B.qelvesk");
    addLink ("Sub/Up", root);
    addLink ("Sub/Self", root.getChildFile ("Sub"));
    addLink ("Twin", root.getChildFile ("Sub"));

    // Sub is entered before Twin in sorted order; Twin leads to the same folder and is left out,
    // and the links back up through Up and Self add nothing.
    EXPECT_EQ (shown(), withCommands ({"100 A", "[Sub]", "  101 B"}));
}

TEST_F (PresetMenu, AtMost1001FoldersAreEnteredAndLaterOnesShowEmpty)
{
    // 1002 sub-folders with one file each: with the preset folder, the first 1000 sub-folders
    // make 1001 folders entered; the last two show as empty, disabled sub-menus.
    for (int i = 0; i < 1002; ++i)
        addPreset ("F" + juce::String (i).paddedLeft ('0', 4) + "/P.qelvesk");

    const auto lines = shown();
    // F0000 to F0999 are entered, one file each, giving 1000 files with ids 100 to 1099.
    EXPECT_EQ (menu.menuFiles.size(), 1000u);
    // The third-last line is F0999's file, indented under its folder.
    EXPECT_EQ (lines[lines.size() - 3], "  1099 P");
    EXPECT_EQ (lines[lines.size() - 2], "[F1000](off)");
    EXPECT_EQ (lines[lines.size() - 1], "[F1001](off)");
}

TEST_F (PresetMenu, ShowPresetsFolderHandsTheFolderToTheFileManagerAsOneArgumentWithoutAShell)
{
    // A stand-in file manager, found first on PATH, that records its arguments.
    const auto tools = home.path().getChildFile ("tools");
    ASSERT_TRUE (tools.createDirectory());
    const auto record = tools.getChildFile ("argument.txt");
    const auto opener = tools.getChildFile ("xdg-open");
    // The script writes "argument count|first argument" to a .part file and then renames it, so
    // the file only appears once it is complete.
    opener.replaceWithText ("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" + record.getFullPathName() + ".part\"\nmv \""
                                + record.getFullPathName() + ".part\" \"" + record.getFullPathName() + "\"\n",
                            false, false, "\n");
    ASSERT_TRUE (opener.setExecutePermission (true));
    // PATH is restored after the loop so later tests find the system opener again.
    const auto oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    ::setenv ("PATH", (tools.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    const auto workingFolder = juce::File::getCurrentWorkingDirectory();
    // Any file left by an earlier run is removed so the final check only sees this run.
    workingFolder.getChildFile ("INJECTED").deleteFile(); // left by an earlier failing run
    // Each name holds shell syntax that would create an INJECTED file if the folder path were run
    // through a shell.
    for (const auto* name : {"a $(touch INJECTED) b", "q'uote\"d `touch INJECTED`", "semi;touch INJECTED"})
    {
        const auto folder = home.path().getChildFile (name);
        ASSERT_TRUE (folder.createDirectory());
        processor.properties->setProperty ("specialPresetsDirectory", folder.getFullPathName());
        ASSERT_EQ (juce::File (processor.getDefaultPresetDirectory()), folder);
        record.deleteFile();

        menu.optionsMenuCallback (QelPresetPopupMenu::showPresetsFolderId);
        // The opener runs as its own process, so the test waits for the record to appear.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return record.existsAsFile(); }, 10000)) << name;
        // "1|path" means exactly one argument was passed, matching the folder's full path
        // character for character.
        EXPECT_EQ (record.loadFileAsString(), "1|" + folder.getFullPathName()) << name;
    }
    ::setenv ("PATH", oldPath.toRawUTF8(), 1);

    // The opener's folder, the home folder and the working folder are all checked, since a shell
    // could have run the created command in any of them.
    for (const auto& place : {tools, home.path(), workingFolder})
        EXPECT_FALSE (place.getChildFile ("INJECTED").exists());
}

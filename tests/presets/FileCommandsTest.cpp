/*
 * Tests the preset file commands one rule at a time. These are numbered names for duplicates and
 * deleted files, names cut to fit the 255-byte limit, refusal when no name is free, renames that
 * stay in the folder, tag normalising, writing only edited descriptive fields, and opening a
 * folder without a shell. The file ends with how BrowserScale reads and limits a stored zoom. Most
 * cases build a fresh PresetFolder, so no case sees another's files. Each check also looks at the
 * folder listing or file contents, so a command that reports success but changed the wrong file
 * still fails.
 */
#include "PresetFolderFixture.h"

#include "presets/browser/BrowserScale.h"
#include "presets/commands/PresetFileCommands.h"

using namespace PresetFileCommands;

TEST (PresetFileCommands, DuplicateTakesTheFirstFreeNumberedName)
{
    struct Case
    {
        juce::StringArray existing;
        const char* expected;
    };
    // The first free number wins, not the one after the highest: with only Echo_001 taken, the
    // copy becomes Echo_000.
    const Case cases[] {
        { { "Echo.qelvesk" }, "Echo_000.qelvesk" },
        { { "Echo.qelvesk", "Echo_000.qelvesk" }, "Echo_001.qelvesk" },
        { { "Echo.qelvesk", "Echo_001.qelvesk" }, "Echo_000.qelvesk" },
    };
    for (const auto& c : cases)
    {
        PresetFolder folder;
        for (const auto& name : c.existing)
            folder.write ("User/" + name, { { "author", name } });
        const auto source = folder.root.getChildFile ("User/Echo.qelvesk");
        const auto result = duplicatePreset (source, folder.root);
        ASSERT_TRUE (result.ok) << result.message;
        EXPECT_EQ (result.file.getFileName(), c.expected);
        EXPECT_EQ (result.file.loadFileAsString(), source.loadFileAsString());
        // A duplicate adds exactly one file and leaves the source in place.
        EXPECT_EQ (folder.listing().size(), c.existing.size() + 1);
    }
}

TEST (PresetFileCommands, DeleteKeepsTheFileUnderAFreeDeletedName)
{
    struct Case
    {
        juce::StringArray existing;
        const char* expected;
    };
    // The plain ".deleted" name comes first. After that, the number goes before ".deleted" and
    // after the full old file name.
    const Case cases[] {
        { {}, "Echo.qelvesk.deleted" },
        { { "Echo.qelvesk.deleted" }, "Echo.qelvesk_000.deleted" },
        { { "Echo.qelvesk.deleted", "Echo.qelvesk_000.deleted" }, "Echo.qelvesk_001.deleted" },
    };
    for (const auto& c : cases)
    {
        PresetFolder folder;
        const auto source = folder.write ("User/Echo.qelvesk", { { "author", "me" } });
        const auto text = source.loadFileAsString();
        for (const auto& name : c.existing)
            folder.root.getChildFile ("User/" + name).replaceWithText ("kept");
        const auto result = deletePreset (source, folder.root);
        ASSERT_TRUE (result.ok) << result.message;
        EXPECT_EQ (result.file.getFileName(), c.expected);
        EXPECT_FALSE (source.exists());
        // The deleted file keeps the preset's text, and files already under deleted names are not
        // overwritten.
        EXPECT_EQ (result.file.loadFileAsString(), text);
        for (const auto& name : c.existing)
            EXPECT_EQ (folder.root.getChildFile ("User/" + name).loadFileAsString(), "kept");
    }
}

TEST (PresetFileCommands, NamesThatWouldPassTheFileNameLimitKeepAsMuchOfTheStemAsFits)
{
    // A name of a folder entry takes at most 255 bytes; a three-byte character repeated makes
    // the stem's cut land between characters unless it is made on their boundaries.
    const auto cjk = [] (int count) { return juce::String::repeatedString (juce::String::fromUTF8 ("\xe9\x9f\xb3"), count); };
    // Each repeated character is three bytes: "a" plus 82 of them is 247 bytes, and adding
    // ".qelvesk" makes 255.
    const auto longest = "a" + cjk (82); // 247 bytes: with ".qelvesk" the longest name there is

    struct Case
    {
        const char* description;
        juce::String stem;
        bool deleting;
        juce::StringArray existing;
        juce::String expected;
    };
    // Worked cuts: 240 bytes plus "_000.qelvesk" (12) is 252 and fits. From 247 bytes, one
    // character off still gives 256, so two go, for 253. With ".qelvesk.deleted" (16), 240 becomes
    // 237 (253). The numbered deleted suffix is 20 bytes, so 237 becomes 234 (254).
    const Case cases[] {
        { "a copy whose numbered name fits keeps the whole stem", cjk (80), false, {}, cjk (80) + "_000.qelvesk" },
        { "a copy of the longest name", longest, false, {}, "a" + cjk (80) + "_000.qelvesk" },
        { "a copy with its first number taken", longest, false, { "a" + cjk (80) + "_000.qelvesk" }, "a" + cjk (80) + "_001.qelvesk" },
        { "deleting a 240-byte name", cjk (80), true, {}, cjk (79) + ".qelvesk.deleted" },
        { "deleting the longest name", longest, true, {}, "a" + cjk (79) + ".qelvesk.deleted" },
        { "a deleted name that fits keeps the whole stem", cjk (79), true, {}, cjk (79) + ".qelvesk.deleted" },
        { "only the numbered deleted name needs a shorter stem", cjk (79), true, { cjk (79) + ".qelvesk.deleted" }, cjk (78) + ".qelvesk_000.deleted" },
    };
    for (const auto& c : cases)
    {
        PresetFolder folder;
        // Written under a short name and moved: the file must exist whatever the writer can do.
        const auto source = folder.root.getChildFile ("User/" + c.stem + ".qelvesk");
        // Moving a short file to the long name makes the source exist however the writer handles
        // long names.
        ASSERT_TRUE (folder.write ("User/short.qelvesk", { { "author", "me" } }).moveFileTo (source)) << c.description;
        const auto text = source.loadFileAsString();
        for (const auto& name : c.existing)
        {
            const auto kept = folder.root.getChildFile ("User/kept");
            // Taken names are created the same way, by writing "kept" under a short name and
            // moving it.
            ASSERT_TRUE (kept.replaceWithText ("kept") && kept.moveFileTo (kept.getSiblingFile (name))) << c.description;
        }

        const auto result = c.deleting ? deletePreset (source, folder.root) : duplicatePreset (source, folder.root);
        ASSERT_TRUE (result.ok) << c.description << ": " << result.message;
        EXPECT_EQ (result.file.getFileName(), c.expected) << c.description;
        EXPECT_EQ (result.file.getParentDirectory(), source.getParentDirectory()) << c.description;
        EXPECT_EQ (result.file.loadFileAsString(), text) << c.description;
        // Duplicating leaves the source in place, while deleting moves it away.
        EXPECT_EQ (source.existsAsFile(), ! c.deleting) << c.description;
        for (const auto& name : c.existing)
            EXPECT_EQ (folder.root.getChildFile ("User/" + name).loadFileAsString(), "kept") << c.description;
    }
}

// Fills all thousand numbers, 000 to 999, for both copy and deleted names, plus the plain deleted
// name. Neither command may take a name, and both must report why.
TEST (PresetFileCommands, DuplicateAndDeleteRefuseWhenEveryNumberedNameIsTaken)
{
    PresetFolder folder;
    const auto source = folder.write ("User/Echo.qelvesk");
    folder.root.getChildFile ("User/Echo.qelvesk.deleted").replaceWithText ("old");
    for (int i = 0; i < 1000; ++i)
    {
        // paddedLeft gives three digits, so 7 becomes "007".
        const auto number = juce::String (i).paddedLeft ('0', 3);
        folder.root.getChildFile ("User/Echo_" + number + ".qelvesk").replaceWithText ("copy " + number);
        folder.root.getChildFile ("User/Echo.qelvesk_" + number + ".deleted").replaceWithText ("deleted " + number);
    }
    const auto before = folder.listing();
    const auto sourceText = source.loadFileAsString();

    const auto duplicated = duplicatePreset (source, folder.root);
    EXPECT_FALSE (duplicated.ok);
    EXPECT_TRUE (duplicated.message.isNotEmpty());
    const auto deleted = deletePreset (source, folder.root);
    EXPECT_FALSE (deleted.ok);
    EXPECT_TRUE (deleted.message.isNotEmpty());

    // A refused command leaves the listing and every file's text as they were.
    EXPECT_EQ (folder.listing(), before);
    EXPECT_EQ (source.loadFileAsString(), sourceText);
    EXPECT_EQ (folder.root.getChildFile ("User/Echo_999.qelvesk").loadFileAsString(), "copy 999");
    EXPECT_EQ (folder.root.getChildFile ("User/Echo.qelvesk_999.deleted").loadFileAsString(), "deleted 999");
}

TEST (PresetFileCommands, RenameNeverReplacesAnotherPreset)
{
    PresetFolder folder;
    const auto echo = folder.write ("User/Echo.qelvesk", { { "author", "echo" } });
    const auto pad = folder.write ("User/Pad.qelvesk", { { "author", "pad" } });
    const auto padText = pad.loadFileAsString();

    // Renaming onto an existing preset is refused, names the taken preset in its message and
    // leaves both files intact.
    const auto result = renamePreset (echo, "Pad", folder.root);
    EXPECT_FALSE (result.ok);
    EXPECT_TRUE (result.message.contains ("Pad"));
    EXPECT_TRUE (echo.existsAsFile());
    EXPECT_EQ (pad.loadFileAsString(), padText);

    // Blanks around the typed name are trimmed before it becomes the file name.
    const auto moved = renamePreset (echo, "  Dark Echo  ", folder.root);
    ASSERT_TRUE (moved.ok) << moved.message;
    EXPECT_EQ (moved.file, folder.root.getChildFile ("User/Dark Echo.qelvesk"));
    EXPECT_FALSE (echo.exists());
    EXPECT_EQ (folder.listing(), juce::StringArray ({ "User/Dark Echo.qelvesk", "User/Pad.qelvesk" }));
}

TEST (PresetFileCommands, HostileNamesStayInTheFolderOrAreRefused)
{
    struct Case
    {
        const char* typed;
        const char* expectedStem; // nullptr: refused
    };
    // Path separators, leading dots and control characters are dropped from the typed name. Names
    // left empty, or only dots or "~", are refused. Shell signs are kept, since a name is never
    // passed to a shell.
    const Case cases[] {
        { "../Escaped", "Escaped" },
        { "../../../../tmp/x", "tmpx" },
        { "a/b", "ab" },
        { "a\\b", "ab" },
        { "..", nullptr },
        { ".", nullptr },
        { "   ", nullptr },
        { "", nullptr },
        { ".hidden", "hidden" },
        { "~", nullptr },
        { "~/Home", "Home" },
        { "Line\nBreak\t\x01", "LineBreak" },
        { "/", nullptr },
        { "$(touch x) 'q\"", "$(touch x) 'q\"" },
    };
    for (const auto& c : cases)
    {
        PresetFolder folder;
        const auto echo = folder.write ("User/Echo.qelvesk");
        const auto result = renamePreset (echo, juce::String::fromUTF8 (c.typed), folder.root);
        if (c.expectedStem == nullptr)
        {
            EXPECT_FALSE (result.ok) << c.typed;
            EXPECT_TRUE (echo.existsAsFile()) << c.typed;
            EXPECT_EQ (folder.listing(), juce::StringArray ("User/Echo.qelvesk")) << c.typed;
        }
        else
        {
            ASSERT_TRUE (result.ok) << c.typed << ": " << result.message;
            EXPECT_EQ (result.file.getParentDirectory(), echo.getParentDirectory()) << c.typed;
            EXPECT_EQ (result.file.getFileName(), juce::String::fromUTF8 (c.expectedStem) + ".qelvesk") << c.typed;
            EXPECT_EQ (folder.listing().size(), 1) << c.typed;
        }
        // Nothing appeared beside the preset folder.
        EXPECT_EQ (folder.root.getParentDirectory().getChildFile ("Escaped.qelvesk").exists(), false);
    }

    // The 300 two-byte characters are 600 bytes; the legal name must be cut to at most
    // maximumNameBytes without coming out empty.
    const auto longName = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa4"), 300);
    EXPECT_LE ((int) makeLegalPresetName (longName).getNumBytesAsUTF8(), maximumNameBytes);
    EXPECT_TRUE (makeLegalPresetName (longName).isNotEmpty());
}

TEST (PresetFileCommands, CommandsRefuseFilesOutsideThePresetFolderOrGone)
{
    PresetFolder folder;
    PresetFolder elsewhere;
    const auto outside = elsewhere.write ("Echo.qelvesk");
    const auto gone = folder.root.getChildFile ("User/Gone.qelvesk");
    // A file in another preset folder and a file that does not exist are each refused by all four
    // commands.
    for (const auto& file : { outside, gone })
    {
        EXPECT_FALSE (duplicatePreset (file, folder.root).ok);
        EXPECT_FALSE (deletePreset (file, folder.root).ok);
        EXPECT_FALSE (renamePreset (file, "New", folder.root).ok);
        EXPECT_FALSE (writeDescriptiveAttributes (file, { "a", "", "", "", true }, folder.root).ok);
    }
    // Neither folder gains or loses a file.
    EXPECT_EQ (elsewhere.listing(), juce::StringArray ("Echo.qelvesk"));
    EXPECT_TRUE (folder.listing().isEmpty());
}

TEST (PresetFileCommands, TagsAreNormalised)
{
    // Blanks, commas and semicolons split the text into tags. Tags that differ only in letter case
    // collapse to the first one, and the result is joined by single blanks.
    const std::pair<const char*, const char*> cases[] {
        { "Pad, pad;Dark  dark , Wide", "Pad Dark Wide" },
        { "Lead, lead ; Bright", "Lead Bright" },
        { " ,; ;, ", "" },
        { "", "" },
        { "One", "One" },
        // The first form of a tag stays, in its place; later ones in any case go.
        { "b A a B c", "b A c" },
        { "x,X;y Y,,x", "x y" },
        // Pieces are trimmed before they are compared, and only blanks, commas and semicolons
        // separate: a tab inside a piece stays.
        { "Dark\t,dark", "Dark" },
        { "a \t b", "a b" },
        { "a\tb A\tB", "a\tb" },
        { ";;, a ,;", "a" },
    };
    for (const auto& [typed, expected] : cases)
        EXPECT_EQ (normaliseTags (typed), expected) << typed;
}

TEST (PresetFileCommands, SavingDescriptiveFieldsWritesOnlyTheEditedOnesThroughTheSafeWriter)
{
    PresetFolder folder;
    // The author, description and a non-descriptive attribute are stored, so the test can see
    // which ones a save touches.
    const auto file = folder.write ("User/Echo.qelvesk", { { "author", "Ann" }, { "description", "old" }, { "timeL", "0.5" } });

    DescriptiveFields fields;
    fields.tags = "Pad, pad;Dark";
    fields.tagsChanged = true;
    fields.description = "  two\nlines ";
    fields.descriptionChanged = true;
    // authorChanged stays false, so this author must not be written.
    fields.author = "ignored";
    ASSERT_TRUE (writeDescriptiveAttributes (file, fields, folder.root).ok);

    const auto xml = PresetDocument::readFile (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("author"), "Ann");
    EXPECT_EQ (xml->getStringAttribute ("tags"), "Pad Dark");
    // The description is stored as typed, with leading and trailing blanks and the line break
    // kept.
    EXPECT_EQ (xml->getStringAttribute ("description"), "  two\nlines ");
    EXPECT_EQ (xml->getStringAttribute ("timeL"), "0.5");
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));

    const auto broken = folder.root.getChildFile ("User/Broken.qelvesk");
    broken.replaceWithText ("<QEL-Vesk-X author=\"x");
    // A file that does not parse is refused and left byte for byte as it was.
    const auto result = writeDescriptiveAttributes (broken, fields, folder.root);
    EXPECT_FALSE (result.ok);
    EXPECT_EQ (broken.loadFileAsString(), "<QEL-Vesk-X author=\"x");
}

TEST (PresetFileCommands, OpenFolderPassesThePathAsOneArgumentWithoutAShell)
{
    PresetFolder tools;
    const auto record = tools.root.getChildFile ("argument.txt");
    const auto opener = tools.root.getChildFile ("xdg-open");
    opener.replaceWithText ("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" + record.getFullPathName() + ".part\"\nmv \""
                            + record.getFullPathName() + ".part\" \"" + record.getFullPathName() + "\"\n",
                            false, false, "\n");
    ASSERT_TRUE (opener.setExecutePermission (true));

    const auto oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    ::setenv ("PATH", (tools.root.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    PresetFolder presets;
    // Each hostile name would create INJECTED in the working directory if a shell ran the command.
    juce::File::getCurrentWorkingDirectory().getChildFile ("INJECTED").deleteFile(); // left by an earlier failing run
    const char* hostileNames[] { "a $(touch INJECTED) b", "q'uote\"d `touch INJECTED`", "semi;touch INJECTED" };
    for (const auto* name : hostileNames)
    {
        const auto folder = presets.root.getChildFile (name);
        ASSERT_TRUE (folder.createDirectory());
        record.deleteFile();

        const auto command = openFolderCommand (folder);
        juce::StringArray expected;
        expected.add ("xdg-open");
        expected.add (folder.getFullPathName());
        EXPECT_EQ (command, expected);
        ASSERT_TRUE (launchDetached (command));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return record.existsAsFile(); }));
        // "1|" plus the path means the script got exactly one argument, the whole folder path,
        // special characters and all.
        EXPECT_EQ (record.loadFileAsString(), "1|" + folder.getFullPathName()) << name;
    }
    ::setenv ("PATH", oldPath.toRawUTF8(), 1);

    for (const auto& place : { tools.root, presets.root, juce::File::getCurrentWorkingDirectory() })
        EXPECT_FALSE (place.getChildFile ("INJECTED").exists());
    // A program that cannot be found makes launchDetached report false.
    EXPECT_FALSE (launchDetached ({ "qel-no-such-program-here" }));
}

TEST (BrowserScale, StoredZoomIsReadAndLimited)
{
    // Unreadable, empty and low values give 0.41. "2" is held at 1.5, while "12", "99" and "nan"
    // give 0.75.
    const std::pair<const char*, float> cases[] {
        { "99", 0.75f }, { "", 0.41f }, { "2", 1.5f }, { "0.2", 0.41f }, { "abc", 0.41f }, { "12", 0.75f },
        { "1", 1.0f }, { "-3", 0.41f }, { "nan", 0.75f }, { "0.9", 0.9f },
    };
    for (const auto& [stored, expected] : cases)
        EXPECT_FLOAT_EQ (BrowserScale::fromSetting (stored), expected) << stored;

    // The results show the factors: 0.7875 / 0.75 is 1.05 for zooming in, and 0.7125 / 0.75 is
    // 0.95 for zooming out.
    EXPECT_FLOAT_EQ (BrowserScale::limit (0.75f * BrowserScale::zoomInFactor), 0.7875f);
    EXPECT_FLOAT_EQ (BrowserScale::limit (0.75f * BrowserScale::zoomOutFactor), 0.7125f);
    // 1.575 is held at 1.5, and 0.3895 is raised to 0.41.
    EXPECT_FLOAT_EQ (BrowserScale::limit (1.5f * BrowserScale::zoomInFactor), 1.5f);
    EXPECT_FLOAT_EQ (BrowserScale::limit (0.41f * BrowserScale::zoomOutFactor), 0.41f);
}

/*
 * Tests for the factory preset bank and its installation. The first group checks the embedded bank
 * text itself: its formatting, its shape, and that it equals the committed file. The next groups
 * build QelProperties over bank text inside a TempHome. They check when the bank is installed,
 * what lands on disk, and how an install that was cut short or run by several processes at once is
 * completed without overwriting the user's files. The last group checks how the processor picks a
 * start-up preset named default.qelvesk. Helpers list files and bank paths relative and sorted, so
 * expected and actual lists compare directly.
 */
#include "engine/plugin/PluginProcessor.h"
#include "engine/documents/PresetFolderSearch.h"
#include "engine/documents/QelProperties.h"
#include "presets/PresetFolderWalk.h"
#include "presets/commands/PresetFileCommands.h"
#include "support/FactoryBankText.h"
#include "support/ParameterTable.h"
#include "support/SystemCallFaults.h"
#include "support/TempHome.h"
#include "support/FileSizeLimitedChild.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <functional>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
    // Every install and start-up test looks for presets here, below the temporary home.
    juce::File presetFolderBelow (const TempHome& home)
    {
        return home.path().getChildFile (".wenzorra/QEL-Vesk-X/presets");
    }

    // A settings object built over the given bank text, as the processor builds its own.
    struct BankInstaller
    {
        explicit BankInstaller (juce::String text) : bankText (std::move (text)) {}

        // Each call constructs a new QelProperties, and that construction is where the install
        // runs, so calling build again models a later start on the same home. The length passed is
        // the UTF-8 byte count, not the character count, so text with multi-byte characters is not
        // cut short.
        std::unique_ptr<QelProperties> build() const
        {
            return std::make_unique<QelProperties> ("QEL-Vesk-X", "qelvesk", bankText.toRawUTF8(),
                                                    static_cast<int> (bankText.getNumBytesAsUTF8()));
        }

        // Kept for the installer's whole life because build may be called repeatedly and
        // CutShortInstall parses it again.
        juce::String bankText;
    };

    // Answers null if the text does not parse; callers assert on it or treat it as an empty bank.
    std::unique_ptr<juce::XmlElement> parseBank()
    {
        return juce::parseXML (factoryBankTextForTests());
    }

    // Recursive and files only, hidden files included, so temporaries or an install record left
    // behind show up in comparisons. Names are relative to the folder and sorted case-sensitively.
    // A folder that does not exist gives an empty list.
    juce::StringArray filesBelow (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
            names.add (entry.getFile().getRelativePathFrom (folder));
        names.sort (false);
        return names;
    }

    // Sorted the same way as filesBelow, so after a complete install the two lists compare equal
    // element by element.
    juce::StringArray bankPaths()
    {
        juce::StringArray paths;
        if (auto bank = parseBank())
            for (auto* preset : bank->getChildIterator())
                paths.add (preset->getStringAttribute ("path"));
        paths.sort (false);
        return paths;
    }

    // Built once on first use from ParameterTable::rows, keeping the table's order, which the
    // attribute-order check relies on.
    const juce::StringArray& parameterIdsInLayoutOrder()
    {
        static const auto ids = []
        {
            juce::StringArray result;
            for (const auto& row : ParameterTable::rows)
                result.add (row.id);
            return result;
        }();
        return ids;
    }
}

//==============================================================================
TEST (FactoryBank, TextIsExactlyWhatTheFrameworkWritesForIt)
{
    const auto text = factoryBankTextForTests();
    ASSERT_TRUE (text.isNotEmpty());
    // Parsing and writing back must reproduce the text byte for byte. Installed files are written
    // with the same framework formatting, so they can be compared to each element's toString.
    auto bank = juce::parseXML (text);
    ASSERT_NE (bank, nullptr);
    EXPECT_EQ (bank->toString(), text); // declaration, blank line, wrapping at 60, indents, CR LF

    // Every value is written as the processor writes a float parameter value.
    for (auto* preset : bank->getChildIterator())
    {
        for (int i = 0; i < preset->getNumAttributes(); ++i)
        {
            const auto name = preset->getAttributeName (i);
            if (! parameterIdsInLayoutOrder().contains (name))
                continue;
            // The value is read as a double, narrowed to float and written back through the
            // framework. Any stored value with digits a float cannot keep would come out
            // different. Attributes that are not parameter ids (version, presetName, path) were
            // skipped above.
            juce::XmlElement rewritten ("x");
            rewritten.setAttribute ("v", static_cast<double> (static_cast<float> (preset->getAttributeValue (i).getDoubleValue())));
            EXPECT_EQ (rewritten.getStringAttribute ("v"), preset->getAttributeValue (i)) << preset->getStringAttribute ("path");
        }
    }
}

TEST (FactoryBank, HasTheShippedShapeFoldersAndVersions)
{
    auto bank = parseBank();
    ASSERT_NE (bank, nullptr);
    EXPECT_EQ (bank->getTagName(), "programs");
    EXPECT_EQ (bank->getNumAttributes(), 0);
    // 72 is the sum of the per-folder counts checked at the end: 18 + 16 + 11 + 10 + 9 + 4 + 3 +
    // 1.
    ASSERT_EQ (bank->getNumChildElements(), 72);

    std::map<juce::String, std::map<int, int>> versionsByFolder; // folder -> version -> presets
    std::set<juce::String> paths;
    int version5WithoutLoFi = 0;

    for (auto* preset : bank->getChildIterator())
    {
        const auto path = preset->getStringAttribute ("path");
        SCOPED_TRACE (path);
        EXPECT_EQ (preset->getTagName(), "QEL-Vesk-X");
        EXPECT_EQ (preset->getNumChildElements(), 0);
        // Paths are stored lowercased, so two entries that differ only in letter case fail here.
        // They would collide on a case-insensitive file system.
        EXPECT_TRUE (paths.insert (path.toLowerCase()).second);
        EXPECT_TRUE (path.endsWith (".qelvesk"));
        EXPECT_FALSE (path.startsWith ("/"));
        EXPECT_FALSE (path.contains (".."));

        // The base folder only serves to split off the file name. The presetName must equal it
        // without the extension.
        const auto file = juce::File ("/presets").getChildFile (path);
        EXPECT_EQ (preset->getStringAttribute ("presetName"), file.getFileNameWithoutExtension());
        // Everything before the last slash, so "QEL/Delay/X.qelvesk" gives "QEL/Delay". A path
        // with no slash lands in the "" folder, which holds the single root-level preset.
        const auto folder = path.containsChar ('/') ? path.upToLastOccurrenceOf ("/", false, false) : juce::String();
        const auto version = preset->getIntAttribute ("version");
        ++versionsByFolder[folder][version];

        // Attribute order: version, presetName, the parameters in layout order, path.
        juce::StringArray expectedNames { "version", "presetName" };
        // Lo-fi presence is keyed on loFiBitDepth alone. When it is present both lo-fi ids are
        // expected in order; when it is absent neither may appear.
        const bool hasLoFi = preset->hasAttribute ("loFiBitDepth");
        for (const auto& id : parameterIdsInLayoutOrder())
            if (hasLoFi || (id != "loFiBitDepth" && id != "loFiSampleRate"))
                expectedNames.add (id);
        expectedNames.add ("path");
        juce::StringArray names;
        for (int i = 0; i < preset->getNumAttributes(); ++i)
            names.add (preset->getAttributeName (i));
        EXPECT_EQ (names, expectedNames);

        // Version 4 presets never carry lo-fi parameters. A version 5 preset without them is
        // counted and must occur exactly once.
        if (version == 4)
        {
            EXPECT_FALSE (hasLoFi);
        }
        else if (! hasLoFi)
        {
            ++version5WithoutLoFi;
        }

        for (const auto& id : parameterIdsInLayoutOrder())
        {
            if (! preset->hasAttribute (id))
                continue;
            const auto value = preset->getDoubleAttribute (id);
            EXPECT_GE (value, 0.0) << id;
            EXPECT_LE (value, 1.0) << id;
        }
    }

    // The total over all folders is 72, which matches the element count asserted above.
    const std::map<juce::String, std::map<int, int>> expected {
        { "QEL/Vesk 1", { { 5, 18 } } },
        { "QEL/Delay", { { 5, 16 } } },
        { "QEL/Lo-Fi", { { 4, 1 }, { 5, 10 } } },
        { "QEL/Space FX", { { 5, 10 } } },
        { "QEL/Delay Space", { { 4, 9 } } },
        { "QEL/Modulation", { { 5, 4 } } },
        { "QEL/Filter", { { 5, 3 } } },
        { "", { { 4, 1 } } },
    };
    EXPECT_EQ (versionsByFolder, expected);
    EXPECT_EQ (version5WithoutLoFi, 1);
}

TEST (FactoryBank, EmbeddedBankIsTheCommittedBankFile)
{
    // The bank compiled into the binary must match the file on disk byte for byte, so the two
    // cannot drift apart.
    const auto embedded = getFactoryBankXml();
    ASSERT_TRUE (embedded.isNotEmpty());
    EXPECT_EQ (embedded, committedFactoryBankFile().loadFileAsString());
}

//==============================================================================
namespace
{
    // prepare shapes the preset folder before the install runs. installs says whether
    // presetsFolderEmpty is expected true and the whole bank written.
    struct TriggerRow
    {
        const char* name;
        std::function<void (const juce::File& presetFolder)> prepare;
        bool installs;
    };

    // Only plain files in the folder still count as empty. An empty sub-folder, a hidden one, or a
    // link to a folder each count as a sub-folder and stop the install.
    const TriggerRow triggerRows[] = {
        { "FreshHomeReceivesTheWholeBank", [] (const juce::File&) {}, true },
        { "FolderWithOnlyFilesReceivesTheWholeBank",
          [] (const juce::File& folder)
          {
              folder.createDirectory();
              // A plain file does not count as a sub-folder, even one whose text names a bank
              // preset.
              folder.getChildFile ("favorite.txt").replaceWithText ("QEL/Delay/Dub Siren Echo.qelvesk");
              // A user's top-level preset must survive the install; its content is checked at the
              // end of the test.
              folder.getChildFile ("My Own.qelvesk").replaceWithText ("mine");
          },
          true },
        { "FolderWithOneEmptySubFolderReceivesNothing",
          [] (const juce::File& folder) { folder.getChildFile ("Mine").createDirectory(); }, false },
        { "HiddenSubFolderCounts", [] (const juce::File& folder) { folder.getChildFile (".hidden").createDirectory(); }, false },
        { "LinkToAFolderCounts",
          [] (const juce::File& folder)
          {
              folder.createDirectory();
              const auto elsewhere = folder.getParentDirectory().getChildFile ("elsewhere");
              elsewhere.createDirectory();
              ::symlink (elsewhere.getFullPathName().toRawUTF8(), folder.getChildFile ("linked").getFullPathName().toRawUTF8());
          },
          false },
    };

    // Listed by name: the row's bytes hold pointers, which differ from build to build.
    void PrintTo (const TriggerRow& row, std::ostream* os) { *os << row.name; }

    struct InstallationTrigger : ::testing::TestWithParam<TriggerRow>
    {
    };
}

TEST_P (InstallationTrigger, InstallsOnlyIntoAFolderWithoutSubFolders)
{
    const auto& row = GetParam();
    TempHome home;
    const auto folder = presetFolderBelow (home);
    row.prepare (folder);
    // Snapshot of what prepare left, removed from the later listing so only files the install
    // added remain.
    const auto before = filesBelow (folder);

    BankInstaller installer (factoryBankTextForTests());
    auto properties = installer.build();
    EXPECT_EQ (properties->presetsFolderEmpty, row.installs);

    auto after = filesBelow (folder);
    // Removes every matching entry, leaving just the newly written files.
    for (const auto& name : before)
        after.removeString (name);

    if (row.installs)
    {
        // Exactly the bank's paths: no temporary or install record may remain beside them.
        EXPECT_EQ (after, bankPaths());
    }
    else
    {
        EXPECT_TRUE (after.isEmpty()) << after.joinIntoString (", ");
    }

    if (before.contains ("My Own.qelvesk"))
    {
        EXPECT_EQ (folder.getChildFile ("My Own.qelvesk").loadFileAsString(), "mine");
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, InstallationTrigger, ::testing::ValuesIn (triggerRows),
                          [] (const auto& row) { return std::string (row.param.name); });

TEST (FactoryInstallation, InstalledFilesAreThePresetElementsAsTheFrameworkWritesThem)
{
    TempHome home;
    BankInstaller installer (factoryBankTextForTests());
    auto properties = installer.build();

    auto bank = parseBank();
    ASSERT_NE (bank, nullptr);
    for (auto* preset : bank->getChildIterator())
    {
        const auto file = presetFolderBelow (home).getChildFile (preset->getStringAttribute ("path"));
        // Each file holds the single preset element written as its own document, not a fragment
        // cut out of the bank text.
        EXPECT_EQ (file.loadFileAsString(), preset->toString()) << file.getFullPathName();
    }
}

TEST (FactoryInstallation, RemovedSubFoldersAreRestoredAndAnEditedFileIsLeftAlone)
{
    TempHome home;
    const auto folder = presetFolderBelow (home);
    BankInstaller installer (factoryBankTextForTests());
    installer.build();

    const auto kept = folder.getChildFile ("Default.qelvesk");
    ASSERT_TRUE (kept.existsAsFile());
    ASSERT_TRUE (kept.replaceWithText ("edited by the user"));
    // With QEL gone the folder holds only files again, which the trigger rule treats as empty, so
    // the next build reinstalls.
    ASSERT_TRUE (folder.getChildFile ("QEL").deleteRecursively());

    // Missing presets come back, while the existing Default.qelvesk, edited by the user, is not
    // overwritten.
    installer.build();

    EXPECT_EQ (filesBelow (folder), bankPaths());
    EXPECT_EQ (kept.loadFileAsString(), "edited by the user");
}

TEST (FactoryInstallation, HostileOrOddEntriesNeverWriteOutsideThePresetFolder)
{
    TempHome home;
    const auto folder = presetFolderBelow (home);
    const auto outside = home.path().getChildFile ("outside");
    outside.createDirectory();

    // A hand-built bank whose paths try to leave the preset folder: absolute, parent references, a
    // tilde, plus one ordinary path and one entry with no path.
    juce::XmlElement bank ("programs");
    const auto addEntry = [&bank] (const char* path)
    {
        auto* preset = bank.createNewChildElement ("QEL-Vesk-X");
        preset->setAttribute ("version", "5");
        preset->setAttribute ("presetName", "Hostile");
        if (path != nullptr)
            preset->setAttribute ("path", path);
    };
    addEntry (outside.getChildFile ("absolute.qelvesk").getFullPathName().toRawUTF8());
    addEntry ("../parent.qelvesk");
    addEntry ("QEL/../../../sneaky.qelvesk");
    addEntry ("~/tilde.qelvesk");
    addEntry ("Good/Fine.qelvesk");
    addEntry (nullptr);

    BankInstaller installer (bank.toString());
    installer.build();

    // Only the ordinary path is written, and the path-less entry ends up as a file named "Not
    // Saved". None of the escaping paths produce a file anywhere.
    EXPECT_EQ (filesBelow (folder), juce::StringArray ({ "Good/Fine.qelvesk", "Not Saved" }));
    EXPECT_FALSE (outside.getChildFile ("absolute.qelvesk").exists());
    EXPECT_FALSE (folder.getParentDirectory().getChildFile ("parent.qelvesk").exists());
    EXPECT_FALSE (folder.getParentDirectory().getParentDirectory().getChildFile ("sneaky.qelvesk").exists());
    EXPECT_FALSE (home.path().getChildFile ("tilde.qelvesk").exists());
}

TEST (FactoryInstallation, BankThatIsNotAProgramsDocumentInstallsNothing)
{
    // A wrong root tag, text that is not XML, and an unterminated element; each must install
    // nothing.
    const char* const banks[] = {
        "<?xml version=\"1.0\"?><presets><QEL-Vesk-X path=\"A/a.qelvesk\"/></presets>",
        "this is not xml at all",
        "<programs><QEL-Vesk-X path=\"A/a.qelvesk\"",
        "",
    };
    for (auto* text : banks)
    {
        SCOPED_TRACE (text);
        TempHome home;
        BankInstaller installer (text);
        installer.build();
        EXPECT_TRUE (filesBelow (presetFolderBelow (home)).isEmpty());
    }

    TempHome home;
    // The root tag is matched without regard to case: "PROGRAMS" installs, even for a preset
    // carrying nothing but a path.
    BankInstaller installer ("<PROGRAMS><QEL-Vesk-X path=\"A/a.qelvesk\"/></PROGRAMS>");
    installer.build();
    EXPECT_EQ (filesBelow (presetFolderBelow (home)), juce::StringArray ({ "A/a.qelvesk" }));
}

TEST (FactoryInstallation, ProcessorInstallsTheEmbeddedBankOnFirstStart)
{
    // Guards against the check below passing only because both the bank and the folder listing are
    // empty.
    ASSERT_TRUE (getFactoryBankXml().isNotEmpty());
    TempHome home;
    // Constructing the processor in a fresh home is a first start, which installs the embedded
    // bank.
    QelAudioProcessor processor;
    EXPECT_EQ (filesBelow (presetFolderBelow (home)), bankPaths());
}

//==============================================================================
namespace InterruptedInstall
{
    // The factory bank with the preset at `index` grown by an attribute of `bytes` characters.
    juce::String bankWithALargePresetAt (int index, int bytes)
    {
        // bankWithALargePresetAt (20, 32768) gives preset 20 a padding attribute twice the child's
        // per-file size limit, so only that file overflows.
        auto bank = parseBank();
        bank->getChildElement (index)->setAttribute ("padding", juce::String::repeatedString ("x", bytes));
        return bank->toString();
    }

    // The settings file of a start that has been before, so that a start in a child process writes
    // nothing but presets.
    void writeSettingsFile()
    {
        // Constructed and discarded at once; only what it leaves on disk matters.
        QelProperties ("QEL-Vesk-X", "qelvesk", nullptr, 0);
    }

    // A first start in a child process whose files may grow to at most `limit` bytes; answers
    // the child's wait status.
    int firstStartInChild (const BankInstaller& installer, rlim_t limit, bool killedAtTheLimit)
    {
        // The lambda runs in the child, and its return value is the exit status the parent expects
        // to be 0 when the child is not killed.
        return waitStatusOfChildWithFileSizeLimit (limit, killedAtTheLimit,
                                                   [&]
                                                   {
                                                       auto properties = installer.build();
                                                       return 0;
                                                   });
    }

    // What the browser lists below the preset folder, relative and sorted.
    juce::StringArray listedBelow (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& file : PresetFolderWalk::listPresetFiles (folder, "qelvesk", true))
            names.add (file.getRelativePathFrom (folder));
        names.sort (false);
        return names;
    }

    constexpr int largePresetIndex = 20;
    // RLIMIT_FSIZE limits each file separately, so 16384 bytes lets every ordinary preset through
    // while the padded one cannot be written.
    constexpr rlim_t roomForEveryOtherPreset = 16384;

    struct CutShortRow
    {
        const char* name;
        rlim_t limit;
        bool killed;
    };

    const CutShortRow cutShortRows[] = {
        { "DiskFullsUpPartWay", roomForEveryOtherPreset, false },
        { "KilledAtItsFirstWrite", 0, true },
    };

    void PrintTo (const CutShortRow& row, std::ostream* os) { *os << row.name; }

    struct CutShortInstall : ::testing::Test
    {
        TempHome home;
        // Declared after home, so the folder lies inside the temporary home. SetUp runs once all
        // members exist, so the settings file lands there too.
        juce::File folder = presetFolderBelow (home);
        BankInstaller installer { bankWithALargePresetAt (largePresetIndex, 2 * static_cast<int> (roomForEveryOtherPreset)) };

        // Without the settings file already in place, the limited child could be stopped writing
        // settings instead of presets.
        void SetUp() override { writeSettingsFile(); }

        // The bank's paths in bank order.
        juce::StringArray pathsInBankOrder() const
        {
            // Left in bank order, unlike bankPaths, so largePresetIndex picks out the padded
            // preset.
            juce::StringArray paths;
            const auto bank = juce::parseXML (installer.bankText);
            for (auto* preset : bank->getChildIterator())
                paths.add (preset->getStringAttribute ("path"));
            return paths;
        }
    };

    struct FirstStartCutShort : CutShortInstall, ::testing::WithParamInterface<CutShortRow>
    {
    };
}

using InterruptedInstall::CutShortInstall;
using InterruptedInstall::FirstStartCutShort;

TEST_P (FirstStartCutShort, ListsNoTemporaryAndTheNextStartCompletesTheLibrary)
{
    const auto& row = GetParam();
    const auto status = InterruptedInstall::firstStartInChild (installer, row.limit, row.killed);
    if (row.killed)
    {
        // With a limit of 0, empty files can still be created, but the first byte written raises
        // SIGXFSZ and kills the child.
        ASSERT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGXFSZ) << status;
    }
    else
    {
        ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << status;
    }

    // Only whole presets are listed: none at all when the first write was cut, every one but the
    // large one when the disk filled up.
    auto expected = pathsInBankOrder();
    if (row.killed)
        expected.clear();
    else
        expected.remove (InterruptedInstall::largePresetIndex);
    expected.sort (false);
    EXPECT_EQ (InterruptedInstall::listedBelow (folder), expected);
    if (row.killed)
    {
        // Creating an empty file passes a zero limit, so the record and the first preset's
        // temporary exist with nothing in them.
        EXPECT_EQ (filesBelow (folder).size(), 2) << "the record and the first preset's temporary";
    }

    // A second start in this process, with no file size limit, must finish the install that was
    // cut short.
    installer.build();

    EXPECT_EQ (filesBelow (folder), bankPaths()); // hidden files included: nothing else is left
    EXPECT_EQ (InterruptedInstall::listedBelow (folder), bankPaths());
    const auto bank = juce::parseXML (installer.bankText);
    for (auto* preset : bank->getChildIterator())
    {
        const auto file = folder.getChildFile (preset->getStringAttribute ("path"));
        // Every file is whole. Temporaries from the cut-short start were not kept as presets.
        EXPECT_EQ (file.loadFileAsString(), preset->toString()) << file.getFullPathName();
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, FirstStartCutShort, ::testing::ValuesIn (InterruptedInstall::cutShortRows),
                          [] (const auto& row) { return std::string (row.param.name); });

TEST_F (CutShortInstall, CompletingNeverReplacesAUsersFileAndAfterwardsARemovedPresetStaysRemoved)
{
    // The first start is killed at once, so the record stays and no preset has been written.
    ASSERT_TRUE (WIFSIGNALED (InterruptedInstall::firstStartInChild (installer, 0, true)));

    // Meanwhile the user saved presets of their own under names the install has yet to write.
    const auto mine = folder.getChildFile ("Default.qelvesk");
    const auto alsoMine = folder.getChildFile ("QEL/Delay/Dub Siren Echo.qelvesk");
    ASSERT_TRUE (alsoMine.getParentDirectory().createDirectory());
    ASSERT_TRUE (mine.replaceWithText ("mine"));
    ASSERT_TRUE (alsoMine.replaceWithText ("mine too"));

    // Completing writes only the presets still missing. Files already standing at bank paths are
    // kept even though their content differs.
    installer.build();
    EXPECT_EQ (filesBelow (folder), bankPaths());
    EXPECT_EQ (mine.loadFileAsString(), "mine");
    EXPECT_EQ (alsoMine.loadFileAsString(), "mine too");

    // Once the install is complete, no record remains and the folder has sub-folders, so a later
    // start brings nothing back.
    const auto removed = folder.getChildFile ("QEL/Delay/Clean Quarter Note.qelvesk");
    ASSERT_TRUE (removed.deleteFile());
    ASSERT_TRUE (mine.deleteFile());
    installer.build();
    EXPECT_FALSE (removed.exists());
    EXPECT_FALSE (mine.exists());
}

// The record of an unfinished install is a name in a folder the user may change: whatever stands
// there is never opened, and a folder of that name is only a sub-folder.
TEST (FactoryInstallation, WhateverStandsWhereTheUnfinishedRecordGoesNeverHangsAStart)
{
    struct Case
    {
        const char* description;
        std::function<void (const juce::File& marker)> place;
        bool installs;
    } cases[] = {
        { "a pipe", [] (const juce::File& marker) { ASSERT_EQ (::mkfifo (marker.getFullPathName().toRawUTF8(), 0644), 0); }, true },
        { "a dangling link", [] (const juce::File& marker) { ASSERT_EQ (::symlink ("nowhere", marker.getFullPathName().toRawUTF8()), 0); }, true },
        { "a file with something in it", [] (const juce::File& marker) { ASSERT_TRUE (marker.replaceWithText ("<programs/>")); }, true },
        { "a folder", [] (const juce::File& marker) { ASSERT_TRUE (marker.createDirectory()); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        TempHome home;
        const auto folder = presetFolderBelow (home);
        // The QEL sub-folder makes the preset folder non-empty, so only the record can cause an
        // install.
        ASSERT_TRUE (folder.getChildFile ("QEL").createDirectory());
        const auto marker = QelPropertiesBase::getUnfinishedInstallMarker (folder);
        c.place (marker);

        BankInstaller installer (factoryBankTextForTests());
        installer.build();

        if (c.installs)
        {
            EXPECT_EQ (filesBelow (folder), bankPaths());
            struct stat info {};
            // lstat does not follow links, so a dangling link left in place would still be caught,
            // whereas exists would report it gone.
            EXPECT_NE (::lstat (marker.getFullPathName().toRawUTF8(), &info), 0);
        }
        else
        {
            EXPECT_TRUE (filesBelow (folder).isEmpty());
            EXPECT_TRUE (marker.isDirectory());
        }
    }
}

//==============================================================================
namespace TogetherInstall
{
    // Starts `count` processes on the current HOME at the same moment, each building one settings
    // object over the bank as a plug-in's first instance does; answers how many ended well.
    int startTogether (const BankInstaller& installer, int count)
    {
        // The pipe is a start gate: every child blocks reading it until the parent closes both its
        // ends and each read sees end of file.
        int release[2];
        if (::pipe (release) != 0)
            return 0;

        std::vector<pid_t> children;
        for (int i = 0; i < count; ++i)
        {
            const pid_t child = ::fork();
            // In the child, closing its inherited write end is required, or end of file never
            // comes while the child itself holds a writer. _exit then skips the atexit handlers
            // and stdio buffers copied from the parent.
            if (child == 0)
            {
                ::close (release[1]);
                char byte;
                while (::read (release[0], &byte, 1) < 0 && errno == EINTR) {}
                installer.build();
                ::_exit (0);
            }
            children.push_back (child);
        }

        ::close (release[0]);
        ::close (release[1]); // every child's read ends at once

        int ended = 0;
        for (const auto child : children)
        {
            int status = 0;
            while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}
            // A child that crashed, was killed or exited with a nonzero status does not count.
            ended += WIFEXITED (status) && WEXITSTATUS (status) == 0 ? 1 : 0;
        }
        return ended;
    }
}

// A scanner and a host (or several) starting at the same moment on a fresh HOME: together they
// leave a complete install, so that what the user deletes or renames afterwards stays so.
TEST (FactoryInstallation, StartsAtTheSameMomentCompleteTheInstallAndLaterStartsBringNothingBack)
{
    constexpr int runs = 20;
    constexpr int processes = 4;
    const BankInstaller installer (factoryBankTextForTests());
    const auto everyPreset = bankPaths();
    const juce::String deleted ("QEL/Delay/Clean Quarter Note.qelvesk");
    const juce::String renamed ("QEL/Lo-Fi/Crushed 8-Bit Echo.qelvesk");
    ASSERT_TRUE (everyPreset.contains (deleted) && everyPreset.contains (renamed));

    int unfinished = 0;
    for (int run = 0; run < runs; ++run)
    {
        SCOPED_TRACE ("run " + std::to_string (run));
        TempHome home;
        const auto folder = presetFolderBelow (home);

        // Four processes on the same fresh home must all end well and together leave a complete
        // install.
        ASSERT_EQ (TogetherInstall::startTogether (installer, processes), processes);
        // Counted over all runs as well as checked each run, so the final message reports how many
        // runs failed.
        const auto markerLeft = QelPropertiesBase::getUnfinishedInstallMarker (folder).exists();
        unfinished += markerLeft ? 1 : 0;
        EXPECT_FALSE (markerLeft);
        EXPECT_EQ (filesBelow (folder), everyPreset); // hidden files included: no temporary either

        // Deleting through the commands leaves the file renamed with ".deleted" added, which is
        // checked below.
        ASSERT_TRUE (PresetFileCommands::deletePreset (folder.getChildFile (deleted), folder).ok);
        ASSERT_TRUE (PresetFileCommands::renamePreset (folder.getChildFile (renamed), "Mine Now", folder).ok);
        // A second simultaneous start must not restore the deleted or renamed preset.
        ASSERT_EQ (TogetherInstall::startTogether (installer, processes), processes);

        EXPECT_FALSE (folder.getChildFile (deleted).exists());
        EXPECT_TRUE (folder.getChildFile (deleted + ".deleted").existsAsFile());
        EXPECT_FALSE (folder.getChildFile (renamed).exists());
        EXPECT_TRUE (folder.getChildFile ("QEL/Lo-Fi/Mine Now.qelvesk").existsAsFile());
    }
    EXPECT_EQ (unfinished, 0) << "runs that left the install marked unfinished";
}

// Deterministic halves of that race: another installer making a folder between this one's look
// and its mkdir, and another installer still writing its temporaries beside presets yet missing.
TEST (FactoryInstallation, AFolderAnotherInstanceMakesMeanwhileIsNoFailure)
{
    TempHome home;
    const auto folder = presetFolderBelow (home);

    SystemCallFaults::Plan plan;
    // Just before the installer's own mkdir, the folder is made through the real calls, so the
    // installer finds it already existing.
    plan.beforeMakeFolder = [] (const char* path) { CheckedFileWriter::realSystemCalls().mkdir (path, 0777); };
    {
        // The faults are active only inside this block.
        const SystemCallFaults otherInstaller (plan);
        BankInstaller (factoryBankTextForTests()).build();
    }

    EXPECT_EQ (filesBelow (folder), bankPaths()); // the record of an unfinished install is gone
}

TEST (FactoryInstallation, TemporariesAreRemovedOnlyOnceNoOtherInstallerCanBeWritingThem)
{
    TempHome home;
    const auto folder = presetFolderBelow (home);
    const BankInstaller installer (factoryBankTextForTests());

    // Another installer at work: the record is there, a first folder too, and a temporary beside
    // a preset it is about to bring in.
    const auto marker = QelPropertiesBase::getUnfinishedInstallMarker (folder);
    const auto target = folder.getChildFile ("QEL/Delay/Clean Quarter Note.qelvesk");
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    ASSERT_TRUE (marker.create());
    const auto temporary = CheckedFileWriter::temporaryFileFor (target);
    ASSERT_TRUE (temporary.replaceWithText ("being written"));
    {
        // Holding the folder's lock stands in for another installer still at work, so this start
        // must leave its temporary and the record alone.
        const auto lock = FileLock::onFolder (folder);
        const FileLock::ScopedHold otherInstaller (lock);
        ASSERT_TRUE (otherInstaller.isLocked());

        installer.build();
        EXPECT_EQ (temporary.loadFileAsString(), "being written");
        EXPECT_TRUE (marker.existsAsFile());
    }

    // That installer was killed: its temporary is left over, and the next start clears it away.
    installer.build();
    // With the lock released, the leftover temporary is removed and the install completes.
    EXPECT_EQ (filesBelow (folder), bankPaths());
}

//==============================================================================
namespace
{
    struct StartupPreset : ::testing::Test
    {
        TempHome home;
        juce::File folder = presetFolderBelow (home);

        // A sub-folder means the processor installs nothing, so only the files each test writes
        // can be found.
        void SetUp() override { folder.getChildFile ("Mine").createDirectory(); }

        // A minimal preset with no parameter attributes; the parent folder is made first so
        // writeTo can create the file.
        static juce::File writePreset (const juce::File& file)
        {
            file.getParentDirectory().createDirectory();
            juce::XmlElement preset ("QEL-Vesk-X");
            preset.setAttribute ("version", "5");
            preset.setAttribute ("presetName", "whatever");
            preset.writeTo (file);
            return file;
        }

        void link (const juce::File& target, const juce::File& linkFile)
        {
            linkFile.getParentDirectory().createDirectory();
            ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), linkFile.getFullPathName().toRawUTF8()), 0);
        }
    };
}

// The search descends into sub-folders. The program name is the file name without its extension.
TEST_F (StartupPreset, DefaultPresetInASubFolderBecomesTheFirstProgram)
{
    const auto file = writePreset (folder.getChildFile ("Mine/Deeper/default.qelvesk"));
    QelAudioProcessor processor;
    EXPECT_EQ (processor.getProgramFullPath(), file.getFullPathName());
    EXPECT_EQ (processor.getProgramNameInternal(), "default");
}

// The start-up preset sets the program, but the instance is as new: a host that restores its
// project right after creating it must not be told that its project changed.
TEST_F (StartupPreset, DoesNotTellTheHostThatItsProjectChanged)
{
    writePreset (folder.getChildFile ("Mine/default.qelvesk"));
    QelAudioProcessor processor;
    ASSERT_EQ (processor.getProgramNameInternal(), "default");

    struct Watcher final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            // Only notices of non-parameter state changes are counted; parameter changes are
            // ignored.
            notices += details.nonParameterStateChanged ? 1 : 0;
        }
        int notices = 0;
    } watcher;
    processor.addListener (&watcher);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100); // five ticks of the 20 ms timer
    processor.removeListener (&watcher);
    EXPECT_EQ (watcher.notices, 0);
}

TEST_F (StartupPreset, CapitalisedNameAndAFolderOfThatNameAreIgnored)
{
    writePreset (folder.getChildFile ("Default.qelvesk"));
    writePreset (folder.getChildFile ("Mine/DEFAULT.qelvesk"));
    // A folder named default.qelvesk is not taken as the preset, and the file inside it has
    // another name.
    folder.getChildFile ("Mine/default.qelvesk").createDirectory();
    writePreset (folder.getChildFile ("Mine/default.qelvesk/inside.qelvesk"));

    QelAudioProcessor processor;
    EXPECT_EQ (processor.getProgramFullPath(), "");
    // When no start-up preset is found, the path stays empty and the program is named "Default".
    EXPECT_EQ (processor.getProgramNameInternal(), "Default");
}

TEST_F (StartupPreset, SearchFollowsLinksToFoldersElsewhere)
{
    const auto elsewhere = home.path().getChildFile ("elsewhere");
    const auto file = writePreset (elsewhere.getChildFile ("default.qelvesk"));
    link (elsewhere, folder.getChildFile ("Mine/linked"));

    // The search follows the link out of the preset folder to the file at "elsewhere".
    EXPECT_EQ (findFirstFileNamed (folder, "default.qelvesk").getFileName(), "default.qelvesk");
    QelAudioProcessor processor;
    EXPECT_EQ (processor.getProgramNameInternal(), "default");
}

TEST_F (StartupPreset, LinkCyclesEndTheSearch)
{
    // Two links back to the top in every folder would make a naive walk branch forever.
    link (folder, folder.getChildFile ("Mine/up"));
    link (folder, folder.getChildFile ("Mine/up again"));
    link (folder.getChildFile ("B"), folder.getChildFile ("A"));
    link (folder.getChildFile ("A"), folder.getChildFile ("B"));
    link (folder.getChildFile ("Mine"), folder.getChildFile ("Mine/self"));

    // No file is found, and the search ends; it does not run forever.
    EXPECT_EQ (findFirstFileNamed (folder, "default.qelvesk"), juce::File());
    {
        QelAudioProcessor processor;
        EXPECT_EQ (processor.getProgramNameInternal(), "Default");
    }

    const auto file = writePreset (folder.getChildFile ("Mine/Last/default.qelvesk"));
    // The match may be reached through a link, so only its name and content are compared, not its
    // path.
    const auto found = findFirstFileNamed (folder, "default.qelvesk");
    EXPECT_EQ (found.getFileName(), "default.qelvesk");
    EXPECT_TRUE (found.existsAsFile());
    EXPECT_TRUE (found.hasIdenticalContentTo (file));
}

// A link to a large tree (the home folder, "/") must not make every new instance, a host's scan
// included, walk all of it: the search enters no more folders than the preset browser's walks.
TEST_F (StartupPreset, ALinkToALargeTreeIsSearchedNoFurtherThanTheBrowsersWalks)
{
    const auto elsewhere = home.path().getChildFile ("elsewhere");
    link (elsewhere, folder.getChildFile ("Mine/linked"));

    // Entered before the chain: the preset folder, "Mine" and the linked folder.
    for (const auto depth : { maximumPresetFolders - 3, maximumPresetFolders - 2 })
    {
        SCOPED_TRACE (depth);
        // Clearing the previous pass's chain keeps its shallower preset from being found in the
        // deeper pass.
        elsewhere.deleteRecursively();
        auto bottom = elsewhere;
        for (int i = 0; i < depth; ++i)
            bottom = bottom.getChildFile ("d");
        writePreset (bottom.getChildFile ("default.qelvesk"));

        // Folders entered are 3 + depth: with depth = maximumPresetFolders - 3 the total is
        // exactly the limit and the preset is found; one folder deeper, it is not.
        const auto withinReach = depth <= maximumPresetFolders - 3;
        QelAudioProcessor processor;
        EXPECT_EQ (processor.getProgramNameInternal(), withinReach ? "default" : "Default");
    }
}

/*
 * Tests for the settings object and its static helpers. Each test gets a fresh home through
 * TempHome, builds one or more settings objects over the file below it, then checks the file's
 * bytes or reads them back through a separate juce::PropertiesFile. The tests cover writes at
 * first start, repair of the presets setting, immediate and merging writes between instances, and
 * the file lock within one process and against another process. They also cover limits on the
 * scale, the choice of presets folder, and numbered unique file names.
 */
#include "engine/documents/QelProperties.h"
#include "engine/plugin/PluginProcessor.h"
#include "support/RunUnprivileged.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    // The same name appears in the hard-coded paths below, so a change here must be made there
    // too.
    const char* const appName = "QEL-Vesk-X";

    // The location is written out rather than asked of the settings object, so a test fails if the
    // file ever moves.
    juce::File settingsFile (const TempHome& home)
    {
        return home.path().getChildFile (".wenzorra/QEL-Vesk-X.xml");
    }

    juce::File settingsPresetFolder (const TempHome& home)
    {
        return home.path().getChildFile (".wenzorra/QEL-Vesk-X/presets");
    }

    // Each call builds a separate object over the same file, as a second plug-in instance would;
    // the last two arguments are passed empty.
    std::unique_ptr<QelProperties> makeProperties()
    {
        return std::make_unique<QelProperties> (appName, "qelvesk", nullptr, 0);
    }

    // Writes a file with a single entry, the way an earlier start would have left it. The folder
    // is created first because the temporary home starts empty. A failing ASSERT here returns only
    // from this helper, not from the calling test.
    void writeSettings (const TempHome& home, const juce::String& key, const juce::String& value)
    {
        juce::XmlElement doc ("PROPERTIES");
        auto* entry = doc.createNewChildElement ("VALUE");
        entry->setAttribute ("name", key);
        entry->setAttribute ("val", value);
        settingsFile (home).getParentDirectory().createDirectory();
        ASSERT_TRUE (doc.writeTo (settingsFile (home)));
    }

    // What another instance would read from the file right now.
    juce::String readSettingFromDisk (const TempHome& home, const juce::String& key)
    {
        // A new PropertiesFile reads the file as it is now, so it sees only saved values, never
        // the settings object's memory. Keys are matched ignoring case, as the settings object
        // does, and "<absent>" tells a missing key apart from an empty one.
        juce::PropertiesFile::Options options;
        options.ignoreCaseOfKeyNames = true;
        juce::PropertiesFile file (settingsFile (home), options);
        return file.getValue (key, "<absent>");
    }
}

// The bytes are compared exactly, including CRLF line ends, so any other key written at first
// start or any change of format fails here.
TEST (SettingsFile, FirstStartWritesOnlyThePresetsDirectoryHintAtOnce)
{
    TempHome home;
    auto properties = makeProperties();

    EXPECT_EQ (settingsFile (home).loadFileAsString(),
               juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n"
                             "  <VALUE name=\"specialPresetsDirectory\" val=\"enter presets directory path here (needs write permissions)!\"/>\r\n"
                             "</PROPERTIES>\r\n"));
}

// Absolute and tilde paths are kept, while a relative or empty value is replaced by the hint text.
// Each row gets its own home so that one repair cannot leak into the next row.
TEST (SettingsFile, PresetsDirectorySettingIsRepairedOnlyWhenItIsNotAnAbsolutePath)
{
    struct Row
    {
        const char* stored;
        const char* afterConstruction;
    };
    const Row rows[] = {
        { "/some/where", "/some/where" },
        { "~/MyPresets", "~/MyPresets" },
        { "MyPresets", "enter presets directory path here (needs write permissions)!" },
        { "", "enter presets directory path here (needs write permissions)!" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.stored);
        TempHome home;
        writeSettings (home, "specialPresetsDirectory", row.stored);
        auto properties = makeProperties();
        EXPECT_EQ (readSettingFromDisk (home, "specialPresetsDirectory"), row.afterConstruction);
    }
}

// Each value is read back through a separate reader right after the setter, so nothing may wait
// for a timer or a later save; the float 2 is stored as "2.0".
TEST (SettingsFile, EveryChangeIsOnDiskBeforeTheCallReturns)
{
    TempHome home;
    auto properties = makeProperties();

    properties->setProperty ("Colors", "ff102030 ff405060");
    EXPECT_EQ (readSettingFromDisk (home, "Colors"), "ff102030 ff405060");

    properties->setScale (2.0f);
    EXPECT_EQ (readSettingFromDisk (home, "scale"), "2.0");
}

// The file is written by our own writer, in the framework's form byte for byte, so that files
// written before and after read alike: values that are XML elements stored as children, the
// others as "val".
TEST (SettingsFile, IsWrittenInTheFrameworksOwnForm)
{
    TempHome home;
    auto properties = makeProperties();
    properties->setProperty ("Colors", "ff102030 ff405060");
    properties->setScale (2.0f);
    properties->setProperty ("Element", "<a x=\"1\"><b/></a>");
    properties->setProperty ("Text", "a < b & \"c\"\r\nnext line");

    // Our file is loaded through the framework and copied into a fresh framework file, which the
    // framework saves in its own form. The two files are then compared byte for byte.
    juce::PropertiesFile::Options options;
    options.ignoreCaseOfKeyNames = true;
    juce::PropertiesFile ours (settingsFile (home), options);
    const auto frameworksFile = home.path().getChildFile ("framework.xml");
    juce::PropertiesFile framework (frameworksFile, options);
    framework.addAllPropertiesFrom (ours);
    ASSERT_TRUE (framework.saveIfNeeded());

    EXPECT_EQ (settingsFile (home).loadFileAsString(), frameworksFile.loadFileAsString());
    // The element value must be stored as a child element, not as escaped text inside "val".
    EXPECT_TRUE (settingsFile (home).loadFileAsString().contains ("<a x=\"1\">"));
    // Characters that XML escapes, plus a CRLF, must survive the round trip unchanged.
    EXPECT_EQ (ours.getValue ("Text"), "a < b & \"c\"\r\nnext line");
}

// Two plug-in instances in one host each hold a copy of the file. One writing a value must not
// undo what the other wrote after the first copy was read.
TEST (SettingsFile, ChangesOfOneInstanceSurviveTheOtherInstancesNextWrite)
{
    // Both objects read the file before either writes. The expected results show that each write
    // merges with what is on disk: all three keys survive, the last scale wins, and the second
    // object sees the first object's Colors.
    TempHome home;
    auto first = makeProperties();
    auto second = makeProperties();

    first->setProperty ("Colors", "ff102030 ff405060");
    second->setScale (2.0f);
    second->setProperty ("BrowserScale", "0.9");
    first->setScale (1.5f);

    EXPECT_EQ (readSettingFromDisk (home, "Colors"), "ff102030 ff405060");
    EXPECT_EQ (readSettingFromDisk (home, "BrowserScale"), "0.9");
    EXPECT_EQ (readSettingFromDisk (home, "scale"), "1.5");
    EXPECT_EQ (second->getProperty ("Colors", "none"), "ff102030 ff405060");
}

// The VST3, CLAP and VST2 modules in one host process each have a lock of their own on the one
// settings file. Each must keep the others out, in the same process, even after some other code
// in the process opened and closed the lock file meanwhile.
TEST (SettingsFileLock, TwoLocksOnOneFileInOneProcessExcludeEachOther)
{
    TempHome home;
    const auto lockFile = FileLock::besideFile (settingsFile (home));
    ASSERT_TRUE (lockFile.getParentDirectory().createDirectory()); // the holder's to make, not the lock's
    const FileLock first (lockFile), second (lockFile);

    // Held through a unique_ptr so the test can release it partway through with reset.
    auto held = std::make_unique<FileLock::ScopedHold> (first);
    ASSERT_TRUE (held->isLocked());
    EXPECT_TRUE (lockFile.existsAsFile());
    EXPECT_EQ (lockFile.getParentDirectory(), settingsFile (home).getParentDirectory());

    std::atomic<bool> secondHolds { false };
    std::thread other ([&]
    {
        const FileLock::ScopedHold hold (second);
        secondHolds = hold.isLocked();
    });

    // Gives the thread time to take the lock wrongly. A timing check like this can catch a shared
    // lock but cannot prove exclusion.
    juce::Thread::sleep (150);
    EXPECT_FALSE (secondHolds.load()) << "the second lock was taken while the first was held";

    // POSIX record locks taken with fcntl are dropped when the process closes any descriptor of
    // the file, and they do not exclude each other inside one process. This step catches a lock
    // built on them.
    lockFile.loadFileAsString(); // opens and closes the lock file in this process
    juce::Thread::sleep (150);
    EXPECT_FALSE (secondHolds.load()) << "closing another descriptor of the file released the lock";

    // Ending the first hold must let the thread's hold succeed; join before reading its result.
    held.reset();
    other.join();
    EXPECT_TRUE (secondHolds.load());
}

namespace
{
    // Another program that holds a lock file (a host stopped in a debugger, or hung): a child
    // process that takes the lock and keeps it until letGo, or for half a minute at most.
    class LockHeldElsewhere
    {
    public:
        // Forks a child that opens the file, takes an exclusive flock, and reports one byte on the
        // ready pipe. The child then waits on the release pipe.
        explicit LockHeldElsewhere (const juce::File& lockFile)
        {
            const auto path = lockFile.getFullPathName().toStdString();
            // Nothing is ever written to the release pipe; the parent closing its write end gives
            // the child end of file.
            int ready[2];
            if (::pipe (ready) != 0 || ::pipe (release) != 0)
                return;

            // If fork fails, child stays negative and holding stays false, so the test stops at
            // its ASSERT.
            child = ::fork();
            if (child == 0)
            {
                ::close (ready[0]);
                ::close (release[1]);
                const int descriptor = ::open (path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
                const char holds = descriptor >= 0 && ::flock (descriptor, LOCK_EX) == 0 ? 1 : 0;
                [[maybe_unused]] const auto written = ::write (ready[1], &holds, 1);
                // poll wakes when the parent closes the write end, or after 30000 ms, so a test
                // that dies cannot leave the child waiting for ever.
                pollfd released { release[0], POLLIN, 0 };
                ::poll (&released, 1, 30000);
                ::_exit (0);
            }

            ::close (ready[1]);
            ::close (release[0]);
            char holds = 0;
            // Retried only when a signal interrupts the read; end of file or an error leaves holds
            // at 0.
            while (::read (ready[0], &holds, 1) < 0 && errno == EINTR) {}
            ::close (ready[0]);
            holding = child > 0 && holds == 1;
        }

        ~LockHeldElsewhere() { letGo(); }

        // Closing the release end wakes the child. waitpid then reaps it, so the lock is gone when
        // this returns, because the child's exit closes its descriptor. Setting child to -1 makes
        // the destructor's second call do nothing.
        void letGo()
        {
            if (child <= 0)
                return;
            ::close (release[1]);
            int status = 0;
            while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}
            child = -1;
        }

        bool holding = false;

    private:
        pid_t child = -1;
        int release[2] { -1, -1 };
    };

    // A missing file reads as "<absent>", so "no file before and after" compares as equal.
    juce::String fileTextOrAbsent (const juce::File& file)
    {
        return file.existsAsFile() ? file.loadFileAsString() : juce::String ("<absent>");
    }
}

// The load must not wait as long as the other program holds the lock: the host's message thread
// would freeze with it. The values of the file are still read, and nothing is written until the
// lock is free again; what was changed meanwhile is written then.
TEST (SettingsFileLock, HeldByAnotherProgramAProcessorStartsWithTheFilesValuesAndWritesNothingUntilItIsFree)
{
    // Runs once with no file (a first start) and once with a file left by an earlier start.
    for (const auto fileExists : { false, true })
    {
        SCOPED_TRACE (fileExists ? "a settings file from an earlier start" : "a first start");
        TempHome home;
        if (fileExists)
            writeSettings (home, "Colors", "ff102030 ff405060");
        // The folder must exist before the child process can create the lock file in it.
        ASSERT_TRUE (settingsFile (home).getParentDirectory().createDirectory());
        const auto before = fileTextOrAbsent (settingsFile (home));

        LockHeldElsewhere otherProgram (FileLock::besideFile (settingsFile (home)));
        ASSERT_TRUE (otherProgram.holding);

        // Construction must return even though the lock is held. The file must stay as it was: on
        // a first start not even the hint entry is written.
        QelAudioProcessor processor;
        EXPECT_EQ (fileTextOrAbsent (settingsFile (home)), before);
        EXPECT_EQ (processor.properties->getProperty ("Colors", "none"), fileExists ? "ff102030 ff405060" : "none");

        // The change is kept in memory and readable at once, but the file is not touched.
        processor.properties->setProperty ("BrowserScale", "0.9");
        EXPECT_EQ (fileTextOrAbsent (settingsFile (home)), before);
        EXPECT_EQ (processor.properties->getProperty ("BrowserScale", "99"), "0.9");

        // After the other program lets go, the next write stores both the pending BrowserScale and
        // the new scale. Colors exists only if the file already held it.
        otherProgram.letGo();
        processor.properties->setScale (1.5f);
        EXPECT_EQ (readSettingFromDisk (home, "scale"), "1.5");
        EXPECT_EQ (readSettingFromDisk (home, "BrowserScale"), "0.9");
        EXPECT_EQ (readSettingFromDisk (home, "Colors"), fileExists ? "ff102030 ff405060" : "<absent>");
    }
}

TEST (SettingsFile, KeyNamesAreMatchedIgnoringCase)
{
    TempHome home;
    // Stored as "Scale"; any casing finds it, and getScale reads the same entry.
    writeSettings (home, "Scale", "2.5");
    auto properties = makeProperties();

    EXPECT_EQ (properties->getProperty ("scale", "none"), "2.5");
    EXPECT_EQ (properties->getProperty ("SCALE", "none"), "2.5");
    EXPECT_FLOAT_EQ (properties->getScale(), 2.5f);
    EXPECT_EQ (properties->getProperty ("BrowserScale", "99"), "99");
}

// The stored scale is kept within 0.1 to 6, and infinities go to the nearer limit. One object is
// reused, so each row overwrites the previous row's value.
TEST (SettingsScale, SetScaleStoresTheNearestLimit)
{
    struct Row
    {
        float requested;
        float stored;
    };
    const Row rows[] = {
        { 10.0f, 6.0f },
        { 0.01f, 0.1f },
        { 1.5f, 1.5f },
        { std::numeric_limits<float>::infinity(), 6.0f },
        { -std::numeric_limits<float>::infinity(), 0.1f },
    };

    TempHome home;
    auto properties = makeProperties();
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.requested);
        properties->setScale (row.requested);
        EXPECT_EQ (static_cast<float> (readSettingFromDisk (home, "scale").getDoubleValue()), row.stored);
    }
}

// NaN leaves the earlier 2.0 in place instead of storing anything.
TEST (SettingsScale, SetScaleIgnoresNotANumber)
{
    TempHome home;
    auto properties = makeProperties();
    properties->setScale (2.0f);
    properties->setScale (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (readSettingFromDisk (home, "scale"), "2.0");
}

TEST (SettingsScale, StoredScaleThatIsNotFiniteCountsAsAbsent)
{
    struct Row
    {
        const char* stored;
        float read;
    };
    // Text that gives no finite number, including "1e400", which overflows to infinity, reads as
    // the default 1.0. Finite values are clamped: "10" reads 6, and "abc" parses to 0 through
    // juce's getDoubleValue and then clamps to 0.1.
    const Row rows[] = {
        { "nan", 1.0f }, { "NaN", 1.0f }, { "inf", 1.0f }, { "-inf", 1.0f }, { "1e400", 1.0f },
        { "10", 6.0f },  { "0.01", 0.1f }, { "abc", 0.1f }, { "3", 3.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.stored);
        TempHome home;
        writeSettings (home, "scale", row.stored);
        auto properties = makeProperties();
        const auto scale = properties->getScale();
        EXPECT_TRUE (std::isfinite (scale));
        EXPECT_FLOAT_EQ (scale, row.read);
    }
}

TEST (SettingsScale, MissingScaleReadsAsTheDefault)
{
    TempHome home;
    auto properties = makeProperties();
    // With no stored scale, getScale returns 1.
    EXPECT_FLOAT_EQ (properties->getScale(), 1.0f);
}

//==============================================================================
namespace
{
    enum class Special
    {
        none,
        hint,
        relative,
        missing,
        writableTilde,
        writableAbsolute,
        readOnly
    };

    enum class Expected
    {
        portable,
        special,
        settingsFolder
    };

    struct FolderRuleRow
    {
        const char* name;
        bool portableExists;
        Special special;
        Expected expected;
    };

    // Order of precedence: the portable folder beside the plug-ins, then the user folder from the
    // setting, then the folder below the settings folder.
    const FolderRuleRow folderRuleRows[] = {
        { "PortableFolderWinsOverAValidUserFolder", true, Special::writableAbsolute, Expected::portable },
        { "PortableFolderWinsWithoutAnySetting", true, Special::none, Expected::portable },
        { "UserFolderWithTildeIsExpanded", false, Special::writableTilde, Expected::special },
        { "AbsoluteUserFolder", false, Special::writableAbsolute, Expected::special },
        { "HintTextFallsBackToTheSettingsFolder", false, Special::hint, Expected::settingsFolder },
        { "RelativePathFallsBackToTheSettingsFolder", false, Special::relative, Expected::settingsFolder },
        { "MissingFolderFallsBackToTheSettingsFolder", false, Special::missing, Expected::settingsFolder },
        { "ReadOnlyUserFolderFallsBackToTheSettingsFolder", false, Special::readOnly, Expected::settingsFolder },
        { "NoSettingUsesTheSettingsFolder", false, Special::none, Expected::settingsFolder },
    };

    // Listed by name: the row's bytes hold pointers, which differ from build to build.
    void PrintTo (const FolderRuleRow& row, std::ostream* os) { *os << row.name; }

    // An empty fixture, needed only for parameterised tests.
    struct PresetFolderRule : ::testing::TestWithParam<FolderRuleRow>
    {
    };
}

TEST_P (PresetFolderRule, ChoosesTheFirstFolderThatApplies)
{
    const auto& row = GetParam();
    TempHome home;
    // The portable folder is appName/presets below this folder.
    const auto library = home.path().getChildFile ("plugins");
    const auto settingsFolder = home.path().getChildFile (".wenzorra");
    library.createDirectory();

    const auto portable = library.getChildFile ("QEL-Vesk-X/presets");
    if (row.portableExists)
    {
        portable.createDirectory();
        ::chmod (portable.getFullPathName().toRawUTF8(), 0555); // not writable: still wins
    }

    const auto userFolder = home.path().getChildFile ("MyPresets");
    juce::String special;
    switch (row.special)
    {
        case Special::none: break;
        case Special::hint: special = "enter presets directory path here (needs write permissions)!"; break;
        // The folder exists under home, but a relative setting must still be rejected.
        case Special::relative: special = "MyPresets"; userFolder.createDirectory(); break;
        // An absolute path whose folder is never created.
        case Special::missing: special = userFolder.getFullPathName(); break;
        case Special::writableTilde: special = "~/MyPresets"; userFolder.createDirectory(); break;
        case Special::writableAbsolute: special = userFolder.getFullPathName(); userFolder.createDirectory(); break;
        case Special::readOnly:
            special = userFolder.getFullPathName();
            userFolder.createDirectory();
            ::chmod (userFolder.getFullPathName().toRawUTF8(), 0555);
            break;
    }

    juce::String chosen;
    // Captures by reference so the same call can run under another user through runUnprivileged.
    const auto choose = [&] { chosen = QelPropertiesBase::findPresetDirectory (library, appName, special, settingsFolder); };
    if (row.special == Special::readOnly)
    {
        settingsFolder.getChildFile ("QEL-Vesk-X/presets").createDirectory(); // the unprivileged user may not create it
        // Root ignores file permissions, so the read-only case needs an unprivileged user; without
        // one the case is skipped rather than failed.
        if (! runUnprivileged (choose))
            GTEST_SKIP() << "cannot switch to an unprivileged user to make a folder read-only";
    }
    else
    {
        choose();
    }

    // Every chosen folder is expected to end with a separator.
    const auto separator = juce::File::getSeparatorString();
    switch (row.expected)
    {
        case Expected::portable: EXPECT_EQ (chosen, portable.getFullPathName() + separator); break;
        case Expected::special: EXPECT_EQ (chosen, userFolder.getFullPathName() + separator); break;
        case Expected::settingsFolder:
            EXPECT_EQ (chosen, settingsFolder.getChildFile ("QEL-Vesk-X/presets").getFullPathName() + separator);
            // The settings folder fallback is also expected to exist after the call.
            EXPECT_TRUE (juce::File (chosen).isDirectory());
            break;
    }

    ::chmod (portable.getFullPathName().toRawUTF8(), 0755);
    ::chmod (userFolder.getFullPathName().toRawUTF8(), 0755);
}

// Each case is named after its row, so results list by name.
INSTANTIATE_TEST_SUITE_P (Cases, PresetFolderRule, ::testing::ValuesIn (folderRuleRows),
                          [] (const auto& row) { return std::string (row.param.name); });

TEST (PresetFolder, SettingsObjectUsesTheUserFolderFromTheSettingsFile)
{
    TempHome home;
    // The tilde in the setting must expand to the home folder, and the folder must exist.
    home.path().getChildFile ("MyPresets").createDirectory();
    writeSettings (home, "specialPresetsDirectory", "~/MyPresets");
    auto properties = makeProperties();

    EXPECT_EQ (properties->getDefaultPresetDirectory(),
               home.path().getChildFile ("MyPresets").getFullPathName() + juce::File::getSeparatorString());
}

// With no settings, the folder below the settings folder is returned and created.
TEST (PresetFolder, WithoutSettingsTheFolderBelowTheSettingsFolderIsCreated)
{
    TempHome home;
    auto properties = makeProperties();

    EXPECT_EQ (properties->getDefaultPresetDirectory(),
               settingsPresetFolder (home).getFullPathName() + juce::File::getSeparatorString());
    EXPECT_TRUE (settingsPresetFolder (home).isDirectory());
    // addPresetSubFolder appends "presets" and a separator to a path that already ends in one:
    // "/a/" gives "/a/presets/".
    EXPECT_EQ (QelPropertiesBase::addPresetSubFolder ("/a/"), "/a/presets/");
}

//==============================================================================
namespace
{
    struct UniqueNameRow
    {
        const char* name;
        std::vector<const char*> existing;
        const char* given;
        const char* expected;
    };

    // A taken name gets _NNN before its last extension, counting from 000 and using the first free
    // number. An already numbered name gets a second number rather than having its own changed.
    const UniqueNameRow uniqueNameRows[] = {
        { "FreeNameIsReturnedUnchanged", {}, "Echo.qelvesk", "Echo.qelvesk" },
        { "TakenNameGetsNumberZero", { "Echo.qelvesk" }, "Echo.qelvesk", "Echo_000.qelvesk" },
        { "NumbersCountUp", { "Echo.qelvesk", "Echo_000.qelvesk" }, "Echo.qelvesk", "Echo_001.qelvesk" },
        { "FirstGapIsUsed", { "Echo.qelvesk", "Echo_001.qelvesk" }, "Echo.qelvesk", "Echo_000.qelvesk" },
        { "OnlyTheLastExtensionIsKept", { "Echo.qelvesk.deleted" }, "Echo.qelvesk.deleted", "Echo.qelvesk_000.deleted" },
        { "NumberedNamesComeFromTheGivenName", { "Echo_000.qelvesk", "Echo_000_000.qelvesk" }, "Echo_000.qelvesk", "Echo_000_001.qelvesk" },
    };

    // Listed by name: the row's bytes hold pointers, which differ from build to build.
    void PrintTo (const UniqueNameRow& row, std::ostream* os) { *os << row.name; }

    struct UniqueFilename : ::testing::TestWithParam<UniqueNameRow>
    {
    };
}

TEST_P (UniqueFilename, FindsTheFirstFreeNumberedName)
{
    const auto& row = GetParam();
    TempHome home;
    // Empty files are enough to mark a name as taken.
    for (auto* name : row.existing)
        ASSERT_TRUE (home.path().getChildFile (name).create().wasOk());

    EXPECT_EQ (QelPropertiesBase::getUniqueFilename (home.path().getChildFile (row.given)),
               home.path().getChildFile (row.expected));
}

INSTANTIATE_TEST_SUITE_P (Cases, UniqueFilename, ::testing::ValuesIn (uniqueNameRows),
                          [] (const auto& row) { return std::string (row.param.name); });

// The given name and _000 to _998 are taken, so _999 is the last free name. Once it is taken too,
// an empty File comes back instead of any existing file, and the given file's text stays "mine".
TEST (UniqueFilenameExhausted, AllThousandNumberedNamesTakenGivesNoFileInsteadOfAnExistingOne)
{
    TempHome home;
    const auto given = home.path().getChildFile ("Echo.qelvesk");
    ASSERT_TRUE (given.replaceWithText ("mine"));
    for (int i = 0; i < 999; ++i)
        ASSERT_TRUE (home.path().getChildFile ("Echo_" + juce::String (i).paddedLeft ('0', 3) + ".qelvesk").create().wasOk());

    EXPECT_EQ (QelPropertiesBase::getUniqueFilename (given), home.path().getChildFile ("Echo_999.qelvesk"));

    ASSERT_TRUE (home.path().getChildFile ("Echo_999.qelvesk").create().wasOk());
    EXPECT_EQ (QelPropertiesBase::getUniqueFilename (given), juce::File());
    EXPECT_EQ (given.loadFileAsString(), "mine");
}

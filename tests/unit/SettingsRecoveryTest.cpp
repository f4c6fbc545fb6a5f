// The settings file is outside input: users edit it by hand, crashes truncate it, and files are
// passed around. Whatever it holds, building the settings object ends normally, and the text
// that was in it survives beside it.
#include "engine/documents/QelProperties.h"
#include "support/RunUnprivileged.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace SettingsRecovery
{
    juce::File settingsFileOf (const TempHome& home)
    {
        return home.path().getChildFile (".wenzorra/QEL-Vesk-X.xml");
    }

    std::unique_ptr<QelProperties> buildSettings()
    {
        return std::make_unique<QelProperties> ("QEL-Vesk-X", "qelvesk", nullptr, 0);
    }

    // A file with a preset folder, a scale, a browser zoom and a colour theme, as a user has it
    // after a while.
    juce::String wellFormedText (const TempHome& home)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
               "  <VALUE name=\"specialPresetsDirectory\" val=\""
               + home.path().getFullPathName()
               + "\"/>\n"
                 "  <VALUE name=\"scale\" val=\"2.0\"/>\n"
                 "  <VALUE name=\"BrowserScale\" val=\"1.25\"/>\n"
                 "  <VALUE name=\"Colors\" val=\"ff102030 ff405060\"/>\n"
                 "</PROPERTIES>\n";
    }

    juce::MemoryBlock bytesOf (const juce::String& text)
    {
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    void writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
    {
        file.getParentDirectory().createDirectory();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        out.setPosition (0);
        out.truncate();
        ASSERT_TRUE (out.write (bytes.getData(), bytes.getSize()));
    }

    // The files an unreadable settings file was kept as, oldest name first.
    juce::Array<juce::File> keptFiles (const TempHome& home)
    {
        auto files = settingsFileOf (home).getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories,
                                                                               false, "QEL-Vesk-X.xml.unreadable-*");
        files.sort();
        return files;
    }

    juce::MemoryBlock contentOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    // Collects what the settings object writes to the log.
    class CapturedLog : public juce::Logger
    {
    public:
        CapturedLog() { juce::Logger::setCurrentLogger (this); }
        ~CapturedLog() override { juce::Logger::setCurrentLogger (nullptr); }

        void logMessage (const juce::String& message) override { lines.add (message); }

        juce::StringArray lines;
    };

    struct DamagedFileRow
    {
        const char* name;
        std::function<juce::MemoryBlock (const TempHome&)> makeBytes;
    };

    // Three levels of entity definitions, ten references each.
    juce::String entityExpansionText()
    {
        juce::String text = "<?xml version=\"1.0\"?>\n<!DOCTYPE PROPERTIES [\n  <!ENTITY l0 \"0123456789\">\n";
        for (int level = 1; level <= 3; ++level)
        {
            text << "  <!ENTITY l" << level << " \"";
            for (int i = 0; i < 10; ++i)
                text << "&l" << (level - 1) << ";";
            text << "\">\n";
        }
        return text + "]>\n<PROPERTIES>\n  <VALUE name=\"Colors\" val=\"&l3;\"/>\n</PROPERTIES>\n";
    }

    const DamagedFileRow damagedFileRows[] = {
        { "OneClosingMarkDropped",
          [] (const TempHome& home) { return bytesOf (wellFormedText (home).replaceFirstOccurrenceOf ("\"2.0\"/>", "\"2.0\"")); } },
        { "Truncated",
          [] (const TempHome& home)
          {
              const auto text = wellFormedText (home);
              return bytesOf (text.substring (0, text.length() / 2));
          } },
        { "Empty", [] (const TempHome&) { return juce::MemoryBlock(); } },
        { "AnotherDocument", [] (const TempHome&) { return bytesOf ("<?xml version=\"1.0\"?>\n<QEL-Vesk-X scale=\"2\"/>\n"); } },
        { "NestedEntityDefinitions", [] (const TempHome&) { return bytesOf (entityExpansionText()); } },
        { "ExternalEntityNamingADevice",
          [] (const TempHome&)
          {
              return bytesOf ("<?xml version=\"1.0\"?>\n<!DOCTYPE PROPERTIES [<!ENTITY x SYSTEM \"/dev/zero\">]>\n"
                              "<PROPERTIES>\n  <VALUE name=\"Colors\" val=\"&x;\"/>\n</PROPERTIES>\n");
          } },
        { "UndefinedEntity",
          [] (const TempHome&) { return bytesOf ("<PROPERTIES>\n  <VALUE name=\"Colors\" val=\"&l9;\"/>\n</PROPERTIES>\n"); } },
        { "LargerThanAnyDocumentOfOurs",
          [] (const TempHome&)
          {
              return bytesOf ("<PROPERTIES>\n  <VALUE name=\"Colors\" val=\"" + juce::String::repeatedString ("f", 1 << 20)
                              + "\"/>\n</PROPERTIES>\n");
          } },
        { "BrokenUtf8",
          [] (const TempHome&)
          {
              juce::MemoryBlock bytes = bytesOf ("<PROPERTIES>\n  <VALUE name=\"Colors\" val=\"");
              bytes.append ("\xc3\x28\xff", 3);
              bytes.append ("\"/>\n</PROPERTIES>\n", 18);
              return bytes;
          } },
    };

    void PrintTo (const DamagedFileRow& row, std::ostream* out)
    {
        *out << row.name;
    }

    struct DamagedSettingsText : ::testing::TestWithParam<DamagedFileRow>
    {
    };
}

using namespace SettingsRecovery;

TEST_P (DamagedSettingsText, IsKeptByteForByteBesideANewFileAndTheDefaultsApply)
{
    TempHome home;
    const auto original = GetParam().makeBytes (home);
    writeBytes (settingsFileOf (home), original);

    CapturedLog log;
    auto properties = buildSettings();

    const auto kept = keptFiles (home);
    ASSERT_EQ (kept.size(), 1);
    EXPECT_EQ (contentOf (kept[0]), original);
    EXPECT_TRUE (log.lines.joinIntoString ("\n").contains (kept[0].getFullPathName())) << log.lines.joinIntoString ("\n");

    EXPECT_FLOAT_EQ (properties->getScale(), 1.0f);
    EXPECT_EQ (properties->getProperty ("Colors", "none"), "none");
    EXPECT_TRUE (settingsFileOf (home).loadFileAsString().contains ("enter presets directory path here (needs write permissions)!"));

    // The next instance reads the new file and keeps nothing more.
    properties = buildSettings();
    EXPECT_EQ (keptFiles (home).size(), 1);
}

INSTANTIATE_TEST_SUITE_P (Cases, DamagedSettingsText, ::testing::ValuesIn (damagedFileRows),
                          [] (const auto& row) { return std::string (row.param.name); });

// A settings file that is a pipe (or a document that names one) must not block the host while it
// builds the plug-in.
TEST (DamagedSettingsFile, APipeIsNeverOpenedAndIsKeptAside)
{
    for (const bool namedByAnEntity : { false, true })
    {
        SCOPED_TRACE (namedByAnEntity ? "named by an entity" : "the file itself");
        TempHome home;
        const auto settings = settingsFileOf (home);
        settings.getParentDirectory().createDirectory();
        const auto pipe = namedByAnEntity ? home.path().getChildFile ("pipe") : settings;
        ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
        if (namedByAnEntity)
            writeBytes (settings, bytesOf ("<?xml version=\"1.0\"?>\n<!DOCTYPE PROPERTIES [<!ENTITY x SYSTEM \"" + pipe.getFullPathName()
                                           + "\">]>\n<PROPERTIES>\n  <VALUE name=\"Colors\" val=\"&x;\"/>\n</PROPERTIES>\n"));

        auto properties = buildSettings();

        const auto kept = keptFiles (home);
        ASSERT_EQ (kept.size(), 1);
        struct stat info {};
        ASSERT_EQ (::lstat (kept[0].getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (S_ISFIFO (info.st_mode), ! namedByAnEntity);
        EXPECT_TRUE (settings.existsAsFile());
    }
}

// The file is damaged while an instance runs (another program, or a hand edit). The instance's
// next change keeps what it holds in memory and moves the damaged text aside instead of writing
// over it; a reload keeps the values and writes nothing.
TEST (DamagedSettingsFile, WhileAnInstanceRunsNeitherItsValuesNorTheDamagedTextAreLost)
{
    TempHome home;
    const auto settings = settingsFileOf (home);
    writeBytes (settings, bytesOf (wellFormedText (home)));
    auto properties = buildSettings();
    ASSERT_EQ (properties->getProperty ("Colors", "none"), "ff102030 ff405060");

    const auto damaged = bytesOf (wellFormedText (home).replaceFirstOccurrenceOf ("\"1.25\"/>", "\"1.25\""));
    writeBytes (settings, damaged);

    properties->reloadFromFile();
    EXPECT_EQ (contentOf (settings), damaged);
    EXPECT_EQ (keptFiles (home).size(), 0);
    EXPECT_EQ (properties->getProperty ("BrowserScale", "none"), "1.25");

    properties->setProperty ("PreviousSampleSavePathKey", "/some/where");

    const auto kept = keptFiles (home);
    ASSERT_EQ (kept.size(), 1);
    EXPECT_EQ (contentOf (kept[0]), damaged);

    juce::PropertiesFile::Options options;
    options.ignoreCaseOfKeyNames = true;
    const juce::PropertiesFile onDisk (settings, options);
    EXPECT_EQ (onDisk.getValue ("specialPresetsDirectory"), home.path().getFullPathName());
    EXPECT_EQ (onDisk.getValue ("scale"), "2.0");
    EXPECT_EQ (onDisk.getValue ("BrowserScale"), "1.25");
    EXPECT_EQ (onDisk.getValue ("Colors"), "ff102030 ff405060");
    EXPECT_EQ (onDisk.getValue ("PreviousSampleSavePathKey"), "/some/where");
}

TEST (DamagedSettingsFile, KeptFilesAreNeverReplacedByLaterOnes)
{
    TempHome home;
    juce::Array<juce::MemoryBlock> damaged;
    for (int i = 0; i < 3; ++i)
    {
        damaged.add (bytesOf ("<PROPERTIES><VALUE name=\"scale\" val=\"" + juce::String (i) + "\"></PROPERTIES>"));
        writeBytes (settingsFileOf (home), damaged.getLast());
        buildSettings();
    }

    juce::Array<juce::MemoryBlock> kept;
    for (const auto& file : keptFiles (home))
        kept.add (contentOf (file));
    ASSERT_EQ (kept.size(), 3);
    for (const auto& bytes : damaged)
        EXPECT_TRUE (kept.contains (bytes));
}

// Where the file cannot be moved aside (a settings folder this user may not write), it is
// neither opened nor written over: the values live in memory only.
TEST (DamagedSettingsFile, OneThatCannotBeMovedAsideIsLeftAsItIsAndSettingsStayInMemory)
{
    TempHome home;
    const auto settings = settingsFileOf (home);
    settings.getParentDirectory().createDirectory();
    ASSERT_EQ (::mkfifo (settings.getFullPathName().toRawUTF8(), 0644), 0);
    ::chmod (settings.getParentDirectory().getFullPathName().toRawUTF8(), 0555);

    const auto ran = runUnprivileged ([]
    {
        auto properties = buildSettings();
        EXPECT_FLOAT_EQ (properties->getScale(), 1.0f);
        properties->setScale (2.0f);
        properties->reloadFromFile();
        EXPECT_FLOAT_EQ (properties->getScale(), 2.0f);
    });

    ::chmod (settings.getParentDirectory().getFullPathName().toRawUTF8(), 0755);
    if (! ran)
        GTEST_SKIP() << "cannot switch to an unprivileged user to make a folder read-only";
    struct stat info {};
    ASSERT_EQ (::lstat (settings.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
    EXPECT_EQ (keptFiles (home).size(), 0);
}

TEST (DamagedSettingsFile, AFileThisUserMayNotReadIsKeptToo)
{
    TempHome home;
    const auto original = bytesOf (wellFormedText (home));
    writeBytes (settingsFileOf (home), original);
    ::chmod (settingsFileOf (home).getFullPathName().toRawUTF8(), 0);
    // The unprivileged user must be able to write the folder to move the file aside.
    ::chmod (settingsFileOf (home).getParentDirectory().getFullPathName().toRawUTF8(), 0777);
    ::chmod (home.path().getFullPathName().toRawUTF8(), 0777);

    const auto ran = runUnprivileged ([] { buildSettings(); });
    if (! ran)
        GTEST_SKIP() << "cannot switch to an unprivileged user";

    const auto kept = keptFiles (home);
    ASSERT_EQ (kept.size(), 1);
    EXPECT_EQ (contentOf (kept[0]), original);
}

namespace SettingsRecovery
{
    // Runs `call` in a child process that may open no file at all (every open fails with EMFILE,
    // as in a host at its open-file limit), after `before` ran there without the limit. Answers
    // the child's exit code: `call`'s answer, or a code above 100 when the child died.
    int inChildWithoutFreeDescriptors (const std::function<void()>& before, const std::function<int()>& call)
    {
        const pid_t child = ::fork();
        if (child == 0)
        {
            before();
            const int lowestFree = ::fcntl (0, F_DUPFD_CLOEXEC, 0);
            if (lowestFree < 0)
                ::_exit (99);
            ::close (lowestFree);
            const rlimit openFiles { static_cast<rlim_t> (lowestFree), static_cast<rlim_t> (lowestFree) };
            if (::setrlimit (RLIMIT_NOFILE, &openFiles) != 0)
                ::_exit (98);
            if (::open ("/dev/null", O_RDONLY | O_CLOEXEC) >= 0 || errno != EMFILE)
                ::_exit (97); // the limit would not show
            ::_exit (call());
        }
        int status = 0;
        while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}
        return WIFEXITED (status) ? WEXITSTATUS (status) : 100 + WTERMSIG (status);
    }
}

// A healthy file that cannot be opened at the moment (the host is out of file descriptors) says
// nothing about itself: it is neither moved aside nor written over, at start-up or at a change;
// the instance keeps its values in memory.
TEST (SettingsFileNotReadableNow, IsLeftAsItIsAndTheInstanceKeepsItsValuesInMemory)
{
    TempHome home;
    const auto settings = settingsFileOf (home);
    const auto original = bytesOf (wellFormedText (home));
    writeBytes (settings, original);

    std::unique_ptr<QelProperties> running;
    struct Case
    {
        const char* name;
        std::function<void()> before;
        std::function<int()> call;
    } cases[] = {
        { "building the settings object", [] {},
          []
          {
              auto properties = buildSettings();
              properties->setScale (3.0f);
              return properties->getScale() == 3.0f ? 0 : 1;
          } },
        { "a change by an instance built before", [&] { running = buildSettings(); },
          [&]
          {
              running->setScale (3.0f);
              running->setProperty ("Colors", "ff000000");
              running->reloadFromFile();
              return running->getScale() == 3.0f && running->getProperty ("Colors", {}) == "ff000000" ? 0 : 1;
          } },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (inChildWithoutFreeDescriptors (c.before, c.call), 0) << c.name;
        EXPECT_EQ (contentOf (settings), original) << c.name;
        EXPECT_EQ (keptFiles (home).size(), 0) << c.name;
    }

    // The file is still the user's: the next normal start reads it.
    auto properties = buildSettings();
    EXPECT_FLOAT_EQ (properties->getScale(), 2.0f);
    EXPECT_EQ (properties->getProperty ("Colors", "none"), "ff102030 ff405060");
}

// Editors and other programs put a UTF-8 byte-order mark before the text; the framework's reader
// and the preset reader skip it, and so does the guard.
TEST (SettingsFile, OneThatBeginsWithAByteOrderMarkIsRead)
{
    TempHome home;
    auto bytes = juce::MemoryBlock ("\xef\xbb\xbf", 3);
    bytes.append (bytesOf (wellFormedText (home)).getData(), bytesOf (wellFormedText (home)).getSize());
    writeBytes (settingsFileOf (home), bytes);

    auto properties = buildSettings();
    EXPECT_EQ (keptFiles (home).size(), 0);
    EXPECT_FLOAT_EQ (properties->getScale(), 2.0f);
    EXPECT_EQ (properties->getProperty ("Colors", "none"), "ff102030 ff405060");
}

// A folder whose name holds bytes that decode to a lone surrogate (ED A0 80) is a usable folder;
// the save dialog stores it, and the framework writes it as a numeric reference that its own
// reader takes back. Whatever this object writes must pass its own guard at the next start.
TEST (SettingsFile, APathWhoseBytesDecodeToASurrogateIsStoredAndReadBackUsable)
{
    TempHome home;
    const auto folder = home.path().getChildFile (juce::String (juce::CharPointer_UTF8 ("Echo \xed\xa0\x80 Presets")));
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.isDirectory());

    buildSettings()->setProperty ("PreviousSampleSavePathKey", folder.getFullPathName());
    ASSERT_TRUE (settingsFileOf (home).loadFileAsString().contains ("&#55296;"));

    auto properties = buildSettings();
    EXPECT_EQ (keptFiles (home).size(), 0);
    const auto stored = properties->getProperty ("PreviousSampleSavePathKey", {});
    EXPECT_EQ (stored, folder.getFullPathName());
    EXPECT_TRUE (juce::File (stored).isDirectory());
}

// Every file the plug-in writes is written whole or not at all: whatever step of the write fails,
// and wherever the process is killed, the file's name holds its old bytes or the whole of its new
// ones, and what is left of the attempt is hidden and never listed as a preset.
#include "presets/PresetFolderWalk.h"
#include "presets/PresetTestSupport.h"
#include "presets/catalogue/FavoritesFile.h"
#include "presets/colours/QelColourDialog.h"
#include "presets/commands/PresetFileCommands.h"
#include "support/FactoryBankText.h"
#include "support/SystemCallFaults.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

// A namespace of its own: the test sources are compiled in batches, which other files' helpers share.
namespace InterruptedWritesTest
{
namespace
{
    using Step = SystemCallFaults::Step;

    // The file's bytes; nothing when there is no file.
    std::optional<juce::MemoryBlock> bytesOf (const juce::File& file)
    {
        // A directory or a missing path both give nullopt, so comparing two results tells "no
        // file" apart from an empty file.
        if (! file.existsAsFile())
            return std::nullopt;
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    // True when no component of the path below the folder begins with "." (hidden).
    bool isVisible (const juce::String& relativePath)
    {
        // The path is split on '/' only. 'User/.x.tmp' is hidden through its last part and
        // '.wenzorra/QEL-Vesk-X.xml' through its first, so the settings file itself counts as
        // hidden.
        for (const auto& part : juce::StringArray::fromTokens (relativePath, "/", {}))
            if (part.startsWithChar ('.'))
                return false;
        return true;
    }

    // The value the settings file stores under the key, read as the framework reads it.
    juce::String storedSetting (const juce::File& settingsFile, const juce::String& key)
    {
        // Any state other than readable gives an empty string, which never equals a round's text,
        // so the settings check fails instead of reading a damaged file.
        if (QelPropertiesBase::inspectSettingsFile (settingsFile) != QelPropertiesBase::SettingsFileState::readable)
            return {};
        // These options mirror the framework's reading: XML storage and case-insensitive keys. The
        // lookup of "Colors" therefore finds what the processor stored.
        juce::PropertiesFile::Options options;
        options.ignoreCaseOfKeyNames = true;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        return juce::PropertiesFile (settingsFile, options).getValue (key);
    }

    // Runs `action` in a child process that ends at its writer's call number `call` (before or
    // after it). Answers true when the child was stopped there, false when it ran to its end.
    bool stoppedInChild (int call, bool afterTheCall, size_t bytesPerWrite, const std::function<void()>& action)
    {
        // Only the child installs a fault plan, so the parent keeps its normal system calls and
        // its in-memory state. The parent sees only what the child's calls left on disk.
        const pid_t child = ::fork();
        if (child == 0)
        {
            SystemCallFaults::Plan plan;
            plan.stopAtCall = call;
            plan.stopAfterTheCall = afterTheCall;
            plan.maximumBytesPerWrite = bytesPerWrite;
            // The plan applies while faults lives, and action runs under it. _exit ends a child
            // that ran through without the parent's static destructors or test teardown running a
            // second time.
            const SystemCallFaults faults (plan);
            action();
            ::_exit (0);
        }
        int status = 0;
        // waitpid is retried only when a signal interrupts it. Any other error leaves status at 0,
        // which the checks below read as an exit with code 0.
        while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}
        EXPECT_TRUE (WIFEXITED (status)) << "the child died";
        // Any exit code other than stoppedExitCode, 0 included, means action finished before
        // reaching the planned call.
        return WIFEXITED (status) && WEXITSTATUS (status) == SystemCallFaults::stoppedExitCode;
    }

    // A processor over a fresh HOME with one of each file the plug-in writes, and for each a
    // write that gives it new content (a new "round" each time) and a check of that content.
    class InterruptedWrites : public PresetFolderFixture
    {
    protected:
        // Both tests iterate writers. Each lambda captures this, so it reads round and the other
        // members as they are at the moment it is called.
        struct Writer
        {
            const char* description;
            std::function<juce::File()> target;
            std::function<bool()> write;         // its answer: did the write report success?
            std::function<bool()> holdsNewContent; // the target is whole and holds this round's write
        };

        std::vector<Writer> writers;
        // round is increased before every attempt, so consecutive writes carry different content
        // and a check can tell a new file from an old one.
        int round = 0;

        // The writers' targets. The settings file is below home; the preset, large file,
        // favourites, theme and factory presets are below root.
        juce::File settingsFile, preset, large, favourites, theme;
        juce::Component panel;
        std::unique_ptr<QelColourDialog> colourDialog;
        // A hundred keys go into every favourites write, so with 256-byte pieces the file spans
        // several writes and a stop can land inside it.
        juce::StringArray favouriteKeys;
        // Set by the favourites writer, or rebuilt from the file in the kill test, and read by its
        // check. nullopt stands for an update that failed.
        std::optional<juce::StringArray> favouritesWritten;
        juce::String factoryText;

        void SetUp() override
        {
            PresetFolderFixture::SetUp();

            settingsFile = home.path().getChildFile (".wenzorra/QEL-Vesk-X.xml");
            // The settings file must already exist, so the settings writer always has old bytes on
            // disk to compare against.
            ASSERT_TRUE (settingsFile.existsAsFile());

            preset = addPreset ("User/Echo.qelvesk", 0.7f);
            // The preset is loaded first, so the processor holds a preset's state before the
            // toolbar writer saves over this same file.
            processor.loadPreset (preset);

            large = root.getChildFile ("User/Large.qelvesk");
            // A 2000-character description makes this preset long enough to need several pieces.
            // The check later confirms the description survives the author edit at full length.
            ASSERT_TRUE (PresetDocument::writeFile (large, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<QEL-Vesk-X version=\"5\" description=\""
                                                               + juce::String::repeatedString ("x", 2000) + "\"/>\r\n"));

            favourites = root.getChildFile (FavoritesFile::fileName);
            ASSERT_TRUE (FavoritesFile::write (favourites, { "User  Echo" }));
            ASSERT_TRUE (FavoritesFile::lockFileFor (favourites).create()); // made by the first update otherwise
            for (int i = 0; i < 100; ++i)
                favouriteKeys.add ("User  Preset " + juce::String (i));

            theme = root.getChildFile ("mine.qelveskcolor");
            colourDialog = std::make_unique<QelColourDialog> (processor.properties.get(), &panel, nullptr);
            panel.addAndMakeVisible (*colourDialog);
            // The replace question is answered yes at once, so saving over the existing theme file
            // goes ahead without any dialog.
            colourDialog->askToReplace = [] (const juce::File&, std::function<void (bool)> answer) { answer (true); };

            auto bank = juce::parseXML (factoryBankTextForTests());
            ASSERT_NE (bank, nullptr);
            ASSERT_NE (bank->getFirstChildElement(), nullptr);
            // The first factory preset's text. The last writer writes it each round under a new
            // name.
            factoryText = PresetDocument::toFileText (*bank->getFirstChildElement());
            // The Factory folder is made beforehand, so the factory writer's target folder exists
            // from the first round.
            root.getChildFile ("Factory").createDirectory();

            writers = {
                { "the settings file",
                  [this] { return settingsFile; },
                  [this]
                  {
                      processor.properties->setProperty ("Colors", roundText());
                      return true; // nothing is reported: the value stays in memory
                  },
                  [this] { return storedSetting (settingsFile, "Colors") == roundText(); } },
                { "the toolbar's save over a preset",
                  [this] { return preset; },
                  [this]
                  {
                      // The first parameter takes this round's value. The check reads it back from
                      // the drive attribute and also requires a midimap child.
                      processor.getParameters()[0]->setValueNotifyingHost (roundValue());
                      return processor.savePreset (preset);
                  },
                  [this]
                  {
                      const auto element = PresetDocument::readFile (preset);
                      return element != nullptr && element->getChildByName ("midimap") != nullptr
                             && static_cast<float> (element->getDoubleAttribute ("drive", -1.0)) == roundValue();
                  } },
                { "the browser's save of the descriptive fields",
                  [this] { return large; },
                  [this]
                  {
                      PresetFileCommands::DescriptiveFields fields;
                      fields.author = roundText();
                      fields.authorChanged = true;
                      // Only the author is marked as changed, so every other attribute, the long
                      // description included, has to be carried over from the old file.
                      const auto result = PresetFileCommands::writeDescriptiveAttributes (large, fields, root);
                      // The write counts as unreported only when the result is not ok and carries
                      // a message. A silent failure would therefore look reported and be caught by
                      // the fault test's reporting check.
                      return result.ok || result.message.isEmpty();
                  },
                  [this]
                  {
                      const auto element = PresetDocument::readFile (large);
                      return element != nullptr && element->getStringAttribute ("author") == roundText()
                             && element->getStringAttribute ("description").length() == 2000;
                  } },
                { "the favourites file",
                  [this] { return favourites; },
                  [this]
                  {
                      auto keys = favouriteKeys;
                      keys.add ("User  " + roundText());
                      // The answer, when present, is the list that update wrote. The check needs
                      // it to know the exact expected text.
                      favouritesWritten = FavoritesFile::update (favourites, keys, {});
                      return favouritesWritten.has_value();
                  },
                  [this]
                  {
                      return favouritesWritten.has_value() && favouritesWritten->contains ("User  " + roundText())
                             && favourites.loadFileAsString() == FavoritesFile::toText (*favouritesWritten);
                  } },
                { "the colour dialog's theme save",
                  [this] { return theme; },
                  [this]
                  {
                      // A failed save leaves a message dialog behind. Clearing it first lets its
                      // absence afterwards stand for a successful save.
                      colourDialog->messageDialog.reset();
                      colourDialog->saveColoursTo (theme);
                      return colourDialog->messageDialog == nullptr;
                  },
                  [this] { return theme.loadFileAsString() == colourDialog->getActualColoursAsString(); } },
                { "a factory preset",
                  [this] { return factoryTarget(); },
                  [this] { return PresetDocument::writeFile (factoryTarget(), factoryText); },
                  [this] { return factoryTarget().loadFileAsString() == factoryText; } },
            };
        }

        juce::String roundText() const { return "round " + juce::String (round); }
        // roundValue cycles through 0.00 to 0.99; for example, round 105 gives 5 / 100 = 0.05. The
        // toolbar check casts the stored double to float before comparing it with this value.
        float roundValue() const { return static_cast<float> (round % 100) / 100.0f; }

        // A new factory preset each round: the installation writes only files that are not there.
        juce::File factoryTarget() const { return root.getChildFile ("Factory/Preset " + juce::String (round) + ".qelvesk"); }

        // Gives the theme file content of its own, so that a theme save changes it.
        void resetTheme() { ASSERT_TRUE (theme.replaceWithText ("1;2;3;4;5;")); }
    };
} // namespace

TEST_F (InterruptedWrites, AFailureAtAnyStepLeavesTheOldFileByteForByteAndNoTemporary)
{
    struct Fault
    {
        const char* description;
        SystemCallFaults::Plan plan;
        bool writeSucceeds;
    };

    // Builds a fault that makes the occurrence-th call of one step fail with the given errno. The
    // helpers below adjust the plan further.
    const auto plan = [] (Step step, int error, int occurrence = 1)
    {
        SystemCallFaults::Plan p;
        p.step = step;
        p.error = error;
        p.occurrence = occurrence;
        return p;
    };
    // shortCount makes a write return fewer bytes than were asked for. With thenDiskFull every
    // write after it fails, so the remainder can never land.
    const auto shortWrite = [&plan] (bool thenDiskFull)
    {
        auto p = plan (Step::write, 0);
        p.shortCount = true;
        p.laterWritesFail = thenDiskFull;
        return p;
    };
    // The second write fails with ENOSPC. 16-byte pieces make sure even a short file has a second
    // write.
    const auto laterWrite = [&plan]
    {
        auto p = plan (Step::write, ENOSPC, 2);
        p.maximumBytesPerWrite = 16;
        return p;
    };
    // The rename fails, and every write after it fails too. The old file must still be intact.
    const auto renameThenDiskFull = [&plan]
    {
        auto p = plan (Step::rename, EIO);
        p.laterWritesFail = true;
        return p;
    };

    const Fault faults[] {
        { "the temporary cannot be created", plan (Step::open, EACCES), false },
        { "the first write finds the disk full", plan (Step::write, ENOSPC), false },
        { "the first write fails with an input/output error", plan (Step::write, EIO), false },
        { "a later write finds the disk full", laterWrite(), false },
        { "a write comes back short and the rest lands", shortWrite (false), true },
        { "a write comes back short and then the disk is full", shortWrite (true), false },
        { "fsync fails", plan (Step::fsync, EIO), false },
        { "close fails", plan (Step::close, EIO), false },
        { "the rename fails", plan (Step::rename, EIO), false },
        { "the rename fails and then the disk is full", renameThenDiskFull(), false },
    };

    // Every writer meets every fault, 6 writers times 10 faults. Each pair runs in a new round
    // with a reset theme, so the theme save always changes its file.
    for (auto& writer : writers)
    {
        for (const auto& fault : faults)
        {
            ++round;
            resetTheme();
            const auto what = juce::String (writer.description) + ", " + fault.description;
            // A snapshot of every file below home, taken before the fault is armed, so the whole
            // tree can be compared afterwards.
            const auto before = everyFileBelow (home.path());

            bool reported = false;
            {
                // The guard is scoped to the write alone, so the snapshot and checks that follow
                // run without the fault plan.
                const SystemCallFaults faulty (fault.plan);
                reported = writer.write();
                // faulted() confirms the planned call was reached, so no case passes just because
                // the writer never made that call.
                EXPECT_TRUE (SystemCallFaults::faulted()) << what << ": the fault never happened";
            }

            auto after = everyFileBelow (home.path());
            if (fault.writeSucceeds)
            {
                EXPECT_TRUE (reported) << what;
                EXPECT_TRUE (writer.holdsNewContent()) << what << ": the file is not the whole new one";
                // Nothing else changed, and nothing was left beside it.
                const auto target = writer.target();
                // The target is removed from both snapshots. The rest must match exactly, which
                // rules out any temporary left beside the target.
                after.erase (target.getRelativePathFrom (home.path()));
                auto expected = before;
                expected.erase (target.getRelativePathFrom (home.path()));
                EXPECT_TRUE (after == expected) << what << ": another file changed or was left behind";
            }
            else
            {
                // The whole tree must match byte for byte: the old target is unchanged and no
                // temporary, hidden or not, remains.
                EXPECT_TRUE (after == before) << what << ": a file changed or was left behind";
                // The settings are kept in memory; nothing reports a write of them.
                EXPECT_TRUE (! reported || writer.target() == settingsFile) << what << ": the failure was not reported";
            }
        }
    }

    // And without a fault every writer writes.
    for (auto& writer : writers)
    {
        // A final run without faults shows the earlier failures came from the faults and not from
        // the writers themselves.
        ++round;
        resetTheme();
        EXPECT_TRUE (writer.write()) << writer.description;
        EXPECT_TRUE (writer.holdsNewContent()) << writer.description;
    }
}

TEST_F (InterruptedWrites, AProcessKilledAtAnyCallOfAWriteLeavesTheOldOrTheWholeNewFile)
{
    // Each write handed over in small pieces, so that the process ends inside the file too.
    constexpr size_t bytesPerWrite = 256;

    // Presets listed before any kill. Later listings may add only the factory writer's 'Preset N'
    // files.
    const auto presetsBefore = PresetFolderWalk::listPresetFiles (root, "qelvesk", true);

    for (auto& writer : writers)
    {
        if (writer.target() == theme)
            continue; // the dialog's save is the preset writer's; it needs the message thread

        std::set<juce::String> allowed; // the visible files there may be
        // The allowed set starts with every file present now, and each round adds its own target
        // to it.
        for (const auto& [path, bytes] : everyFileBelow (home.path()))
            allowed.insert (path);

        int numStops = 0;
        // Each call number is tried twice: once with the child stopped just before the call and
        // once just after it.
        for (const auto afterTheCall : { false, true })
        {
            // No upper bound: calls 0, 1, 2 and so on are tried until the child finishes without
            // reaching the stop. That marks the end of the writer's calls in this mode.
            for (int call = 0;; ++call)
            {
                ++round;
                const auto target = writer.target();
                // The factory target is new every round, so each new name is admitted before the
                // visibility check.
                allowed.insert (target.getRelativePathFrom (home.path()));
                // Read before the child runs. This is nullopt for a factory target that has not
                // been written yet.
                const auto old = bytesOf (target);
                const auto what = juce::String (writer.description) + ", stopped " + (afterTheCall ? "after" : "before")
                                  + " call " + juce::String (call);

                // Each child starts from the parent's unchanged memory, so the rounds build on
                // each other only through the disk.
                const auto stopped = stoppedInChild (call, afterTheCall, bytesPerWrite, [&writer] { writer.write(); });
                numStops += stopped ? 1 : 0;

                // The parent knows what this round wrote only through the file itself.
                if (target == favourites)
                {
                    auto keys = favouriteKeys;
                    keys.add ("User  " + roundText());
                    // Rebuilt from the file as it is now. The check passes only when the file is
                    // exactly this round's keys merged with its own lines.
                    favouritesWritten = FavoritesFile::merge (keys, {}, FavoritesFile::readLines (favourites));
                }
                // Either outcome must be whole: the old bytes unchanged, or the complete new
                // content. Anything in between fails.
                EXPECT_TRUE (bytesOf (target) == old || writer.holdsNewContent()) << what << ": the file is cut short";

                // A file not seen before is tolerated only if hidden, as a temporary left behind
                // by the stop would be.
                for (const auto& [path, bytes] : everyFileBelow (home.path()))
                    EXPECT_TRUE (allowed.count (path) > 0 || ! isVisible (path)) << what << ": " << path << " is visible";

                auto presets = PresetFolderWalk::listPresetFiles (root, "qelvesk", true);
                // A listed preset must have existed before or be a factory 'Preset N' file. A
                // leftover listed under any other name fails.
                for (const auto& file : presets)
                    EXPECT_TRUE (file.getFileName().startsWith ("Preset ") || presetsBefore.contains (file))
                        << what << ": " << file.getFullPathName() << " is listed";

                // A child that ran to its end passed every call, so its result must be the new
                // content. The next stop mode then begins.
                if (! stopped)
                {
                    EXPECT_TRUE (writer.holdsNewContent()) << what;
                    break;
                }
            }
        }
        // The writer went through every step of its write in the child.
        EXPECT_GE (numStops, 10) << writer.description;
    }
}

TEST (InterruptedDuplicate, AKilledDuplicateLeavesNoListedPresetAndNoVisibleFile)
{
    PresetFolder folder;
    // A 3000-character description makes the copy take several 256-byte writes, so some stops land
    // inside its bytes.
    const auto source = folder.write ("User/Dense Chamber Slap.qelvesk", { { "description", juce::String::repeatedString ("x", 3000) } });
    const auto sourceBytes = bytesOf (source);

    int numStops = 0;
    for (const auto afterTheCall : { false, true })
    {
        for (int call = 0;; ++call)
        {
            const auto what = juce::String ("stopped ") + (afterTheCall ? "after" : "before") + " call " + juce::String (call);
            // The snapshots are retaken for each attempt, because an earlier stopped attempt may
            // already have left a whole copy.
            const auto visibleBefore = folder.listing();
            const auto listedBefore = PresetFolderWalk::listPresetFiles (folder.root, "qelvesk", true);

            const auto stopped = stoppedInChild (call, afterTheCall, 256,
                                                 [&] { PresetFileCommands::duplicatePreset (source, folder.root); });
            numStops += stopped ? 1 : 0;

            // Whatever appeared under a visible name, or in the catalogue, is a whole copy.
            const auto visible = folder.listing();
            // A name that is new in this attempt must hold the source's exact bytes. A partial
            // copy under a visible name fails.
            for (const auto& name : visible)
            {
                EXPECT_TRUE (visibleBefore.contains (name) || bytesOf (folder.root.getChildFile (name)) == sourceBytes)
                    << what << ": " << name << " is not a whole copy";
            }
            for (const auto& file : PresetFolderWalk::listPresetFiles (folder.root, "qelvesk", true))
            {
                EXPECT_TRUE (listedBefore.contains (file) || bytesOf (file) == sourceBytes)
                    << what << ": " << file.getFileName() << " is listed";
            }

            if (! stopped)
            {
                // On a completed run exactly one visible name is added: the copy.
                EXPECT_EQ (visible.size(), visibleBefore.size() + 1) << what << ": the copy did not appear";
                break;
            }
        }
    }
    EXPECT_GE (numStops, 10);
    // No interrupted duplicate ever changes the source itself.
    EXPECT_TRUE (bytesOf (source) == sourceBytes);
}

TEST (InterruptedDuplicate, ACopyAppearsWholeAndNeverReplacesANameTakenMeanwhile)
{
    struct Case
    {
        const char* description;
        int linkError;          // 0: hard links work
        bool noReplaceRename;   // the file system offers a rename that refuses to replace
        bool nameTakenMeanwhile;
        bool copied;
    };
    const Case cases[] {
        { "with hard links", 0, true, false, true },
        { "without hard links", EPERM, true, false, true },
        { "with hard links, the name taken meanwhile", 0, true, true, false },
        { "without hard links, the name taken meanwhile", EPERM, true, true, false },
        { "without hard links or a rename that refuses to replace", EPERM, false, false, true },
    };

    for (const auto& c : cases)
    {
        PresetFolder folder;
        const auto source = folder.write ("User/Echo.qelvesk", { { "author", "me" } });
        // The name the duplicate is expected to choose for Echo's first copy.
        const auto copy = source.getSiblingFile ("Echo_000.qelvesk");

        SystemCallFaults::Plan plan;
        if (c.linkError != 0)
        {
            plan.step = Step::link;
            plan.error = c.linkError;
        }
        if (! c.noReplaceRename)
            plan.without (Step::renameWithoutReplacing, EINVAL);
        if (c.nameTakenMeanwhile)
            plan.beforeLink = [] (const char* path) { juce::File (juce::String::fromUTF8 (path)).replaceWithText ("theirs"); };

        PresetFileCommands::Result result;
        {
            const SystemCallFaults faults (plan);
            result = PresetFileCommands::duplicatePreset (source, folder.root);
        }

        EXPECT_EQ (result.ok, c.copied) << c.description;
        EXPECT_EQ (result.message.isNotEmpty(), ! c.copied) << c.description;
        // When copied, the copy matches the source. When the name was taken, the other file's text
        // survives. Otherwise there is no file, which loads as an empty string.
        const auto expectedCopy = c.copied ? source.loadFileAsString() : c.nameTakenMeanwhile ? juce::String ("theirs") : juce::String();
        EXPECT_EQ (copy.loadFileAsString(), expectedCopy) << c.description;
        EXPECT_EQ (copy.exists(), c.copied || c.nameTakenMeanwhile) << c.description;

        // Nothing else is there, hidden or not.
        juce::StringArray everything;
        // The whole tree below root, hidden files included, must hold only the source and, where
        // one exists, the file at the copy's name.
        for (const auto& [path, bytes] : everyFileBelow (folder.root))
            everything.add (path);
        juce::StringArray expected ("User/Echo.qelvesk");
        if (c.copied || c.nameTakenMeanwhile)
            expected.add ("User/Echo_000.qelvesk");
        everything.sort (false);
        EXPECT_EQ (everything, expected) << c.description;
    }
}

TEST (InterruptedRename, ARenameNeverReplacesNorCopiesAndLeavesBothNamesWhenItFails)
{
    struct Case
    {
        const char* description;
        SystemCallFaults::Plan plan;
        bool takenMeanwhile;
        bool renamed;
    };
    const auto plan = [] (Step step, int error, Step missing = Step::none)
    {
        SystemCallFaults::Plan p;
        p.step = step;
        p.error = error;
        return p.without (missing, EINVAL);
    };
    // When the old name cannot be removed, the rename reports failure. The source keeps its text
    // and the target must not exist, so no second copy remains.
    const Case cases[] {
        { "without hard links", plan (Step::link, EPERM), false, true },
        { "without hard links, the name taken meanwhile", plan (Step::link, EPERM), true, false },
        { "without hard links or a rename that refuses to replace", plan (Step::link, EPERM, Step::renameWithoutReplacing), false, true },
        { "the old name cannot be removed", plan (Step::unlink, EIO), false, false },
    };

    for (const auto& c : cases)
    {
        PresetFolder folder;
        const auto source = folder.write ("User/Echo.qelvesk", { { "author", "me" } });
        const auto text = source.loadFileAsString();
        const auto target = source.getSiblingFile ("Dark Echo.qelvesk");

        auto p = c.plan;
        if (c.takenMeanwhile)
            p.beforeLink = [] (const char* path) { juce::File (juce::String::fromUTF8 (path)).replaceWithText ("theirs"); };

        PresetFileCommands::Result result;
        {
            const SystemCallFaults faults (p);
            result = PresetFileCommands::renamePreset (source, "Dark Echo", folder.root);
        }

        EXPECT_EQ (result.ok, c.renamed) << c.description;
        EXPECT_EQ (source.existsAsFile(), ! c.renamed) << c.description;
        EXPECT_EQ (source.loadFileAsString(), c.renamed ? juce::String() : text) << c.description;
        // After a rename the target holds the source text. When the name was taken it holds
        // "theirs". Otherwise there is nothing there.
        EXPECT_EQ (target.loadFileAsString(), c.renamed ? text : c.takenMeanwhile ? juce::String ("theirs") : juce::String()) << c.description;
        EXPECT_EQ (target.exists(), c.renamed || c.takenMeanwhile) << c.description;
    }
}
// A FUSE mount whose server has neither hard links nor the no-replace rename (the kernel answers
// EINVAL for that rename then), and the like: the commands look first and rename, as they did
// before the no-replace rename was used.
TEST (WithoutHardLinksOrANoReplaceRename, DuplicateRenameAndDeleteWorkNeverReplaceWhatTheLookSeesAndReportRealFailures)
{
    struct Command
    {
        const char* description;
        const char* target;
        bool sourceStays;
        std::function<PresetFileCommands::Result (const juce::File& source, const juce::File& root)> run;
    };
    // Each command's target path, relative to root. The delete command's target is the preset's
    // name with '.deleted' added.
    const Command commands[] {
        { "duplicate", "User/Echo_000.qelvesk", true,
          [] (const juce::File& source, const juce::File& root) { return PresetFileCommands::duplicatePreset (source, root); } },
        { "rename", "User/Dark Echo.qelvesk", false,
          [] (const juce::File& source, const juce::File& root) { return PresetFileCommands::renamePreset (source, "Dark Echo", root); } },
        { "delete", "User/Echo.qelvesk.deleted", false,
          [] (const juce::File& source, const juce::File& root) { return PresetFileCommands::deletePreset (source, root); } },
    };

    // A file system lacking both features: link answers linkError and the no-replace rename
    // answers its own error.
    const auto fileSystem = [] (int linkError, int noReplaceRenameError)
    {
        SystemCallFaults::Plan p;
        return p.without (Step::link, linkError).without (Step::renameWithoutReplacing, noReplaceRenameError);
    };
    const auto fuse = [&fileSystem] { return fileSystem (EPERM, EINVAL); };
    const auto fuseWhoseRenameFails = [&fuse] (int error)
    {
        auto p = fuse();
        p.step = Step::rename;
        p.error = error;
        return p;
    };
    const auto fuseWithTheNameTakenBeforeTheLook = [&fuse]
    {
        auto p = fuse();
        p.beforeLink = [] (const char* path) { juce::File (juce::String::fromUTF8 (path)).replaceWithText ("theirs"); };
        return p;
    };

    struct Case
    {
        const char* description;
        SystemCallFaults::Plan plan;
        bool done;
    };
    // done separates the error pairs that count as a missing feature, where the commands look
    // first and then rename, from the real failures they must report.
    const Case cases[] {
        { "link EPERM, the no-replace rename EINVAL (FUSE)", fuse(), true },
        { "link ENOSYS, the no-replace rename ENOSYS", fileSystem (ENOSYS, ENOSYS), true },
        { "link EOPNOTSUPP, the no-replace rename EOPNOTSUPP", fileSystem (EOPNOTSUPP, EOPNOTSUPP), true },
        { "FUSE, the name taken before the look", fuseWithTheNameTakenBeforeTheLook(), false },
        { "FUSE, the rename refused (EACCES)", fuseWhoseRenameFails (EACCES), false },
        { "FUSE, the rename finds the disk full (ENOSPC)", fuseWhoseRenameFails (ENOSPC), false },
        { "link refused for want of permission (EACCES), the no-replace rename EINVAL", fileSystem (EACCES, EINVAL), false },
        { "link refused for want of room (ENOSPC), the no-replace rename EINVAL", fileSystem (ENOSPC, EINVAL), false },
    };

    for (const auto& command : commands)
    {
        for (const auto& c : cases)
        {
            const auto what = juce::String (command.description) + ", " + c.description;
            PresetFolder folder;
            const auto source = folder.write ("User/Echo.qelvesk", { { "author", "me" } });
            const auto target = folder.root.getChildFile (command.target);
            const auto before = everyFileBelow (folder.root);

            PresetFileCommands::Result result;
            {
                const SystemCallFaults faults (c.plan);
                result = command.run (source, folder.root);
            }

            EXPECT_EQ (result.ok, c.done) << what;
            // A success carries no message, and every failure carries one.
            EXPECT_EQ (result.message.isEmpty(), c.done) << what << ": " << result.message;

            // Everything below the folder, hidden files included: exactly the expected files.
            auto expected = before;
            const auto targetPath = target.getRelativePathFrom (folder.root);
            if (c.done)
            {
                expected[targetPath] = before.at ("User/Echo.qelvesk");
                if (! command.sourceStays)
                    expected.erase ("User/Echo.qelvesk");
            }
            else if (c.plan.beforeLink != nullptr)
            {
                expected[targetPath] = juce::MemoryBlock ("theirs", 6);
            }
            EXPECT_TRUE (everyFileBelow (folder.root) == expected) << what;
        }
    }
}
} // namespace InterruptedWritesTest

/*
 * Checks that each way the program writes a file — preset save and save-as, the browser's
 * descriptive fields and duplicate, the colour theme, favourites and settings — fails as a whole
 * when files may not grow. Each write runs in a child process with a small file-size limit, and
 * the child's exit code says how the write ended. Every case must report failure and leave the set
 * of files under the home folder exactly as before. The same writes are then run without a limit
 * and must succeed, so the failures come from the limit and not from the setup.
 */
#include "presets/PresetTestSupport.h"
#include "presets/catalogue/FavoritesFile.h"
#include "presets/colours/QelColourDialog.h"
#include "presets/commands/PresetFileCommands.h"
#include "support/FileSizeLimitedChild.h"

#include <csignal>
#include <functional>
#include <map>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    // What a child's exit code says about the write it ran.
    enum ChildResult
    {
        reportedSuccess = 0,
        reportedFailure = 1,
        // The write reported a failure but the processor's program name is no longer the loaded
        // one.
        failedButChangedState = 2
    };

    // Runs `write` in a child process whose files may grow to at most `limit` bytes, as on a
    // full disk or at a quota. Answers the child's exit code (write's answer as ChildResult),
    // or a code above 100 when the child died.
    int inChildWithFileSizeLimit (rlim_t limit, const std::function<int()>& write)
    {
        const auto status = waitStatusOfChildWithFileSizeLimit (limit, false, write);
        // A child killed by a signal cannot report a ChildResult, so the code lands above 100:
        // signal 9 gives 109.
        return WIFEXITED (status) ? WEXITSTATUS (status) : 100 + WTERMSIG (status);
    }

    juce::String longText (int bytes) { return juce::String::repeatedString ("x", bytes); }

    class FailedWrites : public PresetFolderFixture
    {
    };
} // namespace

TEST_F (FailedWrites, AWriteCutShortLeavesTheOldFileByteForByteAndReportsTheFailure)
{
    // Every text written below is longer than 16 bytes, so each write goes past the limit.
    constexpr rlim_t limit = 16; // below every text written here
    const auto preset = addPreset ("User/Echo.qelvesk", 0.7f);

    const auto favourites = root.getChildFile (FavoritesFile::fileName);
    ASSERT_TRUE (FavoritesFile::write (favourites, { "User  Echo" }));
    // The favourites file and its lock file are prepared up front, so that case only tests the
    // update itself.
    ASSERT_TRUE (FavoritesFile::lockFileFor (favourites).create());
    juce::StringArray manyKeys;
    for (int i = 0; i < 100; ++i)
        manyKeys.add ("User  Preset " + juce::String (i));

    const auto large = root.getChildFile ("User/Large.qelvesk");
    // The 2000-character description makes the descriptive-field save and the duplicate both write
    // far past the limit.
    ASSERT_TRUE (PresetDocument::writeFile (large, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<QEL-Vesk-X version=\"5\" description=\""
                                                       + longText (2000) + "\"/>\r\n"));
    // Loads Echo so the program name is "Echo" before any save; the save cases compare against
    // that name.
    processor.loadPreset (preset.getFullPathName());

    const auto theme = root.getChildFile ("mine.qelveskcolor");
    ASSERT_TRUE (PresetDocument::writeFile (theme, "1;2;3;4;5;"));
    const auto settingsFile = home.path().getChildFile (".wenzorra/QEL-Vesk-X.xml");
    ASSERT_TRUE (settingsFile.existsAsFile());

    juce::Component panel;
    QelColourDialog colourDialog (processor.properties.get(), &panel, nullptr);
    panel.addAndMakeVisible (colourDialog);
    // Answers "replace" at once, so saving over the existing theme goes ahead without waiting on a
    // dialog.
    colourDialog.askToReplace = [] (const juce::File&, std::function<void (bool)> answer) { answer (true); };

    struct Case
    {
        const char* description;
        std::function<int()> write;
    } cases[] = {
        {"the toolbar's save over an existing preset",
         [&]
         {
             if (processor.savePreset (preset))
                 return reportedSuccess;
             // A failed save that still changed the program's name counts as failedButChangedState
             // and fails the EXPECT below.
             return processor.getProgramNameInternal() == "Echo" ? reportedFailure : failedButChangedState;
         }},
        {"the toolbar's save as a new preset",
         [&]
         {
             if (processor.savePreset (root.getChildFile ("User/New.qelvesk")))
                 return reportedSuccess;
             return processor.getProgramNameInternal() == "Echo" ? reportedFailure : failedButChangedState;
         }},
        {"the browser's save of the descriptive fields",
         [&]
         {
             PresetFileCommands::DescriptiveFields fields;
             fields.author = "Ann";
             fields.authorChanged = true;
             return PresetFileCommands::writeDescriptiveAttributes (large, fields, root).ok ? reportedSuccess
                                                                                              : reportedFailure;
         }},
        {"the browser's duplicate",
         [&] { return PresetFileCommands::duplicatePreset (large, root).ok ? reportedSuccess : reportedFailure; }},
        {"the colour dialog's theme save",
         [&]
         {
             colourDialog.saveColoursTo (theme);
             // The dialog's failure report is the message dialog it opens. No dialog is taken as
             // success.
             return colourDialog.messageDialog != nullptr ? reportedFailure : reportedSuccess;
         }},
        {"the favourites file",
         [&]
         { return FavoritesFile::update (favourites, manyKeys, {}).has_value() ? reportedSuccess : reportedFailure; }},
        {"the settings file",
         [&]
         {
             // Nothing is reported: only the file tells whether the write happened.
             const auto old = settingsFile.loadFileAsString();
             processor.properties->setProperty ("Colors", longText (100));
             // If the settings file still has its old text, the property change was not written.
             return settingsFile.loadFileAsString() == old ? reportedFailure : reportedSuccess;
         }},
    };

    for (const auto& c : cases)
    {
        // A snapshot of every file under home, taken before each case, must match after it. This
        // catches both a changed file and a left-over temporary one.
        const auto before = everyFileBelow (home.path());
        EXPECT_EQ (inChildWithFileSizeLimit (limit, c.write), reportedFailure) << c.description;
        EXPECT_TRUE (everyFileBelow (home.path()) == before) << c.description << ": a file changed or was left behind";
    }

    // The same writes without the limit succeed, so the failures above came from the limit.
    for (const auto& c : cases)
        EXPECT_EQ (inChildWithFileSizeLimit (RLIM_INFINITY, c.write), reportedSuccess) << c.description;
}

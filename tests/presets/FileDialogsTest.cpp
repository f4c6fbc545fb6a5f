/*
 * Checks three FileDialogs helpers with small tables of cases. withExtension adds the preset
 * extension unless the chosen name already ends in it, in any letter case. keepingWorkingDirectory
 * puts back the process's working directory after a callback moves it. writeAfterAsking asks only
 * about an existing file, writes only on a yes, refuses a folder, and checks the disk again when a
 * late answer arrives. Each test works inside a TempHome's folder.
 */
#include "presets/FileDialogs.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

TEST (FileDialogs, SavedPresetNamesGetTheExtensionUnlessTheyHaveItInAnyCase)
{
    struct Case
    {
        // chosen is the path a dialog returned and expected is the full path after withExtension.
        // The last two rows show that only a trailing extension counts: Echo.qelvesk.txt gets a
        // second one, and a name that is nothing but .qelvesk keeps it as it is.
        juce::String chosen, expected;
    } cases[] = {
        {"/p/Echo", "/p/Echo.qelvesk"},
        {"/p/Echo.qelvesk", "/p/Echo.qelvesk"},
        {"/p/Echo.QELVESK", "/p/Echo.QELVESK"},
        {"/p/Echo.txt", "/p/Echo.txt.qelvesk"},
        {"/p/Echo.qelvesk.txt", "/p/Echo.qelvesk.txt.qelvesk"},
        {"/p/.qelvesk", "/p/.qelvesk"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (FileDialogs::withExtension (juce::File (c.chosen), "qelvesk").getFullPathName(), c.expected)
            << c.chosen;
    // A default juce::File stands for a cancelled dialog. It must come back as a default file, not
    // as a bare extension.
    EXPECT_EQ (FileDialogs::withExtension (juce::File(), "qelvesk"), juce::File()) << "cancelled";
}

TEST (FileDialogs, WorkingDirectoryChangedByANativeDialogIsPutBack)
{
    TempHome home;
    const auto before = juce::File::getCurrentWorkingDirectory();
    bool launched = false;
    // What zenity's launch does: the folder it opens in becomes the process's working directory.
    FileDialogs::keepingWorkingDirectory (
        [&]
        {
            launched = true;
            home.path().setAsCurrentWorkingDirectory();
        });
    EXPECT_TRUE (launched);
    // The equality holds only if keepingWorkingDirectory captured the directory before calling the
    // lambda and restored it after the lambda moved it into home.
    EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), before);
}

TEST (FileDialogs, ReplacingAskesOnlyForAnExistingFileWritesOnlyOnYesAndNeverReplacesAFolder)
{
    TempHome home;
    const auto existing = home.path().getChildFile ("there");
    existing.replaceWithText ("x");
    const auto fresh = home.path().getChildFile ("new");
    const auto folder = home.path().getChildFile ("Echo.qelvesk");
    folder.createDirectory();

    struct Case
    {
        juce::File target;
        bool answer;
        int expectedQuestions;
        bool expectedWrite;
        // expectedRefusal means the refusal callback ran, as it must when the target name is held
        // by a folder.
        bool expectedRefusal;
    } cases[] = {
        {fresh, false, 0, true, false},
        {existing, false, 1, false, false},
        {existing, true, 1, true, false},
        {folder, true, 0, false, true},
    };
    for (const auto& c : cases)
    {
        int questions = 0;
        bool written = false, refused = false;
        FileDialogs::writeAfterAsking (
            c.target,
            [&] (const juce::File&, std::function<void (bool)> reply)
            {
                ++questions;
                // The reply is given at once, from inside the question, so the whole decision
                // completes before writeAfterAsking returns.
                reply (c.answer);
            },
            [&] { written = true; }, [&] { refused = true; });
        EXPECT_EQ (questions, c.expectedQuestions) << c.target.getFileName() << c.answer;
        EXPECT_EQ (written, c.expectedWrite) << c.target.getFileName() << c.answer;
        EXPECT_EQ (refused, c.expectedRefusal) << c.target.getFileName() << c.answer;
    }

    bool written = false;
    // With a null question function nobody can be asked, so an existing file is kept. The refusal
    // callback is null too here, so nothing may call it.
    FileDialogs::writeAfterAsking (existing, nullptr, [&] { written = true; }, nullptr);
    EXPECT_FALSE (written) << "nobody to ask: an existing file is kept";

    // A folder made under the name while the question was open is not replaced either.
    std::function<void (bool)> pendingAnswer;
    bool refused = false;
    FileDialogs::writeAfterAsking (
        existing, [&] (const juce::File&, std::function<void (bool)> reply) { pendingAnswer = std::move (reply); },
        [&] { written = true; }, [&] { refused = true; });
    ASSERT_TRUE (pendingAnswer != nullptr);
    // Between question and answer the file is swapped for a directory. The yes that follows must
    // be checked against the disk again, so nothing is written, the refusal fires and the
    // directory stays.
    ASSERT_TRUE (existing.deleteFile() && existing.createDirectory());
    pendingAnswer (true);
    EXPECT_FALSE (written);
    EXPECT_TRUE (refused);
    EXPECT_TRUE (existing.isDirectory());
}

/*
 * Tests the preset toolbar of a processor whose preset folder the test fills: where the bar and
 * its buttons are laid out, how mouse clicks pass through it, the undo and redo buttons, and the
 * save dialog. The Toolbar fixture builds a ToolbarComponent over the processor, its properties, a
 * look-and-feel and an empty menu, and sets it into a 900 by 600 panel. The save tests drive the
 * PresetAccessUtility held by the toolbar's browser, which exists before the browser is shown.
 * They then check the files on disk, the processor's name and path, the remembered save folder and
 * the dialogs the toolbar holds.
 */
#include "editor/ParameterEdit.h"
#include "presets/DialogText.h"
#include "presets/PresetTestSupport.h"
#include "presets/ReplaceDialog.h"
#include "presets/bar/ToolbarComponent.h"
#include "presets/PresetFolderWalk.h"
#include "ui/lookandfeel/QelLookAndFeel.h"

namespace
{
    // An options menu with no items and a callback that does nothing, so that a toolbar can be
    // built without a real menu.
    struct NoMenu : IQelPresetPopupMenu
    {
        juce::PopupMenu getPopupMenu() override { return {}; }
        void optionsMenuCallback (int) override {}
    };

    // The look-and-feel and the menu are declared before the toolbar, so they are destroyed after
    // it; the toolbar is given pointers to both.
    class Toolbar : public PresetFolderFixture
    {
    protected:
        QelLookAndFeel lookAndFeel;
        NoMenu menu;
        std::unique_ptr<ToolbarComponent> toolbar;
        juce::Component panel;

        Toolbar()
        {
            // The toolbar is given the processor and its properties object; the save tests set
            // "PreviousSampleSavePathKey" in that same object.
            toolbar = std::make_unique<ToolbarComponent> (&processor, processor.properties.get(), &lookAndFeel, &menu);
            // The centred case's expected positions rest on this 900-pixel width.
            panel.setBounds (0, 0, 900, 600);
            panel.addAndMakeVisible (*toolbar);
            toolbar->setBounds (panel.getLocalBounds());
        }

        ~Toolbar() override
        {
            // The panel comes off the desktop and loses its children before the toolbar is
            // destroyed; one test puts the panel on the desktop.
            panel.removeFromDesktop();
            panel.removeAllChildren();
            toolbar.reset();
        }

        // The browser is built with the toolbar, so its save access can be used before the browser
        // is ever shown.
        PresetAccessUtility& saveDialog() { return *toolbar->browser->presetAccess; }

        // A normalised value from 0 to 1; the parameter's default reads as 0.5 here.
        float drive() { return processor.params->getParameter ("drive")->getValue(); }

        // As the user's action in the editor: one step of the undo history.
        void setDrive (float value)
        {
            // Each ParameterEdit records one step in the undo manager, so two calls leave two
            // steps to undo.
            ParameterEdit edit (processor.params->undoManager);
            edit.set (*processor.params->getParameter ("drive"), value);
        }

        QelDialogComponent* openQuestion()
        {
            // Returns the first dialog among the toolbar's children, or null once the dialog has
            // been taken off it.
            for (auto* child : toolbar->getChildren())
                if (auto* dialog = dynamic_cast<QelDialogComponent*> (child))
                    return dialog;
            return nullptr;
        }
    };
} // namespace

// Worked numbers at scale 1: the bar ends at 14 + 272 = 286, and the browser button starts 5
// further on at 291. The save button starts at 321, right after it. Undo starts 7 after save's end
// of 355, at 362, and redo starts 3 after undo's end of 387, at 390. At scale 2 the button sizes
// and the bar's height double, but the bar's width and the gaps do not: 291 + 60 = 351, 415 + 7 =
// 422.
TEST_F (Toolbar, BarAndButtonsSitWhereTheLayoutPutsThem)
{
    struct Case
    {
        const char* description;
        float scale;
        bool centre;
        int barX;
        juce::Rectangle<int> bar, browser, save, undo, redo;
    } cases[] = {
        {"after construction",
         1.0f,
         false,
         0,
         {14, 6, 272, 26},
         {291, 4, 30, 30},
         {321, 2, 34, 34},
         {362, 4, 25, 30},
         {390, 4, 25, 30}},
        {"centred and shifted",
         1.0f,
         true,
         10,
         {310, 6, 272, 26},
         {587, 4, 30, 30},
         {617, 2, 34, 34},
         {658, 4, 25, 30},
         {686, 4, 25, 30}},
        {"scale 2",
         2.0f,
         false,
         0,
         {14, 6, 272, 52},
         {291, 4, 60, 60},
         {351, 2, 64, 64},
         {422, 4, 50, 60},
         {475, 4, 50, 60}},
    };
    for (const auto& c : cases)
    {
        // Layout reads these fields only when resized runs, so each case sets them and then calls
        // it.
        toolbar->scale = c.scale;
        toolbar->centreBar = c.centre;
        toolbar->barX = c.barX;
        toolbar->resized();
        EXPECT_EQ (toolbar->presetBar->getBounds(), c.bar) << c.description;
        EXPECT_EQ (toolbar->browserButton->getBounds(), c.browser) << c.description;
        EXPECT_EQ (toolbar->saveButton->getBounds(), c.save) << c.description;
        EXPECT_EQ (toolbar->undoButton->getBounds(), c.undo) << c.description;
        EXPECT_EQ (toolbar->redoButton->getBounds(), c.redo) << c.description;
    }
}

TEST_F (Toolbar, LetsClicksOnEmptyAreasThroughAndKeepsTheBrowserUntilShown)
{
    // Both flags start at the opposite of what is expected, so the test shows that the call wrote
    // both of them.
    bool self = true, children = false;
    toolbar->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);
    // The browser is attached to the toolbar only when it is first shown.
    EXPECT_EQ (toolbar->browser->getParentComponent(), nullptr);
    EXPECT_EQ (toolbar->presetBar->getParentComponent(), toolbar.get());

    const auto text = lookAndFeel.getActualTextColour (*toolbar);
    // Each colour channel is divided by 1.4 and truncated by the cast, while alpha is kept; a red
    // of 200, for example, gives 142.
    EXPECT_EQ (toolbar->saveButton->offColour,
               juce::Colour ((juce::uint8) (text.getRed() / 1.4f), (juce::uint8) (text.getGreen() / 1.4f),
                             (juce::uint8) (text.getBlue() / 1.4f), text.getAlpha()));
    EXPECT_EQ (toolbar->saveButton->onColour, text);
}

TEST_F (Toolbar, UndoAndRedoActOnTheRecordedParameterChanges)
{
    setDrive (0.2f);
    setDrive (0.7f);
    ASSERT_FLOAT_EQ (drive(), 0.7f);

    // Two undos go from 0.7 to 0.2 and then to the default 0.5; two redos return to 0.7, and a
    // third redo finds nothing to redo.
    struct Step
    {
        QelIconButtonComponent* button;
        float expected;
    } steps[] = {
        {toolbar->undoButton.get(), 0.2f}, {toolbar->undoButton.get(), 0.5f}, // the default
        {toolbar->redoButton.get(), 0.2f}, {toolbar->redoButton.get(), 0.7f},
        {toolbar->redoButton.get(), 0.7f}, // nothing left to redo
    };
    for (const auto& s : steps)
    {
        // The press alone must act; the release is then checked to leave the value unchanged.
        Mouse::press (*s.button);
        EXPECT_FLOAT_EQ (drive(), s.expected);
        Mouse::release (*s.button);
        EXPECT_FLOAT_EQ (drive(), s.expected) << "the release does not act again";
    }
}

// The order of choice: with no current file, Default.qelvesk goes in the remembered folder, else
// in the preset folder. A loaded preset is suggested itself. Once that file is deleted, its name
// is suggested in the remembered folder.
TEST_F (Toolbar, SaveDialogOpensInTheCurrentPresetsFolderElseTheRememberedOneElseThePresetFolder)
{
    const auto loaded = addPreset ("Sub/Tape.qelvesk");
    const auto remembered = addFolder ("Remembered");

    EXPECT_EQ (saveDialog().getSuggestedFile(), root.getChildFile ("Default.qelvesk")) << "fresh instance";

    processor.properties->setProperty ("PreviousSampleSavePathKey", remembered.getFullPathName());
    EXPECT_EQ (saveDialog().getSuggestedFile(), remembered.getChildFile ("Default.qelvesk"));

    processor.loadPreset (loaded.getFullPathName());
    EXPECT_EQ (saveDialog().getSuggestedFile(), loaded);

    loaded.deleteFile();
    EXPECT_EQ (saveDialog().getSuggestedFile(), remembered.getChildFile ("Tape.qelvesk")) << "the current file is gone";
}

// The extension is appended unless the name already ends with it in any case, so "Notes.txt"
// becomes "Notes.txt.qelvesk" and keeps ".txt" in the program name. A save also makes the saved
// file's folder the remembered one.
TEST_F (Toolbar, SavingNamesTheFileWithTheExtensionAndListsItWhateverItsCase)
{
    struct Case
    {
        juce::String chosen, written, programName;
    } cases[] = {
        {"Echo", "Echo.qelvesk", "Echo"},
        {"Loud.QELVESK", "Loud.QELVESK", "Loud"},
        {"Notes.txt", "Notes.txt.qelvesk", "Notes.txt"},
    };
    addFolder ("Mine");
    for (const auto& c : cases)
    {
        saveDialog().saveChosenFile (root.getChildFile ("Mine").getChildFile (c.chosen));
        EXPECT_TRUE (root.getChildFile ("Mine").getChildFile (c.written).existsAsFile()) << c.chosen;
        EXPECT_EQ (processor.getProgramNameInternal(), c.programName) << c.chosen;
        EXPECT_EQ (processor.getProgramFullPath(), "") << "saving does not change the current path";
        EXPECT_EQ (processor.properties->getProperty ("PreviousSampleSavePathKey", {}),
                   root.getChildFile ("Mine").getFullPathName());
        // Calling the timer callback directly updates the displayed name without waiting for the
        // timer.
        toolbar->presetBar->timerCallback();
        EXPECT_EQ (toolbar->presetBar->displayedName, c.programName);
    }

    juce::StringArray listed;
    for (const auto& f : PresetFolderWalk::listPresetFiles (root, "qelvesk", true))
        listed.add (f.getFileName());
    EXPECT_EQ (listed, juce::StringArray ({"Echo.qelvesk", "Loud.QELVESK", "Notes.txt.qelvesk"}));

    // An empty file writes nothing and leaves the name from the last save.
    saveDialog().saveChosenFile (juce::File()); // cancelled
    EXPECT_EQ (processor.getProgramNameInternal(), "Notes.txt");
}

// The chosen "Echo.txt" is turned into "Echo.txt.qelvesk", which already exists, so the question
// names the appended file. CANCEL (index 0) leaves the file as it was, while YES writes the
// current settings over it.
TEST_F (Toolbar, SavingOverAnExistingFileOfTheAppendedNameAsksInTheProjectsDialog)
{
    const auto existing = addPreset ("Echo.txt.qelvesk", 0.9f);
    const auto before = existing.loadFileAsString();
    setDrive (0.1f);

    struct Case
    {
        const char* button;
        int index;
        bool replaced;
    } cases[] = {{"CANCEL", 0, false}, {"YES", ReplaceDialog::yesButton, true}};

    for (const auto& c : cases)
    {
        saveDialog().saveChosenFile (root.getChildFile ("Echo.txt"));
        auto* question = openQuestion();
        ASSERT_NE (question, nullptr) << c.button;
        EXPECT_EQ (question->message, "Replace the File \"Echo.txt.qelvesk\" ?");
        // The write waits for the answer, so the file still holds its old content.
        EXPECT_EQ (existing.loadFileAsString(), before) << "nothing is written before the answer";

        Mouse::press (*question->buttons[c.index]);
        EXPECT_EQ (openQuestion(), nullptr) << c.button;
        EXPECT_EQ (existing.loadFileAsString() != before, c.replaced) << c.button;
        // Only the name with the extension appended is ever written, never the chosen name itself.
        EXPECT_FALSE (root.getChildFile ("Echo.txt").exists());
    }
    // Loading the replaced file gives back the 0.1 set before the save.
    processor.loadPreset (existing.getFullPathName());
    EXPECT_FLOAT_EQ (drive(), 0.1f) << "the replaced file holds the new settings";
}

TEST_F (Toolbar, SavingAFileThatDoesNotExistYetAsksNothing)
{
    int asked = 0;
    // The replacement callback counts the question and never answers it, so no replacement is
    // written.
    saveDialog().askToReplace = [&] (const juce::File&, std::function<void (bool)>) { ++asked; };
    saveDialog().saveChosenFile (root.getChildFile ("Brand New"));
    EXPECT_EQ (asked, 0);
    EXPECT_TRUE (root.getChildFile ("Brand New.qelvesk").existsAsFile());
    // The file now exists from the first save, so this save asks.
    saveDialog().saveChosenFile (root.getChildFile ("Brand New.qelvesk"));
    EXPECT_EQ (asked, 1);
}

TEST_F (Toolbar, BrowserButtonShowsTheBrowserScansOnlyTheFirstTimeAndSelectsTheCurrentPreset)
{
    // The browser takes its scan over only while it is on the screen.
    panel.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    panel.setVisible (true);
    addPreset ("A.qelvesk");
    const auto current = addPreset ("Sub/B.qelvesk");
    processor.loadPreset (current.getFullPathName());

    // The first showing of the browser starts its scan.
    Mouse::press (*toolbar->browserButton);
    Mouse::release (*toolbar->browserButton);
    auto& browser = *toolbar->browser;
    EXPECT_EQ (browser.getParentComponent(), toolbar.get());
    EXPECT_TRUE (browser.isVisible());
    EXPECT_TRUE (toolbar->isAlwaysOnTop());
    EXPECT_FALSE (browser.presetsNeedReading);
    // Waits for the scan to finish, which finds A and Sub/B.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return !browser.scanPending.load(); }));
    EXPECT_EQ (browser.presetList->shownPresets.size(), 2);
    EXPECT_EQ (browser.presetList->getSelectedRecord().fullPath, current.getFullPathName());

    // Closing and showing again keeps the list and only reselects.
    toolbar->removeChildComponent (&browser);
    // C is added after the first scan, so a list of 2 proves that the second showing did not scan
    // again.
    addPreset ("C.qelvesk");
    // Clearing the selection shows that the second showing selects the current preset again.
    browser.presetList->table.deselectAllRows();
    Mouse::press (*toolbar->browserButton);
    EXPECT_EQ (browser.getParentComponent(), toolbar.get());
    EXPECT_EQ (browser.presetList->shownPresets.size(), 2) << "no second scan";
    EXPECT_EQ (browser.presetList->getSelectedRecord().fullPath, current.getFullPathName());
}

TEST_F (Toolbar, AFailedSaveSaysSoAndKeepsTheNameAndTheRememberedFolder)
{
    const auto loaded = addPreset ("Tape.qelvesk");
    processor.loadPreset (loaded.getFullPathName());
    toolbar->presetBar->timerCallback();
    const auto remembered = addFolder ("Remembered");
    processor.properties->setProperty ("PreviousSampleSavePathKey", remembered.getFullPathName());
    const auto filesBefore = PresetFolderWalk::listPresetFiles (root, "qelvesk", true);

    // A folder that went away while the dialog was open: nothing can be written there.
    saveDialog().saveChosenFile (root.getChildFile ("Gone/Echo"));

    // The failure message is parented to the toolbar, and the loaded name, the path, the
    // remembered folder and the files all stay as they were.
    auto* message = saveDialog().messageDialog.get();
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (message->getParentComponent(), toolbar.get());
    EXPECT_EQ (message->message, "The File \"Echo.qelvesk\" could not be written.");
    EXPECT_EQ (processor.getProgramNameInternal(), "Tape");
    toolbar->presetBar->timerCallback();
    EXPECT_EQ (toolbar->presetBar->displayedName, "Tape");
    EXPECT_EQ (processor.getProgramFullPath(), loaded.getFullPathName());
    EXPECT_EQ (processor.properties->getProperty ("PreviousSampleSavePathKey", {}), remembered.getFullPathName());
    EXPECT_EQ (PresetFolderWalk::listPresetFiles (root, "qelvesk", true), filesBefore);

    // Button 0 is OK, which takes the message off the toolbar.
    Mouse::press (*message->buttons[0]);
    EXPECT_EQ (message->getParentComponent(), nullptr) << "OK closes the message";
}

// A name of the longest length a file may have: the question and the failure message shorten it,
// so that what is asked or what went wrong still shows in the lines the dialog draws.
TEST_F (Toolbar, MessagesShortenALongFileNameAndStillShowTheQuestionAndTheReason)
{
    const auto extension = juce::String (".qelvesk");
    // Thirty characters repeated 9 times give 270, which is cut to 255 - 8 = 247 so that the full
    // name is 255 characters long.
    const auto stem = juce::String::repeatedString ("An Extremely Long Preset Name ", 9)
                          .substring (0, 255 - extension.length());
    // Written under a short name and moved: a temporary file beside it could not be named.
    const auto existing = root.getChildFile (stem + extension);
    ASSERT_TRUE (addPreset ("short.qelvesk").moveFileTo (existing));
    const auto ellipsis = juce::String::charToString (0x2026);

    // The file exists, so the save asks through the replace dialog; its drawn text ends with an
    // ellipsis before the closing quote and question mark.
    saveDialog().saveChosenFile (existing);
    auto* question = saveDialog().replaceDialog.get();
    ASSERT_NE (question, nullptr);
    EXPECT_TRUE (question->message.startsWith ("Replace the File \"An Extremely Long Preset Name")) << question->message;
    EXPECT_TRUE (drawnText (*question).endsWith (ellipsis + "\"?")) << drawnText (*question);
    // Button 0 closes the question without replacing the file.
    Mouse::press (*question->buttons[0]);

    // A folder that went away while the dialog was open: the file cannot be written there.
    saveDialog().saveChosenFile (root.getChildFile ("Gone").getChildFile (stem + extension));
    auto* message = saveDialog().messageDialog.get();
    ASSERT_NE (message, nullptr);
    // The cut name still leaves the reason visible after the ellipsis.
    EXPECT_TRUE (drawnText (*message).endsWith (ellipsis + "\"couldnotbewritten.")) << drawnText (*message);
}

// "Echo" saved where a folder Echo.qelvesk is: the folder is never replaced, however the question
// would be answered; nothing is written and the message says why.
TEST_F (Toolbar, SavingOverAFolderOfTheSameNameWritesNothingAndSaysAFolderExists)
{
    const auto loaded = addPreset ("Tape.qelvesk");
    processor.loadPreset (loaded.getFullPathName());
    const auto folder = addFolder ("Echo.qelvesk");
    const auto filesBefore = PresetFolderWalk::listPresetFiles (root, "qelvesk", true);

    saveDialog().saveChosenFile (root.getChildFile ("Echo"));
    // A YES is pressed only if a question is on screen, so the checks hold whether or not the
    // toolbar asks.
    if (auto* question = saveDialog().replaceDialog.get(); question != nullptr && question->getParentComponent() != nullptr)
        Mouse::press (*question->buttons[ReplaceDialog::yesButton]);

    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (PresetFolderWalk::listPresetFiles (root, "qelvesk", true), filesBefore);
    EXPECT_EQ (processor.getProgramNameInternal(), "Tape");
    // The remembered folder stays unset, since a save that writes nothing does not record a
    // folder.
    EXPECT_EQ (processor.properties->getProperty ("PreviousSampleSavePathKey", {}), "");

    auto* message = saveDialog().messageDialog.get();
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (message->getParentComponent(), toolbar.get());
    EXPECT_EQ (message->message, "The File \"Echo.qelvesk\" was not written: a folder of that name exists.");
}

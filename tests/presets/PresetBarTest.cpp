/*
 * Drives the preset bar's arrows, name and menu through simulated mouse clicks and direct calls,
 * with each test starting from a fresh preset folder. The fixture builds one bar over the
 * fixture's processor, a look-and-feel and a recording menu, then places it at a fixed size that
 * the layout and painting tests depend on. Stepping tests fill the folder, click the arrows and
 * read back the processor's current program relative to the folder. The order checks also compare
 * against the folder walk's own listing. Other tests cover the name refresh on the timer, the menu
 * window's life cycle, the arrow shapes and the painted pixels.
 */
#include "presets/PresetFolderWalk.h"
#include "presets/PresetTestSupport.h"
#include "presets/bar/ChangePresetUtil.h"
#include "presets/bar/PresetComponent.h"
#include "support/RenderedComponent.h"
#include "ui/lookandfeel/QelLookAndFeel.h"

#include <sys/stat.h>

namespace
{
    // The preset menu as the bar sees it: counts the menus built and records the results passed on.
    struct RecordingMenu : IQelPresetPopupMenu
    {
        // Goes up on each getPopupMenu call, so a test can tell that a press on the bar built the
        // menu.
        int menusBuilt = 0;
        juce::Array<int> results;

        juce::PopupMenu getPopupMenu() override
        {
            ++menusBuilt;
            juce::PopupMenu menu;
            menu.addItem (4, "Show Presets Folder...");
            return menu;
        }

        // Keeps every id handed on, including 0 when the menu is dismissed without a choice.
        void optionsMenuCallback (int itemId) override { results.add (itemId); }
    };

    class PresetBar : public PresetFolderFixture
    {
    protected:
        QelLookAndFeel lookAndFeel;
        RecordingMenu menu;
        // The bar is declared after the menu and look-and-feel it points to, so both exist when it
        // is built and are destroyed only after it.
        PresetComponent bar{&menu, &lookAndFeel, &processor};

        // Later tests depend on this size: 272 wide gives the menu's minimum width, and 26 high
        // gives the 26 by 26 arrows.
        PresetBar() { bar.setBounds (14, 6, 272, 26); }

        // The tree every stepping test uses, and the order the arrows walk it in: by full path
        // in natural order ignoring case, across folders, whatever the case of the extension.
        void addTree()
        {
            // Only the files ending in the preset extension take part; notes.txt, the bare
            // "qelvesk" and b/d/readme are there to be skipped, as is the empty folder.
            for (auto* path : {"Echo 10.qelvesk", "Echo 2.qelvesk", "a.qelvesk", "b/C.qelvesk", "b/d/E.QELVESK",
                               ".hidden.qelvesk", "notes.txt", "qelvesk", "b/d/readme"})
                addPreset (path);
            addFolder ("empty");
        }

        // Traced by full path ignoring case: "." sorts before letters, so .hidden comes first;
        // "b/C" precedes "b/d/E" because c is before d; every "b/..." path precedes "Echo"; and
        // "Echo 2" precedes "Echo 10" because 2 is less than 10 by value.
        const juce::StringArray walkOrder{".hidden.qelvesk", "a.qelvesk",      "b/C.qelvesk",
                                          "b/d/E.QELVESK",   "Echo 2.qelvesk", "Echo 10.qelvesk"};
    };
} // namespace

TEST_F (PresetBar, NextArrowWalksTheWholeTreeInNaturalOrderAndStopsAtTheLastFile)
{
    addTree();
    // Nothing is loaded at the start, so the first next click must load the first file in the
    // walk.
    ASSERT_EQ (processor.getProgramFullPath(), "");

    juce::StringArray visited;
    // Two clicks more than there are files; because addIfNotAlreadyThere ignores repeats, the
    // extra clicks add nothing only if the arrow stays on the last file.
    for (int i = 0; i < walkOrder.size() + 2; ++i)
    {
        Mouse::click (*bar.nextButton);
        visited.addIfNotAlreadyThere (currentRelative());
        EXPECT_EQ (bar.displayedName, processor.getProgramNameInternal()) << "the name shows at once after a step";
    }
    // An equal list shows every preset was reached exactly in walk order, with nothing skipped or
    // added.
    EXPECT_EQ (visited, walkOrder);

    juce::StringArray back;
    for (int i = 0; i < walkOrder.size() + 2; ++i)
    {
        Mouse::click (*bar.previousButton);
        back.addIfNotAlreadyThere (currentRelative());
    }
    juce::StringArray expectedBack;
    // The walk back starts at the last file, so the first new path after it is the second-to-last;
    // for six files that is entries 4 down to 0.
    for (int i = walkOrder.size() - 2; i >= 0; --i)
        expectedBack.add (walkOrder[i]);
    EXPECT_EQ (back, expectedBack);
}

TEST_F (PresetBar, StepsFromEachStartingPointFollowTheRule)
{
    addTree();
    struct Case
    {
        const char* description;
        juce::String current; // relative to the preset folder, or an absolute path
        int step;
        juce::String expected; // relative; "" = nothing loaded
    } cases[] = {
        {"no current program: next loads the first file", "", +1, ".hidden.qelvesk"},
        {"no current program: previous does nothing", "", -1, ""},
        {"a current program outside the list counts as before the first", "/elsewhere/x.qelvesk", +1,
         ".hidden.qelvesk"},
        {"at the last file next does nothing", "Echo 10.qelvesk", +1, ""},
        {"at the first file previous does nothing", ".hidden.qelvesk", -1, ""},
        {"a path differing only in letter case counts as the file", "B/c.QELVESK", +1, "b/d/E.QELVESK"},
        {"across a folder boundary upwards", "b/d/E.QELVESK", +1, "Echo 2.qelvesk"},
        {"across a folder boundary backwards", "Echo 2.qelvesk", -1, "b/d/E.QELVESK"},
        {"digit runs compare by value", "Echo 2.qelvesk", +1, "Echo 10.qelvesk"},
    };

    for (const auto& c : cases)
    {
        // Paths starting with "/" and the empty path are used as given; any other path is resolved
        // below the preset folder.
        const auto current = c.current.startsWith ("/") || c.current.isEmpty()
                                 ? c.current
                                 : root.getChildFile (c.current).getFullPathName();
        processor.setProgramFullPath (current);
        // Calls the stepping helper directly, bypassing the buttons, with the step of +1 or -1
        // taken from the case.
        ChangePresetUtil::nextPreset (processor, true, c.step);
        // An empty expectation means the step must leave the current path exactly as it was set,
        // not clear it.
        EXPECT_EQ (processor.getProgramFullPath(),
                   c.expected.isEmpty() ? current : root.getChildFile (c.expected).getFullPathName())
            << c.description;
    }
}

TEST_F (PresetBar, PresetsWhoseNamesDifferOnlyInLetterCaseAreEachSteppedOnceBothWays)
{
    // File names are case-sensitive, so these are separate presets; they sort as equals and
    // stand side by side in the walk, in the order the listing gives them.
    struct Case
    {
        const char* description;
        juce::StringArray files;
    } cases[] = {
        {"twins before another file", {"A/echo.qelvesk", "A/ECHO.qelvesk", "A/fox.qelvesk"}},
        {"twins at the end", {"A/abc.qelvesk", "A/Pad.qelvesk", "A/pad.qelvesk"}},
        {"three spellings, the extension's included", {"x.qelvesk", "X.qelvesk", "x.QELVESK", "y.qelvesk"}},
        {"twin folders", {"Dir/e.qelvesk", "dir/e.qelvesk", "dIR/f.qelvesk"}},
    };

    for (const auto& c : cases)
    {
        // Each case needs its own folder contents, so the folder is rebuilt and the current
        // program cleared first.
        ASSERT_TRUE (root.deleteRecursively() && root.createDirectory());
        processor.setProgramFullPath ({});
        for (const auto& file : c.files)
            addPreset (file);
        juce::StringArray order;
        // Twins compare as equal, so their relative order comes from the listing itself rather
        // than from the case's file list.
        for (const auto& file : PresetFolderWalk::listPresetFiles (root, "qelvesk", true))
            order.add (relative (file.getFullPathName()));
        // Every spelling must be listed separately; a count below the case's file count would mean
        // twins were merged.
        ASSERT_EQ (order.size(), c.files.size()) << c.description;

        juce::StringArray forward;
        for (int i = 0; i < order.size(); ++i)
        {
            Mouse::click (*bar.nextButton);
            forward.add (currentRelative());
        }
        EXPECT_EQ (forward, order) << c.description;

        juce::StringArray back;
        // From the last file, one click fewer than the count walks back to the first, each twin
        // visited once.
        for (int i = order.size() - 2; i >= 0; --i)
        {
            Mouse::click (*bar.previousButton);
            back.add (currentRelative());
        }
        juce::StringArray expectedBack;
        for (int i = order.size() - 2; i >= 0; --i)
            expectedBack.add (order[i]);
        EXPECT_EQ (back, expectedBack) << c.description;
    }
}

TEST_F (PresetBar, WithoutSubFoldersOnlyTheTopFolderIsStepped)
{
    addTree();
    // With this off, the next clicks must stay in the top folder and never enter b or b/d.
    bar.searchSubFolders = false;
    juce::StringArray visited;
    for (int i = 0; i < 6; ++i)
    {
        Mouse::click (*bar.nextButton);
        visited.addIfNotAlreadyThere (currentRelative());
    }
    // This is the top-level part of the full walk order; the two files below b are left out.
    EXPECT_EQ (visited, juce::StringArray ({".hidden.qelvesk", "a.qelvesk", "Echo 2.qelvesk", "Echo 10.qelvesk"}));
}

TEST_F (PresetBar, LinksBackUpTheTreeAreSteppedThroughOnce)
{
    addPreset ("a.qelvesk");
    addPreset ("sub/b.qelvesk");
    // Both links lead back to a folder already being walked: one to the root and one to its own
    // parent folder.
    addLink ("sub/up", root);
    addLink ("sub/again", root.getChildFile ("sub"));

    const auto files = PresetFolderWalk::listPresetFiles (root, "qelvesk", true);
    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getFileName());
    // Each file appears once, under its real path, however many links lead back to it.
    EXPECT_EQ (names, juce::StringArray ({"a.qelvesk", "b.qelvesk"}));

    Mouse::click (*bar.nextButton);
    Mouse::click (*bar.nextButton);
    // The third click finds no later file, so the current program stays on the second one.
    Mouse::click (*bar.nextButton);
    EXPECT_EQ (currentRelative(), "sub/b.qelvesk");
}

TEST_F (PresetBar, EmptyPresetFolderMakesTheArrowsDoNothing)
{
    // The folder holds only folders and no files, so neither arrow has anything to load and the
    // path stays empty.
    addFolder ("empty/deeper");
    Mouse::click (*bar.nextButton);
    Mouse::click (*bar.previousButton);
    EXPECT_EQ (processor.getProgramFullPath(), "");
}

TEST_F (PresetBar, StepsOnThePressAndTheReleaseDoesNotStepAgain)
{
    addTree();
    // Holding the button down already steps and sets the toggle state that makes it draw as
    // pressed.
    Mouse::press (*bar.nextButton);
    EXPECT_TRUE (bar.nextButton->getToggleState());
    EXPECT_EQ (currentRelative(), ".hidden.qelvesk");
    // The release only clears the pressed look; a second step here would skip a preset.
    Mouse::release (*bar.nextButton);
    EXPECT_FALSE (bar.nextButton->getToggleState());
    EXPECT_EQ (currentRelative(), ".hidden.qelvesk");
}

TEST_F (PresetBar, NameFollowsLoadsFromElsewhereOnTheNextTick)
{
    const auto file = addPreset ("Far Away.qelvesk");
    EXPECT_EQ (bar.displayedName, "Default");
    // A load made directly on the processor does not change the shown name by itself.
    processor.loadPreset (file.getFullPathName());
    EXPECT_EQ (bar.displayedName, "Default");
    // The timer tick is what takes over the processor's program name.
    bar.timerCallback();
    EXPECT_EQ (bar.displayedName, "Far Away");
    EXPECT_TRUE (bar.isTimerRunning());
    // The timer keeps running at 10 ms, so loads made outside the bar appear within one tick.
    EXPECT_EQ (bar.getTimerInterval(), 10);
}

TEST_F (PresetBar, ArrowsSitAtBothEndsAndTheMenuOpensAtLeastAsWideAsTheBar)
{
    EXPECT_EQ (bar.previousButton->getBounds(), juce::Rectangle<int> (0, 0, 26, 26));
    // Each arrow is a square as high as the bar: 272 - 26 = 246 puts the right one flush with the
    // end.
    EXPECT_EQ (bar.nextButton->getBounds(), juce::Rectangle<int> (246, 0, 26, 26));

    const auto options = bar.menuOptions();
    EXPECT_EQ (options.getTargetComponent(), &bar);
    // The menu's minimum width equals the bar's full width of 272.
    EXPECT_EQ (options.getMinimumWidth(), 272);

    // A click on the name shows the menu window at once; dismissing it passes 0 on.
    auto& desktop = juce::Desktop::getInstance();
    const auto windowsBefore = desktop.getNumComponents();
    // A press on the bar itself, away from the arrows, builds the menu and opens its window right
    // away.
    Mouse::press (bar);
    EXPECT_EQ (menu.menusBuilt, 1);
    ASSERT_EQ (desktop.getNumComponents(), windowsBefore + 1);
    EXPECT_GE (desktop.getComponent (windowsBefore)->getWidth(), 272);
    juce::PopupMenu::dismissAllActiveMenus();
    // The dismissal reaches the menu only through the message loop, so the test waits for it.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return !menu.results.isEmpty(); }));
    EXPECT_EQ (menu.results, juce::Array<int> ({0}));
}

TEST_F (PresetBar, MenuResultArrivingAfterTheBarIsGoneIsDropped)
{
    // The menu is opened through the bar, as a click on the name does it; the bar then goes
    // (the editor closes) before the menu's result arrives.
    auto doomed = std::make_unique<PresetComponent> (&menu, &lookAndFeel, &processor);
    doomed->setBounds (14, 6, 272, 26);
    auto& desktop = juce::Desktop::getInstance();
    const auto windowsBefore = desktop.getNumComponents();
    Mouse::press (*doomed);
    ASSERT_EQ (menu.menusBuilt, 1);
    ASSERT_EQ (desktop.getNumComponents(), windowsBefore + 1) << "the menu is showing";

    // The bar is destroyed while its menu window is still open.
    doomed.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return desktop.getNumComponents() == windowsBefore; }));
    // Keeps the loop running a little longer after the window closes, so a late result would still
    // have time to arrive.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (menu.results.isEmpty()) << "the result of a menu whose bar is gone is dropped";

    // With the bar alive, the same steps pass the result on.
    Mouse::press (bar);
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return !menu.results.isEmpty(); }));
    EXPECT_EQ (menu.results, juce::Array<int> ({0}));
}

TEST_F (PresetBar, ArrowTrianglesPointOutwardsAndContrastWhilePressed)
{
    auto left = QelArrowButtonComponent::triangle (26.0f, 26.0f, true).getBounds();
    // The triangle fills a 16 by 16 square inset 5 pixels from each edge of a 26 by 26 button.
    EXPECT_EQ (left, juce::Rectangle<float> (5.0f, 5.0f, 16.0f, 16.0f));
    EXPECT_FALSE (QelArrowButtonComponent::triangle (26.0f, 26.0f, true).contains (6.0f, 6.0f));
    // With true the top-left corner near (6, 6) stays empty while the area near (20, 6) is filled,
    // so that triangle points left; with false the top-left is filled and it points right.
    EXPECT_TRUE (QelArrowButtonComponent::triangle (26.0f, 26.0f, false).contains (6.0f, 6.0f));
    EXPECT_TRUE (QelArrowButtonComponent::triangle (26.0f, 26.0f, true).contains (20.0f, 6.0f));

    const auto image = RenderedComponent::render (*bar.nextButton, 26, 26);
    // The point (7, 13) lies inside the right-pointing next arrow, near its flat side, so it shows
    // the arrow's fill colour.
    EXPECT_EQ (image.getPixelAt (7, 13).getARGB(), lookAndFeel.getActualTextColour (*bar.nextButton).getARGB());
    bar.nextButton->setToggleState (true, juce::dontSendNotification);
    const auto pressed = RenderedComponent::render (*bar.nextButton, 26, 26);
    // When pressed, the same point takes the text colour made contrasting by 0.3, so the arrow
    // stands out while held.
    EXPECT_EQ (pressed.getPixelAt (7, 13).getARGB(),
               lookAndFeel.getActualTextColour (*bar.nextButton).contrasting (0.3f).getARGB());
}

// The bar's own painting: its fill is the look-and-feel's background colour (0xff424141), the
// name is drawn in its text colour (0xffbbbbbb) in the plain Roboto Medium face at 0.7 times the
// bar's height, centred between the arrows and never shortened.
TEST_F (PresetBar, PaintsTheNameInTheLookAndFeelsColoursAtSevenTenthsOfItsHeight)
{
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    const struct
    {
        int width, height;
        const char* name;
        // Seven tenths of the bar's height: 0.7 × 26 = 18.2 and 0.7 × 40 = 28.
        float pointHeight;
    } cases[] = {
        { 272, 26, "Default", 18.2f },
        { 272, 26, "Far Away Echo With A Name Longer Than The Bar", 18.2f },
        { 400, 40, "Ping Pong 2", 28.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor.setProgramNameInternal (c.name);
        // The name is set on the processor and only taken over on a tick, as it would be in use.
        bar.timerCallback();
        bar.setSize (c.width, c.height);
        const auto image = RenderedComponent::render (bar);

        juce::Image expected (juce::Image::ARGB, c.width, c.height, true);
        {
            juce::Graphics g (expected);
            g.fillAll (juce::Colour (0xff424141));
            g.setColour (juce::Colour (0xffbbbbbb));
            const auto font = QelLookAndFeelBase::getFont (c.pointHeight, juce::Font::plain, "default");
            EXPECT_EQ (font.getTypefacePtr()->getName(), "Roboto");
            EXPECT_EQ (font.getTypefacePtr()->getStyle(), "Medium");
            g.setFont (font);
            // The expected text box runs between the arrows: for 272 by 26 it starts at x = 26 and
            // is 220 wide; false keeps the name from being cut short with an ellipsis.
            g.drawText (c.name, juce::Rectangle<int> (c.height, 0, c.width - 2 * c.height, c.height),
                        juce::Justification::centred, false);
        }

        // Between the arrows the bar is that, but for the rounding of a few edge pixels of a name
        // that runs under the arrows.
        int differing = 0, textPixels = 0;
        // Only the columns between the arrows are compared, because the arrows are drawn over a
        // long name.
        for (int y = 0; y < c.height; ++y)
            for (int x = c.height; x < c.width - c.height; ++x)
            {
                const auto a = image.getPixelAt (x, y), b = expected.getPixelAt (x, y);
                // A pixel counts as differing only if some channel is off by more than 1, which
                // allows for rounding.
                differing += std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                         std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) })
                                     > 1
                                 ? 1
                                 : 0;
                textPixels += image.getPixelAt (x, y) == juce::Colour (0xffbbbbbb) ? 1 : 0;
            }
        EXPECT_EQ (differing, 0);
        // More than 10 pixels in exactly the text colour shows that the name was really drawn, so
        // a blank bar cannot pass.
        EXPECT_GT (textPixels, 10);
        // Just right of the left arrow, in the top row, the bar shows its background colour.
        EXPECT_EQ (image.getPixelAt (c.height + 1, 1), juce::Colour (0xff424141));
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST_F (PresetBar, ArrowsStepOnlyThroughPresetsThatLoad)
{
    // The number is handed to the fixture's preset writer; the menu test shows it as the "drive"
    // value a preset loads.
    addPreset ("a.qelvesk", 0.1f);
    addPreset ("d.qelvesk", 0.4f);
    addPreset ("real/e.qelvesk", 0.5f);
    addLink ("b dangling.qelvesk", root.getChildFile ("nowhere.qelvesk"));
    addLink ("c linked.qelvesk", root.getChildFile ("real/e.qelvesk"));
    // A named pipe with the preset extension; the walk must pass over it instead of trying to read
    // it as a preset.
    ASSERT_EQ (::mkfifo (root.getChildFile ("c pipe.qelvesk").getFullPathName().toRawUTF8(), 0600), 0);
    // Temporaries that an interrupted save left behind, as the writers name them.
    addPreset (".a_temp1f2e3d4c.qelvesk");
    // These names start with a dot like .hidden.qelvesk, which is stepped, so they are excluded by
    // their temporary-file pattern and not because they are hidden.
    addPreset (".d_tempabc_2.QELVESK");

    juce::StringArray visited;
    for (int i = 0; i < 8; ++i)
    {
        Mouse::click (*bar.nextButton);
        visited.addIfNotAlreadyThere (currentRelative());
    }
    // The dangling link, the pipe and both temporaries are never reached, while the link to a real
    // file is stepped under its own name.
    EXPECT_EQ (visited, juce::StringArray ({"a.qelvesk", "c linked.qelvesk", "d.qelvesk", "real/e.qelvesk"}));

    juce::StringArray back;
    for (int i = 0; i < 8; ++i)
    {
        Mouse::click (*bar.previousButton);
        back.addIfNotAlreadyThere (currentRelative());
    }
    // Walking back from real/e.qelvesk reaches each loadable file once more, again skipping the
    // ones that do not load.
    EXPECT_EQ (back, juce::StringArray ({"d.qelvesk", "c linked.qelvesk", "a.qelvesk"}));
}

TEST_F (PresetBar, ALinkToALargeTreeIsWalkedNoFurtherThanTheMenu)
{
    // A tree of 1200 folders outside the preset folder, reached through one link inside it.
    const auto large = home.path().getChildFile ("large");
    for (int i = 0; i < 1200; ++i)
    {
        // Zero-padded names, F0000 to F1199, so the natural order matches the loop order.
        const auto file = large.getChildFile ("F" + juce::String (i).paddedLeft ('0', 4)).getChildFile ("P.qelvesk");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.create());
    }
    addPreset ("a.qelvesk");
    addLink ("linked", large);

    // The preset folder, the link and its first 999 folders make 1001: F0998 is the last one
    // listed, so the next arrow stops there.
    const auto last = root.getChildFile ("linked/F0998/P.qelvesk").getFullPathName();
    processor.setProgramFullPath (last);
    Mouse::click (*bar.nextButton);
    // F0998 is the last file listed, so the next arrow stays on it.
    EXPECT_EQ (processor.getProgramFullPath(), last);
    Mouse::click (*bar.previousButton);
    EXPECT_EQ (currentRelative(), "linked/F0997/P.qelvesk");

    const auto listed = PresetFolderWalk::listPresetFiles (root, "qelvesk", true);
    // 999 files from the linked folders plus a.qelvesk make 1000, with the preset folder's own
    // file first.
    EXPECT_EQ (listed.size(), 1000);
    EXPECT_EQ (listed.getFirst().getRelativePathFrom (root), "a.qelvesk");
}

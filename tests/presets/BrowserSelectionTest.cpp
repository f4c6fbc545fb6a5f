/*
 * Checks that the browser's selection, its edit fields and its saves follow the preset itself
 * rather than its row, through sorting, renaming, reloading, filtering and a pending scan. Each
 * test writes presets under the fixture's root, opens a browser and drives it through the
 * fixture's helpers. It then compares snapshots of the folder's preset files taken before and
 * after a save. `clickHeader` sorts through the header's own mouse handlers, `fileTexts` and
 * `changedFiles` give the snapshot and its difference, and `HeldScan` parks the list's scan job
 * inside its per-file hook so a test can act while the scan is pending.
 */
#include "BrowserFixture.h"

#include "presets/catalogue/FavoritesFile.h"

#include <map>

namespace browser_selection
{
    // A click on a column header, through the header's own mouse handling: the first click
    // sorts forwards, the next one on the same column backwards.
    void clickHeader (QelPresetListBox& list, int columnId)
    {
        // Passing true counts only visible columns, which gives the kind of index that
        // `getColumnPosition` takes, so the centre below lies inside the header cell of that
        // column.
        auto& header = list.table.getHeader();
        const auto area = header.getColumnPosition (header.getIndexOfColumnId (columnId, true));
        const auto event = BrowserFixture::mouseAt (header, area.getCentre());
        header.mouseDown (event);
        header.mouseUp (event);
        // Runs the message loop briefly so the sort, and whatever the list does in response, has
        // happened before the caller reads rows.
        BrowserFixture::pump (50);
    }

    // Keys are paths relative to the root, such as "User/Bravo.qelvesk", searched recursively.
    // `changedFiles` reports names in this form and the tests compare against it.
    std::map<juce::String, juce::String> fileTexts (const juce::File& root)
    {
        std::map<juce::String, juce::String> texts;
        for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*.qelvesk", juce::File::findFiles))
            texts[entry.getFile().getRelativePathFrom (root)] = entry.getFile().loadFileAsString();
        return texts;
    }

    // Returns added or edited files in the sorted key order of `after`, then removed ones. For
    // example, before {A: x, B: y} and after {B: z, C: w} gives {B, C, A}. Equal maps give an
    // empty array.
    juce::StringArray changedFiles (const std::map<juce::String, juce::String>& before,
                                    const std::map<juce::String, juce::String>& after)
    {
        juce::StringArray changed;
        for (const auto& [name, text] : after)
        {
            const auto found = before.find (name);
            if (found == before.end() || found->second != text)
                changed.add (name);
        }
        for (const auto& [name, text] : before)
            if (after.find (name) == after.end())
                changed.add (name);
        return changed;
    }

    // Holds a scan of the browser's list open until released (or destroyed), so a test can act
    // while it is pending. The scan job waits after its first file; the events outlive this
    // object, since the list keeps the hook.
    struct HeldScan
    {
        // Shared through a `shared_ptr` so that the hook, which the list keeps, still holds the
        // events after this object is gone. `release` is manual-reset, so once it is signalled
        // every later file's wait returns at once and the rest of the scan runs freely.
        struct Events
        {
            juce::WaitableEvent started;
            juce::WaitableEvent release { true };
        };

        explicit HeldScan (QelPresetListBox& list)
        {
            // The capture copies the pointer, not the object. The hook signals `started`, then
            // blocks the scan job until `release` is signalled, or for at most 20 s per call. The
            // file index argument is ignored.
            list.onFileScanned = [held = events] (int)
            {
                held->started.signal();
                held->release.wait (20000);
            };
        }

        // Releasing on destruction lets the scan finish when a test leaves early. Without it, the
        // job would stall in the hook until the 20 s wait timed out.
        ~HeldScan() { finish(); }

        // False if the scan job did not reach its first file within 10 s.
        bool waitUntilStarted() { return events->started.wait (10000); }
        void finish() { events->release.signal(); }

        std::shared_ptr<Events> events = std::make_shared<Events>();
    };
}

TEST (PresetBrowserSelection, SavingAfterSortingByAnyColumnWritesOnlyThePresetShownInTheFields)
{
    using namespace browser_selection;
    BrowserFixture fixture;
    // Every column orders these differently from the folder order, so a selection kept by row
    // number lands on another preset after a sort.
    fixture.writeUserPreset ("User/Bravo.qelvesk", { { "tags", "Zulu" }, { "soundbank", "Mmm" } });
    fixture.writeUserPreset ("User/Alpha.qelvesk", { { "tags", "Mike" }, { "soundbank", "Zzz" } });
    fixture.writeUserPreset ("User/Charlie.qelvesk", { { "tags", "Alpha" }, { "soundbank", "Aaa" } });
    fixture.writeUserPreset ("User/Delta.qelvesk", { { "tags", "Kilo" }, { "soundbank", "Bbb" } });
    auto& browser = fixture.open();
    auto& list = *browser.presetList;

    // A favourite, so the star column moves rows too.
    BrowserFixture::clickCell (list, BrowserFixture::rowOf (list, "Delta"), 1);
    BrowserFixture::selectByName (browser, "Bravo");
    const auto bravo = fixture.root.getChildFile ("User/Bravo.qelvesk");
    ASSERT_EQ (fixture.processor->getProgramFullPath(), bravo.getFullPathName());

    // Each round types a different description, "Round 1" to "Round 8". This makes every save
    // change Bravo's text, so an empty difference can only mean the save wrote nothing, never that
    // it rewrote the same bytes.
    int round = 0;
    for (const auto columnId : { 1, 2, 3, 4 })
    {
        for (const auto* direction : { "forwards", "backwards" })
        {
            SCOPED_TRACE ("column " + juce::String (columnId) + " " + direction);
            // Each column is clicked twice in a row. The first click sorts it forwards and the
            // second backwards, which the two assertions below confirm before anything is saved.
            clickHeader (list, columnId);
            ASSERT_EQ (list.table.getHeader().getSortColumnId(), columnId);
            ASSERT_EQ (list.table.getHeader().isSortedForwards(), juce::String (direction) == "forwards");

            const auto row = BrowserFixture::rowOf (list, "Bravo");
            EXPECT_TRUE (list.table.isRowSelected (row)) << "the highlight stays on the preset";
            EXPECT_EQ (list.table.getNumSelectedRows(), 1);
            EXPECT_EQ (list.getSelectedRecord().name, "Bravo");
            EXPECT_EQ (browser.nameEditor.getText(), "Bravo");

            // Taken after the sort and before the typing, so only the save's own writes appear in
            // the difference.
            const auto before = fileTexts (fixture.root);
            const auto description = "Round " + juce::String (++round);
            BrowserFixture::type (browser.presetInfo->descriptionEditor, description);
            BrowserFixture::press (*browser.saveButton);

            // Exactly one file may differ. A save that followed the row number instead of the
            // preset would write another file, or a second one.
            EXPECT_EQ (changedFiles (before, fileTexts (fixture.root)), juce::StringArray ({ "User/Bravo.qelvesk" }));
            EXPECT_EQ (PresetDocument::readFile (bravo)->getStringAttribute ("description"), description);
            EXPECT_EQ (fixture.processor->getProgramFullPath(), bravo.getFullPathName());
        }
    }
}

TEST (PresetBrowserSelection, RenamingAfterASortRenamesThePresetWhoseNameWasEdited)
{
    using namespace browser_selection;
    BrowserFixture fixture;
    fixture.writeUserPreset ("User/Alpha.qelvesk");
    fixture.writeUserPreset ("User/Bravo.qelvesk");
    fixture.writeUserPreset ("User/Charlie.qelvesk");
    auto& browser = fixture.open();
    auto& list = *browser.presetList;

    BrowserFixture::selectByName (browser, "Alpha");
    BrowserFixture::type (browser.nameEditor, "Alpha Two");
    // Two clicks sort the names backwards, so Alpha moves from the first row to the last. The
    // rename must still apply to the preset whose name field was edited.
    clickHeader (list, 2);
    clickHeader (list, 2); // names backwards: Alpha is no longer where it was
    BrowserFixture::press (*browser.saveButton);

    EXPECT_TRUE (fixture.root.getChildFile ("User/Alpha Two.qelvesk").existsAsFile());
    EXPECT_FALSE (fixture.root.getChildFile ("User/Alpha.qelvesk").exists());
    EXPECT_TRUE (fixture.root.getChildFile ("User/Bravo.qelvesk").existsAsFile());
    EXPECT_TRUE (fixture.root.getChildFile ("User/Charlie.qelvesk").existsAsFile());
    EXPECT_EQ (list.getSelectedRecord().name, "Alpha Two");
}

TEST (PresetBrowserSelection, AReloadThatCannotReselectThePresetLeavesNothingSelectedAndTheFieldsEmpty)
{
    using namespace browser_selection;
    BrowserFixture fixture;
    for (const auto* name : { "B1", "B2", "B3", "B4" })
        fixture.writeUserPreset ("User/" + juce::String (name) + ".qelvesk", { { "author", name } });
    auto& browser = fixture.open();
    auto& list = *browser.presetList;

    BrowserFixture::selectByName (browser, "B3");
    BrowserFixture::type (browser.nameEditor, "Renamed");
    ASSERT_TRUE (browser.nameEdited);

    // The program moves elsewhere (a preset outside the folder) and a new preset comes in
    // ahead of the selected one.
    fixture.processor->setProgramFullPath (fixture.home.path().getChildFile ("Elsewhere.qelvesk").getFullPathName());
    fixture.writeUserPreset ("User/B0.qelvesk");
    const auto before = fileTexts (fixture.root);

    BrowserFixture::click (browser.reloadButton);
    ASSERT_TRUE (BrowserFixture::waitForScan (browser));
    BrowserFixture::pump (50);

    EXPECT_EQ (list.table.getNumSelectedRows(), 0);
    EXPECT_EQ (list.getSelectedRecord().fullPath, juce::String());
    EXPECT_EQ (browser.nameEditor.getText(), juce::String());
    EXPECT_FALSE (browser.nameEdited);
    EXPECT_EQ (browser.presetInfo->authorEditor.getText(), juce::String());

    BrowserFixture::type (browser.presetInfo->descriptionEditor, "typed after the reload");
    BrowserFixture::press (*browser.saveButton);
    // With nothing selected after the reload, the typed description and the save must write no
    // preset file at all.
    EXPECT_TRUE (changedFiles (before, fileTexts (fixture.root)).isEmpty());
}

TEST (PresetBrowserSelection, AFilterThatHidesTheSelectedPresetClearsItsFields)
{
    using namespace browser_selection;
    BrowserFixture fixture;
    fixture.writeUserPreset ("User/Echo.qelvesk", { { "author", "Ann" } });
    fixture.writeUserPreset ("Other/Pad.qelvesk");
    auto& browser = fixture.open();

    BrowserFixture::selectByName (browser, "Echo");
    BrowserFixture::type (browser.nameEditor, "Echo Two");
    ASSERT_EQ (browser.presetInfo->authorEditor.getText(), "Ann");

    // Choosing the "Other" soundbank chip leaves only Pad in the list, which hides the selected
    // Echo and its pending name edit.
    for (auto* chip : browser.soundbankFilterView->filterList->chips)
        if (chip->value == "Other")
            chip->mouseUp (BrowserFixture::mouseAt (*chip, { 2, 2 }));
    BrowserFixture::pump (50);

    EXPECT_EQ (browser.presetList->table.getNumSelectedRows(), 0);
    EXPECT_EQ (browser.nameEditor.getText(), juce::String());
    EXPECT_FALSE (browser.nameEdited);
    EXPECT_EQ (browser.presetInfo->authorEditor.getText(), juce::String());
}

TEST (PresetBrowserSelection, ClearingTheSoundbankFieldGivesTheFolderSoundbankAtOnceAndKeepsTheFavourite)
{
    using namespace browser_selection;
    BrowserFixture fixture;
    const auto echo = fixture.writeUserPreset ("User/Dark/Echo.qelvesk", { { "soundbank", "Mine" } });
    auto& browser = fixture.open();
    auto& list = *browser.presetList;

    // Column 1 is the star column, so this click marks Echo as a favourite before its soundbank is
    // edited.
    BrowserFixture::clickCell (list, BrowserFixture::rowOf (list, "Echo"), 1);
    BrowserFixture::selectByName (browser, "Echo");
    ASSERT_EQ (browser.presetInfo->soundbankEditor.getText(), "Mine");

    BrowserFixture::type (browser.presetInfo->soundbankEditor, "");
    BrowserFixture::press (*browser.saveButton);

    EXPECT_EQ (PresetDocument::readFile (echo)->getStringAttribute ("soundbank"), juce::String());
    // With the field cleared, the record takes the soundbank of its top folder, "User". This
    // happens straight after the save, without a rescan.
    EXPECT_EQ (findByName (list.allPresets, "Echo")->soundbank, "User");
    EXPECT_EQ (list.getSelectedRecord().soundbankDisplayName, "User") << "the table shows the folder's soundbank";
    // The favourites file holds a single line naming "User", the same soundbank the rescan below
    // gives Echo, so the star is found again.
    EXPECT_EQ (FavoritesFile::readLines (fixture.root.getChildFile ("favorite.txt")), juce::StringArray ({ "User Dark Echo" }));

    BrowserFixture::click (browser.reloadButton);
    ASSERT_TRUE (BrowserFixture::waitForScan (browser));
    EXPECT_TRUE (findByName (list.allPresets, "Echo")->isFavorite) << "the favourite survives the rescan";
}

TEST (PresetBrowserSelection, WhileAScanIsPendingTheTableShowsNoRowsAndTheStarChangesNothing)
{
    using namespace browser_selection;
    BrowserFixture fixture;
    fixture.writeUserPreset ("User/Echo.qelvesk");
    auto& browser = fixture.open();
    auto& list = *browser.presetList;
    // More than one row, since the factory bank is listed along with Echo.
    ASSERT_GT (list.getNumRows(), 1);
    ASSERT_FALSE (browser.favoritesOnly);

    const auto pixelAtFirstRow = [&]
    {
        const auto image = browser.createComponentSnapshot (browser.getLocalBounds(), true, 1.0f);
        // The centre of the first row below the header, in browser coordinates, which are the
        // coordinates of the snapshot.
        const auto p = list.getPosition() + juce::Point<int> (list.getWidth() / 2, list.table.getHeaderHeight() + list.table.getRowHeight() / 2);
        return image.getPixelAt (p.x, p.y).getARGB();
    };
    // 0xff181818 is the colour the rendering tests expect for the browser's own background.
    ASSERT_NE (pixelAtFirstRow(), 0xff181818u) << "a row is drawn there before the scan";

    {
        HeldScan held (list);
        BrowserFixture::click (browser.reloadButton);
        ASSERT_TRUE (held.waitUntilStarted());
        // The job is parked in the hook after its first file, so the browser still reports the
        // scan as pending.
        ASSERT_TRUE (browser.scanPending.load());
        BrowserFixture::pump (50);
        EXPECT_EQ (pixelAtFirstRow(), 0xff181818u) << "only the browser's background shows where the rows were";

        // A favourites click during the scan may or may not take effect, but the button's toggle
        // and the list's filter flag must agree afterwards.
        BrowserFixture::click (*browser.favoritesButton);
        EXPECT_EQ (browser.favoritesButton->getToggleState(), browser.favoritesOnly);
        EXPECT_EQ (list.showFavoritesOnly, browser.favoritesOnly);
    }
    // The block's end destroyed the `HeldScan`, which released the job. The scan now runs to
    // completion, and the flags must still agree afterwards.
    ASSERT_TRUE (BrowserFixture::waitForScan (browser));
    EXPECT_EQ (browser.favoritesButton->getToggleState(), browser.favoritesOnly);
    EXPECT_EQ (list.showFavoritesOnly, browser.favoritesOnly);
}

/*
 * Exercises the preset browser end to end, together with its filter chips and the preset access
 * utility. The areas covered are layout and zoom, filtering by search, chips and favourites,
 * renaming, duplicating, deleting, multi-preset saves, failure messages, opening the folder, two
 * browsers on one folder, closing during a scan, and size limits of saved documents. Each test
 * builds a fresh `BrowserFixture` with preset files under its root, opens a browser, and drives it
 * with the fixture's helpers such as `type`, `press`, `click`, `clickCell` and `selectByName`.
 * Results are read from disk, from the processor's program path and name, and from the list's
 * records. Scans run asynchronously, so tests that rescan wait with `waitForScan` before reading.
 */
#include "BrowserFixture.h"
#include "DialogText.h"

#include "engine/documents/PresetFileConstants.h"
#include "presets/catalogue/FavoritesFile.h"
#include "ui/lookandfeel/QelLookAndFeel.h"

namespace
{
    // Sorted case-sensitively, so comparisons do not depend on the table's current sort column or
    // direction.
    juce::StringArray shownNames (const QelPresetListBox& list)
    {
        juce::StringArray names;
        for (const auto& record : list.shownPresets)
            names.add (record.name);
        names.sort (false);
        return names;
    }

    // Compares values exactly, including letter case, and returns `nullptr` when no chip has that
    // value.
    FilterComponent* chipFor (QelFilterView& view, const juce::String& value)
    {
        for (auto* chip : view.filterList->chips)
            if (chip->value == value)
                return chip;
        return nullptr;
    }

    // Only `mouseUp` is sent, at (2, 2) inside the chip, which is enough to toggle it in these
    // tests. The pump lets the list refilter before the caller reads it.
    void clickChip (FilterComponent& chip)
    {
        chip.mouseUp (BrowserFixture::mouseAt (chip, { 2, 2 }));
        BrowserFixture::pump();
    }

    // A preset file of any name the folder can hold: written under a short name and moved.
    juce::File placePreset (BrowserFixture& fixture, const juce::String& relativePath, const juce::String& text)
    {
        // Writes to a short sibling name, "placed.qelvesk", and moves that file onto the target.
        // If a step fails, the expectation reports the path and the later steps are skipped by
        // `&&`. The target is returned either way.
        const auto target = fixture.root.getChildFile (relativePath);
        const auto written = target.getSiblingFile ("placed.qelvesk");
        EXPECT_TRUE (target.getParentDirectory().createDirectory() && written.replaceWithText (text) && written.moveFileTo (target)) << relativePath;
        return target;
    }
}

TEST (PresetBrowser, LaysItselfOutAtZoomThreeQuartersInAThousandBySixHundred)
{
    BrowserFixture fixture;
    auto& browser = fixture.open();
    ASSERT_FLOAT_EQ (browser.scale, 0.75f);

    // Expected bounds in browser coordinates at zoom 0.75 in the fixture's 1000 × 600 window. The
    // list fills the right-hand part from x = 477, and the buttons share a 30 px row at the
    // bottom.
    const std::pair<juce::Component*, juce::Rectangle<int>> expected[] {
        { browser.presetList.get(), { 477, 0, 523, 570 } },
        { &browser.zoomOutButton, { 477, 569, 30, 30 } },
        { &browser.zoomInButton, { 508, 569, 30, 30 } },
        { &browser.reloadButton, { 539, 569, 153, 30 } },
        { &browser.openFolderButton, { 693, 569, 153, 30 } },
        { &browser.closeButton, { 847, 569, 153, 30 } },
        { &browser.nameEditor, { 13, 0, 477, 35 } },
        { browser.saveButton.get(), { 405, 8, 22, 22 } },
        { browser.copyButton.get(), { 434, 10, 18, 18 } },
        { browser.deleteButton.get(), { 454, 8, 22, 22 } },
    };
    for (const auto& [component, bounds] : expected)
        EXPECT_EQ (component->getBounds(), bounds) << component->getName() << " " << component->getBounds().toString();

    EXPECT_EQ (browser.margin, 15);
    EXPECT_EQ (browser.leftColumnWidth, 477);
    EXPECT_EQ (browser.presetList->table.getHeaderHeight(), 37);
    EXPECT_EQ (browser.searchField->getX(), 48);
    EXPECT_EQ (browser.searchField->getWidth(), 373);
    EXPECT_EQ (browser.searchField->getHeight(), 27);
    // The browser covers the whole window it was opened in.
    EXPECT_EQ (browser.getBounds(), fixture.window.getLocalBounds());
}

TEST (PresetBrowser, ReadsAndStoresItsZoomSetting)
{
    // The stored text and the zoom it must give: absent gives 0.75, "2" gives 1.5, "0.2" and "abc"
    // give 0.41, "12" gives 0.75, and "1.2" is kept.
    const std::pair<const char*, float> cases[] {
        { nullptr, 0.75f }, { "2", 1.5f }, { "0.2", 0.41f }, { "abc", 0.41f }, { "12", 0.75f }, { "1.2", 1.2f },
    };
    for (const auto& [stored, expected] : cases)
    {
        BrowserFixture fixture;
        if (stored != nullptr)
            fixture.processor->properties->setProperty (browserScaleProperty, stored);
        auto& browser = fixture.open();
        EXPECT_FLOAT_EQ (browser.scale, expected) << (stored != nullptr ? stored : "absent");
        // The zoom read at start is stored straight back, so the property holds the corrected
        // value, not what was written.
        EXPECT_FLOAT_EQ (fixture.processor->properties->getProperty (browserScaleProperty, {}).getFloatValue(), expected);

        BrowserFixture::click (browser.zoomInButton);
        // Zoom in multiplies by 1.05 up to 1.5, and zoom out multiplies by 0.95 down to 0.41. For
        // example, 0.75 goes to 0.7875, then to 0.748125. At 0.41 it goes to 0.4305, then 0.408975
        // is raised to 0.41.
        EXPECT_FLOAT_EQ (browser.scale, juce::jmin (1.5f, expected * 1.05f));
        BrowserFixture::click (browser.zoomOutButton);
        EXPECT_FLOAT_EQ (browser.scale, juce::jmax (0.41f, juce::jmin (1.5f, expected * 1.05f) * 0.95f));
        EXPECT_FLOAT_EQ (browser.presetList->scale, browser.scale);
        EXPECT_FLOAT_EQ (fixture.processor->properties->getProperty (browserScaleProperty, {}).getFloatValue(), browser.scale);
    }
}

TEST (PresetBrowser, SearchChipsAndTheFavouritesStarFilterTogether)
{
    BrowserFixture fixture;
    fixture.writeUserPreset ("User/Echo Wide.qelvesk", { { "tags", "Wide Dark" } });
    fixture.writeUserPreset ("User/Echo Tight.qelvesk", { { "tags", "Tight" } });
    fixture.writeUserPreset ("User/Pad Wide.qelvesk", { { "tags", "wide" } });
    auto& browser = fixture.open();
    auto& list = *browser.presetList;
    // Counted before any filter, so the reload at the end can check that every preset is listed
    // again.
    const auto everything = list.shownPresets.size();
    ASSERT_GT (everything, 3) << "the factory bank is listed too";

    BrowserFixture::type (*browser.searchField, "echo");
    for (const auto& record : list.shownPresets)
        EXPECT_TRUE (record.name.containsIgnoreCase ("echo"));
    EXPECT_TRUE (shownNames (list).contains ("Echo Wide"));

    auto* userChip = chipFor (*browser.soundbankFilterView, "User");
    ASSERT_NE (userChip, nullptr);
    clickChip (*userChip);
    EXPECT_EQ (shownNames (list), juce::StringArray ({ "Echo Tight", "Echo Wide" }));

    // Echo Wide's "Wide" is met before Pad Wide's "wide", so the chip takes that form. Pad Wide
    // still matches it once the search is cleared.
    auto* wideChip = chipFor (*browser.tagFilterView, "Wide");
    ASSERT_NE (wideChip, nullptr) << "tags that differ only in case give one chip";
    EXPECT_EQ (chipFor (*browser.tagFilterView, "wide"), nullptr);
    clickChip (*wideChip);
    // The search, the soundbank chip and the tag chip all apply at once: Echo Tight lacks the tag,
    // and Pad Wide fails the search.
    EXPECT_EQ (shownNames (list), juce::StringArray ({ "Echo Wide" }));

    BrowserFixture::type (*browser.searchField, "");
    EXPECT_EQ (shownNames (list), juce::StringArray ({ "Echo Wide", "Pad Wide" }));

    // Mark "Pad Wide" with its star, then show favourites only.
    BrowserFixture::clickCell (list, BrowserFixture::rowOf (list, "Pad Wide"), 1);
    // The favourites key here is the soundbank, the preset's first tag as written in the file, and
    // the name, joined by spaces.
    EXPECT_TRUE (FavoritesFile::readLines (fixture.root.getChildFile ("favorite.txt")).contains ("User wide Pad Wide"));
    BrowserFixture::click (*browser.favoritesButton);
    EXPECT_TRUE (browser.favoritesOnly);
    EXPECT_EQ (shownNames (list), juce::StringArray ({ "Pad Wide" }));

    // RELOAD resets chips and the star; every preset is listed again.
    BrowserFixture::click (browser.reloadButton);
    ASSERT_TRUE (BrowserFixture::waitForScan (browser));
    EXPECT_FALSE (browser.favoritesOnly);
    EXPECT_FALSE (browser.favoritesButton->getToggleState());
    EXPECT_EQ (list.shownPresets.size(), everything);
    EXPECT_TRUE (findByName (list.allPresets, "Pad Wide")->isFavorite);
}

TEST (PresetBrowser, ChipsTakeTheFirstFormOfEachValueAndSortIgnoringCase)
{
    struct Preset
    {
        const char* path;
        std::map<juce::String, juce::String> attributes;
    };
    struct Case
    {
        const char* description;
        std::vector<Preset> presets;
        // Of the chips whose values start with "qz" (the factory bank brings chips of its own).
        juce::StringArray soundbankValues, soundbankTexts, tags;
    };
    const Case cases[] {
        { "tags in other letters give one chip, the first form met",
          { { "User/A.qelvesk", { { "tags", "Qzv qzv Qzw" } } }, { "User/B.qelvesk", { { "tags", "QZW Qzu qzv" } } } },
          {}, {}, { "Qzu", "Qzv", "Qzw" } },
        { "values of one character give no chip",
          { { "User/A.qelvesk", { { "tags", "Q q Qz qZ" } } } }, {}, {}, { "Qz" } },
        { "soundbanks in other letters give one chip, the first form met",
          { { "User/A.qelvesk", { { "soundbank", "Qzbank" } } },
            { "User/B.qelvesk", { { "soundbank", "QZBANK" } } },
            { "User/C.qelvesk", { { "soundbank", "qzAnother" } } } },
          { "qzAnother", "Qzbank" }, { "qzAnother", "Qzbank" }, {} },
        { "soundbank chips are sorted by their display names",
          { { "Qzy/Qza/T/A.qelvesk", {} }, { "Qzx/Qzb/T/B.qelvesk", {} } },
          { "Qzy Qza", "Qzx Qzb" }, { "Qza", "Qzb" }, {} },
    };

    // Collects only chips whose value starts with "qz" in any case, giving either their values or
    // their displayed texts in chip order.
    const auto chips = [] (QelFilterView& view, bool texts)
    {
        juce::StringArray result;
        for (auto* chip : view.filterList->chips)
            if (chip->value.startsWithIgnoreCase ("qz"))
                result.add (texts ? chip->text : chip->value);
        return result;
    };

    for (const auto& c : cases)
    {
        BrowserFixture fixture;
        for (const auto& preset : c.presets)
            fixture.writeUserPreset (preset.path, preset.attributes);
        auto& browser = fixture.open();
        EXPECT_EQ (chips (*browser.soundbankFilterView, false), c.soundbankValues) << c.description;
        EXPECT_EQ (chips (*browser.soundbankFilterView, true), c.soundbankTexts) << c.description;
        EXPECT_EQ (chips (*browser.tagFilterView, false), c.tags) << c.description;
    }
}

TEST (FilterChips, ARebuildReplacesEveryChipAndKeepsSelectionsByTheirExactValue)
{
    // The view needs a change listener; this one ignores the notifications.
    struct : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override {}
    } listener;
    QelFilterView view (&listener, 1.0f);
    view.setBounds (0, 0, 300, 200);
    auto& list = *view.filterList;

    // Every chip is a visible child once, in chip order, and nothing else is.
    const auto childrenAreTheChips = [&list]
    {
        if (list.getNumChildComponents() != list.chips.size())
            return false;
        for (int i = 0; i < list.chips.size(); ++i)
            if (list.getChildComponent (i) != list.chips[i] || ! list.chips[i]->isVisible())
                return false;
        return true;
    };

    // Three chips whose values and texts are equal; the tests below select the first and the
    // third.
    list.initializeAllComponents ({ "Dark", "Wide", "Pad" }, { "Dark", "Wide", "Pad" });
    EXPECT_TRUE (childrenAreTheChips());
    clickChip (*list.chips[0]);
    clickChip (*list.chips[2]);
    EXPECT_EQ (list.getFilterStrings(), juce::StringArray ({ "Dark", "Pad" }));
    // Selecting chips must not add, drop or reorder the list's children.
    EXPECT_TRUE (childrenAreTheChips()) << "laying the chips out again";

    // The rebuild keeps Pad selected because its value is unchanged. "dark" differs from "Dark" in
    // case, so it counts as a new value and starts unselected.
    list.initializeAllComponents ({ "dark", "Pad", "Wide", "New" }, { "dark", "Pad", "Wide", "New" });
    EXPECT_TRUE (childrenAreTheChips()) << "after a rebuild";
    EXPECT_EQ (list.getFilterStrings(), juce::StringArray ({ "Pad" })) << "a value in other letters starts unselected";

    // An empty rebuild leaves the list with no children.
    list.initializeAllComponents ({}, {});
    EXPECT_EQ (list.getNumChildComponents(), 0);
}

TEST (PresetBrowser, SavingWithoutEditingTheNameNeverRenamesEvenWhenTheProgramNameDiffers)
{
    BrowserFixture fixture;
    const auto echo = fixture.writeUserPreset ("User/Echo.qelvesk", { { "author", "echo" } });
    const auto pad = fixture.writeUserPreset ("User/Pad.qelvesk", { { "author", "pad" } });
    const auto padText = pad.loadFileAsString();
    // Echo is the current program, but a host state (its "presetName") or a toolbar save left
    // the program named after another preset.
    fixture.processor->loadPreset (echo.getFullPathName());
    fixture.processor->setProgramNameInternal ("Pad");
    auto& browser = fixture.open();
    BrowserFixture::pump (100);

    ASSERT_EQ (browser.presetList->getSelectedRecord().name, "Echo") << "the browser selects the current program";
    EXPECT_EQ (browser.nameEditor.getText(), "Echo") << "the field shows the selected preset, not the program name";

    // Only the author field is edited, and the name field is left as loaded, so the save may only
    // rewrite Echo's attributes.
    BrowserFixture::type (browser.presetInfo->authorEditor, "Ann");
    BrowserFixture::press (*browser.saveButton);
    EXPECT_TRUE (echo.existsAsFile());
    EXPECT_EQ (pad.loadFileAsString(), padText);
    EXPECT_EQ (PresetDocument::readFile (echo)->getStringAttribute ("author"), "Ann");
    EXPECT_FALSE (BrowserFixture::isShowingMessage (browser));
}

TEST (PresetBrowser, RenamesOnlyToFreeLegalNamesInsideItsFolder)
{
    struct Case
    {
        const char* typed;
        const char* expectedFile; // nullptr: refused with a message, nothing changed
    };
    // Typed names and their outcomes. Surrounding spaces are trimmed, path parts and slashes are
    // removed, and a leading dot is dropped. An existing name ("Pad"), ".." and an all-blank name
    // are refused.
    const Case cases[] {
        { "Dark Echo", "User/Dark Echo.qelvesk" },
        { "  Spaced  ", "User/Spaced.qelvesk" },
        { "Pad", nullptr },
        { "../../Escaped", "User/Escaped.qelvesk" },
        { "..", nullptr },
        { "   ", nullptr },
        { ".hidden", "User/hidden.qelvesk" },
        { "a/b\\c", "User/abc.qelvesk" },
    };
    for (const auto& c : cases)
    {
        BrowserFixture fixture;
        fixture.writeUserPreset ("User/Echo.qelvesk");
        const auto pad = fixture.writeUserPreset ("User/Pad.qelvesk", { { "author", "pad" } });
        const auto padText = pad.loadFileAsString();
        auto& browser = fixture.open();
        const auto before = fixture.listing();
        const auto outsideBefore = fixture.filesOutsidePresetFolder();

        BrowserFixture::selectByName (browser, "Echo");
        const auto echoPath = fixture.root.getChildFile ("User/Echo.qelvesk").getFullPathName();
        EXPECT_EQ (fixture.processor->getProgramFullPath(), echoPath);
        BrowserFixture::type (browser.nameEditor, c.typed);
        BrowserFixture::press (*browser.saveButton);

        EXPECT_EQ (pad.loadFileAsString(), padText) << c.typed;
        // No case may create or change a file outside the preset folder, including
        // "../../Escaped".
        EXPECT_EQ (fixture.filesOutsidePresetFolder(), outsideBefore) << c.typed;
        if (c.expectedFile == nullptr)
        {
            EXPECT_TRUE (BrowserFixture::isShowingMessage (browser)) << c.typed;
            EXPECT_EQ (fixture.listing(), before) << c.typed;
            EXPECT_EQ (fixture.processor->getProgramFullPath(), echoPath) << c.typed;
            EXPECT_NE (findByName (browser.presetList->allPresets, "Echo"), nullptr) << c.typed;
            EXPECT_TRUE (BrowserFixture::answer (browser.messageDialog.get(), "OK"));
        }
        else
        {
            const auto target = fixture.root.getChildFile (c.expectedFile);
            EXPECT_FALSE (BrowserFixture::isShowingMessage (browser)) << c.typed;
            EXPECT_TRUE (target.existsAsFile()) << c.typed;
            EXPECT_FALSE (fixture.root.getChildFile ("User/Echo.qelvesk").exists()) << c.typed;
            // A rename rewrites the favourites file and its lock file. These are removed from both
            // listings, so the counts compare only preset files: one file renamed leaves the count
            // unchanged.
            auto after = fixture.listing();
            // The favourites file is rewritten after a rename, as names are part of its keys, under
            // the lock file beside it.
            for (auto* favourites : { "favorite.txt", ".favorite.txt.lock" })
                after.removeString (favourites);
            auto expected = before;
            for (auto* favourites : { "favorite.txt", ".favorite.txt.lock" })
                expected.removeString (favourites);
            EXPECT_EQ (after.size(), expected.size()) << c.typed;
            EXPECT_EQ (fixture.processor->getProgramFullPath(), target.getFullPathName()) << c.typed;
            // The program name follows the new file name, for example "Spaced" for "  Spaced  ".
            EXPECT_EQ (fixture.processor->getProgramNameInternal(), target.getFileNameWithoutExtension()) << c.typed;
            EXPECT_EQ (browser.presetList->getSelectedRecord().fullPath, target.getFullPathName()) << c.typed;
        }
    }
}

TEST (PresetBrowser, DuplicateWritesANumberedCopyLoadsAndSelectsIt)
{
    BrowserFixture fixture;
    const auto echo = fixture.writeUserPreset ("User/Echo.qelvesk", { { "author", "me" } });
    // Echo_000 already exists, so the copy must take the next free number, Echo_001.
    fixture.writeUserPreset ("User/Echo_000.qelvesk");
    auto& browser = fixture.open();
    // Set before duplicating, so the test can check that the search survives the rescan that the
    // copy starts.
    BrowserFixture::type (*browser.searchField, "echo");

    BrowserFixture::selectByName (browser, "Echo");
    BrowserFixture::press (*browser.copyButton);
    ASSERT_TRUE (BrowserFixture::waitForScan (browser));

    const auto copy = fixture.root.getChildFile ("User/Echo_001.qelvesk");
    ASSERT_TRUE (copy.existsAsFile());
    EXPECT_EQ (copy.loadFileAsString(), echo.loadFileAsString());
    EXPECT_EQ (fixture.processor->getProgramFullPath(), copy.getFullPathName());
    EXPECT_EQ (browser.presetList->getSelectedRecord().fullPath, copy.getFullPathName());
    EXPECT_EQ (browser.searchField->getText(), "echo");
    for (const auto& record : browser.presetList->shownPresets)
        EXPECT_TRUE (record.name.containsIgnoreCase ("echo")) << "the search applies after the rescan";
}

TEST (PresetBrowser, DuplicateRefusesAndSaysSoWhenNoNumberedNameIsFree)
{
    BrowserFixture fixture;
    fixture.writeUserPreset ("User/Echo.qelvesk");
    // Takes every numbered name from Echo_000 to Echo_999. The files are first written as .txt and
    // then renamed to the preset extension.
    for (int i = 0; i < 1000; ++i)
        fixture.root.getChildFile ("User/Echo_" + juce::String (i).paddedLeft ('0', 3) + ".txt").replaceWithText ("x");
    for (int i = 0; i < 1000; ++i)
        fixture.root.getChildFile ("User/Echo_" + juce::String (i).paddedLeft ('0', 3) + ".txt")
            .moveFileTo (fixture.root.getChildFile ("User/Echo_" + juce::String (i).paddedLeft ('0', 3) + ".qelvesk"));
    auto& browser = fixture.open();
    BrowserFixture::type (*browser.searchField, "Echo_999");
    BrowserFixture::type (*browser.searchField, "Echo");
    const auto before = fixture.listing();
    const auto last = fixture.root.getChildFile ("User/Echo_999.qelvesk").loadFileAsString();

    BrowserFixture::selectByName (browser, "Echo");
    BrowserFixture::press (*browser.copyButton);
    EXPECT_TRUE (BrowserFixture::isShowingMessage (browser));
    // Nothing was written, so no rescan was started.
    EXPECT_FALSE (browser.scanPending.load());
    EXPECT_EQ (fixture.listing(), before);
    EXPECT_EQ (fixture.root.getChildFile ("User/Echo_999.qelvesk").loadFileAsString(), last);
}

TEST (PresetBrowser, DeleteRemovesThePresetNamedInTheQuestionEvenWhenTheSelectionMoved)
{
    BrowserFixture fixture;
    for (const auto* name : { "A1", "A2", "A3", "A4", "A5" })
        fixture.writeUserPreset ("User/" + juce::String (name) + ".qelvesk");
    auto& browser = fixture.open();
    BrowserFixture::type (*browser.searchField, "A");
    clickChip (*chipFor (*browser.soundbankFilterView, "User"));
    ASSERT_EQ (shownNames (*browser.presetList), juce::StringArray ({ "A1", "A2", "A3", "A4", "A5" }));

    BrowserFixture::selectByName (browser, "A3");
    BrowserFixture::press (*browser.deleteButton);
    ASSERT_NE (browser.deleteDialog, nullptr);
    // The question names the preset that was selected when delete was pressed; that preset is the
    // one removed.
    EXPECT_EQ (browser.deleteDialog->message, "Delete the Preset \"A3\" ?");

    // The user clicks another row while the question is open, then answers YES.
    BrowserFixture::selectByName (browser, "A5");
    EXPECT_TRUE (BrowserFixture::answer (browser.deleteDialog.get(), "YES"));
    ASSERT_TRUE (BrowserFixture::waitForScan (browser));

    // Deleting renames the file with a ".deleted" suffix rather than removing it.
    EXPECT_TRUE (fixture.root.getChildFile ("User/A3.qelvesk.deleted").existsAsFile());
    EXPECT_FALSE (fixture.root.getChildFile ("User/A3.qelvesk").exists());
    EXPECT_TRUE (fixture.root.getChildFile ("User/A5.qelvesk").existsAsFile());
    EXPECT_EQ (shownNames (*browser.presetList), juce::StringArray ({ "A1", "A2", "A4", "A5" }));
    // The program and the selection move to A2, the row just above the deleted A3 in the filtered
    // list.
    EXPECT_EQ (fixture.processor->getProgramFullPath(), fixture.root.getChildFile ("User/A2.qelvesk").getFullPathName());
    EXPECT_EQ (browser.presetList->getSelectedRecord().name, "A2");

    // CANCEL changes nothing.
    const auto before = fixture.listing();
    BrowserFixture::selectByName (browser, "A1");
    BrowserFixture::press (*browser.deleteButton);
    EXPECT_TRUE (BrowserFixture::answer (browser.deleteDialog.get(), "CANCEL"));
    EXPECT_EQ (fixture.listing(), before);

    // A second preset of the same name deleted in the same folder gets a numbered name.
    fixture.writeUserPreset ("User/A3.qelvesk");
    BrowserFixture::click (browser.reloadButton);
    ASSERT_TRUE (BrowserFixture::waitForScan (browser));
    BrowserFixture::selectByName (browser, "A3");
    BrowserFixture::press (*browser.deleteButton);
    EXPECT_TRUE (BrowserFixture::answer (browser.deleteDialog.get(), "YES"));
    ASSERT_TRUE (BrowserFixture::waitForScan (browser));
    // The first deleted A3 still holds "A3.qelvesk.deleted", so the second gets a number before
    // the suffix.
    EXPECT_TRUE (fixture.root.getChildFile ("User/A3.qelvesk_000.deleted").existsAsFile());
    EXPECT_TRUE (fixture.root.getChildFile ("User/A3.qelvesk.deleted").existsAsFile());
}

TEST (PresetBrowser, PresetsWithTheLongestNamesCanBeSavedDuplicatedAndDeleted)
{
    // Builds a string of `count` copies of one three-byte UTF-8 character.
    const auto cjk = [] (int count) { return juce::String::repeatedString (juce::String::fromUTF8 ("\xe9\x9f\xb3"), count); };
    struct Case
    {
        const char* description;
        juce::String name;
        juce::String copy;
        juce::String deleted;
    } cases[] = {
        { "80 three-byte characters (240 bytes)", cjk (80), cjk (80) + "_000.qelvesk", cjk (79) + ".qelvesk.deleted" },
        { "247 bytes, the longest beside the extension", "a" + cjk (82), "a" + cjk (80) + "_000.qelvesk",
          "a" + cjk (79) + ".qelvesk.deleted" },
    };
    for (const auto& c : cases)
    {
        BrowserFixture fixture;
        // Placed through `placePreset`, with a minimal document that has only a version and an
        // author, which the save must keep.
        const auto preset = placePreset (fixture, "User/" + c.name + ".qelvesk",
                                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<QEL-Vesk-X version=\"5\" author=\"Ann\"/>\r\n");
        auto& browser = fixture.open();

        BrowserFixture::selectByName (browser, c.name);
        BrowserFixture::type (browser.presetInfo->tagsEditor, "Wide");
        BrowserFixture::press (*browser.saveButton);
        // On failure, the dialog's message is printed to show why the operation was refused.
        EXPECT_FALSE (BrowserFixture::isShowingMessage (browser)) << c.description << ": " << browser.messageDialog->message;
        const auto saved = PresetDocument::readFile (preset);
        ASSERT_NE (saved, nullptr) << c.description;
        EXPECT_EQ (saved->getStringAttribute ("tags"), "Wide") << c.description;
        EXPECT_EQ (saved->getStringAttribute ("author"), "Ann") << c.description;

        BrowserFixture::selectByName (browser, c.name);
        BrowserFixture::press (*browser.copyButton);
        ASSERT_TRUE (BrowserFixture::waitForScan (browser));
        EXPECT_FALSE (BrowserFixture::isShowingMessage (browser)) << c.description << ": " << browser.messageDialog->message;
        const auto copy = fixture.root.getChildFile ("User/" + c.copy);
        EXPECT_EQ (copy.loadFileAsString(), preset.loadFileAsString()) << c.description;
        EXPECT_EQ (fixture.processor->getProgramFullPath(), copy.getFullPathName()) << c.description;

        BrowserFixture::selectByName (browser, c.name);
        BrowserFixture::press (*browser.deleteButton);
        EXPECT_TRUE (BrowserFixture::answer (browser.deleteDialog.get(), "YES"));
        ASSERT_TRUE (BrowserFixture::waitForScan (browser));
        EXPECT_FALSE (BrowserFixture::isShowingMessage (browser)) << c.description << ": " << browser.messageDialog->message;
        EXPECT_FALSE (preset.exists()) << c.description;
        EXPECT_TRUE (fixture.root.getChildFile ("User/" + c.deleted).existsAsFile()) << c.description;
        EXPECT_EQ (BrowserFixture::rowOf (*browser.presetList, c.name), -1) << c.description;
    }
}

TEST (PresetBrowser, AFailureMessageShortensALongPresetNameAndStillShowsTheReason)
{
    BrowserFixture fixture;
    // Thirty characters repeated eight times, less the trailing space: a 239-character name.
    const auto name = juce::String::repeatedString ("An Extremely Long Preset Name ", 8).trim();
    // The content is not a preset document, so the save below must fail and report it.
    placePreset (fixture, "User/" + name + ".qelvesk", "not a preset document");
    auto& browser = fixture.open();

    BrowserFixture::selectByName (browser, name);
    BrowserFixture::type (browser.presetInfo->tagsEditor, "Wide");
    BrowserFixture::press (*browser.saveButton);

    ASSERT_TRUE (BrowserFixture::isShowingMessage (browser));
    const auto drawn = drawnText (*browser.messageDialog);
    // The drawn text comes back without spaces, as the expected strings show. It begins with the
    // quoted name.
    EXPECT_TRUE (drawn.startsWith ("\"AnExtremelyLongPresetName")) << drawn;
    // The name is cut and ends with an ellipsis before its closing quote, and the reason still
    // follows in full.
    EXPECT_TRUE (drawn.endsWith (juce::String::charToString (0x2026) + "\"isnotareadablepresetfile.")) << drawn;
}

TEST (PresetBrowser, SavingFieldsIntoSeveralPresetsSkipsAMissingOneAndFinishesTheRest)
{
    BrowserFixture fixture;
    const auto a = fixture.writeUserPreset ("User/A.qelvesk", { { "author", "Ann" } });
    const auto b = fixture.writeUserPreset ("User/B.qelvesk", { { "author", "Bob" } });
    const auto c = fixture.writeUserPreset ("User/C.qelvesk", { { "author", "Cid" } });
    auto& browser = fixture.open();
    clickChip (*chipFor (*browser.soundbankFilterView, "User"));
    auto& list = *browser.presetList;
    ASSERT_EQ (shownNames (list), juce::StringArray ({ "A", "B", "C" }));

    // Mark C a favourite: its key holds the first tag, which the save changes.
    BrowserFixture::clickCell (list, BrowserFixture::rowOf (list, "C"), 1);
    // Clicking A's name cell selects A, and command-clicks add B and C, so all three are selected
    // for one save.
    BrowserFixture::clickCell (list, BrowserFixture::rowOf (list, "A"), 2);
    for (const auto* name : { "B", "C" })
        BrowserFixture::clickCell (list, BrowserFixture::rowOf (list, name), 2, false, juce::ModifierKeys::commandModifier);
    ASSERT_EQ (list.table.getNumSelectedRows(), 3);

    b.deleteFile(); // gone before the save, e.g. removed in the file manager
    // Split at commas, semicolons and spaces; "pad" repeats "Pad" apart from case and is dropped.
    // The result is "Pad Dark", which the checks below read back.
    BrowserFixture::type (browser.presetInfo->tagsEditor, "Pad, pad;Dark");
    ASSERT_TRUE (browser.presetInfo->tagsChanged);
    BrowserFixture::press (*browser.saveButton);

    for (const auto& [file, author] : { std::pair { a, "Ann" }, std::pair { c, "Cid" } })
    {
        const auto xml = PresetDocument::readFile (file);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("tags"), "Pad Dark") << file.getFileName();
        // Each preset keeps its own author, since only the tags field was edited.
        EXPECT_EQ (xml->getStringAttribute ("author"), author) << "only the edited field is written";
    }
    EXPECT_FALSE (b.exists());
    EXPECT_TRUE (BrowserFixture::isShowingMessage (browser)) << "the missing preset is reported";
    EXPECT_FALSE (browser.presetInfo->tagsChanged) << "the closing step ran";
    EXPECT_EQ (findByName (list.allPresets, "C")->tags, juce::StringArray ({ "Pad", "Dark" }));
    // C's key now holds the new first tag "Pad". The line is rewritten, not added, so the file
    // holds exactly that key.
    EXPECT_EQ (fixture.root.getChildFile ("favorite.txt").loadFileAsString(), "User Pad C")
        << "the favourites file follows the new key";
}

TEST (PresetBrowser, ADoubleClickMarkOnAVanishedPresetDoesNotCloseTheBrowserLater)
{
    BrowserFixture fixture;
    const auto gone = fixture.writeUserPreset ("User/Gone.qelvesk");
    fixture.writeUserPreset ("User/Here.qelvesk");
    auto& browser = fixture.open();
    auto& list = *browser.presetList;

    // Gone's file disappears before the double click on its row, so the double click's load fails
    // and the browser stays open.
    gone.deleteFile();
    BrowserFixture::clickCell (list, BrowserFixture::rowOf (list, "Gone"), 2, true);
    EXPECT_EQ (browser.getParentComponent(), &fixture.window);

    // A later single click on another row loads Here, and must not act on the earlier double-click
    // mark and close the browser.
    BrowserFixture::selectByName (browser, "Here");
    EXPECT_EQ (browser.getParentComponent(), &fixture.window) << "a single click must not close the browser";
    EXPECT_EQ (fixture.processor->getProgramNameInternal(), "Here");

    // A real double click still loads and closes.
    BrowserFixture::clickCell (list, BrowserFixture::rowOf (list, "Gone") >= 0 ? 0 : 0, 2, true);
    EXPECT_EQ (browser.getParentComponent(), nullptr);
}

TEST (PresetBrowser, OpenFolderHandsTheFolderToTheFileManagerAsOneArgument)
{
    BrowserFixture fixture;
    auto& browser = fixture.open();
    juce::StringArray started;
    // Replaces process launching, so the test records the arguments instead of starting a program.
    browser.launchProcess = [&started] (const juce::StringArray& arguments)
    {
        started = arguments;
        return true;
    };
    BrowserFixture::click (browser.openFolderButton);
    juce::StringArray expected;
    // The program and the folder path are two separate entries, so a path with spaces is not
    // split.
    expected.add ("xdg-open");
    expected.add (fixture.root.getFullPathName());
    EXPECT_EQ (started, expected);

    // A failed launch must be reported with a message.
    browser.launchProcess = [] (const juce::StringArray&) { return false; };
    BrowserFixture::pump (250); // the text button's flash ends
    BrowserFixture::click (browser.openFolderButton);
    EXPECT_TRUE (BrowserFixture::isShowingMessage (browser));
}

TEST (PresetBrowser, TwoBrowsersSharingTheFolderKeepEachOthersFavouritesAndFiles)
{
    BrowserFixture fixture;
    fixture.writeUserPreset ("User/Echo.qelvesk");
    fixture.writeUserPreset ("User/Pad.qelvesk");
    // A second desktop window, so the fixture can open a second browser on the same folder.
    juce::Component secondWindow;
    secondWindow.setBounds (0, 0, 1000, 600);
    secondWindow.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    secondWindow.setVisible (true);

    auto& first = fixture.open();
    auto& second = fixture.open (&secondWindow);

    BrowserFixture::clickCell (*first.presetList, BrowserFixture::rowOf (*first.presetList, "Echo"), 1);
    BrowserFixture::clickCell (*second.presetList, BrowserFixture::rowOf (*second.presetList, "Pad"), 1);
    const auto lines = FavoritesFile::readLines (fixture.root.getChildFile ("favorite.txt"));
    // With no tags, the middle part of the key is empty, giving two spaces between "User" and the
    // name.
    EXPECT_TRUE (lines.contains ("User  Echo"));
    EXPECT_TRUE (lines.contains ("User  Pad"));

    // The first renames Echo; the second's favourite stays, the renamed one follows its key.
    BrowserFixture::selectByName (first, "Echo");
    BrowserFixture::type (first.nameEditor, "Echo Two");
    BrowserFixture::press (*first.saveButton);
    ASSERT_TRUE (fixture.root.getChildFile ("User/Echo Two.qelvesk").existsAsFile());
    const auto after = FavoritesFile::readLines (fixture.root.getChildFile ("favorite.txt"));
    EXPECT_TRUE (after.contains ("User  Echo Two"));
    EXPECT_TRUE (after.contains ("User  Pad"));
    EXPECT_FALSE (after.contains ("User  Echo"));

    // The second still holds the old name as a favourite; its next write keeps the rename.
    BrowserFixture::clickCell (*second.presetList, BrowserFixture::rowOf (*second.presetList, "Pad"), 1); // un-marks Pad
    const auto afterSecond = FavoritesFile::readLines (fixture.root.getChildFile ("favorite.txt"));
    EXPECT_EQ (afterSecond, juce::StringArray ("User  Echo Two"));

    // The second, still showing the old name, cannot overwrite or lose the renamed file.
    BrowserFixture::selectByName (second, "Pad");
    BrowserFixture::type (second.nameEditor, "Echo Two");
    // "Echo Two" is now taken on disk, though the second browser's list does not show it yet, so
    // the rename is refused with a message and Pad.qelvesk stays.
    BrowserFixture::press (*second.saveButton);
    EXPECT_TRUE (BrowserFixture::isShowingMessage (second));
    EXPECT_TRUE (fixture.root.getChildFile ("User/Pad.qelvesk").existsAsFile());

    BrowserFixture::click (second.reloadButton);
    ASSERT_TRUE (BrowserFixture::waitForScan (second));
    // After its own rescan, the second browser sees the renamed preset with its star.
    EXPECT_NE (findByName (second.presetList->allPresets, "Echo Two"), nullptr);
    EXPECT_TRUE (findByName (second.presetList->allPresets, "Echo Two")->isFavorite);
    fixture.browsers.removeObject (&second);
}

TEST (PresetBrowser, ClosingWhileAScanRunsDoesNotWaitForTheWholeFolder)
{
    BrowserFixture fixture;
    for (int i = 0; i < 300; ++i)
        fixture.writeUserPreset ("User/P" + juce::String (i) + ".qelvesk");
    auto& browser = fixture.open();
    // Atomic because the hook runs on the scan job's thread while the test reads the count on this
    // one.
    std::atomic<int> scanned { 0 };
    juce::WaitableEvent started;
    browser.presetList->onFileScanned = [&] (int)
    {
        ++scanned;
        started.signal();
    };
    // Starts a scan of the 300 presets; the hook reports each file and signals on the first.
    browser.readAllPresets (false);
    ASSERT_TRUE (started.wait (10000));
    // Destroys the open browser while its scan is under way. Fewer than 300 files counted means
    // the scan stopped without reaching the end of the folder.
    fixture.browsers.clear(); // the editor closes while the scan is under way
    EXPECT_LT (scanned.load(), 300);
}

TEST (PresetAccessUtility, SuggestsTheCurrentPresetsFolderAndAddsTheExtension)
{
    BrowserFixture fixture;
    const auto echo = fixture.writeUserPreset ("User/Echo.qelvesk");
    auto& browser = fixture.open();
    auto& access = *browser.presetAccess;

    // With no preset loaded, the suggestion is "Default.qelvesk" in the root; after loading Echo,
    // it is Echo's own file.
    EXPECT_EQ (access.getSuggestedFile(), fixture.root.getChildFile ("Default.qelvesk"));
    fixture.processor->loadPreset (echo.getFullPathName());
    EXPECT_EQ (access.getSuggestedFile(), echo);

    // The extension is added unless the name already ends with it, in any letter case. Another
    // extension stays, with the preset extension appended after it.
    const std::pair<const char*, const char*> cases[] {
        { "Echo", "Echo.qelvesk" }, { "Echo.QELVESK", "Echo.QELVESK" }, { "Echo.txt", "Echo.txt.qelvesk" },
    };
    for (const auto& [chosen, expected] : cases)
        EXPECT_EQ (access.getTargetFor (fixture.root.getChildFile (chosen)).getFileName(), expected);
    // An empty file gives an empty target.
    EXPECT_EQ (access.getTargetFor ({}), juce::File());

    // The extension is added to the chosen name, and the chosen file's folder is stored under
    // "PreviousSampleSavePathKey".
    access.saveChosenFile (fixture.root.getChildFile ("User/Saved"));
    EXPECT_TRUE (fixture.root.getChildFile ("User/Saved.qelvesk").existsAsFile());
    EXPECT_EQ (fixture.processor->properties->getProperty ("PreviousSampleSavePathKey", {}),
               fixture.root.getChildFile ("User").getFullPathName());
}

TEST (PresetBrowser, ASaveThatCouldNotBeReadBackIsRefusedAndEverySavedPresetLoads)
{
    BrowserFixture fixture;
    const auto echo = fixture.writeUserPreset ("User/Echo.qelvesk", { { "author", "Ann" } });
    auto& browser = fixture.open();
    BrowserFixture::selectByName (browser, "Echo");
    juce::MemoryBlock before;
    echo.loadFileAsData (before);

    // The longest description whose document the reader still takes: the description is the
    // last attribute, so each character of it adds one byte.
    auto withEmptyDescription = PresetDocument::readFile (echo);
    ASSERT_NE (withEmptyDescription, nullptr);
    withEmptyDescription->setAttribute ("description", juce::String());
    // The byte limit less the size of Echo's document with an empty description. Each character
    // typed into the last attribute adds one byte, so this is the longest description the reader
    // still takes.
    const auto longest = PresetDocument::maximumTextBytes
                         - (int) PresetDocument::toFileText (*withEmptyDescription).getNumBytesAsUTF8();
    // Builds a text of exactly `length` characters from words and a tail. For example, 12 gives
    // "word word xx": two words of 5 characters and two x's.
    const auto text = [] (int length) // words, as people type them, of exactly this length
    { return juce::String::repeatedString ("word ", length / 5) + juce::String::repeatedString ("x", length % 5); };

    struct Case
    {
        const char* description;
        int length;
        bool saved;
    } cases[] = {
        { "a description of a mebibyte", PresetDocument::maximumTextBytes, false },
        { "one byte beyond what the reader takes", longest + 1, false },
        { "exactly what the reader takes", longest, true },
    };
    for (const auto& c : cases)
    {
        BrowserFixture::type (browser.presetInfo->descriptionEditor, text (c.length));
        BrowserFixture::press (*browser.saveButton);

        // A message appears exactly when the save is refused.
        EXPECT_EQ (BrowserFixture::isShowingMessage (browser), ! c.saved) << c.description;
        juce::MemoryBlock after;
        echo.loadFileAsData (after);
        // The file's bytes change only for the accepted save. A refused one leaves the earlier
        // bytes in place.
        EXPECT_EQ (after != before, c.saved) << c.description;
        const auto readBack = PresetDocument::readFile (echo);
        // Every round, refused or not, leaves a file that reads back with its author.
        ASSERT_NE (readBack, nullptr) << c.description << ": the preset no longer loads";
        EXPECT_EQ (readBack->getStringAttribute ("author"), "Ann") << c.description;
        EXPECT_EQ (readBack->getStringAttribute ("description").length(), c.saved ? c.length : 0) << c.description;
        // Closes any message left open, so the next round starts without one.
        if (browser.messageDialog != nullptr)
            BrowserFixture::answer (browser.messageDialog.get(), "OK");
    }
}

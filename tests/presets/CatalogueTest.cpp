/*
 * Tests the preset catalogue: how a preset's folder path and file attributes become its soundbank,
 * display name, tags and favourites key; how the favourites file is written, read, merged and
 * locked between instances sharing a folder; and how the list box sorts, filters, scans and stops.
 * Most tests build a temporary folder with the PresetFolder fixture and scan it into a
 * QelPresetListBox with scanAndWait. They then drive the list through cellClicked, searchFor or
 * its filter fields. Star clicks go through column 1 and rewrite favorite.txt in the scanned root,
 * so later expectations read that file back.
 */
#include "PresetFolderFixture.h"

#include "presets/catalogue/FavoritesFile.h"
#include "presets/PresetFolderWalk.h"

#include <atomic>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

// The folder rule splits the relative path at slashes. The last segment is the single tag, all
// segments before it joined by spaces form the soundbank, and the segment just before the tag is
// the display name. A lone segment serves as both soundbank and display name, and the tag is left
// empty.
TEST (PresetCatalogue, TheFolderGivesSoundbankDisplayNameAndTags)
{
    struct Case
    {
        const char* folder;
        const char* soundbank;
        const char* displayName;
        const char* tag;
    };
    // Trace of "A/B/C/D": the tag is "D", the soundbank "A B C" and the display name "C"; "."
    // yields all three empty.
    const Case cases[] {
        { ".", "", "", "" },
        { "User", "User", "User", "" },
        { "QEL/Delay", "QEL", "QEL", "Delay" },
        { "A/B/C", "A B", "B", "C" },
        { "A/B/C/D", "A B C", "C", "D" },
    };

    for (const auto& c : cases)
    {
        PresetData data;
        data.applyFolderRule (c.folder);
        EXPECT_EQ (data.soundbank, c.soundbank) << c.folder;
        EXPECT_EQ (data.soundbankDisplayName, c.displayName) << c.folder;
        // Even when no tag applies, the rule leaves exactly one entry, an empty one, in tags.
        ASSERT_EQ (data.tags.size(), 1) << c.folder;
        EXPECT_EQ (data.tags[0], c.tag) << c.folder;
    }
}

// The key is the soundbank, a space, the first tag, a space, then the name, so a root preset with
// empty soundbank and tag gets two leading spaces.
TEST (PresetCatalogue, TheFavouritesKeyIsSoundbankFirstTagAndName)
{
    PresetData inFolder;
    inFolder.name = "Echo One";
    inFolder.applyFolderRule ("QEL/Delay");
    EXPECT_EQ (inFolder.getUniqueString(), "QEL Delay Echo One");

    PresetData inRoot;
    inRoot.name = "Echo";
    inRoot.applyFolderRule (".");
    EXPECT_EQ (inRoot.getUniqueString(), "  Echo");

    // With tags emptied, the missing first tag counts as empty, so the key keeps both spaces.
    inRoot.tags.clear();
    EXPECT_EQ (inRoot.getUniqueString(), "  Echo");
}

// Only attributes that are present replace folder values, and for the soundbank only a non-empty
// one. A present tags attribute replaces the tags even when it is empty.
TEST (PresetCatalogue, AttributesOverrideTheFolderOnlyWhereTheFileSaysSo)
{
    PresetFolder folder;
    struct Case
    {
        std::map<juce::String, juce::String> attributes;
        const char* soundbank;
        const char* displayName;
        juce::StringArray tags;
        const char* author;
    };
    // "Pad  Dark" splits at every single space, so the double space yields an empty middle tag.
    // The display name follows an overriding soundbank. An empty author and a description leave
    // the checked fields at their defaults.
    const Case cases[] {
        { {}, "QEL", "QEL", { "Delay" }, "" },
        { { { "soundbank", "Mine" } }, "Mine", "Mine", { "Delay" }, "" },
        { { { "soundbank", "" } }, "QEL", "QEL", { "Delay" }, "" },
        { { { "tags", "" } }, "QEL", "QEL", {}, "" },
        { { { "tags", "Pad  Dark" } }, "QEL", "QEL", { "Pad", "", "Dark" }, "" },
        { { { "author", "" }, { "description", " x " } }, "QEL", "QEL", { "Delay" }, "" },
        { { { "author", "Ann" } }, "QEL", "QEL", { "Delay" }, "Ann" },
    };

    for (const auto& c : cases)
    {
        PresetData data;
        data.fullPath = folder.write ("QEL/Delay/Echo.qelvesk", c.attributes).getFullPathName();
        data.applyFolderRule ("QEL/Delay");
        // The folder rule runs first so that the XML attributes can override its values.
        PresetData::loadXmlData (data);
        EXPECT_EQ (data.soundbank, c.soundbank);
        EXPECT_EQ (data.soundbankDisplayName, c.displayName);
        EXPECT_EQ (data.tags, c.tags);
        EXPECT_EQ (data.author, c.author);
    }
}

// Truncated XML, a hundred thousand nested elements, raw binary bytes and an empty file must
// neither drop a preset from the list nor change what the folder rule gave it.
TEST (PresetCatalogue, HostileFilesKeepTheirFolderValuesAndAreStillListed)
{
    PresetFolder folder;
    folder.root.getChildFile ("QEL/Delay").createDirectory();
    const std::pair<const char*, juce::String> files[] {
        { "QEL/Delay/Truncated.qelvesk", "<?xml version=\"1.0\"?><QEL-Vesk-X author=\"x" },
        { "QEL/Delay/Deep.qelvesk", juce::String::repeatedString ("<a>", 100000) },
        { "QEL/Delay/Binary.qelvesk", juce::String::repeatedString ("\x01\x02\xff", 10) },
        { "QEL/Delay/Empty.qelvesk", "" },
    };
    for (const auto& [name, text] : files)
        folder.root.getChildFile (name).replaceWithText (text);

    QelPresetListBox list (folder.path(), 0.75f);
    ASSERT_TRUE (scanAndWait (list, folder.root));
    ASSERT_EQ (list.allPresets.size(), 4);
    for (const auto& record : list.allPresets)
    {
        EXPECT_EQ (record.soundbank, "QEL");
        EXPECT_EQ (record.tags, juce::StringArray ("Delay"));
        EXPECT_TRUE (record.author.isEmpty());
    }
}

// Keys are joined by CR LF with nothing after the last one and stored as UTF-8 without a byte
// order mark, and an empty list still writes a file.
TEST (FavoritesFile, IsWrittenAsCrLfJoinedUtf8KeysWithoutFinalLineEndOrBom)
{
    PresetFolder folder;
    const auto file = folder.root.getChildFile ("favorite.txt");
    struct Case
    {
        juce::StringArray keys;
        std::string bytes;
    };
    const Case cases[] {
        { {}, "" },
        { { "  Echo" }, "  Echo" },
        { { "QEL Delay Echo", juce::String::fromUTF8 ("B  S\xc3\xbc\xc3\x9f") }, "QEL Delay Echo\r\nB  S\xc3\xbc\xc3\x9f" },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (FavoritesFile::write (file, c.keys));
        ASSERT_TRUE (file.existsAsFile()) << "an empty list still leaves the file";
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        EXPECT_EQ (data.toString().toStdString(), c.bytes);
        // Also compares the raw file bytes, independent of how MemoryBlock::toString interprets
        // them.
        EXPECT_EQ (std::string (static_cast<const char*> (data.getData()), data.getSize()), c.bytes);
    }
}

// Each CR and each LF is its own separator, so a CR LF pair yields an empty line between its
// neighbours: "a\r\n" reads as "a", "", "".
TEST (FavoritesFile, ReadsLinesSplitAtEveryCarriageReturnAndLineFeed)
{
    PresetFolder folder;
    const auto file = folder.root.getChildFile ("favorite.txt");
    struct Case
    {
        const char* text;
        juce::StringArray lines;
    };
    const Case cases[] {
        { "a\nb", { "a", "b" } },
        { "a\r\nb", { "a", "", "b" } },
        { "a\rb", { "a", "b" } },
        { "", {} },
        { "\r\n", { "", "", "" } },
        { "a\r\n", { "a", "", "" } },
        { "\na\n\nb", { "", "a", "", "b" } },
        { "S\xc3\xbc\xc3\x9f\r\nx", { juce::String::fromUTF8 ("S\xc3\xbc\xc3\x9f"), "", "x" } },
    };
    for (const auto& c : cases)
    {
        // Written as plain bytes without a byte order mark and with the line ends exactly as
        // given, so readLines sees the case's text unchanged.
        file.replaceWithText (juce::String::fromUTF8 (c.text), false, false, nullptr);
        EXPECT_EQ (FavoritesFile::readLines (file), c.lines) << c.text;
    }
    // A missing file and a directory both read as no lines rather than failing.
    EXPECT_TRUE (FavoritesFile::readLines (folder.root.getChildFile ("missing.txt")).isEmpty());
    EXPECT_TRUE (FavoritesFile::readLines (folder.root).isEmpty()) << "a folder reads as no lines";
}

// merge takes this instance's keys, the keys it saw on disk at its last sync, and the keys now on
// disk. Its own keys come first unless they were synced and are now gone from disk, which means
// another instance removed them. Disk keys follow unless they were synced here and are no longer
// held here. Keys compare ignoring case and the first form wins. Empty keys from disk and keys
// with line breaks are dropped.
TEST (FavoritesFile, MergeAppliesOnlyWhatThisInstanceChangedSinceItLastSynced)
{
    struct Case
    {
        const char* description;
        juce::StringArray own, synced, disk, expected;
    };
    // Trace of "a key still held here": Key matches the synced key and the disk's KEY, so it stays
    // as Key and goes first. Then x follows, and KEY is dropped as a duplicate of Key.
    const Case cases[] {
        { "a new mark is added", { "a" }, {}, {}, { "a" } },
        { "another instance's mark stays", { "a" }, {}, { "b" }, { "a", "b" } },
        { "an un-mark here removes the key", {}, { "b" }, { "b", "c" }, { "c" } },
        { "keys compare ignoring case", { "A" }, {}, { "a", "", "c" }, { "A", "c" } },
        { "a rename here swaps the keys", { "new" }, { "old" }, { "old", "x" }, { "new", "x" } },
        { "an un-mark elsewhere holds", { "a", "b" }, { "a", "b" }, { "b" }, { "b" } },
        { "a rename elsewhere holds", { "old", "b" }, { "old" }, { "renamed" }, { "b", "renamed" } },
        { "this instance's order comes first", { "a", "b" }, { "a", "b" }, { "b", "a" }, { "a", "b" } },
        { "a key with a line break is never stored", { "bad\nkey" }, {}, {}, {} },
        { "the first form of a key on disk stays", {}, {}, { "a", "", "A", "b", "a" }, { "a", "b" } },
        { "an un-mark here removes the key in any case", {}, { "Key" }, { "KEY", "x", "key" }, { "x" } },
        { "a key still held here stays in this instance's form",
          { "Key" }, { "key" }, { "x", "KEY" }, { "Key", "x" } },
        { "a key held twice here is written once", { "a", "A" }, {}, {}, { "a" } },
        { "an un-mark elsewhere of a key held here in another case holds",
          { "Key", "b" }, { "key", "b" }, { "b" }, { "b" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (FavoritesFile::merge (c.own, c.synced, c.disk), c.expected) << c.description;
}

// update must block on the lock file until the other holder releases it, then merge against what
// that holder wrote.
TEST (FavoritesFile, AnUpdateWaitsForAnotherInstancesUpdateAndMergesWhatItWrote)
{
    PresetFolder folder;
    const auto file = folder.root.getChildFile ("favorite.txt");
    ASSERT_TRUE (FavoritesFile::write (file, { "disk" }));

    // Another instance is in the middle of its update: it holds the lock and writes its key
    // a little later.
    const int held = ::open (FavoritesFile::lockFileFor (file).getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE (held, 0);
    // Takes an exclusive flock on the file lockFileFor names, held until the thread below closes
    // the descriptor.
    ASSERT_EQ (::flock (held, LOCK_EX), 0);
    // The descriptor is closed only after the second write, so an update that did not wait would
    // miss "other".
    std::thread other ([&]
    {
        juce::Thread::sleep (300);
        FavoritesFile::write (file, { "disk", "other" });
        ::close (held);
    });

    // Own keys {"mine"} with nothing synced, merged against {"disk", "other"}: "mine" goes first
    // and both disk keys stay. The optional holds what was written.
    const auto written = FavoritesFile::update (file, { "mine" }, {});
    other.join();
    ASSERT_TRUE (written.has_value());
    EXPECT_EQ (*written, juce::StringArray ({ "mine", "disk", "other" }));
    EXPECT_EQ (file.loadFileAsString(), "mine\r\ndisk\r\nother");
}

// Two list boxes on one folder each merge their star clicks into favorite.txt, so marks from both
// survive and each learns the other's marks on its next write.
TEST (PresetCatalogue, FavouritesMarkedInTwoInstancesSharingTheFolderAreBothKept)
{
    PresetFolder folder;
    folder.write ("User/Echo.qelvesk");
    folder.write ("User/Pad.qelvesk");
    folder.write ("User/Lead.qelvesk");

    QelPresetListBox first (folder.path(), 0.75f);
    QelPresetListBox second (folder.path(), 0.75f);
    ASSERT_TRUE (scanAndWait (first, folder.root));
    ASSERT_TRUE (scanAndWait (second, folder.root));

    // Returns -1 when no shown row has the name.
    const auto rowOf = [] (QelPresetListBox& list, const juce::String& name)
    {
        for (int row = 0; row < list.shownPresets.size(); ++row)
            if (list.shownPresets[row].name == name)
                return row;
        return -1;
    };
    const juce::MouseEvent* noEvent = nullptr;
    auto click = [&] (QelPresetListBox& list, const juce::String& name)
    { list.cellClicked (rowOf (list, name), 1, *noEvent); };

    click (first, "Echo");
    click (second, "Pad");
    const auto file = folder.root.getChildFile ("favorite.txt");
    auto lines = FavoritesFile::readLines (file);
    EXPECT_TRUE (lines.contains ("User  Echo")) << file.loadFileAsString();
    EXPECT_TRUE (lines.contains ("User  Pad")) << file.loadFileAsString();
    // The second list's click on Pad merged with the file, which already held Echo from the first
    // list, and its marks follow the written result.
    EXPECT_TRUE (findByName (second.allPresets, "Echo")->isFavorite) << "the second instance learns the first one's mark";

    click (first, "Echo"); // un-mark in the first instance
    lines = FavoritesFile::readLines (file);
    EXPECT_FALSE (lines.contains ("User  Echo"));
    EXPECT_TRUE (lines.contains ("User  Pad"));

    // The second still shows Echo marked; its next write must not bring the mark back.
    ASSERT_TRUE (findByName (second.allPresets, "Echo")->isFavorite);
    // The second list synced Echo, but Echo is gone from disk, so the merge treats it as removed
    // elsewhere. The new Lead mark comes first, then Pad.
    click (second, "Lead");
    EXPECT_EQ (file.loadFileAsString(), "User  Lead\r\nUser  Pad");
    EXPECT_FALSE (findByName (second.allPresets, "Echo")->isFavorite) << "the second learns the un-mark";
}

// After a write, marks are reapplied by comparing each preset's key with the merged list, ignoring
// case.
TEST (PresetCatalogue, AfterAStarClickTheMarksFollowTheWrittenFileIgnoringCase)
{
    PresetFolder folder;
    folder.write ("User/Echo.qelvesk");
    folder.write ("User/Pad.qelvesk");
    folder.write ("User/Lead.qelvesk");
    QelPresetListBox list (folder.path(), 0.75f);
    ASSERT_TRUE (scanAndWait (list, folder.root));

    // Meanwhile another instance marked Echo, in other letters, beside keys of presets this one
    // does not have.
    const auto file = folder.root.getChildFile ("favorite.txt");
    // Keys of presets this list lacks must survive, and "user  echo" is a case duplicate of the
    // line before it.
    ASSERT_TRUE (FavoritesFile::write (file, { "Gone  Preset", "USER  ECHO", "user  echo" }));

    int leadRow = -1;
    for (int row = 0; row < list.shownPresets.size(); ++row)
        if (list.shownPresets[row].name == "Lead")
            leadRow = row;
    ASSERT_GE (leadRow, 0);
    const juce::MouseEvent* noEvent = nullptr;
    list.cellClicked (leadRow, 1, *noEvent);

    // The click's new key leads. "Gone  Preset" survives although no preset here has it, and "user
    // echo" is dropped as a duplicate of "USER  ECHO".
    EXPECT_EQ (file.loadFileAsString(), "User  Lead\r\nGone  Preset\r\nUSER  ECHO");
    // Both the full record list and the shown rows must carry the new marks.
    for (const auto* records : { &list.allPresets, &list.shownPresets })
    {
        EXPECT_TRUE (findByName (*records, "Echo")->isFavorite);
        EXPECT_TRUE (findByName (*records, "Lead")->isFavorite);
        EXPECT_FALSE (findByName (*records, "Pad")->isFavorite);
    }
}

// A preset in the root has the key "  Echo". Un-marking the last favourite leaves the file in
// place with zero bytes.
TEST (PresetCatalogue, UnmarkingTheLastFavouriteLeavesAnEmptyFile)
{
    PresetFolder folder;
    folder.write ("Echo.qelvesk");
    QelPresetListBox list (folder.path(), 0.75f);
    ASSERT_TRUE (scanAndWait (list, folder.root));
    const juce::MouseEvent* noEvent = nullptr;
    list.cellClicked (0, 1, *noEvent);
    EXPECT_EQ (folder.root.getChildFile ("favorite.txt").loadFileAsString(), "  Echo");
    // The second click on the same star un-marks it.
    list.cellClicked (0, 1, *noEvent);
    EXPECT_TRUE (folder.root.getChildFile ("favorite.txt").existsAsFile());
    EXPECT_EQ (folder.root.getChildFile ("favorite.txt").getSize(), 0);

    // On a rescan, marks are read from the file and matched against keys ignoring case.
    folder.root.getChildFile ("favorite.txt").replaceWithText ("  ECHO");
    ASSERT_TRUE (scanAndWait (list, folder.root));
    EXPECT_TRUE (list.allPresets[0].isFavorite) << "favourites lines match ignoring case";
}

// Column 2 orders these records by name, and column 4 by soundbank (a, A B, b, c), both ignoring
// case; names sort naturally, so "Preset 10" follows "preset 2". A direction of -1 reverses the
// order.
TEST (PresetCatalogue, SortsNaturallyWithFavouritesFirstInEitherDirection)
{
    auto record = [] (const char* name, const char* soundbank, bool favourite)
    {
        PresetData data;
        data.name = name;
        data.soundbank = soundbank;
        data.tags.add ("t");
        data.isFavorite = favourite;
        return data;
    };
    const juce::Array<PresetData> records {
        record ("Preset 10", "b", false), record ("preset 2", "A B", true), record ("Preset 1", "a", false),
        record ("Zed", "c", true),
    };

    struct Case
    {
        int column;
        bool forwards;
        juce::StringArray expectedNames;
    };
    const Case cases[] {
        { 2, true, { "Preset 1", "preset 2", "Preset 10", "Zed" } },
        { 2, false, { "Zed", "Preset 10", "preset 2", "Preset 1" } },
        { 4, true, { "Preset 1", "preset 2", "Preset 10", "Zed" } },
    };
    for (const auto& c : cases)
    {
        auto sorted = records;
        PresetDataSorter sorter { c.column, c.forwards ? 1 : -1 };
        sorted.sort (sorter);
        juce::StringArray names;
        for (const auto& r : sorted)
            names.add (r.name);
        EXPECT_EQ (names, c.expectedNames) << c.column << " " << c.forwards;
    }

    // Many records with equal marks: all favourites on top in both directions.
    juce::Array<PresetData> many;
    // i % 7 == 0 holds for i = 0, 7, … 399, which gives 58 favourites among the 400 records.
    for (int i = 0; i < 400; ++i)
        many.add (record ("x", "s", i % 7 == 0));
    // Column 1 keeps all 58 favourites on top in both directions, even though the records are
    // otherwise equal.
    for (const auto forwards : { true, false })
    {
        auto sorted = many;
        PresetDataSorter sorter { 1, forwards ? 1 : -1 };
        sorted.sort (sorter);
        ASSERT_EQ (sorted.size(), many.size());
        for (int i = 0; i < sorted.size(); ++i)
            EXPECT_EQ (sorted[i].isFavorite, i < 58) << i;
    }
}

// Entries within one chip list match if any of them matches, ignoring case. A shown preset must
// pass the text search, the soundbank chips, the tag chips and the favourites-only switch
// together.
TEST (PresetCatalogue, SearchTextChipsAndFavouritesCombineWithAnd)
{
    PresetFolder folder;
    folder.write ("QEL/Delay/Echo Long.qelvesk");
    folder.write ("QEL/Pad/Soft Echo.qelvesk");
    folder.write ("qel/Pad/Wide.qelvesk");
    // The tags attribute gives Echo Lead the tags "lead" and "pad" in place of its folder tag, so
    // the Pad chip matches it.
    folder.write ("User/Lead/Echo Lead.qelvesk", { { "tags", "lead pad" } });
    QelPresetListBox list (folder.path(), 0.75f);
    ASSERT_TRUE (scanAndWait (list, folder.root));
    const juce::MouseEvent* noEvent = nullptr;
    // Stars Soft Echo and Echo Lead, so the favourites-only cases have two candidates.
    for (int row = 0; row < list.shownPresets.size(); ++row)
        if (list.shownPresets[row].name == "Soft Echo" || list.shownPresets[row].name == "Echo Lead")
            list.cellClicked (row, 1, *noEvent);

    struct Case
    {
        juce::StringArray soundbanks, tags;
        bool favouritesOnly;
        const char* text;
        juce::StringArray expected;
    };
    // Wide sits in "qel" yet passes the "QEL" chip, which shows that soundbank chips ignore case.
    const Case cases[] {
        { {}, {}, false, "", { "Echo Lead", "Echo Long", "Soft Echo", "Wide" } },
        { {}, {}, false, "ECHO", { "Echo Lead", "Echo Long", "Soft Echo" } },
        { { "QEL" }, {}, false, "", { "Echo Long", "Soft Echo", "Wide" } },
        { {}, { "Delay", "Pad" }, false, "", { "Echo Lead", "Echo Long", "Soft Echo", "Wide" } },
        { {}, { "PAD" }, false, "echo", { "Echo Lead", "Soft Echo" } },
        { { "QEL" }, { "pad" }, false, "echo", { "Soft Echo" } },
        { { "QEL" }, { "pad" }, true, "", { "Soft Echo" } },
        { {}, {}, true, "lead", { "Echo Lead" } },
        { { "User" }, { "Delay" }, false, "", {} },
    };
    for (const auto& c : cases)
    {
        list.soundbankFilter = c.soundbanks;
        list.tagFilter = c.tags;
        list.showFavoritesOnly = c.favouritesOnly;
        list.searchFor (c.text);
        juce::StringArray names;
        for (const auto& r : list.shownPresets)
            names.add (r.name);
        // Sorted only so that the comparison does not depend on the list's own row order.
        names.sort (false);
        EXPECT_EQ (names, c.expected) << c.text << " " << c.soundbanks.joinIntoString (",") << " "
                                      << c.tags.joinIntoString (",") << " " << c.favouritesOnly;
    }
}

// With links followed, the walk must descend through symlinked folders yet visit each real folder
// once. It returns only files with the given extension.
TEST (PresetFileSearch, FollowsLinksButSkipsLoopsAndListsEveryFileOnce)
{
    PresetFolder folder;
    folder.write ("A/One.qelvesk");
    folder.write ("A/B/Two.qelvesk");
    folder.write ("Three.qelvesk");
    folder.root.getChildFile ("A/notes.txt").replaceWithText ("x");
    // A link back up the tree and two links pointing at each other's folders.
    ASSERT_TRUE (folder.root.createSymbolicLink (folder.root.getChildFile ("A/B/up"), true));
    ASSERT_TRUE (folder.root.getChildFile ("A").createSymbolicLink (folder.root.getChildFile ("A/B/toA"), true));
    ASSERT_TRUE (folder.root.getChildFile ("A/B").createSymbolicLink (folder.root.getChildFile ("A/toB"), true));

    const auto files = PresetFolderWalk::listPresetFiles (folder.root, "qelvesk", true);
    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getFileName());
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "One.qelvesk", "Three.qelvesk", "Two.qelvesk" }));
    // A missing root yields an empty list.
    EXPECT_TRUE (PresetFolderWalk::listPresetFiles (folder.root.getChildFile ("missing"), "qelvesk", true).isEmpty());
}

// A scan checks for an end request between files, so a job stopped inside a file finishes that
// file and reads no more.
TEST (PresetCatalogue, AScanStopsBetweenFilesWhenAskedToEnd)
{
    PresetFolder folder;
    juce::Array<juce::File> files;
    for (int i = 0; i < 50; ++i)
        files.add (folder.write ("User/P" + juce::String (i) + ".qelvesk"));

    QelPresetListBox list (folder.path(), 0.75f);
    std::atomic<int> scanned { 0 };
    juce::WaitableEvent firstFileRead, mayContinue;
    // Called for each scanned file on the scan thread; it blocks inside the first file until the
    // test signals mayContinue.
    list.onFileScanned = [&] (int)
    {
        if (scanned++ == 0)
        {
            firstFileRead.signal();
            mayContinue.wait (10000);
        }
    };
    list.loadList (files);
    ASSERT_TRUE (firstFileRead.wait (10000));

    // Ask the job to end while it is inside its first file, then let it go on.
    list.threadPool->removeAllJobs (true, 0);
    mayContinue.signal();
    list.stopScan();

    EXPECT_EQ (scanned.load(), 1) << "the job went on reading after it was asked to end";
    // Pumps messages briefly, so any late delivery from the stopped scan would show up in loaded
    // and allPresets.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (list.loaded) << "a stopped scan delivers nothing";
    EXPECT_TRUE (list.allPresets.isEmpty());

    list.onFileScanned = nullptr;
    // A fresh scan after a stop still lists all 50 files.
    ASSERT_TRUE (scanAndWait (list, folder.root));
    EXPECT_EQ (list.allPresets.size(), 50);
}

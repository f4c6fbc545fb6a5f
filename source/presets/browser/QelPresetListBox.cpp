#include "presets/browser/QelPresetListBox.h"

#include "presets/browser/QelBrowserLookAndFeel.h"
#include "presets/catalogue/FavoritesFile.h"
#include "presets/StringSetIgnoringCase.h"
#include "ui/RecolouredSvg.h"

#include <BinaryData.h>

#include <algorithm>

namespace
{
    struct Column
    {
        int id;
        const char* title;
        float width, minimum, maximum;
    };

    constexpr Column columns[] {
        { 1, " ", 40.0f, 40.0f, 70.0f },
        { 2, "NAME", 400.0f, 100.0f, 1000.0f },
        { 3, "TAGS", 120.0f, 120.0f, 500.0f },
        { 4, "SOUNDBANK", 200.0f, 50.0f, 800.0f },
    };

    const juce::Colour selectedRowColour { 0xff3b3f40 };
    const juce::Colour oddRowColour { 0xff1a1a1a };
    const juce::Colour evenRowColour { 0xff1f1f1f };
    const juce::Colour favoriteStarColour { 0xff0ba9e3 };
    const juce::Colour starColour { 0xff565656 };

    std::unique_ptr<juce::Drawable> makeStar (juce::Colour colour)
    {
        return recolouredSvg (BinaryData::star_filled_24dp_svg, BinaryData::star_filled_24dp_svgSize, colour);
    }

    juce::String firstTag (const PresetData& data) { return data.tags.isEmpty() ? juce::String() : data.tags[0]; }
}

//==============================================================================
int PresetDataSorter::compareElements (const PresetData& first, const PresetData& second) const
{
    switch (columnId)
    {
        // Favourites first whichever way the header points; the order within each group is open.
        case 1: return first.isFavorite == second.isFavorite ? 0 : (first.isFavorite ? -1 : 1);
        case 2: return first.name.compareNatural (second.name) * direction;
        case 3: return firstTag (first).compareNatural (firstTag (second)) * direction;
        case 4: return first.soundbank.compareNatural (second.soundbank) * direction;
        default: return 0;
    }
}

//==============================================================================
class QelPresetListBox::ScanJob : public juce::ThreadPoolJob
{
public:
    ScanJob (QelPresetListBox& ownerToUse, const juce::Array<juce::File>& filesToScan, const juce::StringArray& favoriteLines)
        : juce::ThreadPoolJob ("preset scan"), owner (ownerToUse), files (filesToScan), favorites (favoriteLines)
    {
    }

    JobStatus runJob() override
    {
        owner.cancelPendingUpdate();

        // The favourites file may hold far more lines than there are presets.
        const StringSetIgnoringCase favoriteKeys (favorites);
        juce::Array<PresetData> records;
        for (int i = 0; i < files.size(); ++i)
        {
            // Closing the browser or the editor must never wait for a whole folder.
            if (shouldExit())
                return jobHasFinished;

            const auto& file = files.getReference (i);
            PresetData record;
            record.index = i;
            record.fullPath = file.getFullPathName();
            record.relativePath = owner.getRelativePresetPath (file);
            record.name = file.getFileNameWithoutExtension();
            record.readFromFile();
            record.isFavorite = favoriteKeys.contains (record.getUniqueString());
            records.add (record);

            if (owner.onFileScanned != nullptr)
                owner.onFileScanned (i);
        }

        if (shouldExit())
            return jobHasFinished;

        owner.loadedAllPresets = records;
        owner.loadedShownPresets = records;
        owner.triggerAsyncUpdate();
        return jobHasFinished;
    }

private:
    QelPresetListBox& owner;
    const juce::Array<juce::File> files;
    const juce::StringArray favorites;
};

//==============================================================================
QelPresetListBox::QelPresetListBox (const juce::String& presetRootPath, float zoom)
    : scale (zoom), presetRoot (presetRootPath)
{
    font = QelBrowserLookAndFeel::textFont (scale);
    threadPool = std::make_unique<juce::ThreadPool> (1);

    table.setOutlineThickness (0);
    table.setMultipleSelectionEnabled (true);
    scaleTable();
    addAndMakeVisible (table);
    table.getViewport()->setScrollBarsShown (true, true);

    favoriteStarImage = makeStar (favoriteStarColour);
    starImage = makeStar (starColour);
}

QelPresetListBox::~QelPresetListBox()
{
    stopScan();
    threadPool.reset();
    cancelPendingUpdate();
}

void QelPresetListBox::stopScan()
{
    if (threadPool != nullptr)
        threadPool->removeAllJobs (true, -1);
}

//==============================================================================
void QelPresetListBox::loadList (const juce::Array<juce::File>& files)
{
    stopScan();
    cancelPendingUpdate();

    allPresets.clear();
    shownPresets.clear();
    soundbankFilter.clear();
    tagFilter.clear();
    loadedAllPresets.clear();
    loadedShownPresets.clear();
    syncedFavoriteKeys.clear();
    // The content, not only the layout (which refreshes it only as a side effect): the table
    // must drop its old rows, and the selection among them, while the scan runs.
    table.updateContent();
    table.resized();
    repaint();

    const auto favoriteLines = FavoritesFile::readLines (getFavoritesFile());
    threadPool->addJob (new ScanJob (*this, files, favoriteLines), true);
}

void QelPresetListBox::handleAsyncUpdate()
{
    allPresets = loadedAllPresets;
    shownPresets = loadedShownPresets;
    syncedFavoriteKeys = getOwnFavoriteKeys();

    // Changes a failed write left unsaved outlive the rescan, which shows only what is stored:
    // un-marked keys count as stored, so that the next write takes them out of the file, and
    // marked ones are marked again.
    syncedFavoriteKeys.mergeArray (unsavedUnmarks, true);
    for (const auto& key : unsavedUnmarks)
        setMark (key, false);
    for (const auto& key : unsavedMarks)
        setMark (key, true);
    loaded = true;
}

juce::String QelPresetListBox::getRelativePresetPath (const juce::File& file) const
{
    const auto folder = file.getParentDirectory();
    const auto root = juce::File (presetRoot);
    if (folder == root)
        return ".";
    return folder.getRelativePathFrom (root);
}

juce::File QelPresetListBox::getFavoritesFile() const
{
    if (presetRoot.isEmpty())
        return {};
    return juce::File (juce::File::addTrailingSeparator (presetRoot) + favoritesFileName);
}

juce::StringArray QelPresetListBox::getOwnFavoriteKeys() const
{
    juce::StringArray keys;
    for (const auto& record : allPresets)
        if (record.isFavorite)
            keys.add (record.getUniqueString());
    return keys;
}

void QelPresetListBox::applyFavoriteKeys (const juce::StringArray& keys)
{
    // The file may hold far more keys than there are presets (other instances' marks, presets
    // gone): the keys are looked up among the presets' keys, not the other way round.
    StringSetIgnoringCase presetKeys;
    presetKeys.reserve (allPresets.size() + shownPresets.size());
    for (auto* list : { &allPresets, &shownPresets })
        for (const auto& record : *list)
            presetKeys.add (record.getUniqueString());

    StringSetIgnoringCase favoriteKeys;
    for (const auto& key : keys)
        if (presetKeys.contains (key))
            favoriteKeys.add (key);

    for (auto& record : allPresets)
        record.isFavorite = favoriteKeys.contains (record.getUniqueString());
    for (auto& record : shownPresets)
        record.isFavorite = favoriteKeys.contains (record.getUniqueString());
}

bool QelPresetListBox::saveRelativeFavoritePresetPaths()
{
    const auto file = getFavoritesFile();
    if (file == juce::File())
        return true;

    const auto ownKeys = getOwnFavoriteKeys();
    const auto written = FavoritesFile::update (file, ownKeys, syncedFavoriteKeys);
    if (written.has_value())
    {
        applyFavoriteKeys (*written);
        syncedFavoriteKeys = getOwnFavoriteKeys();
        unsavedMarks.clear();
        unsavedUnmarks.clear();
        return true;
    }

    // The marks stay as they are: a rename has already changed a favourite's key, and going back
    // to the stored keys would un-mark the renamed preset, so that the next write dropped it.
    // What is not stored yet stays pending against the keys last seen stored, and the next write
    // that succeeds stores it.
    rememberUnsavedChanges();
    return unsavedMarks.isEmpty() && unsavedUnmarks.isEmpty();
}

void QelPresetListBox::rememberUnsavedChanges()
{
    const auto ownKeys = getOwnFavoriteKeys();
    const StringSetIgnoringCase synced (syncedFavoriteKeys), own (ownKeys);
    unsavedMarks.clear();
    unsavedUnmarks.clear();
    for (const auto& key : ownKeys)
        if (! synced.contains (key))
            unsavedMarks.addIfNotAlreadyThere (key, true);
    for (const auto& key : syncedFavoriteKeys)
        if (! own.contains (key))
            unsavedUnmarks.addIfNotAlreadyThere (key, true);
}

void QelPresetListBox::setMark (const juce::String& key, bool mark)
{
    for (auto* list : { &shownPresets, &allPresets })
        for (auto& record : *list)
            if (record.getUniqueString().equalsIgnoreCase (key))
                record.isFavorite = mark;
}

//==============================================================================
void QelPresetListBox::scaleTable()
{
    table.setRowHeight (juce::jmax (1, (int) (32.0f * scale)));

    auto& header = table.getHeader();
    header.removeAllColumns();
    for (const auto& column : columns)
        header.addColumn (column.title, column.id, (int) (column.width * scale), (int) (column.minimum * scale),
                          (int) (column.maximum * scale));

    table.getViewport()->setScrollBarThickness ((int) (20.0f * scale));
    header.setBounds (header.getX(), header.getY(), header.getWidth(), (int) (50.0f * scale));
    table.setHeaderHeight ((int) (50.0f * scale));
    table.resized();
}

void QelPresetListBox::resized()
{
    table.setBounds (getLocalBounds());
    const auto w1 = (int) (40.0f * scale);
    const auto a = (int) juce::jmax (600.0f * scale, (float) getWidth());
    auto& header = table.getHeader();
    header.setColumnWidth (1, w1);
    header.setColumnWidth (2, a / 2 - w1);
    header.setColumnWidth (3, a / 4);
    header.setColumnWidth (4, a / 2);
    table.autoSizeAllColumns();
}

void QelPresetListBox::paintRowBackground (juce::Graphics& g, int rowNumber, int, int, bool rowIsSelected)
{
    g.fillAll (rowIsSelected ? selectedRowColour : ((rowNumber % 2) != 0 ? oddRowColour : evenRowColour));
}

void QelPresetListBox::paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool)
{
    if (! juce::isPositiveAndBelow (rowNumber, shownPresets.size()))
        return;

    g.setColour (findColour (juce::Label::textColourId));
    g.setFont (font);
    const auto record = shownPresets[rowNumber];

    if (columnId == 1)
    {
        auto* image = record.isFavorite ? favoriteStarImage.get() : starImage.get();
        if (image != nullptr)
            image->drawWithin (g, juce::Rectangle<float> (5.0f, 0.0f, (float) (width - 4), (float) height),
                               juce::RectanglePlacement::xLeft, record.isFavorite ? 1.0f : 0.8f);
        return;
    }

    juce::String text;
    if (columnId == 2)
        text = record.name;
    else if (columnId == 3)
        text = record.tags.joinIntoString (" ");
    else if (columnId == 4)
        text = record.soundbankDisplayName;
    else
        return;

    g.drawText (text, juce::Rectangle<int> (20, 0, width - 4, height), juce::Justification::centredLeft, true);
}

void QelPresetListBox::sortOrderChanged (int newSortColumnId, bool isForwards)
{
    // The selection belongs to presets, not to row numbers: the name field, the info panel and
    // the save command all follow the selected files, so they must stay selected where the sort
    // puts them.
    juce::StringArray selectedPaths;
    const auto selectedRows = table.getSelectedRows();
    for (int i = 0; i < selectedRows.size(); ++i)
        if (juce::isPositiveAndBelow (selectedRows[i], shownPresets.size()))
            selectedPaths.add (shownPresets.getReference (selectedRows[i]).fullPath);
    const auto lastPath = getSelectedRecord().fullPath;

    PresetDataSorter sorter { newSortColumnId, isForwards ? 1 : -1 };
    shownPresets.sort (sorter);
    table.updateContent();

    juce::SparseSet<int> rows;
    int lastRow = -1;
    for (int row = 0; row < shownPresets.size(); ++row)
    {
        const auto& path = shownPresets.getReference (row).fullPath;
        if (selectedPaths.contains (path))
            rows.addRange ({ row, row + 1 });
        if (lastRow < 0 && lastPath.isNotEmpty() && path == lastPath)
            lastRow = row;
    }

    // The same presets stay selected, so the model hears of no change. The last selected row is
    // selected alone first: the list keeps its last row only while that row stays selected.
    if (lastRow >= 0)
    {
        juce::SparseSet<int> last;
        last.addRange ({ lastRow, lastRow + 1 });
        table.setSelectedRows (last, juce::dontSendNotification);
    }
    table.setSelectedRows (rows, juce::dontSendNotification);
}

void QelPresetListBox::searchFor (const juce::String& searchText)
{
    table.deselectAllRows();
    shownPresets.clear();

    for (const auto& record : allPresets)
    {
        if (showFavoritesOnly && ! record.isFavorite)
            continue;

        if (! soundbankFilter.isEmpty() && ! soundbankFilter.contains (record.soundbank, true))
            continue;

        if (! tagFilter.isEmpty())
        {
            bool anyTag = false;
            for (const auto& tag : tagFilter)
                anyTag = anyTag || record.tags.contains (tag, true);
            if (! anyTag)
                continue;
        }

        if (searchText.isNotEmpty() && ! record.name.containsIgnoreCase (searchText))
            continue;

        shownPresets.add (record);
    }

    table.resized();
    table.updateContent();
    repaint();
}

void QelPresetListBox::cellClicked (int rowNumber, int columnId, const juce::MouseEvent&)
{
    if (columnId != 1 || ! juce::isPositiveAndBelow (rowNumber, shownPresets.size()))
        return;

    // Records that share a favourites key cannot be told apart in the favourites file, so they
    // are marked and un-marked together.
    const auto key = shownPresets.getReference (rowNumber).getUniqueString();
    const auto mark = ! shownPresets.getReference (rowNumber).isFavorite;
    setMark (key, mark);

    const auto saved = saveRelativeFavoritePresetPaths();
    if (! saved)
    {
        // The click was not stored: its star shows what is. Other changes still unsaved (a
        // renamed favourite) keep theirs.
        setMark (key, ! mark);
        rememberUnsavedChanges();
    }
    repaint();
    if (! saved && onFavoritesNotSaved != nullptr)
        onFavoritesNotSaved();
}

void QelPresetListBox::cellDoubleClicked (int, int, const juce::MouseEvent&)
{
    doubleClicked = true;
    sendChangeMessage();
}

void QelPresetListBox::selectedRowsChanged (int)
{
    sendChangeMessage();
}

int QelPresetListBox::getNumRows()
{
    return shownPresets.size();
}

PresetData QelPresetListBox::getSelectedRecord() const
{
    const auto row = table.getLastRowSelected();
    if (row >= 0 && table.isRowSelected (row) && row < shownPresets.size())
        return shownPresets[row];
    return {};
}

bool QelPresetListBox::selectPath (const juce::String& fullPath)
{
    if (fullPath.isEmpty())
        return false;
    for (int row = 0; row < shownPresets.size(); ++row)
    {
        if (shownPresets.getReference (row).fullPath == fullPath)
        {
            table.selectRow (row);
            return true;
        }
    }
    return false;
}

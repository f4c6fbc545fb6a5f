#pragma once

#include "presets/catalogue/PresetData.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The comparator of the table's sort: favourites first in either direction, then name, first tag
// or soundbank in natural order ignoring case.
struct PresetDataSorter
{
    int columnId = 2;
    int direction = 1;

    int compareElements (const PresetData& first, const PresetData& second) const;
};

// The preset list: the catalogue of every preset file below the preset folder (scanned on one
// worker thread) and the four-column table that shows, sorts and filters it.
//
// Threading: everything runs on the message thread except the scan job, which reads only the
// file list and favourites it was given plus `presetRoot` (never changed), and writes only the
// staging lists `loadedAllPresets` / `loadedShownPresets`. The message thread reads those only in
// handleAsyncUpdate, which the job triggers as its last step; loadList stops a running job (it
// checks its exit flag between files) and cancels its pending update before touching them.
class QelPresetListBox : public juce::Component,
                         public juce::TableListBoxModel,
                         public juce::ChangeBroadcaster,
                         public juce::AsyncUpdater
{
public:
    QelPresetListBox (const juce::String& presetRootPath, float zoom);
    ~QelPresetListBox() override;

    void resized() override;
    void sortOrderChanged (int newSortColumnId, bool isForwards) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void cellDoubleClicked (int rowNumber, int columnId, const juce::MouseEvent&) override;
    void handleAsyncUpdate() override;
    void paintRowBackground (juce::Graphics&, int rowNumber, int width, int height, bool rowIsSelected) override;
    int getNumRows() override;
    void cellClicked (int rowNumber, int columnId, const juce::MouseEvent&) override;
    void paintCell (juce::Graphics&, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;

    // Starts a scan of the given files; results arrive through handleAsyncUpdate. A scan still
    // running is stopped first.
    void loadList (const juce::Array<juce::File>& files);

    // Stops a running scan (the job ends after the file it is reading) and waits for it.
    void stopScan();

    // Rebuilds the shown rows from allPresets through the favourites-only switch, the chips and
    // the search text (all conditions must hold; entries within one chip list are alternatives).
    void searchFor (const juce::String& searchText);

    void scaleTable();

    juce::String getRelativePresetPath (const juce::File& file) const;

    // Rewrites the favourites file: under the file's lock it is read again and only the marks
    // this instance changed since it last synced are applied to it, so what other instances
    // marked, un-marked or renamed meanwhile is kept; the marks then follow the file.
    //
    // When the file could not be updated (no lock, a file that could not be read, a failed
    // write, the preset folder gone), the marks stay as they are and what was not stored stays
    // pending (a rescan keeps it too), so that the next write that succeeds stores it: a renamed
    // favourite is never dropped. Answers false when changes made here are still unsaved, which
    // the caller tells the user. A star click that was not stored takes its own mark back.
    bool saveRelativeFavoritePresetPaths();

    // The shown record at the last selected row while that row is still selected, else an empty
    // record.
    PresetData getSelectedRecord() const;

    // Selects the first shown row with exactly this path alone; false when there is none.
    bool selectPath (const juce::String& fullPath);

    juce::Array<PresetData> allPresets;
    juce::Array<PresetData> shownPresets;
    juce::Array<PresetData> loadedAllPresets;
    juce::Array<PresetData> loadedShownPresets;
    juce::TableListBox table { {}, this };
    juce::StringArray soundbankFilter;
    juce::StringArray tagFilter;
    juce::Font font { 14.0f, juce::Font::plain };
    bool doubleClicked = false;
    float scale = 0.75f;
    std::unique_ptr<juce::Drawable> favoriteStarImage;
    std::unique_ptr<juce::Drawable> starImage;
    juce::String presetRoot;
    juce::String favoritesFileName { "favorite.txt" };
    // Declared after every list, so it is destroyed (and its job finished) before they go.
    std::unique_ptr<juce::ThreadPool> threadPool;
    bool loaded = false;
    bool showFavoritesOnly = false;

    // Called on the worker thread after each file the scan has read, with its position; lets
    // tests watch (and stop) a scan in the middle. Set before loadList.
    std::function<void (int)> onFileScanned;

    // Called on the message thread when a star click could not be saved (its mark is already
    // taken back); the browser tells the user.
    std::function<void()> onFavoritesNotSaved;

private:
    class ScanJob;

    juce::File getFavoritesFile() const;
    void applyFavoriteKeys (const juce::StringArray& keys);
    juce::StringArray getOwnFavoriteKeys() const;
    void setMark (const juce::String& key, bool mark);
    void rememberUnsavedChanges();

    // The keys this instance held as favourites when it last read or wrote the file; a key in
    // here that is no longer held was un-marked (or renamed) here and leaves the file, a held
    // key not in here was marked here and joins it. Nothing else of this instance's marks is
    // written, so another instance's changes stand.
    juce::StringArray syncedFavoriteKeys;

    // What a failed write left unsaved: keys marked and keys un-marked here since the file was
    // last read or written. Kept until a write succeeds, through rescans.
    juce::StringArray unsavedMarks, unsavedUnmarks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelPresetListBox)
};

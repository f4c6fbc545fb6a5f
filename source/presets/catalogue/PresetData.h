#pragma once

#include <juce_core/juce_core.h>

// One preset file as the browser sees it. A plain value, copied freely between the catalogue's
// lists; `index` links a shown row back to its record in the full list.
struct PresetData
{
    int index = 0;
    juce::String fullPath;
    juce::String relativePath;
    juce::String name;
    juce::String soundbank;
    juce::String soundbankDisplayName;
    juce::StringArray tags;
    juce::String author;
    juce::String description;
    bool isFavorite = false;

    // The favourites key: soundbank, first tag and name, each separated by one blank.
    juce::String getUniqueString() const;

    // Soundbank, display name and tags as the folder a preset lies in gives them ("." is the
    // preset root itself).
    void applyFolderRule (const juce::String& relativeFolder);

    // Soundbank, display name, tags, author and description as a scan reads them: the folder
    // rule for relativePath, then the attributes of the file at fullPath. Used again after the
    // attributes were written, so an attribute that was emptied gives the folder's value back.
    void readFromFile();

    // Reads the descriptive root attributes of the file at fullPath through the hardened document
    // reader. A missing, foreign or malformed file leaves the record as it is.
    static void loadXmlData (PresetData& data);
};

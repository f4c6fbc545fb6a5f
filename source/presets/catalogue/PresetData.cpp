/*
 * Fills a record's soundbank, display name and tags from the folder the preset lies in, then lets
 * the file's own root attributes replace them, and builds the favourites key from the result.
 * readFromFile resets author and description first, so values from an earlier read cannot survive
 * a re-read.
 */
#include "presets/catalogue/PresetData.h"

#include "engine/documents/PresetDocument.h"
#include "engine/documents/PresetFileConstants.h"

juce::String PresetData::getUniqueString() const
{
    // With soundbank "Bank", tags {"Pad"} and name "Echo" the key is "Bank Pad Echo"; with no tags
    // it is "Bank  Echo", with two blanks.
    return soundbank + " " + (tags.isEmpty() ? juce::String() : tags[0]) + " " + name;
}

void PresetData::applyFolderRule (const juce::String& relativeFolder)
{
    juce::StringArray tokens;
    tokens.addTokens (relativeFolder, "/", {});
    const auto n = tokens.size();

    const auto dotIsEmpty = [] (const juce::String& text)
    { return text.equalsIgnoreCase (".") ? juce::String() : text; };

    // "Factory" gives soundbank "Factory" and an empty tag; "Factory/Pads" gives soundbank
    // "Factory" and tag "Pads".
    if (n == 1 || n == 2)
    {
        soundbank = tokens[0];
        soundbankDisplayName = tokens[0];
    }
    else if (n >= 3)
    {
        // "A/B/C" gives soundbank "A B", display name "B" and tag "C": every folder but the last
        // joins the soundbank.
        juce::String joined;
        for (int i = 0; i < n - 1; ++i)
            joined << tokens[i] << " ";
        soundbank = joined.trim();
        soundbankDisplayName = tokens[n - 2];
    }
    else
    {
        soundbank = {};
        soundbankDisplayName = {};
    }

    // Only a whole value of "." is emptied, so a preset directly in the root has no soundbank.
    soundbank = dotIsEmpty (soundbank);
    soundbankDisplayName = dotIsEmpty (soundbankDisplayName);

    tags.clear();
    // After the folder rule there is exactly one tag, which may be empty.
    tags.add (n >= 2 ? tokens[n - 1] : juce::String());
}

void PresetData::readFromFile()
{
    applyFolderRule (relativePath);
    author = {};
    description = {};
    loadXmlData (*this);
}

void PresetData::loadXmlData (PresetData& data)
{
    const auto xml = PresetDocument::readFile (juce::File (data.fullPath));
    if (xml == nullptr)
        return;

    if (xml->hasAttribute (AuthorXmlName))
        data.author = xml->getStringAttribute (AuthorXmlName);

    const auto soundbank = xml->getStringAttribute (SoundbankXmlName);
    if (soundbank.isNotEmpty())
    {
        data.soundbank = soundbank;
        data.soundbankDisplayName = soundbank;
    }

    // A tags attribute that is present but empty leaves no tags at all, unlike the folder rule's
    // single empty tag.
    if (xml->hasAttribute (TagsXmlName))
    {
        data.tags.clear();
        const auto tags = xml->getStringAttribute (TagsXmlName);
        if (tags.isNotEmpty())
            data.tags.addTokens (tags, " ", {});
    }

    if (xml->hasAttribute (DescriptionXmlName))
        data.description = xml->getStringAttribute (DescriptionXmlName);
}

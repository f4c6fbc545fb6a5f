#include "presets/catalogue/FavoritesFile.h"

#include <sys/stat.h>

namespace FavoritesFile
{
juce::StringArray readLines (const juce::File& file)
{
    // Only regular files: a pipe or a device named like the favourites file must not block.
    struct stat info {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode)
        || info.st_size > maximumBytes)
        return {};

    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return {};

    juce::MemoryBlock data;
    in.readIntoMemoryBlock (data, static_cast<ssize_t> (maximumBytes));

    juce::StringArray lines;
    lines.addTokens (juce::String::createStringFromData (data.getData(), static_cast<int> (data.getSize())), "\r\n", {});
    return lines;
}

juce::String toText (const juce::StringArray& keys)
{
    return keys.joinIntoString ("\r\n");
}

bool write (const juce::File& file, const juce::StringArray& keys)
{
    return file.replaceWithText (toText (keys), false, false, "\r\n");
}

juce::StringArray merge (const juce::StringArray& ownKeys,
                         const juce::StringArray& droppedKeys,
                         const juce::StringArray& keysOnDisk)
{
    juce::StringArray result;
    const auto addOnce = [&result] (const juce::String& key)
    {
        // A name with a line break cannot be stored as one line; it would split into two keys.
        if (key.isNotEmpty() && ! key.containsAnyOf ("\r\n") && ! result.contains (key, true))
            result.add (key);
    };

    for (const auto& key : ownKeys)
        addOnce (key);

    for (const auto& key : keysOnDisk)
        if (! droppedKeys.contains (key, true))
            addOnce (key);

    return result;
}
}

#include "presets/catalogue/FavoritesFile.h"

#include "engine/documents/FileLock.h"
#include "engine/documents/PresetDocument.h"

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
    return PresetDocument::writeFile (file, toText (keys));
}

juce::StringArray merge (const juce::StringArray& ownKeys,
                         const juce::StringArray& syncedKeys,
                         const juce::StringArray& keysOnDisk)
{
    const auto unmarkedHere = [&] (const juce::String& key)
    { return syncedKeys.contains (key, true) && ! ownKeys.contains (key, true); };
    const auto markedHere = [&] (const juce::String& key) { return ! syncedKeys.contains (key, true); };

    juce::StringArray kept;
    for (const auto& key : keysOnDisk)
        if (! unmarkedHere (key))
            kept.add (key);

    juce::StringArray result;
    const auto addOnce = [&result] (const juce::String& key)
    {
        // A name with a line break cannot be stored as one line; it would split into two keys.
        if (key.isNotEmpty() && ! key.containsAnyOf ("\r\n") && ! result.contains (key, true))
            result.add (key);
    };

    for (const auto& key : ownKeys)
        if (markedHere (key) || kept.contains (key, true))
            addOnce (key);

    for (const auto& key : kept)
        addOnce (key);

    return result;
}

juce::File lockFileFor (const juce::File& file)
{
    return file.getSiblingFile ("." + file.getFileName() + ".lock");
}

std::optional<juce::StringArray> update (const juce::File& file,
                                         const juce::StringArray& ownKeys,
                                         const juce::StringArray& syncedKeys)
{
    const FileLock lock (lockFileFor (file));
    const FileLock::ScopedHold hold (lock, lockTimeoutMilliseconds);
    if (! hold.isLocked())
        return std::nullopt;

    auto keys = merge (ownKeys, syncedKeys, readLines (file));
    if (! write (file, keys))
        return std::nullopt;
    return keys;
}
}

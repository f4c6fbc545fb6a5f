#include "presets/catalogue/FavoritesFile.h"

#include "engine/documents/FileBytes.h"
#include "engine/documents/FileLock.h"
#include "engine/documents/PresetDocument.h"
#include "presets/StringSetIgnoringCase.h"

#include <algorithm>

namespace FavoritesFile
{
std::optional<juce::StringArray> tryReadLines (const juce::File& file)
{
    // Only regular files: a pipe or a device named like the favourites file is never opened.
    juce::MemoryBlock data;
    switch (FileBytes::read (file, maximumBytes, data))
    {
        case FileBytes::Outcome::read: break;
        case FileBytes::Outcome::missing: return juce::StringArray();
        case FileBytes::Outcome::wrongType:
        case FileBytes::Outcome::tooLarge:
        case FileBytes::Outcome::refused:
        case FileBytes::Outcome::unavailable: return std::nullopt;
    }

    const auto text = juce::String::createStringFromData (data.getData(), static_cast<int> (data.getSize()));
    juce::StringArray lines;
    if (text.isEmpty())
        return lines;

    // As StringArray::addTokens with "\r\n" splits, but sized once and without a text of its
    // own for each empty line: written with CR LF, every other line of a file of hundreds of
    // thousands of keys is empty.
    const auto* const begin = text.toRawUTF8();
    const auto* const end = begin + text.getNumBytesAsUTF8();
    const auto isLineBreak = [] (char c) { return c == '\r' || c == '\n'; };
    lines.ensureStorageAllocated (static_cast<int> (std::count_if (begin, end, isLineBreak)) + 1);
    for (auto* start = begin;;)
    {
        const auto* const stop = std::find_if (start, end, isLineBreak);
        lines.add (stop == start ? juce::String()
                                 : juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (stop)));
        if (stop == end)
            break;
        start = stop + 1;
    }
    return lines;
}

juce::StringArray readLines (const juce::File& file)
{
    return tryReadLines (file).value_or (juce::StringArray());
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
    // Another instance may have left hundreds of thousands of lines: each is looked up in sets
    // (of this instance's few keys where possible), never compared with every other line.
    const StringSetIgnoringCase own (ownKeys), synced (syncedKeys);
    StringSetIgnoringCase unmarkedHere;
    for (const auto& key : syncedKeys)
        if (! own.contains (key))
            unmarkedHere.add (key);
    const auto markedHere = [&] (const juce::String& key) { return ! synced.contains (key); };

    // Empty lines never reach the file, whatever else holds for them.
    juce::StringArray kept;
    kept.ensureStorageAllocated (keysOnDisk.size());
    StringSetIgnoringCase ownKept; // the keys of ownKeys among the kept ones
    for (const auto& key : keysOnDisk)
    {
        if (key.isEmpty() || (! unmarkedHere.isEmpty() && unmarkedHere.contains (key)))
            continue;
        kept.add (key);
        if (! own.isEmpty() && own.contains (key))
            ownKept.add (key);
    }

    juce::StringArray result;
    StringSetIgnoringCase written;
    written.reserve (ownKeys.size() + kept.size());
    const auto addOnce = [&result, &written] (const juce::String& key)
    {
        // A name with a line break cannot be stored as one line; it would split into two keys.
        if (key.isNotEmpty() && ! key.containsAnyOf ("\r\n") && written.add (key))
            result.add (key);
    };

    for (const auto& key : ownKeys)
        if (markedHere (key) || ownKept.contains (key))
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
    const FileLock::ScopedHold hold (lock);
    if (! hold.isLocked())
        return std::nullopt;

    const auto keysOnDisk = tryReadLines (file);
    if (! keysOnDisk.has_value())
        return std::nullopt;

    auto keys = merge (ownKeys, syncedKeys, *keysOnDisk);
    if (! write (file, keys))
        return std::nullopt;
    return keys;
}
}

/*
 * Walks the folder tree depth first, keyed by each folder's resolved real path so that every real
 * folder is listed once, collects the matching files and sorts them.
 */
#include "presets/catalogue/PresetFileSearch.h"

#include <cstdlib>
#include <set>
#include <string>

namespace
{
    std::string realPathOf (const juce::File& folder)
    {
        std::string result;
        // With a null buffer realpath allocates its answer, which is freed here; a folder that
        // cannot be resolved gives an empty string, which collect treats as one to skip.
        if (char* resolved = ::realpath (folder.getFullPathName().toRawUTF8(), nullptr))
        {
            result = resolved;
            std::free (resolved);
        }
        return result;
    }

    void collect (const juce::File& folder, const juce::String& pattern, std::set<std::string>& visited,
                  juce::Array<juce::File>& found)
    {
        const auto realPath = realPathOf (folder);
        // The insert fails when this real folder was entered before, through another path or a
        // link.
        if (realPath.empty() || ! visited.insert (realPath).second)
            return;

        // Read the listing first, so that no directory handle stays open while sub-folders are read.
        juce::Array<juce::File> entries;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            entries.add (entry.getFile());

        for (const auto& entry : entries)
        {
            if (entry.isDirectory())
                collect (entry, pattern, visited, found);
            else if (entry.getFileName().matchesWildcard (pattern, true) && entry.existsAsFile())
                found.add (entry);
        }
    }
}

juce::Array<juce::File> findPresetFiles (const juce::File& folder, const juce::String& extension)
{
    juce::Array<juce::File> found;
    std::set<std::string> visited;
    if (folder.isDirectory())
        collect (folder, "*." + extension, visited, found);

    // False keeps folders from being put first; only files are in the list anyway.
    juce::File::NaturalFileComparator comparator { false };
    found.sort (comparator);
    return found;
}

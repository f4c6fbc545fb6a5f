#include "engine/documents/PresetFolderSearch.h"

#include <cstdlib>
#include <set>
#include <string>

namespace
{
    // The folder's canonical path with every link resolved, or empty when it cannot be resolved.
    std::string realPathOf (const juce::File& folder)
    {
        std::string result;
        if (char* resolved = ::realpath (folder.getFullPathName().toRawUTF8(), nullptr))
        {
            result = resolved;
            std::free (resolved);
        }
        return result;
    }

    juce::File search (const juce::File& folder, const juce::String& fileName, std::set<std::string>& visited)
    {
        const auto realPath = realPathOf (folder);
        if (realPath.empty() || ! visited.insert (realPath).second)
            return {};

        // Read the listing first, so that no directory handle stays open while sub-folders are searched.
        juce::Array<juce::File> entries;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            entries.add (entry.getFile());

        for (const auto& entry : entries)
        {
            if (entry.isDirectory())
            {
                if (auto found = search (entry, fileName, visited); found != juce::File())
                    return found;
            }
            else if (entry.getFileName() == fileName && entry.existsAsFile())
            {
                return entry;
            }
        }
        return {};
    }
}

juce::File findFirstFileNamed (const juce::File& folder, const juce::String& fileName)
{
    std::set<std::string> visited;
    return search (folder, fileName, visited);
}

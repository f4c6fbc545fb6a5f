#include "presets/PresetFolderWalk.h"

#include <cstdlib>

namespace PresetFolderWalk
{
    namespace
    {
        void sortNaturally (juce::Array<juce::File>& files)
        {
            juce::File::NaturalFileComparator comparator{false};
            files.sort (comparator);
        }

        juce::Array<juce::File> childrenOf (const juce::File& folder, int whatToLookFor)
        {
            juce::Array<juce::File> found;
            if (!folder.isDirectory())
                return found;
            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", whatToLookFor))
                found.add (entry.getFile());
            return found;
        }

        void collect (const juce::File& folder, const juce::String& extension, bool recursive, VisitedFolders& visited,
                      juce::Array<juce::File>& found)
        {
            if (!enter (folder, visited))
                return;
            found.addArray (filesIn (folder, extension));
            if (recursive)
                for (const auto& subFolder : subFoldersOf (folder))
                    collect (subFolder, extension, recursive, visited, found);
        }
    } // namespace

    bool hasPresetExtension (const juce::File& file, const juce::String& extension)
    {
        return file.getFileName().endsWithIgnoreCase ("." + extension);
    }

    bool enter (const juce::File& folder, VisitedFolders& visited)
    {
        std::string realPath;
        if (char* resolved = ::realpath (folder.getFullPathName().toRawUTF8(), nullptr))
        {
            realPath = resolved;
            std::free (resolved);
        }
        return !realPath.empty() && visited.insert (realPath).second;
    }

    juce::Array<juce::File> filesIn (const juce::File& folder, const juce::String& extension)
    {
        juce::Array<juce::File> files;
        for (const auto& file : childrenOf (folder, juce::File::findFiles))
            if (hasPresetExtension (file, extension))
                files.add (file);
        sortNaturally (files);
        return files;
    }

    juce::Array<juce::File> subFoldersOf (const juce::File& folder)
    {
        auto folders = childrenOf (folder, juce::File::findDirectories);
        sortNaturally (folders);
        return folders;
    }

    juce::Array<juce::File> listPresetFiles (const juce::File& folder, const juce::String& extension, bool recursive)
    {
        juce::Array<juce::File> found;
        VisitedFolders visited;
        collect (folder, extension, recursive, visited, found);
        sortNaturally (found);
        return found;
    }
} // namespace PresetFolderWalk

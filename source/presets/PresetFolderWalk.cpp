/*
 * Lists preset files on disk. childrenOf reads one folder's direct entries, filesIn and
 * subFoldersOf filter and sort them, and collect recurses depth first through the sub-folders. One
 * VisitedFolders set and one count of entered folders are shared across the whole walk.
 * listPresetFiles starts a walk with both empty and sorts the joined result, so the order follows
 * full paths and not the order of visiting. indexOfPath then finds a stored path in such a list.
 */
#include "presets/PresetFolderWalk.h"

#include "engine/documents/CheckedFileWriter.h"

#include <sys/stat.h>

namespace PresetFolderWalk
{
    namespace
    {
        void sortNaturally (juce::Array<juce::File>& files)
        {
            // Natural order compares the numbers inside names by value, so Echo2 comes before
            // Echo10.
            juce::File::NaturalFileComparator comparator{false};
            files.sort (comparator);
        }

        juce::Array<juce::File> childrenOf (const juce::File& folder, int whatToLookFor)
        {
            juce::Array<juce::File> found;
            // A missing path or a plain file gives an empty list instead of being iterated.
            if (!folder.isDirectory())
                return found;
            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", whatToLookFor))
                found.add (entry.getFile());
            return found;
        }

        void collect (const juce::File& folder, const juce::String& extension, bool recursive, VisitedFolders& visited,
                      int& foldersEntered, juce::Array<juce::File>& found)
        {
            // The limit is tested before enter, so a folder refused for the count is not marked as
            // visited; enter also refuses a folder already entered by its real path, which ends
            // link loops.
            if (foldersEntered >= maximumFolders || !enter (folder, visited))
                return;
            // foldersEntered is a reference shared by every level of the recursion, so the limit
            // counts the folders of the whole walk, not those of one level.
            ++foldersEntered;
            found.addArray (filesIn (folder, extension));
            if (recursive)
                for (const auto& subFolder : subFoldersOf (folder))
                    collect (subFolder, extension, recursive, visited, foldersEntered, found);
        }

        bool isRegularFile (const juce::File& file)
        {
            struct stat info
            {
            };
            // stat follows links, so a link to a regular file counts and a dangling link fails.
            return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
        }
    } // namespace

    bool isInterruptedSaveTemporary (const juce::File& file) { return CheckedFileWriter::isTemporary (file); }

    bool hasPresetExtension (const juce::File& file, const juce::String& extension)
    {
        return file.getFileName().endsWithIgnoreCase ("." + extension);
    }

    juce::Array<juce::File> filesIn (const juce::File& folder, const juce::String& extension)
    {
        juce::Array<juce::File> files;
        // The stat call runs only for names that passed the extension and temporary checks.
        for (const auto& file : childrenOf (folder, juce::File::findFiles))
            if (hasPresetExtension (file, extension) && !isInterruptedSaveTemporary (file) && isRegularFile (file))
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

    int indexOfPath (const juce::Array<juce::File>& files, const juce::String& path)
    {
        // The whole list is searched for an exact match first, so a case-only match earlier in the
        // list never hides it. Example: list [ECHO, Echo] with path Echo gives 1.
        for (int i = 0; i < files.size(); ++i)
            if (files.getReference (i).getFullPathName() == path)
                return i;
        for (int i = 0; i < files.size(); ++i)
            if (files.getReference (i).getFullPathName().equalsIgnoreCase (path))
                return i;
        return -1;
    }

    juce::Array<juce::File> listPresetFiles (const juce::File& folder, const juce::String& extension, bool recursive)
    {
        juce::Array<juce::File> found;
        VisitedFolders visited;
        int foldersEntered = 0;
        collect (folder, extension, recursive, visited, foldersEntered, found);
        // Sorted again because depth-first collection puts a folder's own files before its
        // sub-folders' files, which is not full-path order: /a/z comes before /a/b/x.
        sortNaturally (found);
        return found;
    }
} // namespace PresetFolderWalk

#include "engine/documents/PresetFolderSearch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

bool enterFolderOnce (const juce::File& folder, VisitedFolders& visited)
{
    struct stat info {};
    if (::stat (folder.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode))
        return false;
    return visited.insert ({ info.st_dev, info.st_ino }).second;
}

namespace
{
    struct Entry
    {
        std::string name;
        bool isFolder;
    };

    // The folder's sub-folders and the files named fileName, in listing order, links followed.
    // The entry type comes with the listing where the file system gives it, so the usual entry
    // costs no call of its own: this runs over every folder a link may lead to ("/" included).
    std::vector<Entry> listFoldersAndMatches (const juce::File& folder, const std::string& fileName)
    {
        std::vector<Entry> entries;
        DIR* listing = ::opendir (folder.getFullPathName().toRawUTF8());
        if (listing == nullptr)
            return entries;

        while (const auto* entry = ::readdir (listing))
        {
            const std::string name (entry->d_name);
            if (name == "." || name == "..")
                continue;

            auto type = entry->d_type;
            if (type == DT_LNK || type == DT_UNKNOWN)
            {
                struct stat info {};
                if (::fstatat (::dirfd (listing), entry->d_name, &info, 0) != 0)
                    continue;
                type = S_ISDIR (info.st_mode) ? DT_DIR : (S_ISREG (info.st_mode) ? DT_REG : DT_UNKNOWN);
            }

            if (type == DT_DIR)
                entries.push_back ({ name, true });
            else if (type == DT_REG && name == fileName)
                entries.push_back ({ name, false });
        }

        ::closedir (listing); // before sub-folders are searched, so that no handle stays open meanwhile
        return entries;
    }

    juce::File search (const juce::File& folder, const std::string& fileName, VisitedFolders& visited, int& foldersEntered)
    {
        if (foldersEntered >= maximumPresetFolders || ! enterFolderOnce (folder, visited))
            return {};
        ++foldersEntered;

        for (const auto& entry : listFoldersAndMatches (folder, fileName))
        {
            const auto child = folder.getChildFile (juce::String::fromUTF8 (entry.name.c_str()));
            if (! entry.isFolder)
                return child;
            if (auto found = search (child, fileName, visited, foldersEntered); found != juce::File())
                return found;
        }
        return {};
    }
}

juce::File findFirstFileNamed (const juce::File& folder, const juce::String& fileName)
{
    VisitedFolders visited;
    int foldersEntered = 0;
    return search (folder, fileName.toStdString(), visited, foldersEntered);
}

#include "presets/FileDialogs.h"

#include <sys/stat.h>

namespace FileDialogs
{
    void writeAfterAsking (const juce::File& target, const ReplaceQuestion& ask, std::function<void()> write)
    {
        if (!target.exists())
        {
            write();
            return;
        }
        if (ask == nullptr)
            return;
        ask (target,
             [write = std::move (write)] (bool replace)
             {
                 if (replace)
                     write();
             });
    }

    void keepingWorkingDirectory (const std::function<void()>& launchDialog)
    {
        const auto previous = juce::File::getCurrentWorkingDirectory();
        launchDialog();
        if (juce::File::getCurrentWorkingDirectory() != previous)
            previous.setAsCurrentWorkingDirectory();
    }

    void launch (juce::FileChooser& chooser, int flags, std::function<void (const juce::FileChooser&)> completion)
    {
        keepingWorkingDirectory ([&] { chooser.launchAsync (flags, std::move (completion)); });
    }

    juce::File withExtension (const juce::File& chosen, const juce::String& extension)
    {
        const auto path = chosen.getFullPathName();
        if (path.isEmpty())
            return {};
        if (chosen.getFileExtension().equalsIgnoreCase ("." + extension))
            return chosen;
        return juce::File (path + "." + extension);
    }

    juce::String readSmallTextFile (const juce::File& file, juce::int64 maximumBytes)
    {
        struct stat info
        {
        };
        if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || !S_ISREG (info.st_mode) ||
            info.st_size > maximumBytes)
            return {};

        juce::FileInputStream in (file);
        if (!in.openedOk())
            return {};
        juce::MemoryBlock bytes;
        in.readIntoMemoryBlock (bytes, maximumBytes + 1);
        if ((juce::int64) bytes.getSize() > maximumBytes)
            return {};
        return juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
    }
} // namespace FileDialogs

/*
 * Helpers behind the save and load dialogs. writeAfterAsking chooses between writing at once,
 * asking first and refusing a folder, and checks for a folder again when the answer arrives.
 * launch wraps a chooser's asynchronous start in keepingWorkingDirectory. withExtension turns a
 * dialog result into the file really written. readSmallTextFile checks type and size before
 * reading, then checks the size again on what it read.
 */
#include "presets/FileDialogs.h"

#include <sys/stat.h>

namespace FileDialogs
{
    void writeAfterAsking (const juce::File& target, const ReplaceQuestion& ask, std::function<void()> write,
                           std::function<void()> refuseFolder)
    {
        // A folder is never replaced (the framework's fallback would remove it, and everything in
        // it, to put the file in its place); a folder made while the question was open neither.
        const auto isFolder = [target] { return target.isDirectory(); };
        const auto refuse = [refuseFolder]
        {
            if (refuseFolder != nullptr)
                refuseFolder();
        };

        // Checked before exists(), because a folder also exists and would otherwise reach the
        // question.
        if (isFolder())
        {
            refuse();
            return;
        }
        if (!target.exists())
        {
            write();
            return;
        }
        // With an existing file and no question to ask, nothing is written and neither callback
        // runs.
        if (ask == nullptr)
            return;
        // write is moved into the answer, so it can run only from there; isFolder is checked again
        // because the answer may come long after the first check.
        ask (target,
             [write = std::move (write), isFolder, refuse] (bool replace)
             {
                 if (!replace)
                     return;
                 if (isFolder())
                     refuse();
                 else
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
        // Example: Echo.QELVESK with extension qelvesk is kept as it is, not renamed to
        // Echo.QELVESK.qelvesk.
        if (chosen.getFileExtension().equalsIgnoreCase ("." + extension))
            return chosen;
        return juce::File (path + "." + extension);
    }

    juce::String readSmallTextFile (const juce::File& file, juce::int64 maximumBytes)
    {
        struct stat info
        {
        };
        // stat follows links, so a link to a regular file passes and a dangling one fails; a size
        // above maximumBytes is refused before the file is opened.
        if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || !S_ISREG (info.st_mode) ||
            info.st_size > maximumBytes)
            return {};

        juce::FileInputStream in (file);
        if (!in.openedOk())
            return {};
        juce::MemoryBlock bytes;
        // One byte more than allowed is asked for, so a file that grew after stat is refused here
        // instead of being returned cut short.
        in.readIntoMemoryBlock (bytes, maximumBytes + 1);
        if ((juce::int64) bytes.getSize() > maximumBytes)
            return {};
        return juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
    }
} // namespace FileDialogs

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// What the save and load dialogs of the toolbar and the colour dialog share.
namespace FileDialogs
{
    // Asks whether an existing file may be replaced; answers later, on the message thread, with
    // true to replace it. Tests put in their own answer.
    using ReplaceQuestion = std::function<void (const juce::File& existing, std::function<void (bool replace)> answer)>;

    // Runs write() at once when nothing exists at the target; otherwise asks first and runs it
    // only when the answer is yes. A folder at the target is never replaced: refuseFolder() runs
    // instead, without asking (and when the folder appears while the question is open). The
    // caller keeps whatever write() and refuseFolder() use alive until the answer comes (or lets
    // them check that it still is).
    void writeAfterAsking (const juce::File& target, const ReplaceQuestion& ask, std::function<void()> write,
                           std::function<void()> refuseFolder);

    // Runs launch() and then puts the process's working directory back: the native Linux save
    // and open dialog (zenity) makes the folder it opens in the working directory of the whole
    // host, which would change what relative paths mean to the host and to other plug-ins. The
    // dialog has started by the time launch() returns, so it still opens where it was asked to.
    void keepingWorkingDirectory (const std::function<void()>& launch);

    // launchAsync with the working directory kept.
    void launch (juce::FileChooser& chooser, int flags, std::function<void (const juce::FileChooser&)> completion);

    // The name of a file to be saved when its extension must be "." + extension (ignoring case):
    // the chosen name as it is when it has that extension, else with "." + extension appended
    // (Echo.txt becomes Echo.txt.qelvesk). Empty for a cancelled dialog.
    juce::File withExtension (const juce::File& chosen, const juce::String& extension);

    // Reads a small text file: a regular file of at most maximumBytes. Anything else (missing,
    // a folder, a device, a pipe, larger) gives the empty text. Theme files are outside input.
    juce::String readSmallTextFile (const juce::File& file, juce::int64 maximumBytes);
} // namespace FileDialogs

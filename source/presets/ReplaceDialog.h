#pragma once

#include "presets/FileDialogs.h"
#include "presets/browser/PresetInfoComponent.h"

// The question asked before a save replaces an existing file, and the message after a save
// failed, in the browser's own dialog (the toolbar's save and the colour dialog's).
namespace ReplaceDialog
{
    // The question's text for a file.
    juce::String questionFor (const juce::File& existing);

    // Shows the question over `parent` ("CANCEL" and "YES"); `answer` runs when a button is
    // pressed. The dialog lives in `holder`: replacing or destroying the holder drops the question
    // unanswered, so the owner of the holder outlives every answer.
    void show (std::unique_ptr<QelDialogComponent>& holder, juce::Component& parent, const juce::File& existing,
               std::function<void (bool replace)> answer);

    // The message's text for a file that could not be written.
    juce::String writeFailureFor (const juce::File& target);

    // Says over `parent` that the file could not be written ("OK"); held in `holder` as above.
    void showWriteFailure (std::unique_ptr<QelDialogComponent>& holder, juce::Component& parent, const juce::File& target);

    // The message's text when a folder has the name a save chose: a folder is never replaced.
    juce::String folderInTheWayFor (const juce::File& target);

    // Says over `parent` that a folder has that name ("OK"); held in `holder` as above.
    void showFolderInTheWay (std::unique_ptr<QelDialogComponent>& holder, juce::Component& parent, const juce::File& target);

    // Button index of "YES".
    constexpr int yesButton = 1;
} // namespace ReplaceDialog

/*
 * Builds the texts and shows the dialogs used when saving: a two-button replace question and
 * one-button messages. Each is created over parent and stored in the holder the caller passes, so
 * a new dialog in the same holder replaces the one before. The answer callback lives in the
 * question dialog and is called only from its buttons.
 */
#include "presets/ReplaceDialog.h"

#include "presets/commands/PresetFileCommands.h"

namespace ReplaceDialog
{
    namespace
    {
        // Scale and text height shared by every dialog here, so the question and the messages look
        // alike.
        constexpr float zoom = 0.75f;
        constexpr float fontHeight = 14.0f;

        void showMessage (std::unique_ptr<QelDialogComponent>& holder, juce::Component& parent, const juce::String& text)
        {
            holder = std::make_unique<QelDialogComponent> (&parent, text, juce::StringArray{"OK"}, zoom, fontHeight);
            // The OK button has nothing to report, so its handler does nothing.
            holder->onButtonClicked = [] (int) {};
            // Laid out once, then raised above the parent's other children without taking keyboard
            // focus.
            holder->resized();
            holder->toFront (false);
        }
    } // namespace

    // The name is shortened as in the browser's messages: a long one would fill the lines the
    // dialog shows and hide the question or the reason.
    juce::String questionFor (const juce::File& existing)
    {
        return "Replace the File " + PresetFileCommands::quotedName (existing.getFileName()) + " ?";
    }

    juce::String writeFailureFor (const juce::File& target)
    {
        return "The File " + PresetFileCommands::quotedName (target.getFileName()) + " could not be written.";
    }

    juce::String folderInTheWayFor (const juce::File& target)
    {
        return "The File " + PresetFileCommands::quotedName (target.getFileName())
               + " was not written: a folder of that name exists.";
    }

    void showWriteFailure (std::unique_ptr<QelDialogComponent>& holder, juce::Component& parent, const juce::File& target)
    {
        showMessage (holder, parent, writeFailureFor (target));
    }

    void showFolderInTheWay (std::unique_ptr<QelDialogComponent>& holder, juce::Component& parent, const juce::File& target)
    {
        showMessage (holder, parent, folderInTheWayFor (target));
    }

    void show (std::unique_ptr<QelDialogComponent>& holder, juce::Component& parent, const juce::File& existing,
               std::function<void (bool)> answer)
    {
        // Assigning to holder destroys a dialog still held from an earlier call, together with the
        // answer function it held.
        holder = std::make_unique<QelDialogComponent> (&parent, questionFor (existing),
                                                       juce::StringArray{"CANCEL", "YES"}, zoom, fontHeight);
        // Button indices follow the StringArray order, CANCEL then YES; any index other than
        // yesButton answers false, so only that button replaces the file.
        holder->onButtonClicked = [answer = std::move (answer)] (int index) { answer (index == yesButton); };
        holder->resized();
        holder->toFront (false);
    }
} // namespace ReplaceDialog

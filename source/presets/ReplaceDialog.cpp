#include "presets/ReplaceDialog.h"

namespace ReplaceDialog
{
    namespace
    {
        constexpr float zoom = 0.75f;
        constexpr float fontHeight = 14.0f;
    } // namespace

    juce::String questionFor (const juce::File& existing)
    {
        return "Replace the File \"" + existing.getFileName() + "\" ?";
    }

    juce::String writeFailureFor (const juce::File& target)
    {
        return "The File \"" + target.getFileName() + "\" could not be written.";
    }

    void showWriteFailure (std::unique_ptr<QelDialogComponent>& holder, juce::Component& parent, const juce::File& target)
    {
        holder = std::make_unique<QelDialogComponent> (&parent, writeFailureFor (target), juce::StringArray{"OK"}, zoom,
                                                       fontHeight);
        holder->onButtonClicked = [] (int) {};
        holder->resized();
        holder->toFront (false);
    }

    void show (std::unique_ptr<QelDialogComponent>& holder, juce::Component& parent, const juce::File& existing,
               std::function<void (bool)> answer)
    {
        holder = std::make_unique<QelDialogComponent> (&parent, questionFor (existing),
                                                       juce::StringArray{"CANCEL", "YES"}, zoom, fontHeight);
        holder->onButtonClicked = [answer = std::move (answer)] (int index) { answer (index == yesButton); };
        holder->resized();
        holder->toFront (false);
    }
} // namespace ReplaceDialog

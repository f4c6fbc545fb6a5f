#include "presets/ReplaceDialog.h"

namespace ReplaceDialog
{
    juce::String questionFor (const juce::File& existing)
    {
        return "Replace the File \"" + existing.getFileName() + "\" ?";
    }

    FileDialogs::ReplaceQuestion askOver (juce::Component& parent)
    {
        juce::Component::SafePointer<juce::Component> owner (&parent);
        return [owner] (const juce::File& existing, std::function<void (bool)> answer)
        {
            if (owner == nullptr)
                return;
            juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                              .withIconType (juce::MessageBoxIconType::QuestionIcon)
                                              .withTitle ("Save")
                                              .withMessage (questionFor (existing))
                                              .withButton ("Replace")
                                              .withButton ("Cancel")
                                              .withAssociatedComponent (owner.getComponent()),
                                          [owner, answer = std::move (answer)] (int result)
                                          {
                                              answer (owner != nullptr && result == 1);
                                          });
        };
    }
}

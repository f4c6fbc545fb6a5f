/*
 * Opens each parameter's gesture on its first set and touches the undo step then; the destructor
 * ends every gesture it opened and commits the step only when an undo manager was given.
 */
#include "editor/ParameterEdit.h"

#include <algorithm>

ParameterEdit::ParameterEdit (juce::UndoManager& undoManagerToUse)
    : undoManager (&undoManagerToUse)
{
}

ParameterEdit::~ParameterEdit()
{
    for (auto* parameter : inGesture)
        parameter->endChangeGesture();

    // The default constructor leaves undoManager null, so its changes make no step.
    if (undoManager != nullptr)
        step.commit (*undoManager);
}

void ParameterEdit::set (juce::RangedAudioParameter& parameter, float normalisedValue)
{
    if (std::find (inGesture.begin(), inGesture.end(), &parameter) == inGesture.end())
    {
        inGesture.push_back (&parameter);
        step.touch (parameter);
        parameter.beginChangeGesture();
    }

    parameter.setValueNotifyingHost (normalisedValue);
}

void ParameterEdit::setInsideOpenGesture (juce::RangedAudioParameter& parameter, float normalisedValue)
{
    step.touch (parameter);
    parameter.setValueNotifyingHost (normalisedValue);
}

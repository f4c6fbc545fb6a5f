#include "editor/ParameterEdit.h"

#include <algorithm>

ParameterEdit::ParameterEdit (juce::AudioProcessorValueTreeState& treeToUse)
    : tree (treeToUse)
{
    beginUndoStep (tree);
}

ParameterEdit::~ParameterEdit()
{
    for (auto* parameter : inGesture)
        parameter->endChangeGesture();

    endUndoStep (tree);
}

void ParameterEdit::set (juce::RangedAudioParameter& parameter, float normalisedValue)
{
    if (std::find (inGesture.begin(), inGesture.end(), &parameter) == inGesture.end())
    {
        inGesture.push_back (&parameter);
        parameter.beginChangeGesture();
    }

    parameter.setValueNotifyingHost (normalisedValue);
}

void ParameterEdit::beginUndoStep (juce::AudioProcessorValueTreeState& tree)
{
    if (tree.undoManager == nullptr)
        return;

    // Copying the state is the tree's one public way to record its pending changes now.
    tree.copyState();
    tree.undoManager->beginNewTransaction();
}

void ParameterEdit::endUndoStep (juce::AudioProcessorValueTreeState& tree)
{
    if (tree.undoManager != nullptr)
        tree.copyState();
}

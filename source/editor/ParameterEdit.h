#pragma once

#include "engine/plugin/ParameterUndoStep.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// Parameter changes that make one action of the user: one step of the undo history, and every
// change inside the host's change gesture of its parameter (hosts that record automation in touch
// mode write only what lies inside a gesture). Message thread only.
class ParameterEdit
{
public:
    explicit ParameterEdit (juce::UndoManager& undoManager);
    ~ParameterEdit();

    // Sets a normalised value and tells the host, inside the parameter's gesture (begun on its
    // first change, ended with the edit).
    void set (juce::RangedAudioParameter& parameter, float normalisedValue);

private:
    juce::UndoManager& undoManager;
    ParameterUndoStep step;
    std::vector<juce::RangedAudioParameter*> inGesture;

    JUCE_DECLARE_NON_COPYABLE (ParameterEdit)
};

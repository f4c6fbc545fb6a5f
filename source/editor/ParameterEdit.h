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

    // Changes that reach the host inside gestures but are no step of the user's history: what a
    // tap from the host or a mapped controller sets, which, like any change from outside, must
    // neither become a step nor clear what can be redone.
    ParameterEdit() = default;
    ~ParameterEdit();

    // Sets a normalised value and tells the host, inside the parameter's gesture (begun on its
    // first change, ended with the edit).
    void set (juce::RangedAudioParameter& parameter, float normalisedValue);

    // As set, for a parameter whose gesture is already open elsewhere (the user holds its knob):
    // a second begin inside it would end a touch-mode host's touch early, and the end of that
    // gesture covers the change.
    void setInsideOpenGesture (juce::RangedAudioParameter& parameter, float normalisedValue);

private:
    juce::UndoManager* undoManager = nullptr;
    ParameterUndoStep step;
    std::vector<juce::RangedAudioParameter*> inGesture;

    JUCE_DECLARE_NON_COPYABLE (ParameterEdit)
};

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// Parameter changes that make one action of the user: one step of the undo history, and every
// change inside the host's change gesture of its parameter (hosts that record automation in touch
// mode write only what lies inside a gesture). Message thread only.
//
// The parameter tree records changes for undo on its own timer, up to half a second after they
// were made, into whatever step is open then. So a step first records what is still pending (it
// belongs to the steps before) and records its own changes as soon as it ends.
class ParameterEdit
{
public:
    explicit ParameterEdit (juce::AudioProcessorValueTreeState& tree);
    ~ParameterEdit();

    // Sets a normalised value and tells the host, inside the parameter's gesture (begun on its
    // first change, ended with the edit).
    void set (juce::RangedAudioParameter& parameter, float normalisedValue);

    static void beginUndoStep (juce::AudioProcessorValueTreeState& tree);
    static void endUndoStep (juce::AudioProcessorValueTreeState& tree);

private:
    juce::AudioProcessorValueTreeState& tree;
    std::vector<juce::RangedAudioParameter*> inGesture;

    JUCE_DECLARE_NON_COPYABLE (ParameterEdit)
};

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// Collects one action of the user's (an edit in the editor, a preset load) as a step of the undo
// history: for each parameter the action touched, the normalised value before and after.
//
// Only the user's own actions are steps. Changes from the host (automation, a restored project)
// or from a mapped controller never join a step and never clear what can be redone, and the
// history keeps at most its last steps, each a few values. Undoing or redoing a step sets only
// the parameters of that step, each inside its own change gesture, so that a host recording
// automation in touch mode writes the change. Message thread only.
class ParameterUndoStep
{
public:
    // Remembers the parameter's present value as its value before the action (the first time only).
    void touch (juce::RangedAudioParameter& parameter);

    // Adds the parameters whose value now differs from before as a step of its own, never
    // joining the step before; adds nothing when nothing changed. Then starts afresh.
    void commit (juce::UndoManager& undoManager);

    // As commit, except that the changes join the step this object added last while that is
    // still the newest of the history: nothing was added, undone or redone since (the notches of
    // one turn of the mouse wheel make one step).
    void commitJoiningLast (juce::UndoManager& undoManager);

private:
    struct Touched
    {
        juce::RangedAudioParameter* parameter;
        float before;
    };
    std::vector<Touched> touched;
    // The number of the step this object added last (each step has its own), 0 for none.
    juce::uint64 lastAdded = 0;

    void add (juce::UndoManager& undoManager, bool joinLast);
};

#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <vector>

class QelAudioProcessor;

// A controller's binding before and after a change; no value: not bound.
struct MidiBindingChange
{
    int controller;
    std::optional<juce::String> before, after;
};

// What a preset load replaced besides the parameters, in the load's undo step: the program name
// (shown by the preset bar and saved in the host's state), its path (where the arrows step from
// and the save dialog opens) and the controller bindings the file added or replaced. Undo brings
// back the ones before the load, Redo the loaded ones. Message thread only, as Undo and Redo are.
class ProgramUndoAction final : public juce::UndoableAction
{
public:
    struct Program
    {
        juce::String name, path;
    };

    ProgramUndoAction (QelAudioProcessor& processor, Program before, Program after,
                       std::vector<MidiBindingChange> bindings);

    // Whether a load that went from one program to the other with these binding changes
    // replaced anything that the parameters do not hold.
    static bool changesAnything (const Program& before, const Program& after,
                                 const std::vector<MidiBindingChange>& bindings);

    // The first call comes when the step is added, after the load: it finds everything in place.
    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 1 + (int) bindings.size(); }

private:
    void bringBack (const Program& program, bool loaded);

    QelAudioProcessor& processor;
    const Program before, after;
    const std::vector<MidiBindingChange> bindings;
};

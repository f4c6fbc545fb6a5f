/*
 * Restores what a preset load changed outside the parameters through the processor's own setters:
 * perform reapplies the loaded name, path and bindings, and undo brings back the earlier ones.
 */
#include "engine/plugin/ProgramUndoAction.h"

#include "engine/plugin/PluginProcessor.h"

ProgramUndoAction::ProgramUndoAction (QelAudioProcessor& processorToUse, Program beforeToUse, Program afterToUse,
                                      std::vector<MidiBindingChange> bindingsToUse)
    : processor (processorToUse)
    , before (std::move (beforeToUse))
    , after (std::move (afterToUse))
    , bindings (std::move (bindingsToUse))
{
}

bool ProgramUndoAction::changesAnything (const Program& before, const Program& after,
                                         const std::vector<MidiBindingChange>& bindings)
{
    return before.name != after.name || before.path != after.path || ! bindings.empty();
}

bool ProgramUndoAction::perform()
{
    bringBack (after, true);
    return true;
}

bool ProgramUndoAction::undo()
{
    bringBack (before, false);
    return true;
}

void ProgramUndoAction::bringBack (const Program& program, bool loaded)
{
    processor.setProgramFullPath (program.path);
    processor.setProgramNameInternal (program.name);
    // The flag picks the binding direction: true moves each controller from before to after, false
    // back again, and a controller rebound by other means meanwhile keeps its binding.
    processor.changeMidiBindings (bindings, loaded);
}

/*
 * Turns the parameters a user action touched into one undo step. Touch records each parameter's
 * value before the first change. Add compares those values with the current ones and builds a list
 * of changes. It then either begins a new transaction under a fresh number, or performs into the
 * open transaction so that the new action coalesces with the last one. The action skips its first
 * perform because the values are already set, and it restores values on undo.
 */
#include "engine/plugin/ParameterUndoStep.h"

#include <algorithm>
#include <utility>

namespace
{
    struct Change
    {
        juce::RangedAudioParameter* parameter;
        float before, after;
    };

    class ParameterChangeAction final : public juce::UndoableAction
    {
    public:
        // The number records which add call made this action; a coalesced action keeps the later
        // action's number.
        ParameterChangeAction (std::vector<Change> changesToUse, juce::uint64 numberToUse)
            : changes (std::move (changesToUse))
            , number (numberToUse)
        {
        }

        juce::uint64 getNumber() const noexcept { return number; }

        // The first call comes when the step is added: the action has already happened then.
        bool perform() override
        {
            // std::exchange answers true once and then false, so only redos reach the loop.
            if (std::exchange (firstPerform, false))
                return true;

            for (const auto& c : changes)
                set (*c.parameter, c.after);
            return true;
        }

        bool undo() override
        {
            for (auto it = changes.rbegin(); it != changes.rend(); ++it)
                set (*it->parameter, it->before);
            return true;
        }

        // A step of three parameters counts 4 units against the history's limit.
        int getSizeInUnits() override { return 1 + (int) changes.size(); }

        // Changes that join this step: each parameter keeps its value before the first of them
        // and takes its value after the last.
        juce::UndoableAction* createCoalescedAction (juce::UndoableAction* next) override
        {
            // Any other kind of action, such as a program change in the same transaction, stays
            // separate.
            auto* later = dynamic_cast<ParameterChangeAction*> (next);
            if (later == nullptr)
                return nullptr;

            auto joined = changes;
            for (const auto& c : later->changes)
            {
                // With A 0.2→0.5 already joined, a later A 0.5→0.7 and B 0.1→0.3 give A 0.2→0.7
                // and B 0.1→0.3.
                const auto same = std::find_if (joined.begin(), joined.end(),
                                                [&c] (const Change& j) { return j.parameter == c.parameter; });
                if (same != joined.end())
                    same->after = c.after;
                else
                    joined.push_back (c);
            }

            auto* action = new ParameterChangeAction (std::move (joined), later->number);
            action->firstPerform = false; // it has happened: the history performs it again only to redo it
            return action;
        }

    private:
        static void set (juce::RangedAudioParameter& parameter, float value)
        {
            // An unchanged value needs no change gesture and no notice to the host.
            if (parameter.getValue() == value)
                return;

            parameter.beginChangeGesture();
            parameter.setValueNotifyingHost (value);
            parameter.endChangeGesture();
        }

        std::vector<Change> changes;
        juce::uint64 number;
        bool firstPerform = true;
    };

    // Message thread only, like every step.
    juce::uint64 stepsNumbered = 0;
}

void ParameterUndoStep::touch (juce::RangedAudioParameter& parameter)
{
    // Only the first touch records a value, so repeated touches during a drag keep the value from
    // before the drag.
    const auto known =
        std::any_of (touched.begin(), touched.end(), [&] (const Touched& t) { return t.parameter == &parameter; });
    if (! known)
        touched.push_back ({ &parameter, parameter.getValue() });
}

void ParameterUndoStep::commit (juce::UndoManager& undoManager) { add (undoManager, false); }

void ParameterUndoStep::commitJoiningLast (juce::UndoManager& undoManager) { add (undoManager, true); }

void ParameterUndoStep::add (juce::UndoManager& undoManager, bool joinLast)
{
    std::vector<Change> changes;
    // Values are compared exactly, and touched is cleared whatever the outcome, so the next action
    // starts empty.
    for (const auto& t : touched)
        if (const auto after = t.parameter->getValue(); after != t.before)
            changes.push_back ({ t.parameter, t.before, after });
    touched.clear();

    // The history's newest step, unless a new one has been begun since (an undo or a redo
    // begins one).
    juce::Array<const juce::UndoableAction*> newest;
    undoManager.getActionsInCurrentTransaction (newest);
    const auto* last = newest.isEmpty() ? nullptr : dynamic_cast<const ParameterChangeAction*> (newest.getLast());
    // Joining needs all of these: a joining commit, a step this object added, and that step's
    // action still newest in the open transaction; the number tells this object's steps apart from
    // other objects' steps.
    const auto joins = joinLast && lastAdded != 0 && last != nullptr && last->getNumber() == lastAdded;

    if (changes.empty())
    {
        // A plain commit with nothing changed forgets the last step, so a later commitJoiningLast
        // begins a new one.
        if (! joins)
            lastAdded = 0;
        return;
    }

    if (! joins)
    {
        // Pre-increment starts the numbers at 1, which keeps 0 free to mean none.
        lastAdded = ++stepsNumbered;
        undoManager.beginNewTransaction();
    }
    // The undo manager takes ownership; when joining, the action lands in the open transaction and
    // coalesces there.
    undoManager.perform (new ParameterChangeAction (std::move (changes), lastAdded));
}

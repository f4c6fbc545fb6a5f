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
        explicit ParameterChangeAction (std::vector<Change> changesToUse)
            : changes (std::move (changesToUse))
        {
        }

        // The first call comes when the step is added: the action has already happened then.
        bool perform() override
        {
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

        int getSizeInUnits() override { return 1 + (int) changes.size(); }

    private:
        static void set (juce::RangedAudioParameter& parameter, float value)
        {
            if (parameter.getValue() == value)
                return;

            parameter.beginChangeGesture();
            parameter.setValueNotifyingHost (value);
            parameter.endChangeGesture();
        }

        std::vector<Change> changes;
        bool firstPerform = true;
    };
}

void ParameterUndoStep::touch (juce::RangedAudioParameter& parameter)
{
    const auto known =
        std::any_of (touched.begin(), touched.end(), [&] (const Touched& t) { return t.parameter == &parameter; });
    if (! known)
        touched.push_back ({ &parameter, parameter.getValue() });
}

void ParameterUndoStep::commit (juce::UndoManager& undoManager)
{
    std::vector<Change> changes;
    for (const auto& t : touched)
        if (const auto after = t.parameter->getValue(); after != t.before)
            changes.push_back ({ t.parameter, t.before, after });
    touched.clear();

    if (changes.empty())
        return;

    undoManager.beginNewTransaction();
    undoManager.perform (new ParameterChangeAction (std::move (changes)));
}

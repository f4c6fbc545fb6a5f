#pragma once

#include "engine/plugin/QelInterfaces.h"
#include "engine/plugin/QelParameterFloat.h"
#include "engine/plugin/SharedText.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in's 32 parameters, their undo history and the parameter tree.
//
// The ids and the layout order are the plug-in's stable names: hosts derive parameter identities
// from the ids (VST3, CLAP) or number the parameters in layout order (VST2), and preset and state
// documents store values in that order. Never change either.
class Params final : public ITreeStateWrapper
{
public:
    using TextFunction = QelParameterFloat::TextFunction;

    explicit Params (juce::AudioProcessor& processorToUse);

    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    void setupParam (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                     const juce::String& id,
                     const juce::String& name,
                     float maximum,
                     float defaultValue,
                     TextFunction valueToText,
                     bool isMeta,
                     const juce::String& unit = {});

    juce::RangedAudioParameter* getParameter (juce::String parameterId) override;

    // The parameter's real value (not normalised). Answers 0 for an id that names no parameter.
    float getValue (const juce::String& parameterId);

    // Filled during construction, only read afterwards.
    juce::HashMap<juce::String, juce::RangedAudioParameter*> parameterMap { 101 };

    // The user's actions in the editor and the presets the user loads, as steps of their own
    // (ParameterUndoStep); at most the last 100. Message thread only.
    juce::UndoManager undoManager;

    const juce::String drive { "drive" }, dryWet { "dryWet" }, timeL { "timeL" }, timeR { "timeR" },
        timeSync { "timeSync" }, timeOffset { "timeOffset" }, timeLink { "timeLink" }, timeRate { "timeRate" },
        timeWidth { "timeWidth" }, timeDepth { "timeDepth" }, lfowaveform { "lfowaveform" }, lfophase { "lfophase" },
        lfosync { "lfosync" }, duckingamount { "duckingamount" }, sidechainenabled { "sidechainenabled" },
        filterCutoff { "filterCutoff" }, filterResonance { "filterResonance" }, filterHighPass { "filterHighPass" },
        filterDepth { "filterDepth" }, feedbackL { "feedbackL" }, feedbackR { "feedbackR" },
        feedbackLink { "feedbackLink" }, optionFx { "optionFx" }, optionPingPong { "optionPingPong" },
        optionMidiLearn { "optionMidiLearn" }, optionMidiClear { "optionMidiClear" }, bypass { "bypass" },
        volume { "volume" }, veskMode { "veskMode" }, loFiSampleRate { "loFiSampleRate" },
        loFiBitDepth { "loFiBitDepth" }, tab { "tab" };

    std::unique_ptr<juce::AudioProcessorValueTreeState> treeState;

    // Display texts written by the engine on whichever thread changes a parameter (and the LFO
    // rate text once per block on the audio thread); read by hosts and the editor on any thread.
    SharedText timeLText, timeRText, lfoRateText;

    juce::AudioProcessor& processor;

    // The ids in layout order: the order of host indices and of document values.
    static const juce::StringArray& layoutOrder();

private:
    JUCE_DECLARE_NON_COPYABLE (Params)
};

/*
 * Builds the plug-in's parameters and the tree state that holds them. The constructor sets the
 * undo history's size, then creates the tree state from createParameterLayout. Each setupParam
 * call makes one QelParameterFloat, records a raw pointer to it in parameterMap under its id, and
 * passes ownership to the layout. Id lookups and getValue go through that map afterwards, so they
 * answer only for ids set up here.
 */
#include "engine/plugin/Params.h"

Params::Params (juce::AudioProcessor& processorToUse)
    : processor (processorToUse)
{
    // The limit is 100 units, but the 100 newest transactions are kept whatever their size, so the
    // history keeps the last 100 steps.
    undoManager.setMaxNumberOfStoredUnits (100, 100);
    // The tree would record every change, the host's too, into whatever step is open when its
    // timer runs. The undo history holds only the user's actions, recorded where they are made.
    treeState = std::make_unique<juce::AudioProcessorValueTreeState> (processor, nullptr,
                                                                      juce::Identifier ("QEL-Vesk-X"),
                                                                      createParameterLayout());
}

const juce::StringArray& Params::layoutOrder()
{
    // Built on the first call and shared by every instance; position i in this list is host index
    // i and the i-th value in documents.
    static const juce::StringArray ids { "drive", "dryWet", "volume", "timeL", "timeR", "timeSync",
                                         "timeOffset", "timeLink", "timeRate", "timeWidth", "timeDepth",
                                         "filterCutoff", "filterResonance", "filterHighPass", "filterDepth",
                                         "feedbackL", "feedbackR", "feedbackLink", "optionFx", "optionPingPong",
                                         "optionMidiLearn", "optionMidiClear", "bypass", "veskMode",
                                         "loFiBitDepth", "loFiSampleRate", "lfophase", "lfosync",
                                         "duckingamount", "sidechainenabled", "lfowaveform", "tab" };
    return ids;
}

juce::AudioProcessorValueTreeState::ParameterLayout Params::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // The function captures the SharedText member by reference, ignores both arguments and answers
    // the text as it stands when asked, so it must not outlive this Params.
    auto engineText = [] (SharedText& text) -> TextFunction
    {
        return [&text] (float, int) { return text.get(); };
    };

    // These calls follow layoutOrder's list one for one, in the same order, and the layout adds
    // parameters in call order. The arguments are the maximum, default, text function, meta flag
    // and unit. Every parameter has a maximum of 1 except veskMode (4) and lfowaveform (5).
    setupParam (layout, drive, "Drive", 1.0f, 0.5f, {}, false);
    setupParam (layout, dryWet, "Dry", 1.0f, 0.5f, {}, false);
    setupParam (layout, volume, "Wet", 1.0f, 0.5f, {}, false);
    setupParam (layout, timeL, "Time L", 1.0f, 0.5f, engineText (timeLText), false, "s");
    setupParam (layout, timeR, "Time R", 1.0f, 0.5f, engineText (timeRText), false, "s");
    setupParam (layout, timeSync, "Time Sync", 1.0f, 1.0f, {}, false);
    setupParam (layout, timeOffset, "Time Offset", 1.0f, 0.5f, {}, false);
    setupParam (layout, timeLink, "Time Link", 1.0f, 1.0f, {}, false);
    setupParam (layout, timeRate, "LFO Rate", 1.0f, 0.5f, engineText (lfoRateText), true, "Hz");
    setupParam (layout, timeWidth, "LFO Width", 1.0f, 0.0f, {}, false);
    setupParam (layout, timeDepth, "Time Depth", 1.0f, 0.0f, {}, false);
    setupParam (layout, filterCutoff, "Filter Cutoff", 1.0f, 1.0f, {}, false);
    setupParam (layout, filterResonance, "Filter Resonance", 1.0f, 0.0f, {}, false);
    setupParam (layout, filterHighPass, "Filter High Pass", 1.0f, 0.0f, {}, false);
    setupParam (layout, filterDepth, "Filter Depth", 1.0f, 0.0f, {}, false);
    setupParam (layout, feedbackL, "Feedback L", 1.0f, 0.0f, {}, true);
    setupParam (layout, feedbackR, "Feedback R", 1.0f, 0.0f, {}, true);
    setupParam (layout, feedbackLink, "Feedback Link", 1.0f, 1.0f, {}, false);
    setupParam (layout, optionFx, "Option FX", 1.0f, 0.0f, {}, false);
    setupParam (layout, optionPingPong, "Option Ping Pong", 1.0f, 0.0f, {}, false);
    setupParam (layout, optionMidiLearn, "Option MIDI Learn", 1.0f, 0.0f, {}, false);
    setupParam (layout, optionMidiClear, "Option MIDI Clear", 1.0f, 0.0f, {}, false);
    setupParam (layout, bypass, "Bypass", 1.0f, 0.0f, {}, false);
    setupParam (layout, veskMode, "Mode", 4.0f, 0.0f, {}, true);
    setupParam (layout, loFiBitDepth, "Bits", 1.0f, 1.0f, {}, false);
    setupParam (layout, loFiSampleRate, "Sample Rate", 1.0f, 1.0f, {}, false);
    setupParam (layout, lfophase, "LFO phase", 1.0f, 0.0f, {}, false);
    setupParam (layout, lfosync, "LFO sync", 1.0f, 0.0f, {}, false);
    setupParam (layout, duckingamount, "Ducking amount", 1.0f, 0.0f, {}, false);
    setupParam (layout, sidechainenabled, "Sidechain enabled", 1.0f, 0.0f, {}, false);
    setupParam (layout, lfowaveform, "LFO Waveform", 5.0f, 0.0f, {}, false);
    setupParam (layout, tab, "Tab", 1.0f, 0.0f, {}, true);

    return layout;
}

void Params::setupParam (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                         const juce::String& id,
                         const juce::String& name,
                         float maximum,
                         float defaultValue,
                         TextFunction valueToText,
                         bool isMeta,
                         const juce::String& unit)
{
    auto parameter = std::make_unique<QelParameterFloat> (id, name, maximum, defaultValue, std::move (valueToText),
                                                          unit, isMeta);
    // The pointer is taken before the move, which leaves the unique_ptr empty; a repeated id would
    // overwrite the earlier map entry.
    parameterMap.set (id, parameter.get());
    layout.add (std::move (parameter));
}

juce::RangedAudioParameter* Params::getParameter (juce::String parameterId)
{
    // An id not in the map answers nullptr rather than adding an entry.
    return parameterMap.contains (parameterId) ? parameterMap[parameterId] : nullptr;
}

float Params::getValue (const juce::String& parameterId)
{
    // getValue is normalised; convertFrom0to1 maps it through the parameter's own range.
    if (auto* parameter = getParameter (parameterId))
        return parameter->convertFrom0to1 (parameter->getValue());
    return 0.0f;
}

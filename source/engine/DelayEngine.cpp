#include "DelayEngine.h"

DelayEngine::DelayEngine (Params& paramsToUse)
    : lfoL (std::make_unique<PhaseHolder>()), params (&paramsToUse)
{
    setSampleRate (44100.0f);
}

DelayEngine::~DelayEngine()
{
    for (auto& id : Params::layoutOrder())
        params->treeState->removeParameterListener (id, this);
}

void DelayEngine::parameterChanged (const juce::String& parameterID, float) { lastChangedParamId.set (parameterID); }

void DelayEngine::setSampleRate (float rate) { sampleRate = rate; }

void DelayEngine::setLfoRateHz (float rateSetting) { lfoRateSetting = rateSetting; }

void DelayEngine::clearDelayLines() {}

void DelayEngine::process (float*, float*, const float*, const float*) {}

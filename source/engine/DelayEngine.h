#pragma once

#include "Params.h"
#include "SharedText.h"

#include <atomic>

// Placeholder signal chain: the interface the processor drives, passing audio through unchanged
// until the real delay engine replaces this file.
class DelayEngine : public juce::AudioProcessorValueTreeState::Listener
{
public:
    struct PhaseHolder
    {
        float phase = 0.0f;
    };

    explicit DelayEngine (Params& paramsToUse);
    ~DelayEngine() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void setSampleRate (float rate);
    void setLfoRateHz (float rateSetting);
    void clearDelayLines();

    void process (float* ioL, float* ioR, const float* scL, const float* scR);

    std::unique_ptr<PhaseHolder> lfoL;

    std::atomic<float> lfoRateSetting { 0.5f };
    std::atomic<bool> lfoSyncOn { false };
    std::atomic<float> lfoRateHz { 1.0f };
    std::atomic<float> lfoPhaseOffset { 0.0f };

    // The id of the parameter whose value the engine received last; written on whichever thread
    // changes a parameter, read by MIDI learn on the audio thread (whole-text swap).
    SharedText lastChangedParamId;

    float sampleRate = 44100.0f;
    float bpm = 120.0f;

    Params* params = nullptr;
};

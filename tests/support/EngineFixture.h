#pragma once

#include "support/RenderedSignal.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

// A processor in a fresh HOME, with its engine and parameters at hand. Parameters are set the
// way a host or the editor does, so every change reaches the engine through its listener.
class EngineFixture : public ::testing::Test
{
protected:
    TempHome home;
    QelAudioProcessor processor;
    DelayEngine& engine = *processor.delayEngine;
    Params& params = *processor.params;

    // Sets a parameter by its real (not normalised) value.
    void set (const juce::String& id, float realValue)
    {
        auto* parameter = params.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
    }

    static juce::String text (const SharedText& shared) { return shared.get(); }

    // Lets every smoothed value reach its target (time constant about 1000 samples).
    void settle (int numSamples = 30000)
    {
        RenderedSignal::render (engine, numSamples, RenderedSignal::silence, RenderedSignal::silence);
    }
};

#pragma once

#include "engine/plugin/PluginProcessor.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

// One processor for the whole fuzzing run, built on first use in a home folder of its own, with
// the framework initialised on the fuzzing thread (which thereby is the message thread).
class FuzzInstance
{
public:
    static FuzzInstance& get()
    {
        static auto* instance = new FuzzInstance(); // lives until the process ends
        return *instance;
    }

    QelAudioProcessor& processor() { return *audioProcessor; }
    const juce::File& folder() const { return home; }

    // The invariants every input must leave behind: every parameter finite and normalised, and
    // the state the processor writes reads back to the very same state.
    void checkInvariants()
    {
        for (auto* parameter : audioProcessor->getParameters())
        {
            const auto value = parameter->getValue();
            if (! std::isfinite (value) || value < 0.0f || value > 1.0f)
                __builtin_trap();
        }

        juce::MemoryBlock first;
        audioProcessor->getStateInformation (first);
        audioProcessor->setStateInformation (first.getData(), static_cast<int> (first.getSize()));
        juce::MemoryBlock second;
        audioProcessor->getStateInformation (second);
        if (first != second)
            __builtin_trap();
    }

private:
    FuzzInstance()
    {
        home = juce::File::createTempFile ("qel-fuzz-home");
        home.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        juce::initialiseJuce_GUI();
        audioProcessor = std::make_unique<QelAudioProcessor>();
        audioProcessor->setNonRealtime (true);
    }

    juce::File home;
    std::unique_ptr<QelAudioProcessor> audioProcessor;
};

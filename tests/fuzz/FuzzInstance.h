#pragma once

#include "engine/plugin/PluginProcessor.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

// A fresh processor for every input, so that whatever an input finds it finds again when it is
// run on its own (a saved crash reproduces from its file alone). Only what a process sets up once
// is shared: the framework, initialised on the fuzzing thread (which thereby is the message
// thread), and a home folder of its own.
class FuzzInstance
{
public:
    // Builds the processor for one input; it is destroyed with the FuzzInstance at the end of
    // that input.
    FuzzInstance()
        : audioProcessor (makeProcessor())
    {
    }

    QelAudioProcessor& processor() { return *audioProcessor; }
    const juce::File& folder() const { return environment().home; }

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
    struct Environment
    {
        Environment()
        {
            home = juce::File::createTempFile ("qel-fuzz-home");
            home.createDirectory();
            ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
            juce::initialiseJuce_GUI();
        }

        // libFuzzer ends every run with exit(), which destroys the environment after the last
        // input: the home folder goes, with the presets the processors installed in it. The
        // framework's statics, made inside the constructor, are destroyed only after it. (A
        // crash ends the process without exit() and leaves the folder.)
        ~Environment() { home.deleteRecursively(); }

        juce::File home;
    };

    static const Environment& environment()
    {
        static const Environment shared;
        return shared;
    }

    static std::unique_ptr<QelAudioProcessor> makeProcessor()
    {
        environment();
        auto created = std::make_unique<QelAudioProcessor>();
        created->setNonRealtime (true);
        return created;
    }

    std::unique_ptr<QelAudioProcessor> audioProcessor;

    JUCE_DECLARE_NON_COPYABLE (FuzzInstance)
};

#pragma once

#include "DelayEngine.h"
#include "Params.h"
#include "QelInterfaces.h"
#include "QelMidiProcessorBase.h"
#include "QelProperties.h"

#include <atomic>

class QelAudioProcessor : public juce::AudioProcessor,
                          public IQelProcessorInterface
{
public:
    // The channel pointers of the block being processed; refreshed at the start of every block
    // and meaningful only during it. Touched by the audio thread only.
    struct ChannelPointers
    {
        QelAudioProcessor* owner = nullptr;
        const float* sidechainLeft = nullptr;
        const float* sidechainRight = nullptr;
        float* mainLeft = nullptr;
        float* mainRight = nullptr;
    };

    QelAudioProcessor();
    ~QelAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    void loadPreset (juce::String path) override;
    void savePreset (juce::String path) override;
    juce::String getProgramFullPath() override;
    juce::String getProgramNameInternal() override;
    void setProgramFullPath (juce::String path) override;
    void setProgramNameInternal (juce::String name) override;
    juce::String getDefaultPresetDirectory() override;
    void undo() override;
    void redo() override;

    // Preset documents on files.
    void loadPreset (const juce::File& file);
    void savePreset (const juce::File& file);

    // Handles every MIDI event due at the given sample of the current block (audio thread).
    void processMidiPerSample (int sampleIndex);

    // Empties the delay lines of every model.
    void clearDelayLines();

    //==============================================================================
    std::unique_ptr<Params> params;
    std::unique_ptr<QelProperties> properties;
    juce::String programFullPath;
    juce::String programName;

    // Written by the editor's MIDI LEARN button (message thread), read by the audio thread.
    std::atomic<bool> midiLearnActive { false };

    std::unique_ptr<DelayEngine> delayEngine;
    std::unique_ptr<QelMidiProcessorBase> midiProcessor;
    std::unique_ptr<ChannelPointers> channelPointers;

    // Audio thread only.
    float lastSampleRate = 44100.0f;

    // Set by the editor's PANIC button (message thread); consumed by processBlock.
    std::atomic<bool> clearDelayRequested { false };

    juce::CriticalSection midiMapLock;
    juce::MidiMessage currentMidiMessage;
    juce::HashMap<int, juce::String> midiMap { 101 };

    // Below this, or not finite, a host's sample rate is ignored and the engine keeps its rate.
    static constexpr float minimumSampleRate = 8.0f;

private:
    void loadStartupPreset();
    void updateTempoAndLfoPhase();
    void findChannels (juce::AudioBuffer<float>& buffer, int& mainChannels);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelAudioProcessor)
};

#pragma once

#include "engine/delay/DelayEngine.h"
#include "engine/plugin/LockedValue.h"
#include "engine/plugin/MidiMapMirror.h"
#include "engine/plugin/Params.h"
#include "engine/plugin/ProgramUndoAction.h"
#include "engine/plugin/QelInterfaces.h"
#include "engine/plugin/QelMidiProcessorBase.h"
#include "engine/documents/QelProperties.h"

#include <atomic>
#include <thread>
#include <vector>

class QelAudioProcessor : public juce::AudioProcessor,
                          public IQelProcessorInterface,
                          public IQelStateReader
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
    // setStateInformation for a caller that must know the outcome: true when the block was read
    // and its preset element applied, false when it was refused and nothing changed.
    bool applyStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    void loadPreset (juce::String path) override;
    bool savePreset (juce::String path) override;
    juce::String getProgramFullPath() override;
    juce::String getProgramNameInternal() override;
    void setProgramFullPath (juce::String path) override;
    void setProgramNameInternal (juce::String name) override;
    juce::String getDefaultPresetDirectory() override;
    void undo() override;
    void redo() override;

    // Preset documents on files (message thread; construction for the start-up preset).
    // loadPreset makes the file the current program even when its content is refused.
    void loadPreset (const juce::File& file);
    // savePreset answers false when the file could not be written; the program name then stays.
    bool savePreset (const juce::File& file);

    // The preset element of the current parameters, program name and controller map.
    std::unique_ptr<juce::XmlElement> getPresetXml();

    // Applies a preset element (nullptr or a foreign element: nothing happens). The element's
    // "veskMode" attribute is rewritten while a document of version 3 or older is converted.
    void loadPresetXml (juce::XmlElement* element);
    // True on the thread that applies a preset or a state while its parameters' listeners run:
    // those changes restore settings, they are not the host or a controller playing them.
    bool isApplyingDocument() const noexcept;

    // Handles every MIDI event due at the given sample of the current block (audio thread).
    void processMidiPerSample (int sampleIndex);

    // Empties the delay lines of every model. Virtual so that tests can watch the MIDI step's
    // clear requests without depending on the engine.
    virtual void clearDelayLines();

    // The controller map on threads other than the audio thread. Every change of `midiMap`
    // goes through these (or takes `midiMapLock`, calls takeLearnedMidiBindings first, changes
    // the map and then publishMidiMap), so the audio thread's table follows the map.
    //
    // Empties the map (the editor's CLEAR); bindings learned before the call are emptied too.
    void clearMidiMap();
    // Changes each listed controller's binding from before to after (backwards: from after to
    // before) where the map still holds the binding it changes from; a controller bound or
    // cleared since by other means keeps what it has. Undo and Redo of a preset load.
    void changeMidiBindings (const std::vector<MidiBindingChange>& changes, bool forwards);
    // Moves the bindings learned on the audio thread into `midiMap` (message thread, every 20 ms,
    // and before every change or listing of the map). Takes `midiMapLock`.
    void takeLearnedMidiBindings();
    // Hands the audio thread a fresh table made from `midiMap`. Takes `midiMapLock`.
    void publishMidiMap();

    // State the host saves but does not see as parameters changed: the controller map, the
    // program name or path. The host is told at the message thread's next 20 ms tick (through
    // updateHostDisplay), so that it knows its project needs saving. The host's own state
    // restore is not such a change, nor is the start-up preset.
    void nonParameterStateChanged() noexcept;

    //==============================================================================
    std::unique_ptr<Params> params;
    std::unique_ptr<QelProperties> properties;
    // The current program: written on the message thread and by a host thread restoring a
    // state, read by the editor's timers; copied whole under a lock (never by the audio thread).
    LockedValue<juce::String> programFullPath;
    LockedValue<juce::String> programName;

    // Written by the editor's MIDI LEARN button (message thread), read by the audio thread.
    std::atomic<bool> midiLearnActive { false };

    std::unique_ptr<DelayEngine> delayEngine;
    std::unique_ptr<QelMidiProcessorBase> midiProcessor;
    std::unique_ptr<ChannelPointers> channelPointers;

    // The rate the engine is prepared for. Written by prepareToPlay (while the host does not
    // process) and by the audio thread; hosts never run the two at the same time.
    float lastSampleRate = 44100.0f;

    // Set by the editor's PANIC button (message thread); consumed by processBlock.
    std::atomic<bool> clearDelayRequested { false };

    // Guards `midiMap`: the document writer and reader and CLEAR hold it for their whole
    // access. The audio thread never takes it and never touches `midiMap`: it reads
    // `midiMapMirror`, and its learned bindings come back into the map through the mirror.
    juce::CriticalSection midiMapLock;
    // Audio thread only: the MIDI event being handled.
    juce::MidiMessage currentMidiMessage;
    // Controller number (0 to 255) -> parameter id.
    juce::HashMap<int, juce::String> midiMap { 101 };

    // Below this, or not finite, a host's sample rate is ignored and the engine keeps its rate.
    static constexpr float minimumSampleRate = 8.0f;

private:
    void loadStartupPreset();
    // The preset element under the given program name.
    std::unique_ptr<juce::XmlElement> createPresetXml (const juce::String& name);
    // loadPresetXml that also hands back, when asked, the controller bindings the element added
    // or replaced.
    void applyPresetXml (juce::XmlElement* element, std::vector<MidiBindingChange>* bindingChanges);
    // Prepares the engine for a usable rate that differs from lastSampleRate; ignores others.
    void prepareForSampleRate (float rate);
    void updateTempoAndLfoPhase();
    void findChannels (juce::AudioBuffer<float>& buffer, int& mainChannels);
    void handleController (int controller, int value);

    // Caller holds midiMapLock.
    bool takeLearnedMidiBindingsLocked();
    void publishMidiMapLocked();

    // The audio thread's copy of the controller map; see MidiMapMirror.
    MidiMapMirror midiMapMirror;

    // Message thread, every 20 ms: passes on what the host has to hear of.
    void onMessageThreadTick();

    // Raised by nonParameterStateChanged on any thread, taken by the message thread's tick.
    std::atomic<bool> nonParameterStateChangePending { false };

    // The thread applying a preset or a state, if any (see isApplyingDocument).
    std::atomic<std::thread::id> documentThread {};
    static_assert (std::atomic<std::thread::id>::is_always_lock_free);

    // Filled in the constructor, only read afterwards: the parameters and their ids (as
    // zero-terminated UTF-8 that lives as long as the program) in layout order.
    std::vector<juce::RangedAudioParameter*> layoutParameters;
    std::vector<const char*> layoutIds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelAudioProcessor)
};

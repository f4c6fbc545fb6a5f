#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The processor's preset operations as the preset browser sees them. Called on the message thread.
class IQelLoadPresetBrowser
{
public:
    virtual void loadPreset (juce::String path) = 0;
    // False when the file could not be written.
    virtual bool savePreset (juce::String path) = 0;
    virtual juce::String getProgramFullPath() = 0;
    virtual juce::String getProgramNameInternal() = 0;
    virtual void setProgramFullPath (juce::String path) = 0;
    virtual void setProgramNameInternal (juce::String name) = 0;
};

// What the toolbar, the preset bar and the panel need of the processor besides presets.
class IQelProcessorInterface : public IQelLoadPresetBrowser
{
public:
    virtual juce::String getDefaultPresetDirectory() = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;
};

// Loads a state block a host hands back and answers whether it could: the VST3 layer passes the
// answer on to the host.
class IQelStateReader
{
public:
    // True when the block was read and applied; false when it was refused and nothing changed.
    virtual bool applyStateInformation (const void* data, int sizeInBytes) = 0;
};

// Finds a parameter by its id; answers nullptr for an unknown id.
class ITreeStateWrapper
{
public:
    virtual juce::RangedAudioParameter* getParameter (juce::String parameterId) = 0;
};

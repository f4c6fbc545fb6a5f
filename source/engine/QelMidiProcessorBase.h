#pragma once

#include "QelInterfaces.h"

// Placeholder for the MIDI event reader; the controller handling replaces it.
class QelMidiProcessorBase : private juce::Timer
{
public:
    explicit QelMidiProcessorBase (ITreeStateWrapper* wrapper) : treeStateWrapper (wrapper) { startTimer (20); }
    ~QelMidiProcessorBase() override { stopTimer(); }

    void setMidiBuffer (juce::MidiBuffer& buffer) { blockMidi = &buffer; }

private:
    void timerCallback() override {}

    juce::MidiBuffer* blockMidi = nullptr;
    ITreeStateWrapper* treeStateWrapper = nullptr;
};

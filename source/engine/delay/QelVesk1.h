#pragma once

#include "engine/delay/DelaySampleSettings.h"
#include "engine/dsp/Filter2.h"
#include "engine/dsp/OnePoleHighPass.h"
#include "engine/dsp/QelBitReduction.h"

#include <juce_core/juce_core.h>

#include <memory>

// Delay model 4: its own stereo line, read at whole-sample positions, the read values always
// quantised, feedback gain before a rational soft clip, and a Filter2 in the loop or on the
// output. The engine keeps one for its whole life, so its echoes survive changes of model.
// Audio thread only; allocates only in setSampleRate.
class QelVesk1
{
public:
    QelVesk1();
    ~QelVesk1();

    void setSampleRate (float sampleRate);

    // Silences both lines and rewinds the write positions. Also restarts the filters, so that a
    // runaway in the loop (the filters' states) ends with the clear instead of latching.
    void clear();

    // ioL/ioR: the delay input on entry, the wet signal on return.
    void process (float& ioL, float& ioR, const DelaySampleSettings& settings);

    // process for numSamples samples in a row, one settings entry per sample. A sample whose wet
    // signal is not finite gives 0 and clears the model, so that it cannot circulate for good.
    void processRun (float* ioL, float* ioR, const DelaySampleSettings* settings, int numSamples);

    int getBufferLength() const noexcept { return bufferLength; }

private:
    std::unique_ptr<float[]> bufferL, bufferR;
    std::unique_ptr<StereoFilter2> filter;
    std::unique_ptr<OnePoleHighPass> highPassL, highPassR;
    int bufferLength = 0;
    int writeL = 0, writeR = 0;
    std::unique_ptr<QelBitReduction> bitReduction;
    float cutoffScale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE (QelVesk1)
};

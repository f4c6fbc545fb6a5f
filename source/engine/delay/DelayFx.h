#pragma once

#include "engine/delay/DelaySampleSettings.h"
#include "engine/dsp/Filter2.h"
#include "engine/dsp/FilterMoog24.h"
#include "engine/delay/QelVesk3.h"
#include "engine/dsp/Tube.h"

#include <cstdint>
#include <memory>
#include <vector>

// Takes no part in processing; kept as a member of the delay line's object layout.
class QelFeedbackSaturation
{
public:
    virtual ~QelFeedbackSaturation() = default;
};

// The stereo delay line of models 0 to 3: two circular buffers of two seconds, an all-pass
// interpolated read, the per-model treatment of the echo and the write-back with feedback and
// ping-pong. Built for one sample rate (the engine builds a new one when the rate changes);
// audio thread only; nothing is allocated after construction.
class DelayFx
{
public:
    explicit DelayFx (float sampleRate);
    ~DelayFx();

    // Silences both lines and resets the filters of models 0 to 3; the Tube, lo-fi and the
    // ladder filters' random states carry on.
    void clearBufferAndInitValues();

    // ioL/ioR: the delay input on entry, the wet signal on return. mode is 0 to 3.
    void process (float& ioL, float& ioR, const DelaySampleSettings& settings, int mode);

    // Work of the caller's that neither reads nor writes anything of this object, handed to
    // processRun to be done in steps along the samples: model 3 spends most of a sample waiting
    // for its saturator's chain of divisions, and work interleaved with it costs little.
    // step is called about once per sample; the caller finishes whatever is left afterwards.
    struct SideWork
    {
        void (*step) (void* context) noexcept = nullptr;
        void* context = nullptr;
    };

    // process for numSamples samples in a row, one settings entry per sample. A sample whose wet
    // signal is not finite (input far beyond any audio level can overflow a saturator) gives 0
    // and silences the lines and filters, so that it cannot circulate in the loop for good.
    void processRun (float* ioL, float* ioR, const DelaySampleSettings* settings, int numSamples, int mode,
                     const SideWork* sideWork = nullptr);

    int getBufferLength() const noexcept { return bufferLength; }

private:
    // The two read values on the way in; the model's wet and feedback signals on the way out.
    struct StereoRead
    {
        float left, right;
        float wetL = 0.0f, wetR = 0.0f, feedbackL = 0.0f, feedbackR = 0.0f;
    };

    // model0Coefficients: the ladders' coefficients for this sample, when worked out beforehand.
    template <int mode>
    void processSample (float& ioL, float& ioR, const DelaySampleSettings& s,
                        const FilterMoog24::PairCoefficients* model0Coefficients = nullptr);
    template <int mode>
    void processSamples (float* ioL, float* ioR, const DelaySampleSettings* settings, int numSamples);

    void processModel0 (StereoRead& x, float& inL, float& inR, const DelaySampleSettings& s);
    void processModel0With (StereoRead& x, float& inL, float& inR, const DelaySampleSettings& s,
                            const FilterMoog24::PairCoefficients& q);
    void processSamplesModel0 (float* ioL, float* ioR, const DelaySampleSettings* settings, int numSamples);
    void processModel1 (StereoRead& x, const DelaySampleSettings& s);
    void processModel2 (StereoRead& x, float inL, float inR, const DelaySampleSettings& s);
    void processModel2Loop (StereoRead& x, float inL, float inR, const DelaySampleSettings& s);
    void processModel2Wet (StereoRead& x, const DelaySampleSettings& s);
    void processModel2LoopSample (float& ioL, float& ioR, const DelaySampleSettings& s);
    void processSamplesModel2 (float* ioL, float* ioR, const DelaySampleSettings* settings, int numSamples);
    static bool model2WetIsFinite (const DelaySampleSettings& s) noexcept;
    void processSamplesModel3 (float* ioL, float* ioR, const DelaySampleSettings* settings, int numSamples,
                               const SideWork* sideWork);
    bool finishModel3Sample (__m128 downsampled, const DelaySampleSettings& s, float& ioL, float& ioR,
                             int readPositionL, int readPositionR);

    int bufferLength = 0;
    QelFeedbackSaturation feedbackSaturation;
    std::unique_ptr<float[]> bufferL, bufferR;
    int readL = 0, writeL = 0, readR = 0, writeR = 0;
    std::unique_ptr<FilterMoog24> ladderL, ladderR;
    std::unique_ptr<OnePoleHighPass> highPassL, highPassR;
    std::unique_ptr<QelVesk3> vesk3;
    StereoFilter2 filter;
    std::unique_ptr<QelBitReduction> bitReduction;
    StereoTube tube;

    // One channel's interpolating read: the all-pass state and what the read derives from its
    // time setting t, for the t (as bits) it was derived from.
    struct AllpassTap
    {
        float read (const float* buffer, int length, int write, float t, int& readPosition) noexcept;

        // The whole samples of the delay for t, as read works them out.
        int wholeFor (float t, int length) noexcept;

        float state = 0.0f;
        bool valid = false;
        std::uint32_t timeBits = 0;
        int whole = 1;
        float eta = 1.0f;
    };
    AllpassTap allpassL, allpassR;

    JUCE_DECLARE_NON_COPYABLE (DelayFx)
};

#pragma once

#include "engine/delay/DelaySampleSettings.h"
#include "engine/dsp/FastMath.h"
#include "engine/dsp/HiirOversampler.h"
#include "engine/dsp/OnePoleHighPass.h"
#include "engine/dsp/QelBitReduction.h"
#include "engine/dsp/QelSaturation.h"
#include "engine/dsp/StateVariableFilter.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>
#include <memory>

// The echo treatment of delay model 3: the read values are saturated at four times the sample
// rate, then high-passed and low-passed (state-variable) per channel. Owned by DelayFx, which
// does the reading and the write-back. Audio thread only; allocates only when constructed.
class QelVesk3
{
public:
    QelVesk3();
    ~QelVesk3();

    void setSampleRate (float sampleRate);

    // Zeroes the oversamplers, high-passes and state-variable filters; the saturator's memory
    // carries on.
    void clear();

    // Turns the read values xL, xR into the feedback signals fL, fR and the wet signals.
    void process (float xL, float xR, const DelaySampleSettings& s, float& fL, float& fR, float& wetL, float& wetR);

    // process in four steps that touch separate state: upsample takes the read values to the
    // four driven saturator inputs (lanes left, right, left, right), saturate takes each of those,
    // in order, to a saturated value, downsample the four saturated values to one pair and filter
    // that pair to the feedback and wet signals. compensation is compensationFor (s.drive).
    void upsample (float xL, float xR, float drive, __m128 (&driven)[4]) noexcept;
    static float compensationFor (float drive) noexcept { return 0.55f * (drive * 4.0f + 1.0f); }
    __m128 saturate (__m128 driven, float compensation) noexcept
    {
        return saturation->calcPolyWithFeedbackPair (driven) / compensation;
    }
    __m128 downsample (const __m128 (&saturated)[4]) noexcept;
    void filter (__m128 downsampled, const DelaySampleSettings& s, float& fL, float& fR, float& wetL, float& wetR);

    // The saturator's memory, the one state a clear leaves alone.
    struct SaturatorState
    {
        float left, right;
    };
    SaturatorState getSaturatorState() const noexcept { return { saturation->previousLeft, saturation->previousRight }; }
    void setSaturatorState (SaturatorState state) noexcept
    {
        saturation->previousLeft = state.left;
        saturation->previousRight = state.right;
    }

private:
    void setFilter (StateVariableFilter& filter, float cut, float q);

    // The cut and q (as bits) each low-pass was last set up with: the setup is a function of
    // them and the sample rate alone, so it is skipped while they stay the same.
    struct FilterSetup
    {
        bool valid = false;
        std::uint32_t cutBits = 0, qBits = 0;
    };
    void setFilterIfChanged (StateVariableFilter& filter, FilterSetup& setup, float cut, float q);
    FilterSetup setupL, setupR;

    // The designs (and single-channel stages) of the up- and down-sampling; the model runs the
    // stereo pair through the paired stages below, built from the same coefficients.
    std::unique_ptr<HiirOversampler<>> upsampler;
    std::unique_ptr<HiirOversampler<4>> downsampler;

    struct PairedStages
    {
        Upsampler2xPair<HiirOversampler<>::middleCount> upMiddle;
        Upsampler2xPair<HiirOversampler<>::steepCount> upSteep;
        Downsampler2xPair<HiirOversampler<4>::steepCount> downSteep;
        Downsampler2xPair<HiirOversampler<4>::middleCount> downMiddle;

        void clear() noexcept
        {
            upMiddle.clear();
            upSteep.clear();
            downSteep.clear();
            downMiddle.clear();
        }
    };
    std::unique_ptr<PairedStages> stages;
    std::unique_ptr<OnePoleHighPass> highPassL, highPassR;
    std::unique_ptr<StateVariableFilter> lowPassL, lowPassR;
    std::unique_ptr<QelSaturation> saturation;
    float sampleRate = 44100.0f;

    JUCE_DECLARE_NON_COPYABLE (QelVesk3)
};

#pragma once

#include "engine/dsp/HalfBandDesigner.h"
#include "engine/dsp/HalfBandResampler.h"

// Half-band stages for four-times oversampling of a stereo pair: per direction and channel a
// steep stage (2·N coefficients, transition band 0.01), a middle stage (N, 0.255) and a last
// stage (N, 0.3775). The up-sampling object of the oversampled model is HiirOversampler<>
// (4/2/2 coefficients), the down-sampling one HiirOversampler<4> (8/4/4). Coefficients are
// designed at construction; the owner drives the stages it uses directly. Audio thread only,
// except construction.
template <int N = 2>
class HiirOversampler
{
public:
    static constexpr int steepCount = 2 * N;
    static constexpr int middleCount = N;
    static constexpr int lastCount = N;

    HiirOversampler() noexcept
    {
        HalfBandDesigner::computeCoefficients (steepCoefficients, steepCount, static_cast<double> (0.01f));
        HalfBandDesigner::computeCoefficients (middleCoefficients, middleCount, static_cast<double> (0.255f));
        HalfBandDesigner::computeCoefficients (lastCoefficients, lastCount, static_cast<double> (0.3775f));

        downSteepL.setCoefficients (steepCoefficients);
        downSteepR.setCoefficients (steepCoefficients);
        downMiddleL.setCoefficients (middleCoefficients);
        downMiddleR.setCoefficients (middleCoefficients);
        downLastL.setCoefficients (lastCoefficients);
        downLastR.setCoefficients (lastCoefficients);
        upSteepL.setCoefficients (steepCoefficients);
        upSteepR.setCoefficients (steepCoefficients);
        upMiddleL.setCoefficients (middleCoefficients);
        upMiddleR.setCoefficients (middleCoefficients);
        upLastL.setCoefficients (lastCoefficients);
        upLastR.setCoefficients (lastCoefficients);
    }

    // Zeroes every stage's state, used or not.
    void clear() noexcept
    {
        downSteepL.clear();
        downSteepR.clear();
        downMiddleL.clear();
        downMiddleR.clear();
        downLastL.clear();
        downLastR.clear();
        upSteepL.clear();
        upSteepR.clear();
        upMiddleL.clear();
        upMiddleR.clear();
        upLastL.clear();
        upLastR.clear();
    }

    // Down-samples one pair per channel: (*inL, *in2L) in time order through left into *inL,
    // then (*inR, *in2R) through right into *inR.
    template <int M>
    void processDownsampleStereo2 (Downsampler2x<M>& left, Downsampler2x<M>& right,
                                   float* inL, float* inR, float* in2L, float* in2R) noexcept
    {
        buffer[0] = *inL;
        buffer[1] = *in2L;
        *inL = left.processSample (buffer);
        buffer[0] = *inR;
        buffer[1] = *in2R;
        *inR = right.processSample (buffer);
    }

    Downsampler2x<steepCount> downSteepL, downSteepR;
    Downsampler2x<middleCount> downMiddleL, downMiddleR;
    Downsampler2x<lastCount> downLastL, downLastR;
    Upsampler2x<steepCount> upSteepL, upSteepR;
    Upsampler2x<middleCount> upMiddleL, upMiddleR;
    Upsampler2x<lastCount> upLastL, upLastR;

    double steepCoefficients[static_cast<size_t> (steepCount)] {};
    double middleCoefficients[static_cast<size_t> (middleCount)] {};
    double lastCoefficients[static_cast<size_t> (lastCount)] {};

private:
    float buffer[2] {};
};

#pragma once

#include "HalfBandDecimator.h"

// Saturator run at four times the rate: the driven input is Hermite-interpolated to four
// sub-samples between the two previous inputs, soft-clipped with half a rational tanh of twice
// the value and decimated back through one shared half-band state. Its output therefore lags
// the input by more than a sample. One object per channel; its state deliberately survives the
// owner's clears. Audio thread only.
class Tube
{
public:
    // drive 0..1 maps to an input gain of 0.2 .. 40.2 (cubic).
    float process (float in, float drive) noexcept;

private:
    HalfBandDecimator decimator;
    float H0 = 0.0f, H1 = 0.0f, H2 = 0.0f, H3 = 0.0f;
};

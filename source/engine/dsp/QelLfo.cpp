/*
 * Stores the LFO's sample rate with its reciprocal, which tick multiplies by the rate in Hz to get
 * each sample's phase step.
 */
#include "engine/dsp/QelLfo.h"

void QelLfo::setSampleRate (float rate) noexcept
{
    sampleRate = rate;
    // Kept in step with sampleRate here, so callers must set the rate only through this method.
    invSampleRate = 1.0f / rate;
}

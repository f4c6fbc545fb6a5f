/*
 * Seeds the ladder's jitter generator. clear resets the stages, the feedback memory and the
 * constants, and leaves the jitter sequence running on.
 */
#include "engine/dsp/Filter2.h"

Filter2::Filter2 (std::int32_t jitterSeed) noexcept
    : jitter (jitterSeed)
{
}

void Filter2::clear() noexcept
{
    y1 = y2 = y3 = y4 = 0.0f;
    t1 = t2 = t3 = t4 = 0.0f;
    previousY4 = 0.0f;
    previousOutput = 0.0f;
    smoothedCutoff = 0.0f;
    pi = 3.1415927f;
    tuningScale = 40000.0f;
    stageInputScale = 4e-05f;
    cutoffInputScale = 1.0f;
}

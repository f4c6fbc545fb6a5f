#include "engine/dsp/Tube.h"

#include <cmath>

namespace
{
    // Half the rational tanh of 2v.
    float halfTanhOfDouble (float v) noexcept
    {
        const float a = std::abs (2.0f * v);
        const float r = (a + 3.0f) * a + 6.0f;
        return v * r / (r * a + 12.0f);
    }
} // namespace

float Tube::process (float in, float drive) noexcept
{
    const float x = (drive * drive * drive * 40.0f + 0.2f) * in;
    H3 = H2;
    H2 = H1;
    H1 = H0;
    H0 = x;

    // Four-point Hermite between H1 and H2.
    const float c1 = (H2 - H0) * 0.5f;
    const float c3 = (H3 - H0) * 0.5f + (H1 - H2) * 1.5f;
    const float c2 = (H0 - H1) + c1 - c3;

    const auto interpolate = [&] (float t) { return ((c3 * t + c2) * t + c1) * t + H1; };

    const float u0 = halfTanhOfDouble (H1);
    const float u1 = halfTanhOfDouble (interpolate (0.25f));
    const float u2 = halfTanhOfDouble (interpolate (0.5f));
    const float u3 = halfTanhOfDouble (interpolate (0.75f));

    // The three decimations deliberately share one filter state.
    const float a = decimator.process (u0, u1);
    const float b = decimator.process (u2, u3);
    return decimator.process (a, b);
}

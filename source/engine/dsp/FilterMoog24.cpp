/*
 * Implements one channel of the ladder. For every sample, updateCoefficients draws one jitter
 * value and maps the cutoff to Hz. It prewarps that frequency and sets G, c, k and the output
 * taps. processMain then estimates the loop linearly, applies the tanh feedback and advances four
 * double-precision states. processSpecial reuses the same coefficients for a second, feedback-free
 * chain on the side signal. The coefficients must be updated before each sample's processing.
 */
#include "engine/dsp/FilterMoog24.h"

#include "engine/dsp/FastMath.h"

// Uses the vector fastPow2 that processMainPair calls, so skipping that call for a zero exponent
// yields the same bits.
const __m128 FilterMoog24::zeroExponentTerm = 2.0f / (fastPow2 (_mm_setzero_ps()) + 1.0f) - 1.0f;

FilterMoog24::FilterMoog24 (float rate) noexcept
{
    setSampleRate (rate);
}

void FilterMoog24::setSampleRate (float rate) noexcept
{
    sampleRate = rate;
    T = 1.0f / rate;
}

void FilterMoog24::clear() noexcept
{
    s1 = s2 = s3 = s4 = 0.0;
    t1 = t2 = t3 = t4 = 0.0;
    k = 0.0f;
    A0 = A1 = A2 = A3 = A4 = 0.0f;
}

void FilterMoog24::updateCoefficients (float cutoff, float resonance) noexcept
{
    // The jitter factor is 0.995 .. 1: it only ever lowers the cutoff.
    const float r = random.nextUnipolar();
    // For cutoff 0.5 this gives 0.125 × 15000 = 1875 Hz, times 0.995 when r = 0 and times 1 when r
    // = 1.
    float fc = cutoff * cutoff * cutoff * 15000.0f * (1.0f + (r * r - 1.0f) * 0.005f);
    fc = fc > 0.0f ? fc : 0.0f;
    const float maxFc = 0.45f * sampleRate;
    // At 44100 Hz the cap is 19845 Hz, so a cutoff of 1 (15000 Hz) passes unchanged.
    fc = fc < maxFc ? fc : maxFc;

    // Bilinear prewarp with tan (h) = sin (h) / cos (h) from the parabolic sine.
    const float h = 3.1415927f * T * fc;
    // cos (h) is taken as sin (h + pi/2). Since h ≤ 0.45·pi, both arguments stay below pi, inside
    // parabolicSine's range.
    const float tanH = parabolicSine (h) / parabolicSine (h + 1.5707964f);
    float w = 2.0f * sampleRate * tanH;
    w = w > 0.0f ? w : 0.0f;

    const float p = w * T;
    G = p / (p + 2.0f);
    c = (p - 2.0f) / (p + 2.0f);

    // The scale on 4·resonance runs from 1 at fc = 0 down to about 0.856 at fc = 0.45 of the rate.
    k = 4.0f * resonance * ((fc / sampleRate) * 0.45f * -0.71f + 1.0f);
    A0 = 0.0f;
    A1 = 1.0f;
    A2 = 0.0f;
    A3 = 0.0f;
    A4 = 0.0f;
}

float FilterMoog24::processMain (float x) noexcept
{
    // Linear estimate of the loop, then tanh of the feedback through the fast power of two.
    const auto S = static_cast<float> (((s1 * G + s2) * G + s3) * G + s4);
    const float G4 = G * G * G * G;
    // Solves u = G4·(x − k·u) + S for u.
    const float u = (G4 * x + S) * (1.0f / (k * G4 + 1.0f));
    // The factor −2 × 1.442695 is −2 / ln 2, so P = e^(−2ku) and 2/(P+1) − 1 = tanh (ku).
    const float P = fastPow2 (k * u * -2.0f * 1.442695f);
    const float xd = x - (2.0f / (P + 1.0f) - 1.0f);

    const double y1 = G * xd + s1;
    const double y2 = G * y1 + s2;
    const double y3 = G * y2 + s3;
    s1 = G * xd - c * y1;
    s2 = G * y1 - c * y2;
    s3 = G * y2 - c * y3;
    s4 = G * y3 - c * u;

    return static_cast<float> (A0 * xd - A1 * y1 + A2 * y2 - A3 * y3 + A4 * u);
}

void FilterMoog24::process (float* io, float cutoff, float resonance, int) noexcept
{
    // Inverts the input and boosts it by 2·resonance + 1; for example, resonance 0.5 doubles it.
    const float x = -*io * (2.0f * resonance + 1.0f);
    updateCoefficients (cutoff, resonance);
    *io = processMain (x);
}

void FilterMoog24::processSpecial (float* io, float* side, float cutoff, float resonance, int) noexcept
{
    const float boost = 2.0f * resonance + 1.0f;
    const float x = -*io * boost;
    updateCoefficients (cutoff, resonance);
    *io = processMain (x);

    const float xs = -*side * boost;
    const float G4 = G * G * G * G;
    const double ys1 = G * xs + t1;
    const double ys2 = G * ys1 + t2;
    const double ys3 = G * ys2 + t3;
    // Expands the fourth stage from the input and all four states. This equals G·ys3 + t4 up to
    // rounding.
    const double ys4 = G4 * xs + (((t1 * G + t2) * G + t3) * G + t4);
    t1 = G * xs - c * ys1;
    t2 = G * ys1 - c * ys2;
    t3 = G * ys2 - c * ys3;
    t4 = G * ys3 - c * ys4;

    *side = static_cast<float> (A0 * xs - A1 * ys1 + A2 * ys2 - A3 * ys3 + A4 * ys4);
}

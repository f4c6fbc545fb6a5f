#pragma once

#include "engine/dsp/FastMath.h"
#include "engine/dsp/QelRandom.h"

#include <immintrin.h>

// One-pole-per-stage resonant ladder low-pass, solved with a linear estimate of the loop and a
// tanh feedback nonlinearity. The output is the first pole of the loop. One object per channel;
// audio thread only.
class FilterMoog24
{
public:
    explicit FilterMoog24 (float sampleRate = 44100.0f) noexcept;

    // Sets the sample rate and its period; the states are kept.
    void setSampleRate (float rate) noexcept;

    // Filters the sample at io in place; cutoff and resonance are 0..1 (cutoff maps to
    // cutoff³ × 15000 Hz with a small random downward jitter). The int is ignored.
    void process (float* io, float cutoff, float resonance, int unused = 0) noexcept;

    // As process for io, and filters side in place through a second, feedback-free chain with
    // the same coefficients.
    void processSpecial (float* io, float* side, float cutoff, float resonance, int unused = 0) noexcept;

    // process() and processSpecial() for a stereo pair of filters (never the same object): each
    // channel gets exactly the arithmetic of the single-filter call, with the two channels
    // computed together in SSE registers (the states as a pair of doubles).
    static void processPair (FilterMoog24& left, FilterMoog24& right, float& ioL, float& ioR, float cutoffL,
                             float cutoffR, float resonance) noexcept;
    static void processSpecialPair (FilterMoog24& left, FilterMoog24& right, float& ioL, float& ioR, float& sideL,
                                    float& sideR, float cutoffL, float cutoffR, float resonance) noexcept;

    // Zeroes both chains' states, the feedback gain and the output taps.
    void clear() noexcept;

    float sampleRate = 44100.0f;
    float T = 1.0f / 44100.0f;

    // The coefficients processPair and processSpecialPair work out for a sample (one random draw
    // from each filter), and those calls with the coefficients given. The coefficients depend on
    // the cutoffs, the resonance and the random sequences alone, so an owner may work them out for
    // a stretch of samples first, in the same order; a clear leaves the random sequences alone.
    // The pair forms: float lanes (left, right, left, right), double lanes (left, right).
    struct PairCoefficients
    {
        __m128 G, c, k;
        __m128d Gd, cd;
    };
    static PairCoefficients updateCoefficientsPair (FilterMoog24& left, FilterMoog24& right, __m128 cutoff,
                                                    float resonance) noexcept;
    static void processPairWith (FilterMoog24& left, FilterMoog24& right, const PairCoefficients& q, float& ioL,
                                 float& ioR, float resonance) noexcept;
    static void processSpecialPairWith (FilterMoog24& left, FilterMoog24& right, const PairCoefficients& q, float& ioL,
                                        float& ioR, float& sideL, float& sideR, float resonance) noexcept;

private:
    // Computes G, c and k for this sample (one random draw).
    void updateCoefficients (float cutoff, float resonance) noexcept;
    // One sample of the main resonant chain; x is the already inverted and boosted input.
    float processMain (float x) noexcept;

    static __m128 processMainPair (FilterMoog24& left, FilterMoog24& right, const PairCoefficients& q,
                                   __m128 x) noexcept;

    // 2 / (P + 1) - 1 for P the fast power of two of a zero: the loop's tanh term whenever
    // k u is a zero (computed once, when the program is loaded, by the same operations).
    static const __m128 zeroExponentTerm;

    float G = 0.0f;
    float c = 0.0f;
    double s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0;
    double t1 = 0.0, t2 = 0.0, t3 = 0.0, t4 = 0.0;
    float k = 0.0f;
    float A0 = 0.0f, A1 = 0.0f, A2 = 0.0f, A3 = 0.0f, A4 = 0.0f;

    QelRandom random { 1 };
};

namespace moogPair
{
    inline __m128 floats (float l, float r) noexcept { return _mm_setr_ps (l, r, l, r); }
    inline __m128d doubles (double l, double r) noexcept { return _mm_setr_pd (l, r); }

    // Lanes 0 and 1 widened to double, and a double pair rounded to float (both lane pairs).
    inline __m128d widen (__m128 v) noexcept { return _mm_cvtps_pd (v); }
    inline __m128 narrow (__m128d v) noexcept
    {
        const __m128 low = _mm_cvtpd_ps (v);
        return _mm_movelh_ps (low, low);
    }

    inline float lane0 (__m128 v) noexcept { return _mm_cvtss_f32 (v); }
    inline float lane1 (__m128 v) noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1))); }

    inline void store (double& l, double& r, __m128d v) noexcept
    {
        _mm_storel_pd (&l, v);
        _mm_storeh_pd (&r, v);
    }
} // namespace moogPair

inline FilterMoog24::PairCoefficients FilterMoog24::updateCoefficientsPair (FilterMoog24& left, FilterMoog24& right,
                                                                            __m128 cutoff, float resonance) noexcept
{
    using namespace moogPair;
    const __m128 zero = _mm_setzero_ps();
    const __m128 sampleRates = floats (left.sampleRate, right.sampleRate);
    const __m128 periods = floats (left.T, right.T);

    const __m128 r = floats (left.random.nextUnipolar(), right.random.nextUnipolar());
    __m128 fc = cutoff * cutoff * cutoff * 15000.0f * (1.0f + (r * r - 1.0f) * 0.005f);
    fc = fc > zero ? fc : zero;
    const __m128 maxFc = 0.45f * sampleRates;
    fc = fc < maxFc ? fc : maxFc;

    const __m128 h = 3.1415927f * periods * fc;
    const __m128 tanH = parabolicSine (h) / parabolicSine (h + 1.5707964f);
    __m128 w = 2.0f * sampleRates * tanH;
    w = w > zero ? w : zero;

    const __m128 p = w * periods;
    PairCoefficients q;
    q.G = p / (p + 2.0f);
    q.c = (p - 2.0f) / (p + 2.0f);
    // The factor after the resonance lies between 0.85 and 1 (fc is at most 0.45 of the rate),
    // so without resonance k is the zero 4 * resonance, and the division is not needed.
    q.k = resonance == 0.0f ? _mm_set1_ps (4.0f * resonance)
                            : 4.0f * resonance * ((fc / sampleRates) * 0.45f * -0.71f + 1.0f);
    q.Gd = widen (q.G);
    q.cd = widen (q.c);

    // The pair forms use these coefficients directly. The single-filter fields (G, c, k and the
    // output taps) are only ever read right after updateCoefficients has set them again, so
    // they are left as they are here.
    return q;
}

inline __m128 FilterMoog24::processMainPair (FilterMoog24& left, FilterMoog24& right, const PairCoefficients& q,
                                             __m128 x) noexcept
{
    using namespace moogPair;
    const __m128 G = q.G;
    const __m128d Gd = q.Gd;
    const __m128d cd = q.cd;
    const __m128d s1 = doubles (left.s1, right.s1);
    const __m128d s2 = doubles (left.s2, right.s2);
    const __m128d s3 = doubles (left.s3, right.s3);
    const __m128d s4 = doubles (left.s4, right.s4);

    const __m128 S = narrow (((s1 * Gd + s2) * Gd + s3) * Gd + s4);
    const __m128 G4 = G * G * G * G;

    // Without resonance (k a zero in every lane) the loop's divisions give constants: the gain
    // 1 / (k G4 + 1) is exactly 1, and for a finite u the tanh term is that of a zero exponent.
    // The chain from one sample's states to the next then waits for none of them.
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 kG4 = q.k * G4 + 1.0f;
    const bool unityGain = _mm_movemask_ps (_mm_cmpeq_ps (kG4, one)) == 0xf;
    const __m128 u = unityGain ? (G4 * x + S) * one : (G4 * x + S) * (1.0f / kG4);
    const bool zeroExponent = _mm_movemask_ps (_mm_cmpeq_ps (q.k * u, _mm_setzero_ps())) == 0xf;
    const __m128 xd = zeroExponent ? x - zeroExponentTerm : x - (2.0f / (fastPow2 (q.k * u * -2.0f * 1.442695f) + 1.0f) - 1.0f);

    // G * xd and c * u are float products, widened afterwards, as in processMain.
    const __m128d Gxd = widen (G * xd);
    const __m128d y1 = Gxd + s1;
    const __m128d y2 = Gd * y1 + s2;
    const __m128d y3 = Gd * y2 + s3;
    store (left.s1, right.s1, Gxd - cd * y1);
    store (left.s2, right.s2, Gd * y1 - cd * y2);
    store (left.s3, right.s3, Gd * y2 - cd * y3);
    store (left.s4, right.s4, Gd * y3 - widen (q.c * u));

    // A0 .. A4 are 0, 1, 0, 0, 0 after every coefficient update; the products stay, so that a
    // non-finite value propagates as in processMain.
    const __m128 zero = _mm_setzero_ps();
    const __m128d oneD = _mm_set1_pd (1.0);
    const __m128d zeroD = _mm_setzero_pd();
    return narrow (widen (zero * xd) - oneD * y1 + zeroD * y2 - zeroD * y3 + widen (zero * u));
}

inline void FilterMoog24::processPair (FilterMoog24& left, FilterMoog24& right, float& ioL, float& ioR, float cutoffL,
                                       float cutoffR, float resonance) noexcept
{
    const auto q = updateCoefficientsPair (left, right, moogPair::floats (cutoffL, cutoffR), resonance);
    processPairWith (left, right, q, ioL, ioR, resonance);
}

inline void FilterMoog24::processPairWith (FilterMoog24& left, FilterMoog24& right, const PairCoefficients& q,
                                           float& ioL, float& ioR, float resonance) noexcept
{
    using namespace moogPair;
    const __m128 x = -floats (ioL, ioR) * (2.0f * resonance + 1.0f);
    const __m128 y = processMainPair (left, right, q, x);
    ioL = lane0 (y);
    ioR = lane1 (y);
}

inline void FilterMoog24::processSpecialPair (FilterMoog24& left, FilterMoog24& right, float& ioL, float& ioR,
                                              float& sideL, float& sideR, float cutoffL, float cutoffR,
                                              float resonance) noexcept
{
    const auto q = updateCoefficientsPair (left, right, moogPair::floats (cutoffL, cutoffR), resonance);
    processSpecialPairWith (left, right, q, ioL, ioR, sideL, sideR, resonance);
}

inline void FilterMoog24::processSpecialPairWith (FilterMoog24& left, FilterMoog24& right, const PairCoefficients& q,
                                                  float& ioL, float& ioR, float& sideL, float& sideR,
                                                  float resonance) noexcept
{
    using namespace moogPair;
    const float boost = 2.0f * resonance + 1.0f;
    const __m128 x = -floats (ioL, ioR) * boost;
    const __m128 y = processMainPair (left, right, q, x);
    ioL = lane0 (y);
    ioR = lane1 (y);

    const __m128 xs = -floats (sideL, sideR) * boost;
    const __m128 G = q.G;
    const __m128d Gd = q.Gd;
    const __m128d cd = q.cd;
    const __m128 G4 = G * G * G * G;
    const __m128d t1 = doubles (left.t1, right.t1);
    const __m128d t2 = doubles (left.t2, right.t2);
    const __m128d t3 = doubles (left.t3, right.t3);
    const __m128d t4 = doubles (left.t4, right.t4);
    const __m128d Gxs = widen (G * xs);
    const __m128d ys1 = Gxs + t1;
    const __m128d ys2 = Gd * ys1 + t2;
    const __m128d ys3 = Gd * ys2 + t3;
    const __m128d ys4 = widen (G4 * xs) + (((t1 * Gd + t2) * Gd + t3) * Gd + t4);
    store (left.t1, right.t1, Gxs - cd * ys1);
    store (left.t2, right.t2, Gd * ys1 - cd * ys2);
    store (left.t3, right.t3, Gd * ys2 - cd * ys3);
    store (left.t4, right.t4, Gd * ys3 - cd * ys4);

    const __m128d one = _mm_set1_pd (1.0);
    const __m128d zeroD = _mm_setzero_pd();
    const __m128 side = narrow (widen (_mm_setzero_ps() * xs) - one * ys1 + zeroD * ys2 - zeroD * ys3 + zeroD * ys4);
    sideL = lane0 (side);
    sideR = lane1 (side);
}

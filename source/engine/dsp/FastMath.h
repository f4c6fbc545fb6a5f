#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <immintrin.h>

// Cheap per-sample approximations shared by the delay models. The exact float operation order
// matters: presets were voiced against these results, so keep every expression as written
// (the build uses -ffp-contract=off so no multiply-add is fused).

// Rational tanh approximation: v·r / (r·|v| + 12) with r = (|v| + 3)·|v| + 6.
// Exact for small v to third order, tends to ±1 for large |v|.
inline float rationalTanh (float v) noexcept
{
    const float a = std::abs (v);
    const float r = (a + 3.0f) * a + 6.0f;
    return v * r / (r * a + 12.0f);
}

// Fast power of two: builds the float's bit pattern from a rational fit of 2^frac.
// fastPow2 (-1) is 0.50001144, fastPow2 (8) about 255.998.
//
// The exponent is clamped to the float range (-126 .. 128) and the bit pattern goes through a
// 64-bit integer, then is capped at the largest finite float: an exponent of 128 or more gives
// FLT_MAX instead of an infinity, a NaN or a sign-flipped denormal, and no conversion can
// overflow. Inside -126 .. 128 the result is unchanged. A NaN exponent gives the smallest result.
inline float fastPow2 (float z) noexcept
{
    float c = z > -126.0f ? z : -126.0f;
    c = c < 128.0f ? c : 128.0f;
    const float offset = z < 0.0f ? 1.0f : 0.0f;
    const float f = c - static_cast<float> (static_cast<int> (c)) + offset;
    const float scaled = (c + 121.274055f + 27.728024f / (4.8425255f - f) - 1.4901291f * f) * 8388608.0f;

    auto bits = static_cast<std::int64_t> (scaled);
    bits = bits < 0 ? 0 : bits;
    bits = bits > 0x7f7fffff ? 0x7f7fffff : bits;

    const auto pattern = static_cast<std::uint32_t> (bits);
    float result;
    std::memcpy (&result, &pattern, sizeof (result));
    return result;
}

// Rounds to the nearest integer, ties to even, by the double-precision addition of 1.5·2^52
// (no library call; relies on the default round-to-nearest mode). Valid for |x| < 2^51.
inline float roundToEven (float x) noexcept
{
    constexpr double magic = 6755399441055744.0;
    const double shifted = static_cast<double> (x) + magic;
    return static_cast<float> (shifted - magic);
}

// Parabolic sine approximation for |x| <= pi, followed by a cubic-ish refinement; used by the
// ladder low-pass to prewarp its cutoff as sinA (h) / sinA (h + pi/2).
inline float parabolicSine (float x) noexcept
{
    const float y = 1.2732395f * x - 0.40528473f * x * std::abs (x);
    const float y2 = y * y;
    const float sign = x >= 0.0f ? 1.0f : -1.0f;
    return 0.78444487f * y + y2 * sign * (0.20363937f + y2 * (0.015124941f - 0.0032225901f * y2));
}

// Branch-free forms of three conditional expressions, for conditions that follow the signal
// (its sign, a clip bound): the compiler may turn the plain expressions into branches, which
// such conditions mispredict over and over. Each gives exactly the plain expression's result,
// also for NaN and signed zeros (maxss/minss return their second operand unless the
// comparison holds).

// a > b ? a : b
inline float maxSse (float a, float b) noexcept
{
    return _mm_cvtss_f32 (_mm_max_ss (_mm_set_ss (a), _mm_set_ss (b)));
}

// a < b ? a : b
inline float minSse (float a, float b) noexcept
{
    return _mm_cvtss_f32 (_mm_min_ss (_mm_set_ss (a), _mm_set_ss (b)));
}

// a > b ? ifGreater : otherwise
inline float selectGreater (float a, float b, float ifGreater, float otherwise) noexcept
{
    const auto mask = _mm_cmpgt_ss (_mm_set_ss (a), _mm_set_ss (b));
    return _mm_cvtss_f32 (_mm_or_ps (_mm_and_ps (mask, _mm_set_ss (ifGreater)), _mm_andnot_ps (mask, _mm_set_ss (otherwise))));
}

// Lane-wise forms of the functions above on SSE registers, for blocks that process both
// channels together. Every lane goes through the scalar function's operations in the same
// order, so each lane's result is bit for bit the scalar result.

inline __m128 fastPow2 (__m128 z) noexcept
{
    // maxps/minps give the second operand unless the comparison holds: z > -126 ? z : -126 and
    // c < 128 ? c : 128, as in the scalar form (a NaN z gives -126).
    __m128 c = _mm_max_ps (z, _mm_set1_ps (-126.0f));
    c = _mm_min_ps (c, _mm_set1_ps (128.0f));
    const __m128 offset = _mm_and_ps (_mm_cmplt_ps (z, _mm_setzero_ps()), _mm_set1_ps (1.0f));
    const __m128 f = c - _mm_cvtepi32_ps (_mm_cvttps_epi32 (c)) + offset;
    const __m128 scaled = (c + 121.274055f + 27.728024f / (4.8425255f - f) - 1.4901291f * f) * 8388608.0f;

    // With c within -126 .. 128, scaled lies between about 2^23 and 255 · 2^23, well inside
    // the int32 range: the 32-bit conversion gives the scalar form's 64-bit value, and the
    // same limits apply.
    __m128i bits = _mm_cvttps_epi32 (scaled);
    bits = _mm_andnot_si128 (_mm_cmplt_epi32 (bits, _mm_setzero_si128()), bits);
    const __m128i largest = _mm_set1_epi32 (0x7f7fffff);
    const __m128i above = _mm_cmpgt_epi32 (bits, largest);
    bits = _mm_or_si128 (_mm_and_si128 (above, largest), _mm_andnot_si128 (above, bits));
    return _mm_castsi128_ps (bits);
}

inline __m128 parabolicSine (__m128 x) noexcept
{
    const __m128 magnitude = _mm_andnot_ps (_mm_set1_ps (-0.0f), x);
    const __m128 y = 1.2732395f * x - 0.40528473f * x * magnitude;
    const __m128 y2 = y * y;
    const __m128 sign = x >= _mm_setzero_ps() ? _mm_set1_ps (1.0f) : _mm_set1_ps (-1.0f);
    return 0.78444487f * y + y2 * sign * (0.20363937f + y2 * (0.015124941f - 0.0032225901f * y2));
}

#pragma once

#include <immintrin.h>

// Two-to-one decimator with a 19-tap symmetric half-band low-pass in transposed form. Only the
// centre tap and the odd taps are non-zero (multiples of 1/16384: 8192, 5042, -1277, 429, -116,
// 18; they sum to 1). Audio thread only.
//
// Lanes is float for one channel, or __m128 for two decimators (left, right) whose states sit in
// SSE registers with the lanes (left, right, left, right), so that a stereo pair is filtered
// together; every lane computes exactly what the float form computes.
template <typename Lanes>
class HalfBandDecimatorLanes
{
public:
    // x0 is the earlier, x1 the later of the two input samples.
    Lanes process (Lanes x0, Lanes x1) noexcept
    {
        const Lanes p9 = h9 * x0;
        const Lanes p7 = h7 * x0;
        const Lanes p5 = h5 * x0;
        const Lanes p3 = h3 * x0;
        const Lanes p1 = h1 * x0;

        const Lanes out = R9 + p9;
        R9 = R8 + p7;
        R8 = R7 + p5;
        R7 = R6 + p3;
        R6 = R5 + p1;
        R5 = R4 + p1 + h0 * x1;
        R4 = R3 + p3;
        R3 = R2 + p5;
        R2 = R1 + p7;
        R1 = p9;
        return out;
    }

    void clear() noexcept { R1 = R2 = R3 = R4 = R5 = R6 = R7 = R8 = R9 = Lanes {}; }

    // True when test holds for every state register.
    template <typename Test>
    bool allStates (Test&& test) const noexcept
    {
        return test (R1) && test (R2) && test (R3) && test (R4) && test (R5) && test (R6) && test (R7) && test (R8)
               && test (R9);
    }

private:
    Lanes R1 {}, R2 {}, R3 {}, R4 {}, R5 {}, R6 {}, R7 {}, R8 {}, R9 {};

    static constexpr float h0 = 0.5f;
    static constexpr float h1 = 0.3077392578125f;
    static constexpr float h3 = -0.07794189453125f;
    static constexpr float h5 = 0.02618408203125f;
    static constexpr float h7 = -0.007080078125f;
    static constexpr float h9 = 0.0010986328125f;
};

// GCC warns that __m128's alignment attributes are dropped from the template argument; they are
// not needed there, since the vector type itself is what the members are declared with.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wignored-attributes"
#endif
class HalfBandDecimator : public HalfBandDecimatorLanes<float>
{
public:
    using Pair = HalfBandDecimatorLanes<__m128>;
};
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic pop
#endif

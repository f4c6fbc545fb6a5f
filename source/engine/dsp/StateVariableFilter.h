#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

// Responses of the state-variable filter. The delay models only use lowPass.
enum class FLT_TYPE : std::int32_t
{
    bell = 0,
    lowShelf,
    lowPass,
    highShelf,
    highPass,
    notch,
    bandPass, // unity gain at the cutoff
    peak,     // high-pass minus low-pass: the same magnitude as low minus high, inverted
    allPass,
    tilt
};

// Trapezoidal (zero-delay-feedback) state-variable filter with one pair of integrator states per
// channel. Coefficients are computed in float and stored as double; the integrators run in
// double. Audio thread only; setting the sample rate, cutoff or Q only writes the fields, and
// update must then be called.
template <int numChannels>
class StateVariableFilterMultiChannel
{
public:
    StateVariableFilterMultiChannel() = default;
    virtual ~StateVariableFilterMultiChannel() = default;

    void setSampleRate (float rate) noexcept
    {
        sampleRate = rate;
        inverseSampleRate = 1.0f / rate;
    }

    void setCutoff (float frequencyHz) noexcept { cutoff = frequencyHz; }
    void setQ (float newQ) noexcept { Q = newQ; }

    // Zeroes the integrator states of every channel; coefficients stay.
    void reset() noexcept
    {
        for (auto& state : ic1eq)
            state = 0.0;
        for (auto& state : ic2eq)
            state = 0.0;
    }

    // Filters x in place with channel 0's states.
    virtual void tick (float& x) noexcept { tickOneChannel (x, 0); }

    virtual void tickAllChannels (float (&x)[static_cast<size_t> (numChannels)]) noexcept
    {
        for (int c = 0; c < numChannels; ++c)
            tickOneChannel (x[static_cast<size_t> (c)], c);
    }

    virtual void tickOneChannel (float& x, int channel) noexcept
    {
        double& ic1 = ic1eq[static_cast<size_t> (channel)];
        double& ic2 = ic2eq[static_cast<size_t> (channel)];
        const double d = x - ic2;
        const double band = a1 * ic1 + a2 * d;
        const double low = ic2 + a2 * ic1 + a3 * d;
        ic1 = 2.0 * band - ic1;
        ic2 = 2.0 * low - ic2;
        x = static_cast<float> (m0 * x + m1 * band + m2 * low);
    }

    virtual float computeK (float q, bool useGain) noexcept
    {
        if (useGain)
            return 1.0f / (q * A);
        return 1.0f / q;
    }

    virtual void computeA (float newG, float newK) noexcept
    {
        a1 = static_cast<double> (1.0f / ((newK + newG) * newG + 1.0f));
        a2 = a1 * newG;
        a3 = a2 * newG;
    }

    virtual void updateFast() noexcept { computeA (g, k); }

    // Recomputes g, k and the coefficients for the given response. Does not store frequency or
    // q; the caller writes the fields first and passes them. A frequency above Nyquist acts as
    // Nyquist; a negative or NaN one gives g = 0, which freezes the states. A type outside the
    // table only recomputes g.
    virtual void update (float frequency, float q, FLT_TYPE filterType) noexcept
    {
        const float halfRate = 0.5f * sampleRate;
        const float f1 = frequency > halfRate ? halfRate : frequency;
        const float f2 = f1 > 0.0f ? f1 : 0.0f; // a NaN lands here as 0

        // Rational tan approximation of the prewarp.
        const float w = f2 * inverseSampleRate * 3.1415927f;
        const float m = w * w;
        g = ((((m - 378.0f) * m + 17325.0f) * m - 135135.0f) * w)
            / ((((28.0f * m - 3150.0f) * m + 62370.0f) * m) - 135135.0f);

        switch (filterType)
        {
            case FLT_TYPE::bell:
            {
                k = computeK (q, true);
                computeA (g, k);
                setMix (1.0f, k * (A * A - 1.0f), 0.0f);
                break;
            }
            case FLT_TYPE::lowShelf:
            {
                k = computeK (q, false);
                g = g / ASqrt;
                computeA (g, k);
                setMix (1.0f, k * (A - 1.0f), A * A - 1.0f);
                break;
            }
            case FLT_TYPE::lowPass:
            {
                k = computeK (q, false);
                computeA (g, k);
                setMix (0.0f, 0.0f, 1.0f);
                break;
            }
            case FLT_TYPE::highShelf:
            {
                k = computeK (q, false);
                g = g * ASqrt;
                computeA (g, k);
                setMix (A * A, (1.0f - A) * k * A, 1.0f - A * A);
                break;
            }
            case FLT_TYPE::highPass:
            {
                k = computeK (q, false);
                computeA (g, k);
                setMix (1.0f, -k, -1.0f);
                break;
            }
            case FLT_TYPE::notch:
            {
                k = computeK (q, false);
                computeA (g, k);
                setMix (1.0f, -k, 0.0f);
                break;
            }
            case FLT_TYPE::bandPass:
            {
                k = computeK (q, false);
                computeA (g, k);
                setMix (0.0f, k, 0.0f);
                break;
            }
            case FLT_TYPE::peak:
            {
                k = computeK (q, false);
                computeA (g, k);
                setMix (1.0f, -k, -2.0f);
                break;
            }
            case FLT_TYPE::allPass:
            {
                k = computeK (q, false);
                computeA (g, k);
                setMix (1.0f, -2.0f * k, 0.0f);
                break;
            }
            case FLT_TYPE::tilt:
            {
                // A high shelf of gain G² scaled down by 1/G, from the dB field (not A).
                const float G = std::pow (10.0f, gainDb * 2.0f * 0.025f);
                const float GSqrt = std::pow (G, 0.5f);
                const double B = static_cast<double> (std::pow (10.0f, gainDb * -2.0f * 0.025f));
                k = computeK (q, false);
                g = g * GSqrt;
                computeA (g, k);
                setMix (G * G, (1.0f - G) * k * G, 1.0f - G * G);
                m0 *= B;
                m1 *= B;
                m2 *= B;
                break;
            }
            default:
                break;
        }
    }

    double ic1eq[static_cast<size_t> (numChannels)] {};
    double ic2eq[static_cast<size_t> (numChannels)] {};

    float cutoff = 1000.0f;
    float Q = 0.70710677f;
    FLT_TYPE type = FLT_TYPE::lowPass;

    float sampleRate = 44100.0f;
    float inverseSampleRate = 1.0f / 44100.0f;

    // Coefficients of a 1000 Hz low-pass at 44100 Hz until the first update.
    double a1 = 0.9041521549224854;
    double a2 = 0.06451911168648117;
    double a3 = 0.004603999172207368;
    double m0 = 0.0;
    double m1 = 0.0;
    double m2 = 1.0;

    // Linear gain, its square root and the gain in dB of the shelving, bell and tilt types.
    float A = 1.0f;
    float ASqrt = 1.0f;
    float gainDb = 0.0f;

    // Damping and prewarped frequency coefficient of the last update.
    float k = 1.4142135f;
    float g = 0.071358688f;

private:
    void setMix (float newM0, float newM1, float newM2) noexcept
    {
        m0 = newM0;
        m1 = newM1;
        m2 = newM2;
    }
};

// The one-object-per-channel filter the delay models create (they call tick).
class StateVariableFilter final : public StateVariableFilterMultiChannel<2>
{
};

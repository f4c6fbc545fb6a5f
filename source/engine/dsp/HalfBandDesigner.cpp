#include "engine/dsp/HalfBandDesigner.h"

#include <cmath>

namespace
{
    constexpr double pi = 3.141592653589793238462643383279502884;

    // Terms of the theta series below this size no longer change a double.
    constexpr double seriesFloor = 1e-30;

    // Numerator theta series at angle c·π/order: 2·q^¼·Σ (−1)^m q^(m(m+1)) sin ((2m+1)·c·π/order).
    double thetaNumerator (double q, int order, int c) noexcept
    {
        double sum = 0.0;
        for (int m = 0;; ++m)
        {
            const double weight = std::pow (q, static_cast<double> (m * (m + 1)));
            if (m > 0 && weight < seriesFloor)
                break;
            const double sign = (m & 1) != 0 ? -1.0 : 1.0;
            sum += sign * weight * std::sin (static_cast<double> ((2 * m + 1) * c) * pi / order);
        }
        return 2.0 * std::pow (q, 0.25) * sum;
    }

    // Denominator theta series: 1 + 2·Σ_{m≥1} (−1)^m q^(m²) cos (2m·c·π/order).
    double thetaDenominator (double q, int order, int c) noexcept
    {
        double sum = 0.0;
        for (int m = 1;; ++m)
        {
            const double weight = std::pow (q, static_cast<double> (m * m));
            if (weight < seriesFloor)
                break;
            const double sign = (m & 1) != 0 ? -1.0 : 1.0;
            sum += sign * weight * std::cos (static_cast<double> (2 * m * c) * pi / order);
        }
        return 1.0 + 2.0 * sum;
    }
} // namespace

void HalfBandDesigner::computeCoefficients (double* coefficients, int numCoefficients,
                                            double transitionBandwidth) noexcept
{
    // Selectivity of the elliptic half-band: k = tan² ((1 − 2·tbw)·π/4), its complementary
    // modulus k', and the nome q from its series in e.
    const double k = std::pow (std::tan ((1.0 - 2.0 * transitionBandwidth) * pi / 4.0), 2.0);
    const double kPrime = std::sqrt (1.0 - k * k);
    const double rootKPrime = std::sqrt (kPrime);
    const double e = 0.5 * (1.0 - rootKPrime) / (1.0 + rootKPrime);
    const double e4 = e * e * e * e;
    const double q = e * (1.0 + e4 * (2.0 + e4 * (15.0 + 150.0 * e4)));

    const int order = 2 * numCoefficients + 1;

    for (int i = 0; i < numCoefficients; ++i)
    {
        const int c = i + 1;
        const double ww = thetaNumerator (q, order, c) / thetaDenominator (q, order, c);
        const double wwSquared = ww * ww;
        const double x = std::sqrt ((1.0 - wwSquared * k) * (1.0 - wwSquared / k)) / (1.0 + wwSquared);
        coefficients[i] = (1.0 - x) / (1.0 + x);
    }
}

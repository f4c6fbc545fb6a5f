#pragma once

// Designs the all-pass coefficients of a polyphase IIR half-band low-pass (elliptic response,
// two branches of cascaded first-order all-pass sections). The coefficients come out in
// ascending order; the resamplers give the even-indexed ones to one branch and the odd-indexed
// ones to the other. Runs at construction time only (uses the library's trigonometry).
struct HalfBandDesigner
{
    // Fills coefficients[0 .. numCoefficients - 1] for a transition band (fraction of the
    // sampling rate, 0 < transitionBandwidth < 0.5) and a filter of order 2·numCoefficients + 1.
    static void computeCoefficients (double* coefficients, int numCoefficients, double transitionBandwidth) noexcept;
};

#pragma once

// Saturator with implicit feedback: per channel it solves y = gS (x - κ·y) for the output y with
// Newton steps from the previous output, gS (e) = e·(e² + 50) / (15·e² + 50), κ = 0.49 for
// positive and 0.5 for other inputs. Inputs below 5e-07 in magnitude, and solves that do not
// settle within nine steps, give exactly 0. The states are never cleared. Audio thread only.
class QelSaturation
{
public:
    // Saturates both samples in place; the third argument is ignored.
    void calcPolyWithFeedback (float& left, float& right, float unused = 0.0f) noexcept;

    float previousLeft = 0.0f;
    float previousRight = 0.0f;

    // One channel: returns the new output and stores it as the channel's previous output.
    static float solve (float x, float& previousOutput) noexcept;
};

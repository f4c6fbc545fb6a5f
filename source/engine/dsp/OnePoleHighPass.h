#pragma once

#include <algorithm>

// First-order DC-blocking high-pass of the delay models. The pole moves from 0.999 (amount 0)
// towards 0.599 (amount 1 at 44.1 kHz); the scale keeps the corner roughly fixed in Hz at
// higher sample rates. Audio thread only.
class OnePoleHighPass
{
public:
    explicit OnePoleHighPass (float coefficientScale = 1.0f) noexcept : scale (coefficientScale) {}

    // The scale for a sample rate: min (1, 44100 / sampleRate).
    static float scaleForSampleRate (float sampleRate) noexcept { return std::min (1.0f, 44100.0f / sampleRate); }

    float process (float x, float amount) noexcept
    {
        const float y = x - x1 + (0.999f - amount * scale * 0.4f) * y1;
        x1 = x;
        y1 = y;
        last = y;
        return y;
    }

    // Zeroes the history; the scale stays.
    void clear() noexcept { x1 = y1 = last = 0.0f; }

    float getScale() const noexcept { return scale; }

private:
    float x1 = 0.0f;
    float y1 = 0.0f;
    float last = 0.0f;
    float scale = 1.0f;
};

#pragma once

#include <atomic>
#include <memory>
#include <vector>

// Gain computer of the ducking: the echoes are turned down while the detector signal is above
// the threshold. Hard knee, 20:1 once the engine has configured it, the gain change smoothed
// by attack/release and applied one sample late.
class QelCompressor
{
public:
    // Circular buffer of gain changes in dB.
    struct GainDelayLine
    {
        std::vector<float> values;
        int length = 0;
        int writePosition = 0;
    };

    QelCompressor() = default;
    virtual ~QelCompressor() = default;

    // Stores the rate, recomputes both coefficients from the current times and replaces the
    // gain-delay line by int (0.25 × rate) zeros. Allocates: call it where the engine prepares
    // for a sample rate (see DelayEngine::setSampleRate).
    // The envelope and the current gain are kept.
    void setSampleRate (float rate);

    // Set the time and recompute its coefficient from the current sample rate.
    void setAttackTime (float seconds) noexcept;
    void setReleaseTime (float seconds) noexcept;

    // Static gain curves: x is the level above the threshold (dB), replaced by the gain change
    // (dB). The ducking uses applyCharacteristic; the other two are the upward and downward
    // expander-style curves around their own thresholds.
    virtual void applyCharacteristic (float& x) noexcept;
    virtual void applyCharacteristicUpwards (float& x) noexcept;
    virtual void applyCharacteristicDownwards (float& x) noexcept;

    // One sample of ducking: detector level to linear gain for the echoes. Audio thread.
    // Stores the result in currentGain as well.
    float computeDuckingGain (float detectorLeft, float detectorRight) noexcept;

    std::unique_ptr<GainDelayLine> gainDelayLine;

    float sampleRate = 0.0f;
    float kneeWidth = 0.0f;

    // Threshold in dB. Written by the parameter mapping on whichever thread changes the ducking
    // amount, read by the audio thread; a relaxed single 32-bit value.
    std::atomic<float> threshold { -10.0f };

    float upperThreshold = 10.0f;
    float attackTime = 0.01f;
    float releaseTime = 0.15f;
    float slope = 0.0f;
    float ratio = 1.0f;
    float makeupGain = 0.0f;
    float envelope = 0.0f;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    float currentGain = 0.0f;
    float lookAheadFraction = 0.0f;

private:
    float thresholdNow() const noexcept { return threshold.load (std::memory_order_relaxed); }
};

/*
 * Runs model 3's chain on both channels at once. The stereo pair is upsampled by four in two
 * stages, driven and saturated at the high rate, and downsampled by four again. The result then
 * goes through a one-pole high-pass and a state-variable low-pass. process hands back a feedback
 * signal for the loop and a wet signal for the output, and optionFx chooses whether the filters
 * act in the loop or on the output only. setSampleRate rebuilds the high-passes and marks both
 * cached low-pass setups stale; clear resets the oversampler, stage and filter states.
 */
#include "engine/delay/QelVesk3.h"

QelVesk3::QelVesk3()
    : upsampler (std::make_unique<HiirOversampler<>>()),
      downsampler (std::make_unique<HiirOversampler<4>>()),
      stages (std::make_unique<PairedStages>()),
      highPassL (std::make_unique<OnePoleHighPass>()),
      highPassR (std::make_unique<OnePoleHighPass>()),
      lowPassL (std::make_unique<StateVariableFilter>()),
      lowPassR (std::make_unique<StateVariableFilter>()),
      saturation (std::make_unique<QelSaturation>())
{
    // Each stage takes its coefficients from its oversampler once, here; setSampleRate and clear
    // leave them as set.
    stages->upMiddle.setCoefficients (upsampler->middleCoefficients);
    stages->upSteep.setCoefficients (upsampler->steepCoefficients);
    stages->downSteep.setCoefficients (downsampler->steepCoefficients);
    stages->downMiddle.setCoefficients (downsampler->middleCoefficients);
}

QelVesk3::~QelVesk3() = default;

void QelVesk3::setSampleRate (float newSampleRate)
{
    sampleRate = newSampleRate;

    const auto scale = OnePoleHighPass::scaleForSampleRate (newSampleRate);
    highPassL = std::make_unique<OnePoleHighPass> (scale);
    highPassR = std::make_unique<OnePoleHighPass> (scale);

    for (auto* filter : { lowPassL.get(), lowPassR.get() })
    {
        filter->setSampleRate (newSampleRate);
        // Re-applies the filter's current cutoff, Q and type, so that its coefficients match the
        // new rate before the next setFilter.
        filter->update (filter->cutoff, filter->Q, filter->type);
    }
    // Forces both low-passes to be recomputed on the next sample even when cut and resonance are
    // unchanged, because the cutoff limit depends on sampleRate.
    setupL.valid = setupR.valid = false;
}

void QelVesk3::clear()
{
    upsampler->clear();
    downsampler->clear();
    stages->clear();
    highPassL->clear();
    highPassR->clear();
    lowPassL->reset();
    lowPassR->reset();
}

void QelVesk3::setFilter (StateVariableFilter& filter, float cut, float q)
{
    // 440 Hz at cut 57/127, an octave per 12/127; about 16.4 Hz to 25 kHz before the limit.
    const auto z = (cut * 127.0f - 57.0f) / 12.0f;
    // Worked example: cut 0.5 gives z = (63.5 - 57) / 12 ≈ 0.54, so the cutoff is about 440 × 1.46
    // ≈ 640 Hz.
    auto frequency = 440.0f * fastPow2 (z);
    // At 44.1 kHz the limit is 22030 Hz, which is below the 25 kHz top, so the highest cut
    // settings stop there.
    const auto limit = 0.5f * sampleRate - 20.0f;
    frequency = frequency < limit ? frequency : limit;
    // A NaN frequency fails this test and becomes 0.
    frequency = frequency > 0.0f ? frequency : 0.0f;

    filter.setCutoff (frequency);
    filter.setQ (q);
    filter.update (frequency, q, FLT_TYPE::lowPass);
}

void QelVesk3::setFilterIfChanged (StateVariableFilter& filter, FilterSetup& setup, float cut, float q)
{
    std::uint32_t cutBits, qBits;
    // The comparison is on bit patterns rather than values, so a NaN setting still matches its
    // last setup instead of recomputing every sample.
    std::memcpy (&cutBits, &cut, sizeof (cutBits));
    std::memcpy (&qBits, &q, sizeof (qBits));
    if (setup.valid && setup.cutBits == cutBits && setup.qBits == qBits)
        return;

    setFilter (filter, cut, q);
    setup = { true, cutBits, qBits };
}

void QelVesk3::process (float xL, float xR, const DelaySampleSettings& s, float& fL, float& fR, float& wetL,
                        float& wetR)
{
    __m128 driven[4];
    upsample (xL, xR, s.drive, driven);

    // Worked out once per input sample and shared by all four upsampled values.
    const auto compensation = compensationFor (s.drive);
    __m128 u[4];
    for (size_t k = 0; k < 4; ++k)
        u[k] = saturate (driven[k], compensation);

    filter (downsample (u), s, fL, fR, wetL, wetR);
}

void QelVesk3::upsample (float xL, float xR, float drive, __m128 (&driven)[4]) noexcept
{
    auto& st = *stages;

    // Up by four: the middle stage gives two samples, the steep stage two from each of them.
    __m128 even, odd;
    st.upMiddle.processSample (even, odd, _mm_setr_ps (xL, xR, xL, xR));
    st.upSteep.processSample (driven[0], driven[1], even);
    st.upSteep.processSample (driven[2], driven[3], odd);

    // The gain is applied after the oversampling filters, so they see the undriven input; at drive
    // 0 the gain is 1.
    const auto g = drive * 4.0f + 1.0f;
    for (auto& sample : driven)
        sample = sample * g;
}

__m128 QelVesk3::downsample (const __m128 (&u)[4]) noexcept
{
    auto& st = *stages;

    // Down by four: the steep stage turns (u0, u1) into a and (u2, u3) into b, the middle stage
    // (a, b) into y.
    const __m128 a = st.downSteep.processSample (u[0], u[1]);
    const __m128 b = st.downSteep.processSample (u[2], u[3]);
    return st.downMiddle.processSample (a, b);
}

void QelVesk3::filter (__m128 y, const DelaySampleSettings& s, float& fL, float& fR, float& wetL, float& wetR)
{
    const auto yL = _mm_cvtss_f32 (y);
    // Lane 0 holds left and lane 1 right; lanes 2 and 3 carry the duplicate pair set in upsample
    // and are dropped here.
    const auto yR = _mm_cvtss_f32 (_mm_shuffle_ps (y, y, _MM_SHUFFLE (1, 1, 1, 1)));

    const auto q = s.resonance * 0.5f + 0.5f;
    setFilterIfChanged (*lowPassL, setupL, s.cutL, q);
    setFilterIfChanged (*lowPassR, setupR, s.cutR, q);

    // Both branches give a wet signal of twice the filtered value. The high-pass is linear in its
    // input, so doubling before it matches doubling after it.
    if (s.optionFx)
    {
        // The loop carries the unfiltered saturation; only the output is filtered.
        auto wL = highPassL->process (2.0f * yL, s.highPass);
        lowPassL->tick (wL);
        auto wR = highPassR->process (2.0f * yR, s.highPass);
        lowPassR->tick (wR);
        wetL = wL;
        wetR = wR;
        fL = yL * s.feedbackL * 2.0f;
        fR = yR * s.feedbackR * 2.0f;
    }
    else
    {
        auto filteredL = highPassL->process (yL, s.highPass);
        lowPassL->tick (filteredL);
        auto filteredR = highPassR->process (yR, s.highPass);
        lowPassR->tick (filteredR);
        wetL = 2.0f * filteredL;
        wetR = 2.0f * filteredR;
        // Feedback is taken from the filtered signal, so each pass round the loop is filtered
        // again.
        fL = filteredL * s.feedbackL * 2.0f;
        fR = filteredR * s.feedbackR * 2.0f;
    }
}

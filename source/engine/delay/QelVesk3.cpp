#include "engine/delay/QelVesk3.h"

QelVesk3::QelVesk3()
    : upsampler (std::make_unique<HiirOversampler<>>()),
      downsampler (std::make_unique<HiirOversampler<4>>()),
      highPassL (std::make_unique<OnePoleHighPass>()),
      highPassR (std::make_unique<OnePoleHighPass>()),
      lowPassL (std::make_unique<StateVariableFilter>()),
      lowPassR (std::make_unique<StateVariableFilter>()),
      saturation (std::make_unique<QelSaturation>())
{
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
        filter->update (filter->cutoff, filter->Q, filter->type);
    }
    setupL.valid = setupR.valid = false;
}

void QelVesk3::clear()
{
    upsampler->clear();
    downsampler->clear();
    highPassL->clear();
    highPassR->clear();
    lowPassL->reset();
    lowPassR->reset();
}

void QelVesk3::setFilter (StateVariableFilter& filter, float cut, float q)
{
    // 440 Hz at cut 57/127, an octave per 12/127; about 16.4 Hz to 25 kHz before the limit.
    const auto z = (cut * 127.0f - 57.0f) / 12.0f;
    auto frequency = 440.0f * fastPow2 (z);
    const auto limit = 0.5f * sampleRate - 20.0f;
    frequency = frequency < limit ? frequency : limit;
    frequency = frequency > 0.0f ? frequency : 0.0f;

    filter.setCutoff (frequency);
    filter.setQ (q);
    filter.update (frequency, q, FLT_TYPE::lowPass);
}

void QelVesk3::setFilterIfChanged (StateVariableFilter& filter, FilterSetup& setup, float cut, float q)
{
    std::uint32_t cutBits, qBits;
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
    auto& up = *upsampler;
    auto& down = *downsampler;

    // Up by four: the middle stage gives two samples, the steep stage two from each of them.
    float uL[4], uR[4];
    float evenL, oddL, evenR, oddR;
    up.upMiddleL.processSample (evenL, oddL, xL);
    up.upSteepL.processSample (uL[0], uL[1], evenL);
    up.upSteepL.processSample (uL[2], uL[3], oddL);
    up.upMiddleR.processSample (evenR, oddR, xR);
    up.upSteepR.processSample (uR[0], uR[1], evenR);
    up.upSteepR.processSample (uR[2], uR[3], oddR);

    const auto g = s.drive * 4.0f + 1.0f;
    const auto compensation = 0.55f * g;
    for (int k = 0; k < 4; ++k)
    {
        uL[k] = uL[k] * g;
        uR[k] = uR[k] * g;
        saturation->calcPolyWithFeedback (uL[k], uR[k], 0.0f);
        uL[k] = uL[k] / compensation;
        uR[k] = uR[k] / compensation;
    }

    // Down by four: the steep stages turn (u0, u1) into a and (u2, u3) into b, the middle stage
    // (a, b) into y.
    down.processDownsampleStereo2 (down.downSteepL, down.downSteepR, &uL[0], &uR[0], &uL[1], &uR[1]);
    down.processDownsampleStereo2 (down.downSteepL, down.downSteepR, &uL[2], &uR[2], &uL[3], &uR[3]);
    const float pairL[2] = { uL[0], uL[2] };
    const float pairR[2] = { uR[0], uR[2] };
    const auto yL = down.downMiddleL.processSample (pairL);
    const auto yR = down.downMiddleR.processSample (pairR);

    const auto q = s.resonance * 0.5f + 0.5f;
    setFilterIfChanged (*lowPassL, setupL, s.cutL, q);
    setFilterIfChanged (*lowPassR, setupR, s.cutR, q);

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
        fL = filteredL * s.feedbackL * 2.0f;
        fR = filteredR * s.feedbackR * 2.0f;
    }
}

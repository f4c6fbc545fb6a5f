#include "engine/delay/DelayEngine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
    // Writes value with a fixed number of decimals (as "%.Nf" in the C locale, whatever the
    // host's locale) followed by suffix into dest. Never allocates.
    void formatFixed (char (&dest)[SharedText::maxBytes], float value, int decimals, const char* suffix) noexcept
    {
        auto* end = dest + SharedText::maxBytes - 8;
        const auto result = std::to_chars (dest, end, static_cast<double> (value), std::chars_format::fixed, decimals);
        auto* p = result.ec == std::errc() ? result.ptr : dest;
        while (*suffix != 0 && p < dest + SharedText::maxBytes - 1)
            *p++ = *suffix++;
        *p = 0;
    }

    // Replaces the text only when it differs, so a per-block refresh of an unchanged text costs
    // one comparison. A writer racing another one may leave an older text for a moment; the next
    // refresh compares against what is really there and repairs it.
    void setIfChanged (SharedText& text, const char* newText) noexcept
    {
        char current[SharedText::maxBytes];
        text.copyTo (current);
        if (std::strcmp (current, newText) != 0)
            text.set (newText);
    }

    struct DelaySyncRow
    {
        const char* text;
        float value;
    };

    // Division length in whole notes times 120; divided by the tempo it is the fraction of the
    // two-second line. The triplet values are the floats just below the whole numbers, and the
    // last row (reached only at exactly 1) is shorter than the one before it: both kept as they
    // have always sounded.
    constexpr DelaySyncRow delaySyncTable[] = {
        { "1/16", 7.5f },       { "1/8T", 9.999999f },   { "1/16.", 11.25f },    { "1/8", 15.0f },
        { "1/4T", 19.999998f }, { "1/8.", 22.5f },       { "1/4", 30.0f },       { "1/2T", 39.999996f },
        { "1/4.", 45.0f },      { "1/2", 60.0f },        { "1/1T", 79.99999f },  { "1/2.", 90.0f },
        { "1/1", 120.0f },      { "2/1T", 159.99998f },  { "1/1.", 180.0f },     { "2/1", 240.0f },
        { "2/1.", 360.0f },     { "4/1T", 319.99997f },
    };

    // Looks value up in the synced delay-time table, replaces it by the table value and returns
    // the text; outside the table value becomes 0 and the text is empty.
    const char* lookUpDelaySyncTime (float& value) noexcept
    {
        const auto index = std::floor (static_cast<double> (value) * 17.0);
        if (index >= 0.0 && index <= 17.0)
        {
            const auto& row = delaySyncTable[static_cast<int> (index)];
            value = row.value;
            return row.text;
        }
        value = 0.0f;
        return "";
    }

    enum class RateOp
    {
        none,
        multiply,
        divide
    };

    struct LfoSyncRow
    {
        const char* text;
        float factor;
        RateOp op;
        float operand;
    };

    // Synced LFO rates from the slowest (one cycle in sixteen whole notes) to the fastest, as
    // multiples of the sixteenth-note rate A, each evaluated in float in the order written.
    constexpr LfoSyncRow lfoSyncTable[] = {
        { "16/1", 0.0625f, RateOp::multiply, 0.0625f },  { "15/1", 0.0625f, RateOp::divide, 15.0f },
        { "14/1", 0.0625f, RateOp::divide, 14.0f },      { "13/1", 0.0625f, RateOp::divide, 13.0f },
        { "12/1", 0.0625f, RateOp::divide, 12.0f },      { "11/1", 0.0625f, RateOp::divide, 11.0f },
        { "10/1", 0.0625f, RateOp::divide, 10.0f },      { "9/1", 0.0625f, RateOp::divide, 9.0f },
        { "8/1", 0.0625f, RateOp::multiply, 0.125f },    { "7/1", 0.0625f, RateOp::divide, 7.0f },
        { "6/1", 0.0625f, RateOp::divide, 6.0f },        { "5/1", 0.0625f, RateOp::divide, 5.0f },
        { "4/1", 0.0625f, RateOp::multiply, 0.25f },     { "3/1", 0.0625f, RateOp::divide, 3.0f },
        { "2/1", 0.03125f, RateOp::none, 0.0f },         { "1/1.", 0.03125f, RateOp::multiply, 1.3333334f },
        { "2/1T", 0.03125f, RateOp::multiply, 1.5f },    { "1/1", 0.0625f, RateOp::none, 0.0f },
        { "1/2.", 0.0625f, RateOp::multiply, 1.3333334f }, { "1/1T", 0.0625f, RateOp::multiply, 1.5f },
        { "1/2", 0.125f, RateOp::none, 0.0f },           { "1/4.", 0.125f, RateOp::multiply, 1.3333334f },
        { "1/2T", 0.125f, RateOp::multiply, 1.5f },      { "1/4", 0.25f, RateOp::none, 0.0f },
        { "1/8.", 0.25f, RateOp::multiply, 1.3333334f }, { "1/4T", 0.25f, RateOp::multiply, 1.5f },
        { "1/8", 0.5f, RateOp::none, 0.0f },             { "1/16.", 0.5f, RateOp::multiply, 1.3333334f },
        { "1/8T", 0.5f, RateOp::multiply, 1.5f },        { "1/16", 1.0f, RateOp::none, 0.0f },
        { "1/32.", 1.0f, RateOp::multiply, 1.3333334f }, { "1/16T", 1.0f, RateOp::multiply, 1.5f },
    };

    float lfoSyncRate (const LfoSyncRow& row, float sixteenthsPerSecond) noexcept
    {
        const auto base = row.factor == 1.0f ? sixteenthsPerSecond : sixteenthsPerSecond * row.factor;
        switch (row.op)
        {
            case RateOp::multiply: return base * row.operand;
            case RateOp::divide:   return base / row.operand;
            case RateOp::none:     break;
        }
        return base;
    }

    // Limits that also catch NaN: a NaN time or cutoff becomes 0.
    inline float atLeastZero (float x) noexcept { return x > 0.0f ? x : 0.0f; }
    inline float atMostOne (float x) noexcept { return x < 1.0f ? x : 1.0f; }

    inline bool isFinite (float x) noexcept { return std::abs (x) <= std::numeric_limits<float>::max(); }

    // The largest finite value of the same sign; a NaN becomes 0.
    inline float limitToFinite (float x) noexcept
    {
        constexpr auto largest = std::numeric_limits<float>::max();
        return x < -largest ? -largest : (x > largest ? largest : (x == x ? x : 0.0f));
    }

    inline std::uint32_t bitsOf (float x) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits;
    }

    inline void followPeak (RelaxedAtomic<float>& level, float magnitude, float decay) noexcept
    {
        auto current = level.load();
        current = magnitude > current ? magnitude : current * decay;
        level.store (current < 0.0f ? 0.0f : current);
    }
}

//==============================================================================
DelayEngine::DelayEngine (Params& paramsToUse)
    : params (&paramsToUse)
{
    auto& tree = *params->treeState;
    timeSources = { tree.getRawParameterValue (params->timeL), tree.getRawParameterValue (params->timeR),
                    tree.getRawParameterValue (params->timeSync), tree.getRawParameterValue (params->timeLink) };
    feedbackSources = { tree.getRawParameterValue (params->feedbackL), tree.getRawParameterValue (params->feedbackR),
                        tree.getRawParameterValue (params->feedbackLink) };
    mode4Delay = std::make_unique<QelVesk1>();
    mode4Delay->setSampleRate (44100.0f);
    bitReduction = std::make_unique<QelBitReduction>();
    lfoL = std::make_unique<QelLfo>();
    lfoR = std::make_unique<QelLfo>();
    compressor = std::make_unique<QelCompressor>();
    compressor->setSampleRate (44100.0f);

    setSampleRate (44100.0f);

    lfoValueL = 0.0f;
    lfoValueR = 0.0f;
    offsetFactorL = 1.0f;
    offsetFactorR = 1.0f;
    timeSyncOn = false;
    lfoSyncOn = false;
    timeLinkOn = false;
    feedbackLinkOn = false;
    optionFxOn = false;
    pingPongOn = false;
    lfoRateHz = 0.0f;
    delayTimeL = 10.0f;
    delayTimeR = 10.0f;
    // The processor then registers the engine with every parameter and applies each value.
}

DelayEngine::~DelayEngine()
{
    for (juce::HashMap<juce::String, juce::RangedAudioParameter*>::Iterator it (params->parameterMap); it.next();)
        params->treeState->removeParameterListener (it.getKey(), this);
}

//==============================================================================
void DelayEngine::parameterChanged (const juce::String& id, float v)
{
    lastChangedParamId.set (id);

    auto& p = *params;

    if (id == p.timeL || id == p.timeR || id == p.timeLink || id == p.timeSync)
        applyDelayTimes();
    else if (id == p.filterCutoff)       cutoffValue = v;
    else if (id == p.filterResonance)    resonanceValue = v;
    else if (id == p.feedbackLink || id == p.feedbackL || id == p.feedbackR)
        applyFeedbacks();
    else if (id == p.dryWet)             dryGain = v * v;
    else if (id == p.filterHighPass)     highPassValue = v * v;
    else if (id == p.timeDepth)          timeModDepth = v * v * v * 0.02f;
    else if (id == p.sidechainenabled)   sidechainOn = v >= 0.5f;
    else if (id == p.loFiSampleRate)     loFiRate = v;
    else if (id == p.loFiBitDepth)       loFiBits = v;
    else if (id == p.timeRate)
    {
        lfoRateSetting = v;
        setLfoRateHz (v);
    }
    else if (id == p.lfosync)
    {
        lfoSyncOn = v >= 0.5f;
        setLfoRateHz (lfoRateSetting);
    }
    else if (id == p.filterDepth)        cutoffModDepth = v * v;
    else if (id == p.timeWidth)
    {
        lfoWidth = v;
        // Both LFOs restart their random sequence together, so noise and S&H stay identical.
        lfoL->seed.reset (1);
        lfoR->seed.reset (1);
    }
    else if (id == p.bypass)             bypassOn = v > 0.5f;
    else if (id == p.optionFx)           optionFxOn = v > 0.5f;
    else if (id == p.optionPingPong)     pingPongOn = v > 0.5f;
    else if (id == p.lfowaveform)
    {
        // Truncated toward zero; values outside 0..5 select no waveform (the LFO gives 0).
        lfoWaveform = std::abs (v) < 1.0e9f ? static_cast<int> (v) : -1;
    }
    else if (id == p.drive)              driveGain = (2.0f * v) * (2.0f * v) + 0.00001f;
    else if (id == p.volume)             wetGain = v * v;
    else if (id == p.lfophase)           lfoPhaseOffset = v;
    else if (id == p.duckingamount)
    {
        duckingAmount = v;
        compressor->threshold.store (-60.0f * v, std::memory_order_relaxed);
    }
    else if (id == p.timeOffset)
    {
        const auto t = 2.0f * (v - 0.5f);
        const auto r = t * t * t;
        offsetFactorL = r > 0.0f ? 1.0f : 1.0f - r;
        offsetFactorR = r > 0.0f ? 1.0f + r : 1.0f;
    }
    else if (id == p.veskMode)
    {
        // The parameter's range keeps this within 0..4; the limits only guard the model switch.
        const auto rounded = std::floor (v + 0.5f);
        mode = rounded >= 4.0f ? 4 : (rounded > 0.0f ? static_cast<int> (rounded) : 0);
    }
    // "optionMidiLearn", "optionMidiClear", "tab" and unknown ids: only lastChangedParamId.
}

namespace
{
    template <size_t numValues>
    std::array<std::uint32_t, numValues> readBitsOf (const std::array<std::atomic<float>*, numValues>& sources) noexcept
    {
        std::array<std::uint32_t, numValues> bits {};
        for (size_t i = 0; i < numValues; ++i)
            bits[i] = bitsOf (sources[i]->load());
        return bits;
    }

    inline float fromBits (std::uint32_t bits) noexcept
    {
        float x;
        std::memcpy (&x, &bits, sizeof (x));
        return x;
    }
}

void DelayEngine::applyDelayTimes()
{
    // Read, applied, read again: until the four values stood still across a whole pass. Two
    // threads may run this at once; whichever stores last has then seen the values as they are
    // now, so neither can leave a switch or a time behind that an earlier read had.
    auto inputs = readBitsOf (timeSources);
    for (;;)
    {
        const auto left = fromBits (inputs[0]);
        const auto right = fromBits (inputs[1]);
        const auto sync = fromBits (inputs[2]) >= 0.5f;
        const auto link = fromBits (inputs[3]) > 0.5f;
        timeLinkOn = link;
        setDelayTime (left, link ? left : right, sync);

        // The stores above are seen by every thread before the values are read again.
        std::atomic_thread_fence (std::memory_order_seq_cst);
        const auto now = readBitsOf (timeSources);
        if (now == inputs)
            return;
        inputs = now;
    }
}

void DelayEngine::applyFeedbacks()
{
    // The same read, apply and read again as for the delay times.
    auto inputs = readBitsOf (feedbackSources);
    for (;;)
    {
        const auto left = fromBits (inputs[0]);
        const auto link = fromBits (inputs[2]) > 0.5f;
        feedbackLinkOn = link;
        feedbackValueL = left;
        // Unlinking gives the right channel its own feedback back, as unlinking the times does.
        feedbackValueR = link ? left : fromBits (inputs[1]);

        std::atomic_thread_fence (std::memory_order_seq_cst);
        const auto now = readBitsOf (feedbackSources);
        if (now == inputs)
            return;
        inputs = now;
    }
}

void DelayEngine::setDelayTime (float left, float right, bool sync)
{
    timeSyncOn = sync;

    if (sync)
    {
        params->timeLText.set (lookUpDelaySyncTime (left));
        params->timeRText.set (lookUpDelaySyncTime (right));
        delayTimeL = left;
        delayTimeR = right;
        return;
    }

    // The line holds two seconds: the fraction times 2 is the time in seconds, before the offset.
    const auto fractionL = left * left;
    const auto fractionR = right * right;
    delayTimeL = fractionL;
    delayTimeR = fractionR;

    char text[SharedText::maxBytes];
    formatFixed (text, 2.0f * fractionL, 4, "s");
    params->timeLText.set (text);
    formatFixed (text, 2.0f * fractionR, 4, "s");
    params->timeRText.set (text);
}

juce::String DelayEngine::getDelaySyncTimeAndText (float* value)
{
    return lookUpDelaySyncTime (*value);
}

void DelayEngine::setLfoRateHz (float x)
{
    if (lfoSyncOn)
    {
        auto tempo = bpm.load();
        if (! std::isfinite (tempo))
            tempo = 1.0f; // as the per-sample step treats an unusable tempo
        const auto sixteenthsPerSecond = tempo * 4.0f / 60.0f;

        const auto index = std::floor (31.0f * x + 0.5f);
        if (index >= 0.0f && index <= 31.0f)
        {
            const auto& row = lfoSyncTable[static_cast<int> (index)];
            setIfChanged (params->lfoRateText, row.text);
            lfoRateHz = lfoSyncRate (row, sixteenthsPerSecond);
        }
        else
        {
            setIfChanged (params->lfoRateText, "");
            lfoRateHz = x;
        }
        return;
    }

    // The free LFO runs at a quarter of lfoRateHz; the text shows the frequency it really has.
    const auto rate = x * x * x * 40.0f;
    lfoRateHz = rate;
    char text[SharedText::maxBytes];
    formatFixed (text, rate * 0.25f, 2, "Hz");
    setIfChanged (params->lfoRateText, text);
}

//==============================================================================
void DelayEngine::setSampleRate (float rate)
{
    // Below 4 Hz the ducking's gain-delay line would hold nothing; such a rate, or one that is
    // not finite, never reaches the blocks.
    if (! (std::isfinite (rate) && rate >= 4.0f))
        return;

    sampleRate = rate;

    delayFx = std::make_unique<DelayFx> (rate);

    for (auto* smoother : { &timeLSmoother, &timeRSmoother, &cutoffSmoother, &resonanceSmoother, &feedbackLSmoother,
                            &feedbackRSmoother, &filterDepthSmoother, &lfoRateSmoother, &lfoWidthSmoother,
                            &drySmoother, &wetSmoother })
        smoother->prepare (rate);

    for (auto* lfo : { lfoL.get(), lfoR.get() })
    {
        lfo->setSampleRate (rate);
    }

    compressor->setSampleRate (rate);
    compressor->slope = -0.95f;
    compressor->ratio = 20.0f;
    compressor->setAttackTime (0.02f);
    compressor->setReleaseTime (0.05f);

    // Limited to the second float below 1 so that a peak still decays at very high rates.
    constexpr auto slowestDecay = 1.0f - 1.1920929e-7f;
    meterDecay = std::min (1.0f - 4.0f / rate, slowestDecay);

    mode4Delay->setSampleRate (rate);

    parameterChanged (params->timeSync, params->getValue (params->timeSync));
}

void DelayEngine::clearDelayLines()
{
    delayFx->clearBufferAndInitValues();
    mode4Delay->clear();
}

//==============================================================================
void DelayEngine::process (float* ioL, float* ioR, const float* scL, const float* scR)
{
    SamplePlan plan;
    DelaySampleSettings settings;
    const auto inputs = readPlanInputs();
    planSample<false> (inputs, *ioL, *ioR, *scL, *scR, plan, settings);

    auto wL = plan.delayInL;
    auto wR = plan.delayInR;
    runModels (&wL, &wR, &plan, &settings, 1);
    mixSample (ioL, ioR, wL, wR, plan);
}

void DelayEngine::processBlock (float* left, float* right, const float* sidechainLeft, const float* sidechainRight,
                                int numSamples)
{
    // Planning touches neither the models nor the samples they and the mix work on (the mix
    // writes a stretch, the planning reads the next one), and the samples are planned in their
    // order: so the next stretch may be planned while the models run this one.
    const auto plannerAt = [&] (int start, ChunkPlan& chunk)
    {
        ChunkPlanner planner;
        planner.engine = this;
        planner.chunk = &chunk;
        planner.count = std::max (0, std::min (planChunk, numSamples - start));
        if (planner.count > 0)
        {
            planner.left = left + start;
            planner.right = right + start;
            planner.sidechainLeft = sidechainLeft != nullptr ? sidechainLeft + start : nullptr;
            planner.sidechainRight = sidechainRight != nullptr ? sidechainRight + start : nullptr;
            planner.inputs = readPlanInputs();
            planner.settled = smoothersSettled (planner.inputs);
        }
        return planner;
    };

    if (numSamples <= 0)
        return;

    size_t current = 0;
    auto first = plannerAt (0, chunkPlans[current]);
    first.planRest();

    for (int start = 0; start < numSamples; start += planChunk)
    {
        const auto count = std::min (planChunk, numSamples - start);
        auto& chunk = chunkPlans[current];
        auto next = plannerAt (start + planChunk, chunkPlans[current ^ 1]);
        const DelayFx::SideWork sideWork { &ChunkPlanner::step, &next };

        runModels (chunk.wetL.data(), chunk.wetR.data(), chunk.plans.data(), chunk.settings.data(), count,
                   next.count > 0 ? &sideWork : nullptr);
        next.planRest();

        for (int i = 0; i < count; ++i)
        {
            const auto k = static_cast<size_t> (i);
            mixSample (left + start + i, right + start + i, chunk.wetL[k], chunk.wetR[k], chunk.plans[k]);
        }
        current ^= 1;
    }
}

void DelayEngine::runModels (float* ioL, float* ioR, const SamplePlan* plan, const DelaySampleSettings* settings,
                             int numSamples, const DelayFx::SideWork* sideWork)
{
    // Runs of samples planned for the same model. A change of model silences models 0 to 3;
    // model 4's lines keep their echoes.
    for (int i = 0; i < numSamples;)
    {
        const auto currentMode = plan[i].mode;
        if (currentMode != previousMode)
        {
            delayFx->clearBufferAndInitValues();
            previousMode = currentMode;
        }

        auto end = i + 1;
        while (end < numSamples && plan[end].mode == currentMode)
            ++end;

        // The models also drop an echo that is not finite and start again from silence.
        if (currentMode == 4)
            mode4Delay->processRun (ioL + i, ioR + i, settings + i, end - i);
        else
            delayFx->processRun (ioL + i, ioR + i, settings + i, end - i, currentMode, sideWork);
        i = end;
    }
}

[[gnu::always_inline]] inline void DelayEngine::mixSample (float* ioL, float* ioR, float wL, float wR, const SamplePlan& plan)
{
    // Each dry sample is read at the moment of writing: with a mono input both pointers name the
    // same sample, and the right result then takes the left result as its dry part.
    const auto gain = plan.gain;
    const auto dry = plan.dry;
    const auto wet = plan.wet;
    const auto outL = limitToFinite ((dry * *ioL) * 4.0f + ((wL * wet) * 2.0f) * gain);
    *ioL = outL;
    const auto outR = limitToFinite ((dry * *ioR) * 4.0f + ((wR * wet) * 2.0f) * gain);
    *ioR = outR;

    followPeak (outputLevelL, std::abs (outL), meterDecay);
    followPeak (outputLevelR, std::abs (outR), meterDecay);
}

DelayEngine::PlanInputs DelayEngine::readPlanInputs() noexcept
{
    PlanInputs in;
    in.mode = mode;

    // More than a cycle per sample is no LFO any more; the limit also keeps an absurd host
    // tempo from running the phase out of range.
    in.rateTarget = lfoRateHz.load();
    if (in.rateTarget > sampleRate)
        in.rateTarget = sampleRate;
    in.lfoSync = lfoSyncOn;
    in.waveform = static_cast<LfoMode> (lfoWaveform.load());

    in.cutoff = cutoffValue;
    in.resonance = resonanceValue;
    in.feedbackL = feedbackValueL;
    in.feedbackR = feedbackValueR;
    in.dry = dryGain;
    in.wet = wetGain;
    in.cutoffDepth = cutoffModDepth;
    in.lfoWidth = lfoWidth;

    // Delay-time targets. A tempo that is not a positive number counts as 1 (and stays 1):
    // synced times then exceed the line and end up at its full two seconds.
    auto tempo = bpm.load();
    if (! (tempo > 0.0f && tempo <= std::numeric_limits<float>::max()))
    {
        tempo = 1.0f;
        bpm = 1.0f;
    }
    auto tL = delayTimeL.load();
    auto tR = delayTimeR.load();
    if (timeSyncOn)
    {
        // The divisions only for a new time or tempo.
        const auto bitsL = bitsOf (tL), bitsR = bitsOf (tR), bitsTempo = bitsOf (tempo);
        auto& cache = syncedTimes;
        if (! (cache.valid && cache.timeBitsL == bitsL && cache.timeBitsR == bitsR && cache.tempoBits == bitsTempo))
            cache = { true, bitsL, bitsR, bitsTempo, tL / tempo, tR / tempo };
        tL = cache.left;
        tR = cache.right;
    }
    in.timeDepth = timeModDepth.load();
    // Never below the modulation depth, so that the modulated time stays at or above 0.
    in.timeTargetL = std::max (in.timeDepth, tL * offsetFactorL);
    in.timeTargetR = std::max (in.timeDepth, tR * offsetFactorR);

    in.bypass = bypassOn;
    in.loFiBits = loFiBits;
    in.loFiRate = loFiRate;
    in.highPass = highPassValue;
    in.drive = driveGain;
    in.optionFx = optionFxOn;
    in.pingPong = pingPongOn;
    in.ducking = duckingAmount > 0.000001f;
    in.sidechain = sidechainOn;
    return in;
}

bool DelayEngine::smoothersSettled (const PlanInputs& in) const noexcept
{
    // Exactly the test by which a step leaves the value alone.
    const auto atTarget = [] (const ParameterSmoother& smoother, float target)
    {
        return ! (std::abs (target - smoother.value) > 1e-9f);
    };
    return atTarget (lfoRateSmoother, in.rateTarget) && atTarget (cutoffSmoother, in.cutoff)
           && atTarget (resonanceSmoother, in.resonance) && atTarget (feedbackLSmoother, in.feedbackL)
           && atTarget (feedbackRSmoother, in.feedbackR) && atTarget (drySmoother, in.dry)
           && atTarget (wetSmoother, in.wet) && atTarget (filterDepthSmoother, in.cutoffDepth)
           && atTarget (lfoWidthSmoother, in.lfoWidth) && atTarget (timeLSmoother, in.timeTargetL)
           && atTarget (timeRSmoother, in.timeTargetR);
}

// Everything of a sample that does not depend on the delay models: the LFOs, the smoothers, the
// settings for the model, the delay input and the ducking gain.
template <bool settled>
[[gnu::always_inline]] inline void DelayEngine::planSample (const PlanInputs& in, float inL, float inR,
                                                            float sidechainL, float sidechainR, SamplePlan& plan,
                                                            DelaySampleSettings& s)
{
    plan.mode = in.mode;

    // LFO pair: the right LFO runs half a width ahead of the left one.
    if constexpr (! settled)
        lfoRateSmoother.step (in.rateTarget);
    auto rate = lfoRateSmoother.value;

    // The left phase is in 0..1 unless written from outside; keep it there, or the LFO's wrap
    // could run for ever.
    auto phaseL = lfoL->phase;
    if (! (phaseL >= 0.0f && phaseL <= 1.0f))
    {
        phaseL = std::isfinite (phaseL) ? phaseL - std::floor (phaseL) : 0.0f;
        lfoL->phase = phaseL;
    }

    auto phaseR = phaseL + 0.5f * lfoWidthSmoother.value;
    if (phaseR > 1.0f)
    {
        phaseR -= 1.0f;
        if (phaseR > 1.0f) // only for a width far outside its range: one step instead of a loop
            phaseR -= std::ceil (phaseR - 1.0f);
    }
    lfoR->phase = phaseR;

    if (! in.lfoSync)
        rate *= 0.25f;

    const auto valueL = lfoL->tick (in.waveform, rate, 0.0f, false);
    lfoValueL = valueL;
    const auto valueR = lfoR->tick (in.waveform, rate, 0.0f, false);
    lfoValueR = valueR;

    if constexpr (! settled)
    {
        cutoffSmoother.step (in.cutoff);
        resonanceSmoother.step (in.resonance);
        feedbackLSmoother.step (in.feedbackL);
        feedbackRSmoother.step (in.feedbackR);
        drySmoother.step (in.dry);
        wetSmoother.step (in.wet);
        filterDepthSmoother.step (in.cutoffDepth);
        lfoWidthSmoother.step (in.lfoWidth);
        timeLSmoother.step (in.timeTargetL);
        timeRSmoother.step (in.timeTargetR);
    }
    const auto depth = in.timeDepth;

    // Bypass mutes only what enters the delay: dry signal, echoes and ducking go on.
    auto eL = inL;
    auto eR = inR;
    if (in.bypass)
        eL = eR = 0.0f;

    // A sample that is not finite never enters the delay: the lo-fi states and the models'
    // saturators would turn it into a NaN that circulates in the loop for good, while the
    // clamps behind it keep the echo looking finite (stuck at full scale, or silent).
    if (! isFinite (eL))
        eL = 0.0f;
    if (! isFinite (eR))
        eR = 0.0f;

    s.timeL = timeLSmoother.value + depth * valueL;
    s.timeR = timeRSmoother.value + depth * valueR;
    s.cutL = cutoffSmoother.value + valueL * filterDepthSmoother.value;
    s.cutR = cutoffSmoother.value + valueR * filterDepthSmoother.value;

    const auto bits = in.loFiBits;
    if (bits < 1.0f)
        bitReduction->quantise (eL, eR, bits, 0.2f);

    s.timeL = atLeastZero (s.timeL);
    s.timeR = atLeastZero (s.timeR);
    s.cutL = atLeastZero (s.cutL);
    s.cutR = atLeastZero (s.cutR);

    const auto reducedRate = in.loFiRate;
    if (reducedRate < 1.0f)
        bitReduction->holdSampleRate (eL, eR, reducedRate, sampleRate);

    s.timeL = atMostOne (s.timeL);
    s.timeR = atMostOne (s.timeR);
    s.cutL = atMostOne (s.cutL);
    s.cutR = atMostOne (s.cutR);

    s.resonance = resonanceSmoother.value;
    s.feedbackL = feedbackLSmoother.value;
    s.feedbackR = feedbackRSmoother.value;
    s.highPass = in.highPass;
    s.drive = in.drive;
    s.loFiBits = bits;
    s.optionFx = in.optionFx;
    s.pingPong = in.pingPong;
    plan.delayInL = eL;
    plan.delayInR = eR;

    // Ducking detects the unprocessed input (or the sidechain).
    auto gain = 1.0f;
    if (in.ducking)
        gain = in.sidechain ? compressor->computeDuckingGain (sidechainL, sidechainR) : compressor->computeDuckingGain (inL, inR);
    plan.gain = gain;

    followPeak (gainReductionLevel, std::abs (1.0f - gain), meterDecay);

    plan.dry = drySmoother.value;
    plan.wet = wetSmoother.value;
}

[[gnu::always_inline]] inline void DelayEngine::ChunkPlanner::planNext() noexcept
{
    const auto k = static_cast<size_t> (done);
    auto& plan = chunk->plans[k];
    const auto scL = sidechainLeft != nullptr ? sidechainLeft[done] : 0.0f;
    const auto scR = sidechainRight != nullptr ? sidechainRight[done] : 0.0f;
    if (settled)
        engine->planSample<true> (inputs, left[done], right[done], scL, scR, plan, chunk->settings[k]);
    else
        engine->planSample<false> (inputs, left[done], right[done], scL, scR, plan, chunk->settings[k]);
    chunk->wetL[k] = plan.delayInL;
    chunk->wetR[k] = plan.delayInR;
    ++done;
}

void DelayEngine::ChunkPlanner::planRest() noexcept
{
    while (done < count)
        planNext();
}

void DelayEngine::ChunkPlanner::step (void* context) noexcept
{
    auto& planner = *static_cast<ChunkPlanner*> (context);
    if (planner.done < planner.count)
        planner.planNext();
}

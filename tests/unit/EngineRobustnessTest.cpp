#include "support/EngineFixture.h"

#include <cmath>
#include <limits>

namespace
{
    float noiseSample (int i)
    {
        // A cheap deterministic noise in -0.5..0.5.
        auto x = static_cast<std::uint32_t> (i + 1) * 2654435761u;
        x ^= x >> 13;
        return static_cast<float> (x & 0xffff) / 65536.0f - 0.5f;
    }

    bool finiteAndInCycle (float phase) { return std::isfinite (phase) && phase >= 0.0f && phase <= 1.0f; }
}

using EngineRobustness = EngineFixture;

TEST_F (EngineRobustness, AnUnusableHostTempoKeepsLfoTimesAndOutputFinite)
{
    set (params.lfosync, 1.0f);
    set (params.timeDepth, 0.7f);
    set (params.filterDepth, 0.6f);
    set (params.feedbackL, 0.7f);
    const float tempos[] = { 0.0f, -30.0f, std::nanf (""), INFINITY, -INFINITY, 1e30f,
                             std::numeric_limits<float>::max() };
    for (auto tempo : tempos)
    {
        engine.bpm = tempo;
        engine.setLfoRateHz (engine.lfoRateSetting);
        EXPECT_FALSE (std::isnan (engine.lfoRateHz.load())) << tempo;

        const auto signal = RenderedSignal::render (engine, 3000, noiseSample, noiseSample);
        EXPECT_TRUE (signal.allFinite()) << tempo;
        EXPECT_TRUE (finiteAndInCycle (engine.lfoL->phase)) << tempo;
        EXPECT_TRUE (finiteAndInCycle (engine.lfoR->phase)) << tempo;
        EXPECT_TRUE (std::isfinite (engine.lfoValueL.load())) << tempo;
        EXPECT_TRUE (std::isfinite (engine.timeLSmoother.value)) << tempo;
        EXPECT_TRUE (std::isfinite (engine.cutoffSmoother.value)) << tempo;
        EXPECT_GT (engine.bpm.load(), 0.0f) << tempo;
    }
}

TEST_F (EngineRobustness, ATempoOfZeroStretchesSyncedTimesToTheWholeLine)
{
    engine.bpm = 0.0f;
    RenderedSignal::render (engine, 30000, RenderedSignal::silence, RenderedSignal::silence);
    EXPECT_EQ (engine.bpm.load(), 1.0f);
    EXPECT_NEAR (engine.timeLSmoother.value, 45.0f, 1e-3f); // the target; the read clamps it to 1
}

TEST_F (EngineRobustness, ALeftLfoPhaseWrittenFarOutsideTheCycleIsBroughtBack)
{
    set (params.timeWidth, 1.0f);
    for (float phase : { 5.75f, 1e9f, std::nanf (""), -3.0f })
    {
        engine.lfoL->phase = phase;
        const auto signal = RenderedSignal::render (engine, 100, noiseSample, noiseSample);
        EXPECT_TRUE (signal.allFinite()) << phase;
        EXPECT_TRUE (std::isfinite (engine.lfoR->phase)) << phase;
    }
}

TEST_F (EngineRobustness, EveryModelRecoversFromNonFiniteStateOnAClear)
{
    // NaN input runs long enough to come round the loop and into every filter's state, standing
    // for a runaway. After the clear the model must sound as one that never saw it: its twin ran
    // the same number of samples on silence (so the filters' jitter generators are in step) and
    // was cleared as well. Only model 2's Tube keeps its memory through a clear, by design: the
    // comparison starts a little later, and model 2 may stay a hair apart.
    constexpr int nanRun = 3000;  // longer than the 882-sample delay below
    constexpr int heard = 4000;
    constexpr int tubeMemory = 64;

    for (int model = 0; model <= 4; ++model)
    {
        const auto tolerance = model == 2 ? 2e-3f : 1e-6f;
        for (bool optionFx : { false, true })
        {
            DelaySampleSettings s;
            s.timeL = s.timeR = 0.01f;
            s.cutL = s.cutR = 0.8f;
            s.resonance = 0.5f;
            s.feedbackL = s.feedbackR = 0.5f;
            s.drive = 1.0f;
            s.optionFx = optionFx;

            auto step = [&] (auto& delay, float& l, float& r)
            {
                if constexpr (std::is_same_v<std::decay_t<decltype (delay)>, QelVesk1>)
                    delay.process (l, r, s);
                else
                    delay.process (l, r, s, model);
            };

            auto compareAfterClear = [&] (auto& runaway, auto& twin, auto clear)
            {
                for (int i = 0; i < nanRun; ++i)
                {
                    float l = std::numeric_limits<float>::quiet_NaN(), r = l;
                    step (runaway, l, r);
                    float a = 0.0f, b = 0.0f;
                    step (twin, a, b);
                }
                clear (runaway);
                clear (twin);

                float largestDifference = 0.0f;
                for (int i = 0; i < heard; ++i)
                {
                    float l = noiseSample (i), r = noiseSample (i + 7);
                    float a = l, b = r;
                    step (runaway, l, r);
                    step (twin, a, b);
                    if (i < tubeMemory)
                        continue;
                    const auto difference = std::max (std::abs (l - a), std::abs (r - b));
                    largestDifference = std::isfinite (difference) ? std::max (largestDifference, difference) : INFINITY;
                }
                return largestDifference;
            };

            if (model == 4)
            {
                QelVesk1 runaway, twin;
                runaway.setSampleRate (44100.0f);
                twin.setSampleRate (44100.0f);
                const auto difference = compareAfterClear (runaway, twin, [] (QelVesk1& d) { d.clear(); });
                EXPECT_LE (difference, tolerance) << "model 4, fx " << optionFx;
            }
            else
            {
                DelayFx runaway (44100.0f), twin (44100.0f);
                const auto difference = compareAfterClear (runaway, twin, [] (DelayFx& d) { d.clearBufferAndInitValues(); });
                EXPECT_LE (difference, tolerance) << "model " << model << ", fx " << optionFx;
            }
        }
    }
}

TEST_F (EngineRobustness, ANonFiniteInputSampleLeavesTheEchoesOfEveryModelUntouched)
{
    // One bad sample between the impulses of a train: the echoes after it must be exactly those
    // of an engine that got silence there, in every model and with the lo-fi stage on or off.
    // Taken in, it used to circulate in the loop as a NaN that the models' clamps hide: the echo
    // stuck at full scale or died away for good.
    constexpr int period = 1500;
    constexpr int injectAt = 10 * period + 700;
    constexpr int length = injectAt + 20000;

    auto render = [] (int model, bool loFi, float injected)
    {
        TempHome otherHome;
        QelAudioProcessor instance;
        auto& p = *instance.params;
        auto setValue = [&] (const juce::String& id, float v) { p.getParameter (id)->setValueNotifyingHost (v); };
        setValue (p.veskMode, static_cast<float> (model) / 4.0f);
        setValue (p.dryWet, 0.0f); // the echoes alone
        setValue (p.feedbackL, 0.3f);
        setValue (p.timeSync, 0.0f);
        setValue (p.timeL, 0.1f);
        setValue (p.loFiBitDepth, loFi ? 0.6f : 1.0f);
        setValue (p.loFiSampleRate, loFi ? 0.5f : 1.0f);
        auto input = [=] (int i) { return i == injectAt ? injected : (i % period == 0 ? 0.5f : 0.0f); };
        return RenderedSignal::render (*instance.delayEngine, length, input, input);
    };

    for (int model = 0; model <= 4; ++model)
    {
        for (bool loFi : { false, true })
        {
            const auto reference = render (model, loFi, 0.0f);
            ASSERT_GT (RenderedSignal::peak (reference.left, injectAt, length), 0.01f) << model;
            for (float bad : { INFINITY, -INFINITY, std::numeric_limits<float>::quiet_NaN() })
            {
                const auto signal = render (model, loFi, bad);
                for (int i = injectAt + 1; i < length; ++i)
                {
                    ASSERT_EQ (signal.left[static_cast<size_t> (i)], reference.left[static_cast<size_t> (i)])
                        << "model " << model << ", lo-fi " << loFi << ", input " << bad << ", sample " << i;
                    ASSERT_EQ (signal.right[static_cast<size_t> (i)], reference.right[static_cast<size_t> (i)])
                        << "model " << model << ", lo-fi " << loFi << ", input " << bad << ", sample " << i;
                }
            }
        }
    }
}

TEST_F (EngineRobustness, ModelFourClearKeepsTheCutoffScaleOfTheSampleRate)
{
    // Restarting model 4's filters on a clear must not change its sound at high rates: the
    // same input after a clear gives the same output as on a freshly prepared line.
    DelaySampleSettings s;
    s.timeL = s.timeR = 0.001f;
    s.cutL = s.cutR = 0.9f;
    s.feedbackL = s.feedbackR = 0.6f;
    QelVesk1 fresh, cleared;
    fresh.setSampleRate (96000.0f);
    cleared.setSampleRate (96000.0f);
    for (int i = 0; i < 500; ++i)
    {
        float l = noiseSample (i), r = l;
        cleared.process (l, r, s);
    }
    cleared.clear();
    for (int i = 0; i < 500; ++i)
    {
        float a = noiseSample (i), b = a, c = a, d = a;
        fresh.process (a, b, s);
        cleared.process (c, d, s);
        ASSERT_NEAR (a, c, 1e-3f) << i; // lo-fi dither states differ; the filters must not
    }
}

TEST_F (EngineRobustness, ExtremeFiniteInputNeverGivesNonFiniteOutputInAnyModel)
{
    set (params.dryWet, 1.0f);
    set (params.volume, 1.0f);
    set (params.feedbackL, 1.0f);
    set (params.drive, 1.0f);
    set (params.filterResonance, 1.0f);
    set (params.timeL, 0.0f);
    for (int model = 0; model <= 4; ++model)
    {
        set (params.veskMode, static_cast<float> (model));
        const float levels[] = { 1e4f, 1e19f, 1e30f, std::numeric_limits<float>::max() };
        for (auto level : levels)
        {
            auto loud = [level] (int i) { return noiseSample (i) > 0.0f ? level : -level; };
            const auto signal = RenderedSignal::render (engine, 2000, loud, loud);
            EXPECT_TRUE (signal.allFinite()) << "model " << model << " level " << level;
            const auto after = RenderedSignal::render (engine, 2000, noiseSample, noiseSample);
            EXPECT_TRUE (after.allFinite()) << "model " << model << " level " << level;
            EXPECT_TRUE (std::isfinite (engine.outputLevelL.load()));
        }
    }
}

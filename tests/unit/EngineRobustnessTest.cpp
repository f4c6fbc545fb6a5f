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
    // Non-finite values forced into the loops stand for a runaway; after the clear the model
    // must sound again with finite output. Model 4 needs its filters restarted for that.
    for (int model = 0; model <= 4; ++model)
    {
        for (bool optionFx : { false, true })
        {
            DelaySampleSettings s;
            s.timeL = s.timeR = 0.01f;
            s.cutL = s.cutR = 0.8f;
            s.resonance = 0.5f;
            s.feedbackL = s.feedbackR = 0.5f;
            s.drive = 1.0f;
            s.optionFx = optionFx;

            auto run = [&] (auto& delay, float input, int n)
            {
                bool finite = true;
                for (int i = 0; i < n; ++i)
                {
                    float l = input * noiseSample (i), r = input * noiseSample (i + 7);
                    if constexpr (std::is_same_v<std::decay_t<decltype (delay)>, QelVesk1>)
                        delay.process (l, r, s);
                    else
                        delay.process (l, r, s, model);
                    finite = finite && std::isfinite (l) && std::isfinite (r);
                }
                return finite;
            };

            if (model == 4)
            {
                QelVesk1 delay;
                delay.setSampleRate (44100.0f);
                run (delay, std::numeric_limits<float>::quiet_NaN(), 50);
                delay.clear();
                EXPECT_TRUE (run (delay, 1.0f, 2000)) << "model 4, fx " << optionFx;
            }
            else
            {
                DelayFx delay (44100.0f);
                run (delay, std::numeric_limits<float>::quiet_NaN(), 50);
                delay.clearBufferAndInitValues();
                EXPECT_TRUE (run (delay, 1.0f, 2000)) << "model " << model << ", fx " << optionFx;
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

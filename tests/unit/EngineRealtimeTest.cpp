#include "support/AllocationCounter.h"
#include "support/EngineFixture.h"

using EngineRealtime = EngineFixture;

TEST_F (EngineRealtime, ProcessingParameterChangesAndTextRefreshesAllocateNothing)
{
    // What the audio thread does: the per-block tempo and LFO text refresh, automation through
    // the listener, every model and switch, and the clears.
    const juce::String* automated[] = { &params.timeL, &params.timeR, &params.timeRate, &params.lfosync,
                                        &params.timeSync, &params.timeLink, &params.feedbackLink, &params.duckingamount,
                                        &params.timeWidth, &params.optionFx, &params.optionPingPong, &params.veskMode };
    set (params.loFiBitDepth, 0.5f);
    set (params.loFiSampleRate, 0.5f);
    set (params.sidechainenabled, 1.0f);

    float l = 0.0f, r = 0.0f;
    const float scL = 0.5f, scR = -0.5f;
    std::size_t allocations = 0;
    {
        ScopedAllocationCounter counter;
        for (int block = 0; block < 40; ++block)
        {
            engine.bpm = 100.0f + static_cast<float> (block);
            engine.setLfoRateHz (engine.lfoRateSetting);
            const auto& id = *automated[static_cast<size_t> (block) % std::size (automated)];
            engine.parameterChanged (id, id == params.veskMode ? static_cast<float> (block % 5)
                                                               : static_cast<float> (block % 3) * 0.5f);
            if (block % 10 == 9)
                engine.clearDelayLines();
            for (int i = 0; i < 256; ++i)
            {
                l = static_cast<float> ((i * 37) % 100) * 0.01f - 0.5f;
                r = -l;
                engine.process (&l, &r, &scL, &scR);
            }
        }
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_TRUE (std::isfinite (l));
}

TEST_F (EngineRealtime, TheCounterSeesAnAllocation)
{
    std::size_t allocations = 0;
    {
        ScopedAllocationCounter counter;
        auto p = std::make_unique<std::vector<float>> (100);
        allocations = counter.count();
    }
    EXPECT_GE (allocations, 2u);
}

#include "support/AllocationCounter.h"
#include "support/EngineFixture.h"

#include <cstdlib>
#include <functional>
#include <memory>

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

namespace
{
    // Hands a pointer to the optimiser as if it escaped, so that an allocation followed by its
    // release cannot be removed as unused.
    void keep (void* p) { asm volatile ("" : : "g"(p) : "memory"); }

    struct AllocationCase
    {
        const char* description;
        std::function<void()> allocateAndRelease;
    };
}

TEST_F (EngineRealtime, TheCounterSeesEveryKindOfHeapAllocation)
{
    // The framework's containers allocate through the C functions, not through operator new.
    const AllocationCase cases[] = {
        { "operator new", [] { auto p = std::make_unique<float[]> (64); keep (p.get()); } },
        { "malloc", [] { auto* p = std::malloc (64); keep (p); std::free (p); } },
        { "calloc", [] { auto* p = std::calloc (16, 4); keep (p); std::free (p); } },
        { "realloc", [] { auto* p = std::realloc (nullptr, 64); keep (p); std::free (p); } },
        { "aligned_alloc", [] { auto* p = std::aligned_alloc (64, 128); keep (p); std::free (p); } },
        { "posix_memalign", [] { void* p = nullptr; if (posix_memalign (&p, 64, 128) == 0) { keep (p); std::free (p); } } },
        { "juce::HeapBlock", [] { juce::HeapBlock<float> block (256); keep (block.get()); } },
        { "juce::Array", [] { juce::Array<float> array; array.add (1.0f); keep (array.data()); } },
        { "juce::MemoryBlock", [] { juce::MemoryBlock memory (100); keep (memory.getData()); } },
    };
    for (const auto& c : cases)
    {
        std::size_t allocations = 0;
        {
            ScopedAllocationCounter counter;
            c.allocateAndRelease();
            allocations = counter.count();
        }
        EXPECT_GE (allocations, 1u) << c.description;
    }
}

namespace
{
    struct TempoPlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo position;
            position.setBpm (133.0);
            position.setPpqPosition (5.25);
            position.setIsPlaying (true);
            return position;
        }
    };
}

TEST_F (EngineRealtime, ProcessBlockAllocatesNothingIncludingTheFirstBlockAfterAPreparedRateChange)
{
    // The order a host follows: the new rate and prepareToPlay while processing is stopped, then
    // blocks. Nothing the new rate needs may be left for the audio thread to build.
    TempoPlayHead playHead;
    processor.setPlayHead (&playHead);
    set (params.lfosync, 1.0f);
    set (params.duckingamount, 0.4f);
    set (params.loFiBitDepth, 0.5f);
    set (params.feedbackL, 0.6f);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    auto processOneBlock = [&] (int block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, static_cast<float> (((i + block) * 37) % 100) * 0.01f - 0.5f);
        processor.processBlock (buffer, midi);
    };

    processor.setRateAndBufferSizeDetails (44100.0, 256);
    processor.prepareToPlay (44100.0, 256);
    processOneBlock (0); // whatever the framework sets up on a first call is not counted

    for (double rate : { 48000.0, 96000.0, 44100.0, 22050.0, 192000.0 })
    {
        processor.setRateAndBufferSizeDetails (rate, 256);
        processor.prepareToPlay (rate, 256);

        std::size_t allocations = 0;
        {
            ScopedAllocationCounter counter;
            for (int block = 0; block < 4; ++block)
                processOneBlock (block);
            allocations = counter.count();
        }
        EXPECT_EQ (allocations, 0u) << rate;
        EXPECT_EQ (engine.sampleRate, static_cast<float> (rate)) << rate;
        EXPECT_EQ (engine.delayFx->getBufferLength(), static_cast<int> (2.0 * rate)) << rate;
    }
    processor.setPlayHead (nullptr);
}

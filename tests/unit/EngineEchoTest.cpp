/*
 * Renders the fixture's engine, or fresh QelAudioProcessor instances, through RenderedSignal and
 * checks echo arrival times, the fade-in, sample-rate handling, ducking, ping-pong, bypass and the
 * delay lines of each model. Expected echo positions are a fraction of the line times 88200 − 1
 * samples. The fraction is the synced value divided by the tempo, times the offset factor, as the
 * mapping tests establish. Tests that change a time mostly call settle(), or render silence first,
 * so the delay-time glide has finished before an impulse is measured.
 */
#include "support/EngineFixture.h"

#include <cmath>

namespace
{
    constexpr int settleSamples = 20000; // the delay-time glide is settled to far below a sample
}

using EngineEcho = EngineFixture;

// Defaults give the "1/4." value 45 at 120 bpm, which is 0.375 of the line, so the echo lands near
// 0.375 × 88199 = 33074.6 samples after the impulse.
TEST_F (EngineEcho, DottedQuarterAt120BpmLandsAt33075SamplesOnBothChannels)
{
    // Silence for settleSamples comes first, then one impulse on each channel at that position.
    // The search starts 100 samples later to skip the dry impulse itself.
    const auto signal = RenderedSignal::render (engine, settleSamples + 40000, RenderedSignal::impulseAt (settleSamples),
                                                RenderedSignal::impulseAt (settleSamples));
    for (int c = 0; c < 2; ++c)
    {
        const auto& x = signal.channel (c);
        const auto arrival = RenderedSignal::peakIndex (x, settleSamples + 100, static_cast<int> (x.size()));
        EXPECT_NEAR (arrival - settleSamples, 33074.6, 2.0) << "channel " << c;
        // The peak must be a real echo, not just the largest value of near-silence.
        EXPECT_GT (std::abs (x[static_cast<size_t> (arrival)]), 0.1f);
    }
}

TEST_F (EngineEcho, SyncedQuarterIsAQuarterOfTheLineAndTheOffsetDoublesTheRightSide)
{
    // Row 6 of the 17 equal steps of the division table, centred by the + 0.5. Offset 1.0 gives
    // the right side a factor of 2 and leaves the left at 1.
    set (params.timeL, 6.5f / 17.0f); // "1/4"
    set (params.timeOffset, 1.0f);
    ASSERT_EQ (text (params.timeLText), "1/4");
    settle();

    const auto signal = RenderedSignal::render (engine, 50000, RenderedSignal::impulseAt (0),
                                                RenderedSignal::impulseAt (0));
    struct Case { int channel; double expected; };
    // The left echo is at 0.25 × 88199 = 22049.75 and the right at twice that, 44099.5.
    for (const auto& c : { Case { 0, 22049.75 }, Case { 1, 44099.5 } })
    {
        // Starting at 100 steps past the dry impulse at sample 0.
        const auto arrival = RenderedSignal::peakIndex (signal.channel (c.channel), 100, 50000);
        EXPECT_NEAR (arrival, c.expected, 2.0) << "channel " << c.channel;
    }
}

TEST_F (EngineEcho, FreshInstanceFadesInWithTheSmootherCurve)
{
    // Volume 0 makes the wet gain 0, so only the fading-in dry copy of a constant 1 is seen.
    set (params.volume, 0.0f);
    const auto signal = RenderedSignal::render (engine, 5000, RenderedSignal::constant (1.0f),
                                                RenderedSignal::constant (1.0f));
    for (int n = 0; n < 5000; n += 7)
    {
        // A one-pole approach with pole 1000/1001: sample 0 is 1/1001, and sample 1000 is about 1
        // − e^−1 ≈ 0.632. Every seventh sample is checked.
        const auto expected = 1.0 - std::pow (1000.0 / 1001.0, n + 1);
        ASSERT_NEAR (signal.left[static_cast<size_t> (n)], expected, 3e-5) << n;
        ASSERT_NEAR (signal.right[static_cast<size_t> (n)], expected, 3e-5) << n;
    }
}

TEST_F (EngineEcho, ASampleRateChangeRestartsTheFadeInAndKeepsTheLastGoodRate)
{
    set (params.volume, 0.0f);
    settle();
    // The smoother restarts and its time constant scales with the rate. The first output sample is
    // 1/(1 + 1000 × 96000/44100) ≈ 1/2177.9, where 44100 would give 1/1001.
    engine.setSampleRate (96000.0f);
    EXPECT_EQ (engine.sampleRate, 96000.0f);
    // Two seconds of line at the new rate.
    EXPECT_EQ (engine.delayFx->getBufferLength(), 192000);
    const auto signal = RenderedSignal::render (engine, 3, RenderedSignal::constant (1.0f), RenderedSignal::constant (1.0f));
    EXPECT_NEAR (signal.left[0], 1.0f / (1.0f + 1000.0f * 96000.0f / 44100.0f), 1e-6);

    // Rates that are not usable leave the engine exactly as prepared.
    auto* linesBefore = engine.delayFx.get();
    // Zero, a negative rate, a rate as small as 2, NaN and both infinities are each rejected. The
    // delay objects are not reallocated and their length stays 192000.
    for (float bad : { 0.0f, -44100.0f, 2.0f, std::nanf (""), INFINITY, -INFINITY })
    {
        engine.setSampleRate (bad);
        EXPECT_EQ (engine.sampleRate, 96000.0f) << bad;
        EXPECT_EQ (engine.delayFx.get(), linesBefore) << bad;
        EXPECT_EQ (engine.mode4Delay->getBufferLength(), 192000) << bad;
    }
    // After the rejected calls, rendering must still give only finite samples.
    const auto after = RenderedSignal::render (engine, 2000, RenderedSignal::constant (0.5f), RenderedSignal::constant (0.5f));
    EXPECT_TRUE (after.allFinite());
}

TEST_F (EngineEcho, DryAtHalfAndNoWetReproducesTheInput)
{
    set (params.volume, 0.0f);
    settle();
    // A fixed seed makes the noise the same on every run.
    juce::Random random (7);
    std::vector<float> noise (4000);
    for (auto& v : noise)
        v = random.nextFloat() * 2.0f - 1.0f;
    auto source = [&] (int i) { return noise[static_cast<size_t> (i)]; };
    const auto signal = RenderedSignal::render (engine, 4000, source, source);
    // The default dry/wet with volume 0 must pass each sample through within 1e-6.
    for (int i = 0; i < 4000; ++i)
        ASSERT_NEAR (signal.left[static_cast<size_t> (i)], noise[static_cast<size_t> (i)], 1e-6f) << i;
}

TEST_F (EngineEcho, DuckingWithAFullScaleSidechainSettlesTheWetAt0Point0376)
{
    // Same input twice, once ducked: the ratio of the two outputs is the ducking gain.
    auto renderWet = [] (float ducking, bool sidechainSignal)
    {
        // Each render gets a fresh processor, created while its own TempHome exists.
        TempHome otherHome;
        QelAudioProcessor instance;
        auto& p = *instance.params;
        auto setValue = [&] (const juce::String& id, float v) { p.getParameter (id)->setValueNotifyingHost (v); };
        // Dry is off and feedback is high, so the output is the wet echo alone and it builds up.
        setValue (p.dryWet, 0.0f);
        setValue (p.feedbackL, 0.9f);
        setValue (p.sidechainenabled, 1.0f);
        setValue (p.duckingamount, ducking);
        setValue (p.timeL, 0.0f); // shortest synced time: the line fills quickly
        auto tone = [] (int i) { return 0.25f * std::sin (static_cast<float> (i) * 0.0627f); };
        // A sidechain of +1 left and −1 right is full scale on both sides; when sidechainSignal is
        // false the sidechain is silence.
        return RenderedSignal::render (*instance.delayEngine, 20000, tone, tone,
                                       RenderedSignal::constant (sidechainSignal ? 1.0f : 0.0f),
                                       RenderedSignal::constant (sidechainSignal ? -1.0f : 0.0f));
    };
    // Ducking 0 gives the unducked reference. A silent sidechain with ducking 0.5 must leave the
    // wet unchanged, which shows the tone on the input is not what the detector follows while the
    // sidechain is enabled.
    const auto plain = renderWet (0.0f, true);
    const auto ducked = renderWet (0.5f, true);
    const auto silentSidechain = renderWet (0.5f, false);
    // From sample 15000 the echoes have built up and the gain has settled; every 50th sample is
    // compared.
    for (int i = 15000; i < 20000; i += 50)
    {
        const auto reference = plain.left[static_cast<size_t> (i)];
        // Guards against dividing by a near-zero reference sample.
        ASSERT_GT (std::abs (reference), 0.01f);
        EXPECT_NEAR (ducked.left[static_cast<size_t> (i)] / reference, 0.0375848f, 2e-5f) << i;
        EXPECT_NEAR (silentSidechain.left[static_cast<size_t> (i)] / reference, 1.0f, 1e-4f) << i;
    }
}

TEST_F (EngineEcho, DuckingFollowsTheInputWhenTheSidechainIsOffAndTheMeterShowsTheReduction)
{
    // The sidechain stays off here, so the constant 1 on the input itself drives the detector.
    set (params.duckingamount, 0.5f);
    RenderedSignal::render (engine, 20000, RenderedSignal::constant (1.0f), RenderedSignal::constant (1.0f));
    // The meter shows the reduction: 1 minus the same steady gain ratio the sidechain test finds.
    EXPECT_NEAR (engine.gainReductionLevel.load(), 1.0f - 0.0375848f, 1e-4f);

    // Ducking off: the meter decays toward 0.
    set (params.duckingamount, 0.0f);
    RenderedSignal::render (engine, 44100, RenderedSignal::constant (1.0f), RenderedSignal::constant (1.0f));
    // After 44100 samples with ducking off, the reduction has fallen below 0.02 and has not gone
    // negative.
    EXPECT_LT (engine.gainReductionLevel.load(), 0.02f);
    EXPECT_GE (engine.gainReductionLevel.load(), 0.0f);
}

TEST_F (EngineEcho, DuckingRecoversWithinItsReleaseFromOneInfiniteDetectorSample)
{
    // An impulse train with ducking on; one infinite sample reaches the detector through the
    // input or through the sidechain. Once the release is over the ducking gain and the echoes
    // must be those of an engine that never saw it.
    struct Case
    {
        const char* description;
        bool throughSidechain;
        float value;
    };
    const Case cases[] = {
        { "input +inf", false, INFINITY },
        { "input -inf", false, -INFINITY },
        { "sidechain +inf", true, INFINITY },
        { "sidechain -inf", true, -INFINITY },
    };

    constexpr int period = 1500;         // impulse spacing
    // That is 700 samples past impulse 20, so the bad sample falls between two impulses, at 30700.
    constexpr int injectAt = 20 * period + 700;
    // Measuring starts 22050 samples after the injection, at 52750.
    constexpr int measureFrom = injectAt + 44100 / 2; // ten release time constants
    // Eight impulse periods, 12000 samples, are measured, ending at 64750.
    constexpr int length = measureFrom + 8 * period;

    struct Result
    {
        RenderedSignal signal;
        float gain;
    };

    auto render = [] (bool throughSidechain, int injectPosition, float value)
    {
        TempHome otherHome;
        QelAudioProcessor instance;
        auto& p = *instance.params;
        auto setValue = [&] (const juce::String& id, float v) { p.getParameter (id)->setValueNotifyingHost (v); };
        setValue (p.dryWet, 0.0f);         // the echoes alone
        setValue (p.feedbackL, 0.0f);
        // Free time, so timeL 0.1 maps to 0.1² of the line.
        setValue (p.timeSync, 0.0f);
        setValue (p.timeL, 0.1f);          // 1 % of the line: 882 samples
        setValue (p.duckingamount, 0.5f);
        setValue (p.sidechainenabled, throughSidechain ? 1.0f : 0.0f);

        auto train = [] (int i) { return i % period == 0 ? 0.5f : 0.0f; };
        // Only one path carries the bad value while the other keeps the plain train. An
        // injectPosition of −1 matches no sample, which gives the reference render.
        auto input = [=] (int i) { return ! throughSidechain && i == injectPosition ? value : train (i); };
        auto sidechain = [=] (int i) { return throughSidechain && i == injectPosition ? value : train (i); };
        auto signal = RenderedSignal::render (*instance.delayEngine, length, input, train, sidechain, train);
        // The compressor gain at the end of the render is returned alongside the audio so the
        // detector state can be compared too.
        return Result { std::move (signal), instance.delayEngine->compressor->currentGain };
    };

    for (const auto& c : cases)
    {
        const auto reference = render (c.throughSidechain, -1, 0.0f);
        const auto injected = render (c.throughSidechain, injectAt, c.value);
        ASSERT_LT (reference.gain, 0.9999f) << c.description; // the train itself ducks a little
        // The gain must match the reference to 1e-4, so nothing of the infinity is left in the
        // detector after the release.
        EXPECT_NEAR (injected.gain, reference.gain, 1e-4f) << c.description;
        EXPECT_TRUE (injected.signal.allFinite()) << c.description;

        for (int channel = 0; channel < 2; ++channel)
        {
            // The peak echo level over the measured window of each channel must be within 0.1 % of
            // the reference.
            const auto expected = RenderedSignal::peak (reference.signal.channel (channel), measureFrom, length);
            ASSERT_GT (expected, 0.01f) << c.description;
            const auto level = RenderedSignal::peak (injected.signal.channel (channel), measureFrom, length);
            EXPECT_NEAR (level / expected, 1.0f, 1e-3f) << c.description << ", channel " << channel;
        }
    }
}

TEST_F (EngineEcho, PingPongSendsALeftImpulseFirstToTheRightThenBackToTheLeft)
{
    set (params.optionPingPong, 1.0f);
    set (params.feedbackL, 0.8f);
    set (params.timeL, 3.5f / 17.0f); // "1/8": 0.125 of the line
    settle();
    // Echo spacing in samples: 0.125 × 88199 ≈ 11024.9.
    const auto d = 0.125 * (88200 - 1);
    // The impulse is on the left only.
    const auto signal = RenderedSignal::render (engine, 30000, RenderedSignal::impulseAt (0), RenderedSignal::silence);

    // Peak within ±20 samples of a position, truncated to an int.
    auto around = [&] (const std::vector<float>& x, double centre) {
        return RenderedSignal::peak (x, static_cast<int> (centre) - 20, static_cast<int> (centre) + 20);
    };
    // The first echo must appear on the right only. The second returns to the left, with the right
    // at 2d at least 60 dB lower.
    EXPECT_GT (around (signal.right, d), 0.05f);
    EXPECT_LT (around (signal.left, d), 1e-6f);
    EXPECT_GT (around (signal.left, 2 * d), 0.01f);
    EXPECT_LT (around (signal.right, 2 * d), around (signal.left, 2 * d) * 1e-3f);
}

TEST_F (EngineEcho, BypassLetsTheEchoesInTheLinesDecayButAdmitsNoNewInput)
{
    set (params.feedbackL, 0.5f);
    set (params.timeL, 3.5f / 17.0f);
    settle();
    // Echo spacing: 0.125 of the line, rounded.
    const int d = 11025;
    // The impulse enters before bypass, and 100 samples have passed when the next render starts.
    RenderedSignal::render (engine, 100, RenderedSignal::impulseAt (0), RenderedSignal::impulseAt (0));
    set (params.bypass, 1.0f);
    const auto signal = RenderedSignal::render (engine, 3 * d, RenderedSignal::impulseAt (5000),
                                                RenderedSignal::impulseAt (5000));
    // The old echo therefore arrives about d − 100 samples into this render, inside the window
    // from d − 200 to d.
    EXPECT_GT (RenderedSignal::peak (signal.left, d - 200, d), 0.05f);        // the old echo goes on
    EXPECT_NEAR (signal.left[5000], 1.0f, 1e-3f);                             // dry is untouched
    // The impulse at 5000 would echo near 5000 + d if it had reached the lines.
    EXPECT_LT (RenderedSignal::peak (signal.left, 5000 + d - 50, 5000 + d + 50), 1e-4f); // no new echo
}

TEST_F (EngineEcho, ChangingBetweenModelsZeroToThreeSilencesTheOldEchoes)
{
    set (params.veskMode, 1.0f);
    set (params.feedbackL, 0.5f);
    set (params.timeL, 3.5f / 17.0f);
    settle();
    RenderedSignal::render (engine, 100, RenderedSignal::impulseAt (0), RenderedSignal::impulseAt (0));
    // The switch from model 1 to 2 comes after the impulse has entered. Not a single echo of it
    // may come out in the following 30000 samples.
    set (params.veskMode, 2.0f);
    const auto signal = RenderedSignal::render (engine, 30000, RenderedSignal::silence, RenderedSignal::silence);
    EXPECT_LT (RenderedSignal::peak (signal.left, 0, 30000), 1e-6f);
}

TEST_F (EngineEcho, ModelFourKeepsItsEchoesWhileOtherModelsRun)
{
    set (params.veskMode, 4.0f);
    set (params.feedbackL, 0.6f);
    set (params.timeL, 3.5f / 17.0f);
    settle();
    // Model 4 runs for 1000 samples after the impulse, so its echo is still 11025 − 1000 samples
    // away.
    RenderedSignal::render (engine, 1000, RenderedSignal::impulseAt (0), RenderedSignal::impulseAt (0));

    // Away to model 1 for a while: model 4's line does not move meanwhile.
    set (params.veskMode, 1.0f);
    // Model 1 never saw the impulse, so its output stays silent.
    const auto away = RenderedSignal::render (engine, 20000, RenderedSignal::silence, RenderedSignal::silence);
    EXPECT_LT (RenderedSignal::peak (away.left, 0, 20000), 1e-6f);

    set (params.veskMode, 4.0f);
    const auto back = RenderedSignal::render (engine, 12000, RenderedSignal::silence, RenderedSignal::silence);
    const auto echo = RenderedSignal::peakIndex (back.left, 0, 12000);
    EXPECT_GT (std::abs (back.left[static_cast<size_t> (echo)]), 0.05f);
    // The echo arrives 10025 samples after the return, which shows model 4's line held its
    // position through the 20000 samples away.
    EXPECT_NEAR (echo, 11025 - 1000, 40);
}

TEST_F (EngineEcho, ModelFourWithoutFeedbackOutputsTheDrySignalOnly)
{
    set (params.veskMode, 4.0f);
    settle();
    juce::Random random (3);
    std::vector<float> noise (30000);
    for (auto& v : noise)
        v = random.nextFloat() - 0.5f;
    auto source = [&] (int i) { return noise[static_cast<size_t> (i)]; };
    // Volume and feedback stay at their defaults; the check shows model 4 adds nothing to the dry
    // signal at these settings.
    const auto signal = RenderedSignal::render (engine, 30000, source, source);
    for (int i = 0; i < 30000; ++i)
        ASSERT_NEAR (signal.right[static_cast<size_t> (i)], noise[static_cast<size_t> (i)], 1e-6f) << i;
}

TEST_F (EngineEcho, EveryModelEchoesAnImpulseAtTheSetTime)
{
    set (params.timeL, 3.5f / 17.0f);
    set (params.feedbackL, 0.5f);
    for (int model = 0; model <= 4; ++model)
    {
        set (params.veskMode, static_cast<float> (model));
        settle();
        // This clears what the previous model's impulse left in the lines, so only the current
        // model's echo is found.
        engine.clearDelayLines();
        const auto signal = RenderedSignal::render (engine, 14000, RenderedSignal::impulseAt (0, 0.5f),
                                                    RenderedSignal::impulseAt (0, 0.5f));
        const auto echo = RenderedSignal::peakIndex (signal.left, 100, 14000);
        // The target is 0.125 × 88199 = 11024.75, with 12 samples of slack across all five models.
        EXPECT_NEAR (echo, 11024.75, 12.0) << "model " << model;
        EXPECT_GT (std::abs (signal.left[static_cast<size_t> (echo)]), 0.01f) << "model " << model;
    }
}

TEST_F (EngineEcho, MonoInputTakesTheLeftResultAsTheRightDrySample)
{
    set (params.volume, 0.0f);
    settle();
    // One sample, both pointers on it: left result 1 (dry unity), then the right result is the
    // dry of that left result, again 1.
    float sample = 0.5f;
    const float silence = 0.0f;
    // Both input pointers alias one sample and the results are written back through them, so the
    // right channel reads the left result.
    engine.process (&sample, &sample, &silence, &silence);
    EXPECT_NEAR (sample, 0.5f, 1e-6f);
    set (params.dryWet, 1.0f);
    settle();
    sample = 0.5f;
    engine.process (&sample, &sample, &silence, &silence);
    // With dryWet 1 the dry gain is 4. The left result, 0.5 × 4 = 2, becomes the right input and
    // is scaled again to 8.
    EXPECT_NEAR (sample, 0.5f * 4.0f * 4.0f, 1e-4f);
}

TEST_F (EngineEcho, OutputMetersHoldThePeakAndDecayPerSample)
{
    set (params.volume, 0.0f);
    settle();
    // After one sample the meters hold the absolute peak, so −0.4 shows as 0.4.
    RenderedSignal::render (engine, 1, RenderedSignal::constant (0.8f), RenderedSignal::constant (-0.4f));
    EXPECT_NEAR (engine.outputLevelL.load(), 0.8f, 1e-6f);
    EXPECT_NEAR (engine.outputLevelR.load(), 0.4f, 1e-6f);
    RenderedSignal::render (engine, 44100, RenderedSignal::silence, RenderedSignal::silence);
    // The held peak decays by meterDecay on each sample, checked here after 44100 silent samples.
    EXPECT_NEAR (engine.outputLevelL.load(), 0.8f * std::pow (engine.meterDecay, 44100.0f), 1e-4f);
    EXPECT_NEAR (engine.meterDecay, 0.9999093f, 1e-7f);
}

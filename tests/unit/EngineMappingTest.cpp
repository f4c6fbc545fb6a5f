/*
 * Drives the engine's parameter handling through the fixture's set(), direct parameterChanged
 * calls and setLfoRateHz, then checks the mapped fields and display texts. These cover the synced
 * division table, free times as squared values, the time and feedback links, LFO rates, switch
 * thresholds and the curves of continuous parameters. A local helper turns a division text into
 * sixteenth notes so synced LFO rates can be checked against the tempo. The last suite races a
 * switch on one thread against automation on another in lockstep rounds. After every round the
 * engine must match what the parameters' values imply.
 */
#include "support/EngineFixture.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
    // Length of a division text such as "1/8T", "2/1." or "16/1" in sixteenth notes.
    double sixteenthsOf (const juce::String& division)
    {
        auto body = division;
        double factor = 1.0;
        // A trailing dot or T is removed before the numerator and denominator are read; only one
        // suffix is handled.
        if (body.endsWithChar ('.'))
        {
            factor = 1.5;
            body = body.dropLastCharacters (1);
        }
        else if (body.endsWithChar ('T'))
        {
            factor = 2.0 / 3.0;
            body = body.dropLastCharacters (1);
        }
        // For example, "1/8T" has body "1/8", which is 0.125 whole notes, times 16 is 2, times 2/3
        // is 1.333. "2/1." gives 2 × 16 × 1.5 = 48.
        const auto wholeNotes = body.upToFirstOccurrenceOf ("/", false, false).getDoubleValue()
                              / body.fromFirstOccurrenceOf ("/", false, false).getDoubleValue();
        return 16.0 * wholeNotes * factor;
    }
}

using EngineMapping = EngineFixture;

TEST_F (EngineMapping, DefaultsGiveDottedQuarterTimesAndAQuarterOfTheFreeLfoRate)
{
    EXPECT_EQ (text (params.timeLText), "1/4.");
    EXPECT_EQ (text (params.timeRText), "1/4.");
    // 45 is the "1/4." table value: 0.375 whole notes times 120.
    EXPECT_EQ (engine.delayTimeL.load(), 45.0f);
    EXPECT_EQ (engine.delayTimeR.load(), 45.0f);
    // The stored rate is four times the Hz the text shows, as the LFO test cases below also show.
    EXPECT_EQ (engine.lfoRateHz.load(), 5.0f);
    EXPECT_EQ (text (params.lfoRateText), "1.25Hz");
    // The last change recorded while the fixture was built up is "tab".
    EXPECT_EQ (text (engine.lastChangedParamId), "tab");
    EXPECT_TRUE (engine.timeSyncOn);
    EXPECT_TRUE (engine.timeLinkOn);
    EXPECT_TRUE (engine.feedbackLinkOn);
    EXPECT_EQ (engine.mode.load(), 0);
}

TEST_F (EngineMapping, SyncedDelayTimesFollowTheDivisionTableIncludingItsShorterLastRow)
{
    // Row by row: the division, its value (whole notes times 120; the triplets are the floats
    // just below the whole numbers) and the echo time in seconds that value gives at 120 bpm.
    struct Row
    {
        const char* text;
        float value;
        double secondsAt120;
    };
    const Row rows[] = {
        { "1/16", 7.5f, 0.125 },        { "1/8T", 9.999999f, 0.1666667 },  { "1/16.", 11.25f, 0.1875 },
        { "1/8", 15.0f, 0.25 },         { "1/4T", 19.999998f, 0.3333333 }, { "1/8.", 22.5f, 0.375 },
        { "1/4", 30.0f, 0.5 },          { "1/2T", 39.999996f, 0.6666667 }, { "1/4.", 45.0f, 0.75 },
        { "1/2", 60.0f, 1.0 },          { "1/1T", 79.99999f, 1.3333333 },  { "1/2.", 90.0f, 1.5 },
        { "1/1", 120.0f, 2.0 },         { "2/1T", 159.99998f, 2.6666667 }, { "1/1.", 180.0f, 3.0 },
        { "2/1", 240.0f, 4.0 },         { "2/1.", 360.0f, 6.0 },           { "4/1T", 319.99997f, 5.3333333 },
    };

    set (params.timeLink, 0.0f);
    for (int i = 0; i <= 17; ++i)
    {
        const auto& row = rows[i];
        // (i + 0.5)/17 hits the middle of row i of 17 equal steps. The eighteenth row, "4/1T", is
        // reached only at exactly 1.0, as the cases below show with 0.99 still giving "2/1.".
        const auto v = i == 17 ? 1.0f : (static_cast<float> (i) + 0.5f) / 17.0f;
        set (params.timeL, v);
        EXPECT_EQ (text (params.timeLText), row.text) << i;
        EXPECT_EQ (engine.delayTimeL.load(), row.value) << i;
        // The engine divides the value by the tempo: the fraction of the two-second line.
        const auto seconds = 2.0 * static_cast<double> (engine.delayTimeL.load() / 120.0f);
        EXPECT_NEAR (seconds, row.secondsAt120, 1e-6) << i;
    }

    struct Case { float v; const char* text; float value; };
    const Case cases[] = { { 0.0f, "1/16", 7.5f }, { 0.99f, "2/1.", 360.0f }, { 1.0f, "4/1T", 319.99997f },
                           { 6.5f / 17.0f, "1/4", 30.0f } };
    for (const auto& c : cases)
    {
        set (params.timeL, c.v);
        EXPECT_EQ (text (params.timeLText), c.text);
        EXPECT_EQ (engine.delayTimeL.load(), c.value);
    }
    // A value above 1 gives an empty text and sets the pointed-to value to 0.
    float outside = 1.1f;
    EXPECT_EQ (engine.getDelaySyncTimeAndText (&outside), "");
    EXPECT_EQ (outside, 0.0f);
}

TEST_F (EngineMapping, FreeDelayTimesAreTheSquareOfTheValueShownInSeconds)
{
    set (params.timeSync, 0.0f);
    set (params.timeLink, 0.0f);
    struct Case { float v; float fraction; const char* text; };
    // In free mode the fraction is v², and the text shows 2 × fraction seconds. For example, 0.1
    // gives 0.01, shown as "0.0200s".
    const Case cases[] = { { 0.5f, 0.25f, "0.5000s" }, { 1.0f, 1.0f, "2.0000s" }, { 0.0f, 0.0f, "0.0000s" },
                           { 0.1f, 0.1f * 0.1f, "0.0200s" } };
    for (const auto& c : cases)
    {
        set (params.timeR, c.v);
        EXPECT_EQ (engine.delayTimeR.load(), c.fraction);
        EXPECT_EQ (text (params.timeRText), c.text);
    }
}

TEST_F (EngineMapping, LinkedTimesTakeBothSidesFromTheLeftTime)
{
    set (params.timeL, 3.5f / 17.0f);
    // 12.5/17 is row 12, "1/1", but while linked the right side shows and plays the left's "1/8"
    // value, 15.
    set (params.timeR, 12.5f / 17.0f);
    EXPECT_EQ (text (params.timeRText), "1/8");
    EXPECT_EQ (engine.delayTimeR.load(), 15.0f);

    // Unlinking brings back the right side's own division.
    set (params.timeLink, 0.0f);
    EXPECT_EQ (text (params.timeRText), "1/1");
    EXPECT_EQ (text (params.timeLText), "1/8");
}

TEST_F (EngineMapping, LfoRateTextAndRateFollowSyncSettingAndTempo)
{
    struct Case { bool sync; float tempo; float v; const char* text; float hz; };
    // Free rates: v 0.5 stores 5 Hz and shows "1.25Hz". Synced at 120 bpm there are 8 sixteenths
    // per second, so "1/16T" (2/3 of a sixteenth) is 12 Hz and "16/1" (256 sixteenths) is 0.03125
    // Hz. At 90 bpm, with 6 per second, "1/4" is 1.5 Hz.
    const Case cases[] = {
        { false, 120.0f, 1.0f, "10.00Hz", 40.0f },  { false, 120.0f, 0.5f, "1.25Hz", 5.0f },
        { false, 120.0f, 0.0f, "0.00Hz", 0.0f },    { true, 120.0f, 1.0f, "1/16T", 12.0f },
        { true, 120.0f, 0.0f, "16/1", 0.03125f },   { true, 120.0f, 0.5f, "2/1T", 0.375f },
        { true, 60.0f, 1.0f, "1/16T", 6.0f },       { true, 90.0f, 23.0f / 31.0f, "1/4", 1.5f },
    };
    for (const auto& c : cases)
    {
        set (params.lfosync, c.sync ? 1.0f : 0.0f);
        // The tempo is written straight into bpm, so the rate has to be recomputed by hand.
        engine.bpm = c.tempo;
        set (params.timeRate, c.v);
        engine.setLfoRateHz (engine.lfoRateSetting); // the processor's per-block refresh
        EXPECT_EQ (text (params.lfoRateText), c.text) << c.v;
        EXPECT_FLOAT_EQ (engine.lfoRateHz.load(), c.hz) << c.v;
    }
}

TEST_F (EngineMapping, EverySyncedLfoRateIsTheExactRateOfItsDivision)
{
    set (params.lfosync, 1.0f);
    engine.bpm = 120.0f;
    const auto sixteenthsPerSecond = 8.0;
    double previousRate = 0.0;
    // 32 settings from 0 to 1 in steps of 1/31. Each names a division whose exact rate is 8
    // sixteenths per second divided by its length, and the rates must rise strictly with the
    // setting.
    for (int i = 0; i <= 31; ++i)
    {
        engine.setLfoRateHz (static_cast<float> (i) / 31.0f);
        const auto division = text (params.lfoRateText);
        const auto expected = sixteenthsPerSecond / sixteenthsOf (division);
        EXPECT_NEAR (engine.lfoRateHz.load(), expected, expected * 1e-6) << division;
        EXPECT_GT (expected, previousRate) << division;
        previousRate = expected;
    }
}

TEST_F (EngineMapping, SwitchThresholdsDifferByParameter)
{
    struct Case { const juce::String* id; float v; RelaxedAtomic<bool>* field; bool expected; };
    // timeSync, lfosync and sidechainenabled switch on at 0.5. timeLink, feedbackLink, bypass and
    // optionPingPong need more than 0.5. optionFx is still off at 0.5 and on at 0.75.
    const Case cases[] = {
        { &params.timeSync, 0.5f, &engine.timeSyncOn, true },
        { &params.timeSync, 0.49f, &engine.timeSyncOn, false },
        { &params.lfosync, 0.5f, &engine.lfoSyncOn, true },
        { &params.sidechainenabled, 0.5f, &engine.sidechainOn, true },
        { &params.timeLink, 0.5f, &engine.timeLinkOn, false },
        { &params.timeLink, 0.51f, &engine.timeLinkOn, true },
        { &params.feedbackLink, 0.5f, &engine.feedbackLinkOn, false },
        { &params.bypass, 0.5f, &engine.bypassOn, false },
        { &params.optionFx, 0.5f, &engine.optionFxOn, false },
        { &params.optionFx, 0.75f, &engine.optionFxOn, true },
        { &params.optionPingPong, 0.5f, &engine.pingPongOn, false },
    };
    for (const auto& c : cases)
    {
        set (*c.id, c.v);
        EXPECT_EQ (c.field->load(), c.expected) << *c.id << " " << c.v;
    }
}

TEST_F (EngineMapping, ContinuousParametersMapToTheirCurves)
{
    struct Case { const juce::String* id; float v; RelaxedAtomic<float>* field; float expected; };
    // Dry/wet, volume and high-pass follow square curves. Drive maps 0.5 to 1.00001 and 0 to
    // 0.00001. Offset 0.5 leaves both factors at 1. Below 0.5 only the left grows, reaching 1.125
    // at 0.25 and 2 at 0. Above 0.5 the right grows, reaching 2 at 1.
    const Case cases[] = {
        { &params.dryWet, 0.5f, &engine.dryGain, 0.25f },
        { &params.volume, 0.8f, &engine.wetGain, 0.8f * 0.8f },
        { &params.filterHighPass, 0.3f, &engine.highPassValue, 0.3f * 0.3f },
        { &params.timeDepth, 1.0f, &engine.timeModDepth, 0.02f },
        { &params.filterDepth, 0.5f, &engine.cutoffModDepth, 0.25f },
        { &params.drive, 0.5f, &engine.driveGain, 1.00001f },
        { &params.drive, 0.0f, &engine.driveGain, 0.00001f },
        { &params.timeOffset, 0.5f, &engine.offsetFactorL, 1.0f },
        { &params.timeOffset, 0.0f, &engine.offsetFactorL, 2.0f },
        { &params.timeOffset, 1.0f, &engine.offsetFactorR, 2.0f },
        { &params.timeOffset, 0.25f, &engine.offsetFactorL, 1.125f },
        { &params.timeOffset, 0.25f, &engine.offsetFactorR, 1.0f },
        { &params.lfophase, 0.3f, &engine.lfoPhaseOffset, 0.3f },
    };
    for (const auto& c : cases)
    {
        // parameterChanged is called directly with the raw value, without going through the
        // parameter object.
        engine.parameterChanged (*c.id, c.v);
        EXPECT_FLOAT_EQ (c.field->load(), c.expected) << *c.id << " " << c.v;
    }
}

TEST_F (EngineMapping, ModelRoundsHalfUpAndWaveformTruncates)
{
    struct Case { const juce::String* id; float v; RelaxedAtomic<int>* field; int expected; };
    // veskMode rounds half up, so 1.5 gives 2; lfowaveform truncates, so 4.9 gives 4.
    const Case cases[] = {
        { &params.veskMode, 1.49f, &engine.mode, 1 },     { &params.veskMode, 1.5f, &engine.mode, 2 },
        { &params.veskMode, 4.0f, &engine.mode, 4 },      { &params.veskMode, 0.0f, &engine.mode, 0 },
        { &params.lfowaveform, 4.9f, &engine.lfoWaveform, 4 }, { &params.lfowaveform, 5.0f, &engine.lfoWaveform, 5 },
    };
    for (const auto& c : cases)
    {
        set (*c.id, c.v);
        EXPECT_EQ (c.field->load(), c.expected) << *c.id << " " << c.v;
    }
}

TEST_F (EngineMapping, FeedbackLinkCopiesLeftAndUnlinkingRestoresTheRightFeedback)
{
    set (params.feedbackLink, 0.0f);
    set (params.feedbackL, 0.3f);
    set (params.feedbackR, 0.7f);
    EXPECT_FLOAT_EQ (engine.feedbackValueR.load(), 0.7f);

    set (params.feedbackLink, 1.0f);
    EXPECT_FLOAT_EQ (engine.feedbackValueR.load(), 0.3f);
    // While linked, the right parameter moves but the engine keeps the left value.
    set (params.feedbackR, 0.9f);
    EXPECT_FLOAT_EQ (engine.feedbackValueR.load(), 0.3f);
    set (params.feedbackL, 0.4f);
    EXPECT_FLOAT_EQ (engine.feedbackValueR.load(), 0.4f);

    // Unlinking gives the right channel the value of its own parameter again.
    set (params.feedbackLink, 0.0f);
    EXPECT_FLOAT_EQ (engine.feedbackValueR.load(), 0.9f);
    EXPECT_FLOAT_EQ (engine.feedbackValueL.load(), 0.4f);
}

TEST_F (EngineMapping, SessionSavedUnlinkedKeepsDifferentFeedbacks)
{
    // A state that switches the link off after both feedbacks were applied, as a session or
    // preset restore may do in layout order.
    set (params.feedbackL, 0.2f);
    // The link is on by default, so the right side's 0.8 is held back until unlinking.
    set (params.feedbackR, 0.8f);
    EXPECT_FLOAT_EQ (engine.feedbackValueR.load(), 0.2f);
    set (params.feedbackLink, 0.0f);
    EXPECT_FLOAT_EQ (engine.feedbackValueL.load(), 0.2f);
    EXPECT_FLOAT_EQ (engine.feedbackValueR.load(), 0.8f);
}

TEST_F (EngineMapping, LastChangedParameterIsRecordedForEveryIdAndSampleRateChangesNameTimeSync)
{
    for (const auto* id : { &params.optionMidiLearn, &params.tab, &params.drive })
    {
        set (*id, 1.0f);
        EXPECT_EQ (text (engine.lastChangedParamId), *id);
    }
    // An id that no parameter has is still recorded.
    engine.parameterChanged ("noSuchParameter", 0.5f);
    EXPECT_EQ (text (engine.lastChangedParamId), "noSuchParameter");

    // A sample-rate change records "timeSync" as the last change.
    engine.setSampleRate (48000.0f);
    EXPECT_EQ (text (engine.lastChangedParamId), "timeSync");
}

TEST_F (EngineMapping, DuckingAmountSetsTheCompressorThreshold)
{
    // Amount 1 puts the threshold at −60 and amount 0 at 0.
    set (params.duckingamount, 1.0f);
    EXPECT_EQ (engine.compressor->threshold.load(), -60.0f);
    set (params.duckingamount, 0.0f);
    EXPECT_EQ (engine.compressor->threshold.load(), 0.0f);
}

//==============================================================================
// A user clicks SYNC or LINK (or loads a preset) on the message thread while the host automates
// a time or a feedback on the audio thread. Whatever the interleaving, once both changes are
// done the engine must play what the parameters say.
namespace
{
    struct SwitchRace
    {
        const char* name;
        const juce::String Params::*toggled;    // switched by one thread
        const juce::String Params::*automated;  // moved by the other
    };

    // Spins for a few iterations, so that the two threads meet at ever different points of
    // each other's change.
    void spinFor (int iterations)
    {
        // The volatile counter keeps the empty loop from being optimised away.
        for (volatile int i = 0; i < iterations; i = i + 1)
        {
        }
    }

    // Waits for the other thread without sleeping, so both stay on their cores and really meet.
    void waitForRound (const std::atomic<int>& counter, int value)
    {
        // Busy-waits until counter reaches value, yielding once every 256 tries.
        for (int tries = 1; counter.load() < value; ++tries)
            if (tries % 256 == 0)
                std::this_thread::yield();
    }
}

class EngineSwitchThreads : public EngineFixture, public ::testing::WithParamInterface<SwitchRace>
{
protected:
    // The engine's time and feedback settings as the parameters' current values give them.
    bool engineAgreesWithParameters()
    {
        // The same thresholds as the switch test: sync is on at 0.5 or above, and both links only
        // above 0.5.
        const auto sync = params.getValue (params.timeSync) >= 0.5f;
        const auto timeLink = params.getValue (params.timeLink) > 0.5f;
        const auto feedbackLink = params.getValue (params.feedbackLink) > 0.5f;
        const auto left = params.getValue (params.timeL);
        const auto right = timeLink ? left : params.getValue (params.timeR);

        const auto timeOf = [&] (float v)
        {
            if (! sync)
                return v * v;
            // getDelaySyncTimeAndText replaces v with the table value of its division.
            engine.getDelaySyncTimeAndText (&v);
            return v;
        };
        const auto feedbackL = params.getValue (params.feedbackL);
        const auto feedbackR = feedbackLink ? feedbackL : params.getValue (params.feedbackR);

        // Exact float equality: the engine must hold precisely the mapped values.
        return engine.timeSyncOn.load() == sync && engine.timeLinkOn.load() == timeLink
            && engine.feedbackLinkOn.load() == feedbackLink && engine.delayTimeL.load() == timeOf (left)
            && engine.delayTimeR.load() == timeOf (right) && engine.feedbackValueL.load() == feedbackL
            && engine.feedbackValueR.load() == feedbackR;
    }
};

TEST_P (EngineSwitchThreads, EngineFollowsTheSwitchWhateverChangesRaceIt)
{
    const auto& race = GetParam();
    auto* toggled = params.getParameter (params.*race.toggled);
    auto* automated = params.getParameter (params.*race.automated);
    ASSERT_NE (toggled, nullptr);
    ASSERT_NE (automated, nullptr);

    // The two threads go in lockstep: each round one switch click against one automation event,
    // then both wait while the engine is compared with the parameters.
    constexpr int rounds = 50000;
    std::atomic<int> started { 0 }, finished { 0 };
    // The host thread waits for the round to start and spins 0 to 480 iterations. It then sets the
    // automated parameter to one of the 101 values 0.00 to 1.00, stepping the index by 37 modulo
    // 101 each round.
    std::thread host ([&]
    {
        for (int round = 1; round <= rounds; ++round)
        {
            waitForRound (started, round);
            spinFor (round % 61 * 8);
            automated->setValueNotifyingHost (static_cast<float> (round * 37 % 101) / 100.0f);
            // Marks the round as done for the main thread.
            finished.store (round);
        }
    });

    int disagreements = 0;
    for (int round = 1; round <= rounds; ++round)
    {
        // The main thread releases the host, spins 0 to 420 iterations on a slower pattern and
        // toggles the switch, on in even rounds and off in odd ones. It then waits for the host
        // before comparing.
        started.store (round);
        spinFor (round / 61 % 8 * 60);
        toggled->setValueNotifyingHost (round % 2 == 0 ? 1.0f : 0.0f);
        waitForRound (finished, round);

        // Both writes of this round are finished here, so any disagreement is a state the engine
        // kept.
        if (! engineAgreesWithParameters())
            ++disagreements;
    }
    host.join();

    EXPECT_EQ (disagreements, 0) << "of " << rounds << " rounds";
    // The final state must agree as well.
    EXPECT_TRUE (engineAgreesWithParameters());
}

// Five pairings, each test named after its race's name.
INSTANTIATE_TEST_SUITE_P (Engine,
                          EngineSwitchThreads,
                          ::testing::Values (SwitchRace { "SyncAgainstTimeL", &Params::timeSync, &Params::timeL },
                                             SwitchRace { "TimeLinkAgainstTimeL", &Params::timeLink, &Params::timeL },
                                             SwitchRace { "TimeLinkAgainstTimeR", &Params::timeLink, &Params::timeR },
                                             SwitchRace { "FeedbackLinkAgainstFeedbackR", &Params::feedbackLink,
                                                          &Params::feedbackR },
                                             SwitchRace { "FeedbackLinkAgainstFeedbackL", &Params::feedbackLink,
                                                          &Params::feedbackL }),
                          [] (const auto& row) { return std::string (row.param.name); });

#include "engine/plugin/PluginProcessor.h"
#include "support/RenderedSignal.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#if JUCE_INTEL
 #include <xmmintrin.h>
#endif

namespace
{
    using Set = juce::AudioChannelSet;

    struct LayoutCase
    {
        const char* description;
        juce::Array<Set> inputs;
        juce::Array<Set> outputs;
        bool accepted;
    };

    juce::AudioProcessor::BusesLayout makeLayout (const LayoutCase& c)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.inputs;
        layout.outputBuses = c.outputs;
        return layout;
    }

    struct FakePlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return position; }
        juce::Optional<PositionInfo> position;
    };

    struct ProcessorTest : ::testing::Test
    {
        TempHome home;
        QelAudioProcessor processor;

        void render (int channels, int samples = 64)
        {
            juce::AudioBuffer<float> buffer (channels, samples);
            buffer.clear();
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
        }
    };
}

TEST_F (ProcessorTest, AcceptsMonoStereoOrDisabledBusesAndRefusesTheRest)
{
    const LayoutCase cases[] = {
        { "stereo in, stereo out", { Set::stereo(), Set::disabled() }, { Set::stereo() }, true },
        { "mono in, stereo out", { Set::mono(), Set::disabled() }, { Set::stereo() }, true },
        { "stereo in with stereo sidechain", { Set::stereo(), Set::stereo() }, { Set::stereo() }, true },
        { "mono sidechain", { Set::stereo(), Set::mono() }, { Set::stereo() }, true },
        { "only input disabled", { Set::disabled() }, { Set::stereo() }, true },
        { "mono out", { Set::stereo() }, { Set::mono() }, true },
        { "5.1 input", { Set::create5point1(), Set::disabled() }, { Set::stereo() }, false },
        { "5.1 output", { Set::stereo() }, { Set::create5point1() }, false },
        { "quadraphonic sidechain", { Set::stereo(), Set::quadraphonic() }, { Set::stereo() }, false },
        { "no input bus", {}, { Set::stereo() }, false },
        { "no output bus", { Set::stereo() }, {}, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (processor.isBusesLayoutSupported (makeLayout (c)), c.accepted) << c.description;
}

TEST_F (ProcessorTest, AnswersTheHostsIdentityProgramAndTailQuestions)
{
    EXPECT_EQ (processor.getName(), "QEL Vesk X");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (std::isinf (processor.getTailLengthSeconds()));
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    for (int i : { 0, 1, 7, -1 })
        EXPECT_EQ (processor.getProgramName (i), "default");

    processor.setProgramNameInternal ("Tape Slap");
    EXPECT_EQ (processor.getProgramNameInternal(), "Tape Slap");
    EXPECT_EQ (processor.getProgramName (0), "default");
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "x");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramNameInternal(), "Tape Slap");
}

TEST_F (ProcessorTest, BusesStartAsStereoInputDisabledSidechainAndStereoOutput)
{
    ASSERT_EQ (processor.getBusCount (true), 2);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabled());
    EXPECT_FALSE (processor.getBus (true, 1)->isEnabled());
    EXPECT_EQ (processor.getBus (true, 1)->getDefaultLayout(), Set::stereo());
    EXPECT_EQ (processor.getProgramNameInternal(), "Default");
}

TEST_F (ProcessorTest, PreparesTheEngineOnlyForFiniteUsableSampleRates)
{
    struct RateCase
    {
        double hostRate;
        float expectedEngineRate;
    };
    const RateCase cases[] = {
        { 48000.0, 48000.0f },
        { std::nan (""), 48000.0f },
        { std::numeric_limits<double>::infinity(), 48000.0f },
        { 0.0, 48000.0f },
        { -44100.0, 48000.0f },
        { 2.0, 48000.0f },
        { 96000.0, 96000.0f },
        { 44100.0, 44100.0f },
    };

    for (const auto& c : cases)
    {
        processor.setRateAndBufferSizeDetails (c.hostRate, 64);
        render (2);
        EXPECT_EQ (processor.delayEngine->sampleRate, c.expectedEngineRate) << c.hostRate;
        EXPECT_EQ (processor.lastSampleRate, c.expectedEngineRate) << c.hostRate;
    }
}

TEST_F (ProcessorTest, ARateChangePreparedBeforeProcessingSoundsAsOneTakenUpByTheFirstBlock)
{
    // A host that calls prepareToPlay with the new rate and one that only changes the rate must
    // hear the same thing from the first block on: the fade-in from silence, the delay times
    // re-applied for the rate, every model.
    auto noise = [] (int i)
    {
        auto x = static_cast<std::uint32_t> (i + 1) * 2654435761u;
        x ^= x >> 13;
        return static_cast<float> (x & 0xffff) / 65536.0f - 0.5f;
    };

    auto renderAcrossRates = [&] (bool prepare, int model)
    {
        TempHome otherHome;
        QelAudioProcessor instance;
        auto& p = *instance.params;
        auto setValue = [&] (const juce::String& id, float v) { p.getParameter (id)->setValueNotifyingHost (v); };
        setValue (p.veskMode, static_cast<float> (model) / 4.0f);
        setValue (p.feedbackL, 0.7f);
        setValue (p.duckingamount, 0.3f);
        setValue (p.timeL, 0.1f);
        setValue (p.timeDepth, 0.4f);

        std::vector<float> out;
        int position = 0;
        auto input = [&] (int i) { return noise (position + i); };
        for (double rate : { 44100.0, 48000.0, 96000.0, 44100.0, 22050.0 })
        {
            instance.setRateAndBufferSizeDetails (rate, 256);
            if (prepare)
                instance.prepareToPlay (rate, 256);
            const auto signal = RenderedSignal::render (instance, 6000, 256, input, input);
            position += 6000;
            out.insert (out.end(), signal.left.begin(), signal.left.end());
            out.insert (out.end(), signal.right.begin(), signal.right.end());
            EXPECT_EQ (instance.delayEngine->sampleRate, static_cast<float> (rate));
        }
        EXPECT_EQ (instance.delayEngine->lastChangedParamId.get(), juce::String ("timeSync"));
        return out;
    };

    for (int model = 0; model <= 4; ++model)
    {
        const auto prepared = renderAcrossRates (true, model);
        const auto takenUpByTheBlock = renderAcrossRates (false, model);
        ASSERT_EQ (prepared.size(), takenUpByTheBlock.size());
        EXPECT_EQ (std::memcmp (prepared.data(), takenUpByTheBlock.data(), prepared.size() * sizeof (float)), 0)
            << "model " << model;
    }
}

TEST_F (ProcessorTest, UnusableRatesGivenToPrepareToPlayKeepTheEnginePrepared)
{
    processor.setRateAndBufferSizeDetails (48000.0, 64);
    processor.prepareToPlay (48000.0, 64);
    ASSERT_EQ (processor.delayEngine->sampleRate, 48000.0f);
    auto* lines = processor.delayEngine->delayFx.get();
    for (double bad : { 0.0, -44100.0, 2.0, std::nan (""), std::numeric_limits<double>::infinity(), 48000.0 })
    {
        processor.prepareToPlay (bad, 64);
        EXPECT_EQ (processor.delayEngine->sampleRate, 48000.0f) << bad;
        EXPECT_EQ (processor.lastSampleRate, 48000.0f) << bad;
        EXPECT_EQ (processor.delayEngine->delayFx.get(), lines) << bad;
    }
}

#if JUCE_INTEL
TEST_F (ProcessorTest, ABlockFlushesDenormalsAndGivesTheCallerItsFloatingPointModeBack)
{
    constexpr unsigned int flushBits = 0x8040; // flush-to-zero and denormals-are-zero
    const auto original = _mm_getcsr();

    processor.params->getParameter (processor.params->dryWet)->setValueNotifyingHost (1.0f);
    render (2, 30000); // the dry gain glides up to its target

    for (unsigned int before : { 0u, 0x8000u, 0x0040u, flushBits })
    {
        _mm_setcsr ((original & ~flushBits) | before);

        // Inside the block a denormal input counts as zero, so the dry signal is exactly zero.
        juce::AudioBuffer<float> buffer (2, 64);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                buffer.setSample (c, i, 1.0e-40f);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        const auto after = _mm_getcsr() & flushBits;
        _mm_setcsr (original);
        EXPECT_EQ (after, before);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ (buffer.getSample (c, i), 0.0f) << before << " " << c << " " << i;
    }
}
#endif

TEST_F (ProcessorTest, MonoInputFeedsEveryOutputChannel)
{
    auto layout = processor.getBusesLayout();
    layout.inputBuses.getReference (0) = Set::mono();
    ASSERT_TRUE (processor.setBusesLayout (layout));
    processor.prepareToPlay (44100.0, 64);

    juce::AudioBuffer<float> buffer (2, 64);
    for (int i = 0; i < 64; ++i)
    {
        buffer.setSample (0, i, std::sin (0.1f * (float) i));
        buffer.setSample (1, i, 123.0f); // stale data in the second output channel
    }
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (buffer.getSample (1, i), buffer.getSample (0, i)) << i;
}

TEST_F (ProcessorTest, TempoComesFromThePlayHeadWith120AsFallback)
{
    FakePlayHead playHead;
    processor.setPlayHead (&playHead);

    juce::AudioPlayHead::PositionInfo info;
    info.setBpm (90.0);
    playHead.position = info;
    render (2);
    EXPECT_EQ (processor.delayEngine->bpm, 90.0f);

    playHead.position = juce::AudioPlayHead::PositionInfo(); // position without tempo
    render (2);
    EXPECT_EQ (processor.delayEngine->bpm, 120.0f);

    info.setBpm (75.0);
    playHead.position = info;
    render (2);
    playHead.position = {}; // no position at all
    render (2);
    EXPECT_EQ (processor.delayEngine->bpm, 120.0f);

    info.setBpm (75.0);
    playHead.position = info;
    render (2);
    processor.setPlayHead (nullptr); // no play head keeps the last tempo
    render (2);
    EXPECT_EQ (processor.delayEngine->bpm, 75.0f);
}

TEST_F (ProcessorTest, SyncedLfoPhaseFollowsTheSongPositionAndStaysFiniteForAnyTempo)
{
    FakePlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.params->getParameter ("lfosync")->setValueNotifyingHost (1.0f);
    processor.delayEngine->lfoSyncOn = true;

    juce::AudioPlayHead::PositionInfo info;
    info.setIsPlaying (true);
    info.setPpqPosition (6.0);
    info.setBpm (120.0);
    playHead.position = info;
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    processor.processBlock (empty, midi); // no samples: the phase is not advanced afterwards

    // q = 1.5, f = 0.5: the phase is 0.5 * rate * 240 / 120, reduced only while above 1
    const auto rate = processor.delayEngine->lfoRateHz.load();
    auto expected = 0.5f * rate * 2.0f + processor.delayEngine->lfoPhaseOffset.load();
    while (expected > 1.0f)
        expected -= 1.0f;
    EXPECT_FLOAT_EQ (processor.delayEngine->lfoL->phase, expected);

    for (double tempo : { 0.0, -10.0, 1.0e-30, std::nan (""), std::numeric_limits<double>::infinity() })
    {
        info.setBpm (tempo);
        playHead.position = info;
        processor.processBlock (empty, midi);
        const auto phase = processor.delayEngine->lfoL->phase;
        EXPECT_TRUE (std::isfinite (phase)) << tempo;
        EXPECT_LE (phase, 1.0f) << tempo;
        EXPECT_GE (phase, 0.0f) << tempo;
    }
}

//==============================================================================
namespace
{
    // What a plug-in wrapper hears of the processor's state beyond its parameters.
    struct StateChangeWatcher final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (! details.nonParameterStateChanged)
                return;
            ++notices;
            EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        }

        int notices = 0;
    };

    // Runs the message loop until the watcher has heard something or the time is up (in steps of
    // 10 ms), and then a little longer, so that a second notice would have arrived too.
    int noticesAfterMessageLoop (const StateChangeWatcher& watcher, int limitMs)
    {
        for (int i = 0; i < limitMs / 10 && watcher.notices == 0; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
        return watcher.notices;
    }
}

// The controller map and the program name and path are saved with the project, but the host
// does not see them as parameters: the processor tells it (updateHostDisplay with the
// non-parameter-state flag, on the message thread), once per burst of changes. The host's own
// state restore is not a change of its project.
TEST_F (ProcessorTest, ChangesOfTheControllerMapAndTheProgramTellTheHostButItsOwnRestoreDoesNot)
{
    StateChangeWatcher watcher;
    processor.addListener (&watcher);
    processor.setNonRealtime (true);

    const auto learnController = [this] (int controller)
    {
        juce::AudioBuffer<float> audio (2, 16);
        audio.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, 64), 0);
        processor.processBlock (audio, midi);
    };

    juce::MemoryBlock projectState;
    {
        QelAudioProcessor other;
        other.setProgramNameInternal ("From the project");
        {
            const juce::ScopedLock lock (other.midiMapLock);
            other.midiMap.set (30, "volume");
        }
        other.getStateInformation (projectState);
    }
    const auto presetFile = home.path().getChildFile ("Saved.qelvesk");

    const struct
    {
        const char* what;
        std::function<void()> change;
        int notices;
    } rows[] = {
        { "a controller learned", [&] { processor.midiLearnActive = true; learnController (20); }, 1 },
        { "the same binding learned again", [&] { learnController (20); }, 0 },
        { "the map cleared", [&] { processor.midiLearnActive = false; processor.clearMidiMap(); }, 1 },
        { "an empty map cleared", [&] { processor.clearMidiMap(); }, 0 },
        { "a new program name", [&] { processor.setProgramNameInternal ("Renamed"); }, 1 },
        { "the same program name", [&] { processor.setProgramNameInternal ("Renamed"); }, 0 },
        { "a new program path", [&] { processor.setProgramFullPath ("/somewhere/Renamed.qelvesk"); }, 1 },
        { "a preset saved under a new name", [&] { EXPECT_TRUE (processor.savePreset (presetFile)); }, 1 },
        { "a preset loaded", [&] { processor.loadPreset (presetFile); }, 1 },
        { "the host restoring its project", [&] { processor.setStateInformation (projectState.getData(), (int) projectState.getSize()); }, 0 },
        { "name, path and map at once",
          [&]
          {
              processor.setProgramNameInternal ("Once");
              processor.setProgramFullPath ("/somewhere/Once.qelvesk");
              processor.clearMidiMap();
          },
          1 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        watcher.notices = 0;
        row.change();
        EXPECT_EQ (noticesAfterMessageLoop (watcher, row.notices > 0 ? 1000 : 100), row.notices);
    }

    EXPECT_EQ (processor.getProgramNameInternal(), "Once");
    processor.removeListener (&watcher);
}

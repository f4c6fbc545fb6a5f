#include "host/HostedParameters.h"
#include "support/TempHome.h"

#include <juce_audio_processors/juce_audio_processors.h>

// Only the VST3 interface declarations: JUCE's hosting code in this binary defines their ids.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#ifndef QEL_VST3_BUNDLE
 #error "QEL_VST3_BUNDLE must name the built VST3 bundle"
#endif

// These tests load the built VST3 bundle through JUCE's own VST3 hosting, the way a DAW does:
// they see only what the plug-in's VST3 layer publishes.
namespace
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 512;

    struct LoadedPlugin
    {
        juce::PluginDescription description;
        std::unique_ptr<juce::AudioPluginInstance> instance;
        juce::String error;
    };

    LoadedPlugin loadPlugin()
    {
        LoadedPlugin loaded;
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, QEL_VST3_BUNDLE);

        if (types.size() != 1)
        {
            loaded.error = "the bundle holds " + juce::String (types.size()) + " plug-ins";
            return loaded;
        }

        loaded.description = *types[0];
        loaded.instance = format.createInstanceFromDescription (loaded.description, sampleRate, blockSize, loaded.error);
        return loaded;
    }

    // Distinct sines per channel, so that a channel copied from the wrong place shows.
    void fillInput (juce::AudioBuffer<float>& buffer, int block)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto t = static_cast<double> (block * buffer.getNumSamples() + i) / sampleRate;
                buffer.setSample (c, i, static_cast<float> (0.5 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * (c + 1) * t)));
            }
    }

    bool allFinite (const juce::AudioBuffer<float>& buffer)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (c, i)))
                    return false;
        return true;
    }

    // The plug-in's program list as the VST3 interface publishes it. JUCE's host lists programs
    // only for plug-ins with a program-change parameter, which the VST3 layer adds only for more
    // than one program, so the list is read from the component directly.
    juce::StringArray readProgramList (juce::AudioPluginInstance& instance)
    {
        struct Reader : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override
            {
                Steinberg::FUnknownPtr<Steinberg::Vst::IUnitInfo> units (client.getIComponentPtr());
                if (units == nullptr || units->getProgramListCount() < 1)
                    return;

                Steinberg::Vst::ProgramListInfo list {};
                if (units->getProgramListInfo (0, list) != Steinberg::kResultOk)
                    return;

                for (Steinberg::int32 i = 0; i < list.programCount; ++i)
                {
                    Steinberg::Vst::String128 name {};
                    if (units->getProgramName (list.id, i, name) == Steinberg::kResultOk)
                        programs.add (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))));
                }
            }

            juce::StringArray programs;
        };

        Reader reader;
        instance.getExtensions (reader);
        return reader.programs;
    }

    struct Vst3HostTest : ::testing::Test
    {
        void SetUp() override
        {
            ASSERT_NE (plugin, nullptr) << "the VST3 bundle did not load: " << loaded.error;
        }

        juce::AudioProcessor::BusesLayout makeLayout (juce::AudioChannelSet input,
                                                      juce::AudioChannelSet sidechain,
                                                      juce::AudioChannelSet output)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (input);
            layout.inputBuses.add (sidechain);
            layout.outputBuses.add (output);
            return layout;
        }

        TempHome home;
        LoadedPlugin loaded = loadPlugin();
        juce::AudioPluginInstance* plugin = loaded.instance.get();
    };
}

TEST_F (Vst3HostTest, IdentifiesAsQelVeskXFromQelWenzorra)
{
    EXPECT_EQ (loaded.description.name, "QEL Vesk X");
    EXPECT_EQ (loaded.description.manufacturerName, "QEL-Wenzorra");
    EXPECT_EQ (loaded.description.version, "2.2.8");
    EXPECT_EQ (loaded.description.pluginFormatName, "VST3");
    EXPECT_TRUE (loaded.description.category.contains ("Fx")) << loaded.description.category;
    EXPECT_FALSE (loaded.description.isInstrument);
    EXPECT_EQ (plugin->getName(), "QEL Vesk X");
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getLatencySamples(), 0);
}

// The VST3 layer appends a bypass of its own after the 32 parameters, and publishes one hidden
// parameter per MIDI controller and channel (how VST3 delivers controllers): neither is
// automatable, so hosts list exactly the 32 plus the bypass.
TEST_F (Vst3HostTest, Exposes32ParametersInLayoutOrderThenTheBypassOfTheVst3Layer)
{
    const auto& parameters = plugin->getParameters();
    ASSERT_GE (parameters.size(), HostedParameters::count + 1);

    for (int i = 0; i < HostedParameters::count; ++i)
    {
        const auto& row = HostedParameters::layout[i];
        SCOPED_TRACE (row.id);
        auto* parameter = parameters[i];
        EXPECT_EQ (parameter->getName (128), row.name);
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FLOAT_EQ (parameter->getDefaultValue(), row.defaultNormalised);
        EXPECT_FLOAT_EQ (parameter->getValue(), row.defaultNormalised);

        if (row.defaultText != nullptr)
        {
            EXPECT_EQ (parameter->getCurrentValueAsText(), row.defaultText);
        }
        else
        {
            EXPECT_EQ (parameter->getText (0.0f, 128), parameter->getText (1.0f, 128))
                << "an engine-written text does not depend on the value asked about";
        }
    }

    auto* bypass = parameters[HostedParameters::count];
    EXPECT_EQ (bypass, plugin->getBypassParameter());
    EXPECT_EQ (bypass->getName (128), "Bypass");
    EXPECT_FLOAT_EQ (bypass->getValue(), 0.0f);

    for (int i = HostedParameters::count + 1; i < parameters.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_FALSE (parameters[i]->isAutomatable());
        EXPECT_TRUE (parameters[i]->getName (128).startsWith ("MIDI CC ")) << parameters[i]->getName (128);
    }
}

TEST_F (Vst3HostTest, ReportsAnInfiniteTailAndOneProgramNamedDefault)
{
    plugin->prepareToPlay (sampleRate, blockSize);
    EXPECT_EQ (plugin->getTailLengthSeconds(), std::numeric_limits<double>::infinity());
    EXPECT_EQ (readProgramList (*plugin), juce::StringArray ("default"));
    plugin->releaseResources();
}

//==============================================================================
namespace
{
    struct LayoutCase
    {
        const char* name;
        int mainInput;  // channels; 0 disabled, -1 no input buses at all
        int sidechain;  // channels; 0 disabled
        int mainOutput; // channels; 6 is 5.1
        bool accepted;
    };

    juce::AudioChannelSet channelSet (int channels)
    {
        switch (channels)
        {
            case 0:  return juce::AudioChannelSet::disabled();
            case 1:  return juce::AudioChannelSet::mono();
            case 2:  return juce::AudioChannelSet::stereo();
            default: return juce::AudioChannelSet::create5point1();
        }
    }

    const LayoutCase layoutCases[] = {
        { "StereoInStereoOut", 2, 0, 2, true },
        { "MonoInStereoOut", 1, 0, 2, true },
        { "MonoInMonoOut", 1, 0, 1, true },
        { "StereoSidechainEnabled", 2, 2, 2, true },
        { "MonoSidechain", 2, 1, 2, true },
        { "OnlyInputDisabled", 0, 0, 2, true },
        { "SurroundInputRefused", 6, 0, 2, false },
        { "SurroundOutputRefused", 2, 0, 6, false },
        { "SurroundSidechainRefused", 2, 6, 2, false },
        { "NoInputBusRefused", -1, 0, 2, false },
    };

    void PrintTo (const LayoutCase& layout, std::ostream* os) { *os << layout.name; }

    struct Vst3BusLayout : Vst3HostTest, ::testing::WithParamInterface<LayoutCase> {};
}

TEST_P (Vst3BusLayout, IsAcceptedOrRefusedByTheBusRules)
{
    const auto& param = GetParam();
    juce::AudioProcessor::BusesLayout layout;
    if (param.mainInput >= 0)
    {
        layout.inputBuses.add (channelSet (param.mainInput));
        layout.inputBuses.add (channelSet (param.sidechain));
    }
    layout.outputBuses.add (channelSet (param.mainOutput));

    EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), param.accepted);
    EXPECT_EQ (plugin->setBusesLayout (layout), param.accepted);

    if (! param.accepted)
    {
        EXPECT_EQ (plugin->getBusesLayout(), makeLayout (juce::AudioChannelSet::stereo(),
                                                         juce::AudioChannelSet::disabled(),
                                                         juce::AudioChannelSet::stereo()));
    }
}

INSTANTIATE_TEST_SUITE_P (Vst3Host,
                          Vst3BusLayout,
                          ::testing::ValuesIn (layoutCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
TEST_F (Vst3HostTest, ProcessesBlocksInPlaceWithFiniteOutput)
{
    ASSERT_EQ (plugin->getTotalNumInputChannels(), 2);
    ASSERT_EQ (plugin->getTotalNumOutputChannels(), 2);
    plugin->prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    float loudest[2] = {};
    for (int block = 0; block < 8; ++block)
    {
        fillInput (buffer, block);
        plugin->processBlock (buffer, midi);
        ASSERT_TRUE (allFinite (buffer)) << "block " << block;
        for (int c = 0; c < 2; ++c)
            loudest[c] = std::max (loudest[c], buffer.getMagnitude (c, 0, blockSize));
    }
    plugin->releaseResources();

    // At the default settings the dry signal is half up: neither side may stay silent.
    EXPECT_GT (loudest[0], 0.01f);
    EXPECT_GT (loudest[1], 0.01f);
}

// With a mono main input the host's buffer holds the input in channel 0 and leftovers in
// channel 1; both output channels must carry the processed signal.
TEST_F (Vst3HostTest, MonoInputGivesTheProcessedSignalOnBothOutputChannels)
{
    ASSERT_TRUE (plugin->setBusesLayout (makeLayout (juce::AudioChannelSet::mono(),
                                                     juce::AudioChannelSet::disabled(),
                                                     juce::AudioChannelSet::stereo())));
    ASSERT_EQ (plugin->getTotalNumInputChannels(), 1);
    plugin->prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    float loudest = 0.0f;
    for (int block = 0; block < 8; ++block)
    {
        fillInput (buffer, block); // channel 1 holds a different sine: stale data to be replaced
        plugin->processBlock (buffer, midi);

        ASSERT_TRUE (allFinite (buffer)) << "block " << block;
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (buffer.getSample (1, i), buffer.getSample (0, i)) << "block " << block << ", sample " << i;
        loudest = std::max (loudest, buffer.getMagnitude (0, 0, blockSize));
    }
    plugin->releaseResources();

    EXPECT_GT (loudest, 0.01f);
}

TEST_F (Vst3HostTest, StateRestoredInASecondInstanceRestoresEveryParameter)
{
    const auto& parameters = plugin->getParameters();
    const float changed[] = { 0.1f, 0.9f, 0.3f };
    for (int i = 0; i < HostedParameters::count; ++i)
        parameters[i]->setValueNotifyingHost (changed[i % 3]);

    // Hosts hand parameter changes to the processor with the next block.
    plugin->prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    buffer.clear();
    plugin->processBlock (buffer, midi);
    plugin->releaseResources();

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto second = loadPlugin();
    ASSERT_NE (second.instance, nullptr) << second.error;
    second.instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    const auto& restored = second.instance->getParameters();
    for (int i = 0; i < HostedParameters::count; ++i)
        EXPECT_NEAR (restored[i]->getValue(), changed[i % 3], 1.0e-6f) << HostedParameters::layout[i].id;

    juce::MemoryBlock secondState;
    second.instance->getStateInformation (secondState);
    EXPECT_EQ (secondState, state);
}

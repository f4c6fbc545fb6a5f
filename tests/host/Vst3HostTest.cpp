#include "support/ParameterTable.h"
#include "support/TempHome.h"
#include "support/X11ParentWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>

// Only the VST3 interface declarations: JUCE's hosting code in this binary defines their ids.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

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

    // JUCE's host keeps the plug-in component's own state block base64-encoded in an XML
    // element; these two reach that block, the bytes the plug-in's VST3 layer reads back.
    juce::MemoryBlock componentBlockOf (const juce::MemoryBlock& hostState)
    {
        juce::MemoryBlock block;
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize())))
            if (auto* component = xml->getChildByName ("IComponent"))
                block.fromBase64Encoding (component->getAllSubText());
        return block;
    }

    juce::MemoryBlock withComponentBlock (const juce::MemoryBlock& hostState, const juce::MemoryBlock& block)
    {
        juce::MemoryBlock result;
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize())))
            if (auto* component = xml->getChildByName ("IComponent"))
            {
                component->deleteAllTextElements();
                component->addTextElement (block.toBase64Encoding());
                juce::AudioProcessor::copyXmlToBinary (*xml, result);
            }
        return result;
    }

    // A component block ends with the length of JUCE's private data, stored as 8 bytes in front
    // of this marker.
    constexpr const char* privateDataMarker = "JUCEPrivateData";

    size_t privateDataLengthOffset (const juce::MemoryBlock& block)
    {
        return block.getSize() - std::strlen (privateDataMarker) - sizeof (std::uint64_t);
    }

    // Damaged copies of a valid component block, always the same ones (fixed seed): bytes flipped
    // anywhere and in the trailing length and marker, blocks cut short at either end, and the
    // private-data length replaced by values that do not fit (or only just fit) the block.
    std::vector<juce::MemoryBlock> damagedCopiesOf (const juce::MemoryBlock& valid)
    {
        std::vector<juce::MemoryBlock> damaged;
        std::mt19937 random (0x5eed1234u);
        const auto size = valid.getSize();
        const auto lengthOffset = privateDataLengthOffset (valid);
        auto below = [&random] (size_t limit) { return std::uniform_int_distribution<size_t> (0, limit - 1) (random); };

        for (int i = 0; i < 160; ++i)
        {
            auto copy = valid;
            const auto flips = 1 + below (4);
            for (size_t f = 0; f < flips; ++f)
            {
                // Half of the flips land in the length and the marker behind it.
                const auto position = (i % 2 == 0) ? below (size) : lengthOffset + below (size - lengthOffset);
                copy[position] = static_cast<char> (copy[position] ^ static_cast<char> (1 + below (255)));
            }
            damaged.push_back (copy);
        }

        for (int i = 0; i < 60; ++i)
        {
            const auto keep = below (size);
            // Cut at the end, or at the front: the latter keeps the marker and a length that
            // now reaches past the start of the block.
            if (i % 2 == 0)
                damaged.emplace_back (valid.getData(), keep);
            else
                damaged.emplace_back (static_cast<const char*> (valid.getData()) + (size - keep), keep);
        }

        const std::uint64_t forgedLengths[] = {
            std::numeric_limits<std::uint64_t>::max(),
            std::numeric_limits<std::uint64_t>::max() - 7,
            0x8000000000000000ull,
            0x80000000ull,
            0x7fffffffull,
            static_cast<std::uint64_t> (size),
            static_cast<std::uint64_t> (lengthOffset),
            static_cast<std::uint64_t> (lengthOffset - sizeof (std::uint64_t)),
            static_cast<std::uint64_t> (lengthOffset - sizeof (std::uint64_t) + 1),
            static_cast<std::uint64_t> (lengthOffset + 1),
        };
        for (auto length : forgedLengths)
        {
            auto copy = valid;
            std::memcpy (static_cast<char*> (copy.getData()) + lengthOffset, &length, sizeof (length));
            damaged.push_back (copy);
        }
        for (int i = 0; i < 60; ++i)
        {
            auto copy = valid;
            const auto length = std::uniform_int_distribution<std::uint64_t>() (random);
            std::memcpy (static_cast<char*> (copy.getData()) + lengthOffset, &length, sizeof (length));
            damaged.push_back (copy);
        }
        return damaged;
    }

    // The plug-in's edit controller, made and connected to a component of its own as a host does
    // it, for what JUCE's host keeps to itself (the controller's own copy of each value).
    class RawEditController
    {
    public:
        RawEditController()
        {
            const auto binaries = juce::File (QEL_VST3_BUNDLE).getChildFile ("Contents/x86_64-linux")
                                      .findChildFiles (juce::File::findFiles, false, "*.so");
            // Hosts keep a plug-in library loaded once opened; so does this one (no dlclose).
            auto* library = binaries.size() == 1 ? ::dlopen (binaries[0].getFullPathName().toRawUTF8(), RTLD_NOW) : nullptr;
            auto* getFactory = library != nullptr ? reinterpret_cast<Steinberg::IPluginFactory* (*)()> (::dlsym (library, "GetPluginFactory"))
                                                  : nullptr;
            if (getFactory == nullptr || (factory = getFactory()) == nullptr)
                return;

            for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
            {
                Steinberg::PClassInfo info {};
                if (factory->getClassInfo (i, &info) != Steinberg::kResultOk)
                    continue;
                if (std::strcmp (info.category, kVstAudioEffectClass) == 0 && component == nullptr)
                    factory->createInstance (info.cid, Steinberg::Vst::IComponent::iid, reinterpret_cast<void**> (&component));
                else if (std::strcmp (info.category, kVstComponentControllerClass) == 0 && controller == nullptr)
                    factory->createInstance (info.cid, Steinberg::Vst::IEditController::iid, reinterpret_cast<void**> (&controller));
            }
            if (component == nullptr || controller == nullptr)
                return;

            component->initialize (nullptr);
            controller->initialize (nullptr);
            componentPoint = Steinberg::FUnknownPtr<Steinberg::Vst::IConnectionPoint> (component);
            controllerPoint = Steinberg::FUnknownPtr<Steinberg::Vst::IConnectionPoint> (controller);
            if (componentPoint != nullptr && controllerPoint != nullptr)
            {
                componentPoint->connect (controllerPoint);
                controllerPoint->connect (componentPoint);
            }
        }

        ~RawEditController()
        {
            if (componentPoint != nullptr && controllerPoint != nullptr)
            {
                controllerPoint->disconnect (componentPoint);
                componentPoint->disconnect (controllerPoint);
            }
            componentPoint = nullptr;
            controllerPoint = nullptr;
            if (controller != nullptr)
            {
                controller->terminate();
                controller->release();
            }
            if (component != nullptr)
            {
                component->terminate();
                component->release();
            }
            if (factory != nullptr)
                factory->release();
        }

        Steinberg::Vst::IEditController* get() const { return controllerPoint != nullptr ? controller : nullptr; }

    private:
        Steinberg::IPluginFactory* factory = nullptr;
        Steinberg::Vst::IComponent* component = nullptr;
        Steinberg::Vst::IEditController* controller = nullptr;
        Steinberg::FUnknownPtr<Steinberg::Vst::IConnectionPoint> componentPoint, controllerPoint;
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
    ASSERT_GE (parameters.size(), ParameterTable::count + 1);

    for (int i = 0; i < ParameterTable::count; ++i)
    {
        const auto& row = ParameterTable::rows[i];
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

    auto* bypass = parameters[ParameterTable::count];
    EXPECT_EQ (bypass, plugin->getBypassParameter());
    EXPECT_EQ (bypass->getName (128), "Bypass");
    EXPECT_FLOAT_EQ (bypass->getValue(), 0.0f);

    for (int i = ParameterTable::count + 1; i < parameters.size(); ++i)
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
    for (int i = 0; i < ParameterTable::count; ++i)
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
    for (int i = 0; i < ParameterTable::count; ++i)
        EXPECT_NEAR (restored[i]->getValue(), changed[i % 3], 1.0e-6f) << ParameterTable::rows[i].id;

    juce::MemoryBlock secondState;
    second.instance->getStateInformation (secondState);
    EXPECT_EQ (secondState, state);
}

// A host's value box starts with the parameter's text. The three parameters that show the
// engine's text ("1/4.", "0.2738s", "1.25Hz") must read that text back as the value they hold,
// in synced and in free time, so that confirming the box unchanged changes nothing.
TEST_F (Vst3HostTest, EngineTextsReadBackAsTheValueTheyShowInSyncedAndFreeTime)
{
    const auto& parameters = plugin->getParameters();
    auto indexOf = [] (const char* id)
    {
        for (int i = 0; i < ParameterTable::count; ++i)
            if (std::strcmp (ParameterTable::rows[i].id, id) == 0)
                return i;
        ADD_FAILURE() << "no parameter " << id;
        return 0;
    };

    struct Case
    {
        const char* id;
        const char* syncId;
        bool synced;
        float value;
    };
    const Case cases[] = {
        { "timeL", "timeSync", true, 0.37f },  { "timeL", "timeSync", true, 0.83f },   { "timeL", "timeSync", false, 0.37f },
        { "timeL", "timeSync", false, 0.83f }, { "timeR", "timeSync", true, 0.1f },    { "timeR", "timeSync", true, 0.62f },
        { "timeR", "timeSync", false, 0.1f },  { "timeR", "timeSync", false, 0.62f },  { "timeRate", "lfosync", true, 0.37f },
        { "timeRate", "lfosync", true, 0.9f }, { "timeRate", "lfosync", false, 0.37f }, { "timeRate", "lfosync", false, 0.9f },
    };

    // The right time shows its own value only while the link is off.
    parameters[indexOf ("timeLink")]->setValueNotifyingHost (0.0f);
    for (const auto& c : cases)
    {
        parameters[indexOf (c.syncId)]->setValueNotifyingHost (c.synced ? 1.0f : 0.0f);
        auto* parameter = parameters[indexOf (c.id)];
        parameter->setValueNotifyingHost (c.value);

        const auto text = parameter->getCurrentValueAsText();
        SCOPED_TRACE (juce::String (c.id) + (c.synced ? " synced " : " free ") + juce::String (c.value) + ": \"" + text + "\"");
        EXPECT_FALSE (text.isEmpty());
        EXPECT_FLOAT_EQ (parameter->getValueForText (text), c.value);
    }
}

// "nan" typed into a value box, NaN set as a normalised value or sent as a point of the parameter
// changes: none of it is stored, and the saved state holds the value from before.
TEST_F (Vst3HostTest, ValuesThatAreNotNumbersAreNeverStored)
{
    auto* drive = plugin->getParameters()[0];
    ASSERT_EQ (drive->getName (64), "Drive");

    const auto fromText = drive->getValueForText ("nan");
    EXPECT_TRUE (std::isfinite (fromText));
    EXPECT_FLOAT_EQ (fromText, 0.5f) << "a text that is no number keeps the value";

    // Sets the controller's value at once and sends a point with the next block.
    drive->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    plugin->prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    fillInput (buffer, 0);
    plugin->processBlock (buffer, midi);
    EXPECT_TRUE (allFinite (buffer));
    plugin->releaseResources();

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    const auto component = componentBlockOf (state);
    const auto saved = juce::AudioProcessor::getXmlFromBinary (component.getData(), static_cast<int> (component.getSize()));
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("drive"), "0.5");

    // The controller keeps its own copy of each value and hands it to hosts.
    RawEditController raw;
    auto* controller = raw.get();
    ASSERT_NE (controller, nullptr);
    const auto driveId = ParameterTable::rows[0].hostId;
    ASSERT_EQ (controller->setParamNormalized (driveId, 0.25), Steinberg::kResultOk);
    for (auto bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        controller->setParamNormalized (driveId, bad);
        EXPECT_EQ (controller->getParamNormalized (driveId), 0.25);
    }
}

// Hosts hand back whatever state they stored, damaged or not. No block may crash the plug-in or
// leave the instance unable to process and to save a state that loads again.
TEST_F (Vst3HostTest, DamagedStateBlocksLeaveAnInstanceThatProcessesAndSavesAValidState)
{
    juce::MemoryBlock validState;
    plugin->getStateInformation (validState);
    const auto validBlock = componentBlockOf (validState);
    ASSERT_GT (validBlock.getSize(), std::strlen (privateDataMarker) + 2 * sizeof (std::uint64_t));
    ASSERT_EQ (std::memcmp (static_cast<const char*> (validBlock.getData()) + validBlock.getSize() - std::strlen (privateDataMarker),
                            privateDataMarker, std::strlen (privateDataMarker)), 0)
        << "the component block no longer ends with JUCE's private data";

    const auto damaged = damagedCopiesOf (validBlock);
    for (size_t k = 0; k < damaged.size(); ++k)
    {
        SCOPED_TRACE ("damaged block " + std::to_string (k));
        const auto hostState = withComponentBlock (validState, damaged[k]);
        ASSERT_GT (hostState.getSize(), 0u);
        plugin->setStateInformation (hostState.getData(), static_cast<int> (hostState.getSize()));
    }

    plugin->prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < 4; ++block)
    {
        fillInput (buffer, block);
        plugin->processBlock (buffer, midi);
        ASSERT_TRUE (allFinite (buffer)) << "block " << block;
    }
    plugin->releaseResources();

    juce::MemoryBlock savedState;
    plugin->getStateInformation (savedState);
    auto second = loadPlugin();
    ASSERT_NE (second.instance, nullptr) << second.error;
    second.instance->setStateInformation (savedState.getData(), static_cast<int> (savedState.getSize()));
    juce::MemoryBlock secondState;
    second.instance->getStateInformation (secondState);
    EXPECT_EQ (secondState, savedState);

    plugin->setStateInformation (validState.getData(), static_cast<int> (validState.getSize()));
    juce::MemoryBlock restoredState;
    plugin->getStateInformation (restoredState);
    EXPECT_EQ (restoredState, validState);
}

//==============================================================================
// The editor inside a real X11 window of the host: open, let the host resize it, close, open
// again at the size it was closed at, then unload with the instance.
TEST_F (Vst3HostTest, EditorOpensInAHostWindowResizesClosesAndReopensAtItsLastSize)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display (run under xvfb-run)";

    installHostXErrorHandler();
    ASSERT_TRUE (plugin->hasEditor());
    const auto pump = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (300); };

    const struct
    {
        int openWidth, openHeight, newWidth, newHeight;
    } rows[] = { { 912, 560, 1368, 840 }, { 1368, 840, 1824, 1120 } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.openWidth);
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), row.openWidth);
        EXPECT_EQ (editor->getHeight(), row.openHeight);

        juce::Component window;
        window.setOpaque (true);
        window.setSize (editor->getWidth(), editor->getHeight());
        window.addAndMakeVisible (*editor);
        window.addToDesktop (0);
        window.setVisible (true);
        pump();
        ASSERT_NE (window.getPeer(), nullptr);

        editor->setSize (row.newWidth, row.newHeight);
        window.setSize (row.newWidth, row.newHeight);
        pump();
        EXPECT_EQ (editor->getWidth(), row.newWidth);
        EXPECT_EQ (editor->getHeight(), row.newHeight);

        // JUCE's XEmbed host answers the plug-in's late resize notices with a callback that holds
        // a raw pointer to the embedding; they are handled before the embedding goes, as a host's
        // event loop would between closing the window and deleting the editor.
        window.removeFromDesktop();
        pump();
        editor.reset();
        pump();
    }
}

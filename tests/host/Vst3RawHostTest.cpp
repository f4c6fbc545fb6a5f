#include "ScratchHome.h"
#include "Vst3RawHost.h"
#include "X11PluginWindow.h"
#include "support/AllocationCounter.h"
#include "support/X11ParentWindow.h"

#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;

namespace
{
    constexpr float untouched = 12345.0f;

    // A host's buffers for process(): every audio bus the component announces, its channel
    // buffers `bufferFrames` long and filled with `untouched`, made once for as many blocks as the
    // test processes.
    class HostBuffers
    {
    public:
        HostBuffers (Vst::IComponent& component, int bufferFrames)
        {
            makeBuses (component, Vst::kInput, bufferFrames, inputs, inputPointers, inputBuses);
            makeBuses (component, Vst::kOutput, bufferFrames, outputs, outputPointers, outputBuses);
        }

        // The process data of a block over these buffers; `frames` is the length the host claims.
        Vst::ProcessData processData (int frames)
        {
            Vst::ProcessData data;
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = frames;
            data.numInputs = static_cast<int32> (inputBuses.size());
            data.numOutputs = static_cast<int32> (outputBuses.size());
            data.inputs = inputBuses.data();
            data.outputs = outputBuses.data();
            return data;
        }

        std::vector<std::vector<float>> inputs, outputs;

    private:
        static void makeBuses (Vst::IComponent& component, Vst::BusDirection direction, int bufferFrames,
                               std::vector<std::vector<float>>& channels, std::vector<std::vector<float*>>& pointers,
                               std::vector<Vst::AudioBusBuffers>& buses)
        {
            const auto numBuses = component.getBusCount (Vst::kAudio, direction);
            for (int32 bus = 0; bus < numBuses; ++bus)
            {
                Vst::BusInfo info {};
                component.getBusInfo (Vst::kAudio, direction, bus, info);
                pointers.emplace_back();
                for (int32 c = 0; c < info.channelCount; ++c)
                    channels.emplace_back (static_cast<size_t> (bufferFrames), untouched);
            }
            size_t next = 0;
            for (int32 bus = 0; bus < numBuses; ++bus)
            {
                Vst::BusInfo info {};
                component.getBusInfo (Vst::kAudio, direction, bus, info);
                for (int32 c = 0; c < info.channelCount; ++c)
                    pointers[(size_t) bus].push_back (channels[next++].data());
                Vst::AudioBusBuffers buffers;
                buffers.numChannels = info.channelCount;
                buffers.channelBuffers32 = pointers[(size_t) bus].data();
                buses.push_back (buffers);
            }
        }

        std::vector<std::vector<float*>> inputPointers, outputPointers;
        std::vector<Vst::AudioBusBuffers> inputBuses, outputBuses;
    };

    void fillWithASine (std::vector<std::vector<float>>& channels)
    {
        for (auto& channel : channels)
            for (size_t i = 0; i < channel.size(); ++i)
                channel[i] = static_cast<float> (0.5 * std::sin (0.05 * static_cast<double> (i)));
    }

    // One block through process() over fresh HostBuffers. Gives back process()'s answer and the
    // buffers.
    struct ProcessedBlock
    {
        tresult result = kResultFalse;
        std::vector<std::vector<float>> inputs, outputs;
    };

    ProcessedBlock processBlock (Vst3RawHost::Instance& instance, int frames, int bufferFrames)
    {
        HostBuffers buffers (instance.getComponent(), bufferFrames);
        fillWithASine (buffers.inputs);
        auto data = buffers.processData (frames);

        ProcessedBlock block;
        block.result = instance.getProcessor().process (data);
        block.inputs = std::move (buffers.inputs);
        block.outputs = std::move (buffers.outputs);
        return block;
    }

    bool allUntouched (const std::vector<std::vector<float>>& channels)
    {
        for (auto& channel : channels)
            for (auto sample : channel)
                if (sample != untouched)
                    return false;
        return true;
    }

    Vst::ParamID findParameter (Vst::IEditController& controller, const char* title)
    {
        for (int32 i = 0; i < controller.getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            if (controller.getParameterInfo (i, info) != kResultOk)
                continue;
            std::string name;
            for (auto* c = info.title; *c != 0; ++c)
                name += static_cast<char> (*c);
            if (name == title)
                return info.id;
        }
        ADD_FAILURE() << "no parameter titled " << title;
        return Vst::kNoParamId;
    }

    struct Vst3RawHostTest : ::testing::Test
    {
        void SetUp() override { ASSERT_TRUE (plugin.isLoaded()) << "the VST3 build did not load"; }

        ScratchHome home;
        Vst3RawHost::Instance plugin;
    };
}

// The buffers are prepared for the maxSamplesPerBlock of setupProcessing: a longer block, or a
// negative length, is refused before anything is read or written (the valgrind run of this
// suite sees the plug-in's own buffers), and blocks within the bounds go on as before.
TEST_F (Vst3RawHostTest, BlocksOutsideTheAnnouncedLengthAreRefusedWithTheBuffersUntouched)
{
    ASSERT_TRUE (plugin.startProcessing (256));

    auto normal = processBlock (plugin, 256, 256);
    ASSERT_EQ (normal.result, kResultOk);
    for (auto& channel : normal.outputs)
        for (size_t i = 0; i < channel.size(); ++i)
            ASSERT_TRUE (std::isfinite (channel[i]) && channel[i] != untouched) << "frame " << i;

    struct Refused
    {
        int frames, bufferFrames;
    };
    for (const auto [frames, bufferFrames] : { Refused { 8192, 8192 }, Refused { 257, 257 }, Refused { -1, 256 }, Refused { INT_MIN, 256 } })
    {
        SCOPED_TRACE ("frames " + std::to_string (frames));
        const auto refused = processBlock (plugin, frames, bufferFrames);
        EXPECT_EQ (refused.result, kInvalidArgument);
        EXPECT_TRUE (allUntouched (refused.outputs));
    }

    EXPECT_EQ (processBlock (plugin, 256, 256).result, kResultOk);
    EXPECT_EQ (processBlock (plugin, 0, 256).result, kResultOk);
}

// The SDK's getParameterInfo throws for an index out of range; every such index is answered.
TEST_F (Vst3RawHostTest, ParameterIndicesOutOfRangeAreAnsweredAsInvalid)
{
    auto& controller = plugin.getController();
    const auto count = controller.getParameterCount();
    ASSERT_GT (count, 0);

    for (const auto index : { -1, count, count + 1, INT_MIN, INT_MAX })
    {
        Vst::ParameterInfo info {};
        EXPECT_EQ (controller.getParameterInfo (index, info), kInvalidArgument) << "index " << index;
    }
    for (const auto index : { 0, count - 1 })
    {
        Vst::ParameterInfo info {};
        EXPECT_EQ (controller.getParameterInfo (index, info), kResultOk) << "index " << index;
    }
}

// The MIDI mapping's table covers 16 channels and kCountCtrlNumber controllers: numbers outside
// are answered as invalid instead of being read from outside the table.
TEST_F (Vst3RawHostTest, MidiControllerAssignmentsOutsideTheChannelsAndControllersAreInvalid)
{
    void* object = nullptr;
    ASSERT_EQ (plugin.getController().queryInterface (Vst::IMidiMapping::iid, &object), kResultOk);
    auto* mapping = static_cast<Vst::IMidiMapping*> (object);

    struct Request
    {
        int16 channel;
        Vst::CtrlNumber controller;
        tresult expected;
    };
    const Request requests[] = {
        { 0, 7, kResultTrue },
        { 15, Vst::kCountCtrlNumber - 1, kResultTrue },
        { -1, 7, kInvalidArgument },
        { 16, 7, kInvalidArgument },
        { 0, -1, kInvalidArgument },
        { 0, Vst::kCountCtrlNumber, kInvalidArgument },
        { 32767, 32767, kInvalidArgument },
    };
    for (const auto& request : requests)
    {
        Vst::ParamID id = 0;
        EXPECT_EQ (mapping->getMidiControllerAssignment (0, request.channel, request.controller, id), request.expected)
            << "channel " << request.channel << ", controller " << request.controller;
    }
    mapping->release();
}

// IBStream lets read() deliver fewer bytes than asked for; a state that arrives 100 bytes at a
// time restores exactly as one read at once does.
TEST_F (Vst3RawHostTest, StateReadInPiecesOf100BytesRestores)
{
    auto& controller = plugin.getController();
    const auto drive = findParameter (controller, "Drive");
    ASSERT_EQ (controller.setParamNormalized (drive, 0.123), kResultOk);
    const auto saved = plugin.getState();
    ASSERT_GT (saved.size(), 300u);

    for (const auto bytesPerRead : { 100, 1, 0x7fffffff })
    {
        SCOPED_TRACE ("bytes per read " + std::to_string (bytesPerRead));
        Vst3RawHost::Instance second;
        ASSERT_TRUE (second.isLoaded());
        ASSERT_NE (second.getState(), saved);

        Vst3RawHost::MemoryStream stream (saved, bytesPerRead);
        EXPECT_EQ (second.getComponent().setState (&stream), kResultOk);
        EXPECT_EQ (second.getState(), saved);
    }
}

// A block the processor cannot read is answered kResultFalse, and the plug-in keeps its state.
TEST_F (Vst3RawHostTest, UnreadableStateIsRefusedAndTheCurrentStateStays)
{
    auto& controller = plugin.getController();
    ASSERT_EQ (controller.setParamNormalized (findParameter (controller, "Drive"), 0.123), kResultOk);
    const auto current = plugin.getState();
    ASSERT_GT (current.size(), 300u);

    std::vector<char> garbage (1000);
    std::mt19937 random (29);
    for (auto& byte : garbage)
        byte = static_cast<char> (random());

    const std::pair<const char*, std::vector<char>> blocks[] = {
        { "one byte", { 'x' } },
        { "garbage", garbage },
        { "first half of a valid state", { current.begin(), current.begin() + static_cast<long> (current.size() / 2) } },
        { "64 MB of x", std::vector<char> (64 * 1024 * 1024, 'x') },
    };

    for (const auto& [name, bytes] : blocks)
    {
        SCOPED_TRACE (name);
        Vst3RawHost::MemoryStream stream (bytes);
        EXPECT_EQ (plugin.getComponent().setState (&stream), kResultFalse);
        EXPECT_EQ (plugin.getState(), current);
    }
}

// A host's audio thread: blocks with a playing transport, with no parameter changes and with
// changes in every block (several points per parameter, a learned MIDI controller's among them),
// neither allocate nor free. Everything the host hands over is made before.
TEST_F (Vst3RawHostTest, ProcessAllocatesNothingOnTheAudioThreadWithOrWithoutParameterChanges)
{
    constexpr int frames = 256;
    ASSERT_TRUE (plugin.startProcessing (frames));

    auto& controller = plugin.getController();
    std::vector<Vst::ParamID> automated;
    for (const auto* title : { "Drive", "Time L", "Feedback L", "Option Ping Pong", "Dry", "LFO sync", "Mode" })
        automated.push_back (findParameter (controller, title));
    void* object = nullptr;
    ASSERT_EQ (controller.queryInterface (Vst::IMidiMapping::iid, &object), kResultOk);
    auto* mapping = static_cast<Vst::IMidiMapping*> (object);
    Vst::ParamID modWheel = 0;
    ASSERT_EQ (mapping->getMidiControllerAssignment (0, 0, Vst::kCtrlModWheel, modWheel), kResultTrue);
    mapping->release();
    automated.push_back (modWheel);

    HostBuffers buffers (plugin.getComponent(), frames);
    fillWithASine (buffers.inputs);

    Vst::ProcessContext context {};
    context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kProjectTimeMusicValid;
    context.sampleRate = Vst3RawHost::sampleRate;
    context.tempo = 120.0;

    Vst3RawHost::ParameterChanges inputChanges, outputChanges;
    auto data = buffers.processData (frames);
    data.inputParameterChanges = &inputChanges;
    data.outputParameterChanges = &outputChanges;
    data.processContext = &context;

    const auto processBlocks = [&] (int numBlocks, bool withChanges)
    {
        for (int block = 0; block < numBlocks; ++block)
        {
            inputChanges.clear();
            outputChanges.clear();
            if (withChanges)
                for (size_t i = 0; i < automated.size(); ++i)
                    for (int point = 0; point < 3; ++point)
                        inputChanges.add (automated[i], point * frames / 3, static_cast<double> ((block + point + (int) i) % 5) * 0.25);
            data.processContext->projectTimeSamples += frames;
            data.processContext->projectTimeMusic = static_cast<double> (data.processContext->projectTimeSamples) / Vst3RawHost::sampleRate * 2.0;
            if (plugin.getProcessor().process (data) != kResultOk)
                return false;
        }
        return true;
    };

    const struct
    {
        const char* name;
        bool withChanges;
    } cases[] = { { "no parameter changes", false }, { "parameter changes in every block", true } };
    std::size_t allocations[std::size (cases)] {};
    bool processed = true;

    // The thread's first block of each kind is not counted: the wrapper's first parameter change
    // on a thread touches a thread-local flag, and the dynamic loader allocates a thread's storage
    // for the thread-locals of a library loaded with dlopen at their first use, once per thread.
    std::thread audioThread ([&]
    {
        processed = processBlocks (1, false) && processBlocks (1, true);
        for (size_t i = 0; i < std::size (cases); ++i)
        {
            ScopedAllocationCounter counter;
            processed = processBlocks (48, cases[i].withChanges) && processed;
            allocations[i] = counter.count();
        }
    });
    audioThread.join();

    EXPECT_TRUE (processed);
    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_EQ (allocations[i], 0u) << "in 48 blocks with " << cases[i].name;
}

//==============================================================================
// Hosts such as Ardour give every plug-in window one run loop, which JUCE's wrapper attaches its
// descriptors to once for all of its editors. Closing one editor leaves that loop attached for
// the others: the editor still open answers the mouse.
TEST (Vst3RawHostEditors, AnEditorOnTheHostsSharedRunLoopAnswersClicksAfterAnotherOneCloses)
{
    auto firstWindow = std::make_unique<X11ParentWindow> (912, 560);
    if (! firstWindow->isOpen())
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    X11ParentWindow secondWindow (912, 560); // over the first one, both at the screen's corner

    ScratchHome home;
    Vst3RawHost::RunLoop runLoop;
    Vst3RawHost::ComponentHandler host;
    Vst3RawHost::Instance first, second;
    ASSERT_TRUE (first.isLoaded() && second.isLoaded());
    second.getController().setComponentHandler (&host);
    const auto pingPong = findParameter (second.getController(), "Option Ping Pong");

    ASSERT_TRUE (first.openEditor (firstWindow->id(), runLoop));
    ASSERT_TRUE (second.openEditor (secondWindow.id(), runLoop));
    ASSERT_TRUE (runLoop.dispatchUntil ([&] { return pluginWindowIsViewable (secondWindow.id()); }));

    // PING PONG lies at (323, 430) in the editor; a click switches it.
    const auto clickPingPongUntil = [&] (Vst::ParamValue expected)
    {
        host.edits.clear();
        EXPECT_TRUE (clickInPluginWindow (secondWindow.id(), 323, 430));
        return runLoop.dispatchUntil ([&]
        {
            return std::find (host.edits.begin(), host.edits.end(), std::make_pair (pingPong, expected)) != host.edits.end();
        });
    };
    ASSERT_TRUE (clickPingPongUntil (1.0)) << "while both editors are open";

    first.closeEditor();
    firstWindow.reset();
    EXPECT_TRUE (clickPingPongUntil (0.0)) << "after the other editor closed";
}

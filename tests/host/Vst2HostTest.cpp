#include "support/ParameterTable.h"
#include "ScratchHome.h"
#include "Vst2Host.h"
#include "support/X11ParentWindow.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <thread>
#include <chrono>
#include <filesystem>
#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
    using Channels = std::vector<std::vector<float>>;

    // Distinct sines per channel, so that a channel copied from the wrong place shows.
    Channels makeInput (int numChannels, int block)
    {
        Channels channels (static_cast<size_t> (numChannels), std::vector<float> (Vst2Host::blockSize));
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < Vst2Host::blockSize; ++i)
            {
                const auto t = static_cast<double> (block * Vst2Host::blockSize + i) / Vst2Host::sampleRate;
                channels[(size_t) c][(size_t) i] = static_cast<float> (0.5 * std::sin (2.0 * M_PI * (220.0 * (c + 1)) * t));
            }
        return channels;
    }

    bool allFinite (const Channels& channels)
    {
        for (auto& channel : channels)
            for (auto sample : channel)
                if (! std::isfinite (sample))
                    return false;
        return true;
    }

    float peak (const std::vector<float>& channel)
    {
        float result = 0.0f;
        for (auto sample : channel)
            result = std::max (result, std::abs (sample));
        return result;
    }

    struct Vst2HostTest : ::testing::Test
    {
        void SetUp() override { ASSERT_TRUE (plugin.isLoaded()) << "the VST2 build did not load"; }

        ScratchHome home;
        Vst2Host::Instance plugin;
    };
}

TEST_F (Vst2HostTest, IdentifiesAsQelVeskXFromQelWenzorra)
{
    auto& effect = plugin.aeffect();
    EXPECT_EQ (effect.magic, kEffectMagic);
    EXPECT_EQ (effect.uniqueID, CCONST ('v', 'e', 'k', 'X'));
    EXPECT_EQ (plugin.getText (effGetEffectName), "QEL Vesk X");
    EXPECT_EQ (plugin.getText (effGetProductString), "QEL Vesk X");
    EXPECT_EQ (plugin.getText (effGetVendorString), "QEL-Wenzorra");
    EXPECT_EQ (plugin.dispatch (effGetPlugCategory), kPlugCategEffect);
    EXPECT_NE (effect.flags & effFlagsCanReplacing, 0);
    EXPECT_NE (effect.flags & effFlagsProgramChunks, 0);
    EXPECT_EQ (effect.flags & effFlagsIsSynth, 0);
    // VST2 cannot disable a bus, so the sidechain is always there: main and sidechain in stereo.
    EXPECT_EQ (effect.numInputs, 4);
    EXPECT_EQ (effect.numOutputs, 2);
}

TEST_F (Vst2HostTest, ExposesThe32ParametersInLayoutOrderWithNamesAndDefaultTexts)
{
    ASSERT_EQ (plugin.aeffect().numParams, ParameterTable::count);

    for (int i = 0; i < ParameterTable::count; ++i)
    {
        const auto& row = ParameterTable::rows[i];
        SCOPED_TRACE (row.id);
        EXPECT_EQ (plugin.getText (effGetParamName, i), row.name);
        EXPECT_FLOAT_EQ (plugin.getParameter (i), row.defaultNormalised);
        if (row.defaultText != nullptr)
        {
            EXPECT_EQ (plugin.getText (effGetParamDisplay, i), row.defaultText);
        }
        EXPECT_EQ (plugin.dispatch (effCanBeAutomated, i), 1);
    }
}

TEST_F (Vst2HostTest, ParameterSetByTheHostReadsBackWithTheTextOfItsRealValue)
{
    for (int i = 0; i < ParameterTable::count; ++i)
    {
        const auto& row = ParameterTable::rows[i];
        SCOPED_TRACE (row.id);
        plugin.setParameter (i, 0.25f);
        EXPECT_FLOAT_EQ (plugin.getParameter (i), 0.25f);

        if (row.defaultText != nullptr)
        {
            char expected[32];
            std::snprintf (expected, sizeof (expected), "%.7f", 0.25 * row.maximum);
            EXPECT_EQ (plugin.getText (effGetParamDisplay, i), expected);
        }
    }
}

// effString2Parameter: a host sets a parameter from typed text. Understood are the parameter's
// own text (also where it is not a number) and finite numbers, optionally with the unit the
// parameter shows; anything else answers 0 and leaves the value alone. A null pointer only asks
// whether the parameter takes text: 1, and nothing changes.
TEST_F (Vst2HostTest, TextForAParameterIsTakenOnlyAsItsOwnTextOrAFiniteNumber)
{
    constexpr int drive = 0, timeL = 3, timeRate = 8;
    constexpr auto string2Parameter = 27; // VST 2.4's effString2Parameter

    // At 0.5, "drive" shows "0.5000000", synced "timeL" "1/4.", the free LFO rate "1.25Hz".
    struct Case
    {
        int index;
        const char* text;
        VstIntPtr answer;
        float value;
    };
    const Case cases[] = {
        { drive, "0.25", 1, 0.25f },       { drive, " 0.25 ", 1, 0.25f },    { drive, "0.5000000", 1, 0.5f },
        { drive, "-2", 1, 0.0f },          { drive, "", 0, 0.5f },           { drive, "abc", 0, 0.5f },
        { drive, "x7", 0, 0.5f },          { drive, "0x10", 0, 0.5f },       { drive, "nan", 0, 0.5f },
        { drive, "inf", 0, 0.5f },         { drive, nullptr, 1, 0.5f },      { timeL, "1/4.", 1, 0.5f },
        { timeL, "0.25s", 1, 0.25f },      { timeL, "1/8", 0, 0.5f },        { timeL, nullptr, 1, 0.5f },
        { timeRate, "1.25Hz", 1, 0.5f },   { timeRate, "0.3 Hz", 1, 0.3f },  { timeRate, "loud5", 0, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (ParameterTable::rows[c.index].id) + " " + (c.text != nullptr ? "\"" + std::string (c.text) + "\"" : "null"));
        plugin.setParameter (c.index, 0.5f);
        EXPECT_EQ (plugin.dispatch (string2Parameter, c.index, 0, const_cast<char*> (c.text)), c.answer);
        EXPECT_FLOAT_EQ (plugin.getParameter (c.index), c.value);
    }

    // A host that asks every parameter whether it takes text changes none of them.
    for (int i = 0; i < ParameterTable::count; ++i)
        plugin.setParameter (i, 0.25f);
    for (int i = 0; i < ParameterTable::count; ++i)
    {
        EXPECT_EQ (plugin.dispatch (string2Parameter, i, 0, nullptr), 1) << ParameterTable::rows[i].id;
        EXPECT_FLOAT_EQ (plugin.getParameter (i), 0.25f) << ParameterTable::rows[i].id;
    }
    char text[] = "0.5";
    EXPECT_EQ (plugin.dispatch (string2Parameter, ParameterTable::count, 0, text), 0);
}

TEST_F (Vst2HostTest, ValuesThatAreNotNumbersNeverReachAParameterOrTheChunk)
{
    constexpr int drive = 0;
    constexpr auto string2Parameter = 27;

    for (auto bad : { std::nanf (""), -std::nanf (""), INFINITY, -INFINITY })
    {
        plugin.setParameter (drive, bad);
        EXPECT_FLOAT_EQ (plugin.getParameter (drive), 0.5f);
    }
    char nan[] = "nan";
    plugin.dispatch (string2Parameter, drive, 0, nan);
    EXPECT_FLOAT_EQ (plugin.getParameter (drive), 0.5f);

    const auto chunk = plugin.getChunk();
    const std::string chunkText (chunk.begin(), chunk.end());
    EXPECT_EQ (chunkText.find ("\"nan\""), std::string::npos);
    EXPECT_EQ (chunkText.find ("\"-nan\""), std::string::npos);
    EXPECT_NE (chunkText.find ("drive=\"0.5\""), std::string::npos) << chunkText;
}

TEST_F (Vst2HostTest, AnswersOneProgramNamedDefault)
{
    EXPECT_EQ (plugin.aeffect().numPrograms, 1);
    EXPECT_EQ (plugin.dispatch (effGetProgram), 0);

    char name[256] = {};
    EXPECT_EQ (plugin.dispatch (effGetProgramNameIndexed, 0, 0, name), 1);
    EXPECT_STREQ (name, "default");
    EXPECT_EQ (plugin.dispatch (effGetProgramNameIndexed, 1, 0, name), 0);
}

// Hosts ask with VST 2.4's own numbers; fst knows these requests only by numbers it made up, so
// they are spelled out here and never taken from fst's names.
TEST_F (Vst2HostTest, AnswersRequestsMadeWithTheRealVst24Numbers)
{
    struct Request
    {
        const char* name;
        int opcode;
        VstIntPtr expected;
    };

    const Request requests[] = {
        { "tail size: the largest value for the infinite tail", 52, INT_MAX },
        { "MIDI input channels: all 16", 78, 16 },
    };

    for (const auto& request : requests)
        EXPECT_EQ (plugin.dispatch (request.opcode), request.expected) << request.name;
}

TEST_F (Vst2HostTest, BypassSetWithTheRealVst24NumberPassesTheInputThroughUntilLifted)
{
    constexpr int setBypass = 44;
    char bypass[] = "bypass";
    EXPECT_EQ (plugin.dispatch (effCanDo, 0, 0, bypass), 1);

    plugin.resume();
    auto processedBlock = [this] (int block)
    {
        auto inputs = makeInput (plugin.aeffect().numInputs, block);
        Channels outputs (2, std::vector<float> (Vst2Host::blockSize, NAN));
        EXPECT_TRUE (plugin.process (inputs, outputs));
        inputs.resize (2); // the main input, without the sidechain
        return std::make_pair (inputs, outputs);
    };

    EXPECT_EQ (plugin.dispatch (setBypass, 0, 1), 1);
    for (int block = 0; block < 4; ++block)
    {
        const auto [inputs, outputs] = processedBlock (block);
        EXPECT_EQ (outputs, inputs) << "bypassed block " << block;
    }

    EXPECT_EQ (plugin.dispatch (setBypass, 0, 0), 1);
    bool changed = false;
    for (int block = 4; block < 8; ++block)
    {
        const auto [inputs, outputs] = processedBlock (block);
        ASSERT_TRUE (allFinite (outputs));
        changed = changed || outputs != inputs;
    }
    EXPECT_TRUE (changed) << "the plug-in stayed bypassed";
}

TEST_F (Vst2HostTest, ProcessReplacingGivesFiniteOutputOnEveryChannel)
{
    plugin.resume();

    float loudest[2] = {};
    for (int block = 0; block < 8; ++block)
    {
        auto inputs = makeInput (plugin.aeffect().numInputs, block);
        Channels outputs (2, std::vector<float> (Vst2Host::blockSize, NAN));
        ASSERT_TRUE (plugin.process (inputs, outputs));

        ASSERT_TRUE (allFinite (outputs)) << "block " << block;
        for (int c = 0; c < 2; ++c)
            loudest[c] = std::max (loudest[c], peak (outputs[(size_t) c]));
    }

    // At the default settings the dry signal is half up: neither side may stay silent.
    EXPECT_GT (loudest[0], 0.01f);
    EXPECT_GT (loudest[1], 0.01f);
}

TEST_F (Vst2HostTest, ChunkRestoredInASecondInstanceGivesTheSameChunkAndValues)
{
    const float changed[] = { 0.1f, 0.9f, 0.3f };
    for (int i = 0; i < ParameterTable::count; ++i)
        plugin.setParameter (i, changed[i % 3]);

    const auto chunk = plugin.getChunk();
    ASSERT_FALSE (chunk.empty());

    Vst2Host::Instance second;
    ASSERT_TRUE (second.isLoaded());
    second.setChunk (chunk);

    EXPECT_EQ (second.getChunk(), chunk);
    for (int i = 0; i < ParameterTable::count; ++i)
        EXPECT_FLOAT_EQ (second.getParameter (i), plugin.getParameter (i)) << ParameterTable::rows[i].id;
}

TEST_F (Vst2HostTest, DamagedChunkLeavesEveryParameterAlone)
{
    auto valid = plugin.getChunk();
    ASSERT_GT (valid.size(), 16u);

    std::vector<std::vector<char>> damaged;
    damaged.push_back ({ 'x' });
    damaged.emplace_back (valid.begin(), valid.begin() + static_cast<long> (valid.size() / 2));
    auto flipped = valid;
    for (size_t i = 8; i < flipped.size(); i += 3)
        flipped[i] = static_cast<char> (flipped[i] ^ 0x5a);
    damaged.push_back (flipped);
    damaged.emplace_back (4096, '\xff');

    for (size_t k = 0; k < damaged.size(); ++k)
    {
        SCOPED_TRACE ("damaged chunk " + std::to_string (k));
        plugin.setChunk (damaged[k]);
        for (int i = 0; i < ParameterTable::count; ++i)
            EXPECT_FLOAT_EQ (plugin.getParameter (i), ParameterTable::rows[i].defaultNormalised)
                << ParameterTable::rows[i].id;
    }
}

namespace
{
    // The chunk with one more controller binding: the host state block is a small header, the
    // preset element as single-line text and a zero byte.
    std::vector<char> withControllerBinding (const std::vector<char>& chunk, int controller, const std::string& id)
    {
        if (chunk.size() < 9)
            return {};
        std::string text (chunk.begin() + 8, chunk.end() - 1);
        const std::string empty = "<midimap/>";
        const auto at = text.find (empty);
        if (at == std::string::npos)
            return {};
        text.replace (at, empty.size(), "<midimap><map param=\"" + id + "\" controllernumber=\""
                                            + std::to_string (controller) + "\"/></midimap>");

        std::vector<char> result (chunk.begin(), chunk.begin() + 4);
        const auto length = static_cast<std::uint32_t> (text.size());
        for (int b = 0; b < 4; ++b)
            result.push_back (static_cast<char> ((length >> (8 * b)) & 0xff));
        result.insert (result.end(), text.begin(), text.end());
        result.push_back (0);
        return result;
    }
}

TEST_F (Vst2HostTest, DenseControllerStreamInOneBlockEndsAtItsLastValue)
{
    // Drive (index 0) bound to controller 7; 8192 changes of it in one real-time block.
    const auto bound = withControllerBinding (plugin.getChunk(), 7, "drive");
    ASSERT_FALSE (bound.empty());
    plugin.setChunk (bound);
    plugin.resume();

    constexpr int numChanges = 8192;
    const auto valueAt = [] (int i) { return static_cast<unsigned char> ((i * 5 + 3) % 127); };
    std::vector<std::vector<unsigned char>> messages;
    for (int i = 0; i < numChanges; ++i)
        messages.push_back ({ 0xb0, 7, valueAt (i) });
    plugin.sendMidi (messages);

    Channels inputs (static_cast<size_t> (plugin.aeffect().numInputs), std::vector<float> (Vst2Host::blockSize));
    Channels outputs (static_cast<size_t> (plugin.aeffect().numOutputs), std::vector<float> (Vst2Host::blockSize));
    ASSERT_TRUE (plugin.process (inputs, outputs));

    // The change reaches the parameter on the plug-in's message thread, within a few timer ticks.
    const auto last = static_cast<float> (valueAt (numChanges - 1)) / 127.0f;
    for (int wait = 0; wait < 200 && plugin.getParameter (0) != last; ++wait)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    EXPECT_FLOAT_EQ (plugin.getParameter (0), last);
}

TEST_F (Vst2HostTest, RestoringAChunkAutomatesOnlyTheParametersItChanges)
{
    plugin.setParameter (0, 0.2f);
    plugin.setParameter (3, 0.7f);
    const auto saved = plugin.getChunk();
    const float savedValues[] = { plugin.getParameter (1), plugin.getParameter (5), plugin.getParameter (20) };

    plugin.setParameter (1, 0.1f);
    plugin.setParameter (5, 0.0f);
    plugin.setParameter (20, 0.9f);
    Vst2Host::takeAutomations();

    plugin.setChunk (saved);
    auto told = Vst2Host::takeAutomations();
    ASSERT_EQ (told.size(), 3u) << "the host hears of the three parameters the chunk changes, once each";
    std::sort (told.begin(), told.end(), [] (auto& a, auto& b) { return a.index < b.index; });
    const int indices[] = { 1, 5, 20 };
    for (size_t k = 0; k < 3; ++k)
    {
        EXPECT_EQ (told[k].index, indices[k]);
        EXPECT_FLOAT_EQ (told[k].value, savedValues[k]);
        EXPECT_FLOAT_EQ (plugin.getParameter (indices[k]), savedValues[k]);
    }

    plugin.setChunk (saved);
    EXPECT_TRUE (Vst2Host::takeAutomations().empty()) << "a chunk equal to the current state changes nothing";
}

//==============================================================================
namespace
{
    struct ArrangementCase
    {
        const char* name;
        int inputType;
        std::vector<int> inputSpeakers;
        int outputType;
        std::vector<int> outputSpeakers;
        bool accepted;
    };

    const std::vector<int> mono { kSpeakerM };
    const std::vector<int> stereo { kSpeakerL, kSpeakerR };
    const std::vector<int> surround51 { kSpeakerL, kSpeakerR, kSpeakerC, kSpeakerLfe, kSpeakerLs, kSpeakerRs };
    // 5.1 as real hosts send it, with VST 2.4's numbers (fst made up its own for these).
    constexpr int realArrangement51 = 15;
    const std::vector<int> realSurround51 { 1, 2, 3, 4, 5, 6 };

    const ArrangementCase arrangementCases[] = {
        { "StereoInStereoOut", kSpeakerArrStereo, stereo, kSpeakerArrStereo, stereo, true },
        { "MonoInStereoOut", kSpeakerArrMono, mono, kSpeakerArrStereo, stereo, true },
        { "MonoInMonoOut", kSpeakerArrMono, mono, kSpeakerArrMono, mono, true },
        { "SurroundInRefused", kSpeakerArr51, surround51, kSpeakerArrStereo, stereo, false },
        { "SurroundOutRefused", kSpeakerArrStereo, stereo, kSpeakerArr51, surround51, false },
        { "RealSurroundNumbersInRefused", realArrangement51, realSurround51, kSpeakerArrStereo, stereo, false },
        { "RealSurroundNumbersOutRefused", kSpeakerArrStereo, stereo, realArrangement51, realSurround51, false },
    };

    void PrintTo (const ArrangementCase& arrangement, std::ostream* os) { *os << arrangement.name; }

    struct Vst2SpeakerArrangement : Vst2HostTest, ::testing::WithParamInterface<ArrangementCase> {};
}

// The host hands over its own arrangement structs, sized to their channels: the plug-in must
// read no further, answer as the bus rules say, and process with whichever layout it then holds
// (a refused arrangement leaves stereo in place). The host keeps passing as many channels as
// the AEffect announces; only the plug-in's own output channels are written.
TEST_P (Vst2SpeakerArrangement, IsAnsweredByTheBusRulesAndProcessedWithTheResultingLayout)
{
    const auto& param = GetParam();
    const Vst2Host::SpeakerArrangement input (param.inputType, param.inputSpeakers);
    const Vst2Host::SpeakerArrangement output (param.outputType, param.outputSpeakers);

    EXPECT_EQ (plugin.setSpeakerArrangement (input, output), param.accepted);

    const auto numMainIn = param.accepted ? param.inputSpeakers.size() : 2u;
    const auto numOut = param.accepted ? param.outputSpeakers.size() : 2u;

    plugin.resume();
    float loudest = 0.0f;
    for (int block = 0; block < 4; ++block)
    {
        auto inputs = makeInput (plugin.aeffect().numInputs, block);
        Channels outputs (static_cast<size_t> (plugin.aeffect().numOutputs), std::vector<float> (Vst2Host::blockSize, NAN));
        ASSERT_TRUE (plugin.process (inputs, outputs));

        outputs.resize (numOut);
        ASSERT_TRUE (allFinite (outputs)) << "block " << block;
        loudest = std::max (loudest, peak (outputs[0]));

        // A mono input feeds both sides: every output channel carries the processed signal,
        // never the sidechain that follows the main input in the plug-in's buffer.
        if (numMainIn == 1)
        {
            for (size_t c = 1; c < numOut; ++c)
                EXPECT_EQ (outputs[c], outputs[0]) << "output channel " << c << ", block " << block;
        }
    }
    EXPECT_GT (loudest, 0.01f);
}

INSTANTIATE_TEST_SUITE_P (Vst2Host,
                          Vst2SpeakerArrangement,
                          ::testing::ValuesIn (arrangementCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
namespace
{
    // How a host lays out its output pointers: hosts with outputs switched off pass the same
    // buffer for several channels, or none at all.
    enum class OutputLayout
    {
        separate,
        shared,  // outputs[1] == outputs[0]
        missing, // outputs[1] == nullptr
    };

    struct BlockLengthCase
    {
        const char* name;
        OutputLayout layout;
        int frames;                   // the length of the blocks after the first one of 512
        int blockSizeWhileResumed;    // sent by effSetBlockSize after the first block; 0: none
    };

    const BlockLengthCase blockLengthCases[] = {
        { "SharedOutput1025Frames", OutputLayout::shared, 1025, 0 },
        { "SharedOutput4096Frames", OutputLayout::shared, 4096, 0 },
        { "SharedOutputAfterSizeChangeWhileResumed", OutputLayout::shared, 4096, 4096 },
        { "MissingOutput1025Frames", OutputLayout::missing, 1025, 0 },
        { "MissingOutput4096Frames", OutputLayout::missing, 4096, 0 },
        { "MissingOutputAfterSizeChangeWhileResumed", OutputLayout::missing, 4096, 4096 },
    };

    void PrintTo (const BlockLengthCase& blockCase, std::ostream* os) { *os << blockCase.name; }

    constexpr float untouched = 12345.0f;
    constexpr int guardFrames = 64;

    // One block of `frames` frames from `startFrame` on, with every input channel filled and the
    // outputs laid out as given. Each host buffer is followed by guard frames that the plug-in
    // must leave alone. Gives back what the host sees in its buffers: one channel per output
    // pointer that is not null and not a repeat.
    Channels processBlockOf (Vst2Host::Instance& instance, OutputLayout layout, int frames, int startFrame)
    {
        auto& effect = instance.aeffect();
        Channels inputs (static_cast<size_t> (effect.numInputs), std::vector<float> (static_cast<size_t> (frames)));
        for (size_t c = 0; c < inputs.size(); ++c)
            for (int i = 0; i < frames; ++i)
            {
                const auto t = static_cast<double> (startFrame + i) / Vst2Host::sampleRate;
                inputs[c][(size_t) i] = static_cast<float> (0.5 * std::sin (2.0 * M_PI * (220.0 * double (c + 1)) * t));
            }

        const auto numBuffers = layout == OutputLayout::separate ? static_cast<size_t> (effect.numOutputs) : 1u;
        Channels buffers (numBuffers, std::vector<float> (static_cast<size_t> (frames + guardFrames), untouched));

        std::vector<float*> in, out;
        for (auto& channel : inputs)
            in.push_back (channel.data());
        for (int c = 0; c < effect.numOutputs; ++c)
        {
            if (layout == OutputLayout::separate)
                out.push_back (buffers[(size_t) c].data());
            else if (c == 0 || layout == OutputLayout::shared)
                out.push_back (buffers[0].data());
            else
                out.push_back (nullptr);
        }

        effect.processReplacing (&effect, in.data(), out.data(), frames);

        for (auto& buffer : buffers)
        {
            for (int i = frames; i < frames + guardFrames; ++i)
                EXPECT_EQ (buffer[(size_t) i], untouched) << "written past the host's buffer at frame " << i;
            buffer.resize (static_cast<size_t> (frames));
        }
        return buffers;
    }

    struct Vst2BlockLength : Vst2HostTest, ::testing::WithParamInterface<BlockLengthCase> {};
}

// Blocks longer than the size announced at resume (or sent again while resumed) reach the
// plug-in's scratch channels when the host shares or leaves out an output. They give what the
// same blocks give with separate outputs, and nothing is written past any buffer (the valgrind
// run of this suite sees the plug-in's own buffers).
TEST_P (Vst2BlockLength, LongerThanAnnouncedGivesWhatSeparateOutputsGive)
{
    const auto& param = GetParam();
    Vst2Host::Instance reference;
    ASSERT_TRUE (reference.isLoaded());

    plugin.resume();
    reference.resume();

    int startFrame = 0;
    for (int block = 0; block < 4; ++block)
    {
        SCOPED_TRACE ("block " + std::to_string (block));
        const auto frames = block == 0 ? Vst2Host::blockSize : param.frames;
        if (block == 1 && param.blockSizeWhileResumed > 0)
        {
            plugin.dispatch (effSetBlockSize, 0, param.blockSizeWhileResumed);
            reference.dispatch (effSetBlockSize, 0, param.blockSizeWhileResumed);
        }

        const auto got = processBlockOf (plugin, param.layout, frames, startFrame);
        const auto expected = processBlockOf (reference, OutputLayout::separate, frames, startFrame);
        startFrame += frames;

        ASSERT_EQ (got.size(), 1u);
        ASSERT_TRUE (allFinite (expected));
        EXPECT_GT (peak (expected[0]), 0.01f);
        // The shared buffer holds the last channel written into it; a missing output only drops
        // its channel.
        const auto& expectedChannel = param.layout == OutputLayout::shared ? expected.back() : expected.front();
        EXPECT_EQ (got[0], expectedChannel);
    }
}

INSTANTIATE_TEST_SUITE_P (Vst2Host,
                          Vst2BlockLength,
                          ::testing::ValuesIn (blockLengthCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

// A block processed in pieces hands each piece the MIDI events due within it, at their own
// frame: All Sound Off empties the delay lines exactly where it does with separate outputs.
TEST_F (Vst2HostTest, MidiEventsOfABlockProcessedInPiecesTakeEffectAtTheirOwnFrame)
{
    Vst2Host::Instance reference, withoutEvent;
    ASSERT_TRUE (reference.isLoaded() && withoutEvent.isLoaded());
    for (auto* instance : { &plugin, &reference, &withoutEvent })
        instance->resume();

    VstMidiEvent allSoundOff {};
    allSoundOff.type = kVstMidiType;
    allSoundOff.byteSize = sizeof (allSoundOff);
    allSoundOff.deltaFrames = 3000;
    allSoundOff.midiData[0] = static_cast<unsigned char> (0xb0);
    allSoundOff.midiData[1] = 120;
    // VstEvents ends in a flexible array: room for its one pointer follows it.
    alignas (VstEvents) unsigned char storage[sizeof (VstEvents) + sizeof (VstEvent*)] = {};
    auto* events = reinterpret_cast<VstEvents*> (storage);
    events->numEvents = 1;
    events->events[0] = reinterpret_cast<VstEvent*> (&allSoundOff);

    // Long enough for the echoes of the first blocks to be sounding when the event comes.
    constexpr int frames = 4096, blocks = 12;
    int startFrame = 0;
    for (int block = 0; block < blocks; ++block)
    {
        SCOPED_TRACE ("block " + std::to_string (block));
        if (block == blocks - 1)
        {
            plugin.dispatch (effProcessEvents, 0, 0, events);
            reference.dispatch (effProcessEvents, 0, 0, events);
        }
        const auto got = processBlockOf (plugin, OutputLayout::missing, frames, startFrame);
        const auto expected = processBlockOf (reference, OutputLayout::separate, frames, startFrame);
        const auto unaffected = processBlockOf (withoutEvent, OutputLayout::separate, frames, startFrame);
        startFrame += frames;

        EXPECT_TRUE (got[0] == expected[0]);
        if (block == blocks - 1)
        {
            EXPECT_TRUE (std::equal (expected[0].begin(), expected[0].begin() + 3000, unaffected[0].begin()));
            EXPECT_FALSE (expected[0] == unaffected[0]) << "the event changed nothing";
        }
    }
}

namespace
{
    // The host's transport, playing at 120 BPM in 4/4 from the start of the song, as it stands
    // at `frame`; reported to every instance while it lives, and no transport again after it.
    class PlayingTransport
    {
    public:
        explicit PlayingTransport (int frame)
        {
            VstTimeInfo info {};
            info.samplePos = frame;
            info.sampleRate = Vst2Host::sampleRate;
            info.tempo = 120.0;
            info.ppqPos = frame / static_cast<double> (Vst2Host::sampleRate) * info.tempo / 60.0;
            info.barStartPos = 4.0 * std::floor (info.ppqPos / 4.0);
            info.timeSigNumerator = 4;
            info.timeSigDenominator = 4;
            info.flags = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstTimeSigValid;
            Vst2Host::setTimeInfo (&info);
        }

        ~PlayingTransport() { Vst2Host::setTimeInfo (nullptr); }

        PlayingTransport (const PlayingTransport&) = delete;
        PlayingTransport& operator= (const PlayingTransport&) = delete;
    };

    struct SyncedLfoCase
    {
        const char* name;
        int announcedSize; // effSetBlockSize before resume
        int frames;
    };

    const SyncedLfoCase syncedLfoCases[] = {
        { "BlockFourTimesTheAnnouncedSize", 512, 2048 },
        { "BlockOfTheAnnouncedSize32768", 32768, 32768 },
    };

    void PrintTo (const SyncedLfoCase& lfoCase, std::ostream* os) { *os << lfoCase.name; }

    struct Vst2SyncedLfo : Vst2HostTest, ::testing::WithParamInterface<SyncedLfoCase> {};
}

// With LFO sync on, the LFO takes its phase from the song position the play head reports, once
// per block. A block with a missing output goes through the scratch channels, which hold twice
// the announced size; a longer block is processed in pieces of that length, and each piece hears
// of the song position at its own first frame: the echoes, whose times the LFO moves, are those
// of separate outputs in blocks of the piece's length. A block no longer than announced is
// never split, however long.
TEST_P (Vst2SyncedLfo, BlockWithAMissingOutputFollowsTheSongPositionAsSeparateOutputsDo)
{
    const auto& param = GetParam();
    Vst2Host::Instance reference;
    ASSERT_TRUE (reference.isLoaded());

    constexpr int timeL = 3, timeR = 4, timeRate = 8, timeDepth = 10, lfosync = 27;
    const std::pair<int, float> settings[] = { { timeL, 0.2f }, { timeR, 0.2f }, { timeRate, 0.9f },
                                               { timeDepth, 1.0f }, { lfosync, 1.0f } };
    for (auto* instance : { &plugin, &reference })
    {
        for (const auto& [index, value] : settings)
            instance->setParameter (index, value);
        instance->dispatch (effSetBlockSize, 0, param.announcedSize);
        instance->resume();
    }

    const auto pieceFrames = std::min (param.frames, 2 * param.announcedSize);

    // Long enough for the echoes of the first pieces to be heard in later ones.
    const auto blocks = std::max (2, 16384 / param.frames);
    int startFrame = 0;
    for (int block = 0; block < blocks; ++block)
    {
        SCOPED_TRACE ("block " + std::to_string (block));
        Channels got;
        {
            const PlayingTransport transport (startFrame);
            got = processBlockOf (plugin, OutputLayout::missing, param.frames, startFrame);
        }

        std::vector<float> expected;
        for (int piece = startFrame; piece < startFrame + param.frames; piece += pieceFrames)
        {
            const PlayingTransport transport (piece);
            const auto output = processBlockOf (reference, OutputLayout::separate, pieceFrames, piece);
            ASSERT_TRUE (allFinite (output));
            expected.insert (expected.end(), output[0].begin(), output[0].end());
        }
        startFrame += param.frames;

        ASSERT_EQ (got.size(), 1u);
        EXPECT_GT (peak (expected), 0.01f);
        const auto differing = std::inner_product (got[0].begin(), got[0].end(), expected.begin(), 0,
                                                   std::plus<>(), std::not_equal_to<>());
        EXPECT_EQ (differing, 0) << "frames differing from separate outputs";
    }
}

INSTANTIATE_TEST_SUITE_P (Vst2Host,
                          Vst2SyncedLfo,
                          ::testing::ValuesIn (syncedLfoCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

// A negative length is no block: nothing is read or written, and the next block is processed.
TEST_F (Vst2HostTest, NegativeBlockLengthIsIgnored)
{
    plugin.resume();
    auto& effect = plugin.aeffect();
    std::vector<float> input (Vst2Host::blockSize, 0.25f), output (Vst2Host::blockSize, untouched);
    std::vector<float*> in ((size_t) effect.numInputs, input.data());
    std::vector<float*> out { output.data(), output.data() };

    effect.processReplacing (&effect, in.data(), out.data(), -1);
    for (auto sample : output)
        ASSERT_EQ (sample, untouched);

    const auto after = processBlockOf (plugin, OutputLayout::shared, Vst2Host::blockSize, 0);
    EXPECT_TRUE (allFinite (after));
}

// fst's VstPinProperties ends with the short label: the plug-in writes its labels, terminator
// included, into the host's struct and not one byte further.
TEST_F (Vst2HostTest, PinPropertiesStayInsideTheHostsStructWithTerminatedLabels)
{
    struct Guarded
    {
        VstPinProperties properties;
        unsigned char guard[16];
    };

    for (const auto opcode : { effGetInputProperties, effGetOutputProperties })
    {
        const auto count = opcode == effGetInputProperties ? plugin.aeffect().numInputs : plugin.aeffect().numOutputs;
        for (int index = 0; index < count; ++index)
        {
            SCOPED_TRACE ((opcode == effGetInputProperties ? "input " : "output ") + std::to_string (index));
            Guarded pin;
            std::memset (&pin, 0xab, sizeof (pin));
            ASSERT_EQ (plugin.dispatch (opcode, index, 0, &pin.properties), 1);

            for (auto byte : pin.guard)
                ASSERT_EQ (byte, 0xab) << "written past the host's struct";

            const auto& properties = pin.properties;
            ASSERT_NE (std::memchr (properties.label, 0, sizeof (properties.label)), nullptr);
            ASSERT_NE (std::memchr (properties.shortLabel, 0, sizeof (properties.shortLabel)), nullptr);
            const std::string label (properties.label), shortLabel (properties.shortLabel);
            EXPECT_FALSE (shortLabel.empty());
            EXPECT_EQ (label.compare (0, shortLabel.size(), shortLabel), 0) << label << " / " << shortLabel;
        }
    }
}

//==============================================================================
#ifndef QEL_VST2_UNLOAD_PROBE
 #error "QEL_VST2_UNLOAD_PROBE must name the unload probe"
#endif
#ifndef QEL_VST2_EDITOR_CLOSE_PROBE
 #error "QEL_VST2_EDITOR_CLOSE_PROBE must name the probe that closes the plug-in with its editor open"
#endif

extern char** environ;

namespace
{
    // Runs a program (the first of `arguments`) in a process of its own, as a host of its own,
    // and answers its wait status; nothing when it could not be started.
    std::optional<int> waitStatusOfProgram (std::vector<std::string> arguments)
    {
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back (argument.data());
        argv.push_back (nullptr);

        pid_t child = 0;
        if (::posix_spawn (&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            return std::nullopt;

        int status = 0;
        while (::waitpid (child, &status, 0) < 0)
            if (errno != EINTR)
                return std::nullopt;
        return status;
    }
}

// A scanner that creates a second instance, never closes it and unloads the library (dlclose)
// must survive: once loaded, the plug-in's code stays mapped under its own threads. Run in a
// child process, ten times, because a thread running in unmapped code does not crash every time.
TEST (Vst2HostUnload, AScannerThatUnloadsTheLibraryWithAnInstanceStillOpenExitsCleanly)
{
    ScratchHome home;

    for (int run = 0; run < 10; ++run)
    {
        SCOPED_TRACE ("run " + std::to_string (run));
        const auto waitStatus = waitStatusOfProgram ({ QEL_VST2_UNLOAD_PROBE, QEL_VST2_LIBRARY });
        ASSERT_TRUE (waitStatus.has_value()) << "the probe did not start";
        const auto status = *waitStatus;

        ASSERT_FALSE (WIFSIGNALED (status)) << "killed by signal " << WTERMSIG (status);
        ASSERT_TRUE (WIFEXITED (status));
        EXPECT_EQ (WEXITSTATUS (status), 0);
    }
}

//==============================================================================
namespace
{
    constexpr int fourCharacters (const char (&text)[5])
    {
        return (int) (((std::uint32_t) (unsigned char) text[0] << 24) | ((std::uint32_t) (unsigned char) text[1] << 16)
                      | ((std::uint32_t) (unsigned char) text[2] << 8) | (std::uint32_t) (unsigned char) text[3]);
    }

    struct EditorSize
    {
        int width = 0, height = 0;
    };

    EditorSize editorRect (Vst2Host::Instance& instance)
    {
        ERect* rect = nullptr;
        if (instance.dispatch (effEditGetRect, 0, 0, &rect) == 0 || rect == nullptr)
            return {};
        return { rect->right - rect->left, rect->bottom - rect->top };
    }
}

// The editor inside a real X11 window of the host, driven by the host's idle calls: open, change
// its content scale, close, open again, in two instances one after the other.
TEST (Vst2HostEditor, OpensInTheHostsWindowFollowsItsScaleClosesAndReopens)
{
    X11ParentWindow parent (912, 560);
    if (! parent.isOpen())
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    ScratchHome home;

    for (int instanceRound = 0; instanceRound < 2; ++instanceRound)
    {
        SCOPED_TRACE (instanceRound);
        Vst2Host::Instance instance;
        ASSERT_TRUE (instance.isLoaded());
        EXPECT_NE (instance.aeffect().flags & effFlagsHasEditor, 0);

        const auto idle = [&]
        {
            for (int i = 0; i < 20; ++i)
            {
                instance.dispatch (effEditIdle);
                parent.sync();
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        };

        for (int opening = 0; opening < 2; ++opening)
        {
            SCOPED_TRACE (opening);
            auto size = editorRect (instance);
            EXPECT_EQ (size.width, 912);
            EXPECT_EQ (size.height, 560);

            EXPECT_NE (instance.dispatch (effEditOpen, 0, 0, reinterpret_cast<void*> (parent.id())), 0);
            idle();
            EXPECT_GE (parent.numChildren(), 1) << "the editor's window lies inside the host's";

            // A host on a high-resolution screen scales the editor by 1.5, then back.
            instance.dispatch (effVendorSpecific, fourCharacters ("PreS"), fourCharacters ("AeCs"), nullptr, 1.5f);
            idle();
            size = editorRect (instance);
            EXPECT_EQ (size.width, 1368);
            EXPECT_EQ (size.height, 840);
            instance.dispatch (effVendorSpecific, fourCharacters ("PreS"), fourCharacters ("AeCs"), nullptr, 1.0f);
            idle();

            instance.dispatch (effEditClose);
            idle();
            EXPECT_EQ (parent.numChildren(), 0) << "closing takes the editor out of the host's window";
        }
    }
}

// A host that closes the plug-in with its editor still open (effClose without effEditClose) must
// survive it, whether the editor was opened once or twice, closed at once or after being shown.
// The editor's window painted while it is being destroyed does not crash every time, so each
// case runs many times, each run a host of its own in a separate program that the test counts
// as crashed when a signal ends it.
TEST (Vst2HostEditor, ClosingThePluginWithItsEditorStillOpenNeverCrashesTheHost)
{
    // A connection to the X server for the whole test: an X server whose last client leaves
    // starts afresh, and refuses connections meanwhile, which would fail the next run. The
    // previous test's window may just have been that last client, so a refusal is tried again.
    std::optional<X11ParentWindow> display;
    for (int attempt = 0; attempt < 50 && std::getenv ("DISPLAY") != nullptr; ++attempt)
    {
        if (display.emplace (1, 1).isOpen())
            break;
        display.reset();
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    if (! display.has_value())
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    ScratchHome home;

    struct Case
    {
        int openings, idleCallsAfterEach;
    };
    constexpr int runsPerCase = 30;

    for (const auto& closing : { Case { 1, 0 }, Case { 2, 0 }, Case { 1, 2 }, Case { 2, 2 } })
    {
        SCOPED_TRACE ("opened " + std::to_string (closing.openings) + " times, "
                      + std::to_string (closing.idleCallsAfterEach) + " idle calls after each");
        int crashed = 0;

        for (int run = 0; run < runsPerCase; ++run)
        {
            const auto status = waitStatusOfProgram ({ QEL_VST2_EDITOR_CLOSE_PROBE,
                                                       std::to_string (closing.openings),
                                                       std::to_string (closing.idleCallsAfterEach) });
            ASSERT_TRUE (status.has_value()) << "the probe did not start";

            if (WIFSIGNALED (*status))
                ++crashed;
            else
                ASSERT_EQ (WEXITSTATUS (*status), 0) << "run " << run << " did not get as far as effClose";
        }

        EXPECT_EQ (crashed, 0) << "runs of " << runsPerCase << " ended by a signal";
    }
}

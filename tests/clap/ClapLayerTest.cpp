// The CLAP layer in process, where the test can also act as the editor: user changes of the
// processor's parameters must reach the host as output events.

#include "ClapPluginInstance.h"
#include "ClapTestHost.h"
#include "engine/documents/PresetDocument.h"
#include "engine/plugin/PluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>


namespace
{
    struct ClapLayer : ::testing::Test
    {
        TempHome home;
        clap_test::Host host;
        const clap_plugin_t* plugin = nullptr;
        juce::AudioProcessor* processor = nullptr;
        const clap_plugin_params_t* params = nullptr;

        void SetUp() override
        {
            auto* instance = new ClapPluginInstance (&host.host);
            plugin = instance->getClapPlugin();
            ASSERT_TRUE (plugin->init (plugin));
            processor = instance->getProcessor();
            ASSERT_NE (processor, nullptr);
            params = static_cast<const clap_plugin_params_t*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
        }

        void TearDown() override
        {
            if (plugin != nullptr)
                plugin->destroy (plugin);
        }

        juce::AudioProcessorParameter& parameter (int index) { return *processor->getParameters()[index]; }

        clap_id idOf (int index)
        {
            clap_param_info_t info {};
            params->get_info (plugin, static_cast<uint32_t> (index), &info);
            return info.id;
        }

        // The events as (type, param id) pairs, and the values of the value events.
        static std::vector<std::pair<uint16_t, clap_id>> summary (const clap_test::OutputEvents& out, std::vector<double>* values = nullptr)
        {
            std::vector<std::pair<uint16_t, clap_id>> result;
            for (size_t i = 0; i < out.events.size(); ++i)
            {
                const auto& header = out.at (i);
                if (header.type == CLAP_EVENT_PARAM_VALUE)
                {
                    const auto& e = reinterpret_cast<const clap_event_param_value_t&> (header);
                    result.emplace_back (header.type, e.param_id);
                    if (values != nullptr)
                        values->push_back (e.value);
                }
                else
                {
                    result.emplace_back (header.type, reinterpret_cast<const clap_event_param_gesture_t&> (header).param_id);
                }
            }
            return result;
        }

        void flush (clap_test::OutputEvents& out)
        {
            clap_test::InputEvents in;
            params->flush (plugin, &in.list, &out.list);
        }

        // A stereo block with the sidechain, in place, over buffers of its own.
        struct Block
        {
            explicit Block (uint32_t frames, const clap_input_events_t* in, const clap_output_events_t* out)
                : left (frames, 0.0f), right (frames, 0.0f), sideL (frames, 0.0f), sideR (frames, 0.0f)
            {
                process.frames_count = frames;
                process.audio_inputs = inputs;
                process.audio_outputs = outputs;
                process.audio_inputs_count = 2;
                process.audio_outputs_count = 1;
                process.in_events = in;
                process.out_events = out;
            }

            std::vector<float> left, right, sideL, sideR;
            float* main[2] = { left.data(), right.data() };
            float* side[2] = { sideL.data(), sideR.data() };
            clap_audio_buffer_t inputs[2] = { { main, nullptr, 2, 0, 0 }, { side, nullptr, 2, 0, 0 } };
            clap_audio_buffer_t outputs[1] = { { main, nullptr, 2, 0, 0 } };
            clap_process_t process {};
        };

        // Runs the host's main loop (its timer drives our message thread) until the condition
        // holds or the time is up, then a little longer, so that anything else that was on its
        // way has arrived too.
        void runMainLoopUntil (const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds (2))
        {
            using Clock = std::chrono::steady_clock;
            const auto deadline = Clock::now() + limit;
            while (! condition() && Clock::now() < deadline)
            {
                host.runMainLoopOnce (plugin);
                host.runMainThreadCallbacks (plugin);
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
            for (int i = 0; i < 30; ++i)
            {
                host.runMainLoopOnce (plugin);
                host.runMainThreadCallbacks (plugin);
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        }
    };
}

TEST_F (ClapLayer, AnEditorGestureWhileIdleAsksForAFlushAndArrivesAsBeginValueEnd)
{
    auto& mode = parameter (23); // "veskMode", 0 to 4
    mode.beginChangeGesture();
    mode.setValueNotifyingHost (0.5f);
    mode.setValueNotifyingHost (0.75f);
    mode.endChangeGesture();

    EXPECT_EQ (host.flushRequests, 1) << "one request for the burst of changes";

    clap_test::OutputEvents out;
    flush (out);
    std::vector<double> values;
    const auto id = idOf (23);
    EXPECT_EQ (summary (out, &values),
               (std::vector<std::pair<uint16_t, clap_id>> { { CLAP_EVENT_PARAM_GESTURE_BEGIN, id },
                                                            { CLAP_EVENT_PARAM_VALUE, id },
                                                            { CLAP_EVENT_PARAM_GESTURE_END, id } }));
    ASSERT_EQ (values.size(), 1u);
    EXPECT_DOUBLE_EQ (values[0], 3.0) << "plain value, the latest of the gesture";

    clap_test::OutputEvents nothing;
    flush (nothing);
    EXPECT_TRUE (nothing.events.empty());
}

TEST_F (ClapLayer, AChangeWithoutGestureIsWrappedInOneAndAGestureSpanningBlocksStaysOpen)
{
    ASSERT_TRUE (plugin->activate (plugin, 44100.0, 64, 64));
    ASSERT_TRUE (plugin->start_processing (plugin));

    auto runBlock = [this] (clap_test::OutputEvents& out)
    {
        std::vector<float> left (64, 0.0f), right (64, 0.0f), sideL (64, 0.0f), sideR (64, 0.0f);
        float* main[] = { left.data(), right.data() };
        float* side[] = { sideL.data(), sideR.data() };
        clap_audio_buffer_t inputs[] = { { main, nullptr, 2, 0, 0 }, { side, nullptr, 2, 0, 0 } };
        clap_audio_buffer_t outputs[] = { { main, nullptr, 2, 0, 0 } };
        clap_test::InputEvents in;
        clap_process_t p {};
        p.frames_count = 64;
        p.audio_inputs = inputs;
        p.audio_outputs = outputs;
        p.audio_inputs_count = 2;
        p.audio_outputs_count = 1;
        p.in_events = &in.list;
        p.out_events = &out.list;
        EXPECT_EQ (host.process (plugin, p), CLAP_PROCESS_CONTINUE);
    };

    const auto drive = idOf (0);
    const auto wet = idOf (2);

    parameter (0).setValueNotifyingHost (0.25f);   // a mapped controller: no gesture
    parameter (2).beginChangeGesture();
    parameter (2).setValueNotifyingHost (0.125f);
    EXPECT_EQ (host.flushRequests, 0) << "while processing, the next block carries the changes";

    clap_test::OutputEvents first;
    runBlock (first);
    EXPECT_EQ (summary (first),
               (std::vector<std::pair<uint16_t, clap_id>> { { CLAP_EVENT_PARAM_GESTURE_BEGIN, drive },
                                                            { CLAP_EVENT_PARAM_VALUE, drive },
                                                            { CLAP_EVENT_PARAM_GESTURE_END, drive },
                                                            { CLAP_EVENT_PARAM_GESTURE_BEGIN, wet },
                                                            { CLAP_EVENT_PARAM_VALUE, wet } }));

    parameter (2).setValueNotifyingHost (0.5f);
    parameter (2).endChangeGesture();

    clap_test::OutputEvents second;
    runBlock (second);
    EXPECT_EQ (summary (second),
               (std::vector<std::pair<uint16_t, clap_id>> { { CLAP_EVENT_PARAM_VALUE, wet },
                                                            { CLAP_EVENT_PARAM_GESTURE_END, wet } }));

    plugin->stop_processing (plugin);
    plugin->deactivate (plugin);
}

TEST_F (ClapLayer, ProcessingWithEventsAllocatesNothingIncludingTheFirstBlockAfterARateChange)
{
    constexpr uint32_t frames = 128;

    std::vector<float> left (frames, 0.1f), right (frames, -0.1f), sideL (frames, 0.0f), sideR (frames, 0.0f);
    std::vector<float> outL (frames), outR (frames);
    float* main[] = { left.data(), right.data() };
    float* side[] = { sideL.data(), sideR.data() };
    float* separate[] = { outL.data(), outR.data() };
    clap_audio_buffer_t inputs[] = { { main, nullptr, 2, 0, 0 }, { side, nullptr, 2, 0, 0 } };
    clap_audio_buffer_t inPlace[] = { { main, nullptr, 2, 0, 0 } };
    clap_audio_buffer_t outOfPlace[] = { { separate, nullptr, 2, 0, 0 } };

    clap_test::InputEvents in;
    for (uint32_t t : { 0u, 5u, 64u, frames - 1 })
    {
        in.addParameterValue (idOf (static_cast<int> (t % 30)), 0.3, t);
        in.addMidi (0xb0, 74, static_cast<uint8_t> (t % 128), t);
    }

    clap_event_transport_t transport {};
    transport.header = { sizeof (transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_IS_PLAYING;
    transport.tempo = 140.0;
    transport.song_pos_beats = 3 * CLAP_BEATTIME_FACTOR;

    clap_test::OutputEvents out;
    out.events.reserve (256);

    clap_process_t p {};
    p.frames_count = frames;
    p.transport = &transport;
    p.audio_inputs = inputs;
    p.audio_inputs_count = 2;
    p.audio_outputs_count = 1;
    p.in_events = &in.list;
    p.out_events = &out.list;

    // The host activates at one rate, then at others; after the first activation (whatever the
    // framework sets up lazily on its first call is not counted) every block is counted, the
    // first one at a new rate included: the new rate is prepared in activate, not in process.
    bool first = true;
    for (const double rate : { 48000.0, 96000.0, 44100.0, 88200.0 })
    {
        SCOPED_TRACE (rate);
        ASSERT_TRUE (plugin->activate (plugin, rate, 1, frames));
        ASSERT_TRUE (plugin->start_processing (plugin));

        if (first)
        {
            p.audio_outputs = inPlace;
            ASSERT_EQ (plugin->process (plugin, &p), CLAP_PROCESS_CONTINUE);
            first = false;
        }

        std::size_t allocations = 0;
        {
            ScopedAllocationCounter counter;
            for (int block = 0; block < 20; ++block)
            {
                p.audio_outputs = block % 2 == 0 ? inPlace : outOfPlace;
                p.transport = block % 3 == 0 ? nullptr : &transport;
                plugin->process (plugin, &p);
            }
            allocations = counter.count();
        }
        EXPECT_EQ (allocations, 0u);

        plugin->stop_processing (plugin);
        plugin->deactivate (plugin);
    }
}

TEST_F (ClapLayer, ALoadedStateSupersedesEditsTheHostHasNotBeenToldYet)
{
    auto* state = static_cast<const clap_plugin_state_t*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
    clap_test::MemoryStream saved;
    ASSERT_TRUE (state->save (plugin, &saved.out));

    parameter (0).setValueNotifyingHost (0.9f); // an edit still queued for the host
    parameter (2).beginChangeGesture();
    parameter (2).setValueNotifyingHost (0.1f);
    parameter (2).endChangeGesture();

    ASSERT_TRUE (state->load (plugin, &saved.in));

    clap_test::OutputEvents out;
    flush (out);
    std::vector<double> values;
    summary (out, &values);
    EXPECT_TRUE (values.empty()) << "a value from before the load would overwrite the loaded one in the host";
}

TEST_F (ClapLayer, DeactivatingEndsProcessingSoThatEditsAskForAFlushAgain)
{
    ASSERT_TRUE (plugin->activate (plugin, 44100.0, 64, 64));
    bool started = false;
    host.onAudioThread ([&] { started = plugin->start_processing (plugin); });
    ASSERT_TRUE (started);

    parameter (0).setValueNotifyingHost (0.25f);
    EXPECT_EQ (host.flushRequests, 0) << "while processing, the next block carries the change";

    plugin->deactivate (plugin); // the host skipped stop_processing
    parameter (0).setValueNotifyingHost (0.5f);
    EXPECT_EQ (host.flushRequests, 1) << "no block will come: the host must flush";
}

// The host automates Drive; the user changes Drive on the main thread at the moment the audio
// thread is applying the host's value. The host's own value is not echoed, but the user's change
// must reach the host: only the thread applying a host value may skip reporting it.
TEST_F (ClapLayer, AUserChangeMadeWhileTheHostsValueOfTheSameParameterIsAppliedIsReported)
{
    constexpr uint32_t frames = 64;
    ASSERT_TRUE (plugin->activate (plugin, 44100.0, frames, frames));
    host.onAudioThread ([&] { plugin->start_processing (plugin); });

    clap_test::InputEvents hostValue;
    hostValue.addParameterValue (idOf (0), 0.75, 0);
    clap_test::OutputEvents first;
    Block block (frames, &hostValue.list, &first.list);

    // The first of the processor's listeners to hear of the user's change (listeners added later
    // are called first): it starts the host's block and lets the user's change go on only once
    // the audio thread has set the host's value and is about to announce it.
    struct StartsTheBlockMidChange final : juce::AudioProcessorListener
    {
        std::function<void()> action;
        std::thread::id userThread = std::this_thread::get_id();

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
        {
            if (index == 0 && std::this_thread::get_id() == userThread && action != nullptr)
                std::exchange (action, nullptr)();
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } midChange;

    std::thread audio;
    midChange.action = [&]
    {
        audio = std::thread ([&]
        {
            host.audioThread = std::this_thread::get_id();
            plugin->process (plugin, &block.process);
            host.audioThread = std::thread::id();
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
        while (parameter (0).getValue() == 0.25f && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    };

    processor->addListener (&midChange);
    parameter (0).setValueNotifyingHost (0.25f); // the user's change
    ASSERT_TRUE (audio.joinable());
    audio.join();
    processor->removeListener (&midChange);
    EXPECT_EQ (parameter (0).getValue(), 0.75f) << "the host's value came after the user's";

    clap_test::InputEvents none;
    clap_test::OutputEvents second;
    Block next (frames, &none.list, &second.list);
    ASSERT_EQ (host.process (plugin, next.process), CLAP_PROCESS_CONTINUE);

    std::vector<double> values;
    summary (first, &values);
    summary (second, &values);
    EXPECT_EQ (values, std::vector<double> { 0.25 }) << "the user's value, once; the host's own not echoed";

    host.onAudioThread ([&] { plugin->stop_processing (plugin); });
    plugin->deactivate (plugin);
}

// Changes made while the host processes wait for its next block. When the host stops processing
// instead, it is asked for a flush (through its main thread: never from the audio thread).
TEST_F (ClapLayer, StoppingProcessingWithChangesStillToReportAsksForAFlush)
{
    constexpr uint32_t frames = 64;
    const auto drive = idOf (0);
    const auto wet = idOf (2);
    using Events = std::vector<std::pair<uint16_t, clap_id>>;

    const struct
    {
        const char* what;
        std::function<void()> whileProcessing;
        Events flushed; // empty: no flush is asked for
    } rows[] = {
        { "a value", [&] { parameter (0).setValueNotifyingHost (0.25f); },
          { { CLAP_EVENT_PARAM_GESTURE_BEGIN, drive }, { CLAP_EVENT_PARAM_VALUE, drive }, { CLAP_EVENT_PARAM_GESTURE_END, drive } } },
        { "the end of a gesture whose begin a block carried",
          [&]
          {
              parameter (2).beginChangeGesture();
              parameter (2).setValueNotifyingHost (0.125f);
              clap_test::InputEvents in;
              clap_test::OutputEvents out;
              Block block (frames, &in.list, &out.list);
              host.process (plugin, block.process);
              parameter (2).endChangeGesture();
          },
          { { CLAP_EVENT_PARAM_GESTURE_END, wet } } },
        { "nothing", [] {}, {} },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        host.flushRequests = 0;
        ASSERT_TRUE (plugin->activate (plugin, 44100.0, frames, frames));
        host.onAudioThread ([&] { plugin->start_processing (plugin); });

        row.whileProcessing();
        EXPECT_EQ (host.flushRequests.load(), 0) << "while processing, the next block carries the changes";

        host.onAudioThread ([&] { plugin->stop_processing (plugin); });
        host.runMainThreadCallbacks (plugin);
        EXPECT_EQ (host.flushRequests.load(), row.flushed.empty() ? 0 : 1);

        clap_test::OutputEvents out;
        host.onAudioThread ([&] { flush (out); }); // active: the host flushes on its audio thread
        EXPECT_EQ (summary (out), row.flushed);

        plugin->deactivate (plugin);
    }
    EXPECT_EQ (host.wrongThreadCalls, 0);
}

// State that is not a parameter, changed by the user, makes the host's project need saving: the
// host hears it through state.mark_dirty on its main thread. The host's own load does not count.
TEST_F (ClapLayer, LearnedAndClearedMappingsAndANewProgramNameMarkTheHostsProjectDirty)
{
    auto* qel = dynamic_cast<QelAudioProcessor*> (processor);
    ASSERT_NE (qel, nullptr);
    auto* state = static_cast<const clap_plugin_state_t*> (plugin->get_extension (plugin, CLAP_EXT_STATE));

    const auto marks = [this] { return host.dirtyMarks.load(); };

    // The host restores a project: another program name and controller map, and no mark.
    juce::MemoryBlock restored;
    const auto element = juce::parseXML ("<QEL-Vesk-X version=\"5\" presetName=\"Restored\"><midimap>"
                                         "<map param=\"volume\" controllernumber=\"9\"/></midimap></QEL-Vesk-X>");
    PresetDocument::writeStateBlock (*element, restored);
    clap_test::MemoryStream stream;
    stream.bytes.assign (static_cast<const unsigned char*> (restored.getData()),
                         static_cast<const unsigned char*> (restored.getData()) + restored.getSize());
    ASSERT_TRUE (state->load (plugin, &stream.in));
    const auto quiet = std::chrono::milliseconds (150); // several ticks of the 20 ms timer
    runMainLoopUntil ([&] { return marks() > 0; }, quiet);
    EXPECT_EQ (marks(), 0) << "the host's own load";

    // A controller learned on the audio thread.
    constexpr uint32_t frames = 64;
    ASSERT_TRUE (plugin->activate (plugin, 44100.0, frames, frames));
    host.onAudioThread ([&] { plugin->start_processing (plugin); });
    parameter (0).setValueNotifyingHost (0.3f); // the parameter that changed last
    qel->midiLearnActive = true;
    const auto learn = [&]
    {
        clap_test::InputEvents in;
        in.addMidi (0xb0, 20, 64, 0);
        clap_test::OutputEvents out;
        Block block (frames, &in.list, &out.list);
        ASSERT_EQ (host.process (plugin, block.process), CLAP_PROCESS_CONTINUE);
    };
    learn();
    runMainLoopUntil ([&] { return marks() > 0; });
    EXPECT_EQ (marks(), 1) << "a learned controller";

    learn();
    runMainLoopUntil ([&] { return marks() > 1; }, quiet);
    EXPECT_EQ (marks(), 1) << "the same binding learned again changes nothing";
    qel->midiLearnActive = false;

    qel->clearMidiMap();
    runMainLoopUntil ([&] { return marks() > 1; });
    EXPECT_EQ (marks(), 2) << "the map cleared";

    qel->setProgramNameInternal ("Renamed");
    runMainLoopUntil ([&] { return marks() > 2; });
    EXPECT_EQ (marks(), 3) << "a new program name";

    host.onAudioThread ([&] { plugin->stop_processing (plugin); });
    plugin->deactivate (plugin);
    EXPECT_EQ (host.wrongThreadCalls, 0);
}

// The play head follows a transport event from its sample on: the last slice of the block runs
// with the tempo the event carries.
TEST_F (ClapLayer, ATransportEventInsideTheBlockTakesEffectFromItsSample)
{
    auto* qel = dynamic_cast<QelAudioProcessor*> (processor);
    ASSERT_NE (qel, nullptr);

    constexpr uint32_t frames = 128;
    ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, frames));
    host.onAudioThread ([&] { plugin->start_processing (plugin); });

    auto makeTransport = [] (double tempo, uint32_t time)
    {
        clap_event_transport_t t {};
        t.header = { sizeof (t), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
        t.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_IS_PLAYING;
        t.tempo = tempo;
        return t;
    };

    std::vector<float> left (frames, 0.0f), right (frames, 0.0f), sideL (frames, 0.0f), sideR (frames, 0.0f);
    float* main[] = { left.data(), right.data() };
    float* side[] = { sideL.data(), sideR.data() };
    clap_audio_buffer_t inputs[] = { { main, nullptr, 2, 0, 0 }, { side, nullptr, 2, 0, 0 } };
    clap_audio_buffer_t outputs[] = { { main, nullptr, 2, 0, 0 } };

    const auto atStart = makeTransport (100.0, 0);
    clap_test::InputEvents in;
    in.add (makeTransport (150.0, 64));
    clap_test::OutputEvents out;

    clap_process_t p {};
    p.frames_count = frames;
    p.transport = &atStart;
    p.audio_inputs = inputs;
    p.audio_outputs = outputs;
    p.audio_inputs_count = 2;
    p.audio_outputs_count = 1;
    p.in_events = &in.list;
    p.out_events = &out.list;
    ASSERT_EQ (host.process (plugin, p), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ (qel->delayEngine->bpm, 150.0f);

    // A block whose only transport is its own keeps that one.
    clap_test::InputEvents none;
    p.in_events = &none.list;
    ASSERT_EQ (host.process (plugin, p), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ (qel->delayEngine->bpm, 100.0f);

    host.onAudioThread ([&] { plugin->stop_processing (plugin); });
    plugin->deactivate (plugin);
}

//==============================================================================
namespace
{
    const clap_plugin_gui_t* guiOf (const clap_plugin_t* plugin)
    {
        return static_cast<const clap_plugin_gui_t*> (plugin->get_extension (plugin, CLAP_EXT_GUI));
    }
}

// When the editor changes its own size (its resize corner, its reset button) the host is asked;
// a host that refuses keeps its window, so the editor must go back to the window's size.
TEST_F (ClapLayer, AnEditorResizeTheHostRefusesReturnsTheEditorToTheWindowsSize)
{
    auto* gui = guiOf (plugin);
    ASSERT_NE (gui, nullptr);
    ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
    auto* editor = processor->getActiveEditor();
    ASSERT_NE (editor, nullptr);

    const struct
    {
        bool accept;
        uint32_t width, height;
    } rows[] = { { false, 912, 560 }, { true, 1368, 840 } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.accept);
        host.acceptResizeRequests = row.accept;
        host.resizeRequests.clear();
        editor->setSize (1368, 840);

        EXPECT_EQ (host.resizeRequests, (std::vector<std::pair<uint32_t, uint32_t>> { { 1368u, 840u } }));
        uint32_t width = 0, height = 0;
        ASSERT_TRUE (gui->get_size (plugin, &width, &height));
        EXPECT_EQ (width, row.width);
        EXPECT_EQ (height, row.height);
        EXPECT_EQ (editor->getWidth(), (int) row.width);
    }

    gui->destroy (plugin);
}

// The editor's own resize corner, dragged at every host scale: the host is asked for exactly the
// window the editor now fills, and when the host echoes that size back through set_size, it is
// taken and the editor (and with it the stored scale) stays where the drag left it.
TEST_F (ClapLayer, ACornerResizeAsksForASizeThatSetSizeTakesBackWithoutMovingTheEditor)
{
    auto* gui = guiOf (plugin);
    ASSERT_NE (gui, nullptr);
    auto* qel = dynamic_cast<QelAudioProcessor*> (processor);
    ASSERT_NE (qel, nullptr);

    const juce::Point<int> drags[] = { { 1, 1 }, { 37, 5 }, { -250, -3 }, { 613, 400 }, { -1, -1 }, { 3, 90 },
                                       { -700, -700 }, { 129, 0 }, { 0, 77 }, { 2000, 2000 }, { 17, 11 } };

    for (const double scale : { 1.0, 1.25, 1.5, 2.0 })
    {
        SCOPED_TRACE ("host scale " + std::to_string (scale));
        ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE (gui->set_scale (plugin, scale));
        auto* editor = processor->getActiveEditor();
        ASSERT_NE (editor, nullptr);

        juce::ResizableCornerComponent* corner = nullptr;
        for (auto* child : editor->getChildren())
            if (auto* c = dynamic_cast<juce::ResizableCornerComponent*> (child))
                corner = c;
        ASSERT_NE (corner, nullptr);

        int dragsThatResized = 0;
        for (const auto& drag : drags)
        {
            SCOPED_TRACE ("drag " + drag.toString().toStdString());
            host.resizeRequests.clear();

            const auto& source = juce::Desktop::getInstance().getMainMouseSource();
            const juce::Point<float> start (9.0f, 9.0f);
            const auto now = juce::Time::getCurrentTime();
            const juce::MouseEvent down (source, start, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                         corner, corner, now, start, now, 1, false);
            const juce::MouseEvent moved (source, start + drag.toFloat(), juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f,
                                          0.0f, 0.0f, 0.0f, corner, corner, now, start, now, 1, true);
            juce::Component& cornerComponent = *corner; // its mouse handlers, as the mouse reaches them
            cornerComponent.mouseDown (down);
            cornerComponent.mouseDrag (moved);
            cornerComponent.mouseUp (moved);

            const auto editorSize = editor->getBounds();
            const auto storedScale = qel->properties->getScale();
            if (host.resizeRequests.empty())
                continue; // the drag did not change the editor's size (at a limit)

            ++dragsThatResized;
            const auto requested = host.resizeRequests.back();
            uint32_t width = 0, height = 0;
            ASSERT_TRUE (gui->get_size (plugin, &width, &height));
            EXPECT_EQ (std::make_pair (width, height), requested) << "the window is what the host was asked for";

            auto adjusted = requested;
            ASSERT_TRUE (gui->adjust_size (plugin, &adjusted.first, &adjusted.second));
            EXPECT_EQ (adjusted, requested);

            EXPECT_TRUE (gui->set_size (plugin, requested.first, requested.second))
                << requested.first << " x " << requested.second;
            EXPECT_EQ (editor->getBounds(), editorSize) << "the echo moved the editor";
            EXPECT_EQ (qel->properties->getScale(), storedScale);
            ASSERT_TRUE (gui->get_size (plugin, &width, &height));
            EXPECT_EQ (std::make_pair (width, height), requested);
        }

        EXPECT_GE (dragsThatResized, 8);
        gui->destroy (plugin);
    }
}

// Without host timers the editor lives on the plug-in's own message thread; every GUI call of
// the host must be carried out there, never on the host's thread beside it.
TEST (ClapLayerWithoutHostTimers, GuiCallsReachTheEditorOnlyOnTheMessageThread)
{
    TempHome home;
    clap_test::Host host (false);
    auto* instance = new ClapPluginInstance (&host.host);
    auto* plugin = instance->getClapPlugin();
    ASSERT_TRUE (plugin->init (plugin));
    auto* gui = guiOf (plugin);
    ASSERT_NE (gui, nullptr);
    ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
    ASSERT_FALSE (juce::MessageManager::getInstance()->isThisTheMessageThread());

    uint32_t width = 0, height = 0;
    clap_gui_resize_hints_t hints {};
    const std::pair<const char*, std::function<void()>> calls[] = {
        { "can_resize", [&] { gui->can_resize (plugin); } },
        { "get_resize_hints", [&] { gui->get_resize_hints (plugin, &hints); } },
        { "adjust_size", [&] { width = 1500; height = 1500; gui->adjust_size (plugin, &width, &height); } },
        { "set_size", [&] { gui->set_size (plugin, 1500, 921); } },
        { "get_size", [&] { gui->get_size (plugin, &width, &height); } },
    };

    for (const auto& [name, call] : calls)
    {
        SCOPED_TRACE (name);
        // The message thread is kept busy; a call carried out there can only finish after it is
        // free again.
        juce::WaitableEvent busy, release;
        std::atomic<bool> messageThreadFree { false };
        juce::MessageManager::callAsync ([&]
        {
            busy.signal();
            release.wait();
            messageThreadFree = true;
        });
        ASSERT_TRUE (busy.wait (5000));

        std::thread releaser ([&]
        {
            juce::Thread::sleep (200);
            release.signal();
        });
        call();
        EXPECT_TRUE (messageThreadFree.load());
        releaser.join();
    }

    EXPECT_EQ (width, 1500u);
    EXPECT_EQ (height, 921u);
    gui->destroy (plugin);
    plugin->destroy (plugin);
}

// Without host timers the editor's resize happens on our own message thread. A host that answers
// resize requests only on its main thread, and whose main thread is meanwhile inside a GUI call
// (which waits for our message thread), must not hang: the request reaches the host on its main
// thread, through on_main_thread, after the GUI call has returned.
TEST (ClapLayerWithoutHostTimers, AnEditorResizeNeverWaitsOnTheHostsMainThread)
{
    TempHome home;
    clap_test::Host host (false);
    host.resizeRequestsWaitForMainThread = true;
    auto* instance = new ClapPluginInstance (&host.host);
    auto* plugin = instance->getClapPlugin();
    ASSERT_TRUE (plugin->init (plugin));
    auto* gui = guiOf (plugin);
    ASSERT_NE (gui, nullptr);
    ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
    auto* editor = instance->getProcessor()->getActiveEditor();
    ASSERT_NE (editor, nullptr);

    juce::MessageManager::callAsync ([editor] { editor->setSize (1368, 840); });

    // The host's main thread goes straight into a GUI call, which waits for the message thread.
    uint32_t width = 0, height = 0;
    EXPECT_TRUE (gui->get_size (plugin, &width, &height));

    for (int i = 0; i < 200 && host.resizeRequests.empty() && host.stalledResizeRequests == 0; ++i)
    {
        host.runMainThreadCallbacks (plugin);
        host.serveResizeRequests();
        juce::Thread::sleep (10);
    }

    EXPECT_EQ (host.stalledResizeRequests.load(), 0) << "the message thread waited on the host's main thread";
    EXPECT_EQ (host.resizeRequests, (std::vector<std::pair<uint32_t, uint32_t>> { { 1368u, 840u } }));
    ASSERT_TRUE (gui->get_size (plugin, &width, &height));
    EXPECT_EQ (std::make_pair (width, height), std::make_pair (1368u, 840u)) << "the host agreed";

    gui->destroy (plugin);
    plugin->destroy (plugin);
}

// Without host timers our own message thread notices the change; mark_dirty still reaches the
// host on its main thread, through on_main_thread.
TEST (ClapLayerWithoutHostTimers, AClearedMappingMarksTheProjectDirtyOnTheHostsMainThread)
{
    TempHome home;
    clap_test::Host host (false);
    auto* instance = new ClapPluginInstance (&host.host);
    auto* plugin = instance->getClapPlugin();
    ASSERT_TRUE (plugin->init (plugin));
    auto* qel = dynamic_cast<QelAudioProcessor*> (instance->getProcessor());
    ASSERT_NE (qel, nullptr);

    {
        const juce::ScopedLock lock (qel->midiMapLock);
        qel->midiMap.set (7, "drive");
    }
    qel->clearMidiMap();

    for (int i = 0; i < 200 && host.dirtyMarks == 0; ++i)
    {
        host.runMainThreadCallbacks (plugin);
        juce::Thread::sleep (10);
    }

    EXPECT_EQ (host.dirtyMarks.load(), 1);
    EXPECT_EQ (host.wrongThreadCalls, 0) << "mark_dirty is a main-thread call";
    plugin->destroy (plugin);
}

// The built CLAP module, driven through clap_entry only, as a host drives it.

#include "ClapTestHost.h"
#include "support/ParameterTable.h"
#include "support/TempHome.h"
#include "support/X11ParentWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

namespace
{
    // Each row gives a parameter's string id, its host id, name, maximum and default as a fraction
    // of the maximum. The tests compare the module against these rows in this order.
    const auto& parameterTable = ParameterTable::rows;

    // The count comes from sizeof, so the table must be a built-in array; a pointer or container
    // here would give a wrong count.
    constexpr auto numParameters = sizeof (parameterTable) / sizeof (parameterTable[0]);

    // Linear search by string id. An unknown id records a non-fatal failure and returns
    // CLAP_INVALID_ID, so the test goes on and its later checks on that id fail visibly.
    clap_id expectedId (const char* parameterId)
    {
        for (const auto& row : parameterTable)
            if (std::strcmp (row.id, parameterId) == 0)
                return row.hostId;
        ADD_FAILURE() << "no parameter " << parameterId;
        return CLAP_INVALID_ID;
    }

    template <typename Extension>
    const Extension* extensionOf (const clap_plugin_t* plugin, const char* id)
    {
        // get_extension returns an untyped pointer, which is null when the extension is absent.
        // Callers dereference it directly unless they assert on it first.
        return static_cast<const Extension*> (plugin->get_extension (plugin, id));
    }

    // One stereo block with its own buffers for the main input, the sidechain and the output.
    struct AudioBlock
    {
        // Three stereo buffers of zeros. With inPlace, the output pointers alias the main input,
        // so the plug-in overwrites its input as it would under an in-place host.
        AudioBlock (uint32_t frames, bool inPlace) : numFrames (frames)
        {
            for (auto* channels : { &mainIn, &sideIn, &mainOut })
                channels->assign (2, std::vector<float> (frames, 0.0f));
            for (int c = 0; c < 2; ++c)
            {
                inPointers[c] = mainIn[static_cast<size_t> (c)].data();
                sidePointers[c] = sideIn[static_cast<size_t> (c)].data();
                outPointers[c] = inPlace ? inPointers[c] : mainOut[static_cast<size_t> (c)].data();
            }

            // Fields in order: 32-bit data, no 64-bit data, two channels, zero latency and an
            // empty constant mask.
            inputs[0] = { inPointers, nullptr, 2, 0, 0 };
            inputs[1] = { sidePointers, nullptr, 2, 0, 0 };
            outputs[0] = { outPointers, nullptr, 2, 0, 0 };
        }

        // Each sample depends on the absolute frame index blockIndex * numFrames + i. Blocks of
        // equal size therefore join into one continuous signal, and two blocks filled with the
        // same index hold identical samples. For example, block 2 of 256 frames starts at t = 512.
        void fill (uint32_t blockIndex)
        {
            for (uint32_t i = 0; i < numFrames; ++i)
            {
                const auto t = static_cast<float> (blockIndex * numFrames + i);
                mainIn[0][i] = 0.5f * std::sin (0.031f * t);
                mainIn[1][i] = 0.25f * std::cos (0.017f * t);
                // Both sidechain channels carry the same slower sine.
                sideIn[0][i] = sideIn[1][i] = 0.1f * std::sin (0.005f * t);
            }
        }

        // The result points into this block's arrays, so the block must outlive every process call
        // made with it.
        clap_process_t makeProcess (const clap_input_events_t* in, const clap_output_events_t* out,
                                    const clap_event_transport_t* transport, int64_t steadyTime) const
        {
            clap_process_t p {};
            p.steady_time = steadyTime;
            p.frames_count = numFrames;
            p.transport = transport;
            p.audio_inputs = inputs;
            // The method is const, so `outputs` is const here; the cast lets the plug-in write the
            // output's constant mask back, which ClearsTheOutputsConstantMask reads.
            p.audio_outputs = const_cast<clap_audio_buffer_t*> (outputs);
            p.audio_inputs_count = 2;
            p.audio_outputs_count = 1;
            p.in_events = in;
            p.out_events = out;
            return p;
        }

        // This reads through outPointers, so for an in-place block it reads the shared main-input
        // buffer.
        float sampleOut (int channel, uint32_t i) const { return outPointers[channel][i]; }

        uint32_t numFrames;
        std::vector<std::vector<float>> mainIn, sideIn, mainOut;
        float* inPointers[2] {};
        float* sidePointers[2] {};
        float* outPointers[2] {};
        clap_audio_buffer_t inputs[2] {};
        clap_audio_buffer_t outputs[1] {};
    };

    // A host state block as the processor writes it: magic number, stored text length, the
    // text and a zero byte. `storedLength` overrides the length written in the header.
    std::vector<unsigned char> makeStateBlock (const std::string& text, int64_t storedLength = -1)
    {
        // The block is eight header bytes (four for the magic number, four for the length in
        // native byte order), then the text, then the trailing zero the vector already holds.
        std::vector<unsigned char> block (8 + text.size() + 1, 0);
        const uint32_t magic = 0x21324356;
        // A negative storedLength means the text's real length. Any other value is written as
        // given, even one past the data, which the stored-length test relies on.
        const auto length = static_cast<uint32_t> (storedLength >= 0 ? storedLength : static_cast<int64_t> (text.size()));
        std::memcpy (block.data(), &magic, 4);
        std::memcpy (block.data() + 4, &length, 4);
        std::copy (text.begin(), text.end(), block.begin() + 8);
        return block;
    }

    // Builds a playing or stopped 4/4 transport at a quarter-note position. Example: tempo 120 at
    // 6.0 quarters gives 3 s in CLAP's fixed-point seconds, bar_start at quarter 4 and bar_number
    // 1.
    clap_event_transport_t makeTransport (double tempo, double quarterNotes, bool playing)
    {
        clap_event_transport_t t {};
        // Header fields: event size, time 0, the core event space, the transport type and no
        // flags.
        t.header = { sizeof (t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
        t.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE
                | CLAP_TRANSPORT_HAS_TIME_SIGNATURE | (playing ? CLAP_TRANSPORT_IS_PLAYING : 0u);
        t.song_pos_beats = static_cast<clap_beattime> (quarterNotes * static_cast<double> (CLAP_BEATTIME_FACTOR));
        t.song_pos_seconds = static_cast<clap_sectime> (quarterNotes * 60.0 / tempo * static_cast<double> (CLAP_SECTIME_FACTOR));
        t.tempo = tempo;
        // The bar start is the position rounded down to a multiple of four quarters: 6.0 gives
        // 4.0, and 3.9 gives 0.
        t.bar_start = static_cast<clap_beattime> (std::floor (quarterNotes / 4.0) * 4.0 * static_cast<double> (CLAP_BEATTIME_FACTOR));
        t.bar_number = static_cast<int32_t> (quarterNotes / 4.0);
        t.tsig_num = 4;
        t.tsig_denom = 4;
        return t;
    }

    // Each test gets a TempHome, the module from clap_test::Module::shared and a fresh host.
    // `plugins` records every instance created through createInstance, so TearDown destroys any
    // that a test leaves behind.
    struct ClapHostFixture : ::testing::Test
    {
        TempHome home;
        clap_test::Module& module = clap_test::Module::shared (QEL_CLAP_PLUGIN_PATH);
        clap_test::Host host;

        void SetUp() override
        {
            // An ASSERT in SetUp stops the test before its body when the module failed to load;
            // module.error carries the reason into the message.
            ASSERT_NE (module.handle, nullptr) << module.error;
            ASSERT_TRUE (module.initialised);
            ASSERT_NE (module.factory, nullptr);
        }

        void TearDown() override
        {
            // Destroys whatever the test did not destroy itself. It then checks that the fixture's
            // host saw no call on the wrong thread during the whole test.
            for (auto* plugin : plugins)
                plugin->destroy (plugin);
            plugins.clear();
            EXPECT_EQ (host.wrongThreadCalls, 0);
        }

        // Creates the factory's first descriptor on the given host and initialises it. A failed
        // init destroys the instance and yields null, so callers need only ASSERT_NE. Successful
        // instances are tracked for TearDown.
        const clap_plugin_t* createInstance (clap_test::Host& onHost)
        {
            auto* factory = module.factory;
            const auto* descriptor = factory->get_plugin_descriptor (factory, 0);
            auto* plugin = factory->create_plugin (factory, &onHost.host, descriptor->id);
            if (plugin == nullptr)
                return nullptr;
            if (! plugin->init (plugin))
            {
                plugin->destroy (plugin);
                return nullptr;
            }
            plugins.push_back (plugin);
            return plugin;
        }

        const clap_plugin_t* createInstance() { return createInstance (host); }

        void destroyInstance (const clap_plugin_t* plugin)
        {
            // The instance leaves tracking before it is destroyed, so TearDown cannot destroy it a
            // second time.
            plugins.erase (std::remove (plugins.begin(), plugins.end(), plugin), plugins.end());
            plugin->destroy (plugin);
        }

        // Reads every parameter in table order, so two results compare equal only when every value
        // matches. A value that cannot be read stays at -1 and fails its EXPECT.
        static std::vector<double> valuesOf (const clap_plugin_t* plugin)
        {
            auto* params = extensionOf<clap_plugin_params_t> (plugin, CLAP_EXT_PARAMS);
            std::vector<double> values;
            for (const auto& row : parameterTable)
            {
                double value = -1.0;
                EXPECT_TRUE (params->get_value (plugin, expectedId (row.id), &value));
                values.push_back (value);
            }
            return values;
        }

        // Sets every parameter to a distinct non-default value through the host's flush.
        static void setDistinctValues (const clap_plugin_t* plugin)
        {
            auto* params = extensionOf<clap_plugin_params_t> (plugin, CLAP_EXT_PARAMS);
            clap_test::InputEvents in;
            // Row i gets maximum * (0.1 + 0.025 i): row 0 sits at 10 % of its range and row 31 at
            // 87.5 %. Every value stays in range, and each row is at a different fraction.
            for (size_t i = 0; i < numParameters; ++i)
                in.addParameterValue (expectedId (parameterTable[i].id), parameterTable[i].maximum * (0.1 + 0.025 * static_cast<double> (i)), 0);
            clap_test::OutputEvents out;
            // flush applies the values without any audio processing; whatever the plug-in sends
            // back in `out` is dropped.
            params->flush (plugin, &in.list, &out.list);
        }

        std::vector<const clap_plugin_t*> plugins;
    };

    using ClapModule = ClapHostFixture;
    using ClapInstance = ClapHostFixture;
    using ClapParams = ClapHostFixture;
    using ClapProcess = ClapHostFixture;
    using ClapState = ClapHostFixture;
}

//==============================================================================
TEST_F (ClapModule, OffersOneDelayEffectDescriptorThroughItsFactory)
{
    // The entry's CLAP version must be one that the headers accept.
    EXPECT_TRUE (clap_version_is_compatible (module.entry->clap_version));
    // An unknown factory id answers null.
    EXPECT_EQ (module.entry->get_factory ("clap.no-such-factory"), nullptr);

    auto* factory = module.factory;
    ASSERT_EQ (factory->get_plugin_count (factory), 1u);
    // Index 1 lies past the single descriptor.
    EXPECT_EQ (factory->get_plugin_descriptor (factory, 1), nullptr);

    const auto* d = factory->get_plugin_descriptor (factory, 0);
    ASSERT_NE (d, nullptr);
    EXPECT_TRUE (clap_version_is_compatible (d->clap_version));
    EXPECT_STREQ (d->id, "com.qel-wenzorra.vesk-x");
    EXPECT_STREQ (d->name, "QEL Vesk X");
    EXPECT_STREQ (d->vendor, "QEL-Wenzorra");
    EXPECT_STREQ (d->version, "2.2.8");

    std::vector<std::string> features;
    // features is an array of strings ending in null; the loop also copes with a null array.
    for (auto* f = d->features; f != nullptr && *f != nullptr; ++f)
        features.emplace_back (*f);
    EXPECT_EQ (features, (std::vector<std::string> { "audio-effect", "delay" }));

    // An id other than the descriptor's yields no instance.
    EXPECT_EQ (factory->create_plugin (factory, &host.host, "com.example.other"), nullptr);

    // A copy of the host that reports CLAP 0.9.0 must be refused; clap_version_is_compatible
    // rejects any version whose major number is below 1.
    auto oldHost = host.host;
    oldHost.clap_version = { 0, 9, 0 };
    EXPECT_EQ (factory->create_plugin (factory, &oldHost, d->id), nullptr);
}

TEST_F (ClapInstance, DeclaresItsPortsLatencyTailAndEditor)
{
    auto* plugin = createInstance();
    ASSERT_NE (plugin, nullptr);

    // Each listed extension must be present; the failing id is printed with the failure.
    for (auto* id : { CLAP_EXT_AUDIO_PORTS, CLAP_EXT_NOTE_PORTS, CLAP_EXT_PARAMS, CLAP_EXT_STATE, CLAP_EXT_LATENCY,
                      CLAP_EXT_TAIL, CLAP_EXT_RENDER, CLAP_EXT_TIMER_SUPPORT, CLAP_EXT_POSIX_FD_SUPPORT })
        EXPECT_NE (plugin->get_extension (plugin, id), nullptr) << id;

    EXPECT_NE (plugin->get_extension (plugin, CLAP_EXT_GUI), nullptr);
    EXPECT_EQ (plugin->get_extension (plugin, "clap.no-such-extension"), nullptr);

    auto* ports = extensionOf<clap_plugin_audio_ports_t> (plugin, CLAP_EXT_AUDIO_PORTS);
    // Two inputs, main and sidechain, and one output.
    ASSERT_EQ (ports->count (plugin, true), 2u);
    ASSERT_EQ (ports->count (plugin, false), 1u);

    // An in_place_pair of 0 on both main ports means each pairs with port id 0 on the other side,
    // so both main ports have id 0. The sidechain has no pair.
    struct PortRow { bool isInput; uint32_t index; const char* name; bool isMain; clap_id inPlacePair; };
    const PortRow expectedPorts[] = {
        { true, 0, "Input", true, 0 },
        { true, 1, "Sidechain", false, CLAP_INVALID_ID },
        { false, 0, "Output", true, 0 },
    };

    std::vector<clap_id> inputIds;
    for (const auto& row : expectedPorts)
    {
        clap_audio_port_info_t info {};
        ASSERT_TRUE (ports->get (plugin, row.index, row.isInput, &info));
        EXPECT_STREQ (info.name, row.name);
        EXPECT_EQ ((info.flags & CLAP_AUDIO_PORT_IS_MAIN) != 0, row.isMain) << row.name;
        // Samples are 32-bit only, so neither 64-bit flag may be set.
        EXPECT_EQ (info.flags & (CLAP_AUDIO_PORT_SUPPORTS_64BITS | CLAP_AUDIO_PORT_PREFERS_64BITS), 0u) << row.name;
        EXPECT_EQ (info.channel_count, 2u);
        EXPECT_STREQ (info.port_type, CLAP_PORT_STEREO);
        EXPECT_EQ (info.in_place_pair, row.inPlacePair) << row.name;
        if (row.isInput)
            inputIds.push_back (info.id);
    }
    // The two input ports must have different ids, since a host tells ports apart by id.
    EXPECT_NE (inputIds[0], inputIds[1]);

    clap_audio_port_info_t none {};
    // Index 2 lies past the two inputs and must be refused.
    EXPECT_FALSE (ports->get (plugin, 2, true, &none));

    auto* notes = extensionOf<clap_plugin_note_ports_t> (plugin, CLAP_EXT_NOTE_PORTS);
    ASSERT_EQ (notes->count (plugin, true), 1u);
    EXPECT_EQ (notes->count (plugin, false), 0u);
    clap_note_port_info_t noteInfo {};
    ASSERT_TRUE (notes->get (plugin, 0, true, &noteInfo));
    // A single MIDI-only note input.
    EXPECT_EQ (noteInfo.supported_dialects, static_cast<uint32_t> (CLAP_NOTE_DIALECT_MIDI));
    EXPECT_EQ (noteInfo.preferred_dialect, static_cast<uint32_t> (CLAP_NOTE_DIALECT_MIDI));

    // Latency is read before activation; the tail is read while active, at 48 kHz with blocks of 1
    // to 512 frames.
    EXPECT_EQ (extensionOf<clap_plugin_latency_t> (plugin, CLAP_EXT_LATENCY)->get (plugin), 0u);
    ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, 512));
    // CLAP reads any tail of INT32_MAX or more as infinite.
    EXPECT_GE (extensionOf<clap_plugin_tail_t> (plugin, CLAP_EXT_TAIL)->get (plugin), static_cast<uint32_t> (INT32_MAX))
        << "the echoes may ring forever: an infinite tail, so that offline renders are not cut";
    plugin->deactivate (plugin);

    auto* render = extensionOf<clap_plugin_render_t> (plugin, CLAP_EXT_RENDER);
    EXPECT_FALSE (render->has_hard_realtime_requirement (plugin));
    // Both defined render modes are accepted; 7 is neither and is refused.
    EXPECT_TRUE (render->set (plugin, CLAP_RENDER_OFFLINE));
    EXPECT_TRUE (render->set (plugin, CLAP_RENDER_REALTIME));
    EXPECT_FALSE (render->set (plugin, 7));
}

// The editor in a real X11 window of the host, on a host that drives the message loop with its
// timer and on one that offers no timers: open, size, resize, close, open again, unload.
TEST_F (ClapInstance, EditorOpensInTheHostsWindowResizesClosesAndReopens)
{
    // The host window starts at 912 x 560, the size the first opening expects from get_size.
    X11ParentWindow parent (912, 560);
    if (! parent.isOpen())
        GTEST_SKIP() << "no X display (run under xvfb-run)";

    // Each pass takes a fresh TempHome and its own host, so the second pass again starts at 912 x
    // 560.
    for (const bool hostHasTimers : { true, false })
    {
        SCOPED_TRACE (hostHasTimers ? "host timers" : "no host timers");
        TempHome freshSettings;
        clap_test::Host onHost (hostHasTimers);
        auto* plugin = createInstance (onHost);
        ASSERT_NE (plugin, nullptr);
        auto* gui = extensionOf<clap_plugin_gui_t> (plugin, CLAP_EXT_GUI);
        ASSERT_NE (gui, nullptr);

        // The editor embeds only into an X11 parent; floating windows are refused.
        EXPECT_TRUE (gui->is_api_supported (plugin, CLAP_WINDOW_API_X11, false));
        EXPECT_FALSE (gui->is_api_supported (plugin, CLAP_WINDOW_API_X11, true));
        uint32_t width = 0, height = 0;
        // get_size fails until create has run.
        EXPECT_FALSE (gui->get_size (plugin, &width, &height)) << "no editor yet";

        // Ten rounds of about 5 ms each. With host timers, the host's main loop runs the plug-in's
        // timer and descriptors. Without them, the plug-in is left to run on its own while the
        // loop only syncs the X connection and waits.
        const auto runLoop = [&]
        {
            for (int i = 0; i < 10; ++i)
            {
                if (hostHasTimers)
                    onHost.runMainLoopOnce (plugin);
                parent.sync();
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        };

        // These are updated at the end of each opening to the size the editor was closed at.
        uint32_t expectedWidth = 912, expectedHeight = 560;
        for (int opening = 0; opening < 2; ++opening)
        {
            SCOPED_TRACE (opening);
            ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
            // At scale 1.0, get_size answers in the same pixels as the 912 x 560 default.
            EXPECT_TRUE (gui->set_scale (plugin, 1.0));
            ASSERT_TRUE (gui->get_size (plugin, &width, &height));
            EXPECT_EQ (width, expectedWidth);
            EXPECT_EQ (height, expectedHeight);

            clap_window_t window {};
            window.api = CLAP_WINDOW_API_X11;
            window.x11 = parent.id();
            // The editor is parented to the test's X window by its id.
            ASSERT_TRUE (gui->set_parent (plugin, &window));
            EXPECT_TRUE (gui->show (plugin));
            runLoop();
            EXPECT_GE (parent.numChildren(), 1) << "the editor's window lies inside the host's";

            EXPECT_TRUE (gui->can_resize (plugin));
            clap_gui_resize_hints_t hints {};
            ASSERT_TRUE (gui->get_resize_hints (plugin, &hints));
            // The editor keeps the 912:560 shape (about 1.6286) whichever way it is resized.
            EXPECT_TRUE (hints.can_resize_horizontally && hints.can_resize_vertically && hints.preserve_aspect_ratio);
            EXPECT_NEAR ((double) hints.aspect_ratio_width / hints.aspect_ratio_height, 912.0 / 560.0, 1e-4);

            struct SizeRow { uint32_t width, height, adjustedWidth, adjustedHeight; };
            // Each answer keeps the shape within 182 x 112 and 2000 x 1228. A 1500 x 1500 box is
            // limited by its width (1500 * 560 / 912 ≈ 921.05, so 921). A 5000 box gives the
            // largest size, and 10 x 10 grows to the smallest.
            const SizeRow sizes[] = { { 1500, 1500, 1500, 921 }, { 5000, 5000, 2000, 1228 }, { 10, 10, 182, 112 } };
            for (const auto& row : sizes)
            {
                uint32_t w = row.width, h = row.height;
                ASSERT_TRUE (gui->adjust_size (plugin, &w, &h));
                EXPECT_EQ (w, row.adjustedWidth);
                EXPECT_EQ (h, row.adjustedHeight);
            }

            // A size the editor cannot take exactly is refused and changes nothing.
            EXPECT_FALSE (gui->set_size (plugin, 1500, 1500));
            // After the refused set_size, the size must still be the one the opening started with.
            ASSERT_TRUE (gui->get_size (plugin, &width, &height));
            EXPECT_EQ (width, expectedWidth);
            EXPECT_EQ (height, expectedHeight);

            // The first opening resizes to 1500 x 921 and the second to 1824 x 1120, twice the
            // default. The host window is resized before set_size, as a host does.
            const uint32_t newWidth = opening == 0 ? 1500 : 1824, newHeight = opening == 0 ? 921 : 1120;
            parent.resize ((int) newWidth, (int) newHeight);
            EXPECT_TRUE (gui->set_size (plugin, newWidth, newHeight));
            runLoop();
            ASSERT_TRUE (gui->get_size (plugin, &width, &height));
            EXPECT_EQ (width, newWidth);
            EXPECT_EQ (height, newHeight);

            // Hide, then destroy, each followed by loop rounds so the X server has removed the
            // child before it is counted.
            EXPECT_TRUE (gui->hide (plugin));
            runLoop();
            gui->destroy (plugin);
            runLoop();
            EXPECT_EQ (parent.numChildren(), 0) << "closing takes the editor out of the host's window";
            EXPECT_FALSE (gui->get_size (plugin, &width, &height));

            // The editor opens again at the size it was closed at.
            expectedWidth = newWidth;
            // The next opening's get_size must report the size set just above.
            expectedHeight = newHeight;
        }

        // Every size change here came from the host, so the plug-in must not have asked for a
        // resize in return.
        EXPECT_TRUE (onHost.resizeRequests.empty()) << "sizes the host set are not asked back";
        destroyInstance (plugin);
        // TearDown checks only the fixture's own host, so this pass's host is checked for
        // wrong-thread calls here.
        EXPECT_EQ (onHost.wrongThreadCalls, 0);
    }
}

// Hosts on HiDPI desktops set scales other than 1. At every scale the two sides agree on one
// size: what adjust_size answers fits in the host's box, set_size takes it, get_size reads it
// back, and asking again changes nothing. Boxes wider and taller than the editor's shape both
// give an answer inside them, as large as the editor's steps allow.
TEST_F (ClapInstance, EditorSizesAtEveryHostScaleFitTheBoxAndReadBackAsSet)
{
    // A 2400 x 2400 parent gives the editor room for large sizes at high scales.
    X11ParentWindow parent (2400, 2400);
    if (! parent.isOpen())
        GTEST_SKIP() << "no X display (run under xvfb-run)";

    // Boxes in unscaled pixels; each is multiplied by the host scale below.
    std::vector<std::pair<double, double>> boxes;
    // Widths 182, 219, … up to 1995 in steps of 37, each 5000 high.
    for (int width = 182; width <= 2000; width += 37)
        boxes.emplace_back (width, 5000.0);       // the width decides
    // Heights 112, 135, … up to 1216 in steps of 23, each 5000 wide.
    for (int height = 112; height <= 1228; height += 23)
        boxes.emplace_back (5000.0, height);      // the height decides
    // Fixed boxes: one pixel over the smallest size, 1500 x 921, boxes limited by height (2000 x
    // 500) and by width (300 x 1500), one below the smallest (10 x 10) and one above the largest
    // (9000 x 9000).
    for (const auto& box : { std::pair<double, double> { 183, 113 }, { 1500, 921 }, { 229, 141 }, { 2000, 500 },
                            { 300, 1500 }, { 1999, 1999 }, { 10, 10 }, { 9000, 9000 } })
        boxes.push_back (box);

    for (const double scale : { 1.0, 1.25, 1.5, 2.0 })
    {
        SCOPED_TRACE ("host scale " + std::to_string (scale));
        TempHome freshSettings;
        auto* plugin = createInstance();
        ASSERT_NE (plugin, nullptr);
        auto* gui = extensionOf<clap_plugin_gui_t> (plugin, CLAP_EXT_GUI);
        ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE (gui->set_scale (plugin, scale));
        clap_window_t window {};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent.id();
        ASSERT_TRUE (gui->set_parent (plugin, &window));
        ASSERT_TRUE (gui->show (plugin));

        // At this scale, adjusting 1 x 1 yields the smallest size and 100000 x 100000 the largest.
        // Every box below is measured against these two.
        uint32_t smallestWidth = 1, smallestHeight = 1, largestWidth = 100000, largestHeight = 100000;
        ASSERT_TRUE (gui->adjust_size (plugin, &smallestWidth, &smallestHeight));
        ASSERT_TRUE (gui->adjust_size (plugin, &largestWidth, &largestHeight));

        for (const auto& [unscaledWidth, unscaledHeight] : boxes)
        {
            // Boxes are scaled and rounded to whole pixels: 219 x 5000 at scale 1.25 becomes 274 x
            // 6250.
            const auto boxWidth = static_cast<uint32_t> (std::lround (unscaledWidth * scale));
            const auto boxHeight = static_cast<uint32_t> (std::lround (unscaledHeight * scale));
            SCOPED_TRACE ("box " + std::to_string (boxWidth) + " x " + std::to_string (boxHeight));

            uint32_t width = boxWidth, height = boxHeight;
            ASSERT_TRUE (gui->adjust_size (plugin, &width, &height));
            // The answer must be within 1 % of 912:560; rounding to whole pixels keeps it from
            // matching exactly.
            EXPECT_NEAR ((double) width / (double) height, 912.0 / 560.0, 0.01) << width << " x " << height;

            // A box that holds the smallest size must also hold the answer.
            if (boxWidth >= smallestWidth && boxHeight >= smallestHeight)
            {
                EXPECT_LE (width, boxWidth);
                EXPECT_LE (height, boxHeight);
                // The largest that fits: one editor pixel more would not.
                const auto slack = scale + 1.0;
                // Only one dimension limits each answer, so it is enough that either one comes
                // close to the box.
                EXPECT_TRUE ((double) (boxWidth - width) <= slack || (double) (boxHeight - height) <= slack
                             || (width == largestWidth && height == largestHeight))
                    << width << " x " << height;
            }
            else
            {
                // A box smaller than the smallest size in either dimension gets the smallest size,
                // which then overflows the box.
                EXPECT_EQ (width, smallestWidth);
                EXPECT_EQ (height, smallestHeight);
            }

            // Adjusting an answer again must return it unchanged, or host and editor could trade
            // sizes forever.
            auto again = std::make_pair (width, height);
            ASSERT_TRUE (gui->adjust_size (plugin, &again.first, &again.second));
            EXPECT_EQ (again, std::make_pair (width, height)) << "an answer is its own answer";

            // set_size must take exactly what adjust_size answered, and get_size must return it
            // unchanged.
            EXPECT_TRUE (gui->set_size (plugin, width, height)) << width << " x " << height;
            uint32_t readWidth = 0, readHeight = 0;
            ASSERT_TRUE (gui->get_size (plugin, &readWidth, &readHeight));
            EXPECT_EQ (std::make_pair (readWidth, readHeight), std::make_pair (width, height));

        }

        // The X connection is synced before the editor is destroyed, so its pending requests are
        // handled first.
        parent.sync();
        gui->destroy (plugin);
        destroyInstance (plugin);
    }
}

// A host may destroy an instance whose editor is still open, without gui->destroy first: the
// editor goes with it and nothing of ours keeps running (no timer or descriptor at the host, no
// window in the host's, no thread of our own).
TEST_F (ClapInstance, DestroyingAnInstanceWithItsEditorOpenLeavesNothingRunning)
{
    X11ParentWindow parent (1200, 800);
    if (! parent.isOpen())
        GTEST_SKIP() << "no X display (run under xvfb-run)";

    // Counts the process's threads as the entries of /proc/self/task, which on Linux holds one
    // directory per thread.
    const auto numThreads = []
    {
        return (int) std::distance (std::filesystem::directory_iterator ("/proc/self/task"), std::filesystem::directory_iterator());
    };

    for (const bool hostHasTimers : { true, false })
    {
        SCOPED_TRACE (hostHasTimers ? "host timers" : "no host timers");
        TempHome freshSettings;
        // The count is taken before the host and the instance exist, so any thread they start is
        // counted as extra.
        const auto threadsBefore = numThreads();
        {
            // The host lives only in this scope, so it ends with the pass after the instance is
            // gone.
            clap_test::Host onHost (hostHasTimers);
            auto* plugin = createInstance (onHost);
            ASSERT_NE (plugin, nullptr);
            auto* gui = extensionOf<clap_plugin_gui_t> (plugin, CLAP_EXT_GUI);
            ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
            ASSERT_TRUE (gui->set_scale (plugin, 1.25));
            clap_window_t window {};
            window.api = CLAP_WINDOW_API_X11;
            window.x11 = parent.id();
            ASSERT_TRUE (gui->set_parent (plugin, &window));
            ASSERT_TRUE (gui->show (plugin));
            // Runs the host loop and the main-thread callbacks so the editor is fully up before
            // the instance is destroyed.
            for (int i = 0; i < 10; ++i)
            {
                if (hostHasTimers)
                    onHost.runMainLoopOnce (plugin);
                onHost.runMainThreadCallbacks (plugin);
                parent.sync();
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
            ASSERT_GE (parent.numChildren(), 1);

            destroyInstance (plugin); // no gui->destroy first

            // A sync lets the X server report the child window's removal before the count.
            parent.sync();
            EXPECT_EQ (parent.numChildren(), 0) << "the editor's window went with the instance";
            // destroy must have unregistered the instance's timer and descriptors with this host.
            EXPECT_TRUE (onHost.timers.empty());
            EXPECT_TRUE (onHost.fds.empty());
            EXPECT_EQ (onHost.wrongThreadCalls, 0);
        }

        // Threads may take time to exit after destroy. The test waits up to 200 rounds of 10 ms
        // (about 2 s) before deciding that one is left.
        for (int i = 0; i < 200 && numThreads() > threadsBefore; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        EXPECT_LE (numThreads(), threadsBefore) << "a thread of the instance is still running";
    }
}

TEST_F (ClapInstance, RunsTheMessageLoopOnTheHostsTimerAndDescriptorsAndUnregistersThem)
{
    auto* plugin = createInstance();
    ASSERT_NE (plugin, nullptr);

    // One instance registers exactly one timer and at least one descriptor with its host.
    EXPECT_EQ (host.timers.size(), 1u);
    EXPECT_FALSE (host.fds.empty()) << "JUCE's message queue socket is watched by the host";

    // Five rounds of the host loop run the timer and descriptors before a second instance arrives.
    for (int i = 0; i < 5; ++i)
        host.runMainLoopOnce (plugin);

    // A second instance on another host; the descriptors stay with the first until it goes.
    clap_test::Host otherHost;
    auto* other = createInstance (otherHost);
    ASSERT_NE (other, nullptr);
    EXPECT_EQ (otherHost.timers.size(), 1u);
    // The second host gets a timer of its own but no descriptors while the first instance lives.
    EXPECT_TRUE (otherHost.fds.empty());

    // Destroying the first instance empties its host and hands the descriptors to the second host.
    destroyInstance (plugin);
    EXPECT_TRUE (host.timers.empty());
    EXPECT_TRUE (host.fds.empty());
    EXPECT_FALSE (otherHost.fds.empty()) << "the descriptors moved to the remaining instance's host";

    // One round on the second host runs the loop on the moved descriptors. After that instance
    // goes, that host holds neither timers nor descriptors.
    otherHost.runMainLoopOnce (other);
    destroyInstance (other);
    EXPECT_TRUE (otherHost.timers.empty());
    EXPECT_TRUE (otherHost.fds.empty());
    EXPECT_EQ (otherHost.wrongThreadCalls, 0);
}

TEST_F (ClapInstance, WorksOnItsOwnMessageThreadWhenTheHostOffersNoTimers)
{
    // Host(false) offers no timer support, so the plug-in registers no timer with it.
    clap_test::Host plainHost (false);
    auto* plugin = createInstance (plainHost);
    ASSERT_NE (plugin, nullptr);
    EXPECT_TRUE (plainHost.timers.empty());

    // Distinct values make a state round trip that loses or swaps a parameter show up in the
    // comparison.
    setDistinctValues (plugin);
    clap_test::MemoryStream stream;
    auto* state = extensionOf<clap_plugin_state_t> (plugin, CLAP_EXT_STATE);
    ASSERT_TRUE (state->save (plugin, &stream.out));
    EXPECT_FALSE (stream.bytes.empty());

    // The second instance on the same timerless host must load that state so that every table
    // value matches.
    auto* second = createInstance (plainHost);
    ASSERT_NE (second, nullptr);
    ASSERT_TRUE (state->load (second, &stream.in));
    EXPECT_EQ (valuesOf (second), valuesOf (plugin));
}

//==============================================================================
TEST_F (ClapParams, ListsThe32ParametersWithStableIdsNamesRangesDefaultsAndTexts)
{
    auto* plugin = createInstance();
    ASSERT_NE (plugin, nullptr);
    auto* params = extensionOf<clap_plugin_params_t> (plugin, CLAP_EXT_PARAMS);

    // The count must equal the number of table rows.
    ASSERT_EQ (params->count (plugin), static_cast<uint32_t> (numParameters));

    std::vector<clap_id> ids;
    // Index order must match table order: info at index i describes row i.
    for (uint32_t i = 0; i < numParameters; ++i)
    {
        const auto& row = parameterTable[i];
        clap_param_info_t info {};
        ASSERT_TRUE (params->get_info (plugin, i, &info));
        EXPECT_EQ (info.id, expectedId (row.id)) << row.id;
        EXPECT_NE (info.id, CLAP_INVALID_ID);
        EXPECT_STREQ (info.name, row.name);
        // No parameter is grouped under a module path.
        EXPECT_STREQ (info.module, "");
        EXPECT_NE (info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u) << row.id;
        // Every parameter is continuous, writable and visible, including ones with whole-number
        // ranges.
        EXPECT_EQ (info.flags & (CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_READONLY | CLAP_PARAM_IS_HIDDEN), 0u) << row.id;
        // The bypass flag must be set on the "bypass" row and on no other.
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_BYPASS) != 0, std::strcmp (row.id, "bypass") == 0)
            << row.id << ": only \"Bypass\" is offered to the host's bypass button";
        // Ranges start at 0 and end at the row's maximum. The default is maximum *
        // defaultNormalised, so a row with maximum 4 and defaultNormalised 0.5 starts at 2.0.
        EXPECT_EQ (info.min_value, 0.0) << row.id;
        EXPECT_EQ (info.max_value, row.maximum) << row.id;
        EXPECT_NEAR (info.default_value, row.maximum * row.defaultNormalised, 1e-6) << row.id;

        double value = -1.0;
        ASSERT_TRUE (params->get_value (plugin, info.id, &value));
        EXPECT_NEAR (value, row.maximum * row.defaultNormalised, 1e-6) << row.id;

        char text[64] = {};
        ASSERT_TRUE (params->value_to_text (plugin, info.id, value, text, sizeof (text))) << row.id;
        // Delay times and the LFO rate show the text their engine writes; every other
        // parameter shows its number.
        const auto engineText = std::strcmp (row.id, "timeL") == 0 || std::strcmp (row.id, "timeR") == 0
                             || std::strcmp (row.id, "timeRate") == 0;
        // The three engine-text parameters are not required to be non-empty here; their texts are
        // checked in EngineTextsReadBackAsTheValueTheyShow.
        if (! engineText)
        {
            EXPECT_GT (std::strlen (text), 0u) << row.id;
        }

        // A 2-byte buffer leaves room for one character and the terminator. tiny[1] must become
        // zero whatever the length of the text.
        char tiny[2] = { 'x', 'x' };
        EXPECT_TRUE (params->value_to_text (plugin, info.id, value, tiny, sizeof (tiny)));
        EXPECT_EQ (tiny[1], 0) << "the text is cut to the host's buffer";

        ids.push_back (info.id);
    }

    // After sorting, adjacent_find finds any two equal ids.
    std::sort (ids.begin(), ids.end());
    EXPECT_EQ (std::adjacent_find (ids.begin(), ids.end()), ids.end()) << "ids are unique";

    clap_param_info_t none {};
    // An index equal to the count is past the end.
    EXPECT_FALSE (params->get_info (plugin, static_cast<uint32_t> (numParameters), &none));

    // A plain number text reads back as the value it shows.
    const auto mode = expectedId ("veskMode");
    char text[64] = {};
    ASSERT_TRUE (params->value_to_text (plugin, mode, 2.5, text, sizeof (text)));
    double back = -1.0;
    ASSERT_TRUE (params->text_to_value (plugin, mode, text, &back));
    EXPECT_NEAR (back, 2.5, 1e-4);
    ASSERT_TRUE (params->text_to_value (plugin, mode, " 9 ", &back));
    EXPECT_EQ (back, 4.0) << "out-of-range text is clamped to the range";

    // An empty text and a word are refused. Id 12345 is no parameter, and all three calls refuse
    // it.
    EXPECT_FALSE (params->text_to_value (plugin, mode, "", &back));
    EXPECT_FALSE (params->text_to_value (plugin, mode, "loud", &back));
    EXPECT_FALSE (params->text_to_value (plugin, 12345, "0.5", &back));
    EXPECT_FALSE (params->get_value (plugin, 12345, &back));
    EXPECT_FALSE (params->value_to_text (plugin, 12345, 0.5, text, sizeof (text)));
}

// A host's value box starts with the parameter's text. The three parameters that show the
// engine's text ("1/4.", "0.2738s", "1.25Hz") must read that text back as the value they hold,
// in synced and in free time, so that confirming the box unchanged changes nothing.
TEST_F (ClapParams, EngineTextsReadBackAsTheValueTheyShowInSyncedAndFreeTime)
{
    auto* plugin = createInstance();
    ASSERT_NE (plugin, nullptr);
    auto* params = extensionOf<clap_plugin_params_t> (plugin, CLAP_EXT_PARAMS);

    struct Case
    {
        const char* id;
        const char* syncId;
        bool synced;
        double value;
    };
    // Each of the three engine-text parameters is tried synced and free, at two values each.
    const Case cases[] = {
        { "timeL", "timeSync", true, 0.37 },  { "timeL", "timeSync", true, 0.83 },   { "timeL", "timeSync", false, 0.37 },
        { "timeL", "timeSync", false, 0.83 }, { "timeR", "timeSync", true, 0.1 },    { "timeR", "timeSync", true, 0.62 },
        { "timeR", "timeSync", false, 0.1 },  { "timeR", "timeSync", false, 0.62 },  { "timeRate", "lfosync", true, 0.37 },
        { "timeRate", "lfosync", true, 0.9 }, { "timeRate", "lfosync", false, 0.37 }, { "timeRate", "lfosync", false, 0.9 },
    };

    for (const auto& c : cases)
    {
        clap_test::InputEvents in;
        in.addParameterValue (expectedId ("timeLink"), 0.0, 0); // the right time shows its own value
        // The link, sync switch and value go in one flush, in that order, so the value is shown in
        // the mode just set.
        in.addParameterValue (expectedId (c.syncId), c.synced ? 1.0 : 0.0, 0);
        in.addParameterValue (expectedId (c.id), c.value, 0);
        clap_test::OutputEvents out;
        params->flush (plugin, &in.list, &out.list);

        const auto id = expectedId (c.id);
        double value = -1.0;
        ASSERT_TRUE (params->get_value (plugin, id, &value));
        char text[64] = {};
        // The text is made from the value that get_value reports, which is what a host's box would
        // show.
        ASSERT_TRUE (params->value_to_text (plugin, id, value, text, sizeof (text)));
        SCOPED_TRACE (std::string (c.id) + (c.synced ? " synced " : " free ") + std::to_string (c.value) + ": \"" + text + "\"");

        double back = -1.0;
        ASSERT_TRUE (params->text_to_value (plugin, id, text, &back));
        // EXPECT_DOUBLE_EQ allows only a few units in the last place, so the text must read back
        // to the value it came from.
        EXPECT_DOUBLE_EQ (back, value);
    }
}

// What a host's value box may send: only the own text and finite numbers (optionally with the
// unit the parameter shows) are understood; anything else is refused and changes nothing.
TEST_F (ClapParams, TextToValueTakesOnlyTheOwnTextAndFiniteNumbersWithTheUnit)
{
    auto* plugin = createInstance();
    ASSERT_NE (plugin, nullptr);
    auto* params = extensionOf<clap_plugin_params_t> (plugin, CLAP_EXT_PARAMS);

    // At the defaults: "drive" shows "0.5000000", synced "timeL" "1/4.", the free LFO rate "1.25Hz".
    struct Case
    {
        const char* id;
        const char* text;
        bool understood;
        double value;
    };
    // Examples: "7" clamps to drive's maximum of 1.0. "1/4." is timeL's current text and reads
    // back as 0.5, while "1/8" is not its current text and is refused. "0x10" and "nan" are
    // refused. A unit such as "s" is accepted only on a parameter that shows it, "Hz" in either
    // case.
    const Case cases[] = {
        { "drive", "0.25", true, 0.25 },      { "drive", " 0.25\t", true, 0.25 },   { "drive", "1e-1", true, 0.1 },
        { "drive", "7", true, 1.0 },          { "drive", "0.5000000", true, 0.5 }, { "drive", "", false, 0 },
        { "drive", "  ", false, 0 },          { "drive", "abc", false, 0 },        { "drive", "abc0.5", false, 0 },
        { "drive", "x7", false, 0 },          { "drive", "loud5", false, 0 },      { "drive", "0x10", false, 0 },
        { "drive", "nan", false, 0 },         { "drive", "inf", false, 0 },        { "drive", "0.25s", false, 0 },
        { "timeL", "1/4.", true, 0.5 },       { "timeL", "0.25", true, 0.25 },     { "timeL", "0.25 s", true, 0.25 },
        { "timeL", "1/8", false, 0 },         { "timeL", "nan", false, 0 },        { "timeRate", "1.25Hz", true, 0.5 },
        { "timeRate", "0.3Hz", true, 0.3 },   { "timeRate", "0.3 hz", true, 0.3 }, { "timeRate", "0.3s", false, 0 },
        { "veskMode", "3", true, 3.0 },       { "veskMode", "0x3", false, 0 },
    };

    // Every value is read before the loop so that the end can show text_to_value changed none of
    // them.
    const auto before = valuesOf (plugin);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " \"" + c.text + "\"");
        double value = -1.0;
        ASSERT_EQ (params->text_to_value (plugin, expectedId (c.id), c.text, &value), c.understood);
        if (c.understood)
        {
            EXPECT_NEAR (value, c.value, 1e-6);
        }
    }
    EXPECT_EQ (valuesOf (plugin), before) << "reading a text sets nothing";
}

TEST_F (ClapParams, FlushAppliesHostValuesWithoutProcessingAndDoesNotEchoThem)
{
    auto* plugin = createInstance();
    ASSERT_NE (plugin, nullptr);
    auto* params = extensionOf<clap_plugin_params_t> (plugin, CLAP_EXT_PARAMS);

    // All events are at time 0 and applied in list order. The second drive value replaces the
    // first and is clamped to 1.0.
    clap_test::InputEvents in;
    in.addParameterValue (expectedId ("lfowaveform"), 3.0, 0);
    in.addParameterValue (expectedId ("drive"), 0.75, 0);
    in.addParameterValue (expectedId ("drive"), 7.0, 0);           // clamped to the range
    in.addParameterValue (expectedId ("timeL"), std::nan (""), 0); // ignored
    in.addParameterValue (99, 0.5, 0);                              // unknown id, ignored
    clap_test::OutputEvents out;
    params->flush (plugin, &in.list, &out.list);

    double value = 0.0;
    ASSERT_TRUE (params->get_value (plugin, expectedId ("lfowaveform"), &value));
    EXPECT_NEAR (value, 3.0, 1e-6);
    ASSERT_TRUE (params->get_value (plugin, expectedId ("drive"), &value));
    EXPECT_NEAR (value, 1.0, 1e-6);
    ASSERT_TRUE (params->get_value (plugin, expectedId ("timeL"), &value));
    // timeL keeps the 0.5 it had, because the NaN was dropped.
    EXPECT_NEAR (value, 0.5, 1e-6);

    // Host values are neither echoed in `out` nor followed by a request_flush.
    EXPECT_TRUE (out.events.empty());
    EXPECT_EQ (host.flushRequests, 0);
}

//==============================================================================
TEST_F (ClapProcess, ActivatesAtCommonRatesWithVaryingBlockSizesAndKeepsTheOutputFinite)
{
    auto* plugin = createInstance();
    ASSERT_NE (plugin, nullptr);

    // Five rates and three maximum block sizes give fifteen activations of one instance.
    for (auto rate : { 44100.0, 48000.0, 96000.0, 22050.0, 192000.0 })
    {
        for (uint32_t maxFrames : { 32u, 512u, 4096u })
        {
            ASSERT_TRUE (plugin->activate (plugin, rate, 1, maxFrames)) << rate;
            ASSERT_TRUE (plugin->start_processing (plugin));

            // Sizes within each activation: full, 1 frame, just over half, 0 frames, then full
            // again. For example, maxFrames 32 gives 32, 1, 17, 0, 32.
            const uint32_t sizes[] = { maxFrames, 1, maxFrames / 2 + 1, 0, maxFrames };
            int64_t time = 0;
            uint32_t blockIndex = 0;
            for (auto frames : sizes)
            {
                AudioBlock block (frames, true);
                block.fill (blockIndex++);
                // The position in quarter notes comes from the elapsed frames: time / rate seconds
                // times 133/60 quarters per second. For example, 48000 frames at 48 kHz give
                // 2.2167 quarters.
                const auto transport = makeTransport (133.0, static_cast<double> (time) / rate * 133.0 / 60.0, true);
                clap_test::InputEvents in;
                clap_test::OutputEvents out;
                // blockIndex has already been incremented, so the first block has no transport and
                // the transport is passed on every second block after it.
                const auto p = block.makeProcess (&in.list, &out.list, blockIndex % 2 == 0 ? &transport : nullptr, time);
                EXPECT_EQ (host.process (plugin, p), CLAP_PROCESS_CONTINUE);
                // The ASSERT stops the test at the first sample that is not finite.
                for (uint32_t i = 0; i < frames; ++i)
                    ASSERT_TRUE (std::isfinite (block.sampleOut (0, i)) && std::isfinite (block.sampleOut (1, i)));
                // The steady time advances by the frames processed, 0 included.
                time += frames;
            }

            // Each activation ends with stop, reset and deactivate, in that order.
            plugin->stop_processing (plugin);
            plugin->reset (plugin);
            plugin->deactivate (plugin);
        }
    }

    // A rate of 0 or NaN must be refused.
    EXPECT_FALSE (plugin->activate (plugin, 0.0, 1, 512));
    EXPECT_FALSE (plugin->activate (plugin, std::nan (""), 1, 512));
}

TEST_F (ClapProcess, InPlaceAndSeparateBuffersGiveTheSameOutputWithEventsInsideTheBlock)
{
    auto* inPlace = createInstance();
    auto* separate = createInstance();
    ASSERT_NE (inPlace, nullptr);
    ASSERT_NE (separate, nullptr);

    constexpr double rate = 48000.0;
    constexpr uint32_t frames = 256;
    for (auto* plugin : { inPlace, separate })
    {
        // The minimum and maximum block size are both 256, and every block has that size.
        ASSERT_TRUE (plugin->activate (plugin, rate, frames, frames));
        ASSERT_TRUE (plugin->start_processing (plugin));
    }

    struct Change { const char* id; double value; uint32_t time; };
    // Changes fall at frames 0, 1, 17, 128, 200 and 255 (frames - 1), which covers both edges of
    // the block.
    const Change changes[] = {
        { "drive", 0.2, 0 }, { "veskMode", 3.0, 0 }, { "dryWet", 0.9, 1 }, { "timeL", 0.3, 17 },
        { "feedbackL", 0.6, 128 }, { "lfosync", 1.0, 200 }, { "volume", 0.1, frames - 1 },
    };

    for (uint32_t blockIndex = 0; blockIndex < 8; ++blockIndex)
    {
        AudioBlock a (frames, true), b (frames, false);
        a.fill (blockIndex);
        b.fill (blockIndex);
        const auto inputCopy = b.mainIn;

        clap_test::InputEvents in;
        for (const auto& change : changes)
        {
            if (change.time == 64)
                in.addMidi (0xb0, 7, 100, change.time);
            // Even blocks send each value as given and odd blocks send half of it, so every block
            // moves each parameter. The last block, 7, is odd and leaves the halves.
            in.addParameterValue (expectedId (change.id), change.value * (blockIndex % 2 == 0 ? 1.0 : 0.5), change.time);
            // A note-on follows the timeL change at the same frame 17.
            if (change.time == 17)
                in.addMidi (0x90, 60, 100, 17);
        }
        // Controller 123, which MIDI defines as all notes off, on channel 4 at the last frame.
        in.addMidi (0xb3, 123, 0, frames - 1);

        const auto transport = makeTransport (120.0, 6.0 + blockIndex * 0.0128, true);
        clap_test::OutputEvents outA, outB;
        // Both instances get the same event list and transport, each with its own output list.
        const auto pa = a.makeProcess (&in.list, &outA.list, &transport, blockIndex * frames);
        const auto pb = b.makeProcess (&in.list, &outB.list, &transport, blockIndex * frames);
        ASSERT_EQ (host.process (inPlace, pa), CLAP_PROCESS_CONTINUE);
        ASSERT_EQ (host.process (separate, pb), CLAP_PROCESS_CONTINUE);

        // Exact equality: in-place and separate buffers must produce the same samples to the last
        // bit.
        for (uint32_t i = 0; i < frames; ++i)
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ (a.sampleOut (c, i), b.sampleOut (c, i)) << "block " << blockIndex << " sample " << i;

        // Only the separate-buffer block is checked here; the in-place block's input was
        // overwritten by design.
        EXPECT_EQ (b.mainIn, inputCopy) << "a separate input buffer is left as the host gave it";
        EXPECT_TRUE (outA.events.empty() && outB.events.empty()) << "host changes are not sent back";
    }

    // Block 7 was odd, so each parameter must end at half its listed value.
    for (const auto& change : changes)
        for (auto* plugin : { inPlace, separate })
        {
            double value = -1.0;
            ASSERT_TRUE (extensionOf<clap_plugin_params_t> (plugin, CLAP_EXT_PARAMS)->get_value (plugin, expectedId (change.id), &value));
            EXPECT_NEAR (value, change.value * 0.5, 1e-6) << change.id;
        }

    for (auto* plugin : { inPlace, separate })
    {
        plugin->stop_processing (plugin);
        plugin->deactivate (plugin);
    }
}

//==============================================================================
TEST_F (ClapState, SavedStateLoadsIntoASecondInstanceAndSavesAgainByteForByte)
{
    auto* first = createInstance();
    auto* second = createInstance();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    auto* state = extensionOf<clap_plugin_state_t> (first, CLAP_EXT_STATE);

    setDistinctValues (first);
    clap_test::MemoryStream saved (7);
    ASSERT_TRUE (state->save (first, &saved.out));
    // More than 8 bytes means the save wrote more than a header.
    ASSERT_GT (saved.bytes.size(), 8u);

    const auto rescansBefore = host.valueRescans;
    ASSERT_TRUE (state->load (second, &saved.in));
    // A load asks the host exactly once to read the parameter values again.
    EXPECT_EQ (host.valueRescans, rescansBefore + 1) << "the host is told to read the values again";
    EXPECT_EQ (valuesOf (second), valuesOf (first));

    clap_test::MemoryStream again (4096);
    ASSERT_TRUE (state->save (second, &again.out));
    // Saving the loaded instance must reproduce the first save exactly.
    EXPECT_EQ (again.bytes, saved.bytes);
}

TEST_F (ClapState, RefusesEmptyTruncatedAndForeignStreamsAndKeepsItsParameters)
{
    auto* plugin = createInstance();
    ASSERT_NE (plugin, nullptr);
    auto* state = extensionOf<clap_plugin_state_t> (plugin, CLAP_EXT_STATE);

    setDistinctValues (plugin);
    const auto valuesBefore = valuesOf (plugin);

    clap_test::MemoryStream good;
    ASSERT_TRUE (state->save (plugin, &good.out));
    const auto& bytes = good.bytes;

    // The same kind of block with another root element.
    std::vector<unsigned char> foreign (bytes);
    // The good block's header is kept, then the new text is added with its terminating zero. The
    // stored length leaves the zero out, as makeStateBlock does.
    const char other[] = "<OTHER/>";
    foreign.resize (8);
    foreign.insert (foreign.end(), other, other + sizeof (other));
    const auto otherLength = static_cast<uint32_t> (sizeof (other) - 1);
    std::memcpy (foreign.data() + 4, &otherLength, 4);

    struct Case { const char* what; std::vector<unsigned char> data; bool failReads; };
    // A read error gives the full good bytes but makes reads fail, so only the stream's failure
    // can cause the refusal.
    std::vector<Case> cases {
        { "empty", {}, false },
        { "header only", { bytes.begin(), bytes.begin() + 8 }, false },
        { "half", { bytes.begin(), bytes.begin() + static_cast<long> (bytes.size() / 2) }, false },
        { "last characters missing", { bytes.begin(), bytes.end() - 3 }, false },
        { "read error", bytes, true },
        { "other root element", foreign, false },
    };

    // A fixed seed makes the random cases the same on every run.
    std::mt19937 random (1234);
    for (int i = 0; i < 40; ++i)
    {
        // Each random block is 1 to 600 bytes long.
        std::vector<unsigned char> noise (1 + random() % 600);
        for (auto& b : noise)
            b = static_cast<unsigned char> (random());
        // Even iterations with more than 8 bytes start with the good block's first four bytes, the
        // magic number.
        if (i % 2 == 0 && noise.size() > 8)
            std::memcpy (noise.data(), bytes.data(), 4); // a valid magic number over garbage
        cases.push_back ({ "random", std::move (noise), false });
    }

    for (auto& c : cases)
    {
        clap_test::MemoryStream stream (13);
        stream.bytes = c.data;
        stream.failReads = c.failReads;
        // Each case must be refused and must leave every value as it was.
        EXPECT_FALSE (state->load (plugin, &stream.in)) << c.what;
        EXPECT_EQ (valuesOf (plugin), valuesBefore) << c.what;
    }

    // The instance still takes a good block afterwards.
    clap_test::MemoryStream again;
    // The same instance must still accept the good block after all the refusals.
    again.bytes = bytes;
    EXPECT_TRUE (state->load (plugin, &again.in));
}

// Blocks that the processor's reader refuses must be refused before any parser sees them (the
// framework's parser hangs, overflows its stack or crawls on some), and load must not answer
// true for a block that was not applied.
TEST_F (ClapState, RefusesBlocksMadeToHurtQuicklyAndSaysSoWithoutChangingAnything)
{
    auto* plugin = createInstance();
    ASSERT_NE (plugin, nullptr);
    auto* state = extensionOf<clap_plugin_state_t> (plugin, CLAP_EXT_STATE);

    setDistinctValues (plugin);
    const auto valuesBefore = valuesOf (plugin);

    const std::string open = "<QEL-Vesk-X version=\"5\" drive=\"0.9\">";
    const std::string close = "</QEL-Vesk-X>";

    // 100,000 nested elements inside the root element.
    std::string deep = open;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    for (int i = 0; i < 100000; ++i)
        deep += "</a>";
    deep += close;

    std::string manyAttributes = "<QEL-Vesk-X version=\"5\"";
    // 320,000 empty attributes with distinct names on the root element.
    for (int i = 0; i < 320000; ++i)
        manyAttributes += " a" + std::to_string (i) + "=\"\"";
    manyAttributes += "/>";

    std::string oversized = open;
    // A comment of 2^20 + 16 = 1,048,592 characters puts the text just over 1 MiB.
    oversized += "<!--" + std::string ((1 << 20) + 16, 'x') + "-->";
    oversized += close;

    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        { "processing instruction followed by text", "<QEL-Vesk-X version=\"5\"><?p?>x</QEL-Vesk-X>" },
        { "100,000 nested elements", deep },
        { "320,000 distinct attributes", manyAttributes },
        { "document type declaration", "<!DOCTYPE QEL-Vesk-X [<!ENTITY e \"0.9\">]>" + open + close },
        { "broken UTF-8", open + "\xc3\x28" + close },
        { "text over 1 MiB", oversized },
    };

    for (const auto& c : cases)
    {
        clap_test::MemoryStream stream (1 << 16);
        // makeStateBlock writes a valid header with the exact length, so only the text can be at
        // fault.
        stream.bytes = makeStateBlock (c.text);
        EXPECT_FALSE (state->load (plugin, &stream.in)) << c.what;
        EXPECT_EQ (valuesOf (plugin), valuesBefore) << c.what;
    }
}

TEST_F (ClapState, ReadsABlockWhoseStoredLengthRunsPastTheDataUpToTheEndOfTheData)
{
    auto* plugin = createInstance();
    ASSERT_NE (plugin, nullptr);
    auto* state = extensionOf<clap_plugin_state_t> (plugin, CLAP_EXT_STATE);

    const std::string text = "<QEL-Vesk-X version=\"5\" drive=\"0.25\" veskMode=\"0.5\"/>";
    clap_test::MemoryStream stream;
    // The stored length is 1000 more than the text, while the block ends after the text's
    // terminating zero.
    stream.bytes = makeStateBlock (text, static_cast<int64_t> (text.size()) + 1000);

    const auto rescansBefore = host.valueRescans;
    ASSERT_TRUE (state->load (plugin, &stream.in));
    EXPECT_EQ (host.valueRescans, rescansBefore + 1);

    double value = -1.0;
    auto* params = extensionOf<clap_plugin_params_t> (plugin, CLAP_EXT_PARAMS);
    ASSERT_TRUE (params->get_value (plugin, expectedId ("drive"), &value));
    EXPECT_NEAR (value, 0.25, 1e-6);
    ASSERT_TRUE (params->get_value (plugin, expectedId ("veskMode"), &value));
    // State holds values as fractions of the range. veskMode's 0.5 of its 0 to 4 range reads as
    // 2.0, and drive's range of 0 to 1 keeps 0.25.
    EXPECT_NEAR (value, 2.0, 1e-6);
}

//==============================================================================
TEST_F (ClapProcess, ClearsTheOutputsConstantMaskAndStopsWithDeactivate)
{
    auto* plugin = createInstance();
    ASSERT_NE (plugin, nullptr);

    constexpr uint32_t frames = 64;
    ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, frames));
    ASSERT_TRUE (plugin->start_processing (plugin));

    AudioBlock block (frames, false);
    block.fill (0);
    // Setting every bit shows whether the plug-in clears the mask.
    block.outputs[0].constant_mask = ~uint64_t (0); // what the host's buffer said before
    clap_test::InputEvents in;
    clap_test::OutputEvents out;
    const auto p = block.makeProcess (&in.list, &out.list, nullptr, 0);
    ASSERT_EQ (host.process (plugin, p), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ (block.outputs[0].constant_mask, 0u) << "the output holds what the plug-in wrote";

    // A host that deactivates without stopping first: processing ends all the same.
    plugin->deactivate (plugin);
    // The output is filled with 7 to show whether anything writes to it after deactivate.
    block.mainOut[0].assign (frames, 7.0f);
    // process must fail while the instance is inactive.
    EXPECT_EQ (host.process (plugin, p), CLAP_PROCESS_ERROR);
    EXPECT_EQ (block.mainOut[0][0], 7.0f) << "nothing runs while inactive";
    bool started = true;
    host.onAudioThread ([&] { started = plugin->start_processing (plugin); });
    EXPECT_FALSE (started) << "processing starts only after activate";

    ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, frames));
    host.onAudioThread ([&] { started = plugin->start_processing (plugin); });
    EXPECT_TRUE (started);
    EXPECT_EQ (host.process (plugin, p), CLAP_PROCESS_CONTINUE);
    // start_processing and stop_processing go through host.onAudioThread, and deactivate follows
    // the stop.
    host.onAudioThread ([&] { plugin->stop_processing (plugin); });
    plugin->deactivate (plugin);
}

// A learned controller moves its parameter; the host is told, but must not record the move as
// automation (the controller data is already on the track).
TEST_F (ClapProcess, ParameterChangesFromMappedControllersAreMarkedNotToBeRecorded)
{
    auto* plugin = createInstance();
    ASSERT_NE (plugin, nullptr);

    clap_test::MemoryStream mapping;
    // The state maps controller 7 to drive.
    mapping.bytes = makeStateBlock ("<QEL-Vesk-X version=\"5\"><midimap><map param=\"drive\" controllernumber=\"7\"/></midimap></QEL-Vesk-X>");
    ASSERT_TRUE (extensionOf<clap_plugin_state_t> (plugin, CLAP_EXT_STATE)->load (plugin, &mapping.in));

    // Offline, the controller's change is applied within the block it arrives in.
    ASSERT_TRUE (extensionOf<clap_plugin_render_t> (plugin, CLAP_EXT_RENDER)->set (plugin, CLAP_RENDER_OFFLINE));
    constexpr uint32_t frames = 64;
    ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, frames));
    host.onAudioThread ([&] { plugin->start_processing (plugin); });

    AudioBlock block (frames, true);
    clap_test::InputEvents in;
    // Controller 7 at 127 on channel 1, at frame 3, moves drive to 127/127 = 1.0.
    in.addMidi (0xb0, 7, 127, 3);
    clap_test::OutputEvents out;
    const auto p = block.makeProcess (&in.list, &out.list, nullptr, 0);
    ASSERT_EQ (host.process (plugin, p), CLAP_PROCESS_CONTINUE);

    int values = 0;
    for (size_t i = 0; i < out.events.size(); ++i)
    {
        const auto& header = out.at (i);
        // Every output event must carry DONT_RECORD, not only the value events.
        EXPECT_NE (header.flags & CLAP_EVENT_DONT_RECORD, 0u) << "event type " << header.type;
        if (header.type == CLAP_EVENT_PARAM_VALUE)
        {
            ++values;
            const auto& value = reinterpret_cast<const clap_event_param_value_t&> (header);
            EXPECT_EQ (value.param_id, expectedId ("drive"));
            EXPECT_NEAR (value.value, 1.0, 1e-6);
        }
    }
    // Exactly one value event, for drive.
    EXPECT_EQ (values, 1);

    host.onAudioThread ([&] { plugin->stop_processing (plugin); });
    plugin->deactivate (plugin);
}

// The host plays automation on Drive in every block while a mapped controller moves Drive on
// the main thread. Each move of the controller must reach the host as a value, although the
// host's own values are being applied to the same parameter at the same time.
TEST_F (ClapProcess, ControllerMovesReachTheHostWhileItAutomatesTheSameParameter)
{
    auto* plugin = createInstance();
    ASSERT_NE (plugin, nullptr);

    clap_test::MemoryStream mapping;
    mapping.bytes = makeStateBlock ("<QEL-Vesk-X version=\"5\"><midimap><map param=\"drive\" controllernumber=\"7\"/></midimap></QEL-Vesk-X>");
    ASSERT_TRUE (extensionOf<clap_plugin_state_t> (plugin, CLAP_EXT_STATE)->load (plugin, &mapping.in));

    constexpr uint32_t frames = 32;
    ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, frames));
    const auto drive = expectedId ("drive");

    // The audio thread: blocks with a host value for Drive at every sample, and the controller
    // value the main thread asks for in the next block. It notes the last Drive value the plug-in
    // reported.
    std::atomic<bool> stop { false };
    // -1 means there is nothing to send; exchange takes a pending value so that it is sent once.
    std::atomic<int> controllerToSend { -1 };
    std::atomic<int> lastReported { -1 }; // as a controller value, 0 to 127
    std::thread audio ([&]
    {
        // Marks this thread as the host's audio thread until the loop ends, when the mark is
        // cleared.
        host.audioThread = std::this_thread::get_id();
        plugin->start_processing (plugin);
        AudioBlock block (frames, true);
        clap_test::OutputEvents out;
        out.events.reserve (64);
        while (! stop)
        {
            clap_test::InputEvents in;
            if (const auto value = controllerToSend.exchange (-1); value >= 0)
                in.addMidi (0xb0, 7, static_cast<uint8_t> (value), 0);
            // 32 host values per block, one at every frame, alternating between 0.2 and 0.3.
            for (uint32_t t = 0; t < frames; ++t)
                in.addParameterValue (drive, t % 2 == 0 ? 0.2 : 0.3, t);

            out.events.clear();
            const auto p = block.makeProcess (&in.list, &out.list, nullptr, 0);
            // The process call goes to the plug-in directly, from this thread, not through
            // host.process.
            plugin->process (plugin, &p);
            for (size_t i = 0; i < out.events.size(); ++i)
            {
                const auto& header = out.at (i);
                // The reported value is scaled back to a controller value, so drive at 25/127
                // reads as 25.
                if (header.type == CLAP_EVENT_PARAM_VALUE && reinterpret_cast<const clap_event_param_value_t&> (header).param_id == drive)
                    lastReported = static_cast<int> (std::lround (reinterpret_cast<const clap_event_param_value_t&> (header).value * 127.0));
            }
        }
        plugin->stop_processing (plugin);
        host.audioThread = std::thread::id();
    });

    // The main thread: one controller move at a time, and the host's main loop (whose timer
    // applies the move on this thread) until the host has heard of it.
    constexpr int numMoves = 20;
    int reported = 0;
    for (int move = 1; move <= numMoves; ++move)
    {
        // Moves go to 5, 10, … 100.
        const auto value = 5 * move;
        controllerToSend = value;
        // Each move has 2 s to reach the host. The first move that misses ends the loop, so
        // `reported` counts consecutive successes.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (2);
        while (lastReported != value && std::chrono::steady_clock::now() < deadline)
        {
            host.runMainLoopOnce (plugin);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        if (lastReported != value)
            break;
        ++reported;
    }

    // The audio thread is stopped and joined before deactivate, so no process call overlaps it.
    stop = true;
    audio.join();
    EXPECT_EQ (reported, numMoves) << "a controller move on the main thread never reached the host";
    plugin->deactivate (plugin);
}

// A controller moves a parameter on the main thread while the host processes; the host then
// stops processing before any block carried the change. It must be asked for a flush, which
// then reports the new value.
TEST_F (ClapProcess, AChangeJustBeforeStopProcessingAsksTheHostForAFlush)
{
    auto* plugin = createInstance();
    ASSERT_NE (plugin, nullptr);
    auto* params = extensionOf<clap_plugin_params_t> (plugin, CLAP_EXT_PARAMS);

    clap_test::MemoryStream mapping;
    mapping.bytes = makeStateBlock ("<QEL-Vesk-X version=\"5\"><midimap><map param=\"drive\" controllernumber=\"7\"/></midimap></QEL-Vesk-X>");
    ASSERT_TRUE (extensionOf<clap_plugin_state_t> (plugin, CLAP_EXT_STATE)->load (plugin, &mapping.in));

    constexpr uint32_t frames = 64;
    ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, frames));
    host.onAudioThread ([&] { plugin->start_processing (plugin); });

    AudioBlock block (frames, true);
    clap_test::InputEvents in;
    // Controller 7 at 100 on channel 1, at frame 0.
    in.addMidi (0xb0, 7, 100, 0);
    clap_test::OutputEvents out;
    const auto p = block.makeProcess (&in.list, &out.list, nullptr, 0);
    ASSERT_EQ (host.process (plugin, p), CLAP_PROCESS_CONTINUE);

    // The controller's move is applied on the main thread, by the host's timer.
    const auto expected = 100.0 / 127.0;
    double value = 0.0;
    // Up to 1000 rounds of about 2 ms (about 2 s) for the main thread to apply the move.
    for (int i = 0; i < 1000 && std::abs (value - expected) > 1e-6; ++i)
    {
        host.runMainLoopOnce (plugin);
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
        ASSERT_TRUE (params->get_value (plugin, expectedId ("drive"), &value));
    }
    ASSERT_NEAR (value, expected, 1e-6);
    EXPECT_EQ (host.flushRequests.load(), 0) << "while processing, the next block carries the change";

    host.onAudioThread ([&] { plugin->stop_processing (plugin); });
    // The flush request is expected once the main-thread callbacks have run after the stop.
    host.runMainThreadCallbacks (plugin);
    EXPECT_EQ (host.flushRequests.load(), 1);

    clap_test::InputEvents none;
    clap_test::OutputEvents flushed;
    // A flush with no input events must report drive's new value exactly once.
    host.onAudioThread ([&] { params->flush (plugin, &none.list, &flushed.list); });
    int values = 0;
    for (size_t i = 0; i < flushed.events.size(); ++i)
    {
        const auto& header = flushed.at (i);
        if (header.type != CLAP_EVENT_PARAM_VALUE)
            continue;
        ++values;
        EXPECT_EQ (reinterpret_cast<const clap_event_param_value_t&> (header).param_id, expectedId ("drive"));
        EXPECT_NEAR (reinterpret_cast<const clap_event_param_value_t&> (header).value, expected, 1e-6);
    }
    EXPECT_EQ (values, 1);

    plugin->deactivate (plugin);
    // No dirty mark on the host during the whole test, including the state load at its start.
    EXPECT_EQ (host.dirtyMarks.load(), 0) << "loading the host's state is no change of its project";
}

//==============================================================================
// Instances may be created on any thread (a host's scanner and its main thread at once), while
// the main thread initialises and destroys others.
TEST_F (ClapInstance, CreatingInstancesOnSeveralThreadsAtOnceIsSafe)
{
    auto* factory = module.factory;
    const auto* id = factory->get_plugin_descriptor (factory, 0)->id;

    // The lock guards `created`, which the creators fill and the main thread empties.
    std::mutex lock;
    std::deque<const clap_plugin_t*> created;
    std::atomic<int> failures { 0 };
    constexpr int numThreads = 4;
    constexpr int perThread = 8;

    std::vector<std::thread> creators;
    for (int t = 0; t < numThreads; ++t)
    {
        // Four threads create eight instances each, 32 in all, without init.
        creators.emplace_back ([&]
        {
            for (int i = 0; i < perThread; ++i)
            {
                auto* plugin = factory->create_plugin (factory, &host.host, id);
                if (plugin == nullptr)
                {
                    ++failures;
                    continue;
                }
                const std::lock_guard<std::mutex> guard (lock);
                created.push_back (plugin);
            }
        });
    }

    // Meanwhile the main thread initialises and destroys what arrives, some without init.
    int handled = 0;
    // failures is read on every pass, since creators may still be counting failures while this
    // loop runs.
    while (handled < numThreads * perThread - failures.load())
    {
        const clap_plugin_t* plugin = nullptr;
        {
            const std::lock_guard<std::mutex> guard (lock);
            if (! created.empty())
            {
                plugin = created.front();
                created.pop_front();
            }
        }
        if (plugin == nullptr)
        {
            std::this_thread::yield();
            continue;
        }
        // Every third instance (handled 2, 5, 8, …) is destroyed without init.
        if (handled % 3 != 2)
        {
            EXPECT_TRUE (plugin->init (plugin));
        }
        plugin->destroy (plugin);
        ++handled;
    }

    // The creators are joined only after every instance they made has been handled.
    for (auto& thread : creators)
        thread.join();
    EXPECT_EQ (failures.load(), 0);
    // These instances bypass `plugins`, so TearDown never sees them. After all are destroyed, no
    // timer may remain at the host.
    EXPECT_TRUE (host.timers.empty());
}

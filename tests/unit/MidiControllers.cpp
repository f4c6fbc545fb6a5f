/*
 * Tests how the processor turns incoming MIDI into parameter changes, delay-line clears and
 * MIDI-learn bindings. WatchedProcessor counts clearDelayLines calls, and the fixture prepares it
 * at 44.1 kHz with 64-sample blocks. The fixture binds controllers by editing midiMap under
 * midiMapLock and then publishing the map. Offline behaviour is checked sample by sample through
 * runMidiSteps, which calls processMidiPerSample directly. Real-time behaviour goes through full
 * processBlock calls, and waitForMessageThread pumps the message loop until the deferred changes
 * land.
 */
#include "engine/plugin/PluginProcessor.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace
{
    // Counts the MIDI step's clear requests without depending on the engine's delay lines.
    class WatchedProcessor : public QelAudioProcessor
    {
    public:
        // Counts first and then calls the base class, so the lines are still cleared as in the
        // real processor.
        void clearDelayLines() override
        {
            ++clears;
            QelAudioProcessor::clearDelayLines();
        }

        // Zeroed again in SetUp after prepareToPlay, so any clear done while preparing is not
        // counted.
        int clears = 0;
    };

    // Records, for one parameter, the sample index the test loop was at when the engine's
    // parameter tree announced a change.
    struct ChangeRecorder : juce::AudioProcessorValueTreeState::Listener
    {
        // Dereferences currentSample, which must point at the fixture's counter before the
        // listener is added. That counter is -1 outside runMidiSteps, so changes applied by
        // processBlock are recorded at -1.
        void parameterChanged (const juce::String&, float newValue) override
        {
            samples.push_back (*currentSample);
            values.push_back (newValue);
        }

        const int* currentSample = nullptr;
        std::vector<int> samples;
        std::vector<float> values;
    };

    class MidiControllers : public ::testing::Test
    {
    protected:
        TempHome home;
        WatchedProcessor processor;
        // The loop counter of runMidiSteps itself, so listeners see the sample that caused a
        // change; it is left at numSamples afterwards.
        int currentSample = -1;

        void SetUp() override
        {
            processor.setPlayConfigDetails (2, 2, 44100.0, 64);
            processor.prepareToPlay (44100.0, 64);
            processor.clears = 0;
        }

        // value gives the normalised 0 to 1 value, while realValue gives the value in the
        // parameter's own range, as in veskMode's 0 to 4.
        float value (const juce::String& id) { return processor.params->getParameter (id)->getValue(); }
        float realValue (const juce::String& id) { return processor.params->getValue (id); }

        void bind (int controller, const juce::String& id)
        {
            {
                const juce::ScopedLock lock (processor.midiMapLock);
                processor.midiMap.set (controller, id);
            }
            processor.publishMidiMap();
        }

        // Runs the MIDI step sample by sample as processBlock does, before each engine sample.
        void runMidiSteps (juce::MidiBuffer& midi, int numSamples, const std::function<void (int)>& afterSample = {})
        {
            // The buffer must be handed over before the per-sample steps, which read events from
            // it by sample index.
            processor.midiProcessor->setMidiBuffer (midi);
            for (currentSample = 0; currentSample < numSamples; ++currentSample)
            {
                // afterSample runs after the step for sample i, so it sees every event at i
                // already applied.
                processor.processMidiPerSample (currentSample);
                if (afterSample)
                    afterSample (currentSample);
            }
        }

        void processBlock (juce::MidiBuffer& midi, int numSamples = 64)
        {
            juce::AudioBuffer<float> audio (2, numSamples);
            audio.clear();
            processor.processBlock (audio, midi);
        }

        static juce::MidiBuffer controllerAt (int sample, int controller, int value, int channel = 1)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::controllerEvent (channel, controller, value), sample);
            return midi;
        }

        // Pumps the message loop until the condition holds (or a generous limit passes).
        static bool waitForMessageThread (const std::function<bool()>& condition)
        {
            // At most 200 rounds of 10 ms, about two seconds; the condition is checked once more
            // so the result reflects the final state.
            for (int i = 0; i < 200 && ! condition(); ++i)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            return condition();
        }
    };
}

TEST_F (MidiControllers, MappedControllerChangesTheEngineAtItsOwnSampleOffline)
{
    processor.setNonRealtime (true);
    bind (7, "drive");
    ChangeRecorder recorder;
    recorder.currentSample = &currentSample;
    processor.params->treeState->addParameterListener ("drive", &recorder);

    auto midi = controllerAt (13, 7, 127);
    // drive starts at 0.5 and CC 7 at 127 sets it to 1.0 from sample 13 on. Samples 0 to 12 must
    // still read 0.5, showing the change is not applied at the block start.
    runMidiSteps (midi, 32, [this] (int i) { EXPECT_EQ (value ("drive"), i < 13 ? 0.5f : 1.0f) << "sample " << i; });

    processor.params->treeState->removeParameterListener ("drive", &recorder);
    // Exactly one notification, at the event's own sample.
    EXPECT_EQ (recorder.samples, std::vector<int> { 13 });
    EXPECT_EQ (recorder.values, std::vector<float> { 1.0f });
}

TEST_F (MidiControllers, EventsAtOneSampleAreHandledInBufferOrderAndTheLastSampleCounts)
{
    processor.setNonRealtime (true);
    bind (7, "drive");
    juce::MidiBuffer midi;
    // Two events share sample 3 on different channels. The later one in the buffer, 100, is what
    // stays, so 10 is never seen after any step, and 50 at sample 63 shows the last sample of the
    // block is handled.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 10), 3);
    midi.addEvent (juce::MidiMessage::controllerEvent (2, 7, 100), 3);
    midi.addEvent (juce::MidiMessage::controllerEvent (3, 7, 50), 63);

    std::vector<float> seen;
    runMidiSteps (midi, 64, [&] (int) { seen.push_back (value ("drive")); });
    EXPECT_EQ (seen[2], 0.5f);
    EXPECT_EQ (seen[3], 100.0f / 127.0f);
    EXPECT_EQ (seen[62], 100.0f / 127.0f);
    EXPECT_EQ (seen[63], 50.0f / 127.0f);
}

TEST_F (MidiControllers, ControllerValueSetsTheNormalisedValue)
{
    processor.setNonRealtime (true);
    bind (1, "veskMode");

    auto top = controllerAt (0, 1, 127);
    processBlock (top);
    // 127 maps to the top of the range, 4 for veskMode.
    EXPECT_EQ (realValue ("veskMode"), 4.0f);

    auto middle = controllerAt (0, 1, 64);
    processBlock (middle);
    // 64 gives 64/127 normalised, about 2.016 in real terms; the check shows the value is not
    // snapped to a whole step.
    EXPECT_NEAR (realValue ("veskMode"), 64.0f / 127.0f * 4.0f, 1.0e-6f);
}

TEST_F (MidiControllers, InRealTimeTheChangeArrivesThroughTheMessageThread)
{
    processor.setNonRealtime (false);
    bind (7, "drive");

    auto midi = controllerAt (10, 7, 0);
    processBlock (midi);
    // In real-time mode the change is not applied on the audio thread, so the default 0.5 remains
    // right after the block.
    EXPECT_EQ (value ("drive"), 0.5f) << "never applied on the audio thread";

    EXPECT_TRUE (waitForMessageThread ([this] { return value ("drive") == 0.0f; }));
}

TEST_F (MidiControllers, RealTimeChangesArriveInOrder)
{
    processor.setNonRealtime (false);
    bind (7, "drive");
    bind (8, "volume");

    juce::MidiBuffer midi;
    // Even samples send CC 7 with values 0, 2 up to 62, and odd samples send CC 8 with 1 up to 63.
    // Volume's 63 at sample 63 is the last event, so once it lands drive must already hold its
    // last value, 62.
    for (int i = 0; i < 64; ++i)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, i % 2 == 0 ? 7 : 8, i), i);
    processBlock (midi);

    EXPECT_TRUE (waitForMessageThread ([this] { return value ("volume") == 63.0f / 127.0f; }));
    EXPECT_EQ (value ("drive"), 62.0f / 127.0f);
}

TEST_F (MidiControllers, DenseRealTimeStreamsEndAtTheirLastValues)
{
    // 8192 changes of each of two controllers over four blocks while the message thread is busy
    // (this test's thread runs no timer until the blocks are done).
    processor.setNonRealtime (false);
    bind (7, "drive");
    bind (8, "volume");
    ChangeRecorder recorder;
    recorder.currentSample = &currentSample;
    processor.params->treeState->addParameterListener ("drive", &recorder);

    // Each block sends 2048 events of each controller, 32 at every one of the 64 sample positions,
    // alternating CC 7 and CC 8.
    constexpr int numChanges = 8192;
    const auto valueAt = [] (int i) { return (i * 5 + 3) % 127; };
    for (int block = 0; block < 4; ++block)
    {
        juce::MidiBuffer midi;
        for (int i = block * numChanges / 4; i < (block + 1) * numChanges / 4; ++i)
        {
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, valueAt (i)), i % 64);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 8, valueAt (i + 1)), i % 64);
        }
        processBlock (midi);
    }

    // valueAt(8191) = 40958 % 127 = 64 and valueAt(8192) = 40963 % 127 = 69, so the stream must
    // end at drive 64/127 and volume 69/127.
    const auto lastDrive = static_cast<float> (valueAt (numChanges - 1)) / 127.0f;
    const auto lastVolume = static_cast<float> (valueAt (numChanges)) / 127.0f;
    EXPECT_TRUE (waitForMessageThread ([&] { return value ("drive") == lastDrive && value ("volume") == lastVolume; }))
        << "drive " << value ("drive") << ", volume " << value ("volume");
    processor.params->treeState->removeParameterListener ("drive", &recorder);

    // What reached the listeners is the stream's end, not a stale value from its middle.
    ASSERT_FALSE (recorder.values.empty());
    EXPECT_EQ (recorder.values.back(), lastDrive);
}

TEST_F (MidiControllers, AllSoundOffAndAllNotesOffClearTheLinesOnEveryChannel)
{
    // 16 channels, 2 controllers and 2 data bytes make 64 runs; every run must give no clear
    // before sample 5 and exactly one from sample 5 on.
    for (int channel = 1; channel <= 16; ++channel)
    {
        for (const int controller : { 120, 123 })
        {
            for (const int dataByte : { 0, 127 })
            {
                processor.clears = 0;
                auto midi = controllerAt (5, controller, dataByte, channel);
                runMidiSteps (midi, 16, [&] (int i) { EXPECT_EQ (processor.clears, i < 5 ? 0 : 1) << controller << " on " << channel; });
            }
        }
    }
}

TEST_F (MidiControllers, OtherMessagesChangeNothing)
{
    processor.setNonRealtime (true);
    bind (7, "drive");
    // Controller 0 is bound too, so a message misread as controller 0 would move volume.
    bind (0, "volume");

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 7, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 0), 1);
    midi.addEvent (juce::MidiMessage::programChange (1, 7), 2);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 121, 0), 3);
    const juce::uint8 sysex[] = { 0x7e, 0x7f, 0x09, 0x01, 0x07, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f };
    midi.addEvent (juce::MidiMessage::createSysExMessage (sysex, (int) sizeof (sysex)), 4);
    // A controller message with only two bytes, missing its value.
    const juce::uint8 truncatedController[] = { 0xb0, 0x07 };
    midi.addEvent (truncatedController, 2, 5);
    // The second byte has its top bit set, which is not a valid MIDI data byte, so the message
    // must not reach the drive binding of controller 7.
    const juce::uint8 badDataByte[] = { 0xb0, 0x87, 0x10 };
    midi.addEvent (badDataByte, 3, 6);

    processBlock (midi);
    EXPECT_EQ (value ("drive"), 0.5f);
    EXPECT_EQ (value ("volume"), 0.5f);
    EXPECT_EQ (processor.clears, 0);
}

TEST_F (MidiControllers, BlocksWithoutSamplesHandleNoEvents)
{
    processor.setNonRealtime (true);
    bind (7, "drive");
    auto midi = controllerAt (0, 7, 0);
    // A zero-sample block runs no per-sample step, so the event at sample 0 is not applied.
    processBlock (midi, 0);
    EXPECT_EQ (value ("drive"), 0.5f);

    // Events behind the end of the block are dropped with the next block.
    auto late = controllerAt (100, 7, 0);
    // The event at sample 100 lies beyond a 64-sample block; neither this block nor the following
    // empty one applies it.
    processBlock (late, 64);
    juce::MidiBuffer none;
    processBlock (none, 64);
    EXPECT_EQ (value ("drive"), 0.5f);
}

TEST_F (MidiControllers, LearnBindsTheLastChangedParameterAndAppliesTheValue)
{
    processor.setNonRealtime (true);
    // Changing feedbackL makes it the last changed parameter, which learn binds to the next
    // controller.
    processor.params->getParameter ("feedbackL")->setValueNotifyingHost (0.3f);
    processor.midiLearnActive = true;

    auto midi = controllerAt (2, 20, 64);
    processBlock (midi);
    // The controller that is learned also sets its value at once, 64/127.
    EXPECT_EQ (value ("feedbackL"), 64.0f / 127.0f);

    processor.midiLearnActive = false;
    processor.params->getParameter ("drive")->setValueNotifyingHost (0.3f);
    auto again = controllerAt (2, 20, 127);
    processBlock (again);
    // Although drive was changed last, CC 20 still reaches feedbackL, so learning stopped with the
    // flag.
    EXPECT_EQ (value ("feedbackL"), 1.0f) << "the learned binding is used at once";
    EXPECT_EQ (value ("drive"), 0.3f);

    // The learned binding reaches midiMap only once the message thread has taken it, hence the
    // wait.
    EXPECT_TRUE (waitForMessageThread ([this]
    {
        const juce::ScopedLock lock (processor.midiMapLock);
        return processor.midiMap.contains (20);
    }));
    EXPECT_EQ (processor.midiMap[20], "feedbackL");
}

TEST_F (MidiControllers, LearningBeforeAnyChangeBindsTheLastParameterTheEngineHeardOf)
{
    processor.midiLearnActive = true;
    auto midi = controllerAt (0, 123, 0);
    // CC 123 still clears the lines while it is being learned.
    processBlock (midi);
    EXPECT_EQ (processor.clears, 1);

    auto element = processor.getPresetXml(); // takes learned bindings before listing the map
    auto* entry = element->getChildByName ("midimap")->getChildElement (0);
    ASSERT_NE (entry, nullptr);
    // Without any parameter change since construction, the binding goes to the parameter the
    // engine last heard of, here tab.
    EXPECT_EQ (entry->getStringAttribute ("param"), "tab");
    EXPECT_EQ (entry->getIntAttribute ("controllernumber"), 123);
}

TEST_F (MidiControllers, ClearEmptiesTheMapAndLearningBindsAnew)
{
    processor.setNonRealtime (true);
    bind (7, "drive");
    processor.params->getParameter ("volume")->setValueNotifyingHost (0.3f);
    processor.midiLearnActive = true;
    auto first = controllerAt (0, 9, 0);
    processBlock (first);

    processor.clearMidiMap(); // also empties the binding of 9 not yet taken by the message thread
    processor.midiLearnActive = false;
    auto stale = controllerAt (0, 7, 0);
    processBlock (stale);
    // If the learned binding of 9 had survived, 127 would set volume to 1.0. It stays at 0.0, the
    // value the learned controller applied at once in the first block.
    auto staleLearned = controllerAt (0, 9, 127);
    processBlock (staleLearned);
    EXPECT_EQ (value ("drive"), 0.5f);
    EXPECT_EQ (value ("volume"), 0.0f);
    {
        const juce::ScopedLock lock (processor.midiMapLock);
        EXPECT_EQ (processor.midiMap.size(), 0);
    }

    processor.midiLearnActive = true;
    processor.params->getParameter ("timeL")->setValueNotifyingHost (0.3f);
    auto learn = controllerAt (0, 7, 127);
    processBlock (learn);
    EXPECT_EQ (value ("timeL"), 1.0f);
    // Takes the learned binding directly instead of waiting for the message thread, so the map can
    // be checked at once.
    processor.takeLearnedMidiBindings();
    const juce::ScopedLock lock (processor.midiMapLock);
    EXPECT_EQ (processor.midiMap[7], "timeL");
}

TEST_F (MidiControllers, DocumentBindingsReachTheAudioThread)
{
    processor.setNonRealtime (true);
    // Controller 75 is bound to a parameter id that does not exist, and its event must not disturb
    // the valid binding of 74.
    auto element = juce::parseXML ("<QEL-Vesk-X version=\"5\"><midimap><map param=\"timeR\" controllernumber=\"74\"/>"
                                   "<map param=\"nothing\" controllernumber=\"75\"/></midimap></QEL-Vesk-X>");
    processor.loadPresetXml (element.get());

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 0), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 75, 0), 1);
    processBlock (midi);
    // timeR falls to 0 only if the document's binding of 74 reached the audio side.
    EXPECT_EQ (value ("timeR"), 0.0f);
}

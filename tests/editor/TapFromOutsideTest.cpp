#include "editor/EditorFixture.h"
#include "editor/HostGestureLog.h"
#include "editor/ParameterEdit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

namespace
{
    // The millisecond counter the panel times taps by, moved by the tests.
    std::atomic<juce::uint32> fakeMilliseconds { 0 };
    juce::uint32 fakeMillisecondCounter() { return fakeMilliseconds.load(); }
} // namespace

// "tab" switched on from outside the editor: a host's automation or a footswitch on a learned
// controller taps as a click on TAP does, timed when the change arrives.
class TapFromOutside : public EditorFixture
{
protected:
    void SetUp() override
    {
        processor->setPlayConfigDetails (2, 2, 44100.0, 64);
        processor->prepareToPlay (44100.0, 64);
        {
            const juce::ScopedLock lock (processor->midiMapLock);
            processor->midiMap.set (64, "tab");
        }
        processor->publishMidiMap();
        processor->midiProcessor->clock = fakeMillisecondCounter;

        setFromHost ("tab", 0.0f);
        setDelayTimes (1.0f, 0.3f, 0.4f);
        openEditor();
        panel().tapClock = fakeMillisecondCounter;
    }

    void setDelayTimes (float sync, float left, float right)
    {
        setFromHost ("timeSync", sync);
        setFromHost ("timeL", left);
        setFromHost ("timeR", right);
    }

    // A footswitch on the learned controller: 127 down, 0 up. The change reaches the parameter
    // at the message thread's next tick, some time after it reached the plug-in.
    void sendController (int value)
    {
        juce::AudioBuffer<float> audio (2, 64);
        audio.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, value), 0);
        processor->processBlock (audio, midi);
        fakeMilliseconds += (controllerChanges++ % 3) * 8;
        processor->midiProcessor->timerCallback();
    }

    juce::uint32 controllerChanges = 0;

    // The panel's timer comes round some time after the change arrived.
    void timerTickLater (juce::uint32 milliseconds = 30)
    {
        fakeMilliseconds += milliseconds;
        panel().timerCallback();
    }

    void expectDelayTimes (float sync, float left, float right)
    {
        EXPECT_EQ (value ("timeSync"), sync);
        EXPECT_NEAR (value ("timeL"), left, 1e-6f);
        EXPECT_NEAR (value ("timeR"), right, 1e-6f);
    }
};

TEST_F (TapFromOutside, TwoTapsHalfASecondApartSetBothDelayTimes)
{
    const struct
    {
        const char* what;
        std::function<void (bool)> switchTab;
    } rows[] = {
        { "host on the message thread", [this] (bool on) { setFromHost ("tab", on ? 1.0f : 0.0f); } },
        { "host on its audio thread",
          [this] (bool on) { std::thread ([this, on] { setFromHost ("tab", on ? 1.0f : 0.0f); }).join(); } },
        { "footswitch on a learned controller", [this] (bool on) { sendController (on ? 127 : 0); } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        setDelayTimes (1.0f, 0.3f, 0.4f);
        panel().timerCallback();

        fakeMilliseconds = 100000;
        row.switchTab (true);
        timerTickLater();
        expectDelayTimes (1.0f, 0.3f, 0.4f); // the first tap only starts the measurement
        row.switchTab (false);
        timerTickLater();

        fakeMilliseconds = 100500;
        row.switchTab (true);
        timerTickLater (170); // the tap counts from when it arrived, not from this tick
        expectDelayTimes (0.0f, 0.5f, 0.5f);

        row.switchTab (false);
        fakeMilliseconds += 10000;
        timerTickLater();
    }
}

// The switch staying on, or the panel switching TAP off after a tap, is no tap.
TEST_F (TapFromOutside, OnlySwitchingOnTaps)
{
    fakeMilliseconds = 100000;
    setFromHost ("tab", 1.0f);
    timerTickLater();
    fakeMilliseconds = 100500;
    setFromHost ("tab", 1.0f);
    setFromHost ("tab", 0.9f);
    timerTickLater();
    expectDelayTimes (1.0f, 0.3f, 0.4f);
}

// Stepping through presets within two seconds must not overwrite the delay times of the preset
// just loaded with the time between two loads, even when it was saved with "tab" on.
TEST_F (TapFromOutside, LoadingAPresetOrAStateTapsNothing)
{
    closeEditor();
    setFromHost ("tab", 1.0f);
    setDelayTimes (1.0f, 0.25f, 0.35f);
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    const auto file = home.path().getChildFile ("Tapped.qelvesk");
    ASSERT_TRUE (processor->savePreset (file));

    const struct
    {
        const char* what;
        std::function<void()> load;
    } rows[] = {
        { "state", [&] { processor->setStateInformation (state.getData(), (int) state.getSize()); } },
        { "preset file", [&] { processor->loadPreset (file); } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        setFromHost ("tab", 0.0f);
        setDelayTimes (1.0f, 0.3f, 0.4f);
        openEditor();
        panel().tapClock = fakeMillisecondCounter;

        fakeMilliseconds = 100000;
        setFromHost ("tab", 1.0f); // a tap just before
        timerTickLater();
        setFromHost ("tab", 0.0f);

        fakeMilliseconds = 100500;
        row.load();
        ASSERT_EQ (value ("tab"), 1.0f) << "the load switched \"tab\" on";
        timerTickLater();
        expectDelayTimes (1.0f, 0.25f, 0.35f);
    }
}

// Undo and redo put back what the user did: a redo that switches "tab" on again is no new tap.
TEST_F (TapFromOutside, UndoAndRedoTapNothing)
{
    auto& p = panel();
    params.undoManager.clearUndoHistory();
    fakeMilliseconds = 100000;
    click (*p.tapButton); // the user's tap switches "tab" on
    ASSERT_EQ (value ("tab"), 1.0f);

    fakeMilliseconds = 100300;
    processor->undo();
    ASSERT_EQ (value ("tab"), 0.0f);
    fakeMilliseconds = 100500;
    processor->redo();
    ASSERT_EQ (value ("tab"), 1.0f);
    timerTickLater();
    expectDelayTimes (1.0f, 0.3f, 0.4f);
}

// "tab" stays on after a tap. The editor showing it when it opens is no tap: the user's first tap
// after opening only starts the measurement.
TEST_F (TapFromOutside, OpeningTheEditorWithTabOnTapsNothing)
{
    closeEditor();
    setFromHost ("tab", 1.0f);
    fakeMilliseconds = 100000;
    auto& p = openEditor();
    p.tapClock = fakeMillisecondCounter;
    for (int tick = 0; tick < 4; ++tick)
        timerTickLater();
    EXPECT_EQ (p.lastTapTime, 0u) << "opening counted as a tap";

    fakeMilliseconds = 100500;
    p.tapButton->setToggleState (false, juce::dontSendNotification);
    click (*p.tapButton);
    expectDelayTimes (1.0f, 0.3f, 0.4f);
}

// A tap from outside reaches the host inside gestures like any tap, but it is no step of the
// user's undo history: an Undo after it reverts the user's own last action, and what the user
// undid before it can still be redone.
TEST_F (TapFromOutside, IsNoUndoStepAndKeepsWhatCanBeRedone)
{
    auto& history = processor->params->undoManager;
    {
        ParameterEdit edit (history);
        edit.set (*processor->params->getParameter ("drive"), 0.75f);
    }
    ASSERT_TRUE (history.undo());
    ASSERT_EQ (value ("drive"), 0.5f);
    const auto unitsBefore = history.getNumberOfUnitsTakenUpByStoredCommands();

    fakeMilliseconds = 100000;
    setFromHost ("tab", 1.0f);
    timerTickLater();
    setFromHost ("tab", 0.0f);
    fakeMilliseconds = 100500;
    setFromHost ("tab", 1.0f);
    timerTickLater();
    expectDelayTimes (0.0f, 0.5f, 0.5f);

    EXPECT_EQ (history.getNumberOfUnitsTakenUpByStoredCommands(), unitsBefore);
    EXPECT_FALSE (history.canUndo());
    ASSERT_TRUE (history.redo());
    EXPECT_EQ (value ("drive"), 0.75f);
    expectDelayTimes (0.0f, 0.5f, 0.5f);
}

//==============================================================================
// MIDI LEARN binds the next controller to what changed last. A click on TAP while learning may
// change nothing ("tab" stays on after a tap; a tap long after the one before sets no time), or
// set the delay times after "tab": a footswitch learned by it must still tap.
TEST_F (TapFromOutside, AFootswitchLearnedByClickingTapTaps)
{
    static constexpr juce::Point<int> tapButton { 108, 498 }, midiLearnButton { 467, 19 }, midiClearButton { 553, 19 },
                                      driveCentre { 74, 100 };
    const struct
    {
        const char* what;
        juce::uint32 sinceTheTapBefore;
    } rows[] = {
        { "learned more than two seconds after a tap", 3000 },
        { "learned within two seconds of a tap", 500 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        setFromHost ("tab", 0.0f);
        setDelayTimes (1.0f, 0.3f, 0.4f);
        auto& p = openEditor();
        p.tapClock = fakeMillisecondCounter;
        clickAt (midiClearButton);
        {
            const juce::ScopedLock lock (processor->midiMapLock);
            ASSERT_EQ (processor->midiMap.size(), 0);
        }

        // A tap, then the user turns DRIVE: the parameter changed last.
        fakeMilliseconds = 100000;
        clickAt (tapButton);
        ASSERT_EQ (value ("tab"), 1.0f);
        for (juce::uint32 tick = 0; tick < SubComponent::ticksPerSlowTick; ++tick)
            p.timerCallback(); // TAP goes dark, "tab" stays on
        ASSERT_FALSE (p.tapButton->getToggleState());
        dragFrom (driveCentre, driveCentre.translated (0, -20));
        const auto drive = value ("drive");

        // Learning: MIDI LEARN, TAP, the footswitch down and up, MIDI LEARN.
        fakeMilliseconds = 100000 + row.sinceTheTapBefore;
        clickAt (midiLearnButton);
        ASSERT_TRUE (processor->midiLearnActive.load());
        clickAt (tapButton);
        sendController (127);
        sendController (0);
        clickAt (midiLearnButton);
        ASSERT_FALSE (processor->midiLearnActive.load());
        {
            const juce::ScopedLock lock (processor->midiMapLock);
            EXPECT_EQ (processor->midiMap[64], "tab");
        }
        timerTickLater();

        // Two presses of the footswitch 600 ms apart.
        setDelayTimes (1.0f, 0.3f, 0.4f);
        fakeMilliseconds = 200000;
        sendController (127);
        timerTickLater();
        sendController (0);
        fakeMilliseconds = 200600;
        sendController (127);
        timerTickLater();
        sendController (0);
        expectDelayTimes (0.0f, std::sqrt (0.3f), std::sqrt (0.3f));
        EXPECT_EQ (value ("drive"), drive);
    }
}

// The host taps while the user holds a time knob: the tap sets both times, but the host hears no
// second begin inside the held knob's gesture, which ends when the knob is let go.
TEST_F (TapFromOutside, AHostTapDuringADragOfATimeKnobNestsNoGesture)
{
    const struct
    {
        const char* what;
        juce::Point<int> knob;
        const char* held;
        bool linked;
    } rows[] = {
        { "left time knob", { 204, 100 }, "timeL", false },
        { "right time knob", { 444, 100 }, "timeR", false },
        { "right time knob, linked", { 444, 100 }, "timeL", true },
    };

    const auto count = [] (const HostGestureLog& log, const juce::String& event)
    { return std::count (log.events.begin(), log.events.end(), event); };

    juce::uint32 now = 300000;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const juce::String held (row.held);
        setFromHost ("timeLink", row.linked ? 1.0f : 0.0f);
        setDelayTimes (1.0f, 0.3f, 0.4f);
        timerTickLater();

        HostGestureLog host (*processor);
        press (row.knob);
        moveTo (row.knob.translated (0, -10));
        ASSERT_NE (value (held), held == "timeR" ? 0.4f : 0.3f);

        for (const auto at : { now, now + 500 })
        {
            fakeMilliseconds = at;
            setFromHost ("tab", 1.0f);
            timerTickLater();
            setFromHost ("tab", 0.0f);
        }
        expectDelayTimes (0.0f, 0.5f, 0.5f);
        EXPECT_EQ (count (host, "begin " + held), 1);
        EXPECT_EQ (count (host, "end " + held), 0) << "the drag's gesture ended mid-drag";

        moveTo (row.knob.translated (0, -20));
        release (row.knob.translated (0, -20));
        EXPECT_EQ (host.unbalanced ({ "tab", "timeLink" }), juce::String());
        EXPECT_EQ (count (host, "end " + held), 1);
        now += 10000;
    }
}

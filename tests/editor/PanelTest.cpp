/*
 * Google Test suite for the plugin editor's panel, built on EditorFixture, which supplies host
 * writes (setFromHost), parameter reads (value, parameter), clicks, reopening the editor and
 * waiting on the message thread. The tests check the fixed layout and texts, that each control is
 * bound to one parameter, and how LINK switches re-bind the right-hand knobs. They also cover the
 * panel's timer as the only route from host changes to the controls, tap tempo including counter
 * wrap, PANIC, MIDI learn and clear, colour themes, and the title font. The last tests compare
 * clipped repaints against a full render. Several tests stop the panel's timer and call
 * timerCallback by hand, so each tick happens at a known point.
 */
#include "editor/EditorFixture.h"
#include "support/RenderedComponent.h"
#include "ui/lookandfeel/QelLookAndFeel.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <thread>

class Panel : public EditorFixture
{
protected:
    // Both LINK switches are on by default; the tests start with them off, so that each knob
    // shows its own parameter.
    void SetUp() override
    {
        setFromHost ("timeLink", 0.0f);
        setFromHost ("feedbackLink", 0.0f);
        // The editor opens only after the host writes, so the panel is built with both links off;
        // a test that needs another start state must call openEditor again, as
        // LinkSwitchesAlreadyOnBindTheRightHandKnobsFromTheStart does.
        openEditor();
    }
};

TEST_F (Panel, EveryControlSitsAtItsPlaceInTheDesignFrame)
{
    auto& p = panel();
    // Each row pairs a trace name with a control and its exact bounds in the 912 by 560 design
    // frame.
    const struct
    {
        const char* name;
        juce::Component* control;
        juce::Rectangle<int> bounds;
    } rows[] = {
        { "drive", p.driveKnob.get(), { 18, 48, 112, 112 } },
        { "timeL", p.timeLKnob.get(), { 160, 56, 88, 88 } },
        { "timeR", p.timeRKnob.get(), { 400, 56, 88, 88 } },
        { "timeOffset", p.timeOffsetKnob.get(), { 307, 112, 32, 32 } },
        { "timeLink", p.timeLinkButton.get(), { 291, 72, 64, 42 } },
        { "timeSync", p.timeSyncButton.get(), { 291, 136, 64, 42 } },
        { "timeLLabel", p.timeLLabel.get(), { 160, 140, 88, 32 } },
        { "timeRLabel", p.timeRLabel.get(), { 400, 140, 88, 32 } },
        { "lowCut", p.lowCutKnob.get(), { 160, 224, 88, 88 } },
        { "cutoff", p.cutoffKnob.get(), { 280, 224, 88, 88 } },
        { "resonance", p.resonanceKnob.get(), { 400, 224, 88, 88 } },
        { "feedbackL", p.feedbackLKnob.get(), { 160, 360, 88, 88 } },
        { "feedbackR", p.feedbackRKnob.get(), { 400, 360, 88, 88 } },
        { "feedbackLink", p.feedbackLinkButton.get(), { 291, 368, 64, 42 } },
        { "pingPong", p.pingPongButton.get(), { 264, 408, 120, 42 } },
        { "mode", p.modeComboBox.get(), { 24, 234, 100, 32 } },
        { "routing", p.routing.get(), { 14, 280, 120, 166 } },
        { "lfoRate", p.lfoRateKnob.get(), { 591, 70, 40, 40 } },
        { "lfoPhase", p.lfoPhaseKnob.get(), { 686, 70, 40, 40 } },
        { "lfoWidth", p.lfoWidthKnob.get(), { 781, 70, 40, 40 } },
        { "lfoValueDisplay", p.lfoValueDisplay.get(), { 571, 70, 10, 40 } },
        { "lfoRateLabel", p.lfoRateLabel.get(), { 704, 134, 88, 32 } },
        { "waveform", p.waveformComboBox.get(), { 624, 134, 80, 32 } },
        { "lfoSync", p.lfoSyncButton.get(), { 674, 166, 64, 42 } },
        { "delayDepth", p.delayDepthKnob.get(), { 536, 142, 88, 88 } },
        { "filterDepth", p.filterDepthKnob.get(), { 790, 142, 88, 88 } },
        { "bits", p.bitsKnob.get(), { 555, 302, 40, 40 } },
        { "sampleRate", p.sampleRateKnob.get(), { 555, 384, 40, 40 } },
        { "ducking", p.duckingKnob.get(), { 664, 360, 88, 88 } },
        { "sidechain", p.sidechainButton.get(), { 658, 318, 100, 42 } },
        { "gainReduction", p.gainReductionMeter.get(), { 664, 294, 88, 20 } },
        { "dry", p.dryFader.get(), { 780, 280, 70, 170 } },
        { "wet", p.wetFader.get(), { 830, 280, 70, 170 } },
        { "panic", p.panicButton.get(), { 10, 465, 64, 38 } },
        { "bypass", p.bypassButton.get(), { 10, 494, 64, 38 } },
        { "tap", p.tapButton.get(), { 76, 465, 64, 67 } },
        { "outputMeter", p.outputMeter.get(), { 142, 462, 474, 71 } },
        { "defaultScale", p.defaultScaleButton.get(), { 142, 465, 770, 67 } },
        { "version", p.versionLabel.get(), { 762, 527, 128, 40 } },
        { "midiLearn", p.midiLearnButton.get(), { 427, 6, 80, 26 } },
        { "midiClear", p.midiClearButton.get(), { 513, 6, 80, 26 } },
        { "toolbar", p.toolbar.get(), { 0, 0, 912, 560 } },
    };

    EXPECT_EQ (p.getBounds(), juce::Rectangle<int> (0, 0, 912, 560));
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // ASSERT_NE returns from the whole test on a null control, so later rows are skipped
        // instead of crashing on the dereference below.
        ASSERT_NE (row.control, nullptr);
        EXPECT_EQ (row.control->getBounds(), row.bounds);
        // Every control must be a direct child of the panel, so the bounds above are in panel
        // coordinates.
        EXPECT_EQ (row.control->getParentComponent(), &p);
        EXPECT_TRUE (row.control->isVisible());
    }

    // The colour dialog is centred in the frame: (912 - 500) / 2 = 206 and (560 - 400) / 2 = 80.
    EXPECT_EQ (p.getColourDialog()->getBounds(), juce::Rectangle<int> (206, 80, 500, 400));
    // The toolbar spans the whole frame, so as the last child it lies above every other control.
    EXPECT_EQ (p.getChildComponent (p.getNumChildComponents() - 1), p.toolbar.get()) << "the toolbar is the topmost child";
    // A 12-pixel gap separates the toolbar's redo button from MIDI LEARN at x = 427, which puts
    // redo's right edge at 415.
    EXPECT_EQ (p.toolbar->redoButton->getRight() + 12, p.midiLearnButton->getX());

    // Later children lie above earlier ones where they overlap.
    EXPECT_GT (p.getIndexOfChildComponent (p.bypassButton.get()), p.getIndexOfChildComponent (p.panicButton.get()));
    EXPECT_GT (p.getIndexOfChildComponent (p.wetFader.get()), p.getIndexOfChildComponent (p.dryFader.get()));
}

TEST_F (Panel, ShowsItsFixedTexts)
{
    auto& p = panel();
    // Collects the item texts in order, joined with "|", and checks on the way that item ids are
    // consecutive from 1 (index 0 has id 1).
    const auto items = [] (juce::ComboBox& box)
    {
        juce::StringArray texts;
        for (int i = 0; i < box.getNumItems(); ++i)
        {
            EXPECT_EQ (box.getItemId (i), i + 1);
            texts.add (box.getItemText (i));
        }
        return texts.joinIntoString ("|");
    };

    EXPECT_EQ (items (*p.modeComboBox), "X|VESK 1|VESK 2|VESK 24|VESK 1 RAW");
    EXPECT_EQ (items (*p.waveformComboBox), "TRI|SINE|SQUARE|SAW|S & H|NOISE");
    EXPECT_EQ (p.versionLabel->getText(), "VERSION 2.2.8");
    EXPECT_EQ (p.versionLabel->findColour (juce::Label::textColourId), juce::Colour (0xaac3cece));
    EXPECT_FALSE (p.versionLabel->isEditable());
}

// Each control moves its own parameter, and nothing else.
TEST_F (Panel, EveryControlMovesItsParameter)
{
    auto& p = panel();
    // The parameter ids do not follow the control names: LOW CUT drives "filterHighPass", the dry
    // fader "dryWet" and the wet fader "volume".
    const std::pair<juce::Slider*, const char*> sliders[] = {
        { p.driveKnob.get(), "drive" },           { p.timeLKnob.get(), "timeL" },
        { p.timeRKnob.get(), "timeR" },           { p.timeOffsetKnob.get(), "timeOffset" },
        { p.lowCutKnob.get(), "filterHighPass" }, { p.cutoffKnob.get(), "filterCutoff" },
        { p.resonanceKnob.get(), "filterResonance" }, { p.feedbackLKnob.get(), "feedbackL" },
        { p.feedbackRKnob.get(), "feedbackR" },   { p.lfoRateKnob.get(), "timeRate" },
        { p.lfoPhaseKnob.get(), "lfophase" },     { p.lfoWidthKnob.get(), "timeWidth" },
        { p.delayDepthKnob.get(), "timeDepth" },  { p.filterDepthKnob.get(), "filterDepth" },
        { p.bitsKnob.get(), "loFiBitDepth" },     { p.sampleRateKnob.get(), "loFiSampleRate" },
        { p.duckingKnob.get(), "duckingamount" }, { p.dryFader.get(), "dryWet" },
        { p.wetFader.get(), "volume" },
    };
    const std::pair<juce::Button*, const char*> buttons[] = {
        { p.timeLinkButton.get(), "timeLink" },   { p.timeSyncButton.get(), "timeSync" },
        { p.feedbackLinkButton.get(), "feedbackLink" }, { p.pingPongButton.get(), "optionPingPong" },
        { p.bypassButton.get(), "bypass" },       { p.lfoSyncButton.get(), "lfosync" },
        { p.sidechainButton.get(), "sidechainenabled" }, { p.tapButton.get(), "tab" },
    };

    // Checked first so that the undo check at the end shows the edits below, not the editor's
    // opening, created the undo steps.
    EXPECT_FALSE (params.undoManager.canUndo()) << "opening the editor leaves nothing to undo";

    // Reads every parameter in layout order into a map; comparing two snapshots catches a change
    // to any parameter other than the one moved.
    const auto snapshot = [this]
    {
        std::map<juce::String, float> values;
        for (const auto& id : Params::layoutOrder())
            values[id] = value (id);
        return values;
    };

    for (const auto& [slider, id] : sliders)
    {
        SCOPED_TRACE (id);
        auto before = snapshot();
        // The target is always on the other side of 0.5 from the current value, so the move is a
        // real change: 0.6 gives 0.25, and 0.5 or below gives 0.75.
        const auto target = before[id] > 0.5f ? 0.25f : 0.75f;
        // The slider works in real units, so the 0-to-1 target is converted through the
        // parameter's range first.
        slider->setValue (parameter (id).convertFrom0to1 (target), juce::sendNotificationSync);
        EXPECT_NEAR (value (id), target, 1e-3f);
        // The read-back value replaces the old one, so the map comparison is exact even though the
        // value only has to be within 1e-3 of the target.
        before[id] = value (id);
        EXPECT_EQ (snapshot(), before);
    }

    for (const auto& [button, id] : buttons)
    {
        SCOPED_TRACE (id);
        auto before = snapshot();
        // A button counts as on at 0.5 or above; a click must then leave exactly 0 or 1.
        const auto wasOn = before[id] >= 0.5f;
        click (*button);
        EXPECT_EQ (value (id), wasOn ? 0.0f : 1.0f);
        before[id] = value (id);
        // TAP may also set the delay times; LINK moves nothing else.
        if (juce::String (id) != "tab")
        {
            EXPECT_EQ (snapshot(), before);
        }
    }

    // Each row selects an item by index and expects the parameter's real value to equal that
    // index; the third row moves the mode back to the first item after the last.
    const struct
    {
        juce::ComboBox* box;
        const char* id;
        int itemIndex;
        float real;
    } boxes[] = {
        { p.waveformComboBox.get(), "lfowaveform", 2, 2.0f },
        { p.modeComboBox.get(), "veskMode", 4, 4.0f },
        { p.modeComboBox.get(), "veskMode", 0, 0.0f },
    };
    for (const auto& row : boxes)
    {
        SCOPED_TRACE (row.id);
        row.box->setSelectedItemIndex (row.itemIndex, juce::sendNotificationSync);
        // params.getValue returns the real value, not the 0-to-1 one, which is why row.real
        // matches the item index.
        EXPECT_EQ (params.getValue (row.id), row.real);
    }

    EXPECT_TRUE (params.undoManager.canUndo()) << "each choice is an undo step";
}

TEST_F (Panel, OpeningTheEditorLeavesNothingToUndo)
{
    panel().driveKnob->setValue (0.9, juce::sendNotificationSync);
    // The new transaction makes the second edit its own undo step, so there is history that
    // opening the editor has to clear.
    params.undoManager.beginNewTransaction();
    panel().timeLKnob->setValue (0.2, juce::sendNotificationSync);
    // The test waits on the message thread until canUndo reports true, so the reopen below starts
    // from a state with undo history.
    ASSERT_TRUE (waitForMessageThread ([this] { return params.undoManager.canUndo(); }));

    // Rebuilding the editor must clear the undo history again.
    openEditor();
    EXPECT_FALSE (params.undoManager.canUndo());
}

TEST_F (Panel, LinkSwitchesBindTheRightHandKnobsToTheLeftParameters)
{
    auto& p = panel();
    const struct
    {
        juce::Button* link;
        juce::Slider* rightKnob;
        const char *left, *right;
    } rows[] = {
        { p.timeLinkButton.get(), p.timeRKnob.get(), "timeL", "timeR" },
        { p.feedbackLinkButton.get(), p.feedbackRKnob.get(), "feedbackL", "feedbackR" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.left);
        // Left and right start at different values, 0.2 and 0.4, so the knob's position shows
        // which parameter it follows.
        setFromHost (row.left, 0.2f);
        setFromHost (row.right, 0.4f);

        // With LINK on, the right knob jumps to the left parameter's value and writes only that
        // parameter; the right one stays at 0.4.
        click (*row.link);
        EXPECT_NEAR (row.rightKnob->getValue(), parameter (row.left).convertFrom0to1 (0.2f), 1e-5);
        row.rightKnob->setValue (parameter (row.left).convertFrom0to1 (0.6f), juce::sendNotificationSync);
        EXPECT_NEAR (value (row.left), 0.6f, 1e-5f);
        EXPECT_EQ (value (row.right), 0.4f);

        // With LINK off again, the knob returns to the right parameter's 0.4 and moves only that
        // parameter; the left keeps 0.6.
        click (*row.link);
        EXPECT_NEAR (row.rightKnob->getValue(), parameter (row.right).convertFrom0to1 (0.4f), 1e-5);
        row.rightKnob->setValue (parameter (row.right).convertFrom0to1 (0.1f), juce::sendNotificationSync);
        EXPECT_NEAR (value (row.right), 0.1f, 1e-5f);
        EXPECT_NEAR (value (row.left), 0.6f, 1e-5f);
    }
}

TEST_F (Panel, LinkSwitchesAlreadyOnBindTheRightHandKnobsFromTheStart)
{
    setFromHost ("timeLink", 1.0f);
    setFromHost ("feedbackLink", 1.0f);
    // Reopening after the host writes builds a new panel that sees both links on while it is
    // constructed.
    auto& p = openEditor();

    p.timeRKnob->setValue (parameter ("timeL").convertFrom0to1 (0.3f), juce::sendNotificationSync);
    p.feedbackRKnob->setValue (parameter ("feedbackL").convertFrom0to1 (0.7f), juce::sendNotificationSync);
    EXPECT_NEAR (value ("timeL"), 0.3f, 1e-5f);
    EXPECT_NEAR (value ("feedbackL"), 0.7f, 1e-5f);
}

// Host automation may switch a LINK on its own thread. Attachments belong to the message thread:
// the knob is re-bound there, by the panel's timer, not on the thread that changed the switch.
TEST_F (Panel, ALinkSwitchedOnAnotherThreadRebindsTheKnobOnTheMessageThread)
{
    auto& p = panel();
    // The thread is joined before the checks, so the host write has fully finished when they run.
    std::thread automation ([this] { setFromHost ("timeLink", 1.0f); });
    automation.join();

    // The write only raises linkChanged; the knob stays bound to its old parameter until the
    // message thread handles the flag.
    EXPECT_TRUE (p.linkChanged.load());
    p.timeRKnob->setValue (parameter ("timeR").convertFrom0to1 (0.3f), juce::sendNotificationSync);
    EXPECT_NEAR (value ("timeR"), 0.3f, 1e-5f) << "still bound as before until the message thread re-binds it";

    // The flag is cleared by the timer on the message thread, and after that the knob drives
    // "timeL" while "timeR" keeps its 0.3.
    EXPECT_TRUE (waitForMessageThread ([&p] { return ! p.linkChanged.load(); }));
    p.timeRKnob->setValue (parameter ("timeL").convertFrom0to1 (0.8f), juce::sendNotificationSync);
    EXPECT_NEAR (value ("timeL"), 0.8f, 1e-5f);
    EXPECT_NEAR (value ("timeR"), 0.3f, 1e-5f);
}

// A host may automate on its audio thread. The controls must not hear of it there (a listener
// would post a message: a lock and a system call on the audio thread); the panel's timer shows
// the new values on the message thread.
TEST_F (Panel, HostChangesReachTheControlsOnlyThroughThePanelsTimer)
{
    auto& p = panel();
    // With the timer stopped, only the explicit timerCallback below can bring the host values to
    // the controls.
    p.stopTimer();
    const struct
    {
        const char* id;
        std::function<bool()> shown;
    } rows[] = {
        { "drive", [&p, this] { return std::abs (p.driveKnob->getValue() - parameter ("drive").convertFrom0to1 (0.8f)) < 1e-5; } },
        { "optionPingPong", [&p] { return p.pingPongButton->getToggleState(); } },
        { "veskMode", [&p] { return p.modeComboBox->getSelectedItemIndex() == 4; } },
    };

    // A host value of 1.0 for "veskMode" selects the last of its five items, index 4, which the
    // row above expects.
    std::thread audio ([this]
    {
        setFromHost ("drive", 0.8f);
        setFromHost ("optionPingPong", 1.0f);
        setFromHost ("veskMode", 1.0f);
    });
    audio.join();
    // Running the dispatch loop for 100 ms delivers anything that was posted, so controls still
    // showing old values prove that nothing was posted.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    for (const auto& row : rows)
        EXPECT_FALSE (row.shown()) << row.id << ": nothing was posted from the audio thread";

    p.timerCallback();
    for (const auto& row : rows)
        EXPECT_TRUE (row.shown()) << row.id;
}

TEST_F (Panel, TapTempoSetsBothDelayTimesFromTheIntervalUpToTwoSeconds)
{
    const struct
    {
        juce::uint32 interval;
        bool changes;
        float time;
    } rows[] = { { 500, true, 0.5f }, { 2000, true, 1.0f }, { 2001, false, 0.0f }, { 0, false, 0.0f }, { 20, true, 0.1f } };

    auto& p = panel();
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.interval);
        // Each row resets these three parameters, because an earlier row may have changed them.
        setFromHost ("timeSync", 1.0f);
        setFromHost ("timeL", 0.3f);
        setFromHost ("timeR", 0.4f);

        // A large start keeps start + interval from wrapping the 32-bit counter; the wrap has its
        // own test below.
        const juce::uint32 start = 1000000;
        p.tap (start);
        EXPECT_EQ (value ("timeSync"), 1.0f) << "the first tap only starts the measurement";
        p.tap (start + row.interval);

        EXPECT_EQ (value ("timeSync"), row.changes ? 0.0f : 1.0f);
        EXPECT_NEAR (value ("timeL"), row.changes ? row.time : 0.3f, 1e-6f);
        EXPECT_NEAR (value ("timeR"), row.changes ? row.time : 0.4f, 1e-6f);
        // The second tap becomes lastTapTime even when its interval is rejected, so it starts the
        // next measurement.
        EXPECT_EQ (p.lastTapTime, start + row.interval);
    }
}

TEST_F (Panel, TapAfterTheCounterWrapsMeasuresTheShortInterval)
{
    auto& p = panel();
    // Unsigned subtraction measures across the wrap: 400 - (0xffffffff - 99) wraps to 500 ms,
    // which gives 0.5 as in the 500 ms row above.
    p.tap (0xffffffffu - 99u);
    p.tap (400u);
    EXPECT_NEAR (value ("timeL"), 0.5f, 1e-6f);
}

// "tab" stays at 1 after a tap (TAP is switched off silently). Opening the editor again moves the
// button through its binding: that is not the user tapping, so the user's first tap after it must
// not set the delay times. (The host switching "tab" on is a tap: see TapFromOutside.)
TEST_F (Panel, OpeningTheEditorIsNoTap)
{
    // The host switches "tab" on while no editor exists, so the binding will carry that state into
    // the new button.
    closeEditor();
    setFromHost ("tab", 1.0f);
    setFromHost ("timeSync", 1.0f);

    auto& p = openEditor();
    // Two taps in one millisecond count as nothing: the user's first tap comes a little later,
    // so that a tap counted while the editor opened would show.
    juce::Thread::sleep (5);
    click (*p.tapButton); // the user's first tap, shortly after opening
    EXPECT_EQ (value ("timeSync"), 1.0f);

    // Setting lastTapTime one second back makes the next click a 1000 ms interval, inside the
    // two-second limit.
    p.lastTapTime = juce::Time::getMillisecondCounter() - 1000;
    click (*p.tapButton);
    EXPECT_EQ (value ("timeSync"), 0.0f) << "a user's tap within two seconds of the last one sets the times";
}

TEST_F (Panel, TheSlowWorkRunsOnEveryFourthTick)
{
    auto& p = panel();
    // The timer is stopped so that only the calls in the loop advance timerTicks.
    p.stopTimer();
    const auto ticksBefore = p.timerTicks;
    // The loop's tick numbers match the panel's count modulo 4 only if the count starts at a
    // multiple of 4.
    ASSERT_EQ (ticksBefore % 4, 0u) << "the panel's timer must not have run yet in this test";

    // Ticks 0, 4, 8: TAP and PANIC go dark; the other ticks leave them lit.
    for (juce::uint32 tick = 0; tick < 9; ++tick)
    {
        SCOPED_TRACE (tick);
        // Both buttons are lit again before each tick, so each tick shows on its own whether it
        // switches them off.
        p.tapButton->setToggleState (true, juce::dontSendNotification);
        p.panicButton->setToggleState (true, juce::dontSendNotification);
        p.timerCallback();
        EXPECT_EQ (p.tapButton->getToggleState(), tick % 4 != 0);
        EXPECT_EQ (p.panicButton->getToggleState(), tick % 4 != 0);
    }
    // The test expects TAP to go dark on slow ticks without its parameter moving.
    EXPECT_EQ (value ("tab"), 0.0f) << "switching TAP off does not touch its parameter";
}

TEST_F (Panel, LcdTextsFollowTheDelayTimesAndTheLink)
{
    auto& p = panel();
    p.stopTimer();
    // With the count at 0, the first callback is a slow tick, the one that updates the LCD texts.
    p.timerTicks = 0;
    setFromHost ("timeSync", 0.0f);
    setFromHost ("timeL", 0.5f);
    setFromHost ("timeR", 1.0f);
    p.timerCallback();
    EXPECT_EQ (p.timeLLabel->text, params.timeLText.get());
    EXPECT_EQ (p.timeRLabel->text, params.timeRText.get());
    // Different times must give different texts, so the right label cannot be showing the left
    // time by accident.
    EXPECT_NE (p.timeLLabel->text, p.timeRLabel->text);
    EXPECT_EQ (p.lfoRateLabel->text, parameter ("timeRate").getCurrentValueAsText());

    click (*p.timeLinkButton);
    // After the first call the count is 1, so four more calls run ticks 1 to 4, and tick 4 is a
    // slow tick that refreshes the labels.
    for (int i = 0; i < 4; ++i)
        p.timerCallback();
    EXPECT_EQ (p.timeRLabel->text, params.timeLText.get());
}

TEST_F (Panel, LfoBarsShowFullScaleForFastRatesAndNoise)
{
    auto& p = panel();
    auto& engine = *processor->delayEngine;
    const struct
    {
        float rate;
        int waveform;
        float left, right;
    } rows[] = { { 2.0f, 0, 0.25f, -0.5f }, { 10.5f, 0, 1.0f, -1.0f }, { 2.0f, 5, 1.0f, -1.0f }, { 10.0f, 1, 0.25f, -0.5f } };

    p.stopTimer();
    for (const auto& row : rows)
    {
        engine.lfoRateHz = row.rate;
        engine.lfoWaveform = row.waveform;
        engine.lfoValueL = 0.25f;
        engine.lfoValueR = -0.5f;
        // The engine's gain reduction level is -3 in every row, and the test expects the meter to
        // read 0 for it.
        engine.gainReductionLevel = -3.0f;
        p.timerCallback();
        EXPECT_EQ (p.lfoValueDisplay->leftValue, row.left);
        EXPECT_EQ (p.lfoValueDisplay->rightValue, row.right);
        EXPECT_EQ (p.gainReductionMeter->level, 0.0f);
    }
}

TEST_F (Panel, PanicEmptiesTheEchoesAtTheNextBlock)
{
    processor->setPlayConfigDetails (2, 2, 44100.0, 512);
    processor->prepareToPlay (44100.0, 512);
    setFromHost ("dryWet", 0.0f);
    // Feedback of 0.4 on both sides keeps echoes going well past the first block.
    setFromHost ("feedbackL", 0.4f);
    setFromHost ("feedbackR", 0.4f);

    // Runs the given number of 512-sample blocks and returns their largest magnitude; with impulse
    // set, the first block starts with 64 samples at 0.8 on both channels.
    const auto runBlocks = [this] (int numBlocks, bool impulse)
    {
        float peak = 0.0f;
        for (int b = 0; b < numBlocks; ++b)
        {
            juce::AudioBuffer<float> audio (2, 512);
            audio.clear();
            if (impulse && b == 0)
                for (int i = 0; i < 64; ++i)
                    audio.setSample (0, i, 0.8f), audio.setSample (1, i, 0.8f);
            juce::MidiBuffer midi;
            processor->processBlock (audio, midi);
            peak = juce::jmax (peak, audio.getMagnitude (0, 512));
        }
        return peak;
    };

    // 200 blocks of 512 samples are 102400 samples, about 2.3 seconds at 44.1 kHz.
    runBlocks (200, true);
    ASSERT_GT (runBlocks (100, false), 1e-3f) << "echoes are still ringing";

    click (*panel().panicButton);
    // The click only raises a request flag; the audio side clears the delay lines at the next
    // block and resets the flag.
    EXPECT_TRUE (processor->clearDelayRequested.load());
    runBlocks (1, false);
    EXPECT_FALSE (processor->clearDelayRequested.load());
    EXPECT_LT (runBlocks (100, false), 1e-6f);
}

TEST_F (Panel, MidiLearnShowsAndSetsTheProcessorsLearnFlag)
{
    EXPECT_FALSE (panel().midiLearnButton->getToggleState());

    // The flag is set before reopening, so the new button takes its state from the processor when
    // it is built.
    processor->midiLearnActive = true;
    auto& p = openEditor();
    EXPECT_TRUE (p.midiLearnButton->getToggleState());

    click (*p.midiLearnButton);
    EXPECT_FALSE (processor->midiLearnActive.load());
    click (*p.midiLearnButton);
    EXPECT_TRUE (processor->midiLearnActive.load());
}

// CLEAR must empty the audio thread's copy of the map too, or learned controllers keep working.
TEST_F (Panel, ClearStopsMappedControllersFromMovingTheirParameters)
{
    processor->setPlayConfigDetails (2, 2, 44100.0, 64);
    processor->prepareToPlay (44100.0, 64);
    processor->setNonRealtime (true);
    {
        // Writes to midiMap happen under midiMapLock; publishMidiMap then hands the map to the
        // audio thread's copy.
        const juce::ScopedLock lock (processor->midiMapLock);
        processor->midiMap.set (7, "drive");
    }
    processor->publishMidiMap();

    // Sends controller 7 on channel 1 at the first sample of a 64-sample block.
    const auto sendController = [this] (int value)
    {
        juce::AudioBuffer<float> audio (2, 64);
        audio.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, value), 0);
        processor->processBlock (audio, midi);
    };

    // Controller value 127 is the top of the range, which moves the mapped "drive" to 1.0.
    sendController (127);
    ASSERT_EQ (value ("drive"), 1.0f) << "the controller is mapped";

    auto& clear = *panel().midiClearButton;
    // Press and release are sent synchronously as two toggle changes, as a click would send them.
    clear.setToggleState (true, juce::sendNotificationSync); // press
    clear.setToggleState (false, juce::sendNotificationSync); // release

    {
        const juce::ScopedLock lock (processor->midiMapLock);
        EXPECT_EQ (processor->midiMap.size(), 0);
    }
    // Had the audio copy kept the mapping, value 0 would pull "drive" down to 0.
    sendController (0);
    EXPECT_EQ (value ("drive"), 1.0f);
}

TEST_F (Panel, ColourThemeGoesToTheLookAndFeelAndMissingColoursAreTransparent)
{
    auto& p = panel();
    auto& laf = p.getLookAndFeel();
    // Only three colours are given; the ids past them must come out fully transparent.
    p.updateColours ({ juce::Colour (0xff112233), juce::Colour (0xff445566), juce::Colour (0xff778899) });
    EXPECT_EQ (laf.findColour (QelColourId::background), juce::Colour (0xff112233));
    EXPECT_EQ (laf.findColour (QelColourId::text), juce::Colour (0xff445566));
    EXPECT_EQ (laf.findColour (QelColourId::title), juce::Colour (0xff778899));
    EXPECT_EQ (laf.findColour (QelColourId::lcdBackground), juce::Colour (0x00000000));
    EXPECT_EQ (laf.findColour (QelColourId::lcdText), juce::Colour (0x00000000));
}

// The colour dialog applies the stored theme while the panel is built, before the panel has a
// look-and-feel of its own: the colours must land on the editor's look-and-feel.
TEST_F (Panel, OpensWithTheStoredColourTheme)
{
    const struct
    {
        const char* stored;
        juce::Array<juce::Colour> expected;
    } rows[] = {
        { nullptr, { juce::Colour (0xff887766), juce::Colour (0xff232323), juce::Colour (0xff232323), juce::Colour (0xff667777), juce::Colour (0xff232323) } },
        { "ff222222;ffcccccc;ffcccccc;ff667777;ff232323;", { juce::Colour (0xff222222), juce::Colour (0xffcccccc), juce::Colour (0xffcccccc), juce::Colour (0xff667777), juce::Colour (0xff232323) } },
        { "not a theme", { juce::Colour (0xff887766), juce::Colour (0xff232323), juce::Colour (0xff232323), juce::Colour (0xff667777), juce::Colour (0xff232323) } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.stored == nullptr ? "none" : row.stored);
        // The property is written only when the row has one, so the first row runs with no stored
        // theme.
        if (row.stored != nullptr)
            processor->properties->setProperty ("Colors", row.stored);
        auto& p = openEditor();
        auto& laf = *editor->lookAndFeel;
        // The panel uses the editor's look-and-feel object, the one the stored colours were
        // applied to.
        EXPECT_EQ (&p.getLookAndFeel(), &laf);
        // The five theme colour ids are consecutive, starting at background.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (laf.findColour (QelColourId::background + i), row.expected[i]) << i;
    }
}

TEST_F (Panel, ProductTitleFitsWholeInItsBox)
{
    auto& p = panel();
    // The title box runs from the output meter's right edge (616) to the frame's right edge, 912 -
    // 616 = 296 wide, starting at TAP's top, 465.
    const auto box = juce::Rectangle<int> (p.outputMeter->getRight(), p.tapButton->getY(), 912 - p.outputMeter->getRight(), 200);
    EXPECT_EQ (box, juce::Rectangle<int> (616, 465, 296, 200));
    const auto font = SubComponent::titleFont (box.getWidth());
    // Together with the next check, the title string's width must fall within 4 pixels of the box
    // width, so the font fills the box without overflowing it.
    EXPECT_LE (font.getStringWidthFloat ("QEL VESK X"), (float) box.getWidth());
    EXPECT_GE (font.getStringWidthFloat ("QEL VESK X"), (float) box.getWidth() - 4.0f);
    EXPECT_EQ (font.getTypefacePtr()->getName(), QelLookAndFeelBase::getFont (56.0f, juce::Font::bold, "Arial Black").getTypefacePtr()->getName());

    // The title's grey covers the whole word: its last letter reaches well past the middle.
    p.defaultScaleButton->setVisible (false);
    const auto image = RenderedComponent::render (p);
    int rightmost = -1;
    // Finds the rightmost column in the title area whose red channel exceeds the 0x60 threshold.
    for (int x = box.getX(); x < 912; ++x)
        for (int y = box.getY(); y < 536; ++y)
            if (image.getPixelAt (x, y).getRed() > 0x60)
                rightmost = juce::jmax (rightmost, x);
    const auto glyphsRight = box.getX() + (int) font.getStringWidthFloat ("QEL VESK X");
    // The drawn glyphs must reach to within 8 pixels of where the font's measured width ends.
    EXPECT_GE (rightmost, glyphsRight - 8);
}

// The panel leaves out of a small repaint what lies outside it; what it draws there must be what
// a full paint draws.
TEST_F (Panel, ASmallRepaintDrawsWhatAFullPaintDrawsThere)
{
    auto& p = panel();
    p.stopTimer();
    // A full render is the reference that each clipped paint is compared against.
    const auto full = RenderedComponent::render (p);

    for (auto* control : std::initializer_list<juce::Component*> { p.lfoValueDisplay.get(), p.gainReductionMeter.get(),
                                                                   p.timeLLabel.get(), p.lfoRateLabel.get(),
                                                                   p.outputMeter.get(), p.lowCutKnob.get(),
                                                                   p.dryFader.get(), p.routing.get() })
    {
        // Three extra pixels on each side bring the control's edges and nearby frames into the
        // comparison.
        const auto area = control->getBounds().expanded (3);
        SCOPED_TRACE (area.toString());
        // Each clipped paint starts on a fresh, cleared image of the full frame size, so anything
        // the clip left undrawn shows as a difference.
        juce::Image partial (juce::Image::ARGB, 912, 560, true);
        {
            juce::Graphics g (partial);
            g.reduceClipRegion (area);
            p.paintEntireComponent (g, false);
        }

        // Blurred shadows near the edge of a clip differ by a few steps; a text or frame left
        // out differs by far more.
        int largest = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto a = partial.getPixelAt (x, y), b = full.getPixelAt (x, y);
                largest = std::max ({ largest, std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                      std::abs (a.getBlue() - b.getBlue()) });
            }
        // 12 steps on any channel is the tolerance for shadow blur at the clip edge.
        EXPECT_LE (largest, 12);
    }
}

// The same over the whole panel, in small tiles on a grid that does not line up with the layout:
// every frame, title and text the panel leaves out of a small repaint must really lie outside it.
TEST_F (Panel, SmallRepaintsAnywhereDrawWhatAFullPaintDraws)
{
    auto& p = panel();
    p.stopTimer();
    const auto full = RenderedComponent::render (p);

    std::vector<juce::String> wrong;
    // Tiles of 9 by 7 pixels on steps of 17 and 23 fall at positions that do not line up with the
    // control grid.
    for (int top = 3; top < 560; top += 17)
        for (int left = 5; left < 912; left += 23)
        {
            const juce::Rectangle<int> area (left, top, 9, 7);
            juce::Image partial (juce::Image::ARGB, 912, 560, true);
            {
                juce::Graphics g (partial);
                g.reduceClipRegion (area);
                p.paintEntireComponent (g, false);
            }

            int largest = 0;
            for (int y = area.getY(); y < juce::jmin (560, area.getBottom()); ++y)
                for (int x = area.getX(); x < juce::jmin (912, area.getRight()); ++x)
                {
                    const auto a = partial.getPixelAt (x, y), b = full.getPixelAt (x, y);
                    largest = std::max ({ largest, std::abs (a.getRed() - b.getRed()),
                                          std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()) });
                }
            // Failing tiles are collected rather than asserted, so one run reports every area that
            // differs and by how much.
            if (largest > 12)
                wrong.push_back (area.toString() + " differs by " + juce::String (largest));
        }

    // The message lists each failing tile with its largest channel difference, one per line.
    EXPECT_TRUE (wrong.empty()) << juce::StringArray (wrong.data(), (int) wrong.size()).joinIntoString ("\n");
}

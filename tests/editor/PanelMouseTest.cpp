#include "editor/EditorFixture.h"
#include "editor/HostGestureLog.h"

#include <functional>
#include <vector>

// The panel driven with the mouse, through the editor's window at editor coordinates: the
// framework finds the control under the mouse and hands it the events.
class PanelMouse : public EditorFixture
{
protected:
    void SetUp() override
    {
        setFromHost ("timeLink", 0.0f);
        setFromHost ("feedbackLink", 0.0f);
        openEditor();
        // The host's changes above are history: only the user's actions below are undone.
        waitUntilRecorded ({ "timeLink", "feedbackLink" });
        params.undoManager.clearUndoHistory();
    }

    // DRIVE's centre; 200 pixels of vertical drag cover its range.
    static constexpr juce::Point<int> driveCentre { 74, 100 };
    static constexpr juce::Point<int> routingCentre { 74, 370 };
    static constexpr juce::Point<int> tapCentre { 108, 498 };


    // Between two actions the user pauses long enough for the parameter tree's timer to copy the
    // values: what an undo step holds must not depend on that timer, whether it ran or not.
    void waitUntilRecorded (std::initializer_list<const char*> ids)
    {
        EXPECT_TRUE (waitForMessageThread ([&] { return recordedForUndo (ids); }));
    }
};

//==============================================================================
// The bindings ignore what the right button does (hosts open their menus with it). A right drag
// must then not turn the knob either: it would point at a value that does not play.
TEST_F (PanelMouse, ARightDragTurnsNeitherTheKnobNorItsParameter)
{
    auto& knob = *panel().driveKnob;
    ASSERT_EQ (value ("drive"), 0.5f);

    press (driveCentre, rightButton);
    moveTo (driveCentre.translated (0, -30));
    moveTo (driveCentre.translated (0, -54));
    EXPECT_EQ (knob.getValue(), 0.5) << "while the right button drags";
    release (driveCentre.translated (0, -54));
    EXPECT_EQ (knob.getValue(), 0.5);
    EXPECT_EQ (value ("drive"), 0.5f);

    // The next small left drag moves Drive a little from where it is, not from where the right
    // drag pointed.
    dragFrom (driveCentre, driveCentre.translated (0, -2));
    EXPECT_NEAR (value ("drive"), 0.51f, 0.002f);
    EXPECT_EQ (knob.getValue(), (double) params.getValue ("drive"));
}

// A left drag during which the right button is pressed too: the binding ignores the part of the
// drag made with both buttons held, and the knob ends showing the value that plays.
TEST_F (PanelMouse, AKnobEndsADragShowingItsParametersValue)
{
    auto& knob = *panel().driveKnob;
    press (driveCentre);
    moveTo (driveCentre.translated (0, -20));
    EXPECT_NEAR (value ("drive"), 0.6f, 0.002f);

    mouseEvent (driveCentre.translated (0, -20), leftButton | rightButton);
    moveTo (driveCentre.translated (0, -60));
    release (driveCentre.translated (0, -60));

    EXPECT_NEAR (value ("drive"), 0.6f, 0.002f);
    EXPECT_EQ (knob.getValue(), (double) params.getValue ("drive"));
}

//==============================================================================
TEST_F (PanelMouse, TheRoutingDisplaySwitchesOnlyOnALeftClickReleasedOverIt)
{
    const struct
    {
        const char* what;
        std::function<void()> gesture;
        bool switches;
    } rows[] = {
        { "left click", [this] { clickAt (routingCentre); }, true },
        { "left click near its drawn edge", [this] { clickAt ({ 23, 309 }); }, true },
        { "right click", [this] { clickAt (routingCentre, rightButton); }, false },
        { "released far outside", [this] { dragFrom (routingCentre, { 600, 100 }); }, false },
        { "released just below what it draws", [this] { dragFrom (routingCentre, { 74, 440 }); }, false },
        { "dragged out and back", [this]
          {
              press (routingCentre);
              moveTo ({ 600, 100 });
              moveTo (routingCentre.translated (5, 5));
              release (routingCentre.translated (5, 5));
          },
          true },
        { "click above what it draws", [this] { clickAt ({ 74, 290 }); }, false },
        { "pressed outside, released over it", [this] { dragFrom ({ 74, 200 }, routingCentre); }, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto before = value ("optionFx");
        row.gesture();
        EXPECT_EQ (value ("optionFx"), row.switches ? 1.0f - before : before);
        EXPECT_EQ (value ("veskMode"), 0.0f) << "nothing else moved";
    }
}

// A knob drag, then a click on the routing display: two actions, two undo steps. The click
// reaches the host inside a gesture, so that a host in touch mode records it.
TEST_F (PanelMouse, ARoutingClickIsAnUndoStepOfItsOwnInsideAGesture)
{
    dragFrom (driveCentre, driveCentre.translated (0, -40));
    const auto dragged = value ("drive");
    ASSERT_NEAR (dragged, 0.7f, 0.002f);
    waitUntilRecorded ({ "drive" });

    HostGestureLog host (*processor);
    clickAt (routingCentre);
    ASSERT_EQ (value ("optionFx"), 1.0f);
    EXPECT_TRUE (host.everyChangeInsideAGesture ("optionFx"));
    waitUntilRecorded ({ "optionFx" });

    processor->undo();
    EXPECT_EQ (value ("optionFx"), 0.0f);
    EXPECT_EQ (value ("drive"), dragged) << "one Undo reverts one action";
    processor->undo();
    EXPECT_EQ (value ("drive"), 0.5f);
    EXPECT_EQ (value ("optionFx"), 0.0f);

    processor->redo();
    processor->redo();
    EXPECT_EQ (value ("drive"), dragged);
    EXPECT_EQ (value ("optionFx"), 1.0f);
}

// TAP sets "timeSync", "timeL", "timeR" and, on its first click, "tab": one action, one undo step,
// each parameter inside its gesture.
TEST_F (PanelMouse, ATapIsAnUndoStepOfItsOwnInsideGestures)
{
    auto& p = panel();
    ASSERT_EQ (value ("tab"), 0.0f);
    setFromHost ("timeSync", 1.0f);
    setFromHost ("timeL", 0.3f);
    setFromHost ("timeR", 0.4f);
    waitUntilRecorded ({ "timeSync", "timeL", "timeR" });
    params.undoManager.clearUndoHistory();

    dragFrom (driveCentre, driveCentre.translated (0, -40));
    const auto dragged = value ("drive");
    waitUntilRecorded ({ "drive" });

    HostGestureLog host (*processor);
    p.lastTapTime = juce::Time::getMillisecondCounter() - 500; // the user tapped half a second ago
    clickAt (tapCentre);

    ASSERT_EQ (value ("timeSync"), 0.0f);
    ASSERT_NEAR (value ("timeL"), 0.5f, 0.01f);
    ASSERT_NEAR (value ("timeR"), 0.5f, 0.01f);
    ASSERT_EQ (value ("tab"), 1.0f);
    for (const auto* id : { "tab", "timeSync", "timeL", "timeR" })
        EXPECT_TRUE (host.everyChangeInsideAGesture (id)) << id;
    waitUntilRecorded ({ "tab", "timeSync", "timeL", "timeR" });

    processor->undo();
    EXPECT_EQ (value ("timeSync"), 1.0f);
    EXPECT_NEAR (value ("timeL"), 0.3f, 1e-6f);
    EXPECT_NEAR (value ("timeR"), 0.4f, 1e-6f);
    EXPECT_EQ (value ("tab"), 0.0f);
    EXPECT_EQ (value ("drive"), dragged) << "one Undo reverts one action";

    processor->undo();
    EXPECT_EQ (value ("drive"), 0.5f);
    EXPECT_FALSE (params.undoManager.canUndo());

    // A later tap, with "tab" already at 1 and TAP dark again: again one step.
    processor->redo();
    processor->redo();
    p.tapButton->setToggleState (false, juce::dontSendNotification); // as the panel's timer does
    p.lastTapTime = juce::Time::getMillisecondCounter() - 1000;
    clickAt (tapCentre);
    ASSERT_NEAR (value ("timeL"), 0.707f, 0.01f);
    waitUntilRecorded ({ "timeL", "timeR" });
    processor->undo();
    EXPECT_NEAR (value ("timeL"), 0.5f, 0.01f);
    EXPECT_EQ (value ("drive"), dragged);
}

// Two clicks in quick succession, the second before the parameter tree has recorded the first:
// still two steps.
TEST_F (PanelMouse, QuickActionsStaySeparateUndoSteps)
{
    clickAt ({ 323, 430 }); // PING PONG
    ASSERT_EQ (value ("optionPingPong"), 1.0f);
    clickAt (routingCentre);
    ASSERT_EQ (value ("optionFx"), 1.0f);
    clickAt ({ 323, 157 }); // SYNC
    ASSERT_EQ (value ("timeSync"), 0.0f);

    processor->undo();
    EXPECT_EQ (value ("timeSync"), 1.0f);
    EXPECT_EQ (value ("optionFx"), 1.0f);
    processor->undo();
    EXPECT_EQ (value ("optionFx"), 0.0f);
    EXPECT_EQ (value ("optionPingPong"), 1.0f);
    processor->undo();
    EXPECT_EQ (value ("optionPingPong"), 0.0f);
}

//==============================================================================
// Where one control's box lies over a neighbour's plate or cap, a click counts for the control
// that is drawn there.
TEST_F (PanelMouse, AClickCountsForTheControlDrawnWhereItLands)
{
    auto& p = panel();

    // The bottom of PANIC's plate, inside BYP's box.
    clickAt ({ 42, 496 });
    EXPECT_EQ (value ("bypass"), 0.0f);
    EXPECT_TRUE (processor->clearDelayRequested.load()) << "PANIC took the click";

    // The right edge of DRY's cap, inside WET's box.
    const auto dryCap = juce::Point<int> (832, 280 + (int) ImageSlider::capYForValue (170, 0.5f) + 23);
    ASSERT_EQ (dryCap, juce::Point<int> (832, 361));
    dragFrom (dryCap, dryCap.translated (0, 40));
    EXPECT_NEAR (value ("dryWet"), 0.5f - 40.0f / 300.0f, 0.002f);
    EXPECT_EQ (value ("volume"), 0.5f);

    // The top of SYNC's plate, inside OFFSET's box.
    clickAt ({ 320, 143 });
    EXPECT_EQ (value ("timeSync"), 0.0f);
    EXPECT_EQ (value ("timeOffset"), 0.5f);

    const struct
    {
        juce::Point<int> at;
        juce::Component* control;
    } rows[] = {
        { { 42, 496 }, p.panicButton.get() },     { { 42, 497 }, p.panicButton.get() },
        { { 42, 498 }, &p },                      { { 42, 499 }, p.bypassButton.get() },
        { { 42, 526 }, p.bypassButton.get() },    { { 42, 527 }, &p },
        { { 42, 469 }, &p },                      { { 12, 480 }, &p },
        { { 832, 361 }, p.dryFader.get() },       { { 833, 361 }, p.dryFader.get() },
        { { 834, 361 }, &p },                     { { 844, 361 }, p.wetFader.get() },
        { { 864, 300 }, p.wetFader.get() },       { { 814, 429 }, p.dryFader.get() },
        { { 320, 141 }, p.timeSyncButton.get() }, { { 323, 128 }, p.timeOffsetKnob.get() },
        { { 74, 100 }, p.driveKnob.get() },       { { 20, 50 }, &p },
        { { 74, 370 }, p.routing.get() },         { { 74, 290 }, &p },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.at.toString());
        auto* hit = editor->getComponentAt (row.at);
        EXPECT_EQ (hit, row.control) << (hit != nullptr ? hit->getName() : juce::String ("none"));
    }
}

//==============================================================================
// The notches of one turn of the wheel on one control are one undo step: a turn must neither
// fill the history nor take an Undo per notch. A longer pause, another control or another
// action of the user's ends the turn. The host hears each notch inside a gesture of its own.
TEST_F (PanelMouse, TheNotchesOfOneTurnOfTheWheelAreOneUndoStep)
{
    static constexpr juce::Point<int> lowCutCentre { 204, 264 };
    static constexpr juce::Point<int> pingPongButton { 323, 430 };
    constexpr auto pause = PolledSliderAttachment::wheelTurnPauseMs;

    struct Action
    {
        std::function<void()> act;
        bool joinsTheStepBefore;
    };
    // A notch the given milliseconds after the mouse's last event.
    const auto notch = [this] (juce::Point<int> at, int direction, int afterMs, bool joins)
    { return Action { [=] { wheelNotch (at, direction, afterMs); }, joins }; };
    const auto turn = [&] (juce::Point<int> at, int up, int down)
    {
        std::vector<Action> actions { notch (at, 1, pause + 100, false) };
        for (int i = 1; i < up + down; ++i)
            actions.push_back (notch (at, i < up ? 1 : -1, 100, true));
        return actions;
    };

    const struct
    {
        const char* what;
        std::vector<Action> actions;
    } rows[] = {
        { "five notches a tenth of a second apart", turn (driveCentre, 5, 0) },
        { "34 notches, to the end of the range and back", turn (driveCentre, 24, 10) },
        { "notches the longest pause apart",
          { notch (driveCentre, 1, pause + 100, false), notch (driveCentre, 1, pause, true),
            notch (driveCentre, -1, pause, true) } },
        { "notches a little more than that apart",
          { notch (driveCentre, 1, pause + 100, false), notch (driveCentre, 1, pause + 100, false),
            notch (driveCentre, 1, pause + 100, false) } },
        { "a click between (200 ms)",
          { notch (driveCentre, 1, pause + 100, false), { [this] { clickAt (pingPongButton); }, false },
            notch (driveCentre, 1, 100, false) } },
        { "a notch on another knob between",
          { notch (driveCentre, 1, pause + 100, false), notch (lowCutCentre, 1, 100, false),
            notch (driveCentre, 1, 100, false) } },
        { "a drag of the same knob between (300 ms)",
          { notch (driveCentre, -1, pause + 100, false), { [this]
            {
                press (driveCentre);
                moveTo (driveCentre.translated (0, -6));
                release (driveCentre.translated (0, -6));
            },
            false },
            notch (driveCentre, -1, 100, false) } },
    };

    const auto snapshot = [this]
    {
        std::vector<float> values;
        for (const auto& id : Params::layoutOrder())
            values.push_back (value (id));
        return values;
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        params.undoManager.clearUndoHistory();
        HostGestureLog host (*processor);

        std::vector<std::vector<float>> beforeEachStep;
        for (const auto& action : row.actions)
        {
            const auto before = snapshot();
            action.act();
            if (action.joinsTheStepBefore)
                continue;
            ASSERT_NE (snapshot(), before) << "a step changes something";
            beforeEachStep.push_back (before);
        }
        const auto atTheEnd = snapshot();
        EXPECT_EQ (host.unbalanced(), juce::String());
        EXPECT_EQ (params.undoManager.getUndoDescriptions().size(), (int) beforeEachStep.size());

        for (auto step = beforeEachStep.rbegin(); step != beforeEachStep.rend(); ++step)
        {
            processor->undo();
            EXPECT_EQ (snapshot(), *step) << "Undo " << (step - beforeEachStep.rbegin()) + 1;
        }
        EXPECT_FALSE (params.undoManager.canUndo());
        while (params.undoManager.canRedo())
            processor->redo();
        EXPECT_EQ (snapshot(), atTheEnd);
    }

    // An Undo between two notches ends the turn as well: the notch after it is a step of its
    // own, and the step undone stays undone.
    params.undoManager.clearUndoHistory();
    const auto atStart = value ("drive");
    wheelNotch (driveCentre, 1, pause + 100);
    wheelNotch (driveCentre, 1);
    processor->undo();
    ASSERT_EQ (value ("drive"), atStart);
    panel().timerCallback(); // the knob shows the value undone
    wheelNotch (driveCentre, -1);
    const auto turnedDown = value ("drive");
    ASSERT_LT (turnedDown, atStart);
    processor->undo();
    EXPECT_EQ (value ("drive"), atStart);
    EXPECT_FALSE (params.undoManager.canUndo());
    processor->redo();
    EXPECT_EQ (value ("drive"), turnedDown);
    EXPECT_FALSE (params.undoManager.canRedo());
}

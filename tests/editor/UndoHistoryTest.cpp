#include "editor/EditorFixture.h"
#include "editor/HostGestureLog.h"
#include "engine/documents/PresetDocument.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <utility>
#include <vector>

// The toolbar's Undo and Redo over a session in which the user, the host and preset loads all
// change parameters. Only the user's own actions (edits in the editor, preset loads) are steps.
class UndoHistory : public EditorFixture
{
protected:
    static constexpr juce::Point<int> driveCentre { 74, 102 };
    static constexpr juce::Point<int> lowCutCentre { 204, 264 };
    static constexpr juce::Point<int> rightTimeCentre { 444, 96 };
    static constexpr juce::Point<int> wetCap { 864, 361 };
    static constexpr juce::Point<int> timeLinkButton { 323, 93 };
    static constexpr juce::Point<int> nextPresetArrow { 273, 18 };
    static constexpr juce::Point<int> previousPresetArrow { 27, 18 };
    static constexpr juce::Point<int> undoButton { 374, 19 };
    static constexpr juce::Point<int> redoButton { 402, 19 };

    void SetUp() override { openEditor(); }

    void undo() { clickAt (undoButton); }
    void redo() { clickAt (redoButton); }
    void nextPreset() { clickAt (nextPresetArrow); }
    void dragUp (juce::Point<int> from, int pixels) { dragFrom (from, from.translated (0, -pixels)); }

    // Time passes: the parameter tree catches up with every parameter on its own timer, as it
    // does between two actions of a real session.
    void letTimePass()
    {
        EXPECT_TRUE (waitForMessageThread ([this]
        {
            for (const auto& id : Params::layoutOrder())
                if (recordedValue (id) != params.getValue (id))
                    return false;
            return true;
        }));
    }

    // Every parameter's normalised value, in layout order.
    std::vector<float> snapshot()
    {
        std::vector<float> values;
        for (const auto& id : Params::layoutOrder())
            values.push_back (value (id));
        return values;
    }

    // The name the preset bar shows once its timer has come round.
    juce::String barTextOnceShown (const juce::String& expected)
    {
        auto& bar = *panel().toolbar->presetBar;
        waitForMessageThread ([&] { return bar.displayedName == expected; });
        return bar.displayedName;
    }

    // The preset element of the state the host would save with its project now.
    std::unique_ptr<juce::XmlElement> savedState()
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return PresetDocument::readStateBlock (block.getData(), (int) block.getSize());
    }

    PresetAccessUtility& saveDialog() { return *panel().toolbar->browser->presetAccess; }
    juce::File presetFolder() { return juce::File (processor->getDefaultPresetDirectory()); }

    int stepsToUndo() const { return params.undoManager.getUndoDescriptions().size(); }
    int storedUnits() const { return params.undoManager.getNumberOfUnitsTakenUpByStoredCommands(); }
};

//==============================================================================
// A load replaces settings the user may want back: it is a step of its own, not part of the
// drag before it (which here changed Drive, a value the load sets back).
TEST_F (UndoHistory, APresetLoadIsAStepOfItsOwn)
{
    const auto atStart = snapshot();
    dragUp (driveCentre, 30);
    ASSERT_NEAR (value ("drive"), 0.65f, 0.002f);
    const auto dragged = snapshot();
    letTimePass();

    nextPreset();
    const auto loaded = snapshot();
    ASSERT_NE (loaded[0], dragged[0]) << "the preset sets Drive";
    ASSERT_NE (loaded, atStart);
    letTimePass();

    const struct
    {
        std::function<void()> action;
        const std::vector<float>& expected;
        const char* what;
    } steps[] = {
        { [this] { undo(); }, dragged, "the first Undo brings back every setting before the load" },
        { [this] { undo(); }, atStart, "the second Undo reverts the drag" },
        { [this] { undo(); }, atStart, "nothing before it" },
        { [this] { redo(); }, dragged, "Redo drags again" },
        { [this] { redo(); }, loaded, "Redo loads again" },
        { [this] { redo(); }, loaded, "nothing after it" },
    };
    for (const auto& s : steps)
    {
        s.action();
        EXPECT_EQ (snapshot(), s.expected) << s.what;
        letTimePass();
    }
}

// The host restoring a project while the editor is open is no action of the user's.
TEST_F (UndoHistory, AHostsStateRestoreIsNoStepAndJoinsNone)
{
    dragUp (driveCentre, 30);
    const auto dragged = value ("drive");
    ASSERT_EQ (stepsToUndo(), 1);

    // The project, saved with Wet at 0.2 and Drive where the drag left it.
    setFromHost ("volume", 0.2f);
    juce::MemoryBlock project;
    processor->getStateInformation (project);
    setFromHost ("volume", 0.5f);
    letTimePass();

    processor->setStateInformation (project.getData(), (int) project.getSize());
    ASSERT_EQ (value ("volume"), 0.2f);
    EXPECT_EQ (stepsToUndo(), 1);
    letTimePass();

    undo();
    EXPECT_EQ (value ("drive"), 0.5f);
    EXPECT_EQ (value ("volume"), 0.2f) << "the restore joined the drag's step";
    EXPECT_FALSE (params.undoManager.canUndo());

    redo();
    EXPECT_EQ (value ("drive"), dragged);
    EXPECT_EQ (value ("volume"), 0.2f);
}

// A load replaced the program as well as the settings. Undo brings back the program before it
// wherever the program shows: the bar, the host's saved state, the place the arrows step from
// and the file the save dialog offers (otherwise Save and "Replace" would write settings that
// are not the loaded preset over its file). Redo brings the loaded program back.
TEST_F (UndoHistory, UndoAndRedoOfALoadBringBackTheProgramItReplacedWhereverItShows)
{
    struct Program
    {
        juce::String name;
        juce::File file; // none: the save dialog offers the preset folder
    };
    const Program fresh { "Default", {} }, first { "Default", presetFolder().getChildFile ("Default.qelvesk") },
        second { "Dense Chamber Slap", presetFolder().getChildFile ("QEL/Delay Space/Dense Chamber Slap.qelvesk") };

    const auto freshValues = snapshot();
    nextPreset();
    letTimePass();
    const auto firstValues = snapshot();
    nextPreset();
    ASSERT_EQ (barTextOnceShown (second.name), second.name);
    ASSERT_EQ (processor->getProgramFullPath(), second.file.getFullPathName());
    const auto secondValues = snapshot();
    letTimePass();

    const struct
    {
        const char* what;
        std::function<void()> action;
        const Program& program;
        const std::vector<float>* values;
    } rows[] = {
        { "undo the second load", [this] { undo(); }, first, &firstValues },
        { "redo it", [this] { redo(); }, second, &secondValues },
        { "undo it again", [this] { undo(); }, first, &firstValues },
        { "undo the first load", [this] { undo(); }, fresh, &freshValues },
        { "redo the first load", [this] { redo(); }, first, &firstValues },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        row.action();
        EXPECT_EQ (snapshot(), *row.values);
        EXPECT_EQ (barTextOnceShown (row.program.name), row.program.name);
        EXPECT_EQ (savedState()->getStringAttribute ("presetName"), row.program.name);
        EXPECT_EQ (processor->getProgramFullPath(), row.program.file.getFullPathName());
        EXPECT_EQ (saveDialog().getSuggestedFile().getFullPathName(),
                   (row.program.file == juce::File() ? presetFolder() : row.program.file.getParentDirectory())
                       .getChildFile (row.program.name + ".qelvesk")
                       .getFullPathName());
        letTimePass();
    }

    // The arrows step from the program that is loaded now: the next one is the load undone.
    nextPreset();
    EXPECT_EQ (barTextOnceShown (second.name), second.name);
    EXPECT_EQ (snapshot(), secondValues);
}

// A user's preset that binds controllers, one of them bound to something else before, and that
// sets every parameter where it is: its load is a step, Undo takes its bindings away again (the
// one it replaced comes back), and Redo makes them its own again, in the map the state saves and
// for the controllers that the audio thread hears. Bindings made since by other means stay.
TEST_F (UndoHistory, UndoAndRedoOfALoadTakeAwayAndBringBackTheControllerBindingsItMade)
{
    // First in the folder, so the next arrow loads it.
    const auto file = presetFolder().getChildFile ("A Bound Wet.qelvesk");
    ASSERT_TRUE (file.replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>
<QEL-Vesk-X version="5" presetName="A Bound Wet">
  <midimap>
    <map param="volume" controllernumber="7"/>
    <map param="filterCutoff" controllernumber="1"/>
  </midimap>
</QEL-Vesk-X>
)"));

    processor->setPlayConfigDetails (2, 2, 44100.0, 64);
    processor->prepareToPlay (44100.0, 64);
    processor->setNonRealtime (true);
    {
        const juce::ScopedLock lock (processor->midiMapLock);
        processor->midiMap.set (1, "drive");
    }
    processor->publishMidiMap();

    // Which of the three parameters a controller moves now (its value byte differs every time).
    int valueByte = 10;
    const auto movedBy = [&] (int controller) -> juce::String
    {
        const auto before = snapshot();
        juce::AudioBuffer<float> audio (2, 64);
        audio.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, ++valueByte), 0);
        processor->processBlock (audio, midi);
        for (const auto* id : { "volume", "filterCutoff", "drive" })
            if (value (id) == (float) valueByte / 127.0f)
                return id;
        return snapshot() == before ? "nothing" : "something else";
    };
    const auto savedBindings = [this]
    {
        std::map<int, juce::String> bindings;
        const auto state = savedState();
        for (auto* entry : state->getChildByName ("midimap")->getChildIterator())
            bindings[entry->getIntAttribute ("controllernumber")] = entry->getStringAttribute ("param");
        return bindings;
    };
    const std::map<int, juce::String> unloaded { { 1, "drive" } }, loaded { { 1, "filterCutoff" }, { 7, "volume" } };

    const auto values = snapshot();
    nextPreset();
    ASSERT_EQ (processor->getProgramNameInternal(), "A Bound Wet");
    ASSERT_EQ (snapshot(), values) << "the load changes no parameter";
    ASSERT_EQ (savedBindings(), loaded);
    letTimePass();

    const struct
    {
        const char* what;
        std::function<void()> action;
        const std::map<int, juce::String>& bindings;
    } rows[] = {
        { "undo the load", [this] { undo(); }, unloaded },
        { "redo it", [this] { redo(); }, loaded },
        { "undo it again", [this] { undo(); }, unloaded },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        row.action();
        EXPECT_EQ (savedBindings(), row.bindings);
        EXPECT_EQ (movedBy (7), juce::String (row.bindings.count (7) != 0 ? "volume" : "nothing"));
        EXPECT_EQ (movedBy (1), row.bindings.at (1));
        letTimePass();
    }

    // A controller learned after the load is no part of its step: Undo leaves it bound.
    redo();
    processor->midiLearnActive = true;
    setFromHost ("drive", 0.25f); // the parameter that learning binds to
    ASSERT_EQ (movedBy (20), "drive");
    processor->midiLearnActive = false;
    undo();
    EXPECT_EQ (savedBindings(), (std::map<int, juce::String> { { 1, "drive" }, { 20, "drive" } }));
    EXPECT_EQ (movedBy (20), "drive");
}

//==============================================================================
// The host automates between the user's drags: Undo and Redo set only what the user did, and
// the host's changes neither join a step nor take away what can be redone.
TEST_F (UndoHistory, UndoAndRedoLeaveTheHostsChangesAlone)
{
    dragUp (driveCentre, 30);
    const auto drive = value ("drive");
    setFromHost ("filterResonance", 0.7f);
    letTimePass();
    dragUp (lowCutCentre, 30);
    const auto lowCut = value ("filterHighPass");
    ASSERT_GT (lowCut, 0.1f);
    setFromHost ("filterResonance", 0.4f);
    letTimePass();

    undo();
    EXPECT_EQ (value ("filterHighPass"), 0.0f);
    EXPECT_EQ (value ("drive"), drive);
    EXPECT_EQ (value ("filterResonance"), 0.4f);
    letTimePass();
    undo();
    EXPECT_EQ (value ("drive"), 0.5f);
    EXPECT_EQ (value ("filterResonance"), 0.4f);
    letTimePass();

    setFromHost ("filterResonance", 0.2f);
    letTimePass();
    redo();
    EXPECT_EQ (value ("drive"), drive);
    redo();
    EXPECT_EQ (value ("filterHighPass"), lowCut);
    EXPECT_EQ (value ("filterResonance"), 0.2f);
}

// A long session of host automation, with the editor open and closed and with something to
// redo, leaves the history as it is.
TEST_F (UndoHistory, HostAutomationLeavesTheHistoryAsItIs)
{
    dragUp (driveCentre, 30);
    dragUp (lowCutCentre, 30);
    const auto lowCut = value ("filterHighPass");
    undo();
    const auto steps = stepsToUndo();
    const auto units = storedUnits();
    ASSERT_TRUE (params.undoManager.canRedo());

    const auto automate = [this]
    {
        const char* const automated[] = { "filterResonance", "filterCutoff", "timeDepth", "volume", "dryWet", "timeWidth" };
        for (int i = 0; i < 3000; ++i)
        {
            for (const auto* id : automated)
                setFromHost (id, (float) ((i * 7 + (int) std::strlen (id)) % 100) / 100.0f);
            if (i % 300 == 0)
                letTimePass();
        }
        letTimePass();
    };

    automate();
    EXPECT_EQ (stepsToUndo(), steps);
    EXPECT_EQ (storedUnits(), units);

    closeEditor();
    automate();
    EXPECT_EQ (stepsToUndo(), steps);
    EXPECT_EQ (storedUnits(), units);

    processor->redo();
    EXPECT_EQ (value ("filterHighPass"), lowCut) << "the host's changes took away what could be redone";
}

// Stepping through presets for a long time: each load is one step, and the history keeps the
// last 100 of them.
TEST_F (UndoHistory, PresetLoadsKeepTheHistoryToItsLast100Steps)
{
    // Back and forth between the first two presets of the bank.
    nextPreset();
    std::vector<float> last;
    for (int i = 1; i <= 150; ++i)
    {
        last = snapshot();
        clickAt (i % 2 == 1 ? nextPresetArrow : previousPresetArrow);
        ASSERT_NE (snapshot(), last);
        if (i % 25 == 0)
            letTimePass();
    }

    EXPECT_EQ (stepsToUndo(), 100);
    EXPECT_LE (storedUnits(), 100 * (1 + 32)) << "a step holds no more than the values it changed";
    undo();
    EXPECT_EQ (snapshot(), last) << "one Undo goes back one load";
}

// A press that moves nothing, or a drag back to where it started, leaves nothing to undo.
TEST_F (UndoHistory, ADragThatChangesNothingIsNoStep)
{
    clickAt (driveCentre);
    press (lowCutCentre);
    moveTo (lowCutCentre.translated (0, -20));
    moveTo (lowCutCentre);
    release (lowCutCentre);
    EXPECT_EQ (value ("filterHighPass"), 0.0f);
    EXPECT_EQ (stepsToUndo(), 0);
}

//==============================================================================
// Undo and Redo reach the host as the user's drags do: each parameter they set inside its
// gesture, so that a host recording in touch mode writes them.
TEST_F (UndoHistory, UndoAndRedoSetEachParameterInsideItsGesture)
{
    dragUp (driveCentre, 30);
    const auto beforeLoad = snapshot();
    nextPreset();
    const auto afterLoad = snapshot();
    std::vector<juce::String> loadIds;
    for (size_t i = 0; i < afterLoad.size(); ++i)
        if (afterLoad[i] != beforeLoad[i])
            loadIds.push_back (Params::layoutOrder()[(int) i]);
    ASSERT_GT (loadIds.size(), 1u);

    const auto gestures = [] (const std::vector<juce::String>& ids)
    {
        std::vector<juce::String> events;
        for (const auto& id : ids)
            for (const auto* kind : { "begin ", "change ", "end " })
                events.push_back (kind + id);
        return events;
    };

    // The load's step sets what it changed in an order of its own.
    const auto sorted = [] (std::vector<juce::String> events)
    {
        std::vector<std::vector<juce::String>> triples;
        for (size_t i = 0; i + 3 <= events.size(); i += 3)
            triples.push_back ({ events[i], events[i + 1], events[i + 2] });
        std::sort (triples.begin(), triples.end());
        std::vector<juce::String> flat;
        for (auto& t : triples)
            flat.insert (flat.end(), t.begin(), t.end());
        if (events.size() % 3 != 0)
            flat.push_back ("(incomplete)");
        return flat;
    };

    const struct
    {
        const char* what;
        std::function<void()> action;
        std::vector<juce::String> expected;
    } rows[] = {
        { "undo the load", [this] { undo(); }, sorted (gestures (loadIds)) },
        { "undo the drag", [this] { undo(); }, gestures ({ "drive" }) },
        { "redo the drag", [this] { redo(); }, gestures ({ "drive" }) },
        { "redo the load", [this] { redo(); }, sorted (gestures (loadIds)) },
    };
    for (const auto& row : rows)
    {
        HostGestureLog host (*processor);
        row.action();
        EXPECT_EQ (sorted (host.events), row.expected) << row.what;
    }
}

//==============================================================================
// The host switches a LINK while the user drags the right-hand knob: the knob keeps its
// parameter until it is let go, the host hears every gesture end, and the drag stays one step.
TEST_F (UndoHistory, ALinkSwitchedByTheHostDuringADragLeavesGesturesBalanced)
{
    const struct
    {
        const char *link, *left, *right;
        juce::Point<int> linkButton, rightKnob;
        std::unique_ptr<SubComponent::SliderAttachment> SubComponent::*attachment;
    } rows[] = {
        { "timeLink", "timeL", "timeR", timeLinkButton, rightTimeCentre, &SubComponent::timeRAttachment },
        { "feedbackLink", "feedbackL", "feedbackR", { 323, 389 }, { 444, 404 }, &SubComponent::feedbackRAttachment },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.link);
        clickAt (row.linkButton);
        ASSERT_EQ (value (row.link), 0.0f);
        const auto left = value (row.left), right = value (row.right);

        HostGestureLog host (*processor);
        press (row.rightKnob);
        moveTo (row.rightKnob.translated (0, -10));
        setFromHost (row.link, 1.0f);
        moveTo (row.rightKnob.translated (0, -20));
        release (row.rightKnob.translated (0, -20));
        EXPECT_EQ (host.unbalanced ({ row.link }), juce::String());
        EXPECT_GT (value (row.right), right);
        EXPECT_EQ (value (row.left), left);

        // Let go, the knob shows and moves the left parameter.
        ASSERT_TRUE (waitForMessageThread ([&] { return &(panel().*row.attachment)->getParameter() == &parameter (row.left); }));
        letTimePass();

        undo();
        EXPECT_EQ (value (row.right), right) << "Undo reverts the drag";
        EXPECT_EQ (value (row.left), left);
        EXPECT_EQ (value (row.link), 1.0f) << "and leaves the host's switch alone";
        EXPECT_EQ (host.unbalanced ({ row.link }), juce::String());
    }
}

//==============================================================================
// The host closes the editor while the user holds a control: the gesture the host heard begin
// ends, and the drag is a step of its own that Undo reverts.
TEST_F (UndoHistory, ClosingTheEditorDuringADragEndsItsGestureAndStep)
{
    const struct
    {
        const char* id;
        juce::Point<int> at;
        bool timeLinked;
    } rows[] = {
        { "drive", driveCentre, false },
        { "volume", wetCap, false },
        { "timeL", rightTimeCentre, true }, // the right knob moves the left time while linked
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        setFromHost ("timeLink", row.timeLinked ? 1.0f : 0.0f);
        openEditor();
        dragUp (driveCentre, 10); // a step before
        const auto before = snapshot();
        const auto start = value (row.id);

        HostGestureLog host (*processor);
        press (row.at);
        moveTo (row.at.translated (0, -15));
        moveTo (row.at.translated (0, -30));
        ASSERT_NE (value (row.id), start);
        const auto dragged = value (row.id);

        closeEditor();
        // The button comes up after the editor has gone.
        mouseButtons = {};
        mouseTarget = nullptr;
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons();

        EXPECT_EQ (host.unbalanced(), juce::String());
        ASSERT_EQ (value (row.id), dragged);
        processor->undo();
        EXPECT_EQ (snapshot(), before) << "Undo reverts just the drag";
        processor->redo();
        EXPECT_EQ (value (row.id), dragged);
    }
}

#include "editor/EditorFixture.h"
#include "support/X11ParentWindow.h"

#include <cstdlib>
#include <functional>

// The editor in a host's window on the display (a window of the host's own that holds the editor,
// as the plug-in wrappers hold it), driven the way the X11 layer drives a window: each press and
// release first updates the framework's current modifier keys and then reaches the window's peer,
// which hands it to the framework's mouse source; keys reach the peer, which gives them to the
// focused component and its parents. Needs a display (xvfb-run).
class EditorOnScreen : public EditorFixture
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no display";
        installHostXErrorHandler();
    }

    void TearDown() override
    {
        // Whatever a failed expectation left held is let go, so that later tests start clean.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons();
        if (window != nullptr && window->getPeer() != nullptr)
            pointerEvent ({ -100000, -100000 });
        closeWindow();
    }

    static constexpr juce::Point<int> bypassCentre { 42, 513 };
    static constexpr juce::Point<int> driveCentre { 74, 100 };

    // A new editor, as a host opens one: built, then put on the screen in a new window.
    void showEditor()
    {
        closeWindow();
        openEditor();
        window = std::make_unique<juce::Component>();
        window->setBounds (editor->getLocalBounds());
        window->addAndMakeVisible (*editor);
        window->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window->setVisible (true);
        ASSERT_NE (window->getPeer(), nullptr);
    }

    // The host closes the editor and its window, whatever the mouse is doing.
    void closeWindow()
    {
        closeEditor();
        window.reset();
    }

    juce::ComponentPeer& peer() { return *window->getPeer(); }

    // Events a second apart: no two presses make a double click.
    juce::int64 nextEventTime() { return eventTime += 1000; }

    void pointerEvent (juce::Point<int> at)
    {
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(),
                                 juce::ModifierKeys::currentModifiers, juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation, nextEventTime());
    }

    void buttonDown (juce::Point<int> at, int button)
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withFlags (button);
        pointerEvent (at);
    }

    void buttonUp (juce::Point<int> at, int button)
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutFlags (button);
        pointerEvent (at);
    }

    void leftClick (juce::Point<int> at)
    {
        pointerEvent (at);
        buttonDown (at, leftButton);
        buttonUp (at, leftButton);
    }

    void leftDrag (juce::Point<int> from, juce::Point<int> to)
    {
        pointerEvent (from);
        buttonDown (from, leftButton);
        for (int step = 1; step <= 8; ++step)
            pointerEvent (from + (to - from) * step / 8);
        buttonUp (to, leftButton);
    }

    // Return as the window receives it; true when the plug-in used it.
    bool pressReturn()
    {
        const auto used = peer().handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
        // A button answers a key with a click it posts.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        return used;
    }

    std::vector<float> allValues()
    {
        std::vector<float> values;
        for (auto* p : processor->getParameters())
            values.push_back (p->getValue());
        return values;
    }

    std::unique_ptr<juce::Component> window;
    juce::int64 eventTime = juce::Time::currentTimeMillis();
    float driveBefore = 0.0f;
};

//==============================================================================
// A button that kept the keyboard focus after a click took Return for a click of its own: a key
// meant for the host switched the last clicked switch (or one the focus was handed to) instead.
TEST_F (EditorOnScreen, ClicksLeaveTheKeysToTheHost)
{
    const struct
    {
        const char* what;
        std::function<void()> clicks;
        std::function<bool()> clicked;
    } rows[] = {
        { "BYP", [this] { leftClick (bypassCentre); }, [this] { return value ("bypass") == 1.0f; } },
        { "delay SYNC", [this] { leftClick ({ 323, 157 }); }, [this] { return value ("timeSync") == 1.0f; } },
        { "MIDI LEARN", [this] { leftClick ({ 467, 19 }); }, [this] { return processor->midiLearnActive.load(); } },
        { "the toolbar's undo", [this] { leftClick ({ 374, 19 }); }, [] { return true; } },
        { "the strip that resets the scale", [this] { leftClick ({ 600, 520 }); }, [] { return true; } },
        { "BYP, then a drag of DRIVE",
          [this]
          {
              leftClick (bypassCentre);
              leftDrag (driveCentre, driveCentre - juce::Point<int> (0, 40));
          },
          [this] { return value ("bypass") == 1.0f && value ("drive") != driveBefore; } },
        { "BYP, then the routing display",
          [this]
          {
              leftClick (bypassCentre);
              leftClick ({ 74, 370 });
          },
          [this] { return value ("bypass") == 1.0f; } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        setFromHost ("bypass", 0.0f);
        setFromHost ("timeSync", 0.0f);
        setFromHost ("drive", 0.2f);
        processor->midiLearnActive = false;
        driveBefore = value ("drive");
        showEditor();
        row.clicks();
        EXPECT_TRUE (row.clicked()) << "the clicks reached the panel";

        const auto values = allValues();
        const auto learning = processor->midiLearnActive.load();
        EXPECT_FALSE (pressReturn()) << "the plug-in kept the key from the host";
        EXPECT_EQ (allValues(), values);
        EXPECT_EQ (processor->midiLearnActive.load(), learning);

        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        EXPECT_FALSE (focused != nullptr && editor->isParentOf (focused)) << focused->getName();
    }
}

//==============================================================================
// Hosts close a plug-in's window on their own, also while a mouse button is held on it; the
// release then goes to the host. The next editor (of this instance or another) must answer its
// first click and drag all the same.
TEST_F (EditorOnScreen, AnEditorClosedWhileAButtonWasHeldLeavesTheNextOneAnsweringTheFirstClick)
{
    const struct
    {
        const char* what;
        int button;
        bool drags;
    } rows[] = {
        { "left drag on DRIVE", leftButton, true },
        { "right press on DRIVE", rightButton, false },
        { "right drag on DRIVE", rightButton, true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        setFromHost ("drive", 0.2f);
        showEditor();
        pointerEvent (driveCentre);
        buttonDown (driveCentre, row.button);
        if (row.drags)
            pointerEvent (driveCentre - juce::Point<int> (0, 30));
        closeWindow(); // the button is still held

        showEditor();
        const auto bypassBefore = value ("bypass");
        leftClick (bypassCentre);
        EXPECT_NE (value ("bypass"), bypassBefore) << "the first click was lost";

        const auto driveAtStart = value ("drive");
        leftDrag (driveCentre, driveCentre - juce::Point<int> (0, 40));
        EXPECT_NE (value ("drive"), driveAtStart) << "the first drag was lost";
        closeWindow();
    }
}

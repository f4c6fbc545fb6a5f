#pragma once

#include "editor/PluginEditor.h"
#include "engine/plugin/PluginProcessor.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <functional>

// A processor in a fresh HOME and, on request, its editor. Controls are driven the way the user
// or the host drives them, and parameters are read back through the parameter tree.
class EditorFixture : public ::testing::Test
{
protected:
    TempHome home;
    std::unique_ptr<QelAudioProcessor> processor = std::make_unique<QelAudioProcessor>();
    Params& params = *processor->params;
    std::unique_ptr<QelVeskAudioProcessorEditor> editor;
    juce::int64 mouseTime = juce::Time::currentTimeMillis(), mouseDownTime = 0;
    juce::ModifierKeys mouseButtons;
    juce::Component* mouseTarget = nullptr;
    juce::Point<int> mouseDownAt, lastMousePosition;

    ~EditorFixture() override { closeEditor(); }

    SubComponent& openEditor()
    {
        closeEditor();
        editor.reset (dynamic_cast<QelVeskAudioProcessorEditor*> (processor->createEditorIfNeeded()));
        EXPECT_NE (editor, nullptr);
        return *editor->subComponent;
    }

    void closeEditor()
    {
        editor.reset(); // the editor tells the processor it is gone
    }

    // The mouse as the user moves it, at editor coordinates (the panel's design frame at scale 1):
    // a press goes to the control that the framework finds at that point (hit tests, the order of
    // the children), which then receives the drags and the release, as the framework's mouse
    // source does. The native layer keeps the current modifier keys; so do these events.
    void mouseEvent (juce::Point<int> position, juce::ModifierKeys buttons)
    {
        editor->setVisible (true);
        const auto before = mouseButtons;
        mouseButtons = buttons;
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons().withFlags (buttons.getRawFlags());
        mouseTime += 100;

        const auto send = [&] (juce::ModifierKeys mods, auto handler)
        {
            if (mouseTarget == nullptr)
                return;
            const auto local = mouseTarget->getLocalPoint (editor.get(), position.toFloat());
            const auto downAt = mouseTarget->getLocalPoint (editor.get(), mouseDownAt.toFloat());
            const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), local, mods,
                                          juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, mouseTarget,
                                          mouseTarget, juce::Time (mouseTime), downAt, juce::Time (mouseDownTime), 1,
                                          position != mouseDownAt);
            (mouseTarget->*handler) (event);
        };

        const auto wasDown = before.isAnyMouseButtonDown(), isDown = buttons.isAnyMouseButtonDown();
        if (! wasDown && isDown)
        {
            mouseTarget = editor->getComponentAt (position);
            mouseDownAt = position;
            mouseDownTime = mouseTime;
            send (buttons, &juce::Component::mouseDown);
        }
        else if (wasDown && isDown && position != lastMousePosition)
        {
            send (buttons, &juce::Component::mouseDrag);
        }
        else if (wasDown && ! isDown)
        {
            send (before, &juce::Component::mouseUp); // the release reports the buttons it let go
            mouseTarget = nullptr;
        }
        lastMousePosition = position;
    }

    static constexpr auto leftButton = juce::ModifierKeys::leftButtonModifier;
    static constexpr auto rightButton = juce::ModifierKeys::rightButtonModifier;

    void press (juce::Point<int> position, int buttons = leftButton) { mouseEvent (position, buttons); }
    void moveTo (juce::Point<int> position) { mouseEvent (position, mouseButtons); }
    void release (juce::Point<int> position) { mouseEvent (position, {}); }

    void clickAt (juce::Point<int> position, int buttons = leftButton)
    {
        press (position, buttons);
        release (position);
    }

    // A press, a move in steps of a few pixels, and a release where the move ends.
    void dragFrom (juce::Point<int> start, juce::Point<int> end, int buttons = leftButton)
    {
        press (start, buttons);
        for (int step = 1; step <= 8; ++step)
            moveTo (start + (end - start) * step / 8);
        release (end);
    }

    // One notch of the mouse wheel (up for a positive count, as the X11 layer reports a notch)
    // over the control at that point, the given milliseconds after the mouse's last event. No
    // button is held: the framework's slider ignores the wheel while one is.
    void wheelNotch (juce::Point<int> position, int direction = 1, int millisecondsLater = 100)
    {
        editor->setVisible (true);
        mouseTime += millisecondsLater;
        auto* target = editor->getComponentAt (position);
        ASSERT_NE (target, nullptr);
        const auto local = target->getLocalPoint (editor.get(), position.toFloat());
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), local,
                                      juce::ModifierKeys::currentModifiers.withoutMouseButtons(),
                                      juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, target, target,
                                      juce::Time (mouseTime), local, juce::Time (mouseTime), 0, false);
        juce::MouseWheelDetails wheel;
        wheel.deltaX = 0.0f;
        wheel.deltaY = (float) direction * 50.0f / 256.0f;
        wheel.isReversed = false;
        wheel.isSmooth = false;
        wheel.isInertial = false;
        target->mouseWheelMove (event, wheel);
    }

    // The value that the parameter tree's state holds (it copies the parameters on a timer of its own).
    float recordedValue (const juce::String& id)
    {
        return (float) params.treeState->state.getChildWithProperty ("id", id).getProperty ("value");
    }

    bool recordedForUndo (std::initializer_list<const char*> ids)
    {
        for (const auto* id : ids)
            if (recordedValue (id) != params.getValue (id))
                return false;
        return true;
    }

    SubComponent& panel() { return *editor->subComponent; }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = params.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    // Normalised value, as the host sees it.
    float value (const juce::String& id) { return parameter (id).getValue(); }

    // Sets a normalised value as the host does.
    void setFromHost (const juce::String& id, float normalised) { parameter (id).setValueNotifyingHost (normalised); }

    float storedScale() { return processor->properties->getScale(); }

    // A click as the user makes it: the button flips its state and tells its listeners at once.
    static void click (juce::Button& button)
    {
        button.setToggleState (! button.getToggleState(), juce::sendNotificationSync);
    }

    // Pumps the message loop until the condition holds (or a generous limit passes).
    static bool waitForMessageThread (const std::function<bool()>& condition)
    {
        for (int i = 0; i < 300 && ! condition(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        return condition();
    }
};

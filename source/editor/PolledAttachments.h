#pragma once

#include "engine/plugin/ParameterUndoStep.h"
#include "ui/widgets/LeftButtonSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class ParameterEdit;

// Bindings of the panel's controls to their parameters that never listen to the parameters.
//
// A host may change parameters on its audio thread. The framework's attachments listen to the
// parameter and post a message from whichever thread changed it, which on the audio thread means
// a lock and a system call. These instead read the parameter's value (an atomic) when the panel's
// timer asks them to, on the message thread, and write it as the framework's attachments do: the
// same gestures, ranges, texts and double-click value. Each gesture is one step of the undo
// history (none when the undo manager is null).
class PolledAttachment
{
public:
    PolledAttachment (juce::RangedAudioParameter& parameter, juce::UndoManager* undoManager);
    // A binding that goes while its control is held (the editor closed during a drag) ends the
    // gesture it began: the host would otherwise wait for its end for good.
    virtual ~PolledAttachment();

    // Shows the parameter's present value if it changed since it was last shown. Message thread.
    void update();

    // Shows the parameter's present value whether or not it changed.
    void refresh();

    juce::RangedAudioParameter& getParameter() const noexcept { return parameter; }

    // True between the begin and the end of a gesture on the control (a drag).
    bool isInGesture() const noexcept { return inGesture; }

protected:
    // Shows a normalised value on the control.
    virtual void show (float normalisedValue) = 0;

    void beginGesture();
    // Ends the gesture; its changes make a step of their own, or join the step that this
    // binding's gesture before added if that is still the newest of the history.
    void endGesture (bool joinLastStep = false);
    // Sets the parameter (normalised) if the value differs from its present one.
    void setValueAsPartOfGesture (float normalisedValue);
    void setValueAsCompleteGesture (float normalisedValue);
    // Sets the parameter (normalised) as part of an action of the owner's, if the value differs.
    void setValueAsPartOf (ParameterEdit& edit, float normalisedValue);

    juce::RangedAudioParameter& parameter;

private:
    juce::UndoManager* undoManager;
    ParameterUndoStep step;
    bool inGesture = false;
    float lastShown = 0.0f;
    bool shownOnce = false;

    JUCE_DECLARE_NON_COPYABLE (PolledAttachment)
};

// The notches of one turn of the wheel (no other action of the user between, no wheel event more
// than wheelTurnPauseMs after the one before) make one undo step; the host hears each notch as a
// gesture of its own.
class PolledSliderAttachment final : public PolledAttachment, private juce::Slider::Listener
{
public:
    static constexpr int wheelTurnPauseMs = 500;

    PolledSliderAttachment (juce::RangedAudioParameter& parameter, LeftButtonSlider& slider,
                            juce::UndoManager* undoManager);
    ~PolledSliderAttachment() override;

private:
    void show (float normalisedValue) override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override { beginGesture(); }
    void sliderDragEnded (juce::Slider*) override;

    LeftButtonSlider& slider;
    bool showing = false;
    // Whether the binding's last gesture was a notch of the wheel (a drag ends a turn).
    bool lastGestureWasNotch = false;
};

class PolledButtonAttachment final : public PolledAttachment, private juce::Button::Listener
{
public:
    // What a click of the user does with the parameter.
    enum class Clicks
    {
        write,       // the binding writes the button's state
        leaveToOwner // the owner writes it (TAP: in the same undo step as the delay times it sets)
    };

    PolledButtonAttachment (juce::RangedAudioParameter& parameter, juce::Button& button,
                            juce::UndoManager* undoManager, Clicks clicks = Clicks::write);
    ~PolledButtonAttachment() override;

    // True while the parameter is setting the button's state: a click its listeners hear then
    // comes from the parameter, not from the user.
    bool isUpdatingButton() const noexcept { return showing; }

    // Writes the button's state to the parameter as part of the owner's action (Clicks::leaveToOwner).
    void writeState (ParameterEdit& edit);

private:
    void show (float normalisedValue) override;
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
    Clicks clicks;
    bool showing = false;
};

// Item index i of n items stands for the normalised value i / (n - 1). A value between two items
// shows the item that the engine plays.
class PolledComboBoxAttachment final : public PolledAttachment, private juce::ComboBox::Listener
{
public:
    PolledComboBoxAttachment (juce::RangedAudioParameter& parameter, juce::ComboBox& comboBox,
                              juce::UndoManager* undoManager);
    ~PolledComboBoxAttachment() override;

private:
    void show (float normalisedValue) override;
    void comboBoxChanged (juce::ComboBox*) override;

    juce::ComboBox& comboBox;
    bool showing = false;
};

// Shows a parameter's display text through a function (the LCD label of the LFO rate).
class PolledTextAttachment final : public PolledAttachment
{
public:
    PolledTextAttachment (juce::RangedAudioParameter& parameter, std::function<void (const juce::String&)> showText);

private:
    void show (float normalisedValue) override;

    std::function<void (const juce::String&)> showText;
};

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Bindings of the panel's controls to their parameters that never listen to the parameters.
//
// A host may change parameters on its audio thread. The framework's attachments listen to the
// parameter and post a message from whichever thread changed it, which on the audio thread means
// a lock and a system call. These instead read the parameter's value (an atomic) when the panel's
// timer asks them to, on the message thread, and write it as the framework's attachments do: the
// same gestures, undo transactions, ranges, texts and double-click value.
class PolledAttachment
{
public:
    PolledAttachment (juce::RangedAudioParameter& parameter, juce::UndoManager* undoManager);
    virtual ~PolledAttachment() = default;

    // Shows the parameter's present value if it changed since it was last shown. Message thread.
    void update();

    // Shows the parameter's present value whether or not it changed.
    void refresh();

    juce::RangedAudioParameter& getParameter() const noexcept { return parameter; }

protected:
    // Shows a normalised value on the control.
    virtual void show (float normalisedValue) = 0;

    void beginGesture();
    void endGesture();
    // Sets the parameter (normalised) if the value differs from its present one.
    void setValueAsPartOfGesture (float normalisedValue);
    void setValueAsCompleteGesture (float normalisedValue);

    juce::RangedAudioParameter& parameter;

private:
    juce::UndoManager* undoManager;
    float lastShown = 0.0f;
    bool shownOnce = false;

    JUCE_DECLARE_NON_COPYABLE (PolledAttachment)
};

class PolledSliderAttachment final : public PolledAttachment, private juce::Slider::Listener
{
public:
    PolledSliderAttachment (juce::RangedAudioParameter& parameter, juce::Slider& slider, juce::UndoManager* undoManager);
    ~PolledSliderAttachment() override;

private:
    void show (float normalisedValue) override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override { beginGesture(); }
    void sliderDragEnded (juce::Slider*) override { endGesture(); }

    juce::Slider& slider;
    bool showing = false;
};

class PolledButtonAttachment final : public PolledAttachment, private juce::Button::Listener
{
public:
    PolledButtonAttachment (juce::RangedAudioParameter& parameter, juce::Button& button, juce::UndoManager* undoManager);
    ~PolledButtonAttachment() override;

    // True while the parameter is setting the button's state: a click its listeners hear then
    // comes from the parameter, not from the user.
    bool isUpdatingButton() const noexcept { return showing; }

private:
    void show (float normalisedValue) override;
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
    bool showing = false;
};

// Item index i of n items stands for the normalised value i / (n - 1).
class PolledComboBoxAttachment final : public PolledAttachment, private juce::ComboBox::Listener
{
public:
    PolledComboBoxAttachment (juce::RangedAudioParameter& parameter, juce::ComboBox& comboBox, juce::UndoManager* undoManager);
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

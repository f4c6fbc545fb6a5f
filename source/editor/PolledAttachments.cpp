/*
 * Keeps a control in step with a parameter by polling: update reads the normalised value and calls
 * the subclass's show only when it differs from the last shown, while control listeners write user
 * changes back inside host gestures. A gesture opens once, touches the undo step, and on its end
 * is committed to the undo manager if there is one. The showing flag keeps a control's synchronous
 * notification from writing a shown value back.
 */
#include "editor/PolledAttachments.h"

#include "editor/ParameterEdit.h"
#include "engine/plugin/SwitchRules.h"

PolledAttachment::PolledAttachment (juce::RangedAudioParameter& parameterToUse, juce::UndoManager* undoManagerToUse)
    : parameter (parameterToUse)
    , undoManager (undoManagerToUse)
{
}

PolledAttachment::~PolledAttachment() { endGesture(); }

void PolledAttachment::update()
{
    const auto value = parameter.getValue();
    // Compares exact floats; shownOnce makes the first call show whatever the value is, even one
    // equal to the initial lastShown.
    if (shownOnce && value == lastShown)
        return;

    shownOnce = true;
    lastShown = value;
    show (value);
}

// Clearing shownOnce makes the next update show the value even when unchanged, redrawing a control
// a user action may have moved away from it.
void PolledAttachment::refresh()
{
    shownOnce = false;
    update();
}

void PolledAttachment::beginGesture()
{
    // A second begin while open is ignored, so the host gets one begin per gesture and the step is
    // touched once.
    if (inGesture)
        return;

    inGesture = true;
    step.touch (parameter);
    parameter.beginChangeGesture();
}

void PolledAttachment::endGesture (bool joinLastStep)
{
    if (! inGesture)
        return;

    inGesture = false;
    parameter.endChangeGesture();
    if (undoManager == nullptr)
        return;

    // joinLastStep chooses commitJoiningLast over commit; the slider passes true for wheel notches
    // of one turn.
    if (joinLastStep)
        step.commitJoiningLast (*undoManager);
    else
        step.commit (*undoManager);
}

void PolledAttachment::setValueAsPartOfGesture (float normalisedValue)
{
    // An unchanged value sends nothing to the host.
    if (parameter.getValue() == normalisedValue)
        return;

    parameter.setValueNotifyingHost (normalisedValue);
    // Stores what the parameter holds after the write, so the next poll finds nothing new and does
    // not call show.
    lastShown = parameter.getValue();
    shownOnce = true;
}

void PolledAttachment::setValueAsCompleteGesture (float normalisedValue)
{
    if (parameter.getValue() == normalisedValue)
        return;

    beginGesture();
    setValueAsPartOfGesture (normalisedValue);
    endGesture();
}

void PolledAttachment::setValueAsPartOf (ParameterEdit& edit, float normalisedValue)
{
    if (parameter.getValue() == normalisedValue)
        return;

    // The edit opens the gesture and owns the undo step; this attachment's own step is untouched.
    edit.set (parameter, normalisedValue);
    lastShown = parameter.getValue();
    shownOnce = true;
}

//==============================================================================
PolledSliderAttachment::PolledSliderAttachment (juce::RangedAudioParameter& p, LeftButtonSlider& sliderToUse,
                                                juce::UndoManager* undoManagerToUse)
    : PolledAttachment (p, undoManagerToUse)
    , slider (sliderToUse)
{
    // Typed text is parsed by the parameter into its plain value; shown text is the parameter's
    // text for the value's normalised form.
    slider.valueFromTextFunction = [&p] (const juce::String& text)
    { return (double) p.convertFrom0to1 (p.getValueForText (text)); };
    slider.textFromValueFunction = [&p] (double value) { return p.getText (p.convertTo0to1 ((float) value), 0); };
    slider.setDoubleClickReturnValue (true, p.convertFrom0to1 (p.getDefaultValue()));

    // The slider moves in the parameter's own range, with its steps and skew.
    auto range = p.getNormalisableRange();
    // Each lambda owns a copy of the parameter's float range and takes the bounds the slider
    // passes before converting, keeping the parameter's own mapping and snapping.
    auto from0To1 = [range] (double start, double end, double normalised) mutable
    {
        range.start = (float) start;
        range.end = (float) end;
        return (double) range.convertFrom0to1 ((float) normalised);
    };
    auto to0To1 = [range] (double start, double end, double value) mutable
    {
        range.start = (float) start;
        range.end = (float) end;
        return (double) range.convertTo0to1 ((float) value);
    };
    auto snap = [range] (double start, double end, double value) mutable
    {
        range.start = (float) start;
        range.end = (float) end;
        return (double) range.snapToLegalValue ((float) value);
    };
    juce::NormalisableRange<double> sliderRange ((double) range.start, (double) range.end, std::move (from0To1),
                                                 std::move (to0To1), std::move (snap));
    // The constructor takes only bounds and the three functions, so interval, skew and
    // symmetricSkew are copied after it.
    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange (sliderRange);

    update();
    slider.addListener (this);
}

PolledSliderAttachment::~PolledSliderAttachment() { slider.removeListener (this); }

void PolledSliderAttachment::show (float normalisedValue)
{
    // setValue notifies synchronously, so sliderValueChanged runs inside this call and returns on
    // the flag.
    const juce::ScopedValueSetter<bool> guard (showing, true);
    slider.setValue (parameter.convertFrom0to1 (normalisedValue), juce::sendNotificationSync);
}

// Hosts open their menus with the right button: what the slider does while it is held does not
// reach the parameter.
void PolledSliderAttachment::sliderValueChanged (juce::Slider*)
{
    if (showing || juce::ModifierKeys::currentModifiers.isRightButtonDown())
        return;

    // The framework's slider announces drags, the wheel, a double-click and typed text as
    // gestures, but not its arrow keys: those are an action of their own.
    const auto value = parameter.convertTo0to1 ((float) slider.getValue());
    // A gesture already open, from a drag or the wheel, takes the change; otherwise it becomes a
    // whole gesture with its own step.
    if (isInGesture())
        setValueAsPartOfGesture (value);
    else
        setValueAsCompleteGesture (value);
}

// A drag may have moved the slider while the right button was held: it ends showing the value
// that plays.
void PolledSliderAttachment::sliderDragEnded (juce::Slider*)
{
    const auto notch = slider.wheelNotchUnderWay();
    // Joins only when this and the previous gesture were both wheel notches and this notch came no
    // earlier than, and within wheelTurnPauseMs of, the previous one.
    const auto sameTurn = notch.has_value() && lastGestureWasNotch && notch->time >= notch->previous
                          && (notch->time - notch->previous).inMilliseconds() <= wheelTurnPauseMs;
    lastGestureWasNotch = notch.has_value();

    endGesture (sameTurn);
    refresh();
}

//==============================================================================
PolledButtonAttachment::PolledButtonAttachment (juce::RangedAudioParameter& p, juce::Button& buttonToUse,
                                                juce::UndoManager* undoManagerToUse, Clicks clicksToUse)
    : PolledAttachment (p, undoManagerToUse)
    , button (buttonToUse)
    , clicks (clicksToUse)
{
    update();
    button.addListener (this);
}

PolledButtonAttachment::~PolledButtonAttachment() { button.removeListener (this); }

void PolledButtonAttachment::show (float normalisedValue)
{
    const juce::ScopedValueSetter<bool> guard (showing, true);
    // SwitchRules decides from the parameter id and plain value whether the button shows on.
    const auto on = SwitchRules::isSwitchOn (parameter.getParameterID(), parameter.convertFrom0to1 (normalisedValue));
    button.setToggleState (on, juce::sendNotificationSync);
}

void PolledButtonAttachment::buttonClicked (juce::Button*)
{
    // With leaveToOwner the owner writes the toggle through writeState inside its own edit.
    if (showing || clicks == Clicks::leaveToOwner)
        return;

    setValueAsCompleteGesture (parameter.convertTo0to1 (button.getToggleState() ? 1.0f : 0.0f));
}

void PolledButtonAttachment::writeState (ParameterEdit& edit)
{
    setValueAsPartOf (edit, parameter.convertTo0to1 (button.getToggleState() ? 1.0f : 0.0f));
}

//==============================================================================
PolledComboBoxAttachment::PolledComboBoxAttachment (juce::RangedAudioParameter& p, juce::ComboBox& comboBoxToUse,
                                                    juce::UndoManager* undoManagerToUse)
    : PolledAttachment (p, undoManagerToUse)
    , comboBox (comboBoxToUse)
{
    update();
    comboBox.addListener (this);
}

PolledComboBoxAttachment::~PolledComboBoxAttachment() { comboBox.removeListener (this); }

void PolledComboBoxAttachment::show (float normalisedValue)
{
    const juce::ScopedValueSetter<bool> guard (showing, true);
    // An index outside the items (a value that the engine plays as none of them) shows no item.
    const auto choice = SwitchRules::choiceIndex (parameter.getParameterID(), parameter.convertFrom0to1 (normalisedValue));
    // Without a choice from SwitchRules the value is spread over the items: with 3 items, 0.5 maps
    // to round(0.5 × 2) = 1.
    const auto index = choice.value_or (juce::roundToInt (normalisedValue * (float) (comboBox.getNumItems() - 1)));
    comboBox.setSelectedItemIndex (index, juce::sendNotificationSync);
}

void PolledComboBoxAttachment::comboBoxChanged (juce::ComboBox*)
{
    if (showing)
        return;

    const auto numItems = comboBox.getNumItems();
    const auto selected = (float) comboBox.getSelectedItemIndex();
    // The inverse spread: item 2 of 5 gives 2 / 4 = 0.5; with one item the value is 0.
    setValueAsCompleteGesture (numItems > 1 ? selected / (float) (numItems - 1) : 0.0f);
}

//==============================================================================
PolledTextAttachment::PolledTextAttachment (juce::RangedAudioParameter& p, std::function<void (const juce::String&)> showTextToUse)
    : PolledAttachment (p, nullptr)
    , showText (std::move (showTextToUse))
{
    update();
}

// The text is the parameter's own, allowed up to 1024 characters; nothing listens here, so nothing
// flows back.
void PolledTextAttachment::show (float normalisedValue) { showText (parameter.getText (normalisedValue, 1024)); }

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <utility>

// A slider that only the left button moves. The panel's bindings do not pass on what a slider
// does while the right button is held (hosts open their menus with it), so a press that involves
// the right button must not move the knob or fader either: it would show a value that does not
// play. The knobs and faders derive from this instead of from the framework's slider.
//
// The framework's slider turns one step per wheel event and announces each as a gesture of its
// own; this tells its listeners which gestures are notches of the wheel, and when they came.
class LeftButtonSlider : public juce::Slider
{
public:
    using juce::Slider::Slider;

    void mouseDown (const juce::MouseEvent& e) override
    {
        ignoringPress = e.mods.isRightButtonDown();
        if (! ignoringPress)
            juce::Slider::mouseDown (e);
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (! ignoringPress)
            juce::Slider::mouseDrag (e);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        if (! std::exchange (ignoringPress, false))
            juce::Slider::mouseUp (e);
    }

    void mouseDoubleClick (const juce::MouseEvent& e) override
    {
        if (! e.mods.isRightButtonDown())
            juce::Slider::mouseDoubleClick (e);
    }

    struct WheelNotch
    {
        juce::Time time, previous; // of this wheel event and of the one before it
    };

    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override
    {
        // Every event counts, also one that moves nothing (at an end of the range).
        const juce::ScopedValueSetter<std::optional<WheelNotch>> notch (wheelNotch,
                                                                        WheelNotch { e.eventTime, lastWheelEvent });
        lastWheelEvent = e.eventTime;
        juce::Slider::mouseWheelMove (e, wheel);
    }

    // The wheel event that the slider is handling, while it does; nothing otherwise.
    std::optional<WheelNotch> wheelNotchUnderWay() const noexcept { return wheelNotch; }

private:
    // Message thread only: whether the press under way began with the right button.
    bool ignoringPress = false;
    std::optional<WheelNotch> wheelNotch;
    juce::Time lastWheelEvent;
};

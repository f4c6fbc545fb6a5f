#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Press handling shared by the buttons. A momentary button is on exactly while the mouse button is
// held: the press and the release each reach its listeners as a click and as a state change, and
// the framework's own click handling does not run. Handlers that must act once per click act only
// while the toggle state is on.
namespace MomentaryPress
{
    // Returns true when the button is momentary and the press was handled here; otherwise the
    // caller passes the event on to the framework.
    inline bool handle (juce::Button& button, bool momentary, bool& pressed, bool isDown)
    {
        pressed = isDown;
        if (!momentary)
            return false;

        button.setToggleState (isDown, juce::sendNotification);
        button.repaint();
        return true;
    }
} // namespace MomentaryPress

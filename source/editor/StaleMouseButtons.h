#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The framework keeps which mouse buttons are held in one state that every window of the process
// shares, and hears of a release only through the window that had the press. Hosts close a
// plug-in's window while a button is held on it; the release then goes to the host and the state
// keeps the button held. A window opened afterwards would take its next press for more of that
// drag: a left click is lost, and with the right button "held" no left click or drag works at all
// until a right click. The X server knows which buttons are really down.
namespace StaleMouseButtons
{
    // Lets go of the buttons the framework believes held when none is down on the X server and
    // the component that took their press is gone. Message thread; the peer is the opening
    // window's.
    void release (juce::ComponentPeer& peer);
} // namespace StaleMouseButtons

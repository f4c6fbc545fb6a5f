#pragma once

#include <X11/Xlib.h>

// The browser tests put real windows on the display (the browser acts only while it is showing).
// A bare X server without a window manager has not yet created the window-manager atoms that the
// framework looks up without creating (WM_PROTOCOLS and friends), and setting a property with a
// missing atom is a fatal X error. Creating them first, on a connection kept open for the run,
// gives the framework the display a desktop would.
inline void createWindowManagerAtoms()
{
    static Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;

    const char* names[] { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
                          "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE_NORMAL",
                          "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_STATE_SKIP_TASKBAR",
                          "_NET_WM_STATE_ABOVE", "_NET_WM_PID", "_NET_WM_NAME", "_NET_WM_ICON" };
    for (const auto* name : names)
        XInternAtom (display, name, False);
    XFlush (display);
}


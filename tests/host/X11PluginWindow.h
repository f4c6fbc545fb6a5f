#pragma once

// Clicks that the X server hands to one window of the plug-in, as it does a user's button press
// and release there. They are sent to that window itself rather than made with the display's
// pointer: the tests run side by side on one display, and another test's window may lie over
// this one at any moment. Plain Xlib, kept out of this header so that its macros stay out of the
// tests.

// True once the first window the plug-in placed inside the host's window `parent` is shown.
bool pluginWindowIsViewable (unsigned long parent);

// A left click at (x, y) of the first window the plug-in placed inside `parent`. False without
// that window.
bool clickInPluginWindow (unsigned long parent, int x, int y);

#pragma once

// The pointer of the X display, moved and clicked through the X server's test extension as a
// user's mouse would be: the server hands the events to the window under the pointer. Plain Xlib,
// kept out of this header so that its macros stay out of the tests.

// True once the first window the plug-in placed inside the host's window `parent` is shown.
bool pluginWindowIsViewable (unsigned long parent);

// A left click at (x, y) of the first window the plug-in placed inside `parent`. False without
// that window or without the test extension.
bool clickInPluginWindow (unsigned long parent, int x, int y);

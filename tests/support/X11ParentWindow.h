#pragma once

// A host's top-level X11 window for the editor tests: the window a host hands a plug-in to embed
// its editor into. Plain Xlib, kept out of this header so that its macros stay out of the tests.
// Without a display (no DISPLAY, no xvfb-run) isOpen() answers false and the tests skip.
// Hosts install an X error handler that reports and carries on; without one, Xlib ends the
// process on the first error a plug-in's X11 code provokes (JUCE asks for properties of atoms that
// only a window manager creates, which a bare X server such as Xvfb lacks). Counts the errors.
void installHostXErrorHandler();
int numXErrors();

class X11ParentWindow
{
public:
    X11ParentWindow (int width, int height);
    ~X11ParentWindow();

    X11ParentWindow (const X11ParentWindow&) = delete;
    X11ParentWindow& operator= (const X11ParentWindow&) = delete;

    bool isOpen() const { return window != 0; }
    unsigned long id() const { return window; }

    void resize (int width, int height);

    // Handles the window's pending events and waits for the X server, as a host's loop would.
    void sync();

    // Number of child windows the plug-in placed in this window.
    int numChildren();

private:
    void* display = nullptr;
    unsigned long window = 0;
};

#include "support/X11ParentWindow.h"

#include <X11/Xlib.h>

#include <atomic>

namespace
{
    std::atomic<int> xErrors { 0 };

    int countError (Display*, XErrorEvent*)
    {
        ++xErrors;
        return 0;
    }
}

void installHostXErrorHandler() { XSetErrorHandler (countError); }

int numXErrors() { return xErrors.load(); }

X11ParentWindow::X11ParentWindow (int width, int height)
{
    installHostXErrorHandler();
    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return;

    display = d;
    window = XCreateSimpleWindow (d, DefaultRootWindow (d), 0, 0, (unsigned) width, (unsigned) height, 0, 0, 0);
    XMapWindow (d, window);
    XSync (d, False);
}

X11ParentWindow::~X11ParentWindow()
{
    auto* d = static_cast<Display*> (display);
    if (d == nullptr)
        return;

    if (window != 0)
        XDestroyWindow (d, window);
    XCloseDisplay (d);
}

void X11ParentWindow::resize (int width, int height)
{
    if (auto* d = static_cast<Display*> (display))
    {
        XResizeWindow (d, window, (unsigned) width, (unsigned) height);
        XSync (d, False);
    }
}

void X11ParentWindow::sync()
{
    auto* d = static_cast<Display*> (display);
    if (d == nullptr)
        return;

    XSync (d, False);
    while (XPending (d) > 0)
    {
        XEvent event;
        XNextEvent (d, &event);
    }
}

int X11ParentWindow::numChildren()
{
    auto* d = static_cast<Display*> (display);
    if (d == nullptr)
        return 0;

    XSync (d, False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (d, window, &root, &parent, &children, &count) == 0)
        return 0;
    if (children != nullptr)
        XFree (children);
    return (int) count;
}

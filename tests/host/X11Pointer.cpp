/*
 * Finds the plug-in's first child window inside the host's window and clicks it with the real
 * pointer through the XTest extension. The X server then delivers the press to whatever window
 * lies topmost at that point. Each call opens and closes its own display connection.
 */
#include "X11Pointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace
{
    Window firstChild (Display* display, Window parent)
    {
        Window root = 0, parentOfParent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, parent, &root, &parentOfParent, &children, &count) == 0)
            return 0;
        const auto child = count > 0 ? children[0] : 0;
        if (children != nullptr)
            XFree (children);
        return child;
    }
}

bool pluginWindowIsViewable (unsigned long parent)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    XWindowAttributes attributes {};
    const auto child = firstChild (display, parent);
    const auto viewable = child != 0 && XGetWindowAttributes (display, child, &attributes) != 0
                          && attributes.map_state == IsViewable;
    XCloseDisplay (display);
    return viewable;
}

bool clickInPluginWindow (unsigned long parent, int x, int y)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    int rootX = 0, rootY = 0;
    Window unused = 0;
    const auto child = firstChild (display, parent);
    // Without the XTest extension, or when the point cannot be translated to the root window, no
    // event is faked and the result is false.
    const auto clicked = child != 0 && XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor)
                         && XTranslateCoordinates (display, child, DefaultRootWindow (display), x, y, &rootX, &rootY, &unused);
    if (clicked)
    {
        // The pointer moves first so that the press and release land at the translated point.
        XTestFakeMotionEvent (display, DefaultScreen (display), rootX, rootY, CurrentTime);
        XTestFakeButtonEvent (display, Button1, True, CurrentTime);
        XTestFakeButtonEvent (display, Button1, False, CurrentTime);
        // Makes the server process the faked events before the display closes.
        XSync (display, False);
    }
    XCloseDisplay (display);
    return clicked;
}

/*
 * Finds the window the plug-in placed inside the host's window and checks whether it is shown or
 * clicks it. Each call opens its own display connection and closes it before returning, so nothing
 * is kept between calls. The click is two synthetic button events sent straight to that window, so
 * the pointer never moves.
 */
#include "X11PluginWindow.h"

#include <X11/Xlib.h>

namespace
{
    Window firstChild (Display* display, Window parent)
    {
        Window root = 0, parentOfParent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, parent, &root, &parentOfParent, &children, &count) == 0)
            return 0;
        // Only the first child XQueryTree lists is taken. A parent without children gives 0, which
        // callers read as "no window".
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
    // Viewable needs the window and all its ancestors mapped; a window whose attributes cannot be
    // read counts as not shown.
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

    int rootX = 0, rootY = 0;
    Window unused = 0;
    const auto child = firstChild (display, parent);
    const auto root = DefaultRootWindow (display);
    // The root coordinates go into the event's x_root/y_root fields. If the translation fails,
    // nothing is sent.
    const auto clicked = child != 0 && XTranslateCoordinates (display, child, root, x, y, &rootX, &rootY, &unused);

    const auto send = [&] (int type, unsigned int state, long mask)
    {
        XEvent event {};
        event.xbutton.type = type;
        event.xbutton.display = display;
        event.xbutton.window = child;
        event.xbutton.root = root;
        event.xbutton.time = CurrentTime;
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.x_root = rootX;
        event.xbutton.y_root = rootY;
        event.xbutton.state = state;
        event.xbutton.button = Button1;
        event.xbutton.same_screen = True;
        // With propagate set to True, the event climbs to an ancestor that selected the mask if
        // the child did not.
        return XSendEvent (display, child, True, mask, &event) != 0;
    };

    // The release carries Button1Mask in its state, since the button is held while it is released.
    // It is only sent after the press succeeded.
    const auto sent = clicked && send (ButtonPress, 0, ButtonPressMask) && send (ButtonRelease, Button1Mask, ButtonReleaseMask);
    // Waits until the server has handled both events before the connection closes.
    XSync (display, False);
    XCloseDisplay (display);
    return sent;
}

// Plays a host that closes the plug-in with its editor still open, as some hosts do when a
// project is closed: it opens the editor in a window of its own once or twice (the second time
// without closing the first), calls effEditIdle a given number of times after each opening and
// then sends effClose without effEditClose. Arguments: the number of openings and of idle calls.
// Exits with 0 when it got through; a plug-in that paints its window while that window is being
// destroyed kills it with a signal instead. Exits with 77 when there is no X display.

#include "Vst2Host.h"
#include "support/X11ParentWindow.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s <openings> <idle calls after each>\n", argv[0]);
        return 2;
    }

    const int openings = std::atoi (argv[1]);
    const int idleCalls = std::atoi (argv[2]);

    X11ParentWindow parent (912, 560);
    if (! parent.isOpen())
        return 77;

    Vst2Host::Instance instance;
    if (! instance.isLoaded())
        return 3;

    for (int opening = 0; opening < openings; ++opening)
    {
        if (instance.dispatch (effEditOpen, 0, 0, reinterpret_cast<void*> (parent.id())) == 0)
            return 4;

        for (int i = 0; i < idleCalls; ++i)
        {
            instance.dispatch (effEditIdle);
            parent.sync();
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    return 0; // the instance suspends and gets effClose, and nothing else, on its way out
}

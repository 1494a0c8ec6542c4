// Under a window-manager-less X server (xvfb-run) JUCE's first window properties raise X errors
// that Xlib's default handler answers by exiting the process. The alert-window tests need a
// display, so this program ignores such errors instead. Without a display nothing here matters.

#include <X11/Xlib.h>

namespace
{
    int ignoreXError (Display*, XErrorEvent*)
    {
        return 0;
    }

    const bool installed = [] { XSetErrorHandler (ignoreXError); return true; }();
}

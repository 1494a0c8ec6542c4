/*
 * Installs an Xlib error handler that counts errors and returns instead of ending the process.
 */
#include "X11ErrorTolerance.h"

#include <X11/Xlib.h>

#include <atomic>

namespace X11ErrorTolerance
{
    namespace
    {
        std::atomic<int> numIgnoredErrors { 0 };

        int ignoreError (Display*, XErrorEvent*)
        {
            ++numIgnoredErrors;
            return 0;
        }
    }

    void install()
    {
        // Xlib needs this before its other calls.
        XInitThreads();
        XSetErrorHandler (ignoreError);
    }

    int getNumIgnoredErrors()
    {
        return numIgnoredErrors.load();
    }
}

#pragma once

/** Keeps the host alive through the X errors of a server without a window manager.

    Xlib's default error handler exits the process on the first error, and Xvfb with no window
    manager answers some of JUCE's window-manager requests with errors (BadAtom, BadWindow).
    JUCE replaces the handler while its own display is open, but puts back whatever it found when
    a JUCE copy (the host's or a plug-in's) closes its display, so the handler installed first
    must be tolerant too.

    Call install() at the top of main, before JUCE or any plug-in touches Xlib. Main thread.
*/
namespace X11ErrorTolerance
{
    void install();

    /** X errors seen and ignored so far. */
    int getNumIgnoredErrors();
}

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps a hosted editor's own X connection awake while the window stays open.

    The plug-in's window code runs on the host's run loop, which calls it only when the plug-in's X
    connection has bytes to read. Events that the plug-in's own round trips have already taken off
    that connection (a click, a paint's completion) then wait in its queue until the next input,
    which a person at the mouse gives all the time and a test driving the window may not. A client
    message to each window under the editor's, sent with no event mask so that it reaches the
    client that made the window, is such input; JUCE ignores its unknown type. Message thread.
*/
class EmbeddedViewWaker
{
public:
    EmbeddedViewWaker();
    ~EmbeddedViewWaker();

    /** Sends the wake-up to every window below the editor's own. */
    void wake (juce::Component& editor);

private:
    void* display = nullptr;   // our own connection: JUCE keeps its display to itself
    unsigned long wakeAtom = 0;

    JUCE_DECLARE_NON_COPYABLE (EmbeddedViewWaker)
};

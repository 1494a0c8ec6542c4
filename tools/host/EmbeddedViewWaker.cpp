/*
 * Sends a client message to each window nested below an editor's window, over an X connection that
 * is opened once and kept for the object's lifetime. wake collects the windows afresh on each
 * call, so windows that come and go are followed.
 */
#include "EmbeddedViewWaker.h"

#include <X11/Xlib.h>

#include <vector>

namespace
{
    // Adds the descendants of window depth first, each parent before its children; window itself
    // is left out.
    void collectChildren (Display* display, Window window, std::vector<Window>& found)
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int numChildren = 0;
        if (XQueryTree (display, window, &root, &parent, &children, &numChildren) == 0)
            return;

        for (unsigned int i = 0; i < numChildren; ++i)
        {
            found.push_back (children[i]);
            collectChildren (display, children[i], found);
        }

        // Xlib allocates the list, and it is still needed by the recursion above.
        if (children != nullptr)
            XFree (children);
    }
}

EmbeddedViewWaker::EmbeddedViewWaker()
{
    // If no display opens, display stays nullptr and wake does nothing.
    if (auto* opened = XOpenDisplay (nullptr))
    {
        display = opened;
        wakeAtom = XInternAtom (opened, "MELVANTA_HOST_WAKE", False);
    }
}

EmbeddedViewWaker::~EmbeddedViewWaker()
{
    if (display != nullptr)
        XCloseDisplay (static_cast<Display*> (display));
}

void EmbeddedViewWaker::wake (juce::Component& editor)
{
    auto* peer = editor.getPeer();
    if (display == nullptr || peer == nullptr)
        return;

    auto* x = static_cast<Display*> (display);
    std::vector<Window> windows;
    collectChildren (x, (Window) (juce::pointer_sized_uint) peer->getNativeHandle(), windows);

    for (const auto window : windows)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = wakeAtom;
        event.xclient.format = 32;
        XSendEvent (x, window, False, NoEventMask, &event);
    }

    // A window gone since the query only gives an error, which the host's handler ignores.
    XSync (x, False);
}

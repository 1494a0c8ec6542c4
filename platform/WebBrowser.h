#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The user's default web browser.

    Opens an address with juce::URL::launchInDefaultBrowser (xdg-open here). Tests install an
    opener that records the address instead, so nothing is ever opened from a test.

    Message thread (the opener may be replaced from any thread).
*/
namespace platform
{
    /** Opens the address; false when no browser could be asked. */
    bool openInBrowser (const juce::String& address);

    using BrowserOpener = std::function<bool (const juce::String&)>;

    /** Replaces the opener for this process; an empty function restores the browser. */
    void setBrowserOpenerForTesting (BrowserOpener opener);
}

/*
 * Opens an address in the default browser, or passes it to the opener a test has installed.
 */
#include "platform/WebBrowser.h"

#include <mutex>

namespace platform
{
    namespace
    {
        std::mutex openerMutex;
        BrowserOpener testOpener;
    }

    bool openInBrowser (const juce::String& address)
    {
        BrowserOpener opener;
        {
            std::lock_guard<std::mutex> guard (openerMutex);
            // Copied so that it runs outside the lock; an opener may then call
            // setBrowserOpenerForTesting without a deadlock.
            opener = testOpener;
        }
        if (opener)
            return opener (address);
        return juce::URL (address).launchInDefaultBrowser();
    }

    void setBrowserOpenerForTesting (BrowserOpener opener)
    {
        std::lock_guard<std::mutex> guard (openerMutex);
        testOpener = std::move (opener);
    }
}

#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{
    // JUCE's own one-message step on Linux (what its dispatch loops call). The test programs'
    // JUCE is built without modal loops, so runDispatchLoopUntil is not there to call.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

/** Runs the message loop on the calling (message) thread until done() holds or timeoutMs passed;
    returns done(). */
inline bool runMessageLoopUntil (const std::function<bool()>& done, int timeoutMs = 10000)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done() && juce::Time::getMillisecondCounter() < deadline)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    return done();
}

/** Runs the message loop for a while, to let whatever was posted arrive. */
inline void runMessageLoopFor (int milliseconds)
{
    runMessageLoopUntil ([] { return false; }, milliseconds);
}

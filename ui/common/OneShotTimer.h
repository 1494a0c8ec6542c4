#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** A timer that calls onFire once, `ms` after start; start again to move it. Unlike
    juce::Timer::callAfterDelay it belongs to its owner, so nothing is left pending (or leaked)
    when the owner goes before it fires. Message thread. */
class OneShotTimer : private juce::Timer
{
public:
    std::function<void()> onFire;

    void start (int ms) { startTimer (ms); }
    void cancel() { stopTimer(); }

private:
    void timerCallback() override
    {
        stopTimer();
        if (onFire)
            onFire();
    }
};

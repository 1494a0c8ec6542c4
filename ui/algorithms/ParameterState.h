#pragma once

#include <juce_core/juce_core.h>

/** One parameter of one algorithm in the Pro tab: the value it was last given by a switch, and
    whether it is explored across the variations of a run. Message thread. */
struct ParameterState
{
    juce::var value;
    bool vary = false;
};

#pragma once

#include "core/PostProcessToggles.h"

#include <juce_core/juce_core.h>

#include <cstdint>

/** Everything one repair of a language model's note list needs: the six user switches and the
    values the steps work with. The defaults are those of a request made without an input;
    callers copy the stored switches in with makePostProcessOptions and, when there is an input,
    set its key, a minPitch of 36 and the loop length. A plain value; any thread. */
struct PostProcessOptions
{
    bool quantize = true;
    bool clampPitch = true;   // also folds again after the key snap
    bool enforceKey = true;
    bool limitPolyphony = true;
    bool clampDuration = true;
    bool trimToLength = true;

    std::int32_t gridTicks = 120;   // a sixteenth note at 480 ticks per quarter
    std::int32_t minPitch = 12;
    std::int32_t maxPitch = 84;
    juce::String key { "C Major" };   // root name, a space, a mode word; empty: no key snap
    std::int32_t maxNotesPerOnset = 6;
    std::int32_t minDurationTicks = 60;
    std::int32_t targetLengthTicks = 0;   // 0 or less: no trimming
};

/** The defaults with the six switches taken from the stored toggles. */
inline PostProcessOptions makePostProcessOptions (const PostProcessToggles& toggles)
{
    PostProcessOptions options;
    options.quantize = toggles.quantize;
    options.clampPitch = toggles.clampPitch;
    options.enforceKey = toggles.enforceKey;
    options.limitPolyphony = toggles.limitPolyphony;
    options.clampDuration = toggles.clampDuration;
    options.trimToLength = toggles.trimToLength;
    return options;
}

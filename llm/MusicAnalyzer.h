#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Key estimation for the language-model prompts, where only the pitches of an input count
    (each occurrence the same weight, whatever its length). */
namespace MusicAnalyzer
{
    /** The key of the pitches as root name + " " + "Major" or "Minor" (for example "A Minor"),
        from the shared key detector; "C Major" for no pitches. A weak estimate is still
        returned, with a DEBUG line giving its correlation and evidence.

        Any thread but the audio thread (allocates, may log). */
    juce::String estimateKey (const std::vector<int>& pitches);
}

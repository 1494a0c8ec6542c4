#pragma once

#include <juce_core/juce_core.h>

/** The AI tab's choices that shape one pair of prompts. The builders read genre (persona, style
    hint, reminder) and sourceType (whether the input's chords are looked for); promptMode and
    boldness travel along for the request. A plain value; any thread. */
struct AIPromptRequest
{
    juce::String genre { "Natural" };   // "House", "Techno", "Hip-Hop", "Pop", "R&B", "Trance" or "Natural"
    juce::String sourceType { "Auto" };
    juce::String targetType { "Auto" };
    juce::String promptMode { "Natural Language" };
    float boldness = 50.0f;   // 0 to 100
};

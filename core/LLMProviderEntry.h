#pragma once

#include <juce_core/juce_core.h>

/** One configured language-model service. Its key lives in the credential store, never in
    config.json; an entry with an empty id stands for "no entry". */
struct LLMProviderEntry
{
    juce::String id;   // 32 lower-case hex digits, or "melvanta-service" for the built-in service
    juce::String name;
    juce::String type;   // "gemini" or "openai-compatible"
    juce::String endpoint;
    juce::String model;
    juce::String apiKey;   // a secret: never logged, shown only masked
    bool enabled = false;
};

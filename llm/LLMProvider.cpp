/*
 * Chooses and builds the provider for a set of connection details, and holds two helpers the
 * providers share. The entry overload settles the built-in service itself and passes other entries
 * on to the overload that decides by type. The settings supply the addresses that do not come from
 * the caller.
 */
#include "llm/LLMProvider.h"

#include "core/PluginLogger.h"
#include "core/SettingsManager.h"
#include "llm/GeminiProvider.h"
#include "llm/OpenAIProvider.h"
#include "llm/ServiceAddress.h"

void LLMProvider::failAtOnce (Callback onError, juce::String text)
{
    // Both are this frame's own copies: the callback may delete the provider.
    if (onError)
        onError (text);
}

void LLMProvider::logInputNoteListSize (const juce::String& userPrompt)
{
    // Measures from the first "[" to the last "]", both included: in "a[1]b" they sit at 1 and 3,
    // giving 3 characters.
    const auto first = userPrompt.indexOfChar ('[');
    const auto last = userPrompt.lastIndexOfChar (']');
    if (first >= 0 && last > first)
        PluginLogger::getInstance().debug ("Input MIDI: " + juce::String (last - first + 1) + " chars sent to LLM");
}

//==============================================================================
std::unique_ptr<LLMProvider> createLLMProvider (const juce::String& type, const juce::String& endpoint,
                                                const juce::String& model, const juce::String& apiKey)
{
    auto& settings = SettingsManager::getInstance();

    if (type == "openai-compatible")
    {
        // Tells the provider whether a custom address is really the built-in service.
        const bool builtIn = isBuiltInServiceAddress (endpoint, settings.getBuiltInServiceEndpoint());
        PluginLogger::getInstance().debug ("OpenAI provider created with custom config");
        return std::make_unique<OpenAIProvider> (apiKey, model, endpoint, builtIn);
    }

    if (type == "gemini")
    {
        PluginLogger::getInstance().debug ("Gemini provider created with custom config");
        return std::make_unique<GeminiProvider> (apiKey, model, settings.getGeminiBaseUrl());
    }

    return nullptr;
}

std::unique_ptr<LLMProvider> createLLMProvider (const LLMProviderEntry& entry)
{
    // The id is tested before the type, so this entry's own type and endpoint have no effect.
    if (entry.id == SettingsManager::builtInProviderId)
    {
        PluginLogger::getInstance().debug ("OpenAI provider created with custom config");
        return std::make_unique<OpenAIProvider> (entry.apiKey, entry.model,
                                                 SettingsManager::getInstance().getBuiltInServiceEndpoint(), true);
    }

    return createLLMProvider (entry.type, entry.endpoint, entry.model, entry.apiKey);
}

#pragma once

#include "llm/LLMProvider.h"
#include "llm/LLMRequestRunner.h"

/** Google's Gemini content-generation service.

    Requests go to the base address + "/v1beta/models/" + model + ":generateContent?key=" + key:
    the key travels only as the query parameter the service documents, so no Authorization
    header is sent, and the address is never logged. A key is always required; it travels only
    over https, or over plain http to this computer or a private network.

    Message thread; each request runs on its own thread (LLMRequestRunner).
*/
class GeminiProvider : public LLMProvider
{
public:
    GeminiProvider (const juce::String& apiKey, const juce::String& model, const juce::String& baseUrl);

    void generate (const juce::String& userPrompt, const juce::String& systemPrompt, float temperature,
                   Callback onSuccess, Callback onError) override;
    void setApiKey (const juce::String& key) override;
    juce::String getName() const override { return "Gemini"; }

    /** The JSON text of one request. */
    static juce::String buildRequestBody (float temperature, const juce::String& systemPrompt, const juce::String& userPrompt);

    /** Where users create a new key; named in the quota error text. */
    static constexpr const char* keyConsoleUrl = "https://aistudio.google.com/app/apikey";

    /** What one reply body gives (nullopt: the service was not reached): the generated text, or
        the error text the user sees. The reader the request thread runs. Any thread. */
    static LLMRequestRunner::Outcome readReplyBody (const std::optional<juce::String>& body, const juce::String& key);

private:
    juce::String apiKey;
    juce::String model;
    juce::String baseUrl;
};

#pragma once

#include "llm/LLMProvider.h"
#include "llm/LLMRequestRunner.h"

/** A service that speaks the OpenAI chat-completions form: OpenAI itself, Groq, any endpoint the
    user enters, and the built-in service, which may be used without a key (then no
    Authorization header is sent) and reports its errors in its own words.

    The endpoint is the full address of the chat-completions resource and is posted to as it
    stands. A key travels only over https, or over plain http to this computer or a private
    network. Message thread; each request runs on its own thread (LLMRequestRunner).
*/
class OpenAIProvider : public LLMProvider
{
public:
    OpenAIProvider (const juce::String& apiKey, const juce::String& model, const juce::String& endpoint,
                    bool isBuiltInService = false);

    void generate (const juce::String& userPrompt, const juce::String& systemPrompt, float temperature,
                   Callback onSuccess, Callback onError) override;
    void setApiKey (const juce::String& key) override;
    juce::String getName() const override { return "OpenAI"; }

    bool isBuiltInService() const noexcept { return builtInService; }

    /** The JSON text of one request. */
    static juce::String buildRequestBody (const juce::String& model, float temperature,
                                          const juce::String& systemPrompt, const juce::String& userPrompt);

    /** What one reply body gives (nullopt: the service was not reached): the generated text, or
        the error text the user sees. The reader the request thread runs. Any thread. */
    /** What the built-in service answers while its address is still the reserved placeholder of
        a fresh settings file: where to set it, or to use a provider of one's own. */
    static const char* const unsetServiceAddressText;

    static LLMRequestRunner::Outcome readReplyBody (const std::optional<juce::String>& body, bool builtIn, const juce::String& key);

private:
    juce::String apiKey;
    juce::String model;
    juce::String endpoint;
    bool builtInService = false;
};

/*
 * Sends a prompt to the Gemini service and turns the JSON that comes back into generated text or
 * an error a user can read. generate checks the key and the address, builds the URL and body, and
 * hands them to LLMRequestRunner with a reader that owns a copy of the key. The reader runs on the
 * request's thread and uses nothing of the provider, so the provider may be deleted meanwhile.
 * Error replies go through describeError, which logs them with the key redacted and picks the
 * user's text.
 */
#include "llm/GeminiProvider.h"

#include "core/OutsideJson.h"
#include "core/PluginLogger.h"
#include "llm/LLMRequestRunner.h"
#include "llm/SecretRedaction.h"
#include "llm/ServiceAddress.h"

namespace
{
    void info (const juce::String& message) { PluginLogger::getInstance().info (message); }
    void debug (const juce::String& message) { PluginLogger::getInstance().debug (message); }

    const juce::String missingKeyText ("API key not set. Please set your Google AI Studio API key in the 'Set API Key' dialog.");

    // Picks a user text from the reply's error value. The textual status wins over the numeric
    // code: {"code":404,"status":"NOT_FOUND"} is judged as "NOT_FOUND". An error that is not an
    // object keeps the general message and an empty code.
    LLMRequestRunner::Outcome describeError (const juce::var& error, const juce::String& key)
    {
        juce::String message ("Gemini API Error");
        juce::String code;

        if (auto* errorObject = error.getDynamicObject())
        {
            if (errorObject->hasProperty ("message"))
                message = errorObject->getProperty ("message").toString();
            if (errorObject->hasProperty ("status"))
                code = errorObject->getProperty ("status").toString();
            else if (errorObject->hasProperty ("code"))
                code = errorObject->getProperty ("code").toString();
        }

        const auto errorJson = juce::JSON::toString (error);
        // The service may quote the key in its error, so the text is redacted before it reaches
        // the log.
        info (redactSecret ("Gemini raw error response: " + errorJson, key));

        juce::String text;
        // The first match wins, so the order decides: a message naming both "quota" and "rate"
        // gets the quota text. The comparisons are case-sensitive.
        if (code == "404" || code == "NOT_FOUND" || message.contains ("not found"))
            text = "Gemini model not available. Error: " + message;
        else if (message.contains ("API_KEY_INVALID") || message.contains ("API key") || code == "400")
            text = "Invalid Gemini API key. Please check your Google AI Studio API key.";
        else if (message.contains ("quota") || message.contains ("RESOURCE_EXHAUSTED") || code == "429")
            text = juce::String ("Gemini API quota exceeded.\n\nTry:\n1. Wait a few minutes and try again\n2. Create a new API key at ")
                   + GeminiProvider::keyConsoleUrl
                   + "\n3. Check if other apps are using your quota\n\nOriginal error: " + errorJson.substring (0, 200);
        else if (message.contains ("rate") || message.contains ("RATE_LIMIT"))
            text = "Gemini API rate limit exceeded. Please wait and try again.";
        else
            text = message;

        info (redactSecret ("Gemini API error (code: " + code + "): " + text, key));
        return { false, text };
    }

    // Worker thread: owns its arguments.
    LLMRequestRunner::Outcome readReply (const std::optional<juce::String>& body, const juce::String& key)
    {
        // No body at all means the request failed on the way, unlike a body that cannot be read.
        if (! body.has_value())
        {
            info ("Gemini connection failed - check internet connection");
            return { false, "Failed to connect to Google AI Studio API. Please check your internet connection." };
        }

        // `parsed` owns the whole tree; the raw pointers below stay valid only as long as it does.
        const auto parsed = OutsideJson::parse (*body);
        auto* reply = parsed.getDynamicObject();
        if (reply == nullptr)
            return { false, "Invalid response from Gemini API. Response: " + body->substring (0, 200) };

        // Tested before the candidates, so a reply that carries both counts as a failure.
        if (reply->hasProperty ("error"))
            return describeError (reply->getProperty ("error"), key);

        // Gives null for a value that is not an array, an empty array or a first element that is
        // not an object, so each step below needs just one test.
        auto firstObject = [] (const juce::var& list) -> juce::DynamicObject* {
            if (auto* array = list.getArray(); array != nullptr && ! array->isEmpty())
                return array->getReference (0).getDynamicObject();
            return nullptr;
        };

        // Walks candidates[0].content.parts[0].text; further candidates and parts are ignored.
        // {"candidates":[{"content":{"parts":[{"text":"hi"}]}}]} gives "hi". A step that is
        // missing falls through to the format error at the end.
        if (auto* candidate = firstObject (reply->getProperty ("candidates")); candidate != nullptr && candidate->hasProperty ("content"))
            if (auto* content = candidate->getProperty ("content").getDynamicObject(); content != nullptr && content->hasProperty ("parts"))
                if (auto* part = firstObject (content->getProperty ("parts")); part != nullptr && part->hasProperty ("text"))
                {
                    const auto text = part->getProperty ("text").toString();
                    info ("Gemini generation received");
                    // Logs the length, not the text itself.
                    debug ("Response content length: " + juce::String (text.length()) + " chars");
                    return { true, text };
                }

        return { false, "Failed to parse Gemini response. The API may have returned an unexpected format." };
    }
}

//==============================================================================
GeminiProvider::GeminiProvider (const juce::String& key, const juce::String& modelName, const juce::String& base)
    : apiKey (key), model (modelName), baseUrl (base)
{
}

// A request already started keeps the key it was given, in its URL and in its reader.
void GeminiProvider::setApiKey (const juce::String& key)
{
    apiKey = key;
}

// Both prompts travel as one text part, the system prompt first and a blank line between. Each raw
// object is handed to a juce::var, whose reference count then owns it.
juce::String GeminiProvider::buildRequestBody (float temperature, const juce::String& systemPrompt, const juce::String& userPrompt)
{
    auto* part = new juce::DynamicObject();
    part->setProperty ("text", systemPrompt + "\n\n" + userPrompt);

    auto* content = new juce::DynamicObject();
    content->setProperty ("parts", juce::Array<juce::var> { juce::var (part) });

    auto* generationConfig = new juce::DynamicObject();
    generationConfig->setProperty ("temperature", (double) temperature);
    // generate writes the same 8000 in its log line; change both together.
    generationConfig->setProperty ("maxOutputTokens", 8000);

    auto* request = new juce::DynamicObject();
    request->setProperty ("contents", juce::Array<juce::var> { juce::var (content) });
    request->setProperty ("generationConfig", juce::var (generationConfig));
    return juce::JSON::toString (juce::var (request));
}

void GeminiProvider::generate (const juce::String& userPrompt, const juce::String& systemPrompt, float temperature,
                               Callback onSuccess, Callback onError)
{
    if (apiKey.isEmpty())
        return failAtOnce (std::move (onError), missingKeyText);

    // Checked before the URL is built, since the key becomes part of it.
    if (! ServiceAddress::parse (baseUrl).mayCarryKey())
        return failAtOnce (std::move (onError), describeRefusedKeyAddress (baseUrl));

    LLMRequestRunner::Request request;
    // Trailing slashes are cut so that a base ending in "/" does not give "//v1beta".
    request.url = baseUrl.trimCharactersAtEnd ("/") + "/v1beta/models/" + model + ":generateContent?key=" + apiKey;
    request.body = buildRequestBody (temperature, systemPrompt, userPrompt);
    request.extraHeaders = "Content-Type: application/json";

    // Names the model and settings but not the URL, which ends in the key.
    info ("Sending request to Gemini - model: " + model + ", temperature: " + juce::String (temperature, 2) + ", maxTokens: 8000");
    logInputNoteListSize (userPrompt);

    LLMRequestRunner::getInstance()->start (
        std::move (request),
        [key = apiKey] (const std::optional<juce::String>& body) { return readReply (body, key); },
        std::move (onSuccess), std::move (onError));
}

// Gives the same result as the reader inside a request, without sending one.
LLMRequestRunner::Outcome GeminiProvider::readReplyBody (const std::optional<juce::String>& body, const juce::String& key)
{
    return readReply (body, key);
}

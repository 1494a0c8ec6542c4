/*
 * Sends a chat request as JSON and turns the reply into generated text or a readable error.
 * `generate` first turns away requests that cannot or must not be sent, then hands address, body
 * and headers to LLMRequestRunner. On the request's own thread `readReply` picks the outcome,
 * leaving replies with an "error" value to `describeError`, and the runner passes the text to one
 * of the two callbacks. The reading half works on copies of the key and the built-in flag, never
 * on the provider object.
 */
#include "llm/OpenAIProvider.h"

#include "core/OutsideJson.h"
#include "core/PluginLogger.h"
#include "llm/LLMRequestRunner.h"
#include "llm/SecretRedaction.h"
#include "llm/ServiceAddress.h"

namespace
{
    void info (const juce::String& message) { PluginLogger::getInstance().info (message); }
    void debug (const juce::String& message) { PluginLogger::getInstance().debug (message); }

    const juce::String missingKeyText ("API key not set. Please set your API key in the configuration.");

    // Matches parts of words too: "credit" is found in "Insufficient Credits".
    bool containsAnyIgnoringCase (const juce::String& text, std::initializer_list<const char*> words)
    {
        for (auto* word : words)
            if (text.containsIgnoreCase (word))
                return true;
        return false;
    }

    // The user-readable text of a reply's "error" value. `reply` is the whole reply object.
    LLMRequestRunner::Outcome describeError (const juce::DynamicObject& reply, bool builtIn, const juce::String& key)
    {
        // The value may be an object with "message" and "type", or a bare string. For anything
        // else, or an object without a message, the text stays "API Error".
        const auto error = reply.getProperty ("error");
        juce::String message ("API Error");
        juce::String type;

        if (auto* errorObject = error.getDynamicObject())
        {
            if (errorObject->hasProperty ("message"))
                message = errorObject->getProperty ("message").toString();
            if (errorObject->hasProperty ("type"))
                type = errorObject->getProperty ("type").toString();
        }
        else if (error.isString())
        {
            message = error.toString();
        }

        // The built-in service can send a code and a sentence side by side:
        // {"error":"no_credit","message":"Top up"} becomes "mvcode:no_credit|Top up". This returns
        // before the wording tests below, so the code reaches the error callback unchanged. An
        // empty sentence falls through to them.
        if (builtIn && error.isString() && reply.hasProperty ("message"))
        {
            const auto topMessage = reply.getProperty ("message").toString();
            if (topMessage.isNotEmpty())
            {
                info (redactSecret ("Melvanta AI error: " + error.toString(), key));
                return { false, "mvcode:" + error.toString() + "|" + topMessage };
            }
        }

        // The first match wins. With a user's own key, "Insufficient credits" gives the billing
        // text; from the built-in service the same message skips both own-account branches and is
        // passed on behind a prefix. The "rate_limit" test applies to both and, unlike the others,
        // is case-sensitive.
        juce::String text;
        if (! builtIn && (type == "invalid_request_error" || containsAnyIgnoringCase (message, { "API key", "invalid key" })))
            text = "Invalid API key. Please check your API key.";
        else if (! builtIn && containsAnyIgnoringCase (message, { "credit", "insufficient", "quota", "balance", "remaining" }))
            text = "Quota exceeded. Please check your account billing.";
        else if (message.contains ("rate_limit"))
            text = "Rate limit exceeded. Please wait and try again.";
        else if (builtIn)
            text = "Melvanta AI error: " + message;
        else
            text = message;

        info (redactSecret ("OpenAI API error: " + text, key));
        return { false, text };
    }

    // Worker thread: owns its arguments.
    LLMRequestRunner::Outcome readReply (const std::optional<juce::String>& body, bool builtIn, const juce::String& key)
    {
        if (! body.has_value())
        {
            info ("OpenAI connection failed - check internet connection");
            return { false, "Failed to connect to OpenAI API. Please check your internet connection." };
        }

        // A reply that is valid JSON but no object, such as an array, is refused here like
        // unparsable text, with its first 200 characters quoted in the error.
        const auto parsed = OutsideJson::parse (*body);
        auto* reply = parsed.getDynamicObject();
        if (reply == nullptr)
            return { false, "Invalid response from OpenAI API. Response: " + body->substring (0, 200) };

        if (reply->hasProperty ("error"))
            return describeError (*reply, builtIn, key);

        // Only the first choice is read. Each level is checked for its type before the next is
        // opened, so a reply lacking any of them ends in the format error below instead of a null
        // access.
        if (auto* choices = reply->getProperty ("choices").getArray(); choices != nullptr && ! choices->isEmpty())
            if (auto* choice = choices->getReference (0).getDynamicObject(); choice != nullptr && choice->hasProperty ("message"))
                if (auto* message = choice->getProperty ("message").getDynamicObject(); message != nullptr && message->hasProperty ("content"))
                {
                    info ("OpenAI generation received");
                    debug (redactSecret ("Response: " + body->substring (0, 500) + "...", key));
                    return { true, message->getProperty ("content").toString() };
                }

        return { false, "Failed to parse OpenAI response. The API may have returned an unexpected format." };
    }
}

//==============================================================================
const char* const OpenAIProvider::unsetServiceAddressText =
    "The Melvanta AI service's address is not set. Set \"builtInEndpoint\" in the \"services\" section of "
    "config.json, or add a provider of your own under Settings > AI > Configure.";

OpenAIProvider::OpenAIProvider (const juce::String& key, const juce::String& modelName,
                                const juce::String& endpointUrl, bool isBuiltIn)
    : apiKey (key), model (modelName), endpoint (endpointUrl), builtInService (isBuiltIn)
{
}

// Affects later calls of `generate` only; a request already started keeps the header and key
// copied for it.
void OpenAIProvider::setApiKey (const juce::String& key)
{
    apiKey = key;
}

juce::String OpenAIProvider::buildRequestBody (const juce::String& modelName, float temperature,
                                               const juce::String& systemPrompt, const juce::String& userPrompt)
{
    // The var takes a reference to the new object, which is reference-counted, so nothing here is
    // deleted by hand.
    auto makeMessage = [] (const char* role, const juce::String& content) {
        auto* message = new juce::DynamicObject();
        message->setProperty ("role", role);
        message->setProperty ("content", content);
        return juce::var (message);
    };

    juce::Array<juce::var> messages;
    messages.add (makeMessage ("system", systemPrompt));
    messages.add (makeMessage ("user", userPrompt));

    auto* request = new juce::DynamicObject();
    request->setProperty ("model", modelName);
    request->setProperty ("temperature", (double) temperature);
    request->setProperty ("max_tokens", 8000);
    request->setProperty ("messages", messages);
    return juce::JSON::toString (juce::var (request));
}

void OpenAIProvider::generate (const juce::String& userPrompt, const juce::String& systemPrompt, float temperature,
                               Callback onSuccess, Callback onError)
{
    // The built-in service may run without a key; it then sends no Authorization header.
    if (apiKey.isEmpty() && ! builtInService)
        return failAtOnce (std::move (onError), missingKeyText);

    // A name under ".invalid" never resolves: asking would only end in a connection failure.
    if (builtInService && ServiceAddress::parse (endpoint).isReservedPlaceholder())
    {
        info ("Melvanta AI service address not set: " + endpoint);
        return failAtOnce (std::move (onError), unsetServiceAddressText);
    }

    // Must come before the header is built, since that puts the key on the wire. A request without
    // a key skips the test, having nothing to protect.
    if (apiKey.isNotEmpty() && ! ServiceAddress::parse (endpoint).mayCarryKey())
        return failAtOnce (std::move (onError), describeRefusedKeyAddress (endpoint));

    LLMRequestRunner::Request request;
    request.url = endpoint;
    request.body = buildRequestBody (model, temperature, systemPrompt, userPrompt);

    info ("Sending request to OpenAI - model: " + model + ", temperature: " + juce::String (temperature, 2));
    logInputNoteListSize (userPrompt);

    request.extraHeaders = "Content-Type: application/json\r\n";
    if (apiKey.isNotEmpty())
        request.extraHeaders << "Authorization: Bearer " << apiKey;

    // The reader captures copies and not `this`, because it runs on another thread, possibly after
    // the provider is gone. The key goes along only to be blanked out of log lines.
    LLMRequestRunner::getInstance()->start (
        std::move (request),
        [builtIn = builtInService, key = apiKey] (const std::optional<juce::String>& body) {
        return readReply (body, builtIn, key);
        },
        std::move (onSuccess), std::move (onError));
}

// Gives code outside this file the same reading that `generate` uses, without a network request.
LLMRequestRunner::Outcome OpenAIProvider::readReplyBody (const std::optional<juce::String>& body, bool builtIn, const juce::String& key)
{
    return readReply (body, builtIn, key);
}

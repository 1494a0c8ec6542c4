#pragma once

#include "core/LLMProviderEntry.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** A language-model service that answers one prompt with one text.

    `generate` returns at once. The answer comes later, on the message thread, through exactly one
    of the two callbacks: the reply text, or an error text a user can read. Errors found before
    anything is sent (no key; a key that would travel in the clear) are the exception: `onError`
    then runs inside `generate`, and `generate` touches nothing of the provider afterwards, so the
    callback may delete it. A provider may also be deleted as soon as `generate` has returned; the
    request goes on without it and still delivers its callback. There is no cancel.

    Keys never reach the log. Message thread.
*/
class LLMProvider
{
public:
    using Callback = std::function<void (const juce::String&)>;

    virtual ~LLMProvider() = default;

    virtual void generate (const juce::String& userPrompt, const juce::String& systemPrompt, float temperature,
                           Callback onSuccess, Callback onError) = 0;

    /** Replaces the key used by the next request. */
    virtual void setApiKey (const juce::String& key) = 0;

    virtual juce::String getName() const = 0;

protected:
    /** Runs `onError` with `text` now. Call it as the last thing a `generate` does. */
    static void failAtOnce (Callback onError, juce::String text);

    /** Logs the size of the note list inside the user prompt (from its first "[" to its last
        "]"), when it has one. */
    static void logInputNoteListSize (const juce::String& userPrompt);
};

/** The provider for one provider entry's type, endpoint, model and key: "openai-compatible"
    (also the built-in service, recognised by its address) or "gemini" (the endpoint is ignored;
    requests go to the Gemini base address of the settings). Any other type gives nullptr.
    Message thread (reads the settings store). */
std::unique_ptr<LLMProvider> createLLMProvider (const juce::String& type, const juce::String& endpoint,
                                                const juce::String& model, const juce::String& apiKey);

/** As above, for a whole entry: the entry with the built-in service's id always gets the
    built-in service, at the address the settings give for it. */
std::unique_ptr<LLMProvider> createLLMProvider (const LLMProviderEntry& entry);

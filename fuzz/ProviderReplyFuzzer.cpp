// A reply body from a language-model service: the OpenAI-compatible reader (for another service
// and for the built-in one, which words its errors its own way) and the Gemini reader, with a key
// that must never come back in what they say.
#include "FuzzSupport.h"

#include "llm/GeminiProvider.h"
#include "llm/OpenAIProvider.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::initialise();
    const std::optional<juce::String> body = fuzzsupport::asText (data, size);
    const juce::String key ("sk-fuzz-0123456789");

    const LLMRequestRunner::Outcome outcomes[] { OpenAIProvider::readReplyBody (body, false, key),
                                                 OpenAIProvider::readReplyBody (body, true, key),
                                                 GeminiProvider::readReplyBody (body, key) };

    // An error text is shown to the user: it may quote the reply, never the key the reply lacked.
    if (! body->contains (key))
        for (const auto& outcome : outcomes)
            if (! outcome.succeeded && outcome.text.contains (key))
                std::abort();
    return 0;
}

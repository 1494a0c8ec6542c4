#pragma once

#include <juce_core/juce_core.h>

/** `text` with every occurrence of `secret`, and of its last four characters, masked: services
    echo keys or their endings in error texts ("Incorrect API key provided: sk-...WXYZ"), and
    those texts are logged. For log lines only; callbacks get the service's text unchanged.
    Any thread. */
inline juce::String redactSecret (const juce::String& text, const juce::String& secret)
{
    if (secret.isEmpty())
        return text;
    auto result = text.replace (secret, "[key]");
    if (secret.length() >= 4)
        result = result.replace (secret.getLastCharacters (4), "****");
    return result;
}

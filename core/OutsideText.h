#pragma once

#include <juce_core/juce_core.h>

/** Text from bytes that ought to be UTF-8 but come from outside (a host's saved state, a file):
    read as UTF-8 where they are valid, otherwise each byte as its Latin-1 character. JUCE reads a
    UTF-8 sequence cut short past the end of its string, so text from outside never goes into a
    juce::String unchecked. Stops at the first zero byte. Any thread but the audio thread. */
inline juce::String textFromOutsideBytes (const char* data, int size)
{
    if (data == nullptr || size <= 0)
        return {};

    int length = 0;
    while (length < size && data[length] != 0)
        ++length;

    if (juce::CharPointer_UTF8::isValidString (data, length))
        return juce::String (juce::CharPointer_UTF8 (data), juce::CharPointer_UTF8 (data + length));

    juce::String text;
    text.preallocateBytes ((size_t) length * 2);
    for (int i = 0; i < length; ++i)
        text += juce::String::charToString ((juce::juce_wchar) (juce::uint8) data[i]);
    return text;
}

#pragma once

#include <juce_core/juce_core.h>

/** JSON text from outside (config.json, a service's reply, a saved parameter object) read without
    handing JUCE's parser what it cannot take: it recurses once per bracket, accumulates integer
    and exponent digits without overflow checks and takes whatever follows a minus sign as a digit.
    Text that could provoke any of that is refused before parsing, as if it could not be parsed.

    Plain functions; any thread but the audio thread (they allocate). */
namespace OutsideJson
{
    constexpr int maxNestingDepth = 64;    // the deepest document of the system needs five levels
    constexpr int maxIntegerDigits = 18;   // the most an int64 accumulator holds safely
    constexpr int maxExponentDigits = 6;   // far beyond the double range, far below int overflow

    enum class Extent
    {
        firstValueOnly,   // what the parser reads: it never looks past the first value
        wholeText         // stricter: every character is checked
    };

    /** True when JUCE's parser can read the text safely. */
    bool isSafeToParse (const juce::String& text, Extent extent = Extent::firstValueOnly);

    /** The parsed value, or a void var for text that is unsafe or not JSON. */
    juce::var parse (const juce::String& text, Extent extent = Extent::firstValueOnly);

    /** As JSON::parse (text, result): the parser's error, or a failure for unsafe text. */
    juce::Result parse (const juce::String& text, juce::var& result);
}

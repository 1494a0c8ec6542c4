/*
 * Checks JSON text in one linear pass before JUCE's recursive parser sees it, and refuses text
 * that nests too deeply or holds overlong numbers. Both parse overloads run this scan first; one
 * reports refusal as a void var, the other as a failed Result. The scan does not validate syntax,
 * so malformed text that passes is left to the parser.
 */
#include "core/OutsideJson.h"

#include <algorithm>

namespace OutsideJson
{
    namespace
    {
        bool isAsciiDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }
    }

    bool isSafeToParse (const juce::String& text, Extent extent)
    {
        auto p = text.getCharPointer();
        int depth = 0;

        for (;;)
        {
            const auto c = p.getAndAdvance();

            if (c == 0)
                return true;

            // Strings are skipped whole, so brackets and digits inside them do not count. Either
            // quote character opens a string, and only the same one closes it.
            if (c == '"' || c == '\'')
            {
                // The parser stops at the end of the text inside a string on its own.
                for (;;)
                {
                    const auto s = p.getAndAdvance();

                    if (s == 0)
                        return true;

                    if (s == c)
                        break;

                    // The character after a backslash is consumed with it, so an escaped quote
                    // does not end the string.
                    if (s == '\\' && p.getAndAdvance() == 0)
                        return true;
                }
            }
            else if (c == '[' || c == '{')
            {
                if (++depth > maxNestingDepth)
                    return false;
            }
            else if (c == ']' || c == '}')
            {
                // With firstValueOnly the scan ends where the outermost bracket closes; in "[1]
                // and [[" the rest is not looked at.
                if (--depth <= 0 && extent == Extent::firstValueOnly)
                    return true;
                // Surplus closing brackets must not earn credit: without this, "]]" would let two
                // more levels open unnoticed.
                depth = std::max (0, depth);
            }
            else if (c == '-')
            {
                p = p.findEndOfWhitespace();

                // The digit is only looked at, not consumed, so the next round measures the
                // number.
                if (! isAsciiDigit (*p))
                    return false;
            }
            else if (isAsciiDigit (c))
            {
                // Counting starts at 1 because c is already the first digit.
                for (int digits = 1; isAsciiDigit (*p); ++p)
                    if (++digits > maxIntegerDigits)
                        return false;

                if (*p == '.')
                    for (++p; isAsciiDigit (*p); ++p)
                    {
                    }

                if (*p == 'e' || *p == 'E')
                {
                    ++p;

                    if (*p == '+' || *p == '-')
                        ++p;

                    for (int digits = 0; isAsciiDigit (*p); ++p)
                        if (++digits > maxExponentDigits)
                            return false;
                }
            }
        }
    }

    juce::var parse (const juce::String& text, Extent extent)
    {
        return isSafeToParse (text, extent) ? juce::JSON::parse (text) : juce::var();
    }

    juce::Result parse (const juce::String& text, juce::var& result)
    {
        if (! isSafeToParse (text))
        {
            // Overwrites whatever the caller's variable held, so no earlier value survives a
            // refusal.
            result = juce::var();
            return juce::Result::fail ("The text nests too deeply or holds a number too long to read");
        }
        return juce::JSON::parse (text, result);
    }
}

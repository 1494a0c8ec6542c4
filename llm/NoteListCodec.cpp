#include "llm/NoteListCodec.h"

#include "core/OutsideJson.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace
{
    bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

    // Replies are untrusted; prose after the list is never parsed, so it is no reason to refuse.
    juce::var parseIfSafe (const juce::String& text)
    {
        return OutsideJson::parse (text);
    }

    //==============================================================================
    constexpr juce::int64 intMin = std::numeric_limits<std::int32_t>::min();
    constexpr juce::int64 intMax = std::numeric_limits<std::int32_t>::max();

    std::optional<std::int32_t> ifInRange (juce::int64 value) noexcept
    {
        if (value < intMin || value > intMax)
            return std::nullopt;

        return static_cast<std::int32_t> (value);
    }

    // A numeric string read like String::getIntValue (white space, an optional minus, digits,
    // then anything), but without its silent wrap: "4294967356" is no pitch 60.
    std::optional<std::int32_t> leadingInteger (const juce::String& text) noexcept
    {
        auto p = text.getCharPointer().findEndOfWhitespace();
        const bool isNegative = *p == '-';

        if (isNegative)
            ++p;

        if (! isDigit (*p))
            return std::nullopt;

        juce::int64 magnitude = 0;

        for (; isDigit (*p); ++p)
            magnitude = std::min (intMax + 2, magnitude * 10 + (*p - '0'));

        return ifInRange (isNegative ? -magnitude : magnitude);
    }

    // A note-list entry as an integer, fractions truncated toward zero. Entries that are no
    // number (null, true, "C4", an object) or lie beyond the 32-bit range give nothing: read as
    // 0 or wrapped they would make a broken note look like a real one.
    std::optional<std::int32_t> readEntry (const juce::var& value) noexcept
    {
        if (value.isInt())
            return static_cast<int> (value);

        if (value.isInt64())
            return ifInRange (static_cast<juce::int64> (value));

        if (value.isDouble())
        {
            const auto number = std::trunc (static_cast<double> (value));

            if (! (number >= (double) intMin && number <= (double) intMax))   // also NaN and infinities
                return std::nullopt;

            return static_cast<std::int32_t> (number);
        }

        if (value.isString())
            return leadingInteger (value.toString());

        return std::nullopt;
    }

    //==============================================================================
    const juce::String fence ("```");

    juce::String removeCodeFence (juce::String text)
    {
        if (! text.startsWith (fence))
            return text;

        if (text.containsChar ('\n'))
        {
            text = text.fromFirstOccurrenceOf ("\n", false, false).trim();
        }
        else
        {
            // A one-line reply: the fence and a language word glued to it go, so that
            // ```json[[60,0,480,100]]``` still reads.
            auto p = text.getCharPointer() + fence.length();

            while (juce::CharacterFunctions::isLetter (*p))
                ++p;

            text = juce::String (p).trim();
        }

        if (text.endsWith (fence))
            text = text.dropLastCharacters (fence.length()).trim();

        return text;
    }

    juce::String removeLineComments (const juce::String& text)
    {
        juce::String result;
        result.preallocateBytes (text.getNumBytesAsUTF8() + 2);
        int lineStart = 0;

        for (;;)
        {
            const auto lineEnd = text.indexOfChar (lineStart, '\n');
            auto line = text.substring (lineStart, lineEnd < 0 ? text.length() : lineEnd);
            const auto comment = line.indexOf ("//");

            if (comment >= 0)
                line = line.substring (0, comment);

            result << line << '\n';

            if (lineEnd < 0)
                return result;

            lineStart = lineEnd + 1;
        }
    }
}

//==============================================================================
LLMNoteList parseNoteListReply (const juce::String& replyText)
{
    const auto unfenced = removeCodeFence (replyText.trim());
    auto parsed = parseIfSafe (removeLineComments (unfenced));

    if (! parsed.isArray())
        parsed = parseIfSafe (unfenced);

    if (! parsed.isArray())
        parsed = parseIfSafe (replyText.removeCharacters ("\n\r\t "));

    if (! parsed.isArray())
        return {};

    LLMNoteList notes;

    for (const auto& element : *parsed.getArray())
    {
        const auto* entries = element.getArray();

        if (entries == nullptr || entries->size() < 4)
            continue;

        const auto pitch = readEntry (entries->getReference (0));
        const auto startTick = readEntry (entries->getReference (1));
        const auto durationTicks = readEntry (entries->getReference (2));
        const auto velocity = readEntry (entries->getReference (3));

        if (pitch && startTick && durationTicks && velocity)
            notes.push_back ({ *pitch, *startTick, *durationTicks, *velocity });
    }

    return notes;
}

juce::String noteListToJson (const LLMNoteList& notes)
{
    juce::Array<juce::var> list;
    list.ensureStorageAllocated ((int) notes.size());

    for (const auto& note : notes)
        list.add (juce::Array<juce::var> { (int) note.pitch, (int) note.startTick, (int) note.durationTicks, (int) note.velocity });

    return juce::JSON::toString (juce::var (list));
}

/*
 * Stores, reads and compares short UTF-8 texts in fixed-size byte fields that another process may
 * be changing. Writers overwrite the whole field one byte at a time; readers first copy it to a
 * stack buffer and then decode or compare that copy, so no later step looks at the shared bytes
 * again. The copy may mix bytes of two writes, since only single bytes are atomic.
 */
#include "registry/SlotText.h"

namespace registry
{
    namespace
    {
        // Size of the stack copies in loadText and trimmedTextEquals, and so the longest field
        // either may be given.
        constexpr int longestField = 64;

        bool isSpace (char c) noexcept
        {
            return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
        }

        bool isContinuationByte (char c) noexcept
        {
            return (static_cast<unsigned char> (c) & 0xc0) == 0x80;
        }

        /** Copies the field into `copy` and returns its length up to the first NUL. */
        int snapshot (const char* field, int fieldBytes, char* copy) noexcept
        {
            // Starting at fieldBytes covers a field without a NUL and also marks that none was
            // found yet, so a second NUL cannot change the length.
            int length = fieldBytes;
            for (int i = 0; i < fieldBytes; ++i)
            {
                copy[i] = __atomic_load_n (field + i, __ATOMIC_RELAXED);
                if (copy[i] == 0 && length == fieldBytes)
                    length = i;
            }
            return length;
        }

        void trim (const char*& start, int& length) noexcept
        {
            while (length > 0 && isSpace (start[0]))
            {
                ++start;
                --length;
            }
            while (length > 0 && isSpace (start[length - 1]))
                --length;
        }
    }

    int cutAtCharacterBoundary (const char* utf8, int numBytes, int maxBytes) noexcept
    {
        if (numBytes <= maxBytes)
            return numBytes;

        // Back off over continuation bytes to the start of the character that would be split.
        int cut = maxBytes;
        // With bytes 61 C3 A9 and maxBytes 2, utf8[2] is a continuation byte, so the cut moves to
        // 1 and drops the whole two-byte character. Reading utf8[maxBytes] is in range because
        // numBytes is larger here.
        while (cut > 0 && isContinuationByte (utf8[cut]))
            --cut;
        return cut;
    }

    void storeText (char* field, int fieldBytes, const juce::String& text) noexcept
    {
        const auto* bytes = text.toRawUTF8();
        const auto length = cutAtCharacterBoundary (bytes, (int) text.getNumBytesAsUTF8(), fieldBytes - 1);

        for (int i = 0; i < fieldBytes; ++i)
            __atomic_store_n (field + i, i < length ? bytes[i] : char (0), __ATOMIC_RELAXED);
    }

    void clearText (char* field, int fieldBytes) noexcept
    {
        for (int i = 0; i < fieldBytes; ++i)
            __atomic_store_n (field + i, char (0), __ATOMIC_RELAXED);
    }

    juce::String loadText (const char* field, int fieldBytes)
    {
        jassert (fieldBytes <= longestField);
        char copy[longestField];
        const auto length = snapshot (field, fieldBytes, copy);
        return juce::String::fromUTF8 (copy, length);
    }

    bool trimmedTextEquals (const char* field, int fieldBytes, const juce::String& text) noexcept
    {
        jassert (fieldBytes <= longestField);
        char copy[longestField];
        const char* stored = copy;
        int storedLength = snapshot (field, fieldBytes, copy);
        trim (stored, storedLength);

        const char* wanted = text.toRawUTF8();
        int wantedLength = (int) text.getNumBytesAsUTF8();
        trim (wanted, wantedLength);

        return storedLength == wantedLength && std::memcmp (stored, wanted, (size_t) storedLength) == 0;
    }
}

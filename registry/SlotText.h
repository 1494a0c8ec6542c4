#pragma once

#include <juce_core/juce_core.h>

/** The text fields of a slot (id and name) in the mapped file.

    Every byte goes through a relaxed atomic access, because a slot's texts are read without the
    lock (listing, ownership tests on the audio thread) while another client may be writing them
    under it: a reader gets a snapshot, never undefined behaviour. Any thread.
*/
namespace registry
{
    /** The number of leading bytes of `utf8` (numBytes long) that fit into maxBytes without
        cutting a character in two. */
    int cutAtCharacterBoundary (const char* utf8, int numBytes, int maxBytes) noexcept;

    /** Writes as much of `text` as fits into fieldBytes - 1 bytes (whole characters only) and
        zeroes the rest of the field, terminator included. */
    void storeText (char* field, int fieldBytes, const juce::String& text) noexcept;

    /** Zeroes the whole field. */
    void clearText (char* field, int fieldBytes) noexcept;

    /** The field up to its first NUL or its end, decoded as UTF-8. Allocates. */
    juce::String loadText (const char* field, int fieldBytes);

    /** Whether the field, trimmed of white space at both ends, equals `text` trimmed the same way,
        byte for byte (case matters). No allocation: usable on the audio thread. */
    bool trimmedTextEquals (const char* field, int fieldBytes, const juce::String& text) noexcept;
}

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstring>

/** Appends one event at the end of a MidiBuffer in constant time.

    MidiBuffer::addEvent walks the whole buffer from its first event to find the insertion point,
    so filling a buffer event by event costs time quadratic in its size; on the audio thread a long
    take would make every block slower than the last. When the caller knows that samplePosition is
    not below any position already in the buffer, this writes the event where addEvent would have
    put it, in MidiBuffer's own layout (a 32-bit time, a 16-bit size, the bytes). The layout is
    checked by the tests that read such buffers back through MidiBuffer's iterator.

    Allocates only when the buffer's storage is full (ensureSize first to avoid that). Any thread
    that owns the buffer. Returns false for an empty message, like addEvent. */
inline bool appendMidiEventInOrder (juce::MidiBuffer& buffer, const juce::uint8* bytes, int numBytes, int samplePosition)
{
    if (numBytes <= 0)
        return false;

    constexpr int headerBytes = (int) (sizeof (juce::int32) + sizeof (juce::uint16));
    const auto offset = buffer.data.size();
    buffer.data.insertMultiple (offset, 0, headerBytes + numBytes);

    auto* d = buffer.data.begin() + offset;
    juce::writeUnaligned<juce::int32> (d, samplePosition);
    juce::writeUnaligned<juce::uint16> (d + sizeof (juce::int32), (juce::uint16) numBytes);
    std::memcpy (d + headerBytes, bytes, (size_t) numBytes);
    return true;
}

/** Bytes one event of numBytes takes in a MidiBuffer's storage. */
constexpr int midiBufferBytesForEvent (int numBytes) noexcept
{
    return (int) (sizeof (juce::int32) + sizeof (juce::uint16)) + numBytes;
}

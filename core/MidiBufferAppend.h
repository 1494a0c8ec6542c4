#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstring>
#include <limits>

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

    juce::uint8 header[sizeof (juce::int32) + sizeof (juce::uint16)];
    juce::writeUnaligned<juce::int32> (header, samplePosition);
    juce::writeUnaligned<juce::uint16> (header + sizeof (juce::int32), (juce::uint16) numBytes);
    // addArray copies trivially copyable elements in one go; insertMultiple goes byte by byte.
    buffer.data.addArray (static_cast<const juce::uint8*> (header), (int) sizeof (header));
    buffer.data.addArray (bytes, numBytes);
    return true;
}

/** Bytes one event of numBytes takes in a MidiBuffer's storage. */
constexpr int midiBufferBytesForEvent (int numBytes) noexcept
{
    return (int) (sizeof (juce::int32) + sizeof (juce::uint16)) + numBytes;
}

/** The bytes of the message at `data` that MidiBuffer::addEvent keeps of `maxBytes` (0 for a
    message that does not start with a status byte, which addEvent drops). */
inline int midiBufferEventLength (const juce::uint8* data, int maxBytes) noexcept
{
    const auto first = (unsigned int) *data;

    if (first == 0xf0 || first == 0xf7)
    {
        int i = 1;
        while (i < maxBytes)
            if (data[i++] == 0xf7)
                break;
        return i;
    }

    if (first == 0xff)
    {
        if (maxBytes == 1)
            return 1;
        const auto length = juce::MidiMessage::readVariableLengthValue (data + 1, maxBytes - 1);
        return juce::jmin (maxBytes, length.value + 2 + length.bytesUsed);
    }

    if (first >= 0x80)
        return juce::jmin (maxBytes, juce::MidiMessage::getMessageLengthFromFirstByte ((juce::uint8) first));

    return 0;
}

/** Where the last event of a MidiBuffer sits, for addMidiEventTracked: the lowest int for an
    empty buffer. Walks the buffer once. */
inline int lastMidiEventPosition (const juce::MidiBuffer& buffer) noexcept
{
    return buffer.isEmpty() ? std::numeric_limits<int>::lowest() : buffer.getLastEventTime();
}

/** Adds one event exactly where MidiBuffer::addEvent would: in constant time at the end when
    samplePosition is not below `lastPosition` (which the caller keeps, starting from
    lastMidiEventPosition), else with addEvent's own walk. Events that mostly come in order (a
    slot's ring, a receiver's output) so cost linear time. Allocates only as addEvent does. */
inline void addMidiEventTracked (juce::MidiBuffer& buffer, const juce::uint8* bytes, int numBytes, int samplePosition,
                                 int& lastPosition)
{
    if (numBytes <= 0)
        return;

    if (samplePosition >= lastPosition)
    {
        if (const auto kept = midiBufferEventLength (bytes, numBytes); kept > 0)
        {
            appendMidiEventInOrder (buffer, bytes, kept, samplePosition);
            lastPosition = samplePosition;
        }
    }
    else
    {
        buffer.addEvent (bytes, numBytes, samplePosition);
    }
}

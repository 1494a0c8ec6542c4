#pragma once

#include "registry/SharedRegistry.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** Numbered MIDI traffic for the ring's stress tests, written by a generator-like loop and checked
    event by event by the reader, in one process or two.

    Event n is either a three-byte note-on that carries the low 18 bits of n, or a system-exclusive
    message of 14 to 214 bytes that carries n, its own sample position, a payload derived from n and
    a checksum, so that a torn, shifted or replayed record cannot pass. Sample positions grow from
    block to block, so the reader's MIDI buffer never reorders what it appends.

    The writer numbers only what the ring accepted: the events it drops are numbered again in the
    next block, so the reader must see 0, 1, 2, ... with no gap, no repeat and nothing else.
*/
namespace stress
{
    constexpr int blockSamples = 512;
    constexpr juce::uint8 sysexId = 0x7d;   // non-commercial

    inline void addEvent (juce::MidiBuffer& buffer, juce::uint32 number, int samplePosition, int payloadBytes)
    {
        if (payloadBytes < 0)
        {
            const juce::uint8 noteOn[] = { (juce::uint8) (0x90 | ((number >> 14) & 0x0f)),
                                           (juce::uint8) ((number >> 7) & 0x7f),
                                           (juce::uint8) (number & 0x7f) };
            buffer.addEvent (noteOn, 3, samplePosition);
            return;
        }

        juce::uint8 bytes[256];
        int size = 0;
        bytes[size++] = 0xf0;
        bytes[size++] = sysexId;
        for (int shift = 28; shift >= 0; shift -= 7)
            bytes[size++] = (juce::uint8) ((number >> shift) & 0x7f);
        for (int shift = 14; shift >= 0; shift -= 7)
            bytes[size++] = (juce::uint8) ((samplePosition >> shift) & 0x7f);
        bytes[size++] = (juce::uint8) ((payloadBytes >> 7) & 0x7f);
        bytes[size++] = (juce::uint8) (payloadBytes & 0x7f);
        for (int i = 0; i < payloadBytes; ++i)
            bytes[size++] = (juce::uint8) ((number + 3u * (juce::uint32) i) & 0x7f);

        juce::uint8 checksum = 0;
        for (int i = 1; i < size; ++i)
            checksum ^= bytes[i];
        bytes[size++] = checksum & 0x7f;
        bytes[size++] = 0xf7;

        buffer.addEvent (bytes, size, samplePosition);
    }

    /** Empty when `event` is event number `number`, intact; otherwise what is wrong with it. */
    inline juce::String checkEvent (const juce::MidiMessageMetadata& event, juce::uint32 number)
    {
        const auto* bytes = event.data;
        const auto size = event.numBytes;
        const auto expected = "event " + juce::String (number) + ": ";

        if (size == 3)
        {
            const auto carried = ((juce::uint32) (bytes[0] & 0x0f) << 14) | ((juce::uint32) bytes[1] << 7) | bytes[2];
            if ((bytes[0] & 0xf0) != 0x90 || carried != (number & 0x3ffff))
                return expected + "a note-on carrying " + juce::String ((int) carried);
            return {};
        }

        if (size < 14 || bytes[0] != 0xf0 || bytes[1] != sysexId || bytes[size - 1] != 0xf7)
            return expected + "not one of ours (" + juce::String (size) + " bytes)";

        juce::uint32 carried = 0;
        for (int i = 2; i < 7; ++i)
            carried = (carried << 7) | bytes[i];
        int position = 0;
        for (int i = 7; i < 10; ++i)
            position = (position << 7) | bytes[i];
        const int payloadBytes = (bytes[10] << 7) | bytes[11];

        if (carried != number)
            return expected + "carries number " + juce::String ((juce::int64) carried);
        if (position != event.samplePosition)
            return expected + "at sample " + juce::String (event.samplePosition) + ", written at " + juce::String (position);
        if (size != 14 + payloadBytes)
            return expected + juce::String (size) + " bytes for a payload of " + juce::String (payloadBytes);

        juce::uint8 checksum = 0;
        for (int i = 1; i < size - 2; ++i)
            checksum ^= bytes[i];
        for (int i = 0; i < payloadBytes; ++i)
            if (bytes[12 + i] != (juce::uint8) ((number + 3u * (juce::uint32) i) & 0x7f))
                return expected + "payload byte " + juce::String (i) + " changed";
        if ((checksum & 0x7f) != bytes[size - 2])
            return expected + "checksum differs";

        return {};
    }

    struct WriterResult
    {
        juce::int64 accepted = 0, dropped = 0, blocks = 0, refused = 0;

        juce::String toString() const
        {
            return "accepted=" + juce::String (accepted) + " dropped=" + juce::String (dropped)
                   + " blocks=" + juce::String (blocks) + " refused=" + juce::String (refused);
        }

        static WriterResult fromString (const juce::String& text)
        {
            auto value = [&text] (const char* key) { return text.fromFirstOccurrenceOf (juce::String (key) + "=", false, false).getLargeIntValue(); };
            WriterResult result;
            result.accepted = value ("accepted");
            result.dropped = value ("dropped");
            result.blocks = value ("blocks");
            result.refused = value ("refused");
            return result;
        }
    };

    /** Writes random bursts into `slot` for `durationMs`, one call per block and a block every one
        to three milliseconds, as a generator's audio thread would: mostly a few events, sometimes
        a few dozen, now and then a burst of up to 230. */
    inline WriterResult runWriter (SharedRegistry& client, int slot, int durationMs, juce::int64 seed)
    {
        juce::Random random (seed);
        juce::MidiBuffer block;
        block.ensureSize (64 * 1024);

        WriterResult result;
        juce::uint32 next = 0;
        const auto end = juce::Time::getMillisecondCounterHiRes() + durationMs;

        while (juce::Time::getMillisecondCounterHiRes() < end)
        {
            block.clear();
            const auto kind = random.nextInt (100);
            const auto count = kind < 60 ? random.nextInt (6) : kind < 95 ? 5 + random.nextInt (30)
                                                                          : 80 + random.nextInt (150);

            for (int i = 0; i < count; ++i)
                addEvent (block, next + (juce::uint32) i, (int) (result.blocks * blockSamples + (i * blockSamples) / count),
                          random.nextInt (4) == 0 ? -1 : random.nextInt (201));

            const auto droppedBefore = client.getNumDroppedEvents (slot);
            if (client.WriteMidi (slot, block, result.blocks + 1))
            {
                const auto dropped = client.getNumDroppedEvents (slot) - droppedBefore;
                result.accepted += count - dropped;
                result.dropped += dropped;
                next += (juce::uint32) (count - dropped);
            }
            else
            {
                ++result.refused;
            }

            ++result.blocks;
            juce::Thread::sleep (1 + random.nextInt (3));
        }

        return result;
    }

    /** The reader's side: checks what each read appended against the numbers still expected. */
    struct Reader
    {
        juce::uint32 next = 0;
        juce::String failure;

        void take (const juce::MidiBuffer& appended)
        {
            for (const auto event : appended)
            {
                if (failure.isNotEmpty())
                    return;
                failure = checkEvent (event, next);
                ++next;
            }
        }
    };
}

#pragma once

#include "core/MidiFileReader.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

/** Standard MIDI files built byte by byte, so tests can produce headers and tracks that no writer
    would (time format 0, SMPTE, short chunks, missing note-offs). */
namespace MidiFileBytes
{
    using Bytes = std::vector<std::uint8_t>;

    inline void appendBigEndian (Bytes& out, std::uint32_t value, int numBytes)
    {
        for (int shift = 8 * (numBytes - 1); shift >= 0; shift -= 8)
            out.push_back ((std::uint8_t) ((value >> shift) & 0xff));
    }

    inline void appendVariableLength (Bytes& out, std::uint32_t value)
    {
        Bytes reversed { (std::uint8_t) (value & 0x7f) };
        while ((value >>= 7) != 0)
            reversed.push_back ((std::uint8_t) ((value & 0x7f) | 0x80));
        out.insert (out.end(), reversed.rbegin(), reversed.rend());
    }

    /** "MThd" chunk: format, track count and the raw 16-bit division word. */
    inline Bytes header (int format, int numTracks, std::uint16_t division)
    {
        Bytes out { 'M', 'T', 'h', 'd' };
        appendBigEndian (out, 6, 4);
        appendBigEndian (out, (std::uint32_t) format, 2);
        appendBigEndian (out, (std::uint32_t) numTracks, 2);
        appendBigEndian (out, division, 2);
        return out;
    }

    /** One event of a track body: delta time, then its raw bytes. */
    struct Event
    {
        std::uint32_t deltaTicks;
        Bytes data;
    };

    inline Event noteOn (std::uint32_t delta, int note, int velocity = 100, int channel = 0)
    {
        return { delta, { (std::uint8_t) (0x90 | channel), (std::uint8_t) note, (std::uint8_t) velocity } };
    }

    inline Event noteOff (std::uint32_t delta, int note, int channel = 0)
    {
        return { delta, { (std::uint8_t) (0x80 | channel), (std::uint8_t) note, 0 } };
    }

    inline Event endOfTrack (std::uint32_t delta = 0)
    {
        return { delta, { 0xff, 0x2f, 0x00 } };
    }

    inline Bytes trackBody (std::initializer_list<Event> events)
    {
        Bytes body;
        for (const auto& e : events)
        {
            appendVariableLength (body, e.deltaTicks);
            body.insert (body.end(), e.data.begin(), e.data.end());
        }
        return body;
    }

    /** "MTrk" chunk whose declared length is the body's, or declaredLength when given (a chunk
        that claims more bytes than follow is a truncated file). */
    inline Bytes trackChunk (const Bytes& body, std::int64_t declaredLength = -1)
    {
        Bytes out { 'M', 'T', 'r', 'k' };
        appendBigEndian (out, (std::uint32_t) (declaredLength >= 0 ? declaredLength : (std::int64_t) body.size()), 4);
        out.insert (out.end(), body.begin(), body.end());
        return out;
    }

    inline Bytes concat (std::initializer_list<Bytes> parts)
    {
        Bytes out;
        for (const auto& p : parts)
            out.insert (out.end(), p.begin(), p.end());
        return out;
    }

    /** Reads the bytes the way the product reads a file; false when the reader refuses them. */
    inline bool read (const Bytes& bytes, juce::MidiFile& into)
    {
        auto result = MidiFileReader::read (bytes.data(), bytes.size(), true);
        into = std::move (result.midi);
        return result.wasRead();
    }

    inline juce::File writeTo (const juce::File& file, const Bytes& bytes)
    {
        file.replaceWithData (bytes.data(), bytes.size());
        return file;
    }
}

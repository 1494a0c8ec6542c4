/*
 * Turns bytes, a stream or a file into a parsed MIDI file by first checking and rebuilding the
 * chunk structure, then handing JUCE a clean copy. The file and stream forms only check access and
 * size; both end in the form that takes memory, where the real work is done. There the header is
 * validated, the track chunks are collected, and a new header with the true track count is put
 * before them. A failure on the way returns a fresh result that carries just an error text, so a
 * caller never sees half-read tracks.
 */
#include "core/MidiFileReader.h"

#include <cstdint>

namespace
{
    // Larger than any performance; more is a wrong file rather than music.
    constexpr size_t maximumFileBytes = 200u * 1024u * 1024u;

    std::uint32_t bigEndian32 (const std::uint8_t* p) noexcept
    {
        // Each byte is widened before its shift: as a plain int, a first byte of 0x80 or more
        // shifted by 24 would run into the sign bit.
        return ((std::uint32_t) p[0] << 24) | ((std::uint32_t) p[1] << 16) | ((std::uint32_t) p[2] << 8) | (std::uint32_t) p[3];
    }

    std::uint16_t bigEndian16 (const std::uint8_t* p) noexcept
    {
        return (std::uint16_t) ((p[0] << 8) | p[1]);
    }

    // Writes the lowest numBytes bytes of value, highest first: 6 in four bytes uses shifts 24,
    // 16, 8 and 0 and gives 00 00 00 06.
    void appendBigEndian (juce::MemoryOutputStream& out, std::uint32_t value, int numBytes)
    {
        for (int shift = 8 * (numBytes - 1); shift >= 0; shift -= 8)
            out.writeByte ((char) ((value >> shift) & 0xff));
    }

    bool hasId (const std::uint8_t* p, const char* id) noexcept
    {
        return p[0] == (std::uint8_t) id[0] && p[1] == (std::uint8_t) id[1] && p[2] == (std::uint8_t) id[2] && p[3] == (std::uint8_t) id[3];
    }

    MidiFileReadResult refused (const char* message)
    {
        MidiFileReadResult result;
        result.error = message;
        return result;
    }
}

int MidiFileReadResult::ticksPerQuarter() const noexcept
{
    // Read as signed because SMPTE formats set the top bit: 0x01e0 gives 480 ticks, while 0xe728
    // becomes -6360 and so returns 0.
    const auto timeFormat = (int) (std::int16_t) midi.getTimeFormat();
    return timeFormat > 0 ? timeFormat : 0;
}

MidiFileReadResult MidiFileReader::read (const void* data, size_t numBytes, bool createMatchingNoteOffs)
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    // Eight bytes are one chunk header. With fewer, the id and length reads would pass the end and
    // numBytes - 8 below would wrap around.
    if (bytes == nullptr || numBytes < 8)
        return refused (notMidi);

    // An RMID file wraps the standard file in a RIFF chunk: read from its header on.
    if (hasId (bytes, "RIFF"))
    {
        // The usual RIFF, RMID and data headers put MThd at offset 20; the search tries every
        // fourth byte up to 32. If nothing is found, bytes still points at RIFF and the next check
        // refuses it.
        for (size_t offset = 4; offset <= 32 && offset + 8 <= numBytes; offset += 4)
        {
            if (hasId (bytes + offset, "MThd"))
            {
                bytes += offset;
                numBytes -= offset;
                break;
            }
        }
    }

    if (! hasId (bytes, "MThd"))
        return refused (notMidi);

    const auto headerLength = bigEndian32 (bytes + 4);
    // Six bytes hold format, track count and division. A longer header is accepted, and its extra
    // bytes are skipped because position starts after the full stated length.
    if (headerLength < 6 || headerLength > numBytes - 8)
        return refused (badHeader);

    MidiFileReadResult result;
    result.fileType = bigEndian16 (bytes + 8);
    const auto division = bigEndian16 (bytes + 12);
    if (result.fileType > 2)
        return refused (badHeader);

    // The track chunks in file order, whatever the header counts; anything else is passed over.
    juce::MemoryOutputStream tracks;
    int numTracks = 0;
    size_t position = 8 + (size_t) headerLength;
    // position never exceeds numBytes, since each length is checked before it is added; otherwise
    // this unsigned subtraction would wrap.
    while (numBytes - position >= 8)
    {
        const auto* chunk = bytes + position;
        const auto length = (size_t) bigEndian32 (chunk + 4);
        if (length > numBytes - position - 8)
            return refused (truncated);

        if (hasId (chunk, "MTrk"))
        {
            // Keeps the count within the positive range of a signed 16-bit number, as it goes into
            // a two-byte header field below.
            if (numTracks == 0x7fff)
                return refused (tooLarge);
            tracks.write (chunk, 8 + length);
            ++numTracks;
        }
        else
        {
            ++result.skippedChunks;
        }
        position += 8 + length;
    }

    // Fewer bytes than a chunk header are left: zeros some writers pad with, or a chunk cut short.
    for (auto p = position; p < numBytes; ++p)
        if (bytes[p] != 0)
            return refused (truncated);

    // A rebuilt file JUCE reads as it is: format 1 keeps several tracks of a type-0 file apart.
    juce::MemoryOutputStream normalised;
    normalised.write ("MThd", 4);
    appendBigEndian (normalised, 6, 4);
    appendBigEndian (normalised, result.fileType == 2 ? 2u : 1u, 2);
    appendBigEndian (normalised, (std::uint32_t) numTracks, 2);
    appendBigEndian (normalised, division, 2);
    normalised << tracks;

    juce::MemoryInputStream input (normalised.getData(), normalised.getDataSize(), false);
    if (! result.midi.readFrom (input, createMatchingNoteOffs))
        return refused (unreadableTracks);
    return result;
}

MidiFileReadResult MidiFileReader::read (juce::InputStream& stream, bool createMatchingNoteOffs)
{
    juce::MemoryBlock data;
    const auto remaining = stream.getNumBytesRemaining();
    if (remaining > (juce::int64) maximumFileBytes)
        return refused (tooLarge);
    // Asks for one byte more than the limit, so that a stream which cannot tell its length
    // beforehand still shows that it is too long.
    stream.readIntoMemoryBlock (data, (ssize_t) maximumFileBytes + 1);
    if (data.getSize() > maximumFileBytes)
        return refused (tooLarge);
    return read (data.getData(), data.getSize(), createMatchingNoteOffs);
}

MidiFileReadResult MidiFileReader::read (const juce::File& file, bool createMatchingNoteOffs)
{
    if (! file.existsAsFile())
        return refused (cannotOpen);

    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return refused (cannotOpen);
    return read (stream, createMatchingNoteOffs);
}

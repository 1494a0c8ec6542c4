// The one MIDI reader on files other readers accept and on files that are really broken.
#include "core/MidiFileReader.h"
#include "tests/theory/MidiFileBytes.h"

#include <gtest/gtest.h>

using namespace MidiFileBytes;

namespace
{
    // The pitches sound one after the other in a single track, so a list of note-on pitches shows
    // both the order of the notes and which track they came from.
    Bytes twoNotes (int first, int second)
    {
        return trackChunk (trackBody ({ noteOn (0, first), noteOff (240, first), noteOn (0, second), noteOff (240, second), endOfTrack() }));
    }

    // The id must hold at least four characters, because four are read without a check. The length
    // counts the body alone: a body of five bytes is announced as 0, 0, 0, 5.
    Bytes chunk (const char* id, const Bytes& body)
    {
        Bytes out { (std::uint8_t) id[0], (std::uint8_t) id[1], (std::uint8_t) id[2], (std::uint8_t) id[3] };
        appendBigEndian (out, (std::uint32_t) body.size(), 4);
        out.insert (out.end(), body.begin(), body.end());
        return out;
    }

    // Note-on 60, then three more note events that lean on the first status byte.
    Bytes runningStatusTrack()
    {
        // Only the first event carries the status byte 0x90. After each later delta time (0x60 is
        // 96 ticks) the data bytes follow at once, so the reader has to reuse it. Velocity 0 makes
        // the second and fourth events note-offs, which leaves 60 and 62 as note-ons.
        return trackChunk (Bytes { 0x00, 0x90, 60, 100, 0x60, 60, 0, 0x00, 62, 90, 0x60, 62, 0, 0x00, 0xff, 0x2f, 0x00 });
    }

    // The SMF bytes follow unchanged behind 20 bytes of wrapper. The 12 added to the outer size
    // stands for the form type, the inner chunk id and the inner size field.
    Bytes riffWrapped (const Bytes& smf)
    {
        Bytes out { 'R', 'I', 'F', 'F' };
        appendBigEndian (out, (std::uint32_t) (smf.size() + 12), 4);
        out.insert (out.end(), { 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a' });
        appendBigEndian (out, (std::uint32_t) smf.size(), 4);
        out.insert (out.end(), smf.begin(), smf.end());
        return out;
    }

    // When error is set, the test compares just the error text and expects no tracks; the
    // remaining fields are then not looked at.
    struct ReaderCase
    {
        const char* name;
        Bytes bytes;
        const char* error;   // nullptr when the file is read
        int tracks;
        std::vector<int> pitches;   // note-on pitches, track after track
        int skippedChunks;
        int ticksPerQuarter;
    };

    // isNoteOn is false for velocity 0, so running-status note-offs do not show up as extra
    // pitches.
    std::vector<int> noteOnPitches (const juce::MidiFile& midi)
    {
        std::vector<int> pitches;
        for (int t = 0; t < midi.getNumTracks(); ++t)
            for (const auto* holder : *midi.getTrack (t))
                if (holder->message.isNoteOn())
                    pitches.push_back (holder->message.getNoteNumber());
        return pitches;
    }

    std::vector<ReaderCase> readerCases()
    {
        const auto body = trackBody ({ noteOn (0, 60), noteOff (480, 60), endOfTrack() });
        const auto plain = concat ({ header (1, 2, 480), twoNotes (60, 62), twoNotes (64, 65) });
        // The expected track count follows the chunks found, not the header: headers saying 5 and
        // 1 both give 2. What trails the last track decides the outcome too: four zero bytes are
        // accepted, while "MTrk" with half a length is truncated. The division 0xe728 has its top
        // bit set, which marks SMPTE timing, hence 0 ticks per quarter note.
        return {
            { "a plain type-1 file", plain, nullptr, 2, { 60, 62, 64, 65 }, 0, 480 },
            { "an unknown chunk between the tracks",
              concat ({ header (1, 2, 480), twoNotes (60, 62), chunk ("XFIH", { 1, 2, 3, 4, 5 }), twoNotes (64, 65) }),
              nullptr,
              2,
              { 60, 62, 64, 65 },
              1,
              480 },
            { "a header counting more tracks than there are", concat ({ header (1, 5, 480), twoNotes (60, 62), twoNotes (64, 65) }), nullptr, 2, { 60, 62, 64, 65 }, 0, 480 },
            { "a header counting fewer tracks than there are", concat ({ header (1, 1, 96), twoNotes (60, 62), twoNotes (64, 65) }), nullptr, 2, { 60, 62, 64, 65 }, 0, 96 },
            { "a type-0 file with two tracks", concat ({ header (0, 2, 960), twoNotes (60, 62), twoNotes (64, 65) }), nullptr, 2, { 60, 62, 64, 65 }, 0, 960 },
            { "running status", concat ({ header (0, 1, 480), runningStatusTrack() }), nullptr, 1, { 60, 62 }, 0, 480 },
            { "an RMID wrapper", riffWrapped (plain), nullptr, 2, { 60, 62, 64, 65 }, 0, 480 },
            { "SMPTE timing is read; it has no ticks per quarter note", concat ({ header (0, 1, 0xe728), trackChunk (body) }), nullptr, 1, { 60 }, 0, 0 },
            { "a track chunk longer than the file", concat ({ header (1, 1, 480), trackChunk (body, (std::int64_t) body.size() + 100) }), MidiFileReader::truncated, 0, {}, 0, 0 },
            { "a file cut inside a chunk header", concat ({ header (1, 1, 480), twoNotes (60, 62), Bytes { 'M', 'T', 'r', 'k', 0, 0 } }), MidiFileReader::truncated, 0, {}, 0, 0 },
            { "zeros padding the end", concat ({ header (1, 1, 480), twoNotes (60, 62), Bytes { 0, 0, 0, 0 } }), nullptr, 1, { 60, 62 }, 0, 480 },
            { "an empty file", Bytes {}, MidiFileReader::notMidi, 0, {}, 0, 0 },
            { "a file cut inside its header", Bytes { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1 }, MidiFileReader::badHeader, 0, {}, 0, 0 },
            { "text that is no MIDI file", Bytes { 'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd' }, MidiFileReader::notMidi, 0, {}, 0, 0 },
            { "a header with format 3", concat ({ header (3, 1, 480), trackChunk (body) }), MidiFileReader::badHeader, 0, {}, 0, 0 },
        };
    }
}

TEST (MidiFileReader, ReadsWhatTheFileRulesAcceptAndRefusesWhatIsBroken)
{
    for (const auto& c : readerCases())
    {
        SCOPED_TRACE (c.name);
        const auto result = MidiFileReader::read (c.bytes.data(), c.bytes.size());
        if (c.error != nullptr)
        {
            EXPECT_FALSE (result.wasRead());
            // Wrapping the constant in a String compares the text, not the pointer. A refused file
            // must also leave no half-read tracks behind, which the next check covers.
            EXPECT_EQ (result.error, juce::String (c.error));
            EXPECT_EQ (result.midi.getNumTracks(), 0);
            continue;
        }

        // A failed ASSERT leaves the whole test, so later cases do not run; the trace above names
        // the case that stopped it.
        ASSERT_TRUE (result.wasRead()) << result.error;
        EXPECT_EQ (result.midi.getNumTracks(), c.tracks);
        EXPECT_EQ (noteOnPitches (result.midi), c.pitches);
        EXPECT_EQ (result.skippedChunks, c.skippedChunks);
        EXPECT_EQ (result.ticksPerQuarter(), c.ticksPerQuarter);
    }
}

TEST (MidiFileReader, ReadsFilesAndStreamsAsItReadsMemory)
{
    // createTempFile only picks an unused name, so the folder still has to be made.
    const auto folder = juce::File::createTempFile ("midi_reader");
    ASSERT_TRUE (folder.createDirectory());
    // Format 0 with two tracks is kept as it stands: fileType must report 0 although both tracks
    // are read.
    const auto bytes = concat ({ header (0, 2, 480), twoNotes (60, 62), twoNotes (64, 65) });
    const auto file = writeTo (folder.getChildFile ("two tracks.mid"), bytes);

    const auto fromFile = MidiFileReader::read (file);
    ASSERT_TRUE (fromFile.wasRead()) << fromFile.error;
    EXPECT_EQ (fromFile.fileType, 0);
    EXPECT_EQ (noteOnPitches (fromFile.midi), (std::vector<int> { 60, 62, 64, 65 }));

    // With false the stream reads from the caller's memory without a copy, so bytes has to outlive
    // it.
    juce::MemoryInputStream stream (bytes.data(), bytes.size(), false);
    EXPECT_EQ (noteOnPitches (MidiFileReader::read (stream).midi), (std::vector<int> { 60, 62, 64, 65 }));

    // A missing file and a folder give the same error, distinct from the ones for content that is
    // not MIDI.
    EXPECT_EQ (MidiFileReader::read (folder.getChildFile ("missing.mid")).error, juce::String (MidiFileReader::cannotOpen));
    EXPECT_EQ (MidiFileReader::read (folder).error, juce::String (MidiFileReader::cannotOpen));
    folder.deleteRecursively();
}

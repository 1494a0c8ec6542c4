#pragma once

#include "core/NoteTrack.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** Small MIDI files for tests, written to real files. */
namespace midi_test_files
{
    struct Note
    {
        int pitch;
        int startTick;
        int lengthTicks;
        int channel = 1;   // 1 to 16
    };

    inline juce::MidiMessageSequence makeSequence (const std::vector<Note>& notes)
    {
        juce::MidiMessageSequence sequence;
        for (const auto& note : notes)
        {
            sequence.addEvent (juce::MidiMessage::noteOn (note.channel, note.pitch, (juce::uint8) 100), note.startTick);
            sequence.addEvent (juce::MidiMessage::noteOff (note.channel, note.pitch), note.startTick + note.lengthTicks);
        }
        sequence.updateMatchedPairs();
        return sequence;
    }

    inline bool writeFile (const juce::File& file, const juce::MidiFile& midi)
    {
        file.deleteFile();
        juce::FileOutputStream stream (file);
        return stream.openedOk() && midi.writeTo (stream, 1);
    }

    /** A type-1 file with one track per sequence. */
    inline juce::File writeTracks (const juce::File& file, int ppq, const std::vector<juce::MidiMessageSequence>& tracks)
    {
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (ppq);
        for (const auto& track : tracks)
            midi.addTrack (track);
        writeFile (file, midi);
        return file;
    }

    inline juce::File writeNotes (const juce::File& file, const std::vector<Note>& notes, int ppq = 480)
    {
        return writeTracks (file, ppq, { makeSequence (notes) });
    }

    inline juce::MidiFile readFile (const juce::File& file)
    {
        juce::MidiFile midi;
        juce::FileInputStream stream (file);
        if (stream.openedOk())
            midi.readFrom (stream, false);
        return midi;
    }

    /** The notes of one track of a file, as the note model reads them. */
    inline std::vector<MidiNote> readNotes (const juce::File& file, int trackIndex = 0)
    {
        const auto midi = readFile (file);
        if (trackIndex >= midi.getNumTracks())
            return {};
        return fromJuce (*midi.getTrack (trackIndex), midi.getTimeFormat()).notes;
    }

    /** A header chunk with the given time format, then one track holding a note-on and its
        note-off a quarter (at 480) apart. */
    inline juce::MemoryBlock bytesWithTimeFormat (juce::uint16 timeFormat)
    {
        // One chunk or event a line.
        // clang-format off
        const juce::uint8 bytes[] = {
            'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, (juce::uint8) (timeFormat >> 8), (juce::uint8) timeFormat,
            'M', 'T', 'r', 'k', 0, 0, 0, 13,
            0x00, 0x90, 60, 100,
            0x83, 0x60, 0x80, 60, 0,
            0x00, 0xff, 0x2f, 0x00,
        };
        // clang-format on
        return { bytes, sizeof (bytes) };
    }

    /** Writes exactly these bytes (an empty block gives an empty file, not a missing one). */
    inline void writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
    {
        file.deleteFile();
        file.create();
        if (bytes.getSize() > 0)
            file.appendData (bytes.getData(), bytes.getSize());
    }

    /** A valid header that announces no tracks. */
    inline juce::MemoryBlock bytesWithNoTracks()
    {
        const juce::uint8 bytes[] = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 0, 0x01, 0xe0 };
        return { bytes, sizeof (bytes) };
    }

    /** Files no loader may accept (unreadable, or a time format without ticks per quarter note). */
    struct MalformedCase
    {
        const char* what;
        juce::MemoryBlock bytes;
    };

    inline std::vector<MalformedCase> malformedFiles()
    {
        const auto valid = bytesWithTimeFormat (480);
        juce::MemoryBlock truncated (valid.getData(), valid.getSize() - 6);
        const char notMidi[] = "this is not a MIDI file at all";

        return {
            { "time format 0", bytesWithTimeFormat (0) },
            { "SMPTE time format", bytesWithTimeFormat (0xe728) },   // -25 frames, 40 subframes
            { "truncated track", truncated },
            { "no header", juce::MemoryBlock (notMidi, sizeof (notMidi)) },
            { "empty file", juce::MemoryBlock() },
        };
    }

    /** What a loader that refuses time formats without ticks per quarter note says to a file of
        malformedFiles. */
    inline const char* expectedLoadError (const MalformedCase& c)
    {
        return juce::String (c.what).contains ("time format") ? "Unsupported MIDI time format" : "Failed to parse MIDI file";
    }
}

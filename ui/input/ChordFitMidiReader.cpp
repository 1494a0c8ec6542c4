/*
 * Loads a MIDI file in checked steps and merges the notes of its tracks into one sequence.
 */
#include "ui/input/ChordFitMidiReader.h"

#include "core/MidiFileReader.h"
#include "platform/FileIO.h"

namespace ChordFitMidiReader
{
    Status read (const juce::File& source, juce::MidiFile& file)
    {
        // Cleared before anything can fail; the result is moved in after the last check, so a
        // caller cannot see a half-accepted file.
        file.clear();

        juce::MemoryBlock bytes;
        if (platform::readWholeFile (source, bytes) != platform::ReadStatus::ok)
            return Status::unreadable;

        auto read = MidiFileReader::read (bytes.getData(), bytes.getSize());
        if (! read.wasRead())
            return Status::unreadable;

        // SMPTE formats are negative; 0 gives no ticks per quarter note to measure time with.
        if (read.ticksPerQuarter() <= 0)
            return Status::unsupportedTimeFormat;

        file = std::move (read.midi);
        return Status::ok;
    }

    juce::MidiMessageSequence collectNotes (const juce::MidiFile& file)
    {
        juce::MidiMessageSequence notes;
        for (int t = 0; t < file.getNumTracks(); ++t)
            if (const auto* track = file.getTrack (t))
                for (const auto* event : *track)
                    if (event->message.isNoteOnOrOff())
                        notes.addEvent (event->message);

        // Pairing waits until all tracks are merged, because adding events does not link a note-on
        // to its note-off.
        notes.updateMatchedPairs();
        return notes;
    }
}

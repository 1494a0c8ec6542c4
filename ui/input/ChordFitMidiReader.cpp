#include "ui/input/ChordFitMidiReader.h"

#include "platform/FileIO.h"

namespace ChordFitMidiReader
{
Status read (const juce::File& source, juce::MidiFile& file)
{
    file.clear();

    juce::MemoryBlock bytes;
    if (platform::readWholeFile (source, bytes) != platform::ReadStatus::ok)
        return Status::unreadable;

    juce::MemoryInputStream stream (bytes, false);
    juce::MidiFile parsed;
    if (! parsed.readFrom (stream))
        return Status::unreadable;

    // SMPTE formats are negative; 0 gives no ticks per quarter note to measure time with.
    if (parsed.getTimeFormat() <= 0)
        return Status::unsupportedTimeFormat;

    file = std::move (parsed);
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

    notes.updateMatchedPairs();
    return notes;
}
}

/*
 * Converts between Standard MIDI files and a list of messages stamped with sample positions.
 * Reading turns each timestamp into seconds, then into a sample, and merges the tracks into one
 * list sorted by sample. Writing runs the same arithmetic backwards into one track with a leading
 * tempo event.
 */
#include "MidiTransfer.h"

#include <algorithm>
#include <cmath>

namespace MidiTransfer
{
    juce::Result readFile (const juce::File& file, double sampleRate, double tempoBpm, std::vector<TimedMidiMessage>& events)
    {
        if (! file.existsAsFile())
            return juce::Result::fail ("MIDI file not found: " + file.getFullPathName());

        juce::FileInputStream stream (file);
        juce::MidiFile midi;
        int fileType = 0;

        // Passing false keeps the reader from adding note-offs of its own, so notes left hanging
        // in the file stay hanging.
        if (! stream.openedOk() || ! midi.readFrom (stream, false, &fileType))
            return juce::Result::fail ("not a standard MIDI file: " + file.getFullPathName());

        const auto timeFormat = midi.getTimeFormat();
        const bool isSmpte = timeFormat <= 0;

        // SMPTE files carry seconds; converting in place makes the timestamps seconds.
        if (isSmpte)
            midi.convertTimestampTicksToSeconds();

        // Cleared only once the file has parsed, so a failed read leaves the caller's list
        // untouched.
        events.clear();

        for (int track = 0; track < midi.getNumTracks(); ++track)
        {
            for (const auto* holder : *midi.getTrack (track))
            {
                const auto& message = holder->message;
                if (message.isMetaEvent())
                    continue;

                // Tick 480 at 960 ticks per quarter note and 120 BPM gives 480 / 960 * 60 / 120 =
                // 0.25 s, which is sample 12000 at 48 kHz.
                const auto seconds = isSmpte ? message.getTimeStamp()
                                             : message.getTimeStamp() / timeFormat * 60.0 / tempoBpm;

                TimedMidiMessage event;
                event.sample = (juce::int64) std::llround (seconds * sampleRate);
                event.message = message;
                events.push_back (event);
            }
        }

        // The sort must be stable: messages on the same sample keep their order within a track,
        // and earlier tracks go first.
        std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.sample < b.sample; });
        return juce::Result::ok();
    }

    juce::Result writeFile (const juce::File& file, double sampleRate, double tempoBpm, const std::vector<TimedMidiMessage>& events)
    {
        juce::MidiMessageSequence track;

        auto tempo = juce::MidiMessage::tempoMetaEvent ((int) std::llround (60000000.0 / tempoBpm));
        tempo.setTimeStamp (0.0);
        track.addEvent (tempo);

        for (const auto& event : events)
        {
            const auto ticks = (double) event.sample / sampleRate * tempoBpm / 60.0 * outputTicksPerQuarterNote;
            auto message = event.message;
            // Whole ticks limit the precision: at 120 BPM and 48 kHz one tick is 25 samples, so a
            // position can move by up to half that.
            message.setTimeStamp (std::round (ticks));
            track.addEvent (message);
        }

        track.updateMatchedPairs();

        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (outputTicksPerQuarterNote);
        midi.addTrack (track);

        // FileOutputStream appends to an existing file, so the old one has to go first.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        if (! stream.openedOk() || ! midi.writeTo (stream))
            return juce::Result::fail ("cannot write MIDI file: " + file.getFullPathName());

        return juce::Result::ok();
    }

    juce::String toHex (const juce::MidiMessage& message)
    {
        return juce::String::toHexString (message.getRawData(), message.getRawDataSize(), 0).toUpperCase();
    }
}

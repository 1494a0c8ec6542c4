/*
 * Turns a MIDI file into note events at sample positions and a length in whole bars. The file is
 * parsed, its time format is checked, and then the tracks are walked once to collect notes and
 * find the latest tick. A failed check at any stage leaves through refused, whose error title
 * makes wasRead false, so callers must test that before using the take.
 */
#include "ui/generations/PianoRollMidiFile.h"

#include "core/MidiFileReader.h"

#include <cmath>
#include <limits>

namespace
{
    PianoRollMidiFile::Take refused (const juce::String& title, const juce::String& message)
    {
        // A fresh take is built here, so events gathered before a late refusal are not handed
        // back.
        PianoRollMidiFile::Take take;
        take.errorTitle = title;
        take.errorMessage = message;
        return take;
    }

    // Status bytes 0x80 to 0x8f are note-offs and 0x90 to 0x9f note-ons, one value per channel. A
    // message without data gets status 0 and fails the test.
    bool isNoteMessage (const juce::MidiMessage& m)
    {
        const auto status = m.getRawDataSize() > 0 ? m.getRawData()[0] : 0;
        return status >= 0x80 && status <= 0x9f;
    }
}

PianoRollMidiFile::Take PianoRollMidiFile::readTake (const juce::File& file, double bpm, double sampleRate)
{
    const auto quoted = "\"" + file.getFileName() + "\"";
    const auto unreadable = [&] {
        return refused ("MIDI File Error", "Could not read the MIDI file " + quoted
                                               + ". It may be damaged or not a standard MIDI file. The current input is unchanged.");
    };

    if (file.isDirectory())
        return unreadable();

    auto read = MidiFileReader::read (file);
    if (! read.wasRead())
        return unreadable();
    auto& midiFile = read.midi;

    // Positions divide by the ticks per quarter note: 0 would divide by zero, and an SMPTE
    // format (negative) would place every note before the start.
    const auto ticksPerQuarter = (int) midiFile.getTimeFormat();
    if (ticksPerQuarter <= 0)
    {
        const auto why = ticksPerQuarter == 0 ? juce::String ("has a time division of 0 ticks per quarter note")
                                              : juce::String ("counts time in SMPTE frames instead of ticks per quarter note");
        return refused ("Unsupported MIDI File", "The MIDI file " + quoted + " " + why
                                                     + ", which cannot be placed on the beat. The current input is unchanged.");
    }

    // Written as a negation so that NaN also falls back to 120.
    if (! (bpm > 0.0))
        bpm = 120.0;

    // At 120 bpm, 44100 Hz and 480 ticks per quarter note this is 0.5 * 44100 / 480 = 45.9375
    // samples per tick.
    const auto samplesPerTick = 60.0 / bpm * sampleRate / ticksPerQuarter;
    Take take;
    double lastTick = 0.0;
    bool hasNoteOn = false;

    for (int t = 0; t < midiFile.getNumTracks(); ++t)
    {
        const auto* track = midiFile.getTrack (t);
        if (track == nullptr)
            continue;

        // Taken over all events, not just notes, so silence written after the last note still
        // counts towards the length.
        lastTick = juce::jmax (lastTick, track->getEndTime());

        for (const auto* holder : *track)
        {
            const auto& m = holder->message;
            if (! isNoteMessage (m))
                continue;

            // Sample positions are ints: a note that far out is past any take anyway.
            const auto position = samplesPerTick * m.getTimeStamp();
            // The check must come before the cast below, because converting a double outside the
            // int range is undefined. The negated form rejects NaN too.
            if (! (position >= 0.0 && position <= (double) std::numeric_limits<int>::max()))
                return refused ("MIDI File Too Long", "The MIDI file " + quoted
                                                          + " runs too long to be used as input. The current input is unchanged.");

            // A note-on with velocity 0 counts as a note-off here, so a file holding nothing else
            // is refused below.
            hasNoteOn = hasNoteOn || m.isNoteOn();
            // The buffer keeps its events sorted by position, which merges the tracks into one
            // time order.
            take.midi.addEvent (m, (int) position);
        }
    }

    if (! hasNoteOn)
        return refused ("No Notes", "The MIDI file " + quoted + " contains no notes. The current input is unchanged.");

    const auto bar = 4.0 * 60.0 / bpm;
    const auto seconds = lastTick / ticksPerQuarter * 60.0 / bpm;
    // At 120 bpm a bar lasts 2 s, so 5 s is 2.5 bars and becomes 3 bars, or 6 s. The small
    // subtraction keeps a rounding error such as 4.0000000001 bars from adding a fifth.
    take.lengthSeconds = std::ceil (seconds / bar - 1.0e-9) * bar;   // an exact bar count stays
    return take;
}

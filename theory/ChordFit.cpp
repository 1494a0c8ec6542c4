/*
 * Loads a chord reference from a MIDI file and moves the notes of a melody onto its chords.
 * Loading turns the detector's segments into records and settles how long the pattern lasts; the
 * result is one ChordFitData value that the fitting step only reads. Fitting scales each note's
 * start into the reference's ticks, wraps it into the pattern, looks up the chord there and picks
 * a pitch by mode. A note-on and its note-off change together, or the note would keep sounding.
 */
#include "theory/ChordFit.h"

#include "core/MidiFileReader.h"
#include "core/MidiProcessor.h"
#include "core/PluginLogger.h"
#include "theory/ChordDetector.h"
#include "theory/ChordQuality.h"

#include <algorithm>
#include <cmath>

namespace
{
    int pitchClassOf (int pitch)
    {
        return ((pitch % 12) + 12) % 12;
    }

    // Spans are half-open: with chords at 0-1920 and 1920-3840, tick 1920 belongs to the second. A
    // tick in a gap gives nullptr. The pointer refers into data.segments, so it holds only while
    // that list is unchanged.
    const ChordFitSegment* findChordAt (const ChordFitData& data, juce::int64 positionTicks)
    {
        for (const auto& segment : data.segments)
            if (segment.startTick <= positionTicks && positionTicks < (juce::int64) segment.startTick + segment.lengthTicks)
                return &segment;
        return nullptr;
    }

    int fittedNoteNumber (int note, const ChordFitSegment& chord, int mode)
    {
        switch (mode)
        {
            case 0:
            case 1:
                return nearestChordTone (note, chord.pitches);
            case 2:
                // Integer division finds the octave: note 71 over a root of class 0 gives 0 + 5 *
                // 12 = 60. In the top octave the sum can pass 127 (class 11 with note 120 gives
                // 131), hence the clamp.
                return juce::jlimit (0, 127, pitchClassOf (chord.root) + (note / 12) * 12);
            default:
                return note;
        }
    }
}

ChordFitData loadChordFitData (const juce::File& file)
{
    ChordFitData data;
    if (file == juce::File() || ! file.existsAsFile())
        return data;

    auto read = MidiFileReader::read (file, true);
    if (! read.wasRead())
        return data;
    const auto midi = std::move (read.midi);

    const int timeFormat = midi.getTimeFormat();
    if (timeFormat <= 0)
    {
        PluginLogger::getInstance().info ("[ChordFit] Unsupported time format " + juce::String (timeFormat) + " in "
                                          + file.getFileName() + " (no ticks per quarter note): no chords loaded");
        return data;
    }

    // Nothing is written to the record before this point, so each early return above hands back
    // the defaults.
    data.sourceFile = file.getFullPathName();
    data.ticksPerQuarter = timeFormat;
    data.barLengthTicks = 4 * timeFormat;
    data.segments = detectChordFitSegments (midi);

    int contentEnd = data.segments.empty() ? 0 : data.segments.back().startTick + data.segments.back().lengthTicks;
    for (int t = 0; t < midi.getNumTracks(); ++t)
    {
        const auto* track = midi.getTrack (t);
        const int lastEvent = track->getNumEvents() > 0
                                  ? truncateMidiTimeToTick (track->getEventTime (track->getNumEvents() - 1))
                                  : 0;
        contentEnd = std::max (contentEnd, lastEvent);
    }

    data.patternLengthTicks = contentEnd;
    if (contentEnd > 0 && data.barLengthTicks > 0 && contentEnd % data.barLengthTicks != 0)
    {
        // With 480 ticks per quarter a bar is 1920. Content ending at 3800 lacks 40, at most 480,
        // and becomes 3840; content ending at 2000 lacks 1840 and stays 2000, so that pattern
        // repeats off the bar line.
        const int missing = data.barLengthTicks - contentEnd % data.barLengthTicks;
        const int quarterTicks = (int) std::nearbyint ((double) data.barLengthTicks * 0.25);
        // A reference that stops just short of a bar line was meant to fill the bar.
        if (quarterTicks >= missing)
        {
            data.patternLengthTicks = contentEnd + missing;
            if (! data.segments.empty())
            {
                // Without the stretch, melody notes in the added tail would find no chord and keep
                // their pitch.
                auto& last = data.segments.back();
                if (last.startTick + last.lengthTicks < data.patternLengthTicks)
                    last.lengthTicks = data.patternLengthTicks - last.startTick;
            }
        }
    }

    juce::StringArray names;
    for (const auto& segment : data.segments)
        names.add (makeChordName (pitchClassOf (segment.root), segment.name));
    PluginLogger::getInstance().debug ("[ChordFit] Loaded from " + file.getFileName() + ": " + names.joinIntoString (" "));

    return data;
}

std::vector<ChordFitSegment> detectChordFitSegments (const juce::MidiFile& file)
{
    std::vector<ChordFitSegment> result;
    for (const auto& chord : detectChordsInMidiFile (file))
    {
        ChordFitSegment segment;
        segment.root = chord.root + 48;
        for (int pitch : chord.pitches)
        {
            if (pitchClassOf (pitch) == chord.root)
            {
                segment.root = pitch;
                break;
            }
        }
        segment.name = chord.quality;
        segment.pitches = chord.pitches;
        segment.startTick = chord.startTick;
        segment.lengthTicks = chord.endTick - chord.startTick;
        result.push_back (std::move (segment));
    }
    return result;
}

juce::MidiMessageSequence applyChordFit (const juce::MidiMessageSequence& melody,
                                         const ChordFitData& data,
                                         int mode,
                                         int ticksPerQuarter)
{
    // Tested before the resolutions, so a record that failed to load returns the melody whatever
    // ticksPerQuarter is.
    if (data.segments.empty())
        return melody;

    // Positions are scaled between the two resolutions; without both there is no time base.
    if (ticksPerQuarter <= 0 || data.ticksPerQuarter <= 0)
    {
        PluginLogger::getInstance().info ("[ChordFit] Unsupported time format (melody " + juce::String (ticksPerQuarter)
                                          + ", reference " + juce::String (data.ticksPerQuarter)
                                          + " ticks per quarter note): nothing fitted");
        return {};
    }

    // Pairing writes links into the sequence, so it works on a copy; the loop relies on
    // noteOffObject to find each note's end.
    juce::MidiMessageSequence source (melody);
    source.updateMatchedPairs();

    juce::MidiMessageSequence result;
    for (int i = 0; i < source.getNumEvents(); ++i)
    {
        const auto* event = source.getEventPointer (i);
        const auto& message = event->message;

        if (message.isNoteOff())
            continue;   // matched ones travel with their note-on; unmatched ones are dropped

        if (! message.isNoteOn())
        {
            result.addEvent (message);
            continue;
        }

        const ChordFitSegment* chord = nullptr;
        if (data.patternLengthTicks > 0)
        {
            // At 960 ticks per quarter, a melody start of 8640 becomes 8640 * 480 / 960 = 4320 in
            // a 480-tick reference, and a pattern of 3840 wraps it to 480. The product is formed
            // in 64 bits because it can exceed an int.
            auto position = (juce::int64) truncateMidiTimeToTick (message.getTimeStamp()) * data.ticksPerQuarter / ticksPerQuarter;
            if (position >= data.patternLengthTicks)
                position %= data.patternLengthTicks;
            chord = findChordAt (data, position);
        }

        auto noteOn = message;
        const juce::MidiMessage* noteOff = event->noteOffObject != nullptr ? &event->noteOffObject->message : nullptr;
        // Declared outside the branch because noteOff may point at it until the events are added
        // below.
        juce::MidiMessage fittedOff;

        if (chord != nullptr && ! chord->pitches.empty())
        {
            const int newNote = fittedNoteNumber (message.getNoteNumber(), *chord, mode);
            noteOn.setNoteNumber (newNote & 0x7f);
            if (noteOff != nullptr)
            {
                fittedOff = *noteOff;
                fittedOff.setNoteNumber (newNote & 0x7f);
                noteOff = &fittedOff;
            }
        }

        result.addEvent (noteOn);
        if (noteOff != nullptr)
            result.addEvent (*noteOff);
    }

    // The copied messages carry no links, so the pairs are rebuilt from the new pitches.
    result.updateMatchedPairs();
    return result;
}

int nearestChordTone (int pitch, const std::vector<int>& chordPitches)
{
    if (chordPitches.empty())
        return pitch;

    // The chord's octaves are dropped here: pitches 52, 55, 60 become the classes 4, 7, 0, and
    // sorting makes that 0, 4, 7 and puts repeats side by side for unique.
    std::vector<int> classes;
    for (int p : chordPitches)
        classes.push_back (pitchClassOf (p));
    std::sort (classes.begin(), classes.end());
    classes.erase (std::unique (classes.begin(), classes.end()), classes.end());
    return nearestPitchInClasses (pitch, classes);
}

juce::String chordFitModeName (int mode)
{
    switch (mode)
    {
        case 1: return "scale";
        case 2: return "root";
        default: return "nearest";
    }
}

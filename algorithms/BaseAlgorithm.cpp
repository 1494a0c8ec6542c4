/*
 * Gives the generation algorithms their common groundwork: testing and reading parameters, turning
 * chord times into ticks, and reading, rewriting and writing MIDI files. A caller reads a source
 * into memory, maps its tracks and hands the result to the writer. The reading and writing
 * functions report trouble as a returned text, empty on success. The functions keep no state
 * between calls.
 */
#include "algorithms/BaseAlgorithm.h"

#include "core/MidiFileReader.h"
#include "core/PluginLogger.h"
#include "platform/FileIO.h"

#include <cmath>
#include <limits>

juce::String afterLastBackslash (const juce::File& file)
{
    return file.getFileName().fromLastOccurrenceOf ("\\", false, false);
}

bool hasParameter (const juce::var& parameters, const juce::Identifier& key)
{
    auto* dynamicObject = parameters.getDynamicObject();
    return dynamicObject != nullptr && dynamicObject->hasProperty (key) && ! parameters[key].isMethod();
}

PrecomputedChords readPrecomputedChords (const juce::var& parameters)
{
    PrecomputedChords chords;
    if (! hasParameter (parameters, "precomputedChords"))
        return chords;

    // The tempo is set as soon as the key exists, so a value that is not an array gives no
    // segments but still a tempo.
    chords.chordTempo = hasParameter (parameters, "chordTempo") ? (double) parameters["chordTempo"] : 120.0;

    if (auto* entries = parameters["precomputedChords"].getArray())
    {
        for (const auto& entry : *entries)
        {
            PrecomputedChordSegment segment;
            segment.root = (int) entry["root"];
            segment.type = entry["type"].toString();
            segment.startTime = (double) entry["startTime"];
            segment.endTime = (double) entry["endTime"];
            chords.segments.push_back (segment);
        }
    }
    return chords;
}

int precomputedChordTick (double seconds, double chordTempo, int ticksPerQuarter)
{
    // Example: 1.5 seconds at 120 BPM and 480 ticks per quarter is 120 / 60 * 480 = 960 ticks per
    // second, so tick 1440.
    const auto ticksPerSecond = (chordTempo > 0.0 ? chordTempo : 120.0) / 60.0 * ticksPerQuarter;
    const auto ticks = ticksPerSecond * seconds;
    // NaN has to go first because limiting would not remove it. The limit then comes before the
    // cast, since converting a double outside the int range is undefined.
    if (std::isnan (ticks))
        return 0;
    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), std::trunc (ticks));
}

juce::String readAlgorithmMidiFile (const juce::File& sourceFile, juce::MidiFile& midi)
{
    auto read = MidiFileReader::read (sourceFile);
    if (read.error == MidiFileReader::cannotOpen)
        return "Failed to open source file";
    if (! read.wasRead())
    {
        PluginLogger::getInstance().info ("Algorithm input refused: " + sourceFile.getFileName() + " - " + read.error);
        return "Failed to parse MIDI file";
    }
    // Reached only after a successful read, so a failure leaves the caller's midi as it was.
    midi = std::move (read.midi);
    return {};
}

juce::MidiFile transformEachTrack (const juce::MidiFile& source, int ticksPerQuarter,
                                   const std::function<juce::MidiMessageSequence (const juce::MidiMessageSequence&, int)>& transformTrack)
{
    juce::MidiFile output;
    output.setTicksPerQuarterNote (ticksPerQuarter);
    for (int t = 0; t < source.getNumTracks(); ++t)
    {
        // An empty track is still added; without it, every later track would move down one index.
        const auto* track = source.getTrack (t);
        if (track == nullptr || track->getNumEvents() == 0)
            output.addTrack (juce::MidiMessageSequence());
        else
            output.addTrack (transformTrack (*track, t));
    }
    return output;
}

std::vector<MidiNote> readNotesOfAllTracks (const juce::MidiFile& midi, int ticksPerQuarter)
{
    std::vector<MidiNote> notes;
    for (int t = 0; t < midi.getNumTracks(); ++t)
    {
        const auto& track = *midi.getTrack (t);
        if (track.getNumEvents() == 0)
            continue;
        const auto trackNotes = fromJuce (track, ticksPerQuarter).notes;
        notes.insert (notes.end(), trackNotes.begin(), trackNotes.end());
    }
    return notes;
}

juce::String writeAlgorithmMidiFile (const juce::MidiFile& midi, const juce::File& target)
{
    // The cache folder is made by the run; a missing one is not ours to create.
    if (! target.getParentDirectory().isDirectory())
        return "Failed to create output file";

    // Built in memory and put in place by one rename after one sync: never a half file.
    juce::MemoryOutputStream bytes;
    if (! midi.writeTo (bytes, 1))
        return "Failed to write MIDI file";

    juce::String error;
    if (! platform::replaceFileAtomically (target, bytes.getData(), bytes.getDataSize(), &error))
    {
        PluginLogger::getInstance().debug ("Algorithm output not written: " + target.getFileName() + " - " + error);
        // The start of the platform's error text picks the message, so this test depends on that
        // wording.
        return error.startsWith ("cannot create") ? "Failed to create output file" : "Failed to write MIDI file";
    }
    return {};
}

#include "algorithms/BaseAlgorithm.h"

namespace
{
    // A property that is there and is not a method, the way every parameter key is tested.
    bool hasValue (const juce::var& object, const juce::Identifier& key)
    {
        auto* dynamicObject = object.getDynamicObject();
        return dynamicObject != nullptr && dynamicObject->hasProperty (key) && ! object[key].isMethod();
    }
}

PrecomputedChords readPrecomputedChords (const juce::var& parameters)
{
    PrecomputedChords chords;
    if (! hasValue (parameters, "precomputedChords"))
        return chords;

    chords.chordTempo = hasValue (parameters, "chordTempo") ? (double) parameters["chordTempo"] : 120.0;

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

juce::String writeAlgorithmMidiFile (const juce::MidiFile& midi, const juce::File& target)
{
    juce::FileOutputStream stream (target);
    if (stream.failedToOpen())
        return "Failed to create output file";

    stream.setPosition (0);
    stream.truncate();
    const bool written = midi.writeTo (stream, 1);
    stream.flush();
    if (! written || stream.getStatus().failed())
    {
        target.deleteFile();
        return "Failed to write MIDI file";
    }
    return {};
}

#pragma once

#include "core/NoteTrack.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/** What a run hands an algorithm besides the files: the caller's parameter object (as a rule a
    DynamicObject with string keys) and the run seed (0 = not set). */
struct AlgorithmParams
{
    juce::var parameters;
    juce::int64 seed = 0;
};

/** One variation an algorithm attempted, in the order it made them. */
struct AlgorithmResult
{
    juce::String outputPath;   // full path of the file written; empty when the variation failed
    juce::String name;         // the variation's name, chosen by the algorithm; may be empty
    bool success = false;
    juce::String errorMessage;   // set exactly when success is false
};

/** The algorithm manager's record of one result: what the run pipeline turns into a generation. */
struct AlgorithmOutput
{
    juce::String outputPath;
    juce::String algorithmId;   // the id the algorithm was run under
    juce::String name;
    bool success = false;
    juce::String errorMessage;   // the algorithm's own reason when success is false
};

/** One chord of the parameter "precomputedChords", as the chord-aware algorithms keep it. */
struct PrecomputedChordSegment
{
    int root = 0;             // pitch class 0 to 11
    juce::String type;        // chord quality name
    double startTime = 0.0;   // seconds at the chord tempo
    double endTime = 0.0;
};

/** The chords a caller found in the input, read from a parameter object. */
struct PrecomputedChords
{
    std::vector<PrecomputedChordSegment> segments;
    double chordTempo = 0.0;   // BPM of the segment times; 0 when no chords were given
};

/** A file's name after its last backslash (the whole name when it has none): a path written on
    Windows can reach us as one name. Any thread. */
juce::String afterLastBackslash (const juce::File& file);

/** True when a parameter object holds key with a value that is not a method: the way every
    parameter key is tested. Any thread. */
bool hasParameter (const juce::var& parameters, const juce::Identifier& key);

/** Reads "precomputedChords" (array of {"root", "type", "startTime", "endTime"}) and "chordTempo"
    (default 120) from a parameter object; missing keys read as 0, the empty text or 0.0. Without
    "precomputedChords" the result is empty with chord tempo 0. Any thread. */
PrecomputedChords readPrecomputedChords (const juce::var& parameters);

/** The tick of a chord time in seconds at chordTempo (0 or below reads as 120 BPM), truncated
    toward zero and kept inside the int range; NaN reads as 0. Any thread. */
int precomputedChordTick (double seconds, double chordTempo, int ticksPerQuarter);

/** The interface of every generation algorithm: it reads one source MIDI file and writes one
    standard MIDI file per variation into an output folder.

    The getters return per-class constants (the catalogue's texts, see AlgorithmCatalogue). process
    runs on a background thread; an instance that keeps run settings in members is not re-entrant,
    so its owner serialises its runs (AlgorithmManager holds one lock per instance). Failures come
    back as results with success false, never as exceptions; an exception that escapes anyway
    belongs to the caller's thread, which must catch it.
*/
class BaseAlgorithm
{
public:
    virtual ~BaseAlgorithm() = default;

    /** The lower-case id: the manager's key, the settings group and a generation's algorithmName. */
    virtual juce::String getId() const = 0;
    virtual juce::String getName() const = 0;
    /** Hashed into run seeds and placed in output file names. */
    virtual juce::String getShortName() const = 0;
    virtual juce::String getDescription() const = 0;
    /** Per-class constants that nothing reads; kept so every class reports the catalogue's values. */
    virtual int getNumericTrait() const = 0;
    virtual bool getFlagTrait() const = 0;

    /** Appends one result per variation attempted to results (empty on entry). */
    virtual void process (std::vector<AlgorithmResult>& results,
                          const juce::File& sourceFile,
                          const juce::File& outputFolder,
                          const AlgorithmParams& params,
                          int variationCount) = 0;
};

/** Reads an algorithm's source file whole into midi through MidiFileReader (unknown chunks, a
    wrong track count and a type-0 file of several tracks are read). Returns the failure text
    ("Failed to open source file" or "Failed to parse MIDI file"; the reader's own reason goes to
    the log), or an empty text when it was read. Worker threads. */
juce::String readAlgorithmMidiFile (const juce::File& sourceFile, juce::MidiFile& midi);

/** Rewrites a file track by track: a file at ticksPerQuarter with one track per source track, a
    track without events staying empty and every other one replaced by transformTrack (track,
    track index). What transformTrack throws is passed on. Any thread. */
juce::MidiFile transformEachTrack (const juce::MidiFile& source, int ticksPerQuarter,
                                   const std::function<juce::MidiMessageSequence (const juce::MidiMessageSequence&, int)>& transformTrack);

/** The notes of every track of a file read at ticksPerQuarter, track after track, each track's
    in the order the note model reads them. Any thread. */
std::vector<MidiNote> readNotesOfAllTracks (const juce::MidiFile& midi, int ticksPerQuarter);

/** Writes an algorithm's output file (format 1) whole or not at all: built in memory, written to
    a temporary name beside the target, synced once and renamed over it, so a failed write leaves
    no half file in the cache folder. A missing folder is not created. Returns the failure text
    ("Failed to create output file" or "Failed to write MIDI file"), or an empty text when the
    file was written. Worker threads. */
juce::String writeAlgorithmMidiFile (const juce::MidiFile& midi, const juce::File& target);

#pragma once

#include "algorithms/BaseAlgorithm.h"
#include "algorithms/BassPatterns.h"
#include "core/NoteTrack.h"
#include "theory/SeededRandom.h"

#include <utility>
#include <vector>

/** Turns the chords of a MIDI file into bass lines, one file per variation.

    Each melodic track is cut into chord spans (the caller's chord windows, or the chord detector's
    chords), one of seven bass patterns writes a line over them (see BassPatterns), and the line is
    then placed in a register, humanised and, for Velmor Style and Pitch Bender, given pitch-bend
    gestures. Drum tracks, tracks without notes and tracks without chords are copied unchanged.
    Every variation reseeds from the run seed and its own number, so one seed gives one set of
    files. A file whose time format is not at least 4 ticks per quarter note is refused.

    Parameters: "pattern" ("Walking", "Lowest", "Rolling" (8th and 16th taking turns), "Rolling
    8th", "Rolling 16th", "Velmor Style", "Pitch Bender", anything else Root), "density" (percent),
    "octave", "octaveEnabled" (only the text "true"), "slideDensity" (percent, negative: follow the
    density), "precomputedChords" and "chordTempo".

    Keeps the settings of the current run in members: not re-entrant, callers serialise runs on one
    instance. Any thread except the audio thread (reads and writes files, logs).
*/
class BassFromChordAlgorithm : public BaseAlgorithm
{
public:
    juce::String getId() const override;
    juce::String getName() const override;
    juce::String getShortName() const override;
    juce::String getDescription() const override;
    int getNumericTrait() const override;
    bool getFlagTrait() const override;

    /** Appends exactly variationCount results (none below 1). */
    void process (std::vector<AlgorithmResult>& results,
                  const juce::File& sourceFile,
                  const juce::File& outputFolder,
                  const AlgorithmParams& params,
                  int variationCount) override;

    /** The pattern number of a "pattern" text, compared exactly: 0 Root ... 6 Pitch Bender. */
    static int parsePatternNumber (const juce::String& patternText);

    /** The result and file name of a pattern number: "Root", "Walking", "Lowest", "Roll-8th",
        "Roll-16th", "Velmor", "PitchBend". */
    static juce::String getPatternLogName (int patternNumber);

    /** Shifts the whole line by octaves so that its lowest pitch lands in octave + 2 (36 ... 47 for
        octave 1), each pitch then limited to 0 ... 127. No notes: nothing. */
    static void placeOctave (std::vector<MidiNote>& notes, int octave);

    /** Occasional octave jumps (never for the Rolling patterns, never out of 28 ... 60) and a
        velocity spread chosen once per line, velocities limited to 40 ... 127. Draws in a fixed
        order per note. */
    static void humanise (std::vector<MidiNote>& notes, int patternNumber, SeededRandom& random);

    /** Velmor Style's slides: a bend into or out of some leaps of a fifth and more, with a chance
        of slideDensity percent x 0.6 (negative slideDensity: density x 0.3 + 0.3). A slide that
        would start before tick 0 is left out. Appends to bends. */
    static void addVelmorSlides (const std::vector<MidiNote>& notes, int slideDensity, double density, int ticksPerQuarter,
                                 SeededRandom& random, std::vector<PitchBendEvent>& bends);

    /** Pitch Bender's bends: each note starts centred and bends towards the next note (the last
        note towards a whole tone inward) by up to two semitones times the density, 10 ticks before
        its end, or at its start when it is shorter than that. Appends to bends. */
    static void addPitchBenderBends (const std::vector<MidiNote>& notes, double density, std::vector<PitchBendEvent>& bends);

    /** The spans of the chord windows (seconds at chordTempo; 0 or below reads as 120) that hold
        at least one of the notes, with root -1. */
    static std::vector<BassChordInfo> collectWindowSpans (const std::vector<MidiNote>& notes, int ticksPerQuarter,
                                                          const std::vector<std::pair<double, double>>& windows, double chordTempo);

    /** The chord detector's chords of these notes that hold at least one note start, with their roots. */
    static std::vector<BassChordInfo> detectChordBoundaries (const std::vector<MidiNote>& notes, int ticksPerQuarter);

private:
    AlgorithmResult generateVariation (const juce::File& sourceFile, const juce::File& outputFolder,
                                       const juce::String& logName, SeededRandom& random);
    juce::MidiMessageSequence transformTrack (const juce::MidiMessageSequence& track, int ticksPerQuarter, SeededRandom& random);

    int patternNumber = 0;
    double density = 0.5;
    int octave = 1;
    bool octaveEnabled = true;
    int slideDensity = -1;
    std::vector<std::pair<double, double>> chordWindows;   // start and end in seconds
    double chordTempo = 0.0;                               // 0: no chord windows given
};

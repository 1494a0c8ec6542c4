#pragma once

#include "algorithms/BaseAlgorithm.h"
#include "algorithms/ChordSpan.h"
#include "core/NoteTrack.h"
#include "theory/SeededRandom.h"

#include <functional>
#include <vector>

/** The values of one chord-to-melody call, read from the parameter object. */
struct Chord2MelodySettings
{
    juce::String source { "Patterns" };   // exactly "Patterns" walks a motif; anything else generates
    double density = 0.5;                 // 0 to 1
    double noteLength = 0.6;              // 0 to 1
    int lowNote = 48;                     // 0 to 127, never above highNote once read
    int highNote = 72;
    juce::String phrasing { "None/Legato" };
};

/** Writes a new monophonic melody over the chords of every non-drum track of a MIDI file.

    The chords come from the caller ("precomputedChords"), from the chord detector when the track
    is a chord progression, or one per bar from the most frequent pitch class of a melody. Two
    ways to fill them: "Patterns" walks one interval motif of the melodic motif library over the
    whole loop, locked to the track's best scale and not repeated within a call until every motif
    has been used; "Generated" walks chord tones with voice-leading costs over a two-bar rhythm
    repeated across the loop. An optional phrasing pass ("Tight", "Natural", "Loose") then
    shortens notes and leaves breathing gaps between phrases.

    Each variation seeds its own random source from the clock, the source path, the short name
    and its index, so the run seed of the parameters has no effect. Drum tracks and tracks without
    notes are copied unchanged.

    The caller's chords live in members for the length of one process call, so an instance is not
    re-entrant; the algorithm manager serialises its runs. Runs on the algorithm-run thread
    (reads and writes files, logs).
*/
class Chord2MelodyAlgorithm : public BaseAlgorithm
{
public:
    juce::String getId() const override;
    juce::String getName() const override;
    juce::String getShortName() const override;
    juce::String getDescription() const override;
    int getNumericTrait() const override;
    bool getFlagTrait() const override;

    /** Appends one result per variation: "C2M" for a single one, else "C2M1", "C2M2", ... */
    void process (std::vector<AlgorithmResult>& results,
                  const juce::File& sourceFile,
                  const juce::File& outputFolder,
                  const AlgorithmParams& params,
                  int variationCount) override;

    /** The settings of a parameter object: keys are read only when present, numbers clamped to
        their ranges. A lowNote above highNote is swapped with it (and logged), so the range is
        never empty. */
    static Chord2MelodySettings readSettings (const juce::var& parameters);

    /** One variation in the chord-tone voice-leading mode; the result is named "C2M". */
    AlgorithmResult generateGeneratedMode (const Chord2MelodySettings& settings, const juce::File& sourceFile,
                                           const juce::File& outputFolder, SeededRandom& random) const;

    /** One variation in the motif mode; takes its motif past the names in usedMotifNames and adds
        the one it took. The result is named "C2M". */
    AlgorithmResult generatePatternsMode (const Chord2MelodySettings& settings, const juce::File& sourceFile,
                                          const juce::File& outputFolder, SeededRandom& random,
                                          juce::StringArray& usedMotifNames) const;

    /** The caller's chords in ticks: seconds at chordTempo (120 when it is not above 0), truncated. */
    static std::vector<ChordSpan> convertPrecomputedChords (const std::vector<PrecomputedChordSegment>& segments,
                                                            double chordTempo, int ticksPerQuarter);

    /** Whole bars covering a track of this length. */
    static int getLoopLengthTicks (int trackLengthTicks, int ticksPerQuarter);

private:
    enum class Mode
    {
        generated,
        patterns
    };

    /** Builds the melody of one track with notes: its notes, loop length and ppq in, notes out. */
    using MelodyBuilder = std::function<std::vector<MidiNote> (const NoteTrack&, int loopLengthTicks, int ticksPerQuarter)>;

    /** Reading, per-track handling and writing shared by both modes. */
    AlgorithmResult runVariation (const juce::File& sourceFile, const juce::File& outputFolder,
                                  const MelodyBuilder& buildMelody) const;

    std::vector<ChordSpan> findChords (const NoteTrack& track, int loopLengthTicks, Mode mode) const;

    std::vector<PrecomputedChordSegment> precomputedChords;
    double chordTempo = 0.0;
};

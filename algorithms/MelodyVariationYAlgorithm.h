#pragma once

#include "algorithms/BaseAlgorithm.h"
#include "algorithms/MelodyVariationYAnalysis.h"
#include "core/NoteTrack.h"
#include "theory/SeededRandom.h"

#include <vector>

/** Rewrites every track of a MIDI file into a natural-sounding variation of itself.

    A drum track is thinned and humanised. Any other track is analysed (chords or melody, detected
    or given chords, scale and tonic, contour) and handed to one of seven strategies chosen from
    that analysis, the intensity and one random draw; the melodic strategies live in
    MelodyVariationYMelodicStrategies, the chord strategies in MelodyVariationYChordStrategies.
    Tracks keep their positions and their tempo, time-signature and controller events.

    Parameters: "intensity" (0 to 100, default 50; up to 33 "subtle", up to 66 "moderate", above
    "strong"), "rhythm" (only the exact text "Preserve" keeps timing), "tonality" (logged only),
    "precomputedChords" and "chordTempo" (given chords replace detection). Each variation seeds
    itself from the source path, the short name and its index; the run seed is not used.

    Holds the given chords of the current run in members, so one instance must not run two calls
    at once (the algorithm manager serialises them). Any thread except the audio thread (reads and
    writes files, logs).
*/
class MelodyVariationYAlgorithm : public BaseAlgorithm
{
public:
    /** What separateChordNotes finds: the kind of input and its notes split by onset. */
    struct ChordSeparation
    {
        InputKind kind = InputKind::Melodic;
        bool hasChordOnsets = false;
        std::vector<MidiNote> melodyNotes;
        std::vector<MidiNote> chordNotes;
    };

    struct KeyChoice
    {
        juce::String scaleName { "Major" };
        int tonic = 0;
    };

    juce::String getId() const override;
    juce::String getName() const override;
    juce::String getShortName() const override;
    juce::String getDescription() const override;
    int getNumericTrait() const override;
    bool getFlagTrait() const override;

    /** Appends one result per variation (none for a count of 0 or less), failed ones included. */
    void process (std::vector<AlgorithmResult>& results,
                  const juce::File& sourceFile,
                  const juce::File& outputFolder,
                  const AlgorithmParams& params,
                  int variationCount) override;

    /** The failure of a variation that came out as its input (the same pitches at the same starts)
        however often it was tried. */
    static constexpr const char* sameAsInput = "The variation came out the same as its input";

    /** One output file; sets the result's name first, then its path, success and message. Never
        throws: exceptions end in the result. A variation with the input's pitches at the input's
        starts is drawn again from the same random source, a few times, then fails (sameAsInput).
        Pitched notes end within the piano's keyboard (foldIntoKeyboard). */
    void generateVariation (AlgorithmResult& result, const juce::File& sourceFile, const juce::File& outputFolder,
                            const juce::String& styleWord, const juce::String& resultName, SeededRandom& random,
                            double intensity, bool preserveRhythm) const;

    /** Replaces the given chords the analysis uses (process does this at the start of each run). */
    void setPrecomputedChords (const PrecomputedChords& chords);

    /** The analysis of one non-drum track at the track's own ticks per quarter note; uses the
        given chords when there are any. */
    MelodyInputAnalysis analyzeInput (const NoteTrack& track) const;

    /** Notes sharing an onset cell of ticksPerQuarter / 40 ticks (at least 1) form a chord onset;
        the share of chord onsets decides the kind (above 0.7 chordal, above 0.3 mixed). */
    static ChordSeparation separateChordNotes (const std::vector<MidiNote>& notes, int ticksPerQuarter);

    /** One chord per two-quarter window holding two or more notes, rooted on its lowest note. */
    static std::vector<VariationChord> analyzeChordSegments (const std::vector<MidiNote>& chordNotes, int ticksPerQuarter);

    /** The scale and tonic covering the most note duration, ties settled by the key detector's
        verdict, the tonic's own weight and the first and last note. No notes give C "Major". */
    static KeyChoice estimateKey (const std::vector<MidiNote>& notes);

    /** From the first, middle and last pitch (list order); fewer than two notes are Static. */
    static MelodicContour classifyContour (const std::vector<MidiNote>& notes);

    /** The strategy an analysis gets for the first draw x: "melodic_answer",
        "melodic_development", "mixed_continuation", "chord_progression", "chord_continuation",
        "sustained_chords" or "chord_contour_aware". */
    static juce::String selectStrategyName (const MelodyInputAnalysis& analysis, double x, const juce::String& styleWord);

    /** Draws x, then runs the strategy selectStrategyName names. */
    static std::vector<MidiNote> chooseStrategy (const std::vector<MidiNote>& notes, const MelodyInputAnalysis& analysis,
                                                 SeededRandom& random, const juce::String& styleWord, bool preserveRhythm,
                                                 int ticksPerQuarter, double intensity);

    /** Keeps every note with preserveRhythm, otherwise each with probability 0.9 ("subtle"), 0.7
        ("moderate") or 0.5, nudging kept notes by up to 6 ticks; velocities move by up to 15. */
    static std::vector<MidiNote> varyDrumTrack (const std::vector<MidiNote>& notes, SeededRandom& random,
                                                const juce::String& styleWord, bool preserveRhythm);

    /** The nearest pitch (within -6 ... +5 semitones, the scale's order first on ties) whose class
        is in the scale, kept inside 0 ... 127. An empty interval list leaves the pitch alone. */
    static int snapToScale (int pitch, const std::vector<int>& intervals, int tonic);

    /** The pitch n scale degrees away (a pitch outside the scale counts as its nearest degree);
        n = 0 gives that degree. Not clamped to 0 ... 127. */
    static int stepInScale (int pitch, const std::vector<int>& intervals, int tonic, int n);

    /** "subtle" up to 33, "moderate" up to 66, "strong" above. */
    static juce::String styleWordFor (double intensity);

    /** The intensity in general notation with up to six significant digits: "50", "62.5". */
    static juce::String formatIntensity (double intensity);

private:
    std::vector<PrecomputedChordSegment> precomputedChords;
    double chordTempo = 0.0;
};

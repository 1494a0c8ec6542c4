#pragma once

#include "algorithms/BaseAlgorithm.h"
#include "core/NoteTrack.h"

#include <vector>

class SeededRandom;

/** The four texts one run hands to each of its variations. */
struct ChordGenSettings
{
    juce::String rhythmPattern { "Follow melody" };   // a key of chordRhythmPatternTable
    juce::String harmonicVariation { "None" };        // "None", "Subtle", "Full" or any other text
    juce::String complexity { "triads" };             // lower case; see diatonicChordType
    juce::String registerName { "mid" };              // a key of registerRangeTable
};

/** Harmonises a melody: every melodic track of the source file has its notes replaced by chords
    in the key of its melody, voiced with voice leading inside a register, placed on the melody's
    onsets or in a named rhythm pattern, with humanised velocities and octaves. Drum tracks and
    tracks without notes are copied unchanged. Each variation seeds itself from the clock (the run
    seed is not read), so fix the clock with setSeedClockForTesting for repeatable output.

    The static members are the chord vocabulary (chord types per scale degree, chord notes in a
    register, voicing candidates, voice-leading distance, rhythm rendering); they read only their
    arguments and the constant music tables, so any thread may call them. Other generators (the
    create-from-scratch chord clips, the band arranger) build on them.

    The instance keeps no state between calls; process runs on a worker thread (reads and writes
    files, logs) and never on the audio thread.
*/
class ChordGeneratorAlgorithm : public BaseAlgorithm
{
public:
    /** A list of pitches, as chord notes or one voicing. */
    using Pitches = std::vector<int>;

    juce::String getId() const override;
    juce::String getName() const override;
    juce::String getShortName() const override;
    juce::String getDescription() const override;
    int getNumericTrait() const override;
    bool getFlagTrait() const override;

    /** Reads "rhythmPattern" (default "Follow melody"), "harmonicVariation" (default "None") and
        "complexity" (default "triads", lower-cased); the register is always "mid". Appends one
        result per variation, named "Chords" for a single one and "Chords1", "Chords2", ...
        otherwise; none for a count of 0 or less. */
    void process (std::vector<AlgorithmResult>& results,
                  const juce::File& sourceFile,
                  const juce::File& outputFolder,
                  const AlgorithmParams& params,
                  int variationCount) override;

    /** One variation: reads the source, rewrites its melodic tracks and writes the output file.
        Fills result (whose name the caller may set afterwards); the file name carries "Chords". */
    static void generateVariation (AlgorithmResult& result, const juce::File& sourceFile, const juce::File& outputFolder,
                                   const ChordGenSettings& settings, SeededRandom& random, int variationIndex);

    //==============================================================================================
    // Chord vocabulary.

    /** The diatonic chord type ("major", "minor7", "dominant9", ...) of a scale degree (taken
        modulo 7). mode "Major" (exact) picks the major rows, any other text the minor rows; a
        complexity starting with "9th" picks ninth chords, else one starting with "7th" seventh
        chords, else triads (case-sensitive: "7ths" gives sevenths, "sevenths" triads). */
    static juce::String diatonicChordType (int degree, const juce::String& mode, const juce::String& complexity);

    /** The chord's pitches inside the register, ascending, one per interval that fits (equal
        pitches stay in). An unknown type counts as "major", an unknown register as "mid". */
    static Pitches buildChordNotes (int rootPitchClass, const juce::String& chordType, const juce::String& registerName);

    /** The chord notes laid out in a named rhythm pattern for one bar starting at barStartTick,
        in ticks of ticksPerQuarter. A variant index of 1 or more selects the pattern's variant
        ".2", ".3", ".4", ".2" ... when it exists and scales every hit's length by 1.0, 0.6, 1.3
        or 0.8 (single-precision factors: 1.3 x 360 gives 467). Hits come onset by onset, the
        notes of each in input order. "Follow melody", "Random" and unknown names return the
        notes unchanged. Draws no random numbers. */
    static std::vector<MidiNote> applyRhythmPattern (const std::vector<MidiNote>& chordNotes, const juce::String& patternName,
                                                     int barStartTick, int ticksPerQuarter, int variantIndex);

    /** The candidate voicings of a chord in a register (see buildVoicingCandidates), widened by
        an octave either side when none fits, and as a last resort the single voicing
        buildChordNotes gives. */
    static std::vector<Pitches> voiceChordInRegister (int rootPitchClass, const juce::String& chordType,
                                                      const juce::String& registerName);

    /** Every inversion of the intervals, each at the octave offsets -24 ... +24 around
        60 + root, that lies wholly within [lowNote, highNote]: inversion by inversion, lowest
        offset first. */
    static std::vector<Pitches> buildVoicingCandidates (const Pitches& intervals, int rootPitchClass, int lowNote, int highNote);

    /** The sum of the distances between the sorted pitches of both lists, over the shorter. */
    static int voiceLeadingDistance (const Pitches& a, const Pitches& b);

    //==============================================================================================
    // Stages of one track, exposed for tests.

    /** At most one note per onset position, ascending: the highest note there, its start moved
        to the position. Positions are the beat grid when at least two notes fall on it, else
        the beat grid within a 32nd note, else a 32nd-note grid. */
    static std::vector<MidiNote> buildMelodySkeleton (const std::vector<MidiNote>& notes, int ticksPerQuarter);

    /** The index of the pitch class (0 ... 11, above the key root) in the scale, or of its
        circularly nearest entry (the lower index on a tie). */
    static int scaleDegreeOf (int pitchClassAboveRoot, const Pitches& scale);

    /** The chord degree after the harmonic variation ("None", "Subtle", "Full"; any other text
        keeps the degree after one draw). */
    static int decideVariation (int chordDegree, const juce::String& mode, const juce::String& harmonicVariation,
                                SeededRandom& random);

    /** The candidate closest to the previous voicing (the first on a tie, or when there is no
        previous voicing); empty when there are no candidates. */
    static Pitches pickNearestVoicing (const std::vector<Pitches>& candidates, const Pitches& previousVoicing);

    /** Random velocity spread (then 40 ... 120) and occasional octave shifts within 36 ... 96. */
    static void humanise (std::vector<MidiNote>& notes, SeededRandom& random);
};

#pragma once

#include "algorithms/BaseAlgorithm.h"
#include "core/NoteTrack.h"
#include "theory/SeededRandom.h"

#include <vector>

/** Finds short melodic motifs that recur in the top voice of a MIDI file and builds a new loop
    from at most two of them.

    A motif is a pattern of pitch intervals together with a pattern of onset gaps (quantised to a
    32nd-note grid). The motifs that recur most without overlapping are ranked, the strongest ones
    shuffled by the variation's random source, and the first one or two are laid out four times in
    one of four arrangement forms, each copy transposed by a fixed number of semitones, then tiled
    to the target length. When nothing recurs, the first few notes of the input stand in.

    Every variation writes one single-track file. The variations of one run differ only through
    their random sources (seeded from the clock, the source path and the variation index); the run
    seed is not used.

    Keeps no run state in the object, so one instance may serve several calls at once. Any thread
    except the audio thread (reads and writes files, logs).
*/
class MotifExtractorAlgorithm : public BaseAlgorithm
{
public:
    enum class ArrangementType
    {
        Sequential = 0,     // A A B B
        Alternating = 1,    // A B A B
        CallResponse = 2,   // A A B A
        Progressive = 3     // A B A+5 B+7
    };

    /** The settings of one process call, read from the parameters. */
    struct RunSettings
    {
        juce::String arrangement { "Sequential" };
        int maxMotifLength = 8;   // in intervals: a motif of length k spans k + 1 notes
        int minMotifLength = 3;
        int maxMotifs = 2;
        int numBars = 0;   // below 1: as long as the input
    };

    /** One place where a motif occurs. */
    struct MotifOccurrence
    {
        int melodyIndex = 0;   // index in the melody line of the occurrence's first note
        int startTick = 0;
        int pitch = 0;
        std::vector<int> noteIndices;   // per motif note, its index in the start-sorted note list; empty for the fallback motif
    };

    /** A candidate or chosen motif. */
    struct Motif
    {
        std::vector<int> intervals;   // later pitch minus earlier, one per step
        std::vector<int> rhythm;      // onset gaps in ticks, one per step
        int length = 0;               // number of notes: steps + 1
        int occurrenceCount = 0;
        int coverage = 0;                           // length * occurrenceCount
        int score = 0;                              // (occurrenceCount - 1) * length
        std::vector<MotifOccurrence> occurrences;   // ascending melodyIndex
    };

    juce::String getId() const override;
    juce::String getName() const override;
    juce::String getShortName() const override;
    juce::String getDescription() const override;
    int getNumericTrait() const override;
    bool getFlagTrait() const override;

    /** Clears results and appends exactly one result per variation (none for a count of 0 or
        less). Reads "arrangement", "maxMotifLength", "minMotifLength" and "numBars". Results are
        named "Motif1", "Motif2", ... when more than one variation is asked for; a single
        successful one carries the arrangement text. */
    void process (std::vector<AlgorithmResult>& results,
                  const juce::File& sourceFile,
                  const juce::File& outputFolder,
                  const AlgorithmParams& params,
                  int variationCount) override;

    /** One variation: fills the result's path, success flag and error; on success also its name
        (the arrangement text). */
    static void generateVariation (AlgorithmResult& result, const juce::File& sourceFile, const juce::File& outputFolder,
                                   const RunSettings& settings, SeededRandom& random);

    /** Case-insensitive: "Alternating"/"ABAB", then "Call"/"AABA", then "Progressive"/"ABCD";
        anything else is Sequential. */
    static ArrangementType parseArrangementType (const juce::String& text);

    /** The recurring motifs of the top voice, strongest first (score, then coverage, then the
        earlier first occurrence). notes must be sorted by start tick. Empty for fewer than six
        notes or melody notes. */
    static std::vector<Motif> findMotifs (const std::vector<MidiNote>& notes, int minLength, int maxLength, int ticksPerQuarter);

    /** "P:" + intervals + "_R:" + rhythm, each joined by ",", e.g. "P:2,2,-4_R:240,240,480". */
    static juce::String makeMotifKey (const std::vector<int>& intervals, const std::vector<int>& rhythm);

    /** Four copies of the first one or two motifs in the arrangement's form, tiled and clipped to
        targetLengthTicks; notes with no length left are removed. Empty when there is no motif. */
    static std::vector<MidiNote> buildArrangement (const std::vector<Motif>& motifs, const std::vector<MidiNote>& notes,
                                                   ArrangementType type, int targetLengthTicks, int ticksPerQuarter);

    /** The notes of the motif's first occurrence (with the chord tones on the melody's channel),
        moved so that its first note starts at targetTick with targetPitch. */
    static std::vector<MidiNote> placeMotifCopy (const Motif& motif, const std::vector<MidiNote>& notes,
                                                 int targetPitch, int targetTick);

    /** A motif's length on the time line: its gaps plus one quarter note. */
    static int getMotifSpanTicks (const Motif& motif, int ticksPerQuarter);

private:
    static std::vector<int> extractMelodyLine (const std::vector<MidiNote>& notes);
    static bool isContainedIn (const Motif& inner, const Motif& outer);
    static bool compareMotifs (const Motif& a, const Motif& b);
};

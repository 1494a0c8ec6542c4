#pragma once

#include "algorithms/BaseAlgorithm.h"
#include "algorithms/MarkovChainTypes.h"
#include "core/NoteTrack.h"
#include "theory/SeededRandom.h"

#include <vector>

/** Re-voices every track of a MIDI file with a Markov chain learnt from that same track.

    A state describes a note by its pitch, the time to the next note, its velocity step, its
    length class and its eighth of the bar. A new melody walks those states on the source's own
    onsets, lengths and channels, with a pull towards the detected key, a penalty on recently used
    pitches, a sharpened and cut-off distribution, occasional random jumps and cadence notes near
    the end; pitches never leave the track's own range. An optional thinning pass then removes
    notes where the source is dense. Tracks without notes, or with a single note, are copied
    unchanged, so the output has one track per input track.

    One random source serves all variations of a call in order, seeded from the run seed (or, when
    that is 0, from the clock and the source path), so one seed gives one set of files. Variations
    are named "v1", "v2", ...

    Stateless between calls. Any thread except the audio thread (reads and writes files, logs).
*/
class MelodyVariationMarkovAlgorithm : public BaseAlgorithm
{
public:
    juce::String getId() const override;
    juce::String getName() const override;
    juce::String getShortName() const override;
    juce::String getDescription() const override;
    int getNumericTrait() const override;
    bool getFlagTrait() const override;

    /** Appends exactly variationCount results (none for 0 or less). Reads "variation" (0 ... 100,
        default 50), "tonality" ("Free", "Loose" or "In Key") and "density" (0 ... 100, default 100:
        no thinning). */
    void process (std::vector<AlgorithmResult>& results,
                  const juce::File& sourceFile,
                  const juce::File& outputFolder,
                  const AlgorithmParams& params,
                  int variationCount) override;

    /** The run settings the parameters give. */
    static MarkovRunSettings makeRunSettings (const juce::var& parameters);

    /** One output file; the result is named variantName whether it succeeded or not. */
    static AlgorithmResult generateVariation (const juce::File& sourceFile, const juce::File& outputFolder,
                                              const MarkovRunSettings& settings, const juce::String& variantName,
                                              SeededRandom& random);

    /** Each note's successors with their probabilities; empty for fewer than two notes. notes in
        start order; ppq must be positive. */
    static TransitionTable buildTransitions (const std::vector<MidiNote>& notes, int ppq);

    /** The new melody of a track: min (n, target) notes on the source's onsets, the first at tick 0.
        Empty for no notes. */
    static std::vector<MidiNote> generateFromTransitions (const std::vector<MidiNote>& notes, const TransitionTable& transitions,
                                                          const MarkovRunSettings& settings, int ppq, SeededRandom& random);

    /** The key of the notes (read at 480 ticks per quarter note whatever the file's resolution). */
    static MarkovKey estimateKey (const std::vector<MidiNote>& notes);

    /** Notes after which a phrase may end, in note order, the last note always last. */
    static std::vector<PhraseEndCandidate> findPhraseEndCandidates (const std::vector<MidiNote>& notes, int ppq);

    /** Draws the next state from one state's successors (non-empty, probabilities summing to 1). */
    static MarkovState sampleNextNote (const std::vector<MarkovTransition>& transitions, const std::vector<int>& recentPitches,
                                       const MarkovKey& key, const MarkovRunSettings& settings, SeededRandom& random);

    /** A cadence root: a pitch class weighted towards the tonic, the fifth and the third. */
    static int pickNextChordRoot (const MarkovKey& key, SeededRandom& random);

    /** The events that survive one thinning pass at the given strength (dense places lose more). */
    static std::vector<MidiNote> applyFilter (const std::vector<MidiNote>& events, double strength, int ppq, SeededRandom& random);

    /** Thinning with retries at weaker strengths until enough of the events survive. */
    static std::vector<MidiNote> thinEvents (std::vector<MidiNote> events, double thinningStrength, int ppq,
                                             int trackIndex, SeededRandom& random);

    /** The state of note index within notes: the gap to the next note (0 for the last) and the
        velocity step from the previous one (0 for the first). */
    static MarkovState makeState (const std::vector<MidiNote>& notes, size_t index, int ppq);
    static juce::uint8 getDurationClass (int durationTicks, int ppq);
    static juce::uint8 getBarSlot (int startTick, int ppq);

private:
    static juce::MidiMessageSequence varyTrack (const juce::MidiMessageSequence& track, int trackIndex, int ppq,
                                                const MarkovRunSettings& settings, SeededRandom& random);
};

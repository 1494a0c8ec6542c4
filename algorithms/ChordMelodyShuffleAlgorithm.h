#pragma once

#include "algorithms/BaseAlgorithm.h"
#include "algorithms/ChordMelodyShuffleAnalysis.h"
#include "theory/SeededRandom.h"

#include <vector>

/** Makes variations of an idea by cutting every track of a MIDI file into units (bars, chords or
    phrases, see ChordMelodyShuffleAnalysis.h) and putting each track's units in a new order
    (ChordMelodyShuffleReordering.h). Every variation writes one file holding all tracks, named
    "Shuffle1", "Shuffle2", ...; each is seeded from the clock, the source path and its index.

    Tracks without notes, with fewer than two units, or all tracks at a depth of 0 or less are
    copied unchanged. A file whose time format is not a positive tick count (0, or SMPTE frames)
    is refused, since bars cannot be measured in it.

    Keeps the run settings in members, set at the start of every process call: one instance must
    not run two process calls at once (AlgorithmManager serialises them). Any thread except the
    audio thread (reads and writes files, logs).
*/
class ChordMelodyShuffleAlgorithm : public BaseAlgorithm
{
public:
    /** What one run asked for. */
    struct Settings
    {
        std::vector<PrecomputedChordSegment> precomputedChords;
        double chordTempo = 0.0;   // BPM of the chord times; 0 when no chords were given
        chord_melody_shuffle::ShuffleMode mode = chord_melody_shuffle::ShuffleMode::automatic;
        int depth = 100;       // 0 to 100 in normal use; 0 or less copies every track
        bool keepEnd = true;   // hold the last unit of melodic and chord tracks in place
    };

    juce::String getId() const override;
    juce::String getName() const override;
    juce::String getShortName() const override;
    juce::String getDescription() const override;
    int getNumericTrait() const override;
    bool getFlagTrait() const override;

    /** Reads "mode", "depth", "keepEnd", "precomputedChords" and "chordTempo", then makes
        variationCount variations (none for 0 or less). params.seed is not used. */
    void process (std::vector<AlgorithmResult>& results,
                  const juce::File& sourceFile,
                  const juce::File& outputFolder,
                  const AlgorithmParams& params,
                  int variationCount) override;

    /** The failure of a variation whose order could not change: no track had two units to trade. */
    static constexpr const char* notEnoughSections = "Not enough sections to shuffle";

    /** One variation with the settings of the current run. Never throws: failures, exceptions
        included, end in the result; an output whose notes are those of the input is a failure
        (notEnoughSections), never a variation. */
    void generateVariation (AlgorithmResult& result, const juce::File& sourceFile, const juce::File& outputFolder,
                            const juce::String& variationName, SeededRandom& random);

    /** The settings a parameter object asks for; logs how many precomputed chords it carries. */
    static Settings readSettings (const juce::var& parameters);

    /** A text read as a decimal integer: leading white space, an optional sign, then digits up to
        the first other character; 0 without digits, clamped to the int range. */
    static int parseLeadingInteger (const juce::String& text);

private:
    /** changed is set when the track's notes came out other than they went in. */
    juce::MidiMessageSequence shuffleTrack (const juce::MidiMessageSequence* source, int trackIndex, int ticksPerQuarter,
                                            SeededRandom& random, bool& changed) const;

    Settings settings;
};

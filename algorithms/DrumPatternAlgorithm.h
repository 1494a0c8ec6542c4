#pragma once

#include "algorithms/AlgorithmVariation.h"
#include "algorithms/BaseAlgorithm.h"
#include "theory/SeededRandom.h"

/** Writes a drum track as long as its input: for the genre it picks one one-bar pattern per drum
    instrument from the built-in table (DrumPatternTable.h), repeats it bar after bar, thins the
    hits by a density, jitters each velocity a little and writes the hits on MIDI channel 10, with
    the General MIDI notes or the user's drum mapping (settings group "drumMapping").

    Not offered on its own: the band arranger owns an instance and runs it for its drum track.

    Parameters: "genre" (text, default "House"), "numBars" (0 or less: as many bars as the input
    covers), "drumDensity" (0 to 100, clamped; the chance a thinned hit stays) and "drumPreset"
    ("Snare only" or "Clap only" replace the genre's instruments; any non-empty text turns thinning
    off). One seed gives one drum file: the draws come in a fixed order.

    Stateless; any thread except the audio thread (reads and writes files, logs, takes the
    settings store's lock).
*/
class DrumPatternAlgorithm : public BaseAlgorithm
{
public:
    /** Longer requests are cut to this many bars (about two hours at 120 BPM), so that a huge
        "numBars" or a stray event far out in the input cannot make the run hang or overflow. */
    static constexpr int maxBars = 4096;

    /** Time divisions below this cannot hold four sixteenth steps per quarter note. */
    static constexpr int minTicksPerQuarter = 4;

    juce::String getId() const override;
    juce::String getName() const override;
    juce::String getShortName() const override;
    juce::String getDescription() const override;
    int getNumericTrait() const override;
    bool getFlagTrait() const override;

    /** One result per variation (none for a count below 1), named "Drums", or "Drums1", "Drums2" ...
        when there are several. Variation i uses seed XOR (i * 0x9E3779B97F4A7C15), or a seed made
        from the source path and the clock when the run seed is 0. */
    void process (std::vector<AlgorithmResult>& results,
                  const juce::File& sourceFile,
                  const juce::File& outputFolder,
                  const AlgorithmParams& params,
                  int variationCount) override;

    /** One drum file, result named "Drums". genreIndex as genreIndexFromName gives it (out of range:
        house); density is clamped to 0..100. Draws from random, in this order: one pattern draw per
        instrument in index order, then per bar and step a thinning draw when the hit is thinned and
        a velocity draw for each hit placed. */
    static AlgorithmResult generateVariation (const juce::File& sourceFile, const juce::File& outputFolder,
                                              int genreIndex, int numBars, int density,
                                              const juce::String& preset, SeededRandom& random);

    /** The instruments a genre plays with a preset: bit i for instrument i. */
    static int getInstrumentMask (int genreIndex, const juce::String& preset);

    /** The seed of variation index of a run: see process. */
    static juce::uint64 getVariationSeed (juce::int64 runSeed, const juce::File& sourceFile, int index);

private:
    static juce::String makePattern (const AlgorithmVariation::Input& input, const juce::File& sourceFile, const juce::File& outputFolder,
                                     int genreIndex, int numBars, int density, const juce::String& preset, SeededRandom& random,
                                     AlgorithmResult& result);
};

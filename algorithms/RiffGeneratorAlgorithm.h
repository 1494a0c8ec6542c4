#pragma once

#include "algorithms/AlgorithmVariation.h"
#include "algorithms/BaseAlgorithm.h"
#include "core/NoteTrack.h"

#include <map>
#include <vector>

/** One fixed riff recipe: how many chord tones an "A" and a "B" bar play, the bar pattern, the
    order the tones are taken in, the rhythm template and the note length. */
struct RiffPreset
{
    int countA = 0;
    int countB = 0;
    juce::String pattern;   // one character per bar, repeated: "A", "B" or "_"
    int pitchOrder = 0;     // see RiffGeneratorAlgorithm::orderChordTones
    int rhythm = 0;         // see RiffGeneratorAlgorithm::makeRhythmTemplate
    int eighthNotes = 0;    // 1: eighth notes; anything else: sixteenth notes
};

/** Turns the harmony of a MIDI file into short rhythmic riffs of chord tones.

    Per bar it keeps the up to four pitches that sound longest, then walks a preset's bar pattern:
    an "A" bar plays a few chord tones in the preset's order on its rhythm, a "B" bar plays the
    mirror image of that figure within the chord, a "_" bar rests; a bar without notes of its own
    reuses the last chord. Each variation uses the next preset; a single variation picks its
    preset from the run seed, which is the only random draw. Writes one single-track file per
    variation (at most five), named "Riff1", "Riff2", ...

    Stateless; any thread except the audio thread (reads and writes files, logs).
*/
class RiffGeneratorAlgorithm : public BaseAlgorithm
{
public:
    /** Bar index (from 0) to up to four pitches in ascending order. */
    using ChordTonesPerBar = std::map<int, std::vector<int>>;

    static constexpr int maxVariants = 5;

    juce::String getId() const override;
    juce::String getName() const override;
    juce::String getShortName() const override;
    juce::String getDescription() const override;
    int getNumericTrait() const override;
    bool getFlagTrait() const override;

    /** Appends min (5, variationCount) results; none for a count of 0 or less. Reads "numBars"
        (below 1: as long as the content). */
    void process (std::vector<AlgorithmResult>& results,
                  const juce::File& sourceFile,
                  const juce::File& outputFolder,
                  const AlgorithmParams& params,
                  int variationCount) override;

    /** One riff of one preset; the result's name is left to the caller. */
    static AlgorithmResult generateVariant (const juce::File& sourceFile, const juce::File& outputFolder,
                                            const RiffPreset& preset, int numBars, int variantIndex);

    /** The up to four longest-sounding pitches of every bar that has notes (ties between equal
        weights go to the lower pitch, so one input gives one riff). */
    static ChordTonesPerBar detectChordTonesPerBar (const std::vector<MidiNote>& notes, int ticksPerQuarter);

    /** The onsets of one bar of a rhythm template, in ticks, cut to the first maxCount. */
    static std::vector<int> makeRhythmTemplate (int rhythm, int ticksPerQuarter, int maxCount);

    /** count pitches taken from tones in the given order (0 up, 1 down, 2 up and back, 3 low-high);
        empty for an unknown order or no tones. */
    static std::vector<int> orderChordTones (const std::vector<int>& tones, int count, int pitchOrder);

    /** Each pitch replaced by its mirror within tones (the lowest becomes the highest); a pitch that is not a
        tone counts as the lowest. */
    static std::vector<int> mirrorChordTones (const std::vector<int>& pitches, const std::vector<int>& tones);

    /** The five presets, built once and kept for the life of the process. */
    static const std::vector<RiffPreset>& getArrangementPresets();

private:
    /** The riff of a read source: an empty text once result holds the written file. */
    static juce::String makeRiff (const AlgorithmVariation::Input& input, const juce::File& sourceFile, const juce::File& outputFolder,
                                  const RiffPreset& preset, int numBars, int variantIndex, AlgorithmResult& result);
};

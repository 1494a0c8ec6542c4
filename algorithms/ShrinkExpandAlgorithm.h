#pragma once

#include "algorithms/BaseAlgorithm.h"
#include "core/NoteTrack.h"

/** Stretches or compresses a MIDI file in time: every event time and note length is multiplied by
    a factor while tempo values stay, so the music plays slower or faster at the same tempo.

    The factor comes from "expansionFactor" ("1.5x", "0.5", a number; or the parameter var itself
    when that is a text or a number). Only 0.1, 0.25, 0.5, 0.75, 1.25, 1.5, 2, 3 and 4 (each within
    0.01) are accepted; anything else, 1 included, becomes 1.25. One run writes exactly one file,
    whatever the variation count. Draws no random numbers.

    Events the note model does not carry (names, program changes, pitch bends, other meta events)
    are left out of the output. A file whose time format is not a positive tick count (0, or SMPTE
    frames) is refused.

    Stateless; any thread except the audio thread (reads and writes files, logs).
*/
class ShrinkExpandAlgorithm : public BaseAlgorithm
{
public:
    juce::String getId() const override;
    juce::String getName() const override;
    juce::String getShortName() const override;
    juce::String getDescription() const override;
    int getNumericTrait() const override;
    bool getFlagTrait() const override;

    void process (std::vector<AlgorithmResult>& results,
                  const juce::File& sourceFile,
                  const juce::File& outputFolder,
                  const AlgorithmParams& params,
                  int variationCount) override;

    /** The whole transformation of one file at one factor (a factor within 0.001 of 1 copies the
        file). Never throws: failures, exceptions included, end in the result. */
    static AlgorithmResult generateVariation (const juce::File& sourceFile, const juce::File& outputFolder, double factor);

    /** The factor a run asks for, before acceptance; 1.0 when nothing usable is given. */
    static double readRequestedFactor (const juce::var& parameters);

    /** The requested factor when it lies within 0.01 of an accepted one, else 1.25. */
    static double acceptFactor (double requested);

    /** The factor in general notation, up to six significant digits: "1.25", "0.5", "2". */
    static juce::String formatFactor (double factor);

    /** The variation name of a factor: "1_25x", "0_5x", "2x". */
    static juce::String makeResultName (double factor);

    /** Multiplies note starts, tempo, time-signature and controller ticks and the track length,
        rounding halves away from zero. */
    static void scaleEventTimes (NoteTrack& track, double factor);

    /** Multiplies note lengths (at least 1 tick), ends each note one tick before the next note of
        its pitch and channel starts, and for factors below 1 clips notes at the track's end. */
    static void scaleNoteLengths (NoteTrack& track, double factor);
};

#pragma once

#include "algorithms/BaseAlgorithm.h"
#include "algorithms/BassFromChordAlgorithm.h"
#include "algorithms/Chord2MelodyAlgorithm.h"
#include "algorithms/ChordGeneratorAlgorithm.h"
#include "algorithms/DrumPatternAlgorithm.h"
#include "algorithms/MotifExtractorAlgorithm.h"
#include "algorithms/RiffGeneratorAlgorithm.h"

#include <vector>

/** Turns one input into a five-track band: the input itself ("Original"), a companion (chords
    made for a melody, or a melody made for chords), a bass line, a motif and drums.

    It composes nothing itself: each track is one run of a member algorithm (variation count 1)
    with a parameter object of its own and a seed offset from the caller's, and later tracks read
    the files of earlier ones (the bass reads the companion's chords). A loop ("structure" other
    than "Song") returns the members' files as they wrote them; a song repeats the members over a
    fixed form of ten sections and writes each track as one file of ten times "numBars" bars.
    regenerateTrack makes one track again with a new seed.

    Parameters: "inputType" ("Chords", the default, or anything else for a melody), "genre"
    ("House"), "energy" ("Low", "Mid", "High"), "numBars", "chordPattern" and "bassPattern" (the
    band panel's choices, "Mixed" by default), "structure" ("Loop"), and "precomputedChords",
    "chordTempo" and "loopDurationSeconds", passed on to the members that take them.

    The members keep their last run's settings, so one instance serves one run at a time (the
    manager serialises runs; a regeneration uses an instance of its own). Runs on a worker thread,
    never the audio thread (reads and writes files, logs).
*/
class ArrangerAlgorithm : public BaseAlgorithm
{
public:
    juce::String getId() const override;
    juce::String getName() const override;
    juce::String getShortName() const override;
    juce::String getDescription() const override;
    int getNumericTrait() const override;
    bool getFlagTrait() const override;

    /** One arrangement whatever variationCount says: five results ("Original", "Melody" or
        "Chords", "Bass", "Motif", "Drums"; a failed track keeps its place), or the one result
        "Original" when the input cannot be copied. */
    void process (std::vector<AlgorithmResult>& results,
                  const juce::File& sourceFile,
                  const juce::File& outputFolder,
                  const AlgorithmParams& params,
                  int variationCount) override;

    /** The song form: ten sections of numBars bars each (below 0 reads as 0, above
        maxSongBarsPerSection as that), five results in the loop's order, every file ten sections
        long. genre is the caller's text as read. */
    void generateSong (std::vector<AlgorithmResult>& results, const juce::File& sourceFile, const juce::File& outputFolder,
                       const AlgorithmParams& params, bool isChordInput, const juce::String& genre, int numBars);

    /** Makes one track of an arrangement again with the seed of params: for a loop only that
        track's member runs, on the input itself; for a song the whole song is rebuilt and every
        file but the track's is deleted. trackName is "Melody", "Chords", "Bass", "Motif" or
        "Drums"; any other name gives a failed result of that name. */
    AlgorithmResult regenerateTrack (const juce::File& sourceFile, const juce::File& outputFolder,
                                     const AlgorithmParams& params, const juce::String& trackName);

    /** The copy of the input that heads every loop, named "Original". */
    static AlgorithmResult copySourceAsOriginal (const juce::File& sourceFile, const juce::File& outputFolder);

    //==============================================================================================
    // Genre maps (genres are compared in lower case).

    /** "triads" for trap, "7ths" (sevenths, in the chord generator's spelling) for every other genre. */
    static juce::String complexityForGenre (const juce::String& genre);

    /** "Root" for trap and R&B, "Walking" for hip-hop, "Rolling 8th" otherwise. */
    static juce::String bassPatternForGenre (const juce::String& genre);

    /** One of the choice's bass patterns, drawn with JUCE's Random seeded with seed; seed is left
        at the generator's new state. */
    static juce::String mapBassPatternName (const juce::String& choice, juce::int64& seed);

    /** "Sustained" and "Block" name one rhythm (no draw, seed unchanged); "Stabs" and anything
        else draw one of their rhythms like mapBassPatternName. */
    static juce::String mapChordPatternName (const juce::String& choice, juce::int64& seed);

    /** Songs longer than this many bars per section are cut to it, so that tick positions stay
        within an int (ten sections of 4096 bars at 480 ticks per quarter note). */
    static constexpr int maxSongBarsPerSection = DrumPatternAlgorithm::maxBars;

private:
    void arrangeLoop (std::vector<AlgorithmResult>& results, const juce::File& sourceFile, const juce::File& outputFolder,
                      const AlgorithmParams& params, bool isChordInput, const juce::String& genre,
                      const juce::String& energy, const juce::String& chordRhythm, const juce::String& bassName);

    AlgorithmResult makeLoopMotif (const juce::File& sourceFile, const juce::File& outputFolder, const AlgorithmParams& params,
                                   const juce::String& melodyFilePath);

    AlgorithmResult regenerateSongTrack (const juce::File& sourceFile, const juce::File& outputFolder,
                                         const AlgorithmParams& params, const juce::String& trackName,
                                         bool isChordInput, const juce::String& genre);

    AlgorithmResult regenerateLoopTrack (const juce::File& sourceFile, const juce::File& outputFolder,
                                         const AlgorithmParams& params, const juce::String& trackName,
                                         bool isChordInput, const juce::String& genre, const juce::String& energy);

    BassFromChordAlgorithm bassFromChord;
    MotifExtractorAlgorithm motifExtractor;
    RiffGeneratorAlgorithm riffGenerator;
    ChordGeneratorAlgorithm chordGenerator;
    Chord2MelodyAlgorithm chord2Melody;
    DrumPatternAlgorithm drumPattern;
};

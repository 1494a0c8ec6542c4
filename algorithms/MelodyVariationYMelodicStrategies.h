#pragma once

#include "algorithms/MelodyVariationYAnalysis.h"
#include "core/NoteTrack.h"
#include "theory/SeededRandom.h"

#include <vector>

/** The melodic strategies of the melody variation Y algorithm, for tracks analysed as melodic or
    mixed. Each returns a new note list that replaces the track's notes; pitches change only
    through the algorithm's scale operations (snap and scale steps in the analysed scale), so the
    result stays in the estimated key.

    Every draw comes from the variation's random source in a fixed order, so one seed gives one
    result. Pure apart from the random source and the chord strategy's DEBUG lines; any thread
    except the audio thread (allocates).
*/
class MelodyVariationYMelodicStrategies
{
public:
    /** "subtle": scattered scale steps with gentle humanising; "moderate": one inversion,
        transposition or retrograde of the whole line; otherwise ("strong") a fragment
        recombination, sequence, random walk or interval scaling. */
    static std::vector<MidiNote> melodicDevelopment (const std::vector<MidiNote>& notes, const MelodyInputAnalysis& analysis,
                                                     SeededRandom& random, const juce::String& styleWord, bool preserveRhythm,
                                                     double intensity, int ticksPerQuarter);

    /** A step answer against the contour, a shifted answer or a mirrored answer. */
    static std::vector<MidiNote> melodicAnswer (const std::vector<MidiNote>& notes, const MelodyInputAnalysis& analysis,
                                                SeededRandom& random, bool preserveRhythm, double intensity);

    /** The answer to the analysis's melody notes followed by its chord notes through ChordVar,
        sorted by start tick (stable). */
    static std::vector<MidiNote> mixedContinuation (const MelodyInputAnalysis& analysis, SeededRandom& random,
                                                    bool preserveRhythm, double intensity);
};

#pragma once

#include "core/NoteTrack.h"

#include <juce_core/juce_core.h>

#include <vector>

/** What the melody variation Y algorithm learns about one non-drum track before it picks a
    variation strategy: chords or melody, the chords themselves, the estimated scale and tonic and
    the shape of the line. Plain values; any thread.
*/
enum class InputKind
{
    Melodic = 0,
    Chordal = 1,
    Mixed = 2
};

enum class MelodicContour
{
    Ascending = 0,
    Descending = 1,
    Arch = 2,
    Valley = 3,
    Static = 4
};

/** One chord of the analysis, detected from the notes or given by the caller. */
struct VariationChord
{
    int root = 0;           // pitch class 0 to 11
    juce::String quality;   // "Major", "Minor", "Diminished", or the given type text
    int startTick = 0;
    int lengthTicks = 0;
};

struct MelodyInputAnalysis
{
    InputKind kind = InputKind::Melodic;
    bool hasChordOnsets = false;
    std::vector<VariationChord> chords;
    std::vector<MidiNote> melodyNotes;    // notes that sound alone at their onset
    std::vector<MidiNote> chordNotes;     // notes of chord onsets, or inside given chords
    juce::String scaleName { "Major" };   // a row name of scaleIntervalTable
    int tonic = 0;                        // pitch class 0 to 11
    MelodicContour contour = MelodicContour::Static;
    bool shortChords = false;          // average chord shorter than a quarter note
    bool sustainedChords = false;      // average chord a quarter note or longer
    double averageChordLength = 0.0;   // ticks
};

/** The intervals above the tonic of the analysed scale: the scaleIntervalTable row of scaleName,
    or the "Major" row when the name is not in the table. */
const std::vector<int>& getScaleIntervals (const MelodyInputAnalysis& analysis);

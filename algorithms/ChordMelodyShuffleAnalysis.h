#pragma once

#include "algorithms/BaseAlgorithm.h"
#include "core/NoteTrack.h"

#include <juce_core/juce_core.h>

#include <vector>

/** How the chord and melody shuffle cuts one track into units (bars, chords or phrases) and tags
    units of equal pitch content with equal labels. The reordering lives in
    ChordMelodyShuffleReordering.h; ChordMelodyShuffleAlgorithm ties the two together.

    All functions are pure apart from DEBUG log lines, need a positive ticks-per-quarter value and
    run on any thread except the audio thread (they allocate and may log).
*/
namespace chord_melody_shuffle
{
    /** One unit of a track: the span [startTick, endTick), its notes and its label. A track's
        units form a list in time order. */
    struct ShuffleUnit
    {
        int startTick = 0;
        int endTick = 0;
        std::vector<MidiNote> notes;
        juce::String label;
    };

    /** The grouping the caller asks for ("mode"). */
    enum class ShuffleMode
    {
        automatic = 0,
        bars = 1,
        chords = 2,
        phrases = 3
    };

    /** What a track was taken for; drum units are reordered differently from all others. */
    enum class TrackKind
    {
        drums,
        chords,
        bars,
        phrases
    };

    /** "drums", "chords", "bars" or "phrases". */
    juce::String getTrackKindName (TrackKind kind);

    /** A note's end, summed in 64 bits: notes come from files, and huge ticks must not overflow. */
    juce::int64 noteEnd (const MidiNote& note);

    /** A 64-bit tick kept inside the int range. */
    int toTick (juce::int64 ticks);

    /** The latest note end, at least atLeast. */
    juce::int64 latestEnd (const std::vector<MidiNote>& notes, juce::int64 atLeast);

    /** The units chosen for one track. */
    struct TrackUnits
    {
        TrackKind kind = TrackKind::phrases;
        bool fromPrecomputedChords = false;   // then the units already carry their labels
        std::vector<ShuffleUnit> units;
    };

    /** Picks the grouping of one track and cuts it: drum tracks in automatic mode by bars, any
        other track by the precomputed chords when there are any, else by the mode (automatic:
        chords when more than 30 % of neighbouring onsets lie within 24 ticks, else phrases).
        Units of bars, chords and phrases are left unlabelled. */
    TrackUnits chooseTrackUnits (const NoteTrack& track, int ticksPerQuarter, ShuffleMode mode,
                                 const std::vector<PrecomputedChordSegment>& precomputedChords, double chordTempo);

    /** True for a track of at most 6 distinct pitches, more than 60 % of its notes shorter than a
        quarter and more than half of them on common drum-kit keys; the channel plays no part. */
    bool isDrumTrack (const NoteTrack& track, int ticksPerQuarter);

    /** One unit per 4/4 bar that has note starts, spanning the whole bar. */
    std::vector<ShuffleUnit> segmentByBars (const NoteTrack& track, int ticksPerQuarter);

    /** One unit per onset cluster of 2 or more notes (onsets within a sixteenth of the cluster's
        first); single notes join the unit before them (or the first unit). A unit ends where the
        next begins, the last at its latest note end. */
    std::vector<ShuffleUnit> segmentByChords (const NoteTrack& track, int ticksPerQuarter);

    /** Phrases split at onset gaps above a threshold drawn from the mean and largest gap; when
        that gives a single phrase, runs of notes per bar instead. */
    std::vector<ShuffleUnit> segmentByPhrases (const NoteTrack& track, int ticksPerQuarter);

    /** One unit per precomputed chord (times in seconds at chordTempo, 120 when not positive),
        holding the parts of the track's notes that sound inside it and labelled
        root + type + "_" + chord index. Chords that round to no ticks or hold no notes give no
        unit. Logs the number of units. */
    std::vector<ShuffleUnit> segmentByPrecomputedChords (const NoteTrack& track, int ticksPerQuarter,
                                                         const std::vector<PrecomputedChordSegment>& chords,
                                                         double chordTempo);

    /** Merges every unit shorter than lengthTicks / 8 into its neighbour (the next one, or the
        previous one for the last unit) until none is left or one unit remains. */
    void mergeShortSegments (std::vector<ShuffleUnit>& units, int lengthTicks);

    /** Labels units by pitch content in order of first appearance: "A", "B", ... (character codes
        continue past "Z"); from the 64th distinct content on, "#" followed by its index. */
    void labelSegments (std::vector<ShuffleUnit>& units);

    /** The sorted pitches of a unit joined with ",": the identity labelSegments compares. */
    juce::String makePitchKey (const ShuffleUnit& unit);
}

#pragma once

#include "core/NoteTrack.h"
#include "theory/SeededRandom.h"

#include <vector>

/** One chord span of one track, as the bass patterns read it: the notes that start inside it and
    the root the chord detector gave it. */
struct BassChordInfo
{
    int startTick = 0;
    std::vector<MidiNote> notes;    // the track's notes starting inside the span, in track order
    int longestDurationTicks = 0;   // the longest of those notes; 0 when there are none
    int endTick = 0;
    int root = -1;   // pitch class 0 to 11 from chord detection; -1 for a given chord window
};

/** The bass patterns of BassFromChordAlgorithm: five generators that turn the chord spans of one
    track into a bass note list, and the chord-tone helpers they share.

    Pattern numbers: 0 Root, 1 Walking, 2 Lowest, 3 Rolling 8th, 4 Rolling 16th, 5 Velmor Style,
    6 Pitch Bender (which plays the Root line; its bends are added by the algorithm afterwards).
    Each generator appends notes in the order later steps rely on (they look at the previous note
    in list order) and draws its random numbers in a fixed number and order, so one seed gives one
    line. Divisions truncate toward zero. ticksPerQuarter must be at least 4.

    Stateless; the caller's thread, with a random source nobody else uses meanwhile.
*/
class BassPatterns
{
public:
    static constexpr int lowestBassPitch = 28;
    static constexpr int highestBassPitch = 60;

    /** The generator of a pattern number (any unknown number plays Root). */
    static std::vector<MidiNote> generate (const std::vector<BassChordInfo>& spans, int patternNumber, double density,
                                           int ticksPerQuarter, bool octaveEnabled, SeededRandom& random);

    static std::vector<MidiNote> generateRootBass (const std::vector<BassChordInfo>& spans, int patternNumber, double density,
                                                   int ticksPerQuarter, bool octaveEnabled, SeededRandom& random);
    static std::vector<MidiNote> generateWalkingBass (const std::vector<BassChordInfo>& spans, int patternNumber, double density,
                                                      int ticksPerQuarter, bool octaveEnabled, SeededRandom& random);
    static std::vector<MidiNote> generateLowestNoteBass (const std::vector<BassChordInfo>& spans, int patternNumber, double density,
                                                         int ticksPerQuarter, bool octaveEnabled, SeededRandom& random);
    /** Pattern 3 alternates on eighths, pattern 4 on sixteenths. */
    static std::vector<MidiNote> generateRollingBass (const std::vector<BassChordInfo>& spans, int patternNumber, double density,
                                                      int ticksPerQuarter, bool octaveEnabled, SeededRandom& random);
    static std::vector<MidiNote> generateVelmorStyleBass (const std::vector<BassChordInfo>& spans, int patternNumber, double density,
                                                          int ticksPerQuarter, bool octaveEnabled, SeededRandom& random);

    /** The pitch moved by octaves into reference - 6 ... reference + 6 (its pitch class kept). */
    static int placeNear (int pitch, int reference) noexcept;

    /** The span's bass note: the lowest note of the root hint's pitch class (hint 0 to 11); else
        for three or more pitch classes the lowest note when it carries a third and a fifth, or the
        first note a third above it that has a fifth of its own; else the lowest note. A note of all
        zeros for no notes. */
    static MidiNote analyzeChordTones (const std::vector<MidiNote>& notes, int rootHint);

    /** The bass note's root (rootOnly) or its fifth or root, whichever lies nearer the previous
        pitch (the fifth on a tie), placed near it and limited to 28 ... 60. previousPitch for no
        notes. */
    static int chooseBassNote (const std::vector<MidiNote>& notes, int previousPitch, bool rootOnly, int rootHint);

    /** Ascending, distinct start ticks inside the span: quarters (kept with a chance of 0.3, or
        always on the beats the density admits), then off-beat eighths above density 0.5 and
        off-beat sixteenths above 0.75. One nextDouble per grid position visited. */
    static std::vector<int> buildDensityRhythm (const BassChordInfo& span, double density, int ticksPerQuarter, SeededRandom& random);
};

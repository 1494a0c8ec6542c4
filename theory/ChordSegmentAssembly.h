#pragma once

#include "theory/ChordBoundaryScoring.h"
#include "theory/ChordSegment.h"

#include <vector>

/** The last stage of the chord detector: cuts the material at the kept chord changes, names the
    chord of every piece from its notes, and merges neighbours that carry the same chord.
    Any thread.
*/

/** One segment per piece between 0, the kept ticks and totalLengthTicks that has notes starting in
    it (pieces without notes leave gaps). Each segment carries the probability of the change that
    closes it, or 0.5 when the end of the material closes it. */
std::vector<ChordSegment> buildSegmentsFromBoundaries (const std::vector<BoundaryCandidate>& kept,
                                                       const ArticulationStats& stats,
                                                       int totalLengthTicks);

struct SegmentChordName
{
    int root = 0;
    juce::String quality;
};

/** The chord of a piece's notes (never empty), weighted by duration. The bass is the root, except
    for a three-class chord whose two lowest notes lie less than a fifth apart: then the first
    other class with its fifth and a third present is the root (so E3 G3 C4 is C, an inversion). */
SegmentChordName nameSegmentFromNotes (const std::vector<DetectorNote>& notes);

/** Merges neighbours of equal root and quality: always in staccato material, else only when the
    weaker of the two confidences is below 0.55, they nearly touch and few notes start at the
    second. A merged segment keeps the confidence of its first part. Needs ppq above 0. */
std::vector<ChordSegment> mergeSameChordSegments (std::vector<ChordSegment> segments,
                                                  const ArticulationStats& stats,
                                                  int ppq);

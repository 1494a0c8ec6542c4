#pragma once

#include "theory/ChordArticulation.h"
#include "theory/ChordSegment.h"

#include <vector>

/** The chord detector's two independent segmentation passes, which propose the ticks where a chord
    may change, and the merging of their proposals into one list of candidates.

    Pass A groups onsets that fall within a sixteenth note of a group's first onset; pass B
    clusters onsets within a thirty-second note, names each cluster by template matching and keeps
    where the named chord changes. All functions take notes sorted by start tick and a ppq above 0;
    tick divisions truncate toward zero and "mod" keeps the dividend's sign. Any thread.
*/

/** A run of onsets of pass B: from its first onset to the next cluster's first onset (the last
    cluster to the latest end of its notes). */
struct OnsetCluster
{
    int startTick = 0;
    int endTick = 0;
    std::vector<DetectorNote> notes;
};

/** Pass A: the anchors (first onsets) of the onset groups that hold at least two notes. A note more
    than ppq/4 after the current anchor opens a new group. */
std::vector<int> groupOnsetsIntoSegments (const std::vector<DetectorNote>& notes, int ppq);

/** Clusters of onsets: a note more than windowTicks after the newest cluster's start opens a new
    one. */
std::vector<OnsetCluster> clusterOnsets (const std::vector<DetectorNote>& notes, int windowTicks);

/** Pass B: onset clusters named by template matching, with neighbouring near-equal qualities
    simplified, equal neighbours merged and bounds snapped to beats. Pitches stay empty. */
std::vector<ChordSegment> clusterChromaSegments (const std::vector<DetectorNote>& notes, int ppq);

/** Neighbours of one root whose qualities differ but whose confidences lie within tolerance both
    take the shorter quality name (the earlier one's on equal lengths). Works left to right, so a
    change is seen by the next comparison. */
void simplifyNeighbourQualities (std::vector<ChordSegment>& segments, float tolerance);

/** Merges neighbours of equal chord, snaps starts and ends lying within ppq/4 of a beat onto it,
    stretches segments shorter than ppq × minimumBeats, and moves overlapping bounds to a common
    beat. */
std::vector<ChordSegment> mergeAndSnapChromaSegments (std::vector<ChordSegment> segments, int ppq, float minimumBeats);

/** The distinct ticks, ascending. */
std::vector<int> collectBoundaryCandidates (std::vector<int> ticks);

/** The distinct start ticks of the segments, ascending. */
std::vector<int> collectBoundaryCandidates (const std::vector<ChordSegment>& segments);

/** The ticks of both lists, ascending, without any that lie within ppq/32 of a tick kept before
    (so 0 and 15 at ppq 480 give 0; 0 and 16 give both). */
std::vector<int> mergeBoundaryCandidates (const std::vector<int>& passA, const std::vector<int>& passB, int ppq);

#pragma once

#include "theory/ChordArticulation.h"
#include "theory/DetectorNoteIndex.h"

#include <vector>

/** Scoring of the chord detector's candidate chord changes: seven features of the material around
    a candidate tick, a fixed logistic model over them, and the choice of candidates to keep.
    All arithmetic is single precision, so results repeat to the bit. A ppq above 0 is assumed.
    Any thread.
*/

/** What the material around one candidate tick t looks like. Before = notes ending in
    (t − ppq, t], after = notes starting in [t, t + ppq). */
struct BoundaryFeatures
{
    float pitchSetChange = 0.0f;   // 1 − shared/all pitch classes of before and after
    float bassChange = 0.0f;       // 1 when the lowest pitches before and after differ in class
    float onsetDensity = 0.0f;     // notes starting within ppq/32 of t, per median polyphony, ≤ 1
    float gap = 0.0f;              // silence before t, in thirty-second notes, ≤ 1
    float sustainRatio = 0.0f;     // notes held across t / notes within a beat either side
    float decay = 0.0f;            // e^−8 for every candidate
    int bothPasses = 0;            // 1 when both passes proposed a tick within ppq/32 of t
};

struct BoundaryCandidate
{
    int tick = 0;
    BoundaryFeatures features;
    float logit = 0.0f;
    float probability = 0.0f;
};

struct BoundaryScore
{
    float logit = 0.0f;
    float probability = 0.0f;
};

BoundaryFeatures computeBoundaryFeatures (int tick,
                                          const ArticulationStats& stats,
                                          const std::vector<int>& passA,
                                          const std::vector<int>& passB,
                                          int ppq);

/** The same over an index of the notes and pass ticks sorted ascending: what the detector calls
    once per candidate, in time independent of the note count. */
BoundaryFeatures computeBoundaryFeatures (int tick,
                                          const DetectorNoteIndex& index,
                                          int medianOnsetPolyphony,
                                          const std::vector<int>& sortedPassA,
                                          const std::vector<int>& sortedPassB,
                                          int ppq);

/** Notes starting within ppq/32 of tick, per median onset polyphony, at most 1. */
float onsetDensityAt (int tick, const ArticulationStats& stats, int ppq);
float onsetDensityAt (int tick, const DetectorNoteIndex& index, int medianOnsetPolyphony, int ppq);

/** The logistic model; staccato material loses 2 from the logit where the pitch classes barely
    change, so repeated stabs of one chord do not split it. */
BoundaryScore boundaryScore (const BoundaryFeatures& features, const ArticulationStats& stats);

/** The candidates worth cutting at, ascending by tick: probability ≥ 0.62, or ≥ 0.52 when both
    passes agree or the onset is dense; within ppq/8 of the last kept one only with ≥ 0.78. */
std::vector<BoundaryCandidate> selectBoundaries (std::vector<BoundaryCandidate> candidates, int ppq);

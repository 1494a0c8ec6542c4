/*
 * Rates how likely a chord change is at a given tick and picks the ticks worth cutting at.
 * Features are gathered from the notes around the tick, a weighted sum of them becomes a logit and
 * then a probability, and the selection filters the scored candidates by probability and spacing.
 * The overloads taking ArticulationStats build an index, and sort the pass ticks where needed, on
 * each call, then hand over to the indexed versions.
 */
#include "theory/ChordBoundaryScoring.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
    // Ticks sorted ascending: one within tolerance of tick.
    bool hasSortedTickNear (const std::vector<int>& sortedTicks, int tick, int tolerance)
    {
        // The search finds the first tick not below the lower limit, so only that one needs
        // testing against the upper limit. The 64-bit sums keep ticks near the int limits from
        // overflowing.
        const auto found = std::lower_bound (sortedTicks.begin(), sortedTicks.end(), (juce::int64) tick - tolerance,
                                             [] (int t, juce::int64 limit) { return (juce::int64) t < limit; });
        return found != sortedTicks.end() && (juce::int64) *found <= (juce::int64) tick + tolerance;
    }

    std::vector<int> sortedCopy (std::vector<int> ticks)
    {
        std::sort (ticks.begin(), ticks.end());
        return ticks;
    }
}

float onsetDensityAt (int tick, const ArticulationStats& stats, int ppq)
{
    return onsetDensityAt (tick, DetectorNoteIndex (stats.notes), stats.medianOnsetPolyphony, ppq);
}

float onsetDensityAt (int tick, const DetectorNoteIndex& index, int medianOnsetPolyphony, int ppq)
{
    // At 480 ppq this is 15 ticks either side.
    const int tolerance = ppq / 32;
    const auto starting = index.countStartsBetween ((juce::int64) tick - tolerance, (juce::int64) tick + tolerance);

    // Notes without length sound at no onset, so the median can be 0; count any onset as dense.
    if (medianOnsetPolyphony <= 0)
        return starting > 0 ? 1.0f : 0.0f;

    // Three notes starting against a median of four give 0.75; more starts than the median are
    // capped at 1.
    return std::min (1.0f, (float) starting / (float) medianOnsetPolyphony);
}

BoundaryFeatures computeBoundaryFeatures (int tick,
                                          const ArticulationStats& stats,
                                          const std::vector<int>& passA,
                                          const std::vector<int>& passB,
                                          int ppq)
{
    return computeBoundaryFeatures (tick, DetectorNoteIndex (stats.notes), stats.medianOnsetPolyphony,
                                    sortedCopy (passA), sortedCopy (passB), ppq);
}

BoundaryFeatures computeBoundaryFeatures (int tick,
                                          const DetectorNoteIndex& index,
                                          int medianOnsetPolyphony,
                                          const std::vector<int>& sortedPassA,
                                          const std::vector<int>& sortedPassB,
                                          int ppq)
{
    BoundaryFeatures features;
    const auto t = (juce::int64) tick;

    int beforeClasses = 0;
    int afterClasses = 0;
    int lowestBefore = INT_MAX;
    int lowestAfter = INT_MAX;
    index.forEachEndIn (t - ppq, t, [&] (const DetectorNote& n) {
        // One bit per pitch class, so octave doublings count once. The shift relies on pitchClass
        // being 0 to 11.
        beforeClasses |= 1 << n.pitchClass;
        lowestBefore = std::min (lowestBefore, n.pitch);
    });
    index.forEachStartIn (t, t + ppq, [&] (const DetectorNote& n) {
        afterClasses |= 1 << n.pitchClass;
        lowestAfter = std::min (lowestAfter, n.pitch);
    });

    const auto countBits = [] (int bits) {
        int count = 0;
        for (int pc = 0; pc < 12; ++pc)
            count += (bits >> pc) & 1;
        return count;
    };
    const int shared = countBits (beforeClasses & afterClasses);
    const int all = countBits (beforeClasses | afterClasses);
    // From C E G to A C E, two classes are shared out of four, which gives 0.5. With no notes on
    // either side the result is 0, not a division by zero.
    features.pitchSetChange = all > 0 ? 1.0f - (float) shared / (float) all : 0.0f;

    // INT_MAX still standing means that side has no notes, and then no bass change is claimed.
    if (lowestBefore != INT_MAX && lowestAfter != INT_MAX)
    {
        const auto pitchClassOf = [] (int pitch) { return ((pitch % 12) + 12) % 12; };
        features.bassChange = pitchClassOf (lowestBefore) != pitchClassOf (lowestAfter) ? 1.0f : 0.0f;
    }

    features.onsetDensity = onsetDensityAt (tick, index, medianOnsetPolyphony, ppq);

    const auto nextStart = index.firstStartFrom (t, INT_MAX);
    const auto lastEnd = std::max ((juce::int64) 0, index.lastEndUpTo (t, 0));
    const float thirtySecond = (float) ppq * 0.125f;
    // With 480 ppq a thirty-second note is 60 ticks, so a last end at 470 and a next start at 500
    // give 0.5. Overlaps count as 0.
    features.gap = std::min (1.0f, (float) std::max ((juce::int64) 0, nextStart - lastEnd) / thirtySecond);

    const int held = index.countHeldAcross (t);
    const int inWindow = index.countTouching (t - ppq, t + ppq);
    features.sustainRatio = inWindow > 0 ? (float) held / (float) inWindow : 0.0f;

    features.decay = std::exp (-(float) ppq / thirtySecond);

    const int tolerance = ppq / 32;
    features.bothPasses = (hasSortedTickNear (sortedPassA, tick, tolerance) && hasSortedTickNear (sortedPassB, tick, tolerance)) ? 1 : 0;
    return features;
}

BoundaryScore boundaryScore (const BoundaryFeatures& features, const ArticulationStats& stats)
{
    // Example: a bass change, a pitch set change of 0.5, full density and both passes agreeing,
    // with no gap and nothing held, sum to about 3.25, a probability of about 0.96.
    float logit = 0.9f * features.bassChange;
    logit += 1.1f * features.pitchSetChange;
    logit += features.onsetDensity;
    logit += 0.7f * features.gap;
    logit += 0.8f * (float) features.bothPasses;
    logit -= 1.2f * features.sustainRatio;
    logit -= 0.9f * features.decay;

    // Full density and both passes agreeing alone give about 1.8; the penalty brings that to -0.2,
    // a probability of about 0.45, which is below every threshold in selectBoundaries.
    if (stats.staccato && features.pitchSetChange < 0.3f)
        logit -= 2.0f;

    BoundaryScore score;
    score.logit = logit;
    score.probability = 1.0f / (1.0f + std::exp (-logit));
    return score;
}

std::vector<BoundaryCandidate> selectBoundaries (std::vector<BoundaryCandidate> candidates, int ppq)
{
    // The spacing test below subtracts the last kept tick, so it needs ascending order.
    std::stable_sort (candidates.begin(), candidates.end(),
                      [] (const BoundaryCandidate& a, const BoundaryCandidate& b) { return a.tick < b.tick; });

    const int crowded = ppq / 8;
    std::vector<BoundaryCandidate> kept;

    for (const auto& candidate : candidates)
    {
        const float p = candidate.probability;
        const bool passes = p >= 0.62f
                            || (p >= 0.52f && (candidate.features.bothPasses == 1 || candidate.features.onsetDensity >= 0.75f));
        if (! passes)
            continue;

        // Distance is measured from the last kept candidate, not from a rejected one. A strong
        // newcomer is added beside its neighbour and does not replace it: at 480 ppq, ticks 960
        // and 1000 both stay if the second reaches 0.78.
        if (! kept.empty() && candidate.tick - kept.back().tick < crowded && p < 0.78f)
            continue;

        kept.push_back (candidate);
    }

    return kept;
}

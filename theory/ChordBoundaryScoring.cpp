#include "theory/ChordBoundaryScoring.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
    bool hasTickNear (const std::vector<int>& ticks, int tick, int tolerance)
    {
        return std::any_of (ticks.begin(), ticks.end(), [=] (int t) { return std::abs (t - tick) <= tolerance; });
    }
}

float onsetDensityAt (int tick, const ArticulationStats& stats, int ppq)
{
    const int tolerance = ppq / 32;
    const auto starting = std::count_if (stats.notes.begin(), stats.notes.end(),
                                         [=] (const DetectorNote& n) { return std::abs (n.startTick - tick) <= tolerance; });

    // Notes without length sound at no onset, so the median can be 0; count any onset as dense.
    if (stats.medianOnsetPolyphony <= 0)
        return starting > 0 ? 1.0f : 0.0f;

    return std::min (1.0f, (float) starting / (float) stats.medianOnsetPolyphony);
}

BoundaryFeatures computeBoundaryFeatures (int tick,
                                          const ArticulationStats& stats,
                                          const std::vector<int>& passA,
                                          const std::vector<int>& passB,
                                          int ppq)
{
    BoundaryFeatures features;
    const auto& notes = stats.notes;

    int beforeClasses = 0;
    int afterClasses = 0;
    int lowestBefore = INT_MAX;
    int lowestAfter = INT_MAX;
    for (const auto& n : notes)
    {
        if (n.endTick > tick - ppq && n.endTick <= tick)
        {
            beforeClasses |= 1 << n.pitchClass;
            lowestBefore = std::min (lowestBefore, n.pitch);
        }
        if (n.startTick >= tick && n.startTick < tick + ppq)
        {
            afterClasses |= 1 << n.pitchClass;
            lowestAfter = std::min (lowestAfter, n.pitch);
        }
    }

    const auto countBits = [] (int bits)
    {
        int count = 0;
        for (int pc = 0; pc < 12; ++pc)
            count += (bits >> pc) & 1;
        return count;
    };
    const int shared = countBits (beforeClasses & afterClasses);
    const int all = countBits (beforeClasses | afterClasses);
    features.pitchSetChange = all > 0 ? 1.0f - (float) shared / (float) all : 0.0f;

    if (lowestBefore != INT_MAX && lowestAfter != INT_MAX)
    {
        const auto pitchClassOf = [] (int pitch) { return ((pitch % 12) + 12) % 12; };
        features.bassChange = pitchClassOf (lowestBefore) != pitchClassOf (lowestAfter) ? 1.0f : 0.0f;
    }

    features.onsetDensity = onsetDensityAt (tick, stats, ppq);

    juce::int64 nextStart = INT_MAX;
    juce::int64 lastEnd = 0;
    for (const auto& n : notes)
    {
        if (n.startTick >= tick)
            nextStart = std::min (nextStart, (juce::int64) n.startTick);
        if (n.endTick <= tick)
            lastEnd = std::max (lastEnd, (juce::int64) n.endTick);
    }
    const float thirtySecond = (float) ppq * 0.125f;
    features.gap = std::min (1.0f, (float) std::max ((juce::int64) 0, nextStart - lastEnd) / thirtySecond);

    int held = 0;
    int inWindow = 0;
    for (const auto& n : notes)
    {
        if (n.startTick < tick && tick < n.endTick)
            ++held;
        if (n.startTick < tick + ppq && n.endTick > tick - ppq)
            ++inWindow;
    }
    features.sustainRatio = inWindow > 0 ? (float) held / (float) inWindow : 0.0f;

    features.decay = std::exp (-(float) ppq / thirtySecond);

    const int tolerance = ppq / 32;
    features.bothPasses = (hasTickNear (passA, tick, tolerance) && hasTickNear (passB, tick, tolerance)) ? 1 : 0;
    return features;
}

BoundaryScore boundaryScore (const BoundaryFeatures& features, const ArticulationStats& stats)
{
    float logit = 0.9f * features.bassChange;
    logit += 1.1f * features.pitchSetChange;
    logit += features.onsetDensity;
    logit += 0.7f * features.gap;
    logit += 0.8f * (float) features.bothPasses;
    logit -= 1.2f * features.sustainRatio;
    logit -= 0.9f * features.decay;

    if (stats.staccato && features.pitchSetChange < 0.3f)
        logit -= 2.0f;

    BoundaryScore score;
    score.logit = logit;
    score.probability = 1.0f / (1.0f + std::exp (-logit));
    return score;
}

std::vector<BoundaryCandidate> selectBoundaries (std::vector<BoundaryCandidate> candidates, int ppq)
{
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

        if (! kept.empty() && candidate.tick - kept.back().tick < crowded && p < 0.78f)
            continue;

        kept.push_back (candidate);
    }

    return kept;
}

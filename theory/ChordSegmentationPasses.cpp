/*
 * Finds places where the chord may change, in two separate ways, and joins the findings into one
 * list. One way marks the start of each onset group with at least two notes. The other clusters
 * onsets more tightly, matches each cluster to a chord, evens out and merges neighbours and moves
 * their ends to nearby beats; the starts of those segments are its proposals. Both expect notes
 * ordered by start tick, since a group is measured from its first note.
 */
#include "theory/ChordSegmentationPasses.h"

#include "theory/ChordTemplate.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace
{
    // The nearest beat of a tick, taken only when it lies less than a sixteenth away.
    int snapToBeat (int tick, int ppq)
    {
        const int half = ppq / 2;
        const int quarter = ppq / 4;
        // At 480 ticks, 1850 rounds to the beat 1920, 70 away, and moves; 1800 is exactly 120 away
        // and stays.
        const int beat = (tick + half) - ((tick + half) % ppq);
        return std::abs (beat - tick) < quarter ? beat : tick;
    }
}

std::vector<int> groupOnsetsIntoSegments (const std::vector<DetectorNote>& notes, int ppq)
{
    std::vector<int> anchors;
    if (notes.empty())
        return anchors;

    const int window = ppq / 4;
    int anchor = notes.front().startTick;
    int groupSize = 0;

    for (const auto& note : notes)
    {
        // Starts 0, 60, 130, 500, 510 at 480 ticks (window 120) form the groups 0 and 60, 130
        // alone, and 500 and 510; the lone 130 is dropped, leaving the anchors 0 and 500.
        if (groupSize > 0 && note.startTick - anchor > window)
        {
            if (groupSize >= 2)
                anchors.push_back (anchor);
            anchor = note.startTick;
            groupSize = 0;
        }
        ++groupSize;
    }

    if (groupSize >= 2)
        anchors.push_back (anchor);
    return anchors;
}

std::vector<OnsetCluster> clusterOnsets (const std::vector<DetectorNote>& notes, int windowTicks)
{
    std::vector<OnsetCluster> clusters;

    for (const auto& note : notes)
    {
        if (clusters.empty() || note.startTick - clusters.back().startTick > windowTicks)
        {
            OnsetCluster cluster;
            cluster.startTick = note.startTick;
            cluster.endTick = note.endTick;
            clusters.push_back (std::move (cluster));
        }

        auto& newest = clusters.back();
        newest.notes.push_back (note);
        newest.endTick = std::max (newest.endTick, note.endTick);
    }

    // Clusters are made to abut: held notes are cut at the next cluster and rests are filled. Only
    // the last one keeps its latest note end.
    for (size_t i = 0; i + 1 < clusters.size(); ++i)
        clusters[i].endTick = clusters[i + 1].startTick;

    return clusters;
}

std::vector<ChordSegment> clusterChromaSegments (const std::vector<DetectorNote>& notes, int ppq)
{
    std::vector<ChordSegment> segments;
    if (notes.empty())
        return segments;

    // A take repeats its sonorities (a single note is one of twelve): each is matched once.
    std::map<PitchClassProfile, ChordMatch> matched;

    for (const auto& cluster : clusterOnsets (notes, ppq / 8))
    {
        PitchClassProfile chroma {};
        for (const auto& note : cluster.notes)
        {
            const int length = note.endTick - note.startTick;
            // A zero length counts as one tick and a velocity of 0 as 80, so every note adds some
            // weight.
            float weight = (float) std::max (1, length) * (float) (note.velocity > 0 ? note.velocity : 80);
            // Short notes of a broken chord are passing colour more often than harmony.
            if (length < ppq / 4)
                weight *= 0.4f;
            chroma[(size_t) note.pitchClass] += weight;
        }

        float total = 0.0f;
        for (float bin : chroma)
            total += bin;
        if (total > 0.0f)
            for (auto& bin : chroma)
                bin /= total;

        // Keys are compared float by float; sonorities that differ by rounding alone are simply
        // matched again.
        auto known = matched.find (chroma);
        if (known == matched.end())
            known = matched.emplace (chroma, matchChordTemplate (chroma, 0.1f, std::nullopt, -1)).first;
        const auto& match = known->second;

        ChordSegment segment;
        segment.root = match.root;
        segment.quality = match.quality;
        segment.startTick = cluster.startTick;
        segment.endTick = cluster.endTick;
        segment.confidence = match.confidence;
        segments.push_back (std::move (segment));
    }

    // Has to precede the merge: it gives neighbours equal qualities, and only equal ones are
    // merged.
    simplifyNeighbourQualities (segments, 0.08f);
    return mergeAndSnapChromaSegments (std::move (segments), ppq, 0.25f);
}

void simplifyNeighbourQualities (std::vector<ChordSegment>& segments, float tolerance)
{
    for (size_t i = 1; i < segments.size(); ++i)
    {
        auto& earlier = segments[i - 1];
        auto& later = segments[i];

        if (earlier.root != later.root || earlier.quality == later.quality
            || std::abs (earlier.confidence - later.confidence) >= tolerance)
            continue;

        // Shorter is counted in characters: between Minor and Min7 the name Min7 wins, and equal
        // lengths keep the earlier one. The result carries forward, since the later segment is the
        // earlier one of the next pair.
        const auto shorter = later.quality.length() < earlier.quality.length() ? later.quality : earlier.quality;
        earlier.quality = shorter;
        later.quality = shorter;
    }
}

std::vector<ChordSegment> mergeAndSnapChromaSegments (std::vector<ChordSegment> segments, int ppq, float minimumBeats)
{
    std::vector<ChordSegment> merged;
    for (auto& segment : segments)
    {
        if (! merged.empty() && merged.back().root == segment.root && merged.back().quality == segment.quality)
            merged.back().endTick = segment.endTick;
        else
            merged.push_back (std::move (segment));
    }

    const int minimumLength = (int) ((float) ppq * minimumBeats);
    for (auto& segment : merged)
    {
        segment.startTick = snapToBeat (segment.startTick, ppq);
        segment.endTick = snapToBeat (segment.endTick, ppq);
        // Both ends can land on one beat: at 480 ticks and a minimum of 0.25 beats, 470-490
        // becomes 480-480 and is widened to 480-600.
        if (segment.endTick - segment.startTick < minimumLength)
            segment.endTick = segment.startTick + minimumLength;
    }

    for (size_t i = 1; i < merged.size(); ++i)
    {
        auto& previous = merged[i - 1];
        auto& current = merged[i];
        if (previous.endTick > current.startTick)
        {
            // The widening above can push an end past the next start. Both then move to their
            // midpoint rounded to a beat: 840 and 800 give 820, and the segments meet at 960.
            int meeting = (previous.endTick + current.startTick) / 2 + ppq / 2;
            meeting -= meeting % ppq;
            previous.endTick = meeting;
            current.startTick = meeting;
        }
    }

    return merged;
}

std::vector<int> collectBoundaryCandidates (std::vector<int> ticks)
{
    std::sort (ticks.begin(), ticks.end());
    ticks.erase (std::unique (ticks.begin(), ticks.end()), ticks.end());
    return ticks;
}

std::vector<int> collectBoundaryCandidates (const std::vector<ChordSegment>& segments)
{
    std::vector<int> starts;
    starts.reserve (segments.size());
    for (const auto& segment : segments)
        starts.push_back (segment.startTick);
    // Snapped segments may share a start; the other overload removes the repeats.
    return collectBoundaryCandidates (std::move (starts));
}

std::vector<int> mergeBoundaryCandidates (const std::vector<int>& passA, const std::vector<int>& passB, int ppq)
{
    std::vector<int> all (passA);
    all.insert (all.end(), passB.begin(), passB.end());
    std::sort (all.begin(), all.end());

    // The first of several close ticks stays, whichever pass gave it. At 480 ticks the tolerance
    // is 15: of 0, 10, 20 the 10 is dropped and the 20 stays, being measured from 0.
    const int tolerance = ppq / 32;
    std::vector<int> kept;
    for (int tick : all)
        // Sorted input: the last kept tick is the nearest kept one.
        if (kept.empty() || std::abs (tick - kept.back()) > tolerance)
            kept.push_back (tick);

    return kept;
}

/*
 * Turns the kept chord changes into named chord segments. The material is cut at the changes, and
 * each piece takes the notes that start in it, so a note ringing over from an earlier piece has no
 * say. Durations and the bass then decide root and quality. A last pass joins neighbours of the
 * same chord, judging them by confidence, gap and onset density, so it needs finished segments in
 * time order.
 */
#include "theory/ChordSegmentAssembly.h"

#include "theory/ChordTemplate.h"
#include "theory/DetectorNoteIndex.h"

#include <algorithm>

namespace
{
    std::vector<int> distinctAscending (std::vector<int> pitches)
    {
        // unique removes only adjacent repeats, so the sort has to come first.
        std::sort (pitches.begin(), pitches.end());
        pitches.erase (std::unique (pitches.begin(), pitches.end()), pitches.end());
        return pitches;
    }
}

std::vector<ChordSegment> buildSegmentsFromBoundaries (const std::vector<BoundaryCandidate>& kept,
                                                       const ArticulationStats& stats,
                                                       int totalLengthTicks)
{
    // The kept changes must be ascending. Position f + 1 is kept candidate f, which the confidence
    // lookup below relies on: one change at 1920 in 3840 ticks gives 0, 1920, 3840. Notes starting
    // at or after the last position belong to no piece.
    std::vector<int> positions { 0 };
    for (const auto& candidate : kept)
        positions.push_back (candidate.tick);
    if (positions.back() < totalLengthTicks)
        positions.push_back (totalLengthTicks);

    // The notes' indices by start: each piece finds its notes by binary search, then takes them
    // in their own order (the duration sums are added in that order).
    const auto& notes = stats.notes;
    std::vector<size_t> byStart (notes.size());
    for (size_t i = 0; i < byStart.size(); ++i)
        byStart[i] = i;
    std::stable_sort (byStart.begin(), byStart.end(), [&notes] (size_t a, size_t b) { return notes[a].startTick < notes[b].startTick; });
    const auto firstStartingFrom = [&] (int tick) {
        return std::lower_bound (byStart.begin(), byStart.end(), tick, [&notes] (size_t i, int t) { return notes[i].startTick < t; });
    };

    std::vector<ChordSegment> segments;
    std::vector<size_t> inPiece;
    for (size_t f = 0; f + 1 < positions.size(); ++f)
    {
        const int start = positions[f];
        const int end = positions[f + 1];

        inPiece.clear();
        // A change at tick 0 makes an empty piece; the test also keeps a reversed iterator range
        // out of assign.
        if (start < end)
            inPiece.assign (firstStartingFrom (start), firstStartingFrom (end));
        std::sort (inPiece.begin(), inPiece.end());

        std::vector<DetectorNote> pieceNotes;
        std::vector<int> pitches;
        for (auto i : inPiece)
        {
            pieceNotes.push_back (notes[i]);
            pitches.push_back (notes[i].pitch);
        }

        if (pieceNotes.empty())
            continue;

        const auto name = nameSegmentFromNotes (pieceNotes);
        ChordSegment segment;
        segment.root = name.root;
        segment.quality = name.quality;
        segment.startTick = start;
        segment.endTick = end;
        segment.pitches = distinctAscending (std::move (pitches));
        // Kept candidate f is the change that closes this piece.
        segment.confidence = f < kept.size() ? kept[f].probability : 0.5f;
        segments.push_back (std::move (segment));
    }

    return segments;
}

SegmentChordName nameSegmentFromNotes (const std::vector<DetectorNote>& notes)
{
    jassert (! notes.empty());
    if (notes.empty())
        return { 0, "Major" };

    float duration[12] = {};
    for (const auto& n : notes)
        duration[n.pitchClass] += (float) (n.endTick - n.startTick);

    std::vector<int> present;
    float total = 0.0f;
    for (int pc = 0; pc < 12; ++pc)
    {
        // A class whose notes all have zero length does not count as present, though such a note
        // can still be the bass.
        if (duration[pc] > 0.0f)
            present.push_back (pc);
        total += duration[pc];
    }

    PitchClassProfile chroma {};
    if (total > 0.0f)
        for (int pc = 0; pc < 12; ++pc)
            chroma[(size_t) pc] = duration[pc] / total;

    int lowest = notes.front().pitch;
    for (const auto& n : notes)
        lowest = std::min (lowest, n.pitch);
    int second = 128;
    for (const auto& n : notes)
        if (n.pitch > lowest)
            second = std::min (second, n.pitch);
    const int bass = ((lowest % 12) + 12) % 12;

    int root = bass;
    // A close-voiced three-class chord is likely an inversion: look for the class that has its
    // fifth and a third above it.
    if (present.size() == 3 && second - lowest < 7)
    {
        // Classes are tried in ascending order and the first match wins. For pitches 55, 60, 64
        // the lowest gap is 5 and the bass class 7; class 0 finds its fifth 7 and its third 4 and
        // becomes the root. For 48, 52, 55 neither class 4 nor class 7 has its fifth, so the bass
        // stays root.
        for (int candidate : present)
        {
            if (candidate == bass)
                continue;
            const bool hasFifth = duration[(candidate + 7) % 12] > 0.0f;
            const bool hasThird = duration[(candidate + 3) % 12] > 0.0f || duration[(candidate + 4) % 12] > 0.0f;
            if (hasFifth && hasThird)
            {
                root = candidate;
                break;
            }
        }
    }

    // The root is passed as the one candidate and returned unchanged, so the match supplies only
    // the quality.
    const auto match = matchChordTemplate (chroma, 0.1f, std::vector<int> { root }, root);
    return { root, match.quality };
}

std::vector<ChordSegment> mergeSameChordSegments (std::vector<ChordSegment> segments,
                                                  const ArticulationStats& stats,
                                                  int ppq)
{
    if (segments.size() < 2)
        return segments;

    std::vector<ChordSegment> result;
    ChordSegment current = std::move (segments.front());
    float currentConfidence = current.confidence;
    const float thirtySecond = (float) ppq * 0.125f;
    const DetectorNoteIndex index (stats.notes);

    for (size_t i = 1; i < segments.size(); ++i)
    {
        auto& s = segments[i];
        if (s.root == current.root && s.quality == current.quality)
        {
            // The gap is a fraction of a thirty-second note: at 480 ticks per quarter that is 60,
            // so 11 ticks give 0.18 and still count as touching, while 12 give 0.2 and do not.
            const float gap = std::min (1.0f, (float) (s.startTick - current.endTick) / thirtySecond);
            const float density = onsetDensityAt (s.startTick, index, stats.medianOnsetPolyphony, ppq);
            const bool weakChange = std::min (s.confidence, currentConfidence) < 0.55f && gap < 0.2f && density < 0.45f;

            // Repeated stabs of one chord in staccato playing are one chord, whatever the model says.
            if (stats.staccato || weakChange)
            {
                // The segment grows in place, so the next neighbour is compared with the whole
                // run, and a gap between the two is swallowed.
                current.endTick = s.endTick;
                current.pitches.insert (current.pitches.end(), s.pitches.begin(), s.pitches.end());
                current.pitches = distinctAscending (std::move (current.pitches));
                continue;
            }
        }

        result.push_back (std::move (current));
        current = std::move (s);
        currentConfidence = current.confidence;
    }

    // The last run has no differing neighbour to push it out.
    result.push_back (std::move (current));
    return result;
}

/*
 * Varies chordal tracks by treating notes that share a start tick as one chord. One strategy
 * shifts whole chords by fixed intervals or octaves, one bends the run of chords back towards its
 * opening pitch and snaps it to the scale, and one evens out chord lengths before loosening them
 * note by note. The contour strategy hands over to the shifting one when its conditions are not
 * met. Random choices come from the caller's SeededRandom, so reordering the draws changes the
 * output for a given seed.
 */
#include "algorithms/MelodyVariationYChordStrategies.h"

#include "algorithms/MelodyVariationYAlgorithm.h"
#include "core/PluginLogger.h"

#include <algorithm>
#include <array>

namespace
{
    /** Indices of the notes grouped by exact start tick: groups ascending, input order inside. */
    std::vector<std::vector<size_t>> groupByStart (const std::vector<MidiNote>& notes)
    {
        std::vector<size_t> order (notes.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort (order.begin(), order.end(),
                          [&notes] (size_t a, size_t b) { return notes[a].startTick < notes[b].startTick; });

        std::vector<std::vector<size_t>> groups;
        for (auto index : order)
        {
            // A group is created only when a note is about to enter it, so front() always has an
            // element. Starts must match exactly: notes one tick apart form two groups.
            if (groups.empty() || notes[groups.back().front()].startTick != notes[index].startTick)
                groups.emplace_back();
            groups.back().push_back (index);
        }
        return groups;
    }

    void sortByStart (std::vector<MidiNote>& notes)
    {
        std::stable_sort (notes.begin(), notes.end(),
                          [] (const MidiNote& a, const MidiNote& b) { return a.startTick < b.startTick; });
    }

    // Needs at least one note, since the iterators are dereferenced unchecked; ChordVar returns
    // early on empty input for this reason.
    std::pair<int, int> pitchRange (const std::vector<MidiNote>& notes)
    {
        const auto [lowest, highest] = std::minmax_element (notes.begin(), notes.end(),
                                                            [] (const MidiNote& a, const MidiNote& b) { return a.pitch < b.pitch; });
        return { lowest->pitch, highest->pitch };
    }
}

std::vector<MidiNote> MelodyVariationYChordStrategies::ChordVar (const std::vector<MidiNote>& notes, double intensity,
                                                                 SeededRandom& random)
{
    if (notes.empty())
        return {};

    const auto [lo, hi] = pitchRange (notes);
    // Shifted chords may go a fifth below and an octave above the input, within 36 to 108: input
    // 60 to 72 allows 53 to 84. Notes that are not shifted are not forced into this range.
    const auto clampLow = std::max (lo - 7, 36);
    const auto clampHigh = std::min (hi + 12, 108);

    auto& logger = PluginLogger::getInstance();
    logger.debug ("ChordVar: input range " + juce::String (lo) + "-" + juce::String (hi)
                  + juce::String (juce::CharPointer_UTF8 (" \xe2\x86\x92 "))
                  + "clamp " + juce::String (clampLow) + "-" + juce::String (clampHigh)
                  + " events=" + juce::String ((int) notes.size()));

    const auto level = juce::jlimit (0.0, 1.0, intensity / 100.0);
    // Intensity 50 gives 0.45 for an interval move and 0.3 for an octave move; 100 gives 0.8 and
    // 0.5.
    const auto pMove = 0.7 * level + 0.1;
    const auto pOctave = 0.4 * level + 0.1;
    const auto wide = intensity > 66.0;

    static constexpr std::array<int, 8> intervalMoves { -7, -5, -4, -3, 3, 4, 5, 7 };
    static constexpr std::array<int, 4> wideOctaveMoves { -24, -12, 12, 24 };
    static constexpr std::array<int, 2> octaveMoves { -12, 12 };

    // Keeps the input order, so indices grouped from notes also address result.
    auto result = notes;

    // A chord moves whole or not at all, which preserves its voicing; one note out of range
    // rejects the shift.
    const auto fits = [&] (const std::vector<size_t>& group, int shift) {
        return std::all_of (group.begin(), group.end(), [&] (size_t i) {
            const auto moved = result[i].pitch + shift;
            return moved >= clampLow && moved <= clampHigh;
        });
    };

    const auto shiftGroup = [&] (const std::vector<size_t>& group, int shift) {
        for (auto i : group)
            result[i].pitch += shift;
    };

    for (const auto& group : groupByStart (notes))
    {
        // Single notes pass through unchanged and use no random draws.
        if (group.size() < 2)
            continue;

        if (random.nextDouble() < pMove)
        {
            const auto move = intervalMoves[(size_t) random.nextInt (0, 7)];
            if (fits (group, move))
            {
                shiftGroup (group, move);
                // A chord moved by an interval skips both the octave move and the velocity change.
                // A rejected interval move falls through to them.
                continue;
            }
        }

        if (random.nextDouble() < pOctave)
        {
            const auto move = wide ? wideOctaveMoves[(size_t) random.nextInt (0, (int) wideOctaveMoves.size() - 1)]
                                   : octaveMoves[(size_t) random.nextInt (0, (int) octaveMoves.size() - 1)];
            if (fits (group, move))
                shiftGroup (group, move);
        }

        for (auto i : group)
            result[i].velocity = juce::jlimit (40, 127, result[i].velocity + random.nextInt (-10, 10));
    }

    const auto [outLow, outHigh] = pitchRange (result);
    logger.debug ("ChordVar: output range " + juce::String (outLow) + "-" + juce::String (outHigh)
                  + " events=" + juce::String ((int) result.size()));
    return result;
}

std::vector<MidiNote> MelodyVariationYChordStrategies::chordContourAwareVariation (const std::vector<MidiNote>& notes,
                                                                                   const MelodyInputAnalysis& analysis,
                                                                                   SeededRandom& random, double intensity)
{
    if (intensity < 20.0 || intensity > 66.0 || ! analysis.sustainedChords)
        return ChordVar (notes, intensity, random);

    const auto groups = groupByStart (notes);
    // Two groups are the minimum: a single one would make lastIndex zero and the division below
    // invalid.
    if (groups.size() < 2)
        return ChordVar (notes, intensity, random);

    const auto meanPitch = [&notes] (const std::vector<size_t>& group) {
        double sum = 0.0;
        for (auto i : group)
            sum += notes[i].pitch;
        return sum / (double) group.size();
    };

    const auto drift = meanPitch (groups.back()) - meanPitch (groups.front());
    const auto lastIndex = (double) (groups.size() - 1);
    const auto& intervals = getScaleIntervals (analysis);

    std::vector<MidiNote> result;
    result.reserve (notes.size());
    for (size_t g = 0; g < groups.size(); ++g)
    {
        // Cancels the drift progressively. With three chords whose mean rises from 60 to 67, the
        // offsets are 0, -3 (from -3.5, truncated) and -7, each plus one jitter draw shared by the
        // whole chord.
        const auto offset = (int) (((double) g / lastIndex) * -drift) + random.nextInt (-2, 2);
        for (auto i : groups[g])
        {
            auto note = notes[i];
            // Snapping follows the clamp and works per note, so intervals inside a chord can
            // change and a pitch can land slightly outside 36 to 84.
            note.pitch = MelodyVariationYAlgorithm::snapToScale (juce::jlimit (36, 84, note.pitch + offset), intervals, analysis.tonic);
            result.push_back (note);
        }
    }

    sortByStart (result);
    return result;
}

std::vector<MidiNote> MelodyVariationYChordStrategies::sustainedChordsVariation (const std::vector<MidiNote>& notes,
                                                                                 const MelodyInputAnalysis& analysis,
                                                                                 SeededRandom& random, int ticksPerQuarter)
{
    const auto ppq = ticksPerQuarter;

    std::vector<MidiNote> result;
    result.reserve (notes.size());
    for (const auto& group : groupByStart (notes))
    {
        int longest = 0;
        for (auto i : group)
            longest = std::max (longest, notes[i].durationTicks);

        // Gives the whole chord its longest note's length, held between one and two quarters: at
        // 480 ticks per quarter, 300 becomes 480, 700 stays and 2000 becomes 960.
        const auto lengthTicks = std::max (ppq, std::min (longest, 2 * ppq));
        for (auto i : group)
        {
            auto note = notes[i];
            note.durationTicks = lengthTicks;
            result.push_back (note);
        }
    }
    sortByStart (result);

    const auto& intervals = getScaleIntervals (analysis);
    for (auto& note : result)
    {
        // At least one tick: at one or two ticks per quarter note the 0.9 factor would round a
        // chord down to nothing, and a note without length is lost on writing.
        note.durationTicks = std::max (1, (int) ((0.2 * random.nextDouble() + 0.9) * note.durationTicks));

        // About one note in five is nudged and snapped; the others keep their pitch even when it
        // lies outside the scale.
        if (random.nextDouble() < 0.2)
            note.pitch = MelodyVariationYAlgorithm::snapToScale (juce::jlimit (36, 84, note.pitch + random.nextInt (-2, 2)),
                                                                 intervals, analysis.tonic);

        // Scales velocity by 0.8 to 1.0, so 100 ends between 80 and 100. The floor lifts very
        // quiet notes to 10, while a velocity of zero stays zero.
        if (note.velocity > 0)
            note.velocity = std::max (10, (int) ((0.2 * random.nextDouble() + 0.8) * note.velocity));
    }
    return result;
}

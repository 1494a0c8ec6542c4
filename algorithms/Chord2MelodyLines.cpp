/*
 * Turns a list of chords into a melody in stages: onsets are drawn on a sixteenth grid, a pool of
 * chord pitches is collected, one pitch is chosen per onset, and the finished line is copied
 * across the loop. The onset list links the stages, because generateMelodyLine looks up a chord at
 * each onset and drawNoteDuration measures the distance to the next one, so it must stay
 * ascending. All chance comes from the random source passed in, so adding, removing or reordering
 * a draw changes what follows for the same seed.
 */
#include "algorithms/Chord2MelodyLines.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace chord2melody
{
    namespace
    {
        // A remainder keeps its sign in C++, so 12 is added before the second one: -1 becomes 11.
        int pitchClassOf (int value) { return ((value % 12) + 12) % 12; }

        bool isMinorQuality (const juce::String& quality)
        {
            // The match is case-sensitive, and a quality that fails it gets the major third in
            // triadCandidates.
            return quality == "Minor" || quality.startsWith ("Min");
        }

        // The triad tones of the chord at the onset, interval by interval and octave by octave.
        std::vector<int> triadCandidates (const ChordSpan* chord, int lowNote, int highNote)
        {
            std::vector<int> candidates;
            if (chord == nullptr)
                return candidates;

            const int intervals[] = { 0, isMinorQuality (chord->quality) ? 3 : 4, 7 };
            for (auto interval : intervals)
            {
                // For root 0, a major quality and the range 48 to 72, octaves 4 to 6 give 48, 60,
                // 72, then 52, 64, then 55, 67. The list is grouped by interval, not ascending,
                // and its order decides which candidate meets a tie first in generateMelodyLine.
                for (int octave = lowNote / 12; octave <= highNote / 12; ++octave)
                {
                    const auto pitch = 12 * octave + pitchClassOf (interval + chord->root);
                    if (pitch >= lowNote && pitch <= highNote)
                        candidates.push_back (pitch);
                }
            }
            return candidates;
        }
    }

    int getRhythmStepTicks (int ticksPerQuarter)
    {
        // At 2 ticks per quarter note the division gives 0, and buildRhythmOnsets divides by this
        // result.
        return std::max (1, ticksPerQuarter / 4);
    }

    // Because the end is exclusive, a tick where one chord stops and the next starts belongs to
    // the next. Where chords overlap, list order decides. The pointer refers into the vector, so
    // it must not outlive a change to it.
    const ChordSpan* findChordAt (const std::vector<ChordSpan>& chords, int tick)
    {
        for (const auto& chord : chords)
            if (chord.startTick <= tick && tick < chord.endTick)
                return &chord;
        return nullptr;
    }

    std::vector<int> buildRhythmOnsets (const std::vector<ChordSpan>& chords, int totalTicks, double onsetDensity,
                                        int ticksPerQuarter, SeededRandom& random)
    {
        const auto stepTicks = (juce::int64) getRhythmStepTicks (ticksPerQuarter);
        const auto barTicks = 4 * (juce::int64) ticksPerQuarter;
        const auto total = (juce::int64) totalTicks;
        std::vector<int> onsets;

        for (const auto& chord : chords)
        {
            if (chord.startTick >= totalTicks)
                continue;

            onsets.push_back (chord.startTick);
            // Only whole steps count, and step 0 is the chord start already added. A chord from 0
            // to 1920 at 480 ticks per quarter note has 16 steps of 120 and so takes 15 draws.
            const auto steps = (std::min (total, (juce::int64) chord.endTick) - chord.startTick) / stepTicks;
            for (juce::int64 k = 1; k < steps; ++k)
            {
                // Drawn before the test, so the density does not change how many numbers this loop
                // consumes.
                const auto u = random.nextDouble();
                const auto tick = chord.startTick + k * stepTicks;
                if (onsetDensity > u && tick < total)
                    onsets.push_back ((int) tick);
            }
        }

        // Ends: two onsets per bar at least. There are always more free slots than missing onsets
        // (a bar holds at least two grid steps), so the loop ends.
        const auto slots = barTicks > 0 ? total / stepTicks : 0;
        // Only whole bars count: 3840 ticks at 480 per quarter note need 4 onsets, chosen from 32
        // slots, while a loop shorter than a bar needs none.
        const auto needed = barTicks > 0 ? 2 * (total / barTicks) : 0;
        while ((juce::int64) onsets.size() < needed)
        {
            const auto u = random.nextDouble();
            // These fill-in ticks lie on a grid counted from 0, whereas the ones above are counted
            // from their chord's start. A tick already taken is drawn again.
            const auto tick = (int) (stepTicks * (juce::int64) (u * (double) slots));
            if (std::find (onsets.begin(), onsets.end(), tick) == onsets.end())
                onsets.push_back (tick);
        }

        // The fill-in onsets were appended out of order, and drawNoteDuration subtracts
        // neighbours.
        std::sort (onsets.begin(), onsets.end());
        return onsets;
    }

    std::vector<int> buildChordPitchPool (const std::vector<ChordSpan>& chords, int lowNote, int highNote)
    {
        // The set merges classes shared by several chords, so no pitch enters the pool twice.
        std::set<int> pitchClasses;
        for (const auto& chord : chords)
            for (auto interval : { 0, 4, 7, 11 })
                pitchClasses.insert (pitchClassOf (chord.root + interval));

        std::vector<int> pool;
        for (auto pitchClass : pitchClasses)
        {
            for (int octave = 0; octave <= 10; ++octave)
            {
                const auto pitch = pitchClass + 12 * octave;
                if (pitch >= lowNote && pitch <= highNote)
                    pool.push_back (pitch);
            }
        }
        // Pitches were collected class by class. generateMelodyLine takes the middle element as
        // its starting point, which is only central in a sorted pool.
        std::sort (pool.begin(), pool.end());
        return pool;
    }

    int drawNoteDuration (const std::vector<int>& onsets, size_t index, double noteLength, int ticksPerQuarter,
                          SeededRandom& random)
    {
        if (index + 1 >= onsets.size())
            return ticksPerQuarter;

        const auto eighthOfQuarter = ticksPerQuarter / 8;
        // With noteLength 0.6 at 480 ticks per quarter note the floor is 420 * 0.36 + 60, cut to
        // 211. For onsets 240 apart and u = 0.5 the share is 0.69, which gives 165, so the floor
        // wins and the note lasts 211; for onsets 480 apart the share gives 331. The floor can
        // outlast a short gap, and keepTopNotePerOnset is the step that trims such overlaps.
        const auto minimum = (int) ((ticksPerQuarter - eighthOfQuarter) * noteLength * noteLength + eighthOfQuarter);
        const auto u = random.nextDouble();
        const auto share = juce::jlimit (0.2, 0.98, (u - 0.5) * 0.1 + noteLength * 0.65 + 0.3);
        const auto gap = (int) ((onsets[index + 1] - onsets[index]) * share);
        // Below 8 ticks per quarter note the floor can reach 0, and a note without length is lost.
        return std::max ({ 1, minimum, gap });
    }

    std::vector<MidiNote> generateMelodyLine (const std::vector<int>& onsets, const std::vector<int>& pool,
                                              const std::vector<ChordSpan>& chords, int lowNote, int highNote,
                                              double noteLength, int ticksPerQuarter, SeededRandom& random)
    {
        std::vector<MidiNote> line;
        if (pool.empty())
            return line;

        // This pitch is only a reference for measuring the first step and is not itself a note.
        // Both history values start equal, so the first note has no direction.
        auto previous = pool[pool.size() / 2];
        auto beforePrevious = previous;
        std::vector<int> recent;   // the last two pitches chosen, oldest first

        for (size_t i = 0; i < onsets.size(); ++i)
        {
            const auto onset = onsets[i];
            auto candidates = triadCandidates (findChordAt (chords, onset), lowNote, highNote);
            if (candidates.empty())
                candidates = pool;

            const auto direction = previous - beforePrevious;
            // The draw is skipped when there is no direction, so the number of draws depends on
            // the melody so far.
            const auto keepDirection = direction != 0 && random.nextDouble() < 0.6;

            int winner = -1;
            int winnerCost = 0;
            for (size_t c = 0; c < candidates.size(); ++c)
            {
                const auto pitch = candidates[c];
                if (pitch == previous)
                    continue;

                // Example: after 60 and 64, with candidates 60, 72, 64 and 67 and the direction
                // kept, 64 is skipped, 60 costs 4 + 2 = 6, 72 costs 8 - 2 = 6 and 67 costs 3 - 2 =
                // 1, so 67 wins.
                auto cost = std::abs (previous - pitch);
                if (recent.size() == 2 && pitch == recent.front())
                    cost += 2;
                if (keepDirection && ((direction > 0 && pitch > previous) || (direction < 0 && pitch < previous)))
                    cost -= 2;

                // A cost may be negative (a step of 1 in the kept direction costs -1), so the
                // index, not the cost, tells whether a winner exists. Equal costs are settled by a
                // coin toss.
                if (winner < 0 || cost < winnerCost)
                {
                    winner = (int) c;
                    winnerCost = cost;
                }
                else if (cost == winnerCost && random.nextDouble() < 0.5)
                {
                    winner = (int) c;
                }
            }

            int pitch = 0;
            // This free choice may repeat the previous pitch, which the cost search excludes. The
            // search finds no winner when the previous pitch is the only candidate; the whole pool
            // then stands in.
            if (random.nextDouble() < 0.15)
                pitch = candidates[(size_t) random.nextInt (0, (int) candidates.size() - 1)];
            else if (winner < 0)
                pitch = pool[(size_t) random.nextInt (0, (int) pool.size() - 1)];
            else
                pitch = candidates[(size_t) winner];

            const auto duration = drawNoteDuration (onsets, i, noteLength, ticksPerQuarter, random);
            const auto velocity = 80 + (int) (20.0 * random.nextDouble());
            line.push_back ({ juce::jlimit (0, 127, pitch), onset, duration, velocity, 0 });

            beforePrevious = previous;
            previous = pitch;
            recent.push_back (pitch);
            if (recent.size() > 2)
                recent.erase (recent.begin());
        }
        return line;
    }

    std::vector<MidiNote> repeatLine (const std::vector<MidiNote>& line, int periodTicks, int loopLengthTicks,
                                      SeededRandom& random)
    {
        std::vector<MidiNote> notes;
        if (periodTicks <= 0)
            return notes;

        // Rounds up so that a partial copy fills the rest: a period of 3840 in a loop of 9600
        // gives 3 copies, the last of which keeps only notes starting before tick 1920 of the
        // line.
        const auto copies = (loopLengthTicks + (juce::int64) periodTicks - 1) / periodTicks;
        for (juce::int64 copy = 0; copy < copies; ++copy)
        {
            // Taken by value, so shifting and varying one copy leaves the line intact for the
            // next.
            for (auto note : line)
            {
                const auto startTick = (juce::int64) note.startTick + copy * periodTicks;
                if (startTick >= loopLengthTicks)
                    continue;

                note.startTick = (int) startTick;
                if (copy >= 1)
                    note.velocity = juce::jlimit (60, 127, note.velocity + (int) (20.0 * (random.nextDouble() - 0.5)));
                notes.push_back (note);
            }
        }

        // Only the loop's end is enforced here; the last note of one copy may still run into the
        // next copy. Each kept note starts before the end, so at least one tick remains.
        for (auto& note : notes)
            if ((juce::int64) note.startTick + note.durationTicks > loopLengthTicks)
                note.durationTicks = loopLengthTicks - note.startTick;
        return notes;
    }
}

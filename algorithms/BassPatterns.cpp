/*
 * Composes the bass line: generate picks a pattern function, which walks the chord spans in order
 * and appends notes to one line. Onsets come from buildDensityRhythm, from fixed steps over the
 * chord's longest note or, for the walking line, from the chord start itself. Where a pitch
 * depends on the note before, it is read from the end of the line, so spans have to arrive in time
 * order. Random numbers are drawn as the loops run, so adding, dropping or moving a draw changes
 * what follows for the same seed.
 */
#include "algorithms/BassPatterns.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace
{
    // Serves as the previous note while the line is empty; a first note placed by placeNear then
    // lands between 42 and 54.
    constexpr int startingPreviousPitch = 48;

    int clampBass (int pitch) noexcept
    {
        return juce::jlimit (BassPatterns::lowestBassPitch, BassPatterns::highestBassPitch, pitch);
    }

    // The first of the lowest pitch, so equal pitches resolve to list order.
    const MidiNote& lowestNote (const std::vector<MidiNote>& notes)
    {
        return *std::min_element (notes.begin(), notes.end(),
                                  [] (const MidiNote& a, const MidiNote& b) { return a.pitch < b.pitch; });
    }

    int highestPitch (const std::vector<MidiNote>& notes)
    {
        return std::max_element (notes.begin(), notes.end(),
                                 [] (const MidiNote& a, const MidiNote& b) { return a.pitch < b.pitch; })
            ->pitch;
    }

    int previousPitchOf (const std::vector<MidiNote>& line)
    {
        return line.empty() ? startingPreviousPitch : line.back().pitch;
    }

    /** The whole octaves that move a pitch above 60 into 49..60 and one below 28 into 28..39;
        0 inside 28..60. */
    int octaveShiftIntoBass (int pitch) noexcept
    {
        // 61 gives -12 * (0 / 12 + 1) = -12 and lands on 49; 73 gives -24 and lands on 49 as well.
        if (pitch > 60)
            return -12 * ((pitch - 61) / 12 + 1);
        if (pitch < 28)
            return 12 * ((27 - pitch) / 12 + 1);
        return 0;
    }
}

std::vector<MidiNote> BassPatterns::generate (const std::vector<BassChordInfo>& spans, int patternNumber, double density,
                                              int ticksPerQuarter, bool octaveEnabled, SeededRandom& random)
{
    switch (patternNumber)
    {
        case 1: return generateWalkingBass (spans, patternNumber, density, ticksPerQuarter, octaveEnabled, random);
        case 2: return generateLowestNoteBass (spans, patternNumber, density, ticksPerQuarter, octaveEnabled, random);
        case 3:
        case 4: return generateRollingBass (spans, patternNumber, density, ticksPerQuarter, octaveEnabled, random);
        case 5: return generateVelmorStyleBass (spans, patternNumber, density, ticksPerQuarter, octaveEnabled, random);
        // Pattern 6 ends up here too: Pitch Bender plays the root line, and its caller adds the
        // bends afterwards.
        default: return generateRootBass (spans, patternNumber, density, ticksPerQuarter, octaveEnabled, random);
    }
}

int BassPatterns::placeNear (int pitch, int reference) noexcept
{
    // Moving by whole octaves keeps the note name: 67 near 48 goes to 55 and then to 43, 5 below.
    // A distance of exactly 6 is left alone on either side. The result is not limited to the bass
    // range.
    while (pitch - reference > 6)
        pitch -= 12;
    while (reference - pitch > 6)
        pitch += 12;
    return pitch;
}

MidiNote BassPatterns::analyzeChordTones (const std::vector<MidiNote>& notes, int rootHint)
{
    if (notes.empty())
        return MidiNote { 0, 0, 0, 0, 0 };

    // A known root wins when the chord contains it, in its lowest octave. A hint of -1, or one
    // that no note matches, falls through to the search below.
    if (rootHint >= 0 && rootHint <= 11)
    {
        const MidiNote* best = nullptr;
        for (const auto& note : notes)
            if (note.pitch % 12 == rootHint && (best == nullptr || note.pitch < best->pitch))
                best = &note;
        if (best != nullptr)
            return *best;
    }

    std::set<int> pitchClasses;
    for (const auto& note : notes)
        pitchClasses.insert (((note.pitch % 12) + 12) % 12);

    // Fewer than three pitch classes cannot hold a root, third and fifth, so such chords go
    // straight to the lowest note.
    if (pitchClasses.size() > 2)
    {
        auto sorted = notes;
        std::stable_sort (sorted.begin(), sorted.end(), [] (const MidiNote& a, const MidiNote& b) { return a.pitch < b.pitch; });
        const auto& bass = sorted.front();

        bool hasThird = false, hasFifth = false;
        for (size_t i = 1; i < sorted.size(); ++i)
        {
            // After sorting no interval is negative, and the remainder folds wide voicings into
            // one octave: 16 semitones count as 4, a third.
            const auto interval = (sorted[i].pitch - bass.pitch) % 12;
            hasThird = hasThird || interval == 3 || interval == 4;
            hasFifth = hasFifth || interval == 7;
        }
        if (hasThird && hasFifth)
            return bass;

        // When the lowest note lacks a third or a fifth, a note a third above it is taken if that
        // one has a fifth of its own. In 45, 48, 55 the lowest has a third but no fifth, while 55
        // lies 7 above 48, so 48 is returned.
        for (const auto& q : sorted)
        {
            const auto distance = (q.pitch % 12 - bass.pitch % 12 + 12) % 12;
            if (distance != 3 && distance != 4)
                continue;

            // A truncating remainder: a fifth lying more than an octave below q does not count.
            const auto hasOwnFifth = std::any_of (sorted.begin(), sorted.end(),
                                                  [&q] (const MidiNote& r) { return (r.pitch - q.pitch + 12) % 12 == 7; });
            if (hasOwnFifth)
                return q;
        }
    }

    return lowestNote (notes);
}

int BassPatterns::chooseBassNote (const std::vector<MidiNote>& notes, int previousPitch, bool rootOnly, int rootHint)
{
    // Handing back the previous pitch makes an empty next chord look like a leap of 0 to the
    // walking line, which then adds no approach note.
    if (notes.empty())
        return previousPitch;

    const auto root = analyzeChordTones (notes, rootHint).pitch;
    // With rootOnly the three differ by octaves alone, which placeNear folds together; otherwise
    // the fifth competes with the root. For root 48 after 53, the fifth 55 is 2 away and the root
    // 5, so 55 wins. The strict comparison below leaves a tie to the first candidate.
    const int candidates[3] = { rootOnly ? root : root + 7,
                                rootOnly ? root + 12 : root,
                                rootOnly ? root - 12 : root + 12 };

    auto best = candidates[0];
    auto bestDistance = std::abs (placeNear (best, previousPitch) - previousPitch);
    for (auto candidate : candidates)
    {
        const auto distance = std::abs (placeNear (candidate, previousPitch) - previousPitch);
        if (distance < bestDistance)
        {
            best = candidate;
            bestDistance = distance;
        }
    }

    return clampBass (placeNear (best, previousPitch));
}

std::vector<int> BassPatterns::buildDensityRhythm (const BassChordInfo& span, double density, int ticksPerQuarter, SeededRandom& random)
{
    std::vector<int> ticks;
    if (span.startTick >= span.endTick || ticksPerQuarter <= 0)
        return ticks;

    // In 64 bits, stepping past a span end near the int limit cannot overflow.
    const auto ppq = (juce::int64) ticksPerQuarter;
    const auto end = (juce::int64) span.endTick;

    for (auto t = (juce::int64) span.startTick; t < end; t += ppq)
    {
        // Beats count in fours from tick 0, not from the span's start: at 480 ticks per quarter, a
        // span starting at 1440 opens on beat 3. A span that starts between beats keeps that
        // offset for its onsets.
        const auto beat = (t / ppq) % 4;
        const auto r = random.nextDouble();
        const bool admitted = density < 0.25   ? beat == 0
                              : density < 0.5  ? (beat == 0 || beat == 2)
                              : density < 0.75 ? (beat == 0 || beat == 1 || beat == 2)
                                               : true;
        // The draw lets in beats that the density alone would refuse. Below 0.75 a span can still
        // end up without any onset, and the callers then skip it.
        if (r < 0.3 || admitted)
            ticks.push_back ((int) t);
    }

    if (density > 0.5 && ppq / 2 > 0)
    {
        // The chance rises from 0 at density 0.5 to 1 at 0.75, so 0.6 gives 0.4. Sixteenths do the
        // same between 0.75 and 1.
        const auto p8 = juce::jlimit (0.0, 1.0, (density - 0.5) * 4.0);
        for (auto t = span.startTick + ppq / 2; t < end; t += ppq)
            if (random.nextDouble() < p8)
                ticks.push_back ((int) t);
    }

    // These onsets fall halfway between the eighths. Testing ppq / 4 also keeps the step of ppq /
    // 2 above 0, without which the loop would not end.
    if (density > 0.75 && ppq / 4 > 0)
    {
        const auto p16 = juce::jlimit (0.0, 1.0, (density - 0.75) * 4.0);
        for (auto t = span.startTick + ppq / 4; t < end; t += ppq / 2)
            if (random.nextDouble() < p16)
                ticks.push_back ((int) t);
    }

    // The passes append one after another, but callers take the next entry as the end of a note,
    // so the list must be ascending and without duplicates.
    std::sort (ticks.begin(), ticks.end());
    ticks.erase (std::unique (ticks.begin(), ticks.end()), ticks.end());
    return ticks;
}

std::vector<MidiNote> BassPatterns::generateRootBass (const std::vector<BassChordInfo>& spans, int, double density,
                                                      int ticksPerQuarter, bool octaveEnabled, SeededRandom& random)
{
    std::vector<MidiNote> line;

    for (const auto& span : spans)
    {
        if (span.notes.empty())
            continue;

        const auto ticks = buildDensityRhythm (span, density, ticksPerQuarter, random);
        if (ticks.empty())
            continue;

        const auto bass = analyzeChordTones (span.notes, span.root);
        for (size_t k = 0; k < ticks.size(); ++k)
        {
            const auto start = ticks[k];
            const auto end = k + 1 < ticks.size() ? ticks[k + 1] : span.endTick;
            // The first onset of a span is held to the root; later ones take the root or the
            // fifth, whichever lies nearer the note before. Without the octave flag the chord's
            // own pitch is used.
            const auto pitch = octaveEnabled ? chooseBassNote (span.notes, previousPitchOf (line), k == 0, span.root)
                                             : bass.pitch;
            line.push_back ({ pitch, start, std::max (1, end - start), bass.velocity, bass.channel });
        }
    }

    return line;
}

std::vector<MidiNote> BassPatterns::generateWalkingBass (const std::vector<BassChordInfo>& spans, int, double density,
                                                         int, bool, SeededRandom& random)
{
    std::vector<MidiNote> line;

    for (size_t i = 0; i < spans.size(); ++i)
    {
        const auto& span = spans[i];
        if (span.notes.empty())
            continue;

        // Walking places every root near the last note whatever the octave flag says.
        const auto bass = analyzeChordTones (span.notes, span.root);
        const auto pitch = chooseBassNote (span.notes, previousPitchOf (line), true, span.root);
        const auto longest = span.longestDurationTicks;
        line.push_back ({ pitch, span.startTick, (int) (longest * density), bass.velocity, bass.channel });

        if (i + 1 >= spans.size())
            continue;

        const auto& next = spans[i + 1];
        // Looked up here only to judge the leap. The next round chooses its pitch afresh, measured
        // from the approach note if one was added.
        const auto target = chooseBassNote (next.notes, pitch, true, next.root);
        const auto leap = std::abs (target - pitch);
        if (leap < 3 || leap > 7)
            continue;

        // Example: 48 to 53 is a leap of 5, so a longest duration of 960 becomes 480 ticks of 48
        // and 480 of 49 or 50. The split replaces the density-scaled length, and an odd tick goes
        // to the second half.
        const auto half = longest / 2;
        line.back().durationTicks = half;
        const auto l = random.nextDouble();
        const auto m = random.nextDouble();
        const auto stepSize = m > l * 0.6 + 0.2 ? 2 : 1;
        const auto approach = clampBass (target > pitch ? pitch + stepSize : pitch - stepSize);
        line.push_back ({ approach, span.startTick + half, longest - half, (int) (bass.velocity * 0.8), bass.channel });
    }

    return line;
}

std::vector<MidiNote> BassPatterns::generateLowestNoteBass (const std::vector<BassChordInfo>& spans, int, double density,
                                                            int ticksPerQuarter, bool octaveEnabled, SeededRandom& random)
{
    std::vector<MidiNote> line;

    for (const auto& span : spans)
    {
        if (span.notes.empty())
            continue;

        const auto ticks = buildDensityRhythm (span, density, ticksPerQuarter, random);
        if (ticks.empty())
            continue;

        const auto& lowest = lowestNote (span.notes);
        for (size_t k = 0; k < ticks.size(); ++k)
        {
            const auto start = ticks[k];
            const auto end = k + 1 < ticks.size() ? ticks[k + 1] : span.endTick;
            auto pitch = lowest.pitch;
            if (octaveEnabled)
            {
                // An octave each way, wider than placeNear: the lowest voice keeps its contour.
                const auto previous = previousPitchOf (line);
                // Example: 76 after 48 goes to 64 and then to 52.
                while (pitch - previous > 12)
                    pitch -= 12;
                while (previous - pitch > 12)
                    pitch += 12;
                // Whole octaves into the bass range: a clamp would play another note than the lowest.
                pitch += octaveShiftIntoBass (pitch);
            }
            line.push_back ({ pitch, start, std::max (1, end - start), lowest.velocity, lowest.channel });
        }
    }

    return line;
}

std::vector<MidiNote> BassPatterns::generateRollingBass (const std::vector<BassChordInfo>& spans, int patternNumber, double density,
                                                         int ticksPerQuarter, bool octaveEnabled, SeededRandom& random)
{
    std::vector<MidiNote> line;
    const auto stepTicks = std::max (1, patternNumber == 4 ? ticksPerQuarter / 4 : ticksPerQuarter / 2);

    for (const auto& span : spans)
    {
        if (span.notes.empty())
            continue;

        const auto channel = analyzeChordTones (span.notes, span.root).channel;
        // A single note has no second voice, so its upper octave takes that part.
        auto low = span.notes.size() == 1 ? span.notes.front().pitch : lowestNote (span.notes).pitch;
        auto high = span.notes.size() == 1 ? juce::jlimit (0, 127, low + 12) : highestPitch (span.notes);

        if (octaveEnabled)
        {
            const auto shift = octaveShiftIntoBass (low);
            // The upper note moves by the same shift to keep its distance, so it may stay above
            // the bass range.
            low += shift;
            high = juce::jlimit (0, 127, high + shift);
        }

        const auto longest = span.longestDurationTicks;
        // Example: a longest duration of 960 in steps of 240 gives 4 hits: low, high, low, high. A
        // chord shorter than one step still gets one.
        const auto count = std::max (1, longest / stepTicks);
        for (int i = 0; i < count; ++i)
        {
            // The first hit needs no draw and is not skipped. A skipped step leaves a gap, and i
            // still decides between low and high, so the alternation stays on the grid.
            if (i > 0 && random.nextDouble() > density)
                continue;

            const auto even = i % 2 == 0;
            const auto r2 = random.nextDouble();
            const auto velocity = juce::jlimit (40, 127, (even ? 100 : 75) + (int) (10.0 * (r2 - 0.5)));
            const auto duration = std::max (1, std::min (stepTicks - 1, longest - i * stepTicks));
            line.push_back ({ even ? low : high, span.startTick + i * stepTicks, duration, velocity, channel });
        }
    }

    return line;
}

std::vector<MidiNote> BassPatterns::generateVelmorStyleBass (const std::vector<BassChordInfo>& spans, int, double density,
                                                             int ticksPerQuarter, bool octaveEnabled, SeededRandom& random)
{
    std::vector<MidiNote> line;
    const auto ppq = ticksPerQuarter;
    const auto stepTicks = std::max (1, density < 0.5 ? ppq / 2 : ppq / 4);
    const auto minimumTicks = ppq / 3;
    const auto lengthFactor = (1.0 - density) * 3.0 + 1.0;
    constexpr int accents[4] = { 110, 70, 90, 70 };
    int previousRoot = -1;

    for (const auto& span : spans)
    {
        if (span.notes.empty())
            continue;

        const auto bass = analyzeChordTones (span.notes, span.root);
        auto root = bass.pitch;
        if (octaveEnabled)
            root += octaveShiftIntoBass (root);
        const auto below = root - 12 >= lowestBassPitch ? root - 12 : root;

        // previousRoot is -1 until a span has been played, so the first chord gets no approach.
        // Example: root 36, then 45 at tick 960 with 480 ticks per quarter, puts 44 at tick 800
        // for 160 ticks, right up to the chord.
        if (previousRoot > 0 && std::abs (root - previousRoot) >= 6)
        {
            const auto approach = clampBass (root > previousRoot ? root - 1 : root + 1);
            if (span.startTick > 0 && span.startTick - minimumTicks >= 0)
                line.push_back ({ approach, span.startTick - minimumTicks, minimumTicks, 70, bass.channel });
        }

        const auto longest = span.longestDurationTicks;
        const auto count = std::max (1, longest / stepTicks);
        for (int i = 0; i < count; ++i)
        {
            if (i > 0 && random.nextDouble() > density)
                continue;

            const auto remaining = longest - i * stepTicks;
            // Steps too near the end of the longest note are dropped: 480 ticks in steps of 120
            // leave 120 at the fourth, under the minimum of 160. A chord shorter than the minimum
            // plays nothing here, yet its root is still remembered for the next approach.
            if (remaining < minimumTicks)
                continue;

            const auto duration = std::min ({ remaining, stepTicks - 1, (int) ((stepTicks - 1) * lengthFactor) });
            const auto r2 = random.nextDouble();
            // The accent follows the step number within the span, so a skipped step does not shift
            // the ones after it.
            const auto velocity = juce::jlimit (40, 127, accents[i % 4] + (int) (10.0 * (r2 - 0.5)));
            const auto start = span.startTick + i * stepTicks;
            line.push_back ({ root, start, duration, velocity, bass.channel });

            if (below != root && density >= 0.75)
            {
                const auto ghostDuration = duration - ppq / 16;
                const auto ghostVelocity = juce::jlimit (30, 100, (int) (velocity * 0.5));
                if (ghostDuration >= minimumTicks)
                    line.push_back ({ below, start + ppq / 16, ghostDuration, ghostVelocity, bass.channel });
            }
        }

        previousRoot = root;
    }

    return line;
}

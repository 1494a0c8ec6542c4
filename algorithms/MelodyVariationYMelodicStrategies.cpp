/*
 * Rewrites a melodic line note by note, taking source pitches from the input list while a new list
 * or a copy receives the changes. The style word picks a family of transformations, and one early
 * draw picks the transformation within it. Target pitches go through Scale, which ties them to the
 * analysed key, and mirrored or stretched ones also through PitchRange, which brings them back to
 * the register of the source. The random source is the state all helpers share, so adding,
 * dropping or reordering a draw gives a different result for the same seed. Only the mixed
 * continuation sorts its result; the other lists can leave here with starts out of order after
 * humanising or recombining.
 */
#include "algorithms/MelodyVariationYMelodicStrategies.h"

#include "algorithms/MelodyVariationYAlgorithm.h"
#include "algorithms/MelodyVariationYChordStrategies.h"

#include <algorithm>

namespace
{
    /** The analysed scale, bound once per strategy call. */
    struct Scale
    {
        explicit Scale (const MelodyInputAnalysis& analysis)
            : intervals (getScaleIntervals (analysis)), tonic (analysis.tonic) {}

        int snap (int pitch) const { return MelodyVariationYAlgorithm::snapToScale (pitch, intervals, tonic); }
        int step (int pitch, int n) const { return MelodyVariationYAlgorithm::stepInScale (pitch, intervals, tonic, n); }

        // Held by reference, so a Scale must not outlive the vector it was bound to; here it lives
        // for one strategy call.
        const std::vector<int>& intervals;
        int tonic;
    };

    /** The pitches a line spans, at least an octave wide so that every pitch class fits. */
    struct PitchRange
    {
        explicit PitchRange (const std::vector<MidiNote>& notes)
        {
            // Pitches are limited to the MIDI range first, so a stray value cannot stretch the
            // range beyond the keyboard.
            for (const auto& note : notes)
            {
                low = std::min (low, juce::jlimit (0, 127, note.pitch));
                high = std::max (high, juce::jlimit (0, 127, note.pitch));
            }
            // Still crossed means there were no notes; middle C then gives the range 60 ... 71.
            if (low > high)
                low = high = 60;
            if (high - low < 11)
                high = std::min (127, low + 11);
            // Reached when the upper end hit 127: a line on 120 alone gets 120 ... 127 first, then
            // 116 ... 127.
            if (high - low < 11)
                low = high - 11;
        }

        /** A pitch moved by whole octaves into the range: a mirror around a low note must not
            pile the line up at the bottom of the keyboard. */
        int fold (int pitch) const
        {
            // The range holds at least twelve pitches, so a step of twelve cannot jump over it and
            // both loops end inside. With 60 ... 84, a pitch of 36 goes to 48 and then 60.
            while (pitch < low)
                pitch += 12;
            while (pitch > high)
                pitch -= 12;
            return pitch;
        }

        int low = 127;
        int high = 0;
    };

    /** (r - 0.5) * span, truncated: a symmetric jitter of one draw. */
    int jitter (SeededRandom& random, int span)
    {
        // The cast cuts toward zero, so small offsets vanish: with a span of 15, a draw of 0.9
        // gives 6 and a draw of 0.55 gives 0.
        return (int) ((random.nextDouble() - 0.5) * span);
    }

    // Starts, then durations, then velocities: the order of the answers' humanising draws.
    void humaniseAnswerNote (MidiNote& note, SeededRandom& random)
    {
        note.startTick = std::max (0, note.startTick + jitter (random, 96));
        // The factor runs from 0.5 to 2, but the cap of 192 wins for long notes: 480 ticks become
        // 192 whatever the draw, as half of them is already 240.
        note.durationTicks = juce::jlimit (24, 192, (int) (note.durationTicks * (1.5 * random.nextDouble() + 0.5)));
        note.velocity = juce::jlimit (30, 127, note.velocity + jitter (random, 40));
    }

    // Velocities first here, then starts and durations.
    void humaniseModerateNote (MidiNote& note, SeededRandom& random)
    {
        note.velocity = juce::jlimit (1, 127, note.velocity + jitter (random, 15));
        note.startTick = std::max (0, note.startTick + jitter (random, 24));
        // Unlike the answer's humanising there is no upper limit, so long notes keep roughly their
        // length.
        note.durationTicks = std::max (12, note.durationTicks + jitter (random, 24));
    }

    std::vector<MidiNote> developSubtle (const std::vector<MidiNote>& notes, const Scale& scale, SeededRandom& random,
                                         bool preserveRhythm, double level)
    {
        // The largest step grows with the level: one scale step below 0.5, two from 0.5, three at
        // 1.
        const auto steps = 1 + (int) (2.0 * level);
        const auto startSpan = (int) (48.0 * level + 24.0);
        const auto velocitySpan = (int) (25.0 * level + 15.0);

        auto result = notes;
        for (auto& note : result)
        {
            // This draw is made for each note, the two for size and direction only when the note
            // moves. At level 0.5 the chance is 0.6.
            if (random.nextDouble() < 0.6 * level + 0.3)
            {
                // With steps at 2, s is 0 or 1, so n is one of -2, -1, 1 and 2 and a chosen note
                // is asked to move by at least one step.
                const auto s = (int) (random.nextDouble() * steps);
                const auto n = random.nextDouble() > 0.5 ? s + 1 : -(s + 1);
                // Limited to the MIDI range: a step above 127 or below 0 would lose the note on writing.
                note.pitch = juce::jlimit (0, 127, scale.step (note.pitch, n));
            }

            if (! preserveRhythm)
            {
                note.startTick = std::max (0, note.startTick + jitter (random, startSpan));
                note.durationTicks = juce::jlimit (24, 192, (int) ((0.6 * random.nextDouble() + 0.7) * note.durationTicks));
                note.velocity = juce::jlimit (40, 127, note.velocity + jitter (random, velocitySpan));
            }
        }
        return result;
    }

    std::vector<MidiNote> developModerate (const std::vector<MidiNote>& notes, const Scale& scale, SeededRandom& random,
                                           bool preserveRhythm, double level, double x)
    {
        const auto count = notes.size();
        auto result = notes;

        if (x < 0.33)
        {
            // The axis is the pitch of a drawn note, which needs a non-empty list;
            // melodicDevelopment returns earlier for an empty one.
            const auto axis = notes[(size_t) (random.nextDouble() * (double) count)].pitch;
            const PitchRange range (notes);
            for (auto& note : result)
            {
                // The inner fold brings the mirrored pitch into range before snapping, the outer
                // one catches a snap that stepped over the edge. Whole octaves leave the pitch
                // class alone, so the second fold does not undo the snap.
                note.pitch = range.fold (scale.snap (range.fold (2 * axis - note.pitch)));
                if (! preserveRhythm)
                    humaniseModerateNote (note, random);
            }
        }
        else if (x < 0.66)
        {
            const auto span = (int) (6.0 * level + 4.0);
            // One shift for the whole line keeps its shape apart from the snapping. At level 0.5
            // the span is 7, which gives -3 ... 3.
            const auto shift = (int) (random.nextDouble() * span) - span / 2;
            for (auto& note : result)
            {
                note.pitch = scale.snap (note.pitch + shift);
                if (! preserveRhythm)
                    humaniseModerateNote (note, random);
            }
        }
        else
        {
            for (size_t i = 0; i < count; ++i)
            {
                // Read from the input, because the front of the result is already overwritten when
                // the second half needs it. Only pitches run backwards: 60 62 64 67 becomes 67 64
                // 62 60 before snapping, over the original starts, lengths and velocities.
                result[i].pitch = scale.snap (notes[count - 1 - i].pitch);
                if (! preserveRhythm)
                    humaniseModerateNote (result[i], random);
            }
        }
        return result;
    }

    std::vector<MidiNote> recombineFragments (const std::vector<MidiNote>& notes, const Scale& scale, SeededRandom& random,
                                              bool preserveRhythm, double level)
    {
        const auto count = (int) notes.size();
        const auto r1 = random.nextDouble();
        const auto r2 = random.nextDouble();
        const auto r3 = random.nextDouble();
        // The divisor is at least 1.5, so a fragment is shorter than the line unless the line is a
        // single note. Sixteen notes with all three draws at 0.5 give 16 / 3.75, a length of 4.
        const auto fragmentLength = std::max (1, (int) ((double) count / (r3 * (2.0 * r2 + 2.0) + 1.5 * r1 + 1.5)));
        const auto span = (int) (8.0 * level + 4.0);

        std::vector<MidiNote> result;
        result.reserve (notes.size());
        for (int i = 0; i < count; ++i)
        {
            // The fragment start is drawn anew for each note, while the offset within the fragment
            // follows the note's own place. With 16 notes and length 4 the start is at most 12 and
            // the offset at most 3, so k stays within the list.
            const auto k = (int) (random.nextDouble() * (count - fragmentLength + 1)) + i % fragmentLength;
            const auto& source = notes[(size_t) k];
            const auto& own = notes[(size_t) i];

            MidiNote note;
            note.pitch = scale.snap (source.pitch + jitter (random, span));
            note.velocity = juce::jlimit (1, 127, source.velocity + jitter (random, 20));
            note.channel = source.channel;
            // Without preserved rhythm the start comes along from the source note, so several
            // notes may land on one tick and the list may be out of order.
            note.startTick = preserveRhythm ? own.startTick : source.startTick;
            note.durationTicks = preserveRhythm ? own.durationTicks : source.durationTicks;
            result.push_back (note);
        }
        return result;
    }

    std::vector<MidiNote> repeatAsSequence (const std::vector<MidiNote>& notes, const Scale& scale, SeededRandom& random)
    {
        const auto count = (int) notes.size();
        // Half the line at most, so that the cell is heard at least twice from two notes on; five
        // notes give a cell of 2, eight or more a cell of 4.
        const auto cellLength = juce::jlimit (1, 4, count / 2);

        auto result = notes;
        for (int i = 0; i < count; ++i)
        {
            const auto& cell = notes[(size_t) (i % cellLength)];
            // The first pass has step 0 but still uses up a draw. Later passes move by 2, 4, 6 ...
            // semitones, with the direction drawn for each note, so one pass can go both ways.
            const auto step = (random.nextDouble() > 0.5 ? 2 : -2) * (i / cellLength);
            result[(size_t) i].pitch = scale.snap (cell.pitch + step);
            result[(size_t) i].velocity = juce::jlimit (1, 127, cell.velocity + jitter (random, 15));
        }
        return result;
    }

    std::vector<MidiNote> walkRandomly (const std::vector<MidiNote>& notes, const Scale& scale, SeededRandom& random, double level)
    {
        auto pitch = notes.front().pitch;
        const auto r1 = random.nextDouble();
        const auto r2 = random.nextDouble();
        // At level 0.5 with both draws at 0.5 the span is 7, so a step moves by at most 3
        // semitones before snapping.
        const auto span = (int) ((4.0 * r2 + 5.0) * level + 3.0 * r1 + 2.0);

        auto result = notes;
        for (auto& note : result)
        {
            // The walk goes on from the snapped and wrapped pitch of the note before, not from the
            // source note, which gives only rhythm, channel and base velocity.
            pitch = scale.snap (pitch + jitter (random, span));
            // Whole octaves back into 48 ... 84, after the snap, so the pitch class survives.
            if (pitch < 48)
                pitch = pitch + ((47 - pitch) / 12) * 12 + 12;
            // The smallest number of octaves that fits is taken: 96 drops to 84, 97 drops to 73.
            if (pitch > 84)
                pitch = pitch - ((pitch - 85) / 12) * 12 - 12;

            note.pitch = pitch;
            note.velocity = juce::jlimit (1, 127, note.velocity + jitter (random, 20));
        }
        return result;
    }

    std::vector<MidiNote> scaleIntervals (const std::vector<MidiNote>& notes, const Scale& scale, SeededRandom& random)
    {
        const auto axis = notes[notes.size() / 2].pitch;
        const PitchRange range (notes);
        const auto factor = 1.5 * random.nextDouble() + 0.5;

        auto result = notes;
        for (auto& note : result)
        {
            // Distances from the middle note are stretched or squeezed by one factor: around 60
            // with factor 1.5, a 67 lies 10.5 above, is cut to 10 and becomes 70 before folding
            // and snapping.
            note.pitch = range.fold (scale.snap (range.fold (axis + (int) ((note.pitch - axis) * factor))));
            note.velocity = juce::jlimit (1, 127, note.velocity + jitter (random, 15));
        }
        return result;
    }
}

std::vector<MidiNote> MelodyVariationYMelodicStrategies::melodicDevelopment (const std::vector<MidiNote>& notes,
                                                                             const MelodyInputAnalysis& analysis,
                                                                             SeededRandom& random, const juce::String& styleWord,
                                                                             bool preserveRhythm, double intensity,
                                                                             int /*ticksPerQuarter*/)
{
    // Drawn before the empty check and for "subtle" too, where it goes unused, so each call takes
    // this draw first.
    const auto x = random.nextDouble();
    if (notes.empty())
        return {};

    const Scale scale (analysis);
    const auto level = intensity / 100.0;

    if (styleWord == "subtle")
        return developSubtle (notes, scale, random, preserveRhythm, level);

    if (styleWord == "moderate")
        return developModerate (notes, scale, random, preserveRhythm, level, x);

    // Any word other than the two above ends here, the comparison being case-sensitive. The last
    // three helpers get no preserveRhythm because they leave starts and lengths as they are.
    if (x < 0.25)
        return recombineFragments (notes, scale, random, preserveRhythm, level);
    if (x < 0.5)
        return repeatAsSequence (notes, scale, random);
    if (x < 0.75)
        return walkRandomly (notes, scale, random, level);
    return scaleIntervals (notes, scale, random);
}

std::vector<MidiNote> MelodyVariationYMelodicStrategies::melodicAnswer (const std::vector<MidiNote>& notes,
                                                                        const MelodyInputAnalysis& analysis,
                                                                        SeededRandom& random, bool preserveRhythm, double intensity)
{
    const Scale scale (analysis);
    const auto level = intensity / 100.0;
    const auto x = random.nextDouble();

    auto result = notes;
    if (x < 0.33)
    {
        // At level 0.5 the product stays below 3.5, so the answer moves by one to four scale
        // steps, the same number for all notes.
        const auto s = (int) (random.nextDouble() * (3.0 * level + 2.0));
        // Against a rising line the answer falls; any other line it climbs.
        const auto n = analysis.contour == MelodicContour::Ascending ? -(s + 1) : s + 1;
        for (auto& note : result)
        {
            note.pitch = juce::jlimit (0, 127, scale.step (note.pitch, n));
            if (! preserveRhythm)
                humaniseAnswerNote (note, random);
        }
    }
    else if (x < 0.66)
    {
        // Here the distance is in semitones, 1 ... 5 at level 0.5, and the snap afterwards may
        // change it by note.
        const auto k = (int) (random.nextDouble() * (4.0 * level + 3.0)) + 1;
        const auto shift = random.nextDouble() > 0.5 ? k : -k;
        for (auto& note : result)
        {
            note.pitch = juce::jlimit (0, 127, scale.snap (note.pitch + shift));
            if (! preserveRhythm)
                humaniseAnswerNote (note, random);
        }
    }
    else if (! notes.empty())
    {
        // The first note is the axis, so the answer opens near the pitch the line opened with and
        // then moves the opposite way. An empty list has no first note, hence the check on this
        // branch.
        const auto axis = notes.front().pitch;
        const auto span = (int) (6.0 * level + 2.0);
        const PitchRange range (notes);
        for (auto& note : result)
        {
            note.pitch = range.fold (scale.snap (range.fold (2 * axis - note.pitch + jitter (random, span))));
            if (! preserveRhythm)
                humaniseAnswerNote (note, random);
        }
    }
    return result;
}

std::vector<MidiNote> MelodyVariationYMelodicStrategies::mixedContinuation (const MelodyInputAnalysis& analysis, SeededRandom& random,
                                                                            bool preserveRhythm, double intensity)
{
    auto result = melodicAnswer (analysis.melodyNotes, analysis, random, preserveRhythm, intensity);

    // The chords draw after the melody answer, from the same source. Without analysed chords the
    // chord notes pass unchanged and take no draws.
    const auto chordPart = analysis.chords.empty() ? analysis.chordNotes
                                                   : MelodyVariationYChordStrategies::ChordVar (analysis.chordNotes, intensity, random);
    result.insert (result.end(), chordPart.begin(), chordPart.end());

    // Stable, so on a shared tick melody notes stay ahead of chord notes.
    std::stable_sort (result.begin(), result.end(),
                      [] (const MidiNote& a, const MidiNote& b) { return a.startTick < b.startTick; });
    return result;
}

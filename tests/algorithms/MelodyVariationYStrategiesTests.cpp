/*
 * Exercises the chord and melodic variation strategies by running them over many seeds and
 * checking the notes that come back. Small builders make notes, lines and repeated chords, and the
 * strategies receive them with an analysis set to C major and a seeded generator. Some tests
 * collect results over hundreds of seeds and check the limits or the set of values reached. Others
 * start two generators from one seed and compare the strategy with a calculation by hand, so the
 * order and number of random draws is part of what they pin down. Where a strategy chooses a
 * branch with its first draw, seeds are picked beforehand to force that branch.
 */
#include "algorithms/MelodyVariationYAlgorithm.h"
#include "algorithms/MelodyVariationYChordStrategies.h"
#include "algorithms/MelodyVariationYMelodicStrategies.h"
#include "tests/algorithms/AlgorithmFileTest.h"
#include "theory/MusicTables.h"
#include "theory/SeededRandom.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace
{
    using Chords = MelodyVariationYChordStrategies;
    using Melodic = MelodyVariationYMelodicStrategies;
    using Algorithm = MelodyVariationYAlgorithm;
    using Pitches = std::vector<int>;

    // The defaults describe a note of 240 ticks at velocity 100. The fifth field is fixed at 0
    // since no test here varies it.
    MidiNote note (int pitch, int startTick, int durationTicks = 240, int velocity = 100)
    {
        return { pitch, startTick, durationTicks, velocity, 0 };
    }

    // With the defaults, notes start every 240 ticks and last 200, which leaves a gap of 40 ticks
    // before the next one. No two notes share a start, so none of them form a chord.
    std::vector<MidiNote> line (const Pitches& pitches, int stepTicks = 240, int durationTicks = 200)
    {
        std::vector<MidiNote> notes;
        for (size_t i = 0; i < pitches.size(); ++i)
            notes.push_back (note (pitches[i], (int) i * stepTicks, durationTicks, 90));
        return notes;
    }

    /** The same chord at each start. */
    std::vector<MidiNote> repeatedChord (const Pitches& pitches, int count, int stepTicks = 480, int durationTicks = 480)
    {
        // The notes of one chord sit next to each other and chord i starts at i x stepTicks, so
        // three pitches put chord 2 at indices 6 to 8. By default the chords touch without a gap.
        std::vector<MidiNote> notes;
        for (int i = 0; i < count; ++i)
            for (auto pitch : pitches)
                notes.push_back (note (pitch, i * stepTicks, durationTicks, 90));
        return notes;
    }

    // Sets just the scale, the tonic and the contour. A test that depends on sustained chords, the
    // input kind or the chord lists must fill those in itself.
    MelodyInputAnalysis cMajorAnalysis (MelodicContour contour = MelodicContour::Static)
    {
        MelodyInputAnalysis analysis;
        analysis.scaleName = "Major";
        analysis.tonic = 0;
        analysis.contour = contour;
        return analysis;
    }

    // Meant for pitches from 0 up: a negative pitch has a negative or zero remainder in C++, and a
    // negative remainder is not in the set.
    bool inCMajor (int pitch)
    {
        static const std::set<int> classes { 0, 2, 4, 5, 7, 9, 11 };
        return classes.count (pitch % 12) > 0;
    }

    /** The C major degree of an in-scale pitch, counted from C-1. */
    int degreeInCMajor (int pitch)
    {
        // The -1 entries mark the classes outside C major. Pitch 64 gives 5 x 7 + 2 = 37 and 60
        // gives 35, two scale steps apart. Pitch 61 would give 34, the same as 59, so callers must
        // be sure the pitch is in key before they trust the difference.
        static const int degreeOfClass[] = { 0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6 };
        return (pitch / 12) * 7 + degreeOfClass[pitch % 12];
    }

    /** The first seeds whose first draw lies in [lo, hi): the draw that picks a branch. */
    std::vector<juce::uint64> seedsWithFirstDrawIn (double lo, double hi, size_t count)
    {
        // The loop has no upper limit on the seed. It ends when enough seeds are found, so the
        // range must be one that nextDouble really reaches.
        std::vector<juce::uint64> seeds;
        for (juce::uint64 seed = 1; seeds.size() < count; ++seed)
        {
            // A fresh generator for each seed makes this draw the same one a strategy sees first
            // when it is handed a new generator with that seed.
            SeededRandom probe (seed);
            const auto x = probe.nextDouble();
            if (x >= lo && x < hi)
                seeds.push_back (seed);
        }
        return seeds;
    }

    /** The shift of every chord (by start tick): the moved pitch minus the original, or a
        sentinel when the chord did not move as a whole. */
    std::map<int, int> chordShifts (const std::vector<MidiNote>& before, const std::vector<MidiNote>& after)
    {
        // Notes are paired by index, so the output must have the same size and order as the input.
        // A chord that moved as one leaves a single difference in its set, while 60, 64, 67 turned
        // into 62, 66, 68 leaves {2, 1} and yields the sentinel 999.
        std::map<int, std::set<int>> shifts;
        for (size_t i = 0; i < before.size(); ++i)
            shifts[before[i].startTick].insert (after[i].pitch - before[i].pitch);

        std::map<int, int> result;
        for (const auto& [start, set] : shifts)
            result[start] = set.size() == 1 ? *set.begin() : 999;
        return result;
    }

    // Sixteen notes, all in C major and between 60 and 72, so an out-of-key note in a result must
    // come from the strategy and not from the input.
    const Pitches cMajorLine { 60, 62, 64, 65, 67, 69, 71, 72, 71, 69, 67, 65, 64, 62, 60, 67 };
    const char* const styles[] = { "subtle", "moderate", "strong" };
}

//==============================================================================
TEST (MelodyVariationYChordStrategies, ChordVar_neverMovesTheChord60_64_67OutsideItsWindow)
{
    // lo 60, hi 67: the window is 53 ... 79, so +12 fits (79) and +24 never does.
    const Pitches chord { 60, 64, 67 };
    // Intensity 66 is the last value without two-octave moves, and 100 lies beyond it. Even there
    // the window has to rule out +24, because 67 + 24 = 91.
    for (const auto intensity : { 0.0, 50.0, 66.0, 100.0 })
    {
        SCOPED_TRACE (intensity);
        std::set<int> seen;
        // Each run holds one chord and so shows one outcome. It takes hundreds of seeds to meet
        // every interval in the list below at least once.
        for (juce::uint64 seed = 1; seed <= 400; ++seed)
        {
            const auto before = repeatedChord (chord, 1);
            SeededRandom random (seed);
            const auto after = Chords::ChordVar (before, intensity, random);
            ASSERT_EQ (after.size(), 3u);

            const auto shift = chordShifts (before, after).at (0);
            seen.insert (shift);
            for (const auto& n : after)
            {
                EXPECT_GE (n.pitch, 53);
                EXPECT_LE (n.pitch, 79);
            }
        }
        // The window reaches seven semitones below the lowest note and twelve above the highest. A
        // shift of -7 still fits because 60 - 7 = 53 lies exactly on the edge.
        EXPECT_EQ (seen.count (24), 0u);
        EXPECT_EQ (seen.count (-12), 0u);   // 48 is below 53
        EXPECT_EQ (seen.count (999), 0u);   // the chord always moves as a whole
        EXPECT_EQ (seen.count (12), 1u);
        for (auto interval : { -7, -5, -4, -3, 0, 3, 4, 5, 7 })
            EXPECT_EQ (seen.count (interval), 1u) << interval;
    }
}

// The window comes from the whole input, not from the chord alone: 43 - 7 = 36 and 96 + 12 = 108.
// The chord moved by -24 starts at 36, just inside, and moved by +24 it ends at 91.
TEST (MelodyVariationYChordStrategies, ChordVar_octavesOfTwoOnlyAboveIntensity66)
{
    // The low and high single notes widen the window to 36 ... 108, so -24 and +24 both fit.
    auto notes = repeatedChord ({ 60, 64, 67 }, 1);
    // These two notes have start ticks of their own, so they widen the range without joining the
    // chord. They land at indices 3 and 4, after the three chord notes.
    notes.push_back (note (43, 480));
    notes.push_back (note (96, 960));

    const auto shiftsAt = [&notes] (double intensity) {
        std::set<int> seen;
        for (juce::uint64 seed = 1; seed <= 600; ++seed)
        {
            SeededRandom random (seed);
            const auto after = Chords::ChordVar (notes, intensity, random);
            // Only the chord at tick 0 is looked up. The single notes would add nothing but a
            // shift of 0 to the set.
            seen.insert (chordShifts (notes, after).at (0));
            // Single notes are never touched, velocity included.
            EXPECT_EQ (after[3].pitch, 43);
            EXPECT_EQ (after[4].velocity, notes[4].velocity);
        }
        return seen;
    };

    const auto strong = shiftsAt (70.0);
    EXPECT_EQ (strong.count (24), 1u);
    EXPECT_EQ (strong.count (-24), 1u);

    // The limit is exclusive: at exactly 66 a single octave still occurs but two octaves do not.
    const auto moderate = shiftsAt (66.0);
    EXPECT_EQ (moderate.count (24), 0u);
    EXPECT_EQ (moderate.count (-24), 0u);
    EXPECT_EQ (moderate.count (-12), 1u);
}

// The expected shares fit 0.1 + 0.7 x intensity / 100, so 50 gives 0.45. Values outside 0 to 100
// act like the nearest end: 250 behaves as 100 and -30 as 0.
TEST (MelodyVariationYChordStrategies, ChordVar_moveProbabilityFollowsIntensityAndVelocitiesStayInRange)
{
    // 400 chords in one call: the share moved by an interval approaches pMove (every interval fits).
    const auto before = repeatedChord ({ 60, 64, 67 }, 400);
    struct Case
    {
        double intensity;
        double pMove;
    };
    for (const auto& c : { Case { 0.0, 0.1 }, Case { 50.0, 0.45 }, Case { 100.0, 0.8 }, Case { 250.0, 0.8 }, Case { -30.0, 0.1 } })
    {
        SCOPED_TRACE (c.intensity);
        // One fixed seed makes the measured share repeatable. The tolerance of 0.06 covers the
        // spread of 400 chords, where the standard deviation is about 0.025 at a share of 0.45.
        SeededRandom random (5);
        const auto after = Chords::ChordVar (before, c.intensity, random);

        int intervalMoves = 0;
        // Octave moves are left out because they are not part of pMove. Within the window 53 to 79
        // the octave can show up only as +12, so that one value is enough to filter.
        for (const auto& [start, shift] : chordShifts (before, after))
            if (shift != 0 && shift != 12)
                ++intervalMoves;
        EXPECT_NEAR (intervalMoves / 400.0, c.pMove, 0.06);

        // The input velocity is 90, so this range allows a change of at most ten either way.
        for (const auto& n : after)
        {
            EXPECT_GE (n.velocity, 80);
            EXPECT_LE (n.velocity, 100);
        }
    }
}

// Gives the test below access to the debug log through readLog. A separate fixture is needed
// because the other ChordVar tests use plain TEST and read no log.
class MelodyVariationYChordVarLogTest : public DebugLoggingTest
{
};

TEST_F (MelodyVariationYChordVarLogTest, ChordVar_keepsInputOrderAndLogsTheRangeBeforeAndAfter)
{
    // Every note stands alone, so even at intensity 100 nothing may move. That also makes the
    // logged output range equal to the input range.
    const auto melody = line ({ 60, 72, 65, 67, 64 });
    SeededRandom random (1);
    const auto after = Chords::ChordVar (melody, 100.0, random);
    ASSERT_EQ (after.size(), melody.size());
    for (size_t i = 0; i < melody.size(); ++i)
    {
        EXPECT_EQ (after[i].pitch, melody[i].pitch);
        EXPECT_EQ (after[i].velocity, melody[i].velocity);
        EXPECT_EQ (after[i].startTick, melody[i].startTick);
    }

    const auto log = readLog();
    // The clamp is the input range widened by 7 below and 12 above: 60 - 7 = 53 and 72 + 12 = 84.
    // The text holds a non-ASCII character, so it has to go through CharPointer_UTF8; a
    // juce::String built from a plain char pointer expects ASCII.
    EXPECT_TRUE (log.contains (juce::String (juce::CharPointer_UTF8 ("[DEBUG] ChordVar: input range 60-72 \xe2\x86\x92 clamp 53-84 events=5\n"))));
    EXPECT_TRUE (log.contains ("[DEBUG] ChordVar: output range 60-72 events=5\n"));

    // Out-of-order input comes back in input order.
    const std::vector<MidiNote> unordered { note (67, 480), note (60, 0), note (72, 480), note (64, 0) };
    SeededRandom random2 (2);
    const auto moved = Chords::ChordVar (unordered, 50.0, random2);
    ASSERT_EQ (moved.size(), unordered.size());
    // The two chords are interleaved here, with starts 480, 0, 480, 0. Output grouped by chord
    // would give 0, 0, 480, 480 and fail.
    for (size_t i = 0; i < unordered.size(); ++i)
        EXPECT_EQ (moved[i].startTick, unordered[i].startTick);

    EXPECT_TRUE (Chords::ChordVar ({}, 50.0, random2).empty());
}

// The contour treatment applies from intensity 20 up to but not including 70, and needs sustained
// chords and more than one chord. Outside that it must give exactly what ChordVar gives.
TEST (MelodyVariationYChordStrategies, chordContourAwareVariation_handsOverToChordVarOutsideItsRange)
{
    auto analysis = cMajorAnalysis();
    analysis.sustainedChords = true;
    const auto chords = repeatedChord ({ 60, 64, 67 }, 4);

    struct Case
    {
        double intensity;
        bool sustained;
        std::vector<MidiNote> notes;
        const char* what;
    };
    // Each case breaks one condition and keeps the others valid, so a failure points to the
    // condition that was missed.
    const Case cases[] = {
        { 19.9, true, chords, "intensity below 20" },
        { 70.0, true, chords, "intensity 70" },
        { 50.0, false, chords, "short chords" },
        { 50.0, true, repeatedChord ({ 60, 64, 67 }, 1), "a single chord" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        analysis.sustainedChords = c.sustained;
        // Two generators start from the same seed, one for each path. A draw taken before handing
        // over would shift the later draws and the results would differ.
        SeededRandom a (9), b (9);
        const auto viaContour = Chords::chordContourAwareVariation (c.notes, analysis, a, c.intensity);
        const auto viaChordVar = Chords::ChordVar (c.notes, c.intensity, b);
        ASSERT_EQ (viaContour.size(), viaChordVar.size());
        for (size_t i = 0; i < viaContour.size(); ++i)
        {
            EXPECT_EQ (viaContour[i].pitch, viaChordVar[i].pitch);
            EXPECT_EQ (viaContour[i].velocity, viaChordVar[i].velocity);
        }
    }
}

// Checks the whole calculation against a replay: the base offset of each chord, one random draw
// per chord, the limits, the snap to the scale and the order of the output.
TEST (MelodyVariationYChordStrategies, chordContourAwareVariation_pullsAClimbingChordLineBackAgainstItsDrift)
{
    auto analysis = cMajorAnalysis();
    analysis.sustainedChords = true;

    // Four chords climbing by seven semitones in all (means 62, 64.33, 66.67, 69); the last one
    // pokes above 84 and is held there.
    const std::vector<MidiNote> notes {
        note (67, 1440, 480),
        note (74, 1440, 480),
        note (90, 1440, 480),
        note (45, 1440, 480),
        note (60, 0, 480),
        note (64, 0, 480),
        note (62, 480, 480),
        note (67, 480, 480),
        note (64, 480, 480),
        note (64, 960, 480),
        note (69, 960, 480),
        note (67, 960, 480),
    };
    // Each offset cancels the rise of the chord's mean since the first chord, cut toward zero. The
    // rises are 0, 2.33, 4.67 and 7, so the third chord gets -4 and not the rounded -5.
    const int baseOffsets[] = { 0, -2, -4, -7 };
    const auto& major = *scaleIntervalTable.find ("Major");

    for (juce::uint64 seed = 1; seed <= 20; ++seed)
    {
        SCOPED_TRACE (seed);
        SeededRandom random (seed), replay (seed);
        const auto result = Chords::chordContourAwareVariation (notes, analysis, random, 50.0);

        // Expected: groups in start order, input order inside; one draw per group.
        std::vector<MidiNote> expected;
        const int starts[] = { 0, 480, 960, 1440 };
        // The input lists the last chord first, so these nested loops produce an order different
        // from the input. The draw sits outside the inner loop: drawing once per note would break
        // the replay and pull the chord apart.
        for (int g = 0; g < 4; ++g)
        {
            const auto offset = baseOffsets[g] + replay.nextInt (-2, 2);
            for (const auto& n : notes)
            {
                if (n.startTick != starts[g])
                    continue;
                auto moved = n;
                // The limit comes before the snap, and both ends, 36 and 84, are Cs and so already
                // in key. An offset of -7 - 2 takes the 45 to exactly 36, while the 90 with an
                // offset of -5 would be 85 and is held at 84.
                moved.pitch = Algorithm::snapToScale (juce::jlimit (36, 84, n.pitch + offset), major, 0);
                expected.push_back (moved);
            }
        }

        ASSERT_EQ (result.size(), expected.size());
        for (size_t i = 0; i < result.size(); ++i)
        {
            EXPECT_EQ (result[i].startTick, expected[i].startTick);
            EXPECT_EQ (result[i].pitch, expected[i].pitch);
            EXPECT_EQ (result[i].velocity, expected[i].velocity);
            EXPECT_TRUE (inCMajor (result[i].pitch));
            EXPECT_LE (result[i].pitch, 84);
        }
    }
}

// The held length is the longest note of the chord, kept between one and two beats. Humanising
// then varies it by up to a tenth either way, so 480 may end anywhere from 432 to 528.
TEST (MelodyVariationYChordStrategies, sustainedChordsVariation_holdsChordsOneOrTwoBeatsThenHumanises)
{
    const auto analysis = cMajorAnalysis();
    struct Case
    {
        int ppq;
        int duration;
        int held;
    };
    const Case cases[] = {
        { 480, 60, 480 },   // staccato: at least a beat
        { 480, 700, 700 },
        { 480, 3840, 960 },   // two bars: at most two beats
        { 96, 10, 96 },
        { 1, 1, 1 },   // one tick per beat still leaves a note of one tick
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("ppq " + std::to_string (c.ppq) + " duration " + std::to_string (c.duration));
        for (juce::uint64 seed = 1; seed <= 30; ++seed)
        {
            // The group's longest note decides; every note of it gets that length.
            std::vector<MidiNote> notes { note (60, 0, c.duration / 2 + 1), note (64, 0, c.duration), note (67, 0, 1) };
            SeededRandom random (seed);
            const auto result = Chords::sustainedChordsVariation (notes, analysis, random, c.ppq);
            ASSERT_EQ (result.size(), 3u);
            for (const auto& n : result)
            {
                // The floor of 1 matters for the case with one tick per beat, where 0.9 x 1 would
                // be cut to 0.
                EXPECT_GE (n.durationTicks, std::max (1, (int) (0.9 * c.held)));
                EXPECT_LE (n.durationTicks, (int) (1.1 * c.held));
                EXPECT_TRUE (inCMajor (n.pitch));
            }
        }
    }
}

// Velocities are scaled down by a random factor and cut to whole numbers. The floor of ten applies
// to sounding notes only, so a velocity of 0 stays 0 and is not lifted.
TEST (MelodyVariationYChordStrategies, sustainedChordsVariation_keepsVelocityZeroAndFloorsLowVelocitiesAtTen)
{
    // The first note has the latest start, so it must come out last, at index 3. The two notes at
    // tick 0 keep their order, which puts velocity 12 at index 0 and 127 at index 1.
    std::vector<MidiNote> notes { note (60, 960, 480, 0), note (64, 0, 480, 12), note (67, 0, 480, 127), note (62, 480, 480, 50) };

    std::set<int> lowVelocities;
    for (juce::uint64 seed = 1; seed <= 200; ++seed)
    {
        SeededRandom random (seed);
        const auto result = Chords::sustainedChordsVariation (notes, cMajorAnalysis(), random, 480);
        ASSERT_EQ (result.size(), 4u);

        // Sorted by start; equal starts keep their order.
        EXPECT_EQ (result[0].startTick, 0);
        EXPECT_EQ (result[2].startTick, 480);
        EXPECT_EQ (result[3].startTick, 960);
        EXPECT_EQ (result[3].velocity, 0);

        lowVelocities.insert (result[0].velocity);
        // The lowest factor gives 127 x 0.8 = 101.6, which is cut to 101.
        EXPECT_GE (result[1].velocity, 101);
        EXPECT_LE (result[1].velocity, 127);
        EXPECT_GE (result[2].velocity, 40);
        EXPECT_LE (result[2].velocity, 50);
    }
    // 12 x [0.8, 1.0) gives 9 ... 11; 9 is lifted to the floor.
    EXPECT_EQ (*lowVelocities.begin(), 10);
    EXPECT_EQ (*lowVelocities.rbegin(), 11);
}

//==============================================================================
TEST (MelodyVariationYMelodicStrategies, everyStrategy_keepsAnInKeyLineInKeyWithOneOutputNotePerInputNote)
{
    const auto notes = line (cMajorLine);
    auto analysis = cMajorAnalysis (MelodicContour::Arch);

    // Covers both rhythm modes at the ends and middle of the intensity range. The output count
    // must hold in each, since the other melodic tests compare notes by index.
    for (const auto preserve : { true, false })
    {
        for (const auto intensity : { 0.0, 50.0, 100.0 })
        {
            for (juce::uint64 seed = 1; seed <= 40; ++seed)
            {
                SCOPED_TRACE ("seed " + std::to_string (seed) + " intensity " + std::to_string (intensity));
                std::vector<std::vector<MidiNote>> outputs;
                for (const auto* style : styles)
                {
                    // Each style gets a new generator, so its result depends on the seed alone and
                    // not on how many draws the style before it used.
                    SeededRandom random (seed);
                    outputs.push_back (Melodic::melodicDevelopment (notes, analysis, random, style, preserve, intensity, 480));
                }
                SeededRandom random (seed);
                outputs.push_back (Melodic::melodicAnswer (notes, analysis, random, preserve, intensity));

                for (const auto& output : outputs)
                {
                    ASSERT_EQ (output.size(), notes.size());
                    for (const auto& n : output)
                    {
                        EXPECT_TRUE (inCMajor (n.pitch)) << n.pitch;
                        EXPECT_GE (n.pitch, 0);
                        EXPECT_LE (n.pitch, 127);
                        EXPECT_GE (n.velocity, 1);
                        EXPECT_LE (n.velocity, 127);
                        // The line begins at tick 0, so any timing shift to the left would make
                        // its first start negative unless it is held at 0.
                        EXPECT_GE (n.startTick, 0);
                        EXPECT_GT (n.durationTicks, 0);
                    }
                }
            }
        }
    }
}

TEST (MelodyVariationYMelodicStrategies, preserveRhythm_leavesTimingAloneAndVelocityToo_exceptInTheStrongRewrites)
{
    const auto notes = line (cMajorLine, 240, 100);
    const auto analysis = cMajorAnalysis (MelodicContour::Ascending);

    for (juce::uint64 seed = 1; seed <= 60; ++seed)
    {
        SCOPED_TRACE (seed);
        struct Run
        {
            std::vector<MidiNote> output;
            // False for the strong style, which may rewrite velocities even when the rhythm is
            // kept. Starts and durations are compared for every run.
            bool velocityKept;
        };
        std::vector<Run> runs;
        for (const auto* style : styles)
        {
            SeededRandom random (seed);
            // The style is wrapped in a juce::String because comparing two char pointers would
            // compare addresses and not the text.
            runs.push_back ({ Melodic::melodicDevelopment (notes, analysis, random, style, true, 80.0, 480),
                              juce::String (style) != "strong" });
        }
        SeededRandom random (seed);
        runs.push_back ({ Melodic::melodicAnswer (notes, analysis, random, true, 80.0), true });

        for (const auto& run : runs)
        {
            ASSERT_EQ (run.output.size(), notes.size());
            for (size_t i = 0; i < notes.size(); ++i)
            {
                EXPECT_EQ (run.output[i].startTick, notes[i].startTick);
                EXPECT_EQ (run.output[i].durationTicks, notes[i].durationTicks);
                if (run.velocityKept)
                {
                    EXPECT_EQ (run.output[i].velocity, notes[i].velocity);
                }
            }
        }
    }
}

TEST (MelodyVariationYMelodicStrategies, freeRhythm_limitsSubtleAndAnswerDurationsTo24Through192Ticks)
{
    // A whole note and a grace note at 480 ticks per quarter note.
    const std::vector<MidiNote> notes { note (60, 0, 1920), note (64, 1920, 5), note (67, 3840, 1920), note (72, 5760, 3) };
    const auto analysis = cMajorAnalysis();

    for (juce::uint64 seed = 1; seed <= 60; ++seed)
    {
        SeededRandom a (seed), b (seed);
        for (const auto& output : { Melodic::melodicDevelopment (notes, analysis, a, "subtle", false, 50.0, 480),
                                    Melodic::melodicAnswer (notes, analysis, b, false, 50.0) })
        {
            for (const auto& n : output)
            {
                EXPECT_GE (n.durationTicks, 24);
                EXPECT_LE (n.durationTicks, 192);
            }
        }
    }
}

// The answer moves down when the contour is ascending and up for the other contours tried here.
// The size is at least one scale step, with a maximum of 2, 4 and 5 at intensities 0, 50 and 100.
TEST (MelodyVariationYMelodicStrategies, melodicAnswer_stepAnswerMovesAgainstARisingLineByTheIntensitysSteps)
{
    const auto notes = line ({ 60, 62, 64, 67, 69, 72 });
    struct Case
    {
        MelodicContour contour;
        double intensity;
        int minSteps;
        int maxSteps;
    };
    const Case cases[] = {
        { MelodicContour::Ascending, 0.0, -2, -1 },
        { MelodicContour::Ascending, 100.0, -5, -1 },
        { MelodicContour::Descending, 0.0, 1, 2 },
        { MelodicContour::Static, 100.0, 1, 5 },
        { MelodicContour::Arch, 50.0, 1, 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("contour " + std::to_string ((int) c.contour) + " intensity " + std::to_string (c.intensity));
        std::set<int> stepsSeen;
        // A first draw below 0.33 selects the step answer. Sixty such seeds are enough for the
        // smallest and largest step to turn up.
        for (auto seed : seedsWithFirstDrawIn (0.0, 0.33, 60))
        {
            SeededRandom random (seed);
            const auto answer = Melodic::melodicAnswer (notes, cMajorAnalysis (c.contour), random, true, c.intensity);
            ASSERT_EQ (answer.size(), notes.size());

            // The distance is counted in scale degrees, since semitones would differ from note to
            // note: one step up is 2 semitones from 60 but 1 from 64. The first note sets the
            // value that the rest must match.
            const auto steps = degreeInCMajor (answer[0].pitch) - degreeInCMajor (notes[0].pitch);
            stepsSeen.insert (steps);
            for (size_t i = 0; i < notes.size(); ++i)
                EXPECT_EQ (degreeInCMajor (answer[i].pitch) - degreeInCMajor (notes[i].pitch), steps) << "note " << i;
        }
        // The set is sorted, so for the ascending contour its first element is the largest move
        // down, such as -5, and its last is -1.
        EXPECT_EQ (*stepsSeen.begin(), c.minSteps);
        EXPECT_EQ (*stepsSeen.rbegin(), c.maxSteps);
    }
}

// Even with no notes the answer makes its choices, so the number of draws depends on the branch
// and not on the input being empty. A caller that goes on with the same generator relies on this.
TEST (MelodyVariationYMelodicStrategies, melodicAnswer_emptyInputDrawsOnlyWhatTheAnswerNeeds)
{
    const auto analysis = cMajorAnalysis();
    struct Case
    {
        double lo;
        double hi;
        int draws;
        const char* what;
    };
    const Case cases[] = {
        { 0.0, 0.33, 2, "step answer: the choice and the step" },
        { 0.33, 0.66, 3, "shifted answer: the choice, the size and the sign" },
        { 0.66, 1.0, 1, "mirrored answer: only the choice" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto seed = seedsWithFirstDrawIn (c.lo, c.hi, 1).front();
        SeededRandom random (seed), replay (seed);
        EXPECT_TRUE (Melodic::melodicAnswer ({}, analysis, random, false, 50.0).empty());
        // A plain nextDouble stands in for whatever kind of draw the strategy makes. This holds as
        // long as each kind moves the generator on by one step.
        for (int i = 0; i < c.draws; ++i)
            replay.nextDouble();
        // Equal raw values show that both generators stand at the same point, which catches a draw
        // too many as well as one too few.
        EXPECT_EQ (random.nextRaw(), replay.nextRaw());
    }
}

TEST (MelodyVariationYMelodicStrategies, melodicDevelopment_subtleMovesAFewNotesByFewStepsAtLowIntensity)
{
    // Four hundred equal notes in one call turn the chance of moving into a share that can be
    // measured, and any change of degree from 64 counts as a move.
    const auto notes = line (Pitches (400, 64));
    struct Case
    {
        double intensity;
        double movedShare;
        int maxSteps;
    };
    // The share of moved notes rises from 0.3 to 0.9 and the largest step from 1 to 3 between the
    // ends of the intensity range.
    for (const auto& c : { Case { 0.0, 0.3, 1 }, Case { 100.0, 0.9, 3 } })
    {
        SCOPED_TRACE (c.intensity);
        SeededRandom random (21);
        const auto result = Melodic::melodicDevelopment (notes, cMajorAnalysis(), random, "subtle", true, c.intensity, 480);

        int moved = 0;
        std::set<int> sizes;
        for (const auto& n : result)
        {
            const auto steps = degreeInCMajor (n.pitch) - degreeInCMajor (64);
            if (steps != 0)
            {
                ++moved;
                sizes.insert (std::abs (steps));
            }
        }
        EXPECT_NEAR (moved / 400.0, c.movedShare, 0.06);
        EXPECT_EQ (*sizes.rbegin(), c.maxSteps);
        EXPECT_EQ (*sizes.begin(), 1);
    }
}

TEST (MelodyVariationYMelodicStrategies, melodicDevelopment_strongRandomWalkFoldsIntoTheMiddleOctaves)
{
    // Pitches from 0 to 127 with wide leaps push the walk far outside 48 to 84. A result inside
    // that range shows that the notes were folded back.
    const auto notes = line ({ 24, 110, 20, 120, 30, 100, 127, 0, 64, 64, 64, 64 });
    // First draws from 0.5 up to 0.75 select the random walk among the strong rewrites.
    for (auto seed : seedsWithFirstDrawIn (0.5, 0.75, 40))
    {
        SeededRandom random (seed);
        const auto result = Melodic::melodicDevelopment (notes, cMajorAnalysis(), random, "strong", false, 100.0, 480);
        ASSERT_EQ (result.size(), notes.size());
        for (size_t i = 0; i < result.size(); ++i)
        {
            EXPECT_GE (result[i].pitch, 48);
            EXPECT_LE (result[i].pitch, 84);
            EXPECT_TRUE (inCMajor (result[i].pitch));
            // Timing is not jittered in the strong rewrites.
            EXPECT_EQ (result[i].startTick, notes[i].startTick);
        }
    }
}

// A first draw below 0.25 selects the fragments. With free rhythm a note takes the start of the
// note it was copied from, so starts may repeat or come out of order, but no new start may appear.
TEST (MelodyVariationYMelodicStrategies, melodicDevelopment_strongFragmentsTakeTheirSourcesTimingUnlessRhythmIsKept)
{
    const auto notes = line (cMajorLine, 240, 100);
    std::set<int> sourceStarts;
    for (const auto& n : notes)
        sourceStarts.insert (n.startTick);

    for (auto seed : seedsWithFirstDrawIn (0.0, 0.25, 30))
    {
        // Both generators share the seed, so the two results differ only through the rhythm flag.
        SeededRandom free (seed), kept (seed);
        const auto moved = Melodic::melodicDevelopment (notes, cMajorAnalysis(), free, "strong", false, 50.0, 480);
        const auto timed = Melodic::melodicDevelopment (notes, cMajorAnalysis(), kept, "strong", true, 50.0, 480);
        ASSERT_EQ (moved.size(), notes.size());
        ASSERT_EQ (timed.size(), notes.size());
        for (size_t i = 0; i < notes.size(); ++i)
        {
            EXPECT_EQ (sourceStarts.count (moved[i].startTick), 1u);
            EXPECT_EQ (timed[i].startTick, notes[i].startTick);
            // The same draws pick the same pitches either way.
            EXPECT_EQ (timed[i].pitch, moved[i].pitch);
        }
    }
}

TEST (MelodyVariationYMelodicStrategies, oneNoteAndExtremePitches_giveOneNoteEachInTheMidiRange)
{
    // A single note has no neighbour to work with, and 127 and 0 leave no room on one side. The
    // pitches 126 and 1 are outside C major, and the checks below look at count and range, not at
    // the key.
    for (const auto& input : { line ({ 64 }), line ({ 127 }), line ({ 0 }), line ({ 127, 0, 127, 0, 126, 1 }) })
    {
        for (juce::uint64 seed = 1; seed <= 200; ++seed)
        {
            for (const auto intensity : { 0.0, 50.0, 100.0 })
            {
                std::vector<std::vector<MidiNote>> outputs;
                for (const auto* style : styles)
                {
                    SeededRandom random (seed);
                    outputs.push_back (Melodic::melodicDevelopment (input, cMajorAnalysis (MelodicContour::Ascending), random, style, false,
                                                                    intensity, 480));
                }
                SeededRandom random (seed);
                outputs.push_back (Melodic::melodicAnswer (input, cMajorAnalysis (MelodicContour::Ascending), random, false, intensity));

                for (const auto& output : outputs)
                {
                    ASSERT_EQ (output.size(), input.size());
                    for (const auto& n : output)
                    {
                        EXPECT_GE (n.pitch, 0);
                        EXPECT_LE (n.pitch, 127);
                    }
                }
            }
        }
    }
}

// The melody answer must draw before the chords do. Both use the same generator, so swapping the
// two calls would change the pitches of both.
TEST (MelodyVariationYMelodicStrategies, mixedContinuation_answersTheMelodyThenVariesTheChordsInStartOrder)
{
    auto analysis = cMajorAnalysis();
    analysis.kind = InputKind::Mixed;
    // The melody starts at 240 and 720, between and after the chords at 0 and 480. Simply
    // appending one list to the other would be out of order, so the result has to be sorted.
    analysis.melodyNotes = { note (72, 240), note (74, 720) };
    analysis.chordNotes = { note (60, 0), note (64, 0), note (67, 0), note (62, 480), note (65, 480), note (69, 480) };
    analysis.chords = { { 0, "Major", 0, 240 }, { 2, "Minor", 480, 240 } };

    for (juce::uint64 seed = 1; seed <= 40; ++seed)
    {
        SeededRandom random (seed), replay (seed);
        const auto result = Melodic::mixedContinuation (analysis, random, true, 50.0);

        // The same draws by hand: first the answer, then ChordVar.
        auto expected = Melodic::melodicAnswer (analysis.melodyNotes, analysis, replay, true, 50.0);
        const auto chords = Chords::ChordVar (analysis.chordNotes, 50.0, replay);
        expected.insert (expected.end(), chords.begin(), chords.end());
        // A stable sort keeps the notes of a chord in their own order. An ordinary sort could swap
        // notes with equal starts and make the comparison by index fail.
        std::stable_sort (expected.begin(), expected.end(), [] (const MidiNote& a, const MidiNote& b) { return a.startTick < b.startTick; });

        ASSERT_EQ (result.size(), 8u);
        for (size_t i = 0; i < result.size(); ++i)
        {
            EXPECT_EQ (result[i].startTick, expected[i].startTick);
            EXPECT_EQ (result[i].pitch, expected[i].pitch);
            if (i > 0)
            {
                EXPECT_LE (result[i - 1].startTick, result[i].startTick);
            }
        }
    }

    // Without chords the chord notes pass unchanged; without melody notes only chords remain.
    analysis.chords.clear();
    SeededRandom random (3);
    // Intensity 100 makes the check strict: ChordVar would move a chord with a chance of 0.8
    // there, so unchanged pitches show that it was passed over.
    const auto unchanged = Melodic::mixedContinuation (analysis, random, true, 100.0);
    Pitches chordPitches;
    // The chord notes start at multiples of 480 and the melody notes do not. The rhythm is kept in
    // this call, so the start tick still tells them apart.
    for (const auto& n : unchanged)
        if (n.startTick % 480 == 0)
            chordPitches.push_back (n.pitch);
    EXPECT_EQ (chordPitches, (Pitches { 60, 64, 67, 62, 65, 69 }));

    // The chord list is still empty at this point, so the six notes left are the chord notes
    // passed through.
    analysis.melodyNotes.clear();
    SeededRandom random2 (4);
    EXPECT_EQ (Melodic::mixedContinuation (analysis, random2, false, 50.0).size(), 6u);
}

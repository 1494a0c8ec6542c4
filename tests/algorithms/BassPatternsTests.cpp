/*
 * Checks the pitches, start ticks, lengths, velocities and random draws that the BassPatterns
 * functions produce. Chords are built as MidiNote lists, wrapped with a tick range and a root into
 * BassChordInfo spans, and passed to a generator whose notes are compared with exact values or
 * narrow ranges. Tests that need randomness seed their own SeededRandom, so no state passes from
 * one test to another. Times use 480 ticks to a quarter: 1920 is a bar of four quarters, 240 an
 * eighth and 120 a sixteenth.
 */
#include "algorithms/BassPatterns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace
{
    // Gives all notes the same start, length and velocity, on channel 0, and keeps the pitches in
    // the order given. The braces fill MidiNote by position: pitch, start, duration, velocity,
    // channel.
    std::vector<MidiNote> chord (std::initializer_list<int> pitches, int startTick = 0, int durationTicks = 1920, int velocity = 100)
    {
        std::vector<MidiNote> notes;
        for (auto pitch : pitches)
            notes.push_back ({ pitch, startTick, durationTicks, velocity, 0 });
        return notes;
    }

    // Takes the longest duration from the notes themselves, while the tick range is set
    // separately. A test can therefore put 100-tick notes in a 1920-tick span to see which of the
    // two lengths a generator follows. Without notes the longest duration keeps its default.
    BassChordInfo span (std::vector<MidiNote> notes, int startTick, int endTick, int root)
    {
        BassChordInfo info;
        info.startTick = startTick;
        info.endTick = endTick;
        info.root = root;
        for (const auto& note : notes)
            info.longestDurationTicks = std::max (info.longestDurationTicks, note.durationTicks);
        // Must come after the loop, which still reads the notes from the parameter.
        info.notes = std::move (notes);
        return info;
    }

    std::vector<int> startsOf (const std::vector<MidiNote>& notes)
    {
        std::vector<int> starts;
        for (const auto& note : notes)
            starts.push_back (note.startTick);
        return starts;
    }

    // The end is exclusive: from 0 to 1920 in steps of 120 gives 16 ticks, the last at 1800. The
    // step must be positive, or the loop would not advance towards the end.
    std::vector<int> everyTick (int from, int to, int step)
    {
        std::vector<int> ticks;
        for (int t = from; t < to; t += step)
            ticks.push_back (t);
        return ticks;
    }

    /** Whether the random source has made exactly this many nextDouble draws since it was seeded. */
    bool hasDrawnDoubles (SeededRandom& random, juce::uint64 seed, int draws)
    {
        // Replays the expected draws on a second generator with the same seed, then compares the
        // next raw value of both. Matching values mean both stand at the same place in the
        // sequence.
        SeededRandom reference (seed);
        for (int i = 0; i < draws; ++i)
            reference.nextDouble();
        // This takes one more value from the generator under test, so the check belongs after the
        // last use of that generator.
        return random.nextRaw() == reference.nextRaw();
    }
}

// A distance of exactly six is left alone on both sides, so 54 and 42 both stay put around 48. One
// semitone further moves the pitch an octave: 55 is 7 above and becomes 43, 41 is 7 below and
// becomes 53. Larger gaps take several octaves, as 100 near 30 drops by 72 to 28.
TEST (BassPatterns, placeNear_movesByOctavesIntoSixSemitonesEitherSide)
{
    struct Case
    {
        int pitch;
        int reference;
        int expected;
    };
    const Case cases[] = {
        { 60, 48, 48 },
        { 55, 48, 43 },
        { 54, 48, 54 },
        { 42, 48, 42 },
        { 41, 48, 53 },
        { 100, 30, 28 },
        { 0, 60, 60 },
        { 48, 25, 24 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.pitch) + " near " + std::to_string (c.reference));
        EXPECT_EQ (BassPatterns::placeNear (c.pitch, c.reference), c.expected);
    }
}

// The hint is a pitch class from 0 to 11, and -1 means no hint. A hint found in the chord wins
// over the triad rule, and when no root can be derived the lowest note is the answer.
TEST (BassPatterns, analyzeChordTones_findsTheRootOfTriadsInversionsAndHints)
{
    struct Case
    {
        std::vector<int> pitches;
        int hint;
        int expected;
        const char* what;
    };
    // In the sixth row 57 is a third above the bass 54, and its fifth 64 is present, so 57 is the
    // root. In the seventh, 68 is a third above 40 by pitch class, but 51 - 68 is -17, whose C++
    // remainder by 12 is -5 and not the 7 of a fifth. So 68 is not taken and the lowest note
    // stays.
    const Case cases[] = {
        { { 60, 64, 67 }, -1, 60, "C-E-G gives C" },
        { { 64, 67, 72 }, -1, 64, "E-G-C with E lowest gives E" },
        { { 43, 48, 52, 55 }, 0, 48, "the hint's lowest note, though not the lowest note" },
        { { 60, 64, 67 }, 2, 60, "a hint no note carries falls back to the triad rule" },
        { { 57, 60, 64 }, -1, 57, "minor triad on its root" },
        { { 54, 57, 62, 64 }, -1, 57, "the first note a third above the bass that has its own fifth" },
        { { 40, 51, 68 }, -1, 40, "a fifth more than an octave below does not count (truncating remainder)" },
        { { 55, 48, 60 }, -1, 48, "two pitch classes: the lowest note" },
        { { 62 }, 7, 62, "one note" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<MidiNote> notes;
        for (auto pitch : c.pitches)
            notes.push_back ({ pitch, 0, 480, 100, 0 });
        EXPECT_EQ (BassPatterns::analyzeChordTones (notes, c.hint).pitch, c.expected);
    }
}

// Velocity and channel differ between the two notes of pitch 48, which shows which one was picked.
// The first in the list wins both by the lowest-note route and by the hint.
TEST (BassPatterns, analyzeChordTones_equalPitchesResolveToListOrderAndNoNotesGiveZeros)
{
    const std::vector<MidiNote> notes { { 48, 0, 480, 90, 3 }, { 48, 0, 480, 100, 4 }, { 55, 0, 480, 80, 5 } };
    const auto bass = BassPatterns::analyzeChordTones (notes, -1);
    EXPECT_EQ (bass.velocity, 90);
    EXPECT_EQ (bass.channel, 3);

    const auto hinted = BassPatterns::analyzeChordTones (notes, 0);
    EXPECT_EQ (hinted.channel, 3);

    // An empty list gives a zeroed note even when a hint is passed, so a pitch of 0 alone does not
    // tell a caller that a chord was there.
    const auto none = BassPatterns::analyzeChordTones ({}, 0);
    EXPECT_EQ (none.pitch, 0);
    EXPECT_EQ (none.velocity, 0);
    EXPECT_EQ (none.durationTicks, 0);
}

// Root and fifth are each placed near the previous note and the nearer one is taken. From 58 the
// root 48 becomes 60, 2 away, while the fifth 55 is 3 away, so 60 wins. From 53 the fifth is 2
// away and the root 5, so 55 wins unless only the root is allowed.
TEST (BassPatterns, chooseBassNote_rootOnlyNeverTakesTheFifthAndEveryResultIsInTheBassRange)
{
    const auto cMajor = chord ({ 48, 52, 55 });
    struct Case
    {
        int previous;
        bool rootOnly;
        int expected;
        const char* what;
    };
    // The limit to 28..60 can change the pitch class: near 25 the root C lands on 24 and is raised
    // to 28, which is an E.
    const Case cases[] = {
        { 58, true, 60, "root placed above" },
        { 58, false, 60, "root nearer than the fifth" },
        { 53, false, 55, "fifth nearer than the root" },
        { 53, true, 48, "root only, though the fifth is nearer" },
        { 25, true, 28, "placed at 24, limited to 28" },
        { 70, false, 60, "the root placed at 72, limited to 60" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (BassPatterns::chooseBassNote (cMajor, c.previous, c.rootOnly, 0), c.expected);
    }

    // With no chord the previous note comes back as it is, here 77, without being limited to 60.
    EXPECT_EQ (BassPatterns::chooseBassNote ({}, 77, true, 0), 77);
}

// At density 1.0 the hits do not depend on the draws, so the exact list can be expected. Quarters
// also lie on the eighth and sixteenth grids, yet each tick appears once.
TEST (BassPatterns, buildDensityRhythm_fullDensityHitsEveryQuarterEighthAndSixteenth)
{
    SeededRandom random (5);
    const auto ticks = BassPatterns::buildDensityRhythm (span (chord ({ 60 }), 480, 2400, 0), 1.0, 480, random);
    EXPECT_EQ (ticks, everyTick (480, 2400, 120));
}

// The lists hold only the ticks that must sound whatever is drawn; others may appear too. Beats
// are counted from tick 0: 0.1 guarantees multiples of 1920, 0.3 multiples of 960, 0.6 adds the
// second beat of the bar (480, 2400) but not the fourth (1440, 3360), and 0.75 guarantees all
// quarters.
TEST (BassPatterns, buildDensityRhythm_theDensityAdmitsBeatsCountedFromTickZero)
{
    // The span starts on beat 1, so its own first quarter is not a downbeat.
    struct Case
    {
        double density;
        std::set<int> alwaysKept;
    };
    const Case cases[] = {
        { 0.1, { 1920, 3840 } },
        { 0.3, { 960, 1920, 2880, 3840 } },
        { 0.6, { 480, 960, 1920, 2400, 2880, 3840 } },
        { 0.75, { 480, 960, 1440, 1920, 2400, 2880, 3360, 3840 } },
    };

    for (const auto& c : cases)
    {
        // Twenty seeds make it unlikely that a tick is present merely through a lucky draw.
        for (juce::uint64 seed = 1; seed <= 20; ++seed)
        {
            SCOPED_TRACE ("density " + std::to_string (c.density) + " seed " + std::to_string (seed));
            SeededRandom random (seed);
            const auto ticks = BassPatterns::buildDensityRhythm (span (chord ({ 60 }), 480, 4320, 0), c.density, 480, random);
            for (auto tick : c.alwaysKept)
                EXPECT_NE (std::find (ticks.begin(), ticks.end(), tick), ticks.end()) << tick;
            // Sorted and without neighbouring duplicates together mean strictly rising ticks.
            EXPECT_TRUE (std::is_sorted (ticks.begin(), ticks.end()));
            EXPECT_EQ (std::adjacent_find (ticks.begin(), ticks.end()), ticks.end());
        }
    }
}

// Over 64 bars there are 192 quarters that are not downbeats, enough for a stable share. The
// bounds 0.2 and 0.4 accept between 39 and 76 of them. Downbeats are left out of the count because
// they sound at this density in any case.
TEST (BassPatterns, buildDensityRhythm_otherQuartersSoundAboutAThirdOfTheTimeAtLowDensity)
{
    SeededRandom random (11);
    const auto ticks = BassPatterns::buildDensityRhythm (span (chord ({ 60 }), 0, 480 * 4 * 64, 0), 0.1, 480, random);

    int offDownbeats = 0;
    for (auto tick : ticks)
    {
        // At density 0.1 no eighths or sixteenths are admitted, so each hit lies on a quarter.
        EXPECT_EQ (tick % 480, 0);
        offDownbeats += (tick / 480) % 4 != 0 ? 1 : 0;
    }
    // The 3.0 forces a floating-point division; with integers the share would be cut to 0.
    const auto share = offDownbeats / (3.0 * 64);
    EXPECT_GT (share, 0.2);
    EXPECT_LT (share, 0.4);
}

// A draw is made even where the outcome is already certain, as on the downbeat at 0.3 or
// everywhere at 1.0. Skipping those draws would shift the random sequence for everything generated
// afterwards from the same generator.
TEST (BassPatterns, buildDensityRhythm_drawsOncePerGridPositionVisited)
{
    // One bar: 4 quarters; above 0.5 also 4 eighths; above 0.75 also 8 sixteenths.
    struct Case
    {
        double density;
        int draws;
    };
    for (const auto& c : { Case { 0.3, 4 }, Case { 0.6, 8 }, Case { 0.8, 16 }, Case { 1.0, 16 } })
    {
        SCOPED_TRACE ("density " + std::to_string (c.density));
        SeededRandom random (99);
        BassPatterns::buildDensityRhythm (span (chord ({ 60 }), 0, 1920, 0), c.density, 480, random);
        EXPECT_TRUE (hasDrawnDoubles (random, 99, c.draws));
    }

    // A span that ends where it starts visits no grid position, so it gives no hits and leaves the
    // generator untouched.
    SeededRandom random (99);
    EXPECT_TRUE (BassPatterns::buildDensityRhythm (span (chord ({ 60 }), 960, 960, 0), 1.0, 480, random).empty());
    EXPECT_TRUE (hasDrawnDoubles (random, 99, 0));
}

// Each note lasts until the next hit, and the last one, at 1800, until the span ends at 1920, so
// all 16 are 120 ticks long. Without the octave flag the root stays at 60, and the velocity is the
// chord's 90.
TEST (BassPatterns, generateRootBass_fullDensityPlaysTheRootOnEverySixteenthUpToTheNextHit)
{
    SeededRandom random (3);
    const auto notes = BassPatterns::generateRootBass ({ span (chord ({ 60, 64, 67 }, 0, 1920, 90), 0, 1920, 0) }, 0, 1.0, 480, false, random);

    ASSERT_EQ (notes.size(), 16u);
    EXPECT_EQ (startsOf (notes), everyTick (0, 1920, 120));
    for (const auto& note : notes)
    {
        EXPECT_EQ (note.pitch, 60);
        EXPECT_EQ (note.durationTicks, 120);
        EXPECT_EQ (note.velocity, 90);
    }
}

TEST (BassPatterns, generateRootBass_withTheOctaveFlagEachHitIsPlacedNearTheNoteBefore)
{
    SeededRandom random (3);
    const std::vector<BassChordInfo> spans { span (chord ({ 60, 64, 67 }), 0, 1920, 0),
                                             span (chord ({ 55, 59, 62 }, 1920), 1920, 3840, 7) };
    const auto notes = BassPatterns::generateRootBass (spans, 0, 1.0, 480, true, random);

    // C starts near 48; G's root is then nearer below (43) than above (55).
    ASSERT_EQ (notes.size(), 32u);
    // The first 16 notes are the sixteenths of the first bar. Once 43 is reached, it is the
    // reference for the following notes, so the line stays there.
    for (size_t i = 0; i < notes.size(); ++i)
        EXPECT_EQ (notes[i].pitch, i < 16 ? 48 : 43) << i;
}

// From 48 down to 43 is a leap of five, so the first bar is split: the chord note takes 960 ticks
// and the approach note the remaining 960 up to the next span. The last span has nothing to lead
// to and keeps its full 1920.
TEST (BassPatterns, generateWalkingBass_aLeapOfThreeToSevenGetsAnApproachNoteHalfWay)
{
    SeededRandom random (8);
    const std::vector<BassChordInfo> spans { span (chord ({ 48, 52, 55 }), 0, 1920, 0),
                                             span (chord ({ 43, 47, 50 }, 1920), 1920, 3840, 7) };
    const auto notes = BassPatterns::generateWalkingBass (spans, 1, 1.0, 480, false, random);

    ASSERT_EQ (notes.size(), 3u);
    EXPECT_EQ (notes[0].pitch, 48);
    EXPECT_EQ (notes[0].startTick, 0);
    EXPECT_EQ (notes[0].durationTicks, 960);
    // The approach pitch depends on the draws, so either of two pitches between 48 and 43 is
    // accepted.
    EXPECT_TRUE (notes[1].pitch == 47 || notes[1].pitch == 46) << notes[1].pitch;
    EXPECT_EQ (notes[1].startTick, 960);
    EXPECT_EQ (notes[1].durationTicks, 960);
    EXPECT_EQ (notes[1].velocity, 80);
    EXPECT_EQ (notes[2].pitch, 43);
    EXPECT_EQ (notes[2].startTick, 1920);
    EXPECT_EQ (notes[2].durationTicks, 1920);
    // The single approach note accounts for both draws; the chord notes take none.
    EXPECT_TRUE (hasDrawnDoubles (random, 8, 2));
}

// From 48 to 50 is a step of two, so no approach note is added and nothing is drawn. The length is
// then the longest note times the density: 1920 * 0.5 is 960, and density 0 gives 0.
TEST (BassPatterns, generateWalkingBass_stepsOfTwoOrLessKeepTheDensityLength)
{
    struct Case
    {
        double density;
        int firstDuration;
        const char* what;
    };
    for (const auto& c : { Case { 0.5, 960, "half the longest note" }, Case { 0.0, 0, "density 0 gives a note of 0 ticks" } })
    {
        SCOPED_TRACE (c.what);
        SeededRandom random (8);
        const std::vector<BassChordInfo> spans { span (chord ({ 48, 52, 55 }), 0, 1920, 0),
                                                 span (chord ({ 50, 54, 57 }, 1920), 1920, 3840, 2) };
        const auto notes = BassPatterns::generateWalkingBass (spans, 1, c.density, 480, true, random);
        ASSERT_EQ (notes.size(), 2u);
        EXPECT_EQ (notes[0].durationTicks, c.firstDuration);
        EXPECT_EQ (notes[1].pitch, 50);
        EXPECT_TRUE (hasDrawnDoubles (random, 8, 0));
    }

    // At density 0 an approach note still gives the chord note half the longest length.
    SeededRandom random (8);
    const auto notes = BassPatterns::generateWalkingBass ({ span (chord ({ 48, 52, 55 }), 0, 1920, 0),
                                                            span (chord ({ 43, 47, 50 }, 1920), 1920, 3840, 7) },
                                                          1, 0.0, 480, false, random);
    ASSERT_EQ (notes.size(), 3u);
    EXPECT_EQ (notes[0].durationTicks, 960);
    EXPECT_EQ (notes[2].durationTicks, 0);
}

// The line starts from 48, and each note is the reference for the next. A pitch of 20 first rises
// to 44, since 32 would be 16 away; from 44, 32 is exactly 12 away and is taken, and it then
// repeats because 20 lies below 28. Likewise 64 becomes 52, and stays there because 64 lies above
// 60. Moving by whole octaves keeps the pitch class, which a plain limit would not.
TEST (BassPatterns, generateLowestNoteBass_keepsTheLowestVoiceWithinAnOctaveOfThePreviousNote)
{
    // The first pitches, after which every note repeats the last one given.
    struct Case
    {
        std::vector<int> pitches;
        bool octaveEnabled;
        std::vector<int> expected;
        const char* what;
    };
    const Case cases[] = {
        { { 57, 60, 64 }, true, { 57 }, "nine above 48 stays (placeNear would move it down)" },
        { { 72, 76, 79 }, true, { 60 }, "two octaves above comes down one" },
        { { 20, 24, 27 }, true, { 44, 32 }, "far below: up to 44, then an octave from each note before, by whole octaves within 28..60" },
        { { 64, 67, 72 }, true, { 52, 52 }, "an octave above the previous note stays E, not a C clamped at 60" },
        { { 72, 76, 79 }, false, { 72 }, "no octave flag: the note itself" },
        { { 64, 60, 67 }, false, { 60 }, "the lowest, not the first" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SeededRandom random (4);
        std::vector<MidiNote> notes;
        for (auto pitch : c.pitches)
            notes.push_back ({ pitch, 0, 1920, 100, 0 });
        const auto line = BassPatterns::generateLowestNoteBass ({ span (notes, 0, 1920, -1) }, 2, 1.0, 480, c.octaveEnabled, random);
        ASSERT_EQ (line.size(), 16u);
        for (size_t i = 0; i < line.size(); ++i)
            EXPECT_EQ (line[i].pitch, c.expected[std::min (i, c.expected.size() - 1)]) << i;
    }
}

// The number of steps follows the longest note, not the span: 960 ticks hold four eighths although
// the span lasts 1920. Pattern 3 steps in eighths and pattern 4 in sixteenths. A single note is
// paired with its octave, otherwise the lowest and highest notes alternate, and with the octave
// flag both move by the same octaves, as 20 and 30 become 32 and 42.
TEST (BassPatterns, generateRollingBass_alternatesLowAndHighOnEighthsOrSixteenths)
{
    struct Case
    {
        std::vector<int> pitches;
        int longest;
        int pattern;
        bool octave;
        std::vector<int> expectedPitches;
        int step;
        const char* what;
    };
    const Case cases[] = {
        { { 60 }, 960, 3, false, { 60, 72, 60, 72 }, 240, "one note and its octave, eighths" },
        { { 60 }, 960, 4, false, { 60, 72, 60, 72, 60, 72, 60, 72 }, 120, "sixteenths" },
        { { 72 }, 480, 3, true, { 60, 72 }, 240, "moved down into the bass" },
        { { 48, 64, 55 }, 480, 4, false, { 48, 64, 48, 64 }, 120, "lowest and highest of the chord" },
        { { 20, 30 }, 480, 3, true, { 32, 42 }, 240, "moved up into the bass" },
        { { 60 }, 100, 3, false, { 60 }, 240, "a span shorter than a step still plays once" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SeededRandom random (21);
        std::vector<MidiNote> notes;
        for (auto pitch : c.pitches)
            notes.push_back ({ pitch, 0, c.longest, 100, 2 });
        const auto line = BassPatterns::generateRollingBass ({ span (notes, 0, 1920, -1) }, c.pattern, 1.0, 480, c.octave, random);

        ASSERT_EQ (line.size(), c.expectedPitches.size());
        for (size_t i = 0; i < line.size(); ++i)
        {
            EXPECT_EQ (line[i].pitch, c.expectedPitches[i]);
            EXPECT_EQ (line[i].startTick, (int) i * c.step);
            // Notes stop one tick before the next step, or earlier if the longest note runs out. A
            // 960-tick chord in eighths gives 239 for each note, while the 100-tick chord gives
            // min (239, 100), so 100.
            EXPECT_EQ (line[i].durationTicks, std::max (1, std::min (c.step - 1, c.longest - (int) i * c.step)));
            EXPECT_EQ (line[i].channel, 2);
            // Even steps carry the low note and are louder; both ranges are ten values wide
            // because the velocity varies at random.
            if (i % 2 == 0)
            {
                EXPECT_TRUE (line[i].velocity >= 95 && line[i].velocity <= 104) << line[i].velocity;
            }
            else
            {
                EXPECT_TRUE (line[i].velocity >= 70 && line[i].velocity <= 79) << line[i].velocity;
            }
        }
    }
}

// The 1920-tick chord offers 16 sixteenth steps, but at density 0 only the first is certain to
// sound, so the line is never empty here.
TEST (BassPatterns, generateRollingBass_densityZeroKeepsOnlyTheFirstStep)
{
    SeededRandom random (21);
    const auto line = BassPatterns::generateRollingBass ({ span (chord ({ 48, 55 }, 0, 1920), 0, 1920, -1) }, 4, 0.0, 480, true, random);
    ASSERT_EQ (line.size(), 1u);
    EXPECT_EQ (line[0].pitch, 48);
}

// Some eighths may be left out at density 0.4, so the expected accent is worked out from the tick
// and not from the position in the list. Tick 1440 is eighth number 6, and 6 % 4 is 2, giving
// accent 90 and velocities from 85 to 94.
TEST (BassPatterns, generateVelmorStyleBass_accentsTheRootOnEighthsBelowHalfDensity)
{
    SeededRandom random (2);
    const auto line = BassPatterns::generateVelmorStyleBass ({ span (chord ({ 48, 52, 55 }), 0, 1920, 0) }, 5, 0.4, 480, true, random);

    ASSERT_FALSE (line.empty());
    EXPECT_EQ (line[0].startTick, 0);
    for (const auto& note : line)
    {
        SCOPED_TRACE (note.startTick);
        EXPECT_EQ (note.pitch, 48);
        // Asserted before the accent lookup, which only makes sense for a tick on the eighth grid.
        ASSERT_EQ (note.startTick % 240, 0);
        EXPECT_EQ (note.durationTicks, 239);
        const int accents[] = { 110, 70, 90, 70 };
        const auto accent = accents[(note.startTick / 240) % 4];
        EXPECT_TRUE (note.velocity >= accent - 5 && note.velocity <= accent + 4) << note.velocity;
    }
}

// The approach note lasts 160 ticks, a third of a quarter, and ends where the second span begins.
// From 48, 54 is six up and is approached from 53, while 41 is seven down and is approached from
// 42. A second span at tick 100 would need a start at -60, so it gets none.
TEST (BassPatterns, generateVelmorStyleBass_approachesLeapsOfSixOrMoreFromASemitoneAway)
{
    struct Case
    {
        std::vector<int> second;
        int secondStart;
        int secondRoot;
        bool approach;
        int approachPitch;
        const char* what;
    };
    const Case cases[] = {
        { { 54, 58, 61 }, 1920, 6, true, 53, "up a tritone: from a semitone below" },
        { { 41, 45, 48 }, 1920, 5, true, 42, "down seven: from a semitone above" },
        { { 53, 57, 60 }, 1920, 5, false, 0, "a leap of five gets none" },
        { { 54, 58, 61 }, 100, 6, false, 0, "no room before the span" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SeededRandom random (2);
        std::vector<MidiNote> secondNotes;
        for (auto pitch : c.second)
            secondNotes.push_back ({ pitch, c.secondStart, 1920, 100, 0 });
        const std::vector<BassChordInfo> spans { span (chord ({ 48, 52, 55 }), 0, c.secondStart, 0),
                                                 span (secondNotes, c.secondStart, 3840, c.secondRoot) };

        const auto line = BassPatterns::generateVelmorStyleBass (spans, 5, 0.4, 480, true, random);
        // Velocity alone would not identify the approach note, since weak accents also reach 70;
        // the length of 160 sets it apart from the 239-tick eighths.
        const auto approach = std::find_if (line.begin(), line.end(), [] (const MidiNote& n) { return n.velocity == 70 && n.durationTicks == 160; });
        EXPECT_EQ (approach != line.end(), c.approach);
        // EXPECT_EQ lets the test continue after a mismatch, so the iterator is checked again
        // before it is dereferenced.
        if (c.approach && approach != line.end())
        {
            EXPECT_EQ (approach->pitch, c.approachPitch);
            EXPECT_EQ (approach->startTick, c.secondStart - 160);
            // It sits between the two spans' notes in list order.
            EXPECT_EQ ((approach + 1)->startTick, c.secondStart);
        }
    }
}

// The minimum of 160 ticks applies to the chord's notes, not to the notes played: a 100-tick chord
// gives nothing, while a full-bar chord gives sixteenths of 119 ticks. The three calls share one
// generator, which is harmless at density 1.0, where the hits do not depend on the draws.
TEST (BassPatterns, generateVelmorStyleBass_dropsNotesShorterThanAThirdOfAQuarterAndPlacesHighRootsInTheBass)
{
    SeededRandom random (2);
    EXPECT_TRUE (BassPatterns::generateVelmorStyleBass ({ span (chord ({ 48 }, 0, 100), 0, 1920, 0) }, 5, 1.0, 480, true, random).empty());

    const auto high = BassPatterns::generateVelmorStyleBass ({ span (chord ({ 72, 76, 79 }), 0, 1920, 0) }, 5, 1.0, 480, true, random);
    ASSERT_FALSE (high.empty());
    EXPECT_EQ (high[0].pitch, 60);
    EXPECT_EQ (high[0].durationTicks, 119);

    const auto unplaced = BassPatterns::generateVelmorStyleBass ({ span (chord ({ 72, 76, 79 }), 0, 1920, 0) }, 5, 1.0, 480, false, random);
    ASSERT_FALSE (unplaced.empty());
    EXPECT_EQ (unplaced[0].pitch, 72);
}

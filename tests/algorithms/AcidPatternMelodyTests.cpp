/*
 * Checks how an acid bass line is built from onsets and chords. The first three tests cover the
 * pitch helpers: folding into the register 24 to 60, the move between chord roots and the snap
 * onto the minor pentatonic scale. The fixture tests then run generate, whose notes have to obey
 * those rules together, and look at the name list it fills and the log line it writes. That list
 * is carried from call to call within a test, which is how motif reuse becomes visible. The last
 * test runs mutateMotif over the whole library with fixed seeds.
 */
#include "algorithms/AcidPatternMelody.h"
#include "tests/algorithms/AlgorithmFileTest.h"
#include "theory/MusicUtilities.h"

#include <set>

TEST (AcidBassSettings, foldIntoRegister_foldsByOctavesIntoTheAcidRegister)
{
    struct Case
    {
        int pitch;
        int expected;
    };
    // Both ends, 24 and 60, belong to the register and stay put. Other pitches move in steps of 12
    // until they first land inside: 73 goes to 61 and then 49, and -13 climbs through -1, 11 and
    // 23 to 35.
    const Case cases[] = {
        { 24, 24 },
        { 60, 60 },
        { 61, 49 },
        { 72, 60 },
        { 73, 49 },
        { 127, 55 },
        { 23, 35 },
        { 12, 24 },
        { 11, 35 },
        { -1, 35 },
        { -13, 35 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (AcidBassSettings::foldIntoRegister (c.pitch), c.expected) << c.pitch;
}

TEST (AcidPatternMelody, shortestRootMove_goesTheShortWayRoundExceptForATritone)
{
    struct Case
    {
        int from;
        int to;
        int expected;
    };
    // A distance above six semitones is replaced by its complement: 0 to 7 is +7, which becomes 7
    // - 12 = -5. A tritone is equally long both ways and keeps the sign of to - from, hence 6 and
    // -6.
    const Case cases[] = {
        { 0, 7, -5 },
        { 0, 6, 6 },
        { 6, 0, -6 },
        { 0, 5, 5 },
        { 7, 0, 5 },
        { 11, 0, 1 },
        { 0, 11, -1 },
        { 3, 3, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (AcidPatternMelody::shortestRootMove (c.from, c.to), c.expected) << c.from << " -> " << c.to;
}

TEST (AcidPatternMelody, snapToMinorPentatonic_movesEachIntervalAboveTheRootOntoTheScale)
{
    // Intervals 0..11 above C at 24: root, root, minor third x 3, fourth x 2, fifth x 2, minor seventh x 3.
    const int expectedOnC[] = { 24, 24, 27, 27, 27, 29, 29, 31, 31, 34, 34, 34 };
    // With root 0 and a base pitch of 24 the interval equals the loop counter. Interval 4 snaps
    // down to 3 and gives 27, while interval 2 snaps up to the same note.
    for (int interval = 0; interval < 12; ++interval)
        EXPECT_EQ (AcidPatternMelody::snapToMinorPentatonic (24 + interval, 0), expectedOnC[interval]) << interval;

    EXPECT_EQ (AcidPatternMelody::snapToMinorPentatonic (31, 5), 32);   // a whole tone above F: up to A flat
    EXPECT_EQ (AcidPatternMelody::snapToMinorPentatonic (24, 1), 35);   // a major seventh above C#: falls to 23, folded up
}

// Debug logging is needed because the motif line is read back from the log. The settings keep
// their defaults, so the length and velocity ranges checked below are those of the defaults.
class AcidPatternMelodyTest : public DebugLoggingTest
{
protected:
    AcidBassSettings settings;
};

TEST_F (AcidPatternMelodyTest, generate_theFirstOnsetPlaysTheChordRootWithoutAStep)
{
    struct Case
    {
        std::vector<ChordSpan> chords;
        int onset;
        int expected;
        const char* what;
    };
    // The starting pitch is 24 plus the first chord's root, moved the short way to the root of the
    // chord under the onset. From root 0 to 7 that is 24 - 5 = 19, which folds to 31.
    const Case cases[] = {
        { { { 5, "Major", 0, 1920 } }, 0, 29, "24 + the first chord's root" },
        { { { 0, "Major", 0, 480 }, { 7, "Major", 480, 1920 } }, 960, 31, "a chord of another root: 24 - 5, folded up" },
        { { { 0, "Major", 0, 480 }, { 6, "Major", 480, 1920 } }, 960, 30, "a tritone away: up 6" },
        { {}, 0, 24, "no chords: C" },
        { { { 9, "Minor", 1920, 3840 } }, 0, 33, "outside every chord: the first chord's root" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new generator and an empty name list keep one case from influencing the next.
        SeededRandom random (17);
        juce::StringArray used;
        const auto notes = AcidPatternMelody::generate ({ c.onset }, c.chords, settings, 480, random, used);
        ASSERT_EQ (notes.size(), 1u);
        EXPECT_EQ (notes[0].pitch, c.expected);
        EXPECT_EQ (notes[0].startTick, c.onset);
    }
}

TEST_F (AcidPatternMelodyTest, generate_playsOneFoldedSnappedNotePerOnsetAndLogsTheMotif)
{
    const std::vector<ChordSpan> chords { { 0, "Major", 0, 1920 }, { 7, "Major", 1920, 3840 } };
    std::vector<int> onsets;
    // Gives 32 onsets, 16 under each chord.
    for (int t = 0; t < 3840; t += 120)
        onsets.push_back (t);

    for (juce::uint64 seed = 1; seed <= 20; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        SeededRandom random (seed);
        juce::StringArray used;
        const auto notes = AcidPatternMelody::generate (onsets, chords, settings, 480, random, used);

        ASSERT_EQ (notes.size(), onsets.size());
        ASSERT_EQ (used.size(), 1);
        for (size_t i = 0; i < notes.size(); ++i)
        {
            const auto& note = notes[i];
            EXPECT_EQ (note.startTick, onsets[i]);
            EXPECT_GE (note.pitch, 24);
            EXPECT_LE (note.pitch, 60);
            // A chord's end tick is exclusive, so the onset at 1920 already belongs to root 7,
            // whose scale has the pitch classes 7, 10, 0, 2 and 5.
            const auto root = note.startTick < 1920 ? 0 : 7;
            const std::set<int> scale { root, (root + 3) % 12, (root + 5) % 12, (root + 7) % 12, (root + 10) % 12 };
            EXPECT_EQ (scale.count (note.pitch % 12), 1u) << note.pitch;
            EXPECT_GE (note.durationTicks, 120);
            EXPECT_LE (note.durationTicks, 239);
            EXPECT_GE (note.velocity, 85);
            EXPECT_LE (note.velocity, 99);
            EXPECT_EQ (note.channel, 0);
        }

        // The log grows with each seed, so the last match is the one of this run. The marker
        // includes the opening quote, which leaves the motif name at the start of the line.
        const auto line = readLog().fromLastOccurrenceOf ("AcidBass [Patterns]: '", false, false).upToFirstOccurrenceOf ("\n", false, false);
        EXPECT_TRUE (line.startsWith (used[0] + "' mutated=")) << line;
        EXPECT_TRUE (line.matchesWildcard ("*' mutated=*/* sim=?.??", false)) << line;
    }
}

TEST_F (AcidPatternMelodyTest, generate_takesEveryLibraryMotifOnceBeforeAnyComesAgain)
{
    const auto& library = getAcidPatternLibrary();
    SeededRandom random (5);
    juce::StringArray used;
    const std::vector<ChordSpan> chords { { 0, "Major", 0, 3840 } };

    // One list and one generator serve all the calls, and the three calls beyond the library size
    // reach into the second round.
    for (size_t i = 0; i < library.size() + 3; ++i)
        AcidPatternMelody::generate ({ 0, 480, 960 }, chords, settings, 480, random, used);

    ASSERT_EQ (used.size(), (int) library.size() + 3);
    // A name repeated within the first round would leave this set smaller than the library.
    std::set<juce::String> firstRound (used.begin(), used.begin() + (int) library.size());
    EXPECT_EQ (firstRound.size(), library.size());
    for (const auto& entry : library)
        EXPECT_EQ (firstRound.count (entry.name), 1u) << entry.name;
}

TEST_F (AcidPatternMelodyTest, mutateMotif_changesStepsByOneAtMostAndReportsTheSimilarityOfWhatItKept)
{
    int belowThreshold = 0;
    for (const auto& entry : getAcidPatternLibrary())
    {
        for (juce::uint64 seed = 1; seed <= 5; ++seed)
        {
            SCOPED_TRACE (juce::String (entry.name) + " seed " + juce::String ((int) seed));
            SeededRandom random (seed);
            const auto mutated = AcidPatternMelody::mutateMotif (entry, random);
            ASSERT_EQ ((int) mutated.steps.size(), entry.count);
            for (int i = 0; i < entry.count; ++i)
                EXPECT_LE (std::abs (mutated.steps[(size_t) i] - entry.steps[i]), 1);
            // Exact equality ties the reported value to the steps that are returned; a figure left
            // over from a discarded try would fail here.
            EXPECT_EQ (mutated.similarity, patternSimilarity (entry.steps, entry.count, mutated.steps));
            // A similarity of exactly 0.7 still counts. The check at the end needs more than 68 *
            // 5 / 2 = 170 such runs.
            belowThreshold += mutated.similarity <= 0.7f ? 1 : 0;
        }
    }
    // Retries push most motifs below the threshold; the third try is kept whatever it gives.
    EXPECT_GT (belowThreshold, 68 * 5 / 2);
}

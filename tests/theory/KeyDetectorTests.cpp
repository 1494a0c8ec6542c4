#include "tests/theory/SequentialNotes.h"
#include "theory/KeyDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace
{
    // C D E F G A B, each note lengthTicks long, with A given aLengthTicks.
    std::vector<MidiNote> whiteNotes (int lengthTicks, int aLengthTicks)
    {
        return makeNotes ({ { 60, lengthTicks }, { 62, lengthTicks }, { 64, lengthTicks }, { 65, lengthTicks }, { 67, lengthTicks }, { 69, aLengthTicks }, { 71, lengthTicks } });
    }
}

TEST (KeyProfile, ratingsReproduceTheMeansAndSumsOfSquaredDeviations)
{
    struct Case
    {
        const KeyProfile& profile;
        double tonicWeight;
        double mean;
        double sumOfSquares;
    };

    const Case cases[] = {
        { getMajorKeyProfile(), 6.35, 3.4825, 19.146225 },
        { getMinorKeyProfile(), 6.33, 3.7091666666666665, 16.007091666666668 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tonicWeight);
        const auto& p = c.profile;
        EXPECT_EQ (p.ratings[0], c.tonicWeight);
        EXPECT_NEAR (std::accumulate (p.ratings.begin(), p.ratings.end(), 0.0) / 12.0, c.mean, 1e-12);
        EXPECT_NEAR (p.mean, c.mean, 1e-12);
        EXPECT_EQ (p.sumOfSquaredDeviations, c.sumOfSquares);

        double deviationSum = 0.0;
        double squares = 0.0;
        for (size_t i = 0; i < 12; ++i)
        {
            EXPECT_NEAR (p.deviations[i], p.ratings[i] - c.mean, 1e-12);
            deviationSum += p.deviations[i];
            squares += p.deviations[i] * p.deviations[i];
        }

        EXPECT_NEAR (deviationSum, 0.0, 1e-12);
        EXPECT_NEAR (squares, c.sumOfSquares, 1e-9);
    }
}

TEST (detectKey, workedExamplesGiveTheirKeyCorrelationAndMargin)
{
    struct Case
    {
        const char* name;
        std::vector<MidiNote> notes;
        int tonic;
        const char* mode;
        double correlation;
        double margin;
        double evidenceBeats;
        bool lowConfidence;
    };

    const Case cases[] = {
        // A minor runs C major close (0.7121), so the margin falls short of 0.05.
        { "white notes, one beat each", whiteNotes (480, 480), 0, "Major", 0.7564, 0.0443, 7.0, true },
        { "white notes, A two beats", whiteNotes (480, 960), 9, "Minor", 0.8662, 0.2495, 8.0, false },
        { "no notes", {}, 0, "Major", 0.0, 0.0, 0.0, true },
        { "all twelve classes equally", makeNotes ({ { 60, 240 }, { 61, 240 }, { 62, 240 }, { 63, 240 }, { 64, 240 }, { 65, 240 }, { 66, 240 }, { 67, 240 }, { 68, 240 }, { 69, 240 }, { 70, 240 }, { 71, 240 } }),
          0, "Major", 0.0, 0.0, 6.0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto key = detectKey (c.notes, 480);
        EXPECT_EQ (key.tonic, c.tonic);
        EXPECT_EQ (key.mode, c.mode);
        EXPECT_NEAR (key.correlation, c.correlation, 5e-5);
        EXPECT_NEAR (key.margin, c.margin, 5e-5);
        EXPECT_DOUBLE_EQ (key.evidenceBeats, c.evidenceBeats);
        EXPECT_EQ (key.lowConfidence, c.lowConfidence);
    }
}

// Scaling every duration leaves correlation and margin alone and changes only the evidence, so
// one melody probes each confidence threshold.
TEST (detectKey, marginNeededDependsOnTheEvidence)
{
    struct Case
    {
        int lengthTicks;
        int aLengthTicks;
        double evidenceBeats;
        bool lowConfidence;
    };

    const Case cases[] = {
        { 480, 480, 7.0, true },    // margin 0.0443 < 0.05 with four beats or more
        { 240, 240, 3.5, false },   // under four beats 0.01 suffices
        { 120, 120, 1.75, false },
        { 60, 60, 0.875, true },    // under one beat: always weak
        { 480, 960, 8.0, false },   // margin 0.2495
        { 30, 60, 0.5, true },      // the same key on half a beat
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.lengthTicks);
        const auto key = detectKey (whiteNotes (c.lengthTicks, c.aLengthTicks), 480);
        EXPECT_GE (key.correlation, 0.6);
        EXPECT_DOUBLE_EQ (key.evidenceBeats, c.evidenceBeats);
        EXPECT_EQ (key.lowConfidence, c.lowConfidence);
    }
}

TEST (detectKey, evidenceUsesTheGivenResolution)
{
    const auto key = detectKey (whiteNotes (96, 192), 96);
    EXPECT_EQ (key.tonic, 9);
    EXPECT_EQ (key.mode, "Minor");
    EXPECT_DOUBLE_EQ (key.evidenceBeats, 8.0);
    EXPECT_FALSE (key.lowConfidence);
}

TEST (detectKey, pitchesCountByPitchClassOnly)
{
    const auto spread = makeNotes ({ { 48, 480 }, { 74, 480 }, { 64, 480 }, { 89, 480 }, { 43, 480 }, { 81, 960 }, { 59, 480 } });
    const auto reference = detectKey (whiteNotes (480, 960), 480);
    const auto key = detectKey (spread, 480);

    EXPECT_EQ (key.tonic, reference.tonic);
    EXPECT_EQ (key.mode, reference.mode);
    EXPECT_EQ (key.correlation, reference.correlation);
    EXPECT_EQ (key.margin, reference.margin);
}

// A histogram that repeats every six semitones scores tonic t and t + 6 identically, to the bit:
// the earlier candidate must stay the best and the margin must be exactly zero.
TEST (detectKey, exactTieKeepsTheEarlierCandidateWithZeroMargin)
{
    const auto key = detectKey (makeNotes ({ { 60, 960 }, { 64, 480 }, { 66, 960 }, { 70, 480 } }), 480);

    EXPECT_LT (key.tonic, 6);
    EXPECT_EQ (key.margin, 0.0);
    EXPECT_TRUE (key.lowConfidence);
}

TEST (detectKey, degenerateInputsGiveACleanEstimate)
{
    struct Case
    {
        const char* name;
        std::vector<MidiNote> notes;
        bool lowConfidence;
    };

    const Case cases[] = {
        { "no notes", {}, true },
        { "one note", makeNotes ({ { 60, 480 } }), true },   // major and minor almost tie
        { "drum channel only", makeNotes ({ { 36, 120, 9 }, { 38, 120, 9 }, { 42, 60, 9 }, { 36, 120, 9 } }), true },
        { "zero-length notes", makeNotes ({ { 60, 0 }, { 64, 0 } }), true },
        // Classes 11, 11 and 8: a clear G sharp minor, not an out-of-range read.
        { "pitches outside 0 to 127", makeNotes ({ { -1, 480 }, { -13, 480 }, { 200, 480 } }), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto key = detectKey (c.notes, 480);
        EXPECT_GE (key.tonic, 0);
        EXPECT_LE (key.tonic, 11);
        EXPECT_TRUE (key.mode == "Major" || key.mode == "Minor");
        EXPECT_TRUE (std::isfinite (key.correlation));
        EXPECT_GE (key.correlation, -1.0 - 1e-9);
        EXPECT_LE (key.correlation, 1.0 + 1e-9);
        EXPECT_GE (key.margin, 0.0);
        EXPECT_EQ (key.lowConfidence, c.lowConfidence);
    }
}

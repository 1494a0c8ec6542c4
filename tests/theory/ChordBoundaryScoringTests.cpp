/*
 * Checks the three steps from raw notes to chord boundaries: measuring features around a tick,
 * turning them into a score, and choosing among scored candidates. Each step gets hand-made input
 * instead of the output of the step before, so a failure points at the step that caused it.
 * Expected numbers follow from small note lists or from the formula written out in the test.
 */
#include "theory/ChordBoundaryScoring.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    void addChord (std::vector<DetectorNote>& notes, std::initializer_list<int> pitches, int start, int end)
    {
        for (int pitch : pitches)
            notes.push_back ({ pitch, pitch % 12, start, end, 100 });
    }

    // The defaults leave out both kinds of supporting evidence, so a plain candidate is judged on
    // probability and spacing alone.
    BoundaryCandidate candidate (int tick, float probability, int bothPasses = 0, float onsetDensity = 0.0f)
    {
        BoundaryCandidate c;
        c.tick = tick;
        c.probability = probability;
        c.features.bothPasses = bothPasses;
        c.features.onsetDensity = onsetDensity;
        return c;
    }

    std::vector<int> ticksOf (const std::vector<BoundaryCandidate>& candidates)
    {
        std::vector<int> ticks;
        for (const auto& c : candidates)
            ticks.push_back (c.tick);
        return ticks;
    }
}

TEST (computeBoundaryFeatures, describesTheMaterialAroundTheTick)
{
    // C major held to 960, a beat of silence, then G major from 1920; a long bass C across all.
    ArticulationStats stats;
    addChord (stats.notes, { 36 }, 0, 3840);
    addChord (stats.notes, { 48, 52, 55 }, 0, 960);
    addChord (stats.notes, { 55, 59, 62 }, 1920, 3840);
    stats.medianOnsetPolyphony = 4;

    const auto atChange = computeBoundaryFeatures (1920, stats, { 0, 1920 }, { 1930 }, 480);
    EXPECT_FLOAT_EQ (atChange.pitchSetChange, 1.0f);   // nothing ended within the beat before
    EXPECT_FLOAT_EQ (atChange.bassChange, 0.0f);       // so there is no bass before either
    EXPECT_FLOAT_EQ (atChange.onsetDensity, 0.75f);    // 3 onsets / median 4
    EXPECT_FLOAT_EQ (atChange.gap, 1.0f);              // 960 silent ticks, capped
    EXPECT_FLOAT_EQ (atChange.sustainRatio, 0.25f);    // the bass is held across, of 4 near notes
    EXPECT_FLOAT_EQ (atChange.decay, std::exp (-8.0f));
    EXPECT_EQ (atChange.bothPasses, 1);   // 1930 lies within 15 ticks

    // Tick 1000 lies in the silence from 960 to 1920. The bass C still sounds there, yet the
    // expected gap and pitch change are full, so a held note fills neither.
    const auto afterEnd = computeBoundaryFeatures (1000, stats, { 0, 1920 }, { 1936 }, 480);
    EXPECT_FLOAT_EQ (afterEnd.pitchSetChange, 1.0f);   // C E G before, nothing after
    EXPECT_FLOAT_EQ (afterEnd.onsetDensity, 0.0f);
    EXPECT_FLOAT_EQ (afterEnd.gap, 1.0f);
    EXPECT_EQ (afterEnd.bothPasses, 0);

    // Half the classes shared: C E G before, C E A after; the bass moves from C to A.
    ArticulationStats change;
    addChord (change.notes, { 48, 52, 55 }, 0, 480);
    addChord (change.notes, { 45, 52, 60 }, 480, 960);
    change.medianOnsetPolyphony = 3;
    const auto f = computeBoundaryFeatures (480, change, {}, {}, 480);
    // Pitch classes 0 and 4 are shared out of 0, 4, 7 and 9, so the change is 1 - 2/4 = 0.5.
    EXPECT_FLOAT_EQ (f.pitchSetChange, 0.5f);
    EXPECT_FLOAT_EQ (f.bassChange, 1.0f);
    EXPECT_FLOAT_EQ (f.onsetDensity, 1.0f);
    EXPECT_FLOAT_EQ (f.gap, 0.0f);
    EXPECT_FLOAT_EQ (f.sustainRatio, 0.0f);
}

TEST (boundaryScore, weighsTheFeaturesAndPenalisesStaccatoRepeats)
{
    BoundaryFeatures f;
    f.pitchSetChange = 0.2f;
    f.bassChange = 1.0f;
    f.onsetDensity = 1.0f;
    f.gap = 0.5f;
    f.sustainRatio = 0.5f;
    f.decay = std::exp (-8.0f);
    f.bothPasses = 1;

    ArticulationStats sustained;
    const auto s = boundaryScore (f, sustained);
    // Features set to 1 appear as their bare weights. The sum is about 2.67, which the logistic
    // function turns into a probability of about 0.935.
    const float expected = 0.9f + 1.1f * 0.2f + 1.0f + 0.7f * 0.5f + 0.8f - 1.2f * 0.5f - 0.9f * std::exp (-8.0f);
    EXPECT_NEAR (s.logit, expected, 1e-6f);
    EXPECT_NEAR (s.probability, 1.0f / (1.0f + std::exp (-expected)), 1e-6f);

    ArticulationStats staccato;
    staccato.staccato = true;
    // The penalty needs both staccato material and a small pitch change: 0.2 costs 2.0 here, 0.3
    // below costs nothing.
    EXPECT_NEAR (boundaryScore (f, staccato).logit, expected - 2.0f, 1e-6f);

    f.pitchSetChange = 0.3f;   // enough change: no penalty
    EXPECT_NEAR (boundaryScore (f, staccato).logit, boundaryScore (f, sustained).logit, 1e-6f);

    // Empty features must give a logit of 0, so the score has no constant offset.
    EXPECT_FLOAT_EQ (boundaryScore (BoundaryFeatures {}, sustained).probability, 0.5f);
}

TEST (selectBoundaries, keepsConvincingCandidatesAndThinsCrowdedOnes)
{
    struct Case
    {
        const char* name;
        std::vector<BoundaryCandidate> candidates;
        std::vector<int> kept;
    };
    // Distance counts from the last kept candidate: tick 130 is 30 after the dropped 100 but 130
    // after the kept 0, so 0.7 is enough there, while at a distance of 59 it is not.
    const Case cases[] = {
        { "the first passing candidate is kept; 59 ticks later 0.7 is dropped",
          { candidate (0, 0.6f, 1), candidate (59, 0.7f) },
          { 0 } },
        { "59 ticks later 0.8 is kept", { candidate (0, 0.6f, 1), candidate (59, 0.8f) }, { 0, 59 } },
        { "60 ticks later 0.7 is kept", { candidate (0, 0.6f, 1), candidate (60, 0.7f) }, { 0, 60 } },
        { "0.55 passes with a dense onset", { candidate (0, 0.55f, 0, 0.75f) }, { 0 } },
        { "0.55 fails with a slightly thinner one", { candidate (0, 0.55f, 0, 0.74f) }, {} },
        { "0.62 passes alone", { candidate (0, 0.62f) }, { 0 } },
        { "below 0.52 nothing helps", { candidate (0, 0.51f, 1, 1.0f) }, {} },
        { "a dropped candidate does not crowd the next",
          { candidate (0, 0.9f), candidate (100, 0.3f), candidate (130, 0.7f) },
          { 0, 130 } },
        { "unsorted input is sorted", { candidate (960, 0.9f), candidate (0, 0.9f) }, { 0, 960 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ticksOf (selectBoundaries (c.candidates, 480)), c.kept) << c.name;
}

/*
 * Generates melody clips from seeded random generators and judges them by the notes decoded back
 * out of the MIDI buffers. Most tests go through the melody helper and check rules that must hold
 * for a run of clips: scale, pitch range, note count, gaps and slot lengths. Others step a second
 * generator alongside the first to pin down which random numbers are drawn and in what order. The
 * fixture freezes the seed clock before each test.
 */
#include "algorithms/ChordMarkovProgressionBuilder.h"
#include "algorithms/CreateFromScratchMelodyGenerator.h"
#include "tests/algorithms/ScratchClipNotes.h"
#include "theory/MusicUtilities.h"
#include "theory/SeededRandom.h"

#include <gtest/gtest.h>

#include <set>

namespace scn = scratch_clip_notes;

namespace
{
    // The generator is taken by reference and moves on with each call, so repeated calls in a loop
    // give a run of different clips from one seed.
    std::vector<scn::ClipNote> melody (juce::Random& random, int keyIndex = 0, const juce::String& mode = "Minor",
                                       const juce::String& noteLength = "Medium", const juce::String& feel = "Natural",
                                       int numBars = 4)
    {
        return scn::readNotes (generateMelodyClip (keyIndex, mode, noteLength, feel, numBars, scn::tempo, scn::sampleRate, random));
    }

    // Builds the scale from the mode text with parseMode, so a pitch is judged against the mode
    // that text parses to.
    bool inScale (int pitch, int keyIndex, const juce::String& mode)
    {
        ScaleChoice scale;
        scale.rootPitch = keyIndex;
        scale.intervals = scaleIntervalsForMode (parseMode (mode));
        return isInScale (scale, pitch);
    }

    /** Fix the clock a zero seed would fall back on, so every run is repeatable. */
    class CreateFromScratchMelodyGenerator : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            setSeedClockForTesting ([] { return (juce::int64) 1700000000000; });
        }
        // An empty function replaces the fixed clock, so the frozen time does not outlive the
        // test.
        void TearDown() override { setSeedClockForTesting ({}); }
    };
}

TEST_F (CreateFromScratchMelodyGenerator, generateMelodyClip_staysInTheScaleBetween48And84)
{
    const char* modes[] = { "Major", "Minor", "dorian", "Mixolydian", "phrygian", "lydian" };
    for (int keyIndex = 0; keyIndex < 12; ++keyIndex)
    {
        for (const auto* mode : modes)
        {
            SCOPED_TRACE (juce::String (mode) + " key " + juce::String (keyIndex));
            // The seed depends on the key alone, 7 for key 0 and 348 for key 11, so the modes of
            // one key all start from the same random state.
            juce::Random random (keyIndex * 31 + 7);
            for (int run = 0; run < 10; ++run)
            {
                const auto notes = melody (random, keyIndex, mode, "Short", "None/Legato", 4);
                ASSERT_FALSE (notes.empty());
                for (const auto& note : notes)
                {
                    EXPECT_GE (note.pitch, 48);
                    EXPECT_LE (note.pitch, 84);
                    EXPECT_TRUE (inScale (note.pitch, keyIndex, mode)) << note.pitch;
                    EXPECT_EQ (note.velocity, 100);
                    EXPECT_EQ (note.channel, 1);
                }
            }
        }
    }

    // D Lydian: D E F# G# A B C#.
    juce::Random random (5);
    // These pitch classes are written out by hand instead of going through parseMode, so a
    // "lydian" text read as another mode would show here though inScale would agree with it. The
    // last one is C#, 2 + 11 = 13, which wraps to 1.
    const std::set<int> dLydian { 2, 4, 6, 8, 9, 11, 1 };
    for (const auto& note : melody (random, 2, "lydian"))
        EXPECT_EQ (dLydian.count (note.pitch % 12), 1u) << note.pitch;
}

TEST_F (CreateFromScratchMelodyGenerator, generateMelodyClip_holdsAtMostSevenNotesPerBarAndEndsInsideTheClip)
{
    for (int numBars : { 1, 2, 8 })
    {
        for (const auto* length : { "Short", "Medium", "Long", "Mixed" })
        {
            for (const auto* feel : { "Tight", "Natural", "Loose", "None/Legato" })
            {
                SCOPED_TRACE (juce::String (numBars) + " bars " + length + " " + feel);
                juce::Random random (numBars * 1000 + 3);
                for (int run = 0; run < 20; ++run)
                {
                    const auto notes = melody (random, 9, "Minor", length, feel, numBars);
                    // The cap grows with the clip: 7 notes for one bar, 14 for two and 56 for
                    // eight.
                    EXPECT_LE ((int) notes.size(), 7 * numBars);
                    for (size_t i = 0; i < notes.size(); ++i)
                    {
                        EXPECT_LT (notes[i].startTick, notes[i].endTick);
                        // A bar is four quarters of 480 ticks, and a note may end exactly on the
                        // clip's end but not after it.
                        EXPECT_LE (notes[i].endTick, numBars * 1920);
                        if (i > 0)
                        {
                            EXPECT_LE (notes[i - 1].endTick, notes[i].startTick);   // one voice, no overlap
                        }
                    }
                }
            }
        }
    }
}

TEST_F (CreateFromScratchMelodyGenerator, generateMelodyClip_loosePhrasingGapsEveryThirdNoteAndShortensIt)
{
    juce::Random random (123);
    for (int run = 0; run < 30; ++run)
    {
        const auto notes = melody (random, 0, "Major", "Medium", "Loose", 8);
        // The loop below needs a following note to measure a slot, so four notes are the fewest
        // that reach the first gap, after the third note.
        ASSERT_GE (notes.size(), 4u);
        for (size_t i = 0; i + 1 < notes.size(); ++i)
        {
            SCOPED_TRACE ("note " + std::to_string (i + 1));
            const auto hasGap = (i + 1) % 3 == 0;
            // The distance between two starts is the slot plus the gap, if there is one. Taking
            // the 360 ticks off leaves the slot, which must be one of the five table lengths.
            const auto slot = notes[i + 1].startTick - notes[i].startTick - (hasGap ? 360 : 0);
            EXPECT_TRUE (slot == 120 || slot == 240 || slot == 360 || slot == 480 || slot == 960) << slot;
            const auto fraction = hasGap ? 0.6f * 0.7f : 0.6f;
            // A 480-tick slot before a gap sounds for 480 * 0.42, cut to 201 ticks. A 120-tick
            // slot there would give 50, so the floor of 60 applies. The arithmetic stays in float
            // so that truncation lands on the same tick.
            EXPECT_EQ (notes[i].endTick - notes[i].startTick, std::max (60, (int) ((float) slot * fraction)));
        }
    }
}

TEST_F (CreateFromScratchMelodyGenerator, generateMelodyClip_lengthTablesDecideTheSlots)
{
    // Without a listed feel notes sound for their whole slot and nothing separates them.
    struct Case
    {
        const char* noteLength;
        std::set<int> allowed;
    };
    const Case cases[] = {
        { "Short", { 120, 240, 360, 480 } },
        { "Long", { 240, 360, 480, 960 } },   // 120 only for a draw of exactly 0
        { "Medium", { 120, 240, 360, 480, 960 } },
        { "medium", { 120, 240, 360, 480, 960 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.noteLength);
        // Gathers lengths over all 40 runs, because the comparison after the loop also fails when
        // an allowed length never turns up.
        std::set<int> seen;
        juce::Random random (99);
        for (int run = 0; run < 40; ++run)
        {
            const auto notes = melody (random, 4, "Major", c.noteLength, "Legato", 8);
            for (size_t i = 0; i < notes.size(); ++i)
            {
                const auto length = notes[i].endTick - notes[i].startTick;
                // The last note is left out: it has no successor to touch, and the clip's end may
                // have shortened it.
                if (i + 1 < notes.size())
                {
                    EXPECT_EQ (notes[i].endTick, notes[i + 1].startTick);
                    EXPECT_EQ (c.allowed.count (length), 1u) << length;   // only the last note may be cut
                    seen.insert (length);
                }
            }
        }
        EXPECT_EQ (seen, c.allowed);
    }
}

TEST_F (CreateFromScratchMelodyGenerator, generateMelodyClip_drawsTheSeedThenTheStartPitchThenOneFloatPerNote)
{
    for (juce::int64 seed : { 1, 2, 3, 1000003, 987654321 })
    {
        for (int keyIndex : { 0, 7, 11 })
        {
            SCOPED_TRACE ("seed " + std::to_string (seed) + " key " + std::to_string (keyIndex));
            juce::Random random (seed);
            const auto notes = melody (random, keyIndex, "Minor", "Medium", "Tight", 2);

            juce::Random reference (seed);
            // These two integers stand for the seed draw, which comes ahead of the start pitch.
            // Without them the reference would be out of step from here on.
            reference.nextInt();
            reference.nextInt();
            ScaleChoice scale;
            scale.rootPitch = keyIndex;
            scale.intervals = scaleIntervalsForMode (1);
            // nextInt (9) - 4 lies between -4 and 4, so key 7 starts from 63 to 71 before the
            // pitch is moved to the nearest scale note.
            const auto expectedStart = nearestScalePitch (60 + keyIndex + reference.nextInt (9) - 4, scale);
            ASSERT_FALSE (notes.empty());
            EXPECT_EQ (notes.front().pitch, expectedStart);
            EXPECT_EQ (notes.front().startTick, 0);

            for (size_t i = 0; i < notes.size(); ++i)
                reference.nextFloat();
            // Equal next values show that both generators have been advanced by the same amount.
            // One extra or missing draw per clip or per note would break this, and would change
            // what later clips from the same generator sound like.
            EXPECT_EQ (random.nextInt(), reference.nextInt());
        }
    }
}

TEST_F (CreateFromScratchMelodyGenerator, generateMelodyClip_oneRandomStateGivesOneClip)
{
    // The overload that returns a buffer and the one that fills the caller's buffer run on twin
    // generators. Five rounds also catch a difference in how many numbers they use, since the
    // second clip would then differ.
    juce::Random first (4242), second (4242);
    for (int run = 0; run < 5; ++run)
    {
        const auto a = generateMelodyClip (3, "Dorian", "Short", "Natural", 4, scn::tempo, scn::sampleRate, first);
        juce::MidiBuffer b;
        b.addEvent (juce::MidiMessage::noteOn (1, 1, (juce::uint8) 1), 0);   // cleared first
        generateMelodyClip (b, 3, "Dorian", "Short", "Natural", 4, scn::tempo, scn::sampleRate, second);
        EXPECT_EQ (scn::events (a), scn::events (b));
        EXPECT_FALSE (a.isEmpty());
    }
}

TEST_F (CreateFromScratchMelodyGenerator, generateMelodyClip_placesEventsAtTheTempoAndSampleRate)
{
    // Equal seeds make both clips the same music, so only the sample positions may differ.
    juce::Random a (8), b (8);
    const auto at120 = generateMelodyClip (0, "Major", "Medium", "Tight", 2, 120.0, 48000.0, a);
    const auto at90 = generateMelodyClip (0, "Major", "Medium", "Tight", 2, 90.0, 44100.0, b);
    const auto x = scn::events (at120);
    const auto y = scn::events (at90);
    ASSERT_EQ (x.size(), y.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        EXPECT_EQ (x[i].second, y[i].second);
        const auto tick = scn::toTick (x[i].first);
        // Tick 480 at 90 BPM is two thirds of a second, which is sample 29400 at 44100 Hz.
        // Fractions of a sample are cut off, not rounded.
        EXPECT_EQ (y[i].first, (int) (tick / 480.0 * (60.0 / 90.0) * 44100.0));
    }
}

TEST_F (CreateFromScratchMelodyGenerator, generateMelodyClip_degenerateArgumentsGiveAnEmptyBuffer)
{
    juce::Random random (1);
    // A tempo, sample rate or bar count of zero gives an empty buffer, and so does a negative
    // tempo or bar count.
    for (double tempo : { 0.0, -120.0 })
        EXPECT_TRUE (generateMelodyClip (0, "Major", "Short", "Tight", 4, tempo, 48000.0, random).isEmpty());
    EXPECT_TRUE (generateMelodyClip (0, "Major", "Short", "Tight", 4, 120.0, 0.0, random).isEmpty());
    EXPECT_TRUE (generateMelodyClip (0, "Major", "Short", "Tight", 0, 120.0, 48000.0, random).isEmpty());
    EXPECT_TRUE (generateMelodyClip (0, "Major", "Short", "Tight", -3, 120.0, 48000.0, random).isEmpty());

    // Out-of-range keys still give pitches in range.
    for (int keyIndex : { -30, 40 })
        for (const auto& note : melody (random, keyIndex, "Major"))
            EXPECT_TRUE (note.pitch >= 48 && note.pitch <= 84) << note.pitch;
}

TEST_F (CreateFromScratchMelodyGenerator, generateMelodyVariations_givesDistinctNonEmptyClipsUpToTheCount)
{
    juce::Random random (31337);
    const auto clips = generateMelodyVariations (5, "Minor", "Medium", "Natural", 4, scn::tempo, scn::sampleRate, 6, random);
    ASSERT_EQ (clips.size(), 6u);
    for (size_t i = 0; i < clips.size(); ++i)
    {
        EXPECT_FALSE (clips[i].isEmpty());
        // Comparing with earlier clips only covers each of the 15 pairs once.
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE (scn::events (clips[i]), scn::events (clips[j]));
    }

    // With no tempo, no bars or no clips asked for, the list itself is empty; it does not hold
    // empty clips.
    EXPECT_TRUE (generateMelodyVariations (5, "Minor", "Medium", "Natural", 4, 0.0, scn::sampleRate, 3, random).empty());
    EXPECT_TRUE (generateMelodyVariations (5, "Minor", "Medium", "Natural", 0, scn::tempo, scn::sampleRate, 3, random).empty());
    EXPECT_TRUE (generateMelodyVariations (5, "Minor", "Medium", "Natural", 4, scn::tempo, scn::sampleRate, 0, random).empty());

    // The first generator has moved on by now, so repeating the batch takes a new one with the
    // same seed.
    juce::Random again (31337);
    const auto repeat = generateMelodyVariations (5, "Minor", "Medium", "Natural", 4, scn::tempo, scn::sampleRate, 6, again);
    ASSERT_EQ (repeat.size(), clips.size());
    for (size_t i = 0; i < clips.size(); ++i)
        EXPECT_EQ (scn::events (repeat[i]), scn::events (clips[i]));
}

/*
 * Checks how chord degrees become MIDI clips, from picking a bar's rhythm, through rendering a
 * given progression, to generating one clip or a set of distinct ones. The tests read a rendered
 * buffer back as notes in ticks, 1920 to the bar, and group them by start or by bar to compare
 * with expected pitches and onsets. Random draws are part of what is tested: several tests run a
 * second generator from the same seed and compare the next number from both, so one draw too many
 * or too few fails. Some expected values hold only for their seed, so reordering draws can break
 * them.
 */
#include "algorithms/ChordGeneratorAlgorithm.h"
#include "algorithms/ChordMarkovProgressionBuilder.h"
#include "algorithms/CreateFromScratchChordGenerator.h"
#include "tests/algorithms/ScratchClipNotes.h"
#include "theory/MusicTables.h"
#include "theory/SeededRandom.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace scn = scratch_clip_notes;

namespace
{
    using Degrees = std::vector<int>;

    // The generator comes in by reference, so a caller can inspect how far the render advanced it
    // or carry its state on into another render.
    std::vector<scn::ClipNote> render (const Degrees& degrees, const juce::String& rhythm, bool humanize, juce::Random& random,
                                       int keyIndex = 0, int mode = 0, const juce::String& complexity = "triads",
                                       const juce::String& genreName = "House")
    {
        juce::MidiBuffer buffer;
        // Tempo and sample rate come from the helper namespace because readNotes gets only the
        // buffer and cannot be told of other values.
        renderChordProgressionClip (buffer, degrees, keyIndex, mode, complexity, rhythm, scn::tempo, scn::sampleRate, genreName,
                                    random, humanize);
        return scn::readNotes (buffer);
    }

    /** Start tick to the pitches starting there. */
    std::map<int, std::vector<int>> chordsByStart (const std::vector<scn::ClipNote>& notes)
    {
        // Starts come out sorted, but the pitches under one start keep the order of the notes, so
        // expected chords must list them in that order.
        std::map<int, std::vector<int>> chords;
        for (const auto& note : notes)
            chords[note.startTick].push_back (note.pitch);
        return chords;
    }

    /** The onsets of one bar, relative to its start. */
    std::set<int> onsetsInBar (const std::vector<scn::ClipNote>& notes, int bar)
    {
        // Integer division finds the bar: a start at 2040 falls in bar 1 with onset 120. The set
        // folds the notes of one chord into a single onset.
        std::set<int> onsets;
        for (const auto& note : notes)
            if (note.startTick / 1920 == bar)
                onsets.insert (note.startTick - bar * 1920);
        return onsets;
    }

    std::set<int> patternOnsets (const juce::String& name)
    {
        // The name must be in the table, because the result of the lookup is dereferenced without
        // a check.
        const auto& onsets = chordRhythmPatternTable.find (name)->onsetTicks;
        return { onsets.begin(), onsets.end() };
    }

    class CreateFromScratchChordGenerator : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // A constant clock keeps any seed taken from the time the same on every run.
            setSeedClockForTesting ([] { return (juce::int64) 1700000000000; });
        }
        // Passing an empty clock keeps the fixed one from outlasting the test.
        void TearDown() override { setSeedClockForTesting ({}); }
    };
}

TEST_F (CreateFromScratchChordGenerator, renderChordProgressionClip_sustainedBarsHoldOneDiatonicChordPerBar)
{
    juce::Random random (1);
    const auto notes = render ({ 0, 3, 4, 5 }, "Sustained 1 bar", false, random);

    // C major I IV V vi in the mid register.
    EXPECT_EQ (chordsByStart (notes), (std::map<int, std::vector<int>> {
                                          { 0, { 48, 52, 55 } }, { 1920, { 53, 57, 60 } }, { 3840, { 55, 59, 62 } }, { 5760, { 57, 60, 64 } } }));
    for (const auto& note : notes)
    {
        // A full 1920 ticks means a chord ends exactly where the next one starts, with no gap and
        // no overlap.
        EXPECT_EQ (note.endTick - note.startTick, 1920);
        EXPECT_EQ (note.velocity, 90);
        EXPECT_EQ (note.channel, 1);
    }

    // Two-bar chords overlap the next bar's.
    for (const auto& note : render ({ 0, 3, 4, 5 }, "Sustained 2 bar", false, random))
        EXPECT_EQ (note.endTick - note.startTick, 3840);

    // "Follow melody", "Random" and unknown names hold the chord for the bar.
    for (const auto* rhythm : { "Follow melody", "Random", "Nonsense" })
    {
        const auto held = render ({ 0, 3 }, rhythm, false, random);
        // Two triads make six notes. Stopping here on a wrong count matters because the loop below
        // would pass on an empty result.
        ASSERT_EQ (held.size(), 6u) << rhythm;
        for (const auto& note : held)
            EXPECT_EQ (note.endTick - note.startTick, 1920) << rhythm;
    }
}

// Covers the three inputs that decide the pitches. Degrees count from 0, so 5 in A minor is F, and
// key indices count semitones from C, so 9 is A.
TEST_F (CreateFromScratchChordGenerator, renderChordProgressionClip_usesTheModeScaleKeyAndComplexity)
{
    juce::Random random (1);

    // A minor (mode 1), sevenths: i7 on A, VI maj7 on F.
    EXPECT_EQ (chordsByStart (render ({ 0, 5 }, "Sustained 1 bar", false, random, 9, 1, "7ths")),
               (std::map<int, std::vector<int>> { { 0, { 57, 60, 64, 67 } }, { 1920, { 53, 57, 60, 64 } } }));

    // D Dorian (mode 2) is a minor mode word: degree 3 is G, a minor triad by the minor rows.
    EXPECT_EQ (chordsByStart (render ({ 3 }, "Sustained 1 bar", false, random, 2, 2)),
               (std::map<int, std::vector<int>> { { 0, { 55, 58, 62 } } }));

    // B major ninth folds into the register.
    EXPECT_EQ (chordsByStart (render ({ 0 }, "Sustained 1 bar", false, random, 11, 0, "9ths")),
               (std::map<int, std::vector<int>> { { 0, { 59, 61, 63, 66, 70 } } }));
}

TEST_F (CreateFromScratchChordGenerator, renderChordProgressionClip_withoutHumanizeRendersThePlainPatternAndDrawsNothing)
{
    // The seed matters only for the comparison at the end, where a fresh generator with the same
    // seed must still agree.
    juce::Random random (55);
    const auto notes = render ({ 0, 4 }, "Block Chords", false, random);
    EXPECT_EQ (onsetsInBar (notes, 0), patternOnsets ("Block Chords"));
    EXPECT_EQ (onsetsInBar (notes, 1), patternOnsets ("Block Chords"));
    // A hit lasts 360 ticks, three sixteenths of the bar, in both bars.
    for (const auto& note : notes)
        EXPECT_EQ (note.endTick - note.startTick, 360);

    // One stray draw would shift the sequence and make the next numbers differ.
    juce::Random reference (55);
    EXPECT_EQ (random.nextInt(), reference.nextInt());
}

TEST_F (CreateFromScratchChordGenerator, pickRhythmForGenre_mixedNeverRepeatsTheLastStyleAndFallsBackToHouse)
{
    juce::Random random (9);
    // A named style comes back unchanged even when it equals the last one; the ban on repeats
    // belongs to "Mixed".
    EXPECT_EQ (pickRhythmForGenre ("Block Chords", "Techno", "Block Chords", random), "Block Chords");
    // The keyword is case-sensitive: lower-case "mixed" is treated as an ordinary name and handed
    // back.
    EXPECT_EQ (pickRhythmForGenre ("mixed", "Techno", {}, random), "mixed");
    // Neither call above may draw, so a new generator with seed 9 must still be in step.
    juce::Random untouched (9);
    EXPECT_EQ (random.nextInt(), untouched.nextInt());

    struct Case
    {
        const char* genreName;
        juce::StringArray styles;
    };
    // Genre names, unlike the keyword, match in any case here: "house" gets the same styles as
    // "House". The unknown "Polka" gets the House styles too.
    const Case cases[] = {
        { "House", { "House Stab", "Block Chords", "Offbeat Stabs", "Sustained 0.50 bar" } },
        { "house", { "House Stab", "Block Chords", "Offbeat Stabs", "Sustained 0.50 bar" } },
        { "Techno", { "Trance Gate", "Offbeat Stabs", "Block Chords", "House Stab" } },
        { "HipHop", { "Block Chords", "Sustained 0.50 bar", "Offbeat Stabs", "Sustained 1 bar" } },
        { "Trap", { "Trap Halftime", "Trap Sparse", "Sustained 1 bar", "Block Chords" } },
        { "RnB", { "Sustained 1 bar", "Sustained 0.50 bar", "Block Chords", "House Stab" } },
        { "Polka", { "House Stab", "Block Chords", "Offbeat Stabs", "Sustained 0.50 bar" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.genreName);
        std::set<juce::String> seen;
        juce::String previous;
        // With 400 picks from four styles, missing one by chance is very unlikely, so the count of
        // four below shows that the whole list is reachable. The empty starting value leaves the
        // first pick free.
        for (int bar = 0; bar < 400; ++bar)
        {
            const auto pick = pickRhythmForGenre ("Mixed", c.genreName, previous, random);
            EXPECT_TRUE (c.styles.contains (pick)) << pick;
            EXPECT_NE (pick, previous);
            seen.insert (pick);
            previous = pick;
        }
        EXPECT_EQ (seen.size(), 4u);
    }
}

TEST_F (CreateFromScratchChordGenerator, renderChordProgressionClip_mixedGivesEachBarAGenreStyleUnlikeTheLast)
{
    // These are the Techno styles. Recognising a bar by its onsets works only while the four
    // patterns have different onset sets; if two matched, the later name would win.
    const char* styles[] = { "Trance Gate", "Offbeat Stabs", "Block Chords", "House Stab" };
    juce::Random random (2718);
    // Humanize stays off so that the onsets equal the table exactly and can be compared as sets.
    const auto notes = render ({ 0, 5, 3, 4, 0, 5, 3, 4, 0, 5, 3, 4 }, "Mixed", false, random, 0, 1, "triads", "Techno");

    juce::String previous;
    for (int bar = 0; bar < 12; ++bar)
    {
        const auto onsets = onsetsInBar (notes, bar);
        juce::String style;
        for (const auto* name : styles)
            if (patternOnsets (name) == onsets)
                style = name;
        // A bar that matches no pattern leaves the name empty and fails here, which also catches a
        // style from another genre's list if its onsets differ.
        EXPECT_TRUE (style.isNotEmpty()) << "bar " << bar;
        EXPECT_NE (style, previous) << "bar " << bar;
        previous = style;
    }
}

TEST_F (CreateFromScratchChordGenerator, renderChordProgressionClip_humanizeMovesOnsetsTogetherAndKeepsNotesInTheClip)
{
    // One generator serves all 120 renders, so the runs differ from each other, and a failing run
    // depends on the draws of those before it.
    juce::Random random (161803);
    for (const auto* rhythm : { "Block Chords", "Sustained 2 bar", "Trance Gate" })
    {
        for (int run = 0; run < 40; ++run)
        {
            SCOPED_TRACE (juce::String (rhythm) + " run " + juce::String (run));
            const Degrees degrees { 0, 5, 3, 4 };
            const auto notes = render (degrees, rhythm, true, random);
            ASSERT_FALSE (notes.empty());

            std::map<int, int> sizes;
            for (const auto& note : notes)
            {
                ++sizes[note.startTick];
                const auto bar = note.startTick / 1920;
                const auto inBar = note.startTick - bar * 1920;
                // Every onset of these patterns and their variants lies on a multiple of 120.
                const auto nearest = (inBar + 60) / 120 * 120;
                // Rounding to the nearest 120 recovers the unmoved onset: 130 gives (130 + 60) /
                // 120 = 1, so 120, and a shift of 10. Shifts of up to 15 ticks are far below the
                // 60 at which rounding would pick the wrong one.
                EXPECT_LE (std::abs (inBar - nearest), 15);
                if (nearest == 0)
                {
                    EXPECT_EQ (inBar, 0);   // the bar start never moves
                }
                // The range is 90 plus or minus 12.
                EXPECT_GE (note.velocity, 78);
                EXPECT_LE (note.velocity, 102);
                // Humanized notes are cut at the clip end. A two-bar chord in bar 3 starts at 5760
                // and would otherwise reach 9600, past the limit of 7680.
                EXPECT_LE (note.endTick, 4 * 1920);
                EXPECT_GT (note.endTick, note.startTick);
            }
            // Triads give three notes per hit, so a note that drifted alone would leave a count
            // not divisible by three. Testing for a multiple also allows two hits on the same
            // tick.
            for (const auto& [start, size] : sizes)
                EXPECT_EQ (size % 3, 0) << "the three notes of a hit move together, start " << start;
        }
    }
}

TEST_F (CreateFromScratchChordGenerator, renderChordProgressionClip_humanizeDrawsVariantThenOffsetsAndVelocities)
{
    // "Sustained 1 bar" has one onset at the bar start: per bar one variant draw and three
    // velocity draws, no offset draws.
    juce::Random random (4711);
    const auto notes = render ({ 0, 3, 4 }, "Sustained 1 bar", true, random);

    // Replays the expected draws by hand. The order is the contract: the variant first, then one
    // velocity per note, bar by bar.
    juce::Random reference (4711);
    std::vector<int> expectedLengths, expectedVelocities;
    for (int bar = 0; bar < 3; ++bar)
    {
        const auto variant = reference.nextInt (4);
        // The factor is a float widened to double and then truncated, so 1.3 gives 2495 ticks, not
        // 2496. Computing it in another precision could change the result by one.
        const auto length = (int) ((double) std::array<float, 4> { 1.0f, 0.6f, 1.3f, 0.8f }[(size_t) variant] * 1920.0);
        for (int k = 0; k < 3; ++k)
        {
            // Length is capped at what remains of the clip. In the last bar 5760 - 3840 leaves
            // 1920, so a 2495-tick chord is shortened, while in the first two bars it fits.
            expectedLengths.push_back (std::min (length, 3 * 1920 - bar * 1920));
            expectedVelocities.push_back (juce::jlimit (40, 127, 90 + reference.nextInt (25) - 12));
        }
    }
    EXPECT_EQ (random.nextInt(), reference.nextInt());

    ASSERT_EQ (notes.size(), 9u);
    for (size_t i = 0; i < notes.size(); ++i)
    {
        // Notes are expected three per bar in the order their velocities were drawn, so indices 0
        // to 2 belong to bar 0 and 3 to 5 to bar 1.
        EXPECT_EQ (notes[i].startTick, (int) (i / 3) * 1920);
        EXPECT_EQ (notes[i].endTick - notes[i].startTick, expectedLengths[i]);
        EXPECT_EQ (notes[i].velocity, expectedVelocities[i]);
    }
}

TEST_F (CreateFromScratchChordGenerator, generateChordProgressionClip_rendersTheBuilderProgression)
{
    // Both generators start alike, so the builder called directly on the second must reproduce the
    // progression inside the clip.
    juce::Random random (1001997), reference (1001997);
    juce::MidiBuffer clip;
    generateChordProgressionClip (clip, 0, 0, 0, 0, 6, "Sustained 1 bar", "triads", scn::tempo, scn::sampleRate, random, "House", false);

    // Seed 1001997 gives house degrees 5 0 6 0 5 6: vi I vii° I vi vii° in C.
    const auto degrees = buildChordMarkovProgression (0, 0, 6, reference);
    // Pins the progression first, so a change in the builder shows up here rather than as puzzling
    // pitches below.
    ASSERT_EQ (degrees, (Degrees { 5, 0, 6, 0, 5, 6 }));
    const auto chords = chordsByStart (scn::readNotes (clip));
    ASSERT_EQ (chords.size(), 6u);
    EXPECT_EQ (chords.at (0), (std::vector<int> { 57, 60, 64 }));
    EXPECT_EQ (chords.at (1920), (std::vector<int> { 48, 52, 55 }));
    EXPECT_EQ (chords.at (3840), (std::vector<int> { 59, 62, 65 }));
    // With humanize off and a sustained rhythm, building the progression accounts for all the
    // draws; rendering adds none.
    EXPECT_EQ (random.nextInt(), reference.nextInt());

    // Refusals: no chords, no tempo, no sample rate.
    clip.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 0);
    // The clip already holds events when the refusals start, so an empty result does not come from
    // passing in an empty buffer.
    EXPECT_TRUE (generateChordProgressionClip (clip, 0, 0, 0, 0, 0, "Sustained 1 bar", "triads", scn::tempo, scn::sampleRate, random,
                                               "House", false)
                     .isEmpty());
    EXPECT_TRUE (generateChordProgressionClip (clip, 0, 0, 0, 0, 4, "Mixed", "triads", 0.0, scn::sampleRate, random, "House", true)
                     .isEmpty());
    EXPECT_TRUE (generateChordProgressionClip (clip, 0, 0, 0, 0, 4, "Mixed", "triads", scn::tempo, -1.0, random, "House", true)
                     .isEmpty());
}

TEST_F (CreateFromScratchChordGenerator, generateChordProgressionClip_oneRandomStateGivesOneClip)
{
    for (bool humanize : { false, true })
    {
        // Separate generators with equal seeds are needed, since a shared one would have moved on
        // before the second clip.
        juce::Random a (99), b (99);
        juce::MidiBuffer x, y;
        generateChordProgressionClip (x, 7, 1, 4, 4, 8, "Mixed", "9ths", scn::tempo, scn::sampleRate, a, "RnB", humanize);
        generateChordProgressionClip (y, 7, 1, 4, 4, 8, "Mixed", "9ths", scn::tempo, scn::sampleRate, b, "RnB", humanize);
        // Without this check two empty clips would count as equal and the comparison would prove
        // nothing.
        EXPECT_FALSE (x.isEmpty());
        EXPECT_EQ (scn::events (x), scn::events (y));
    }
}

TEST_F (CreateFromScratchChordGenerator, generateChordProgressionVariations_givesDistinctProgressions)
{
    juce::Random random (8080);
    const auto clips = generateChordProgressionVariations (0, 0, 2, 0, 4, "Sustained 1 bar", "7ths", scn::tempo, scn::sampleRate, 5,
                                                           random, "HipHop", false);
    ASSERT_EQ (clips.size(), 5u);
    // Collecting whole progressions in a set drops duplicates, so five entries mean that no two
    // clips share the same chords at the same starts.
    std::set<std::map<int, std::vector<int>>> progressions;
    for (const auto& clip : clips)
    {
        const auto chords = chordsByStart (scn::readNotes (clip));
        EXPECT_EQ (chords.size(), 4u);
        progressions.insert (chords);
    }
    EXPECT_EQ (progressions.size(), 5u);

    // One-chord progressions come in at most seven ways: eight are never all found.
    juce::Random few (1);
    // The search has to give up and return fewer clips rather than repeat one or loop forever. How
    // many it finds depends on the draws, hence only the bounds.
    const auto single = generateChordProgressionVariations (0, 0, 0, 0, 1, "Sustained 1 bar", "triads", scn::tempo, scn::sampleRate,
                                                            8, few, "House", false);
    EXPECT_LT (single.size(), 8u);
    EXPECT_GE (single.size(), 1u);

    // A count below 1 makes four-chord progressions; no tempo makes nothing.
    juce::Random zero (3);
    // Zero chords means four here, whereas generateChordProgressionClip refuses the same count.
    const auto fourChords = generateChordProgressionVariations (0, 0, 0, 0, 0, "Sustained 1 bar", "triads", scn::tempo,
                                                                scn::sampleRate, 2, zero, "House", false);
    ASSERT_EQ (fourChords.size(), 2u);
    EXPECT_EQ (chordsByStart (scn::readNotes (fourChords[0])).size(), 4u);
    EXPECT_TRUE (generateChordProgressionVariations (0, 0, 0, 0, 4, "Mixed", "triads", 0.0, scn::sampleRate, 3, zero, "House", true)
                     .empty());

    // The first generator has already advanced, so repeating the result takes a new one with the
    // same seed.
    juce::Random again (8080);
    const auto repeat = generateChordProgressionVariations (0, 0, 2, 0, 4, "Sustained 1 bar", "7ths", scn::tempo, scn::sampleRate, 5,
                                                            again, "HipHop", false);
    // Equal sizes must be settled before the loop indexes both lists.
    ASSERT_EQ (repeat.size(), clips.size());
    for (size_t i = 0; i < clips.size(); ++i)
        EXPECT_EQ (scn::events (repeat[i]), scn::events (clips[i]));
}

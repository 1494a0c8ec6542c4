/*
 * Tests the acid bass generator at two levels. The first tests call its static steps (onsets,
 * pitch pool, slides, accents, tiling) with hand-made data and compare their results; the fixture
 * tests write a MIDI file, run the whole algorithm on it and check the notes, bytes or log it
 * produced. Unless a test sets another resolution, a quarter has 480 ticks, so a sixteenth is 120
 * ticks, a bar 1920 and the two-bar phrase 3840. Fixed seeds make the random parts repeatable, and
 * what still depends on the draw is checked by range or by set.
 */
#include "algorithms/AcidBassAlgorithm.h"
#include "algorithms/AlgorithmManager.h"
#include "algorithms/AlgorithmVariation.h"
#include "algorithms/TickResolution.h"
#include "tests/algorithms/AlgorithmFileTest.h"
#include "tests/algorithms/MidiTestFiles.h"
#include "tests/algorithms/TimeLimit.h"
#include "theory/PatternLibraries.h"
#include "theory/SeededRandom.h"

#include <algorithm>
#include <functional>
#include <set>

namespace mtf = midi_test_files;

namespace
{
    using namespace std::chrono_literals;

    // One major triad per root, each held for a whole 4/4 bar, so the number of roots is the
    // length of the input in bars. Roots 48 and 53 give 48 52 55 at tick 0 and 53 57 60 at tick
    // 1920.
    std::vector<mtf::Note> triads (std::initializer_list<int> roots, int ppq = 480)
    {
        std::vector<mtf::Note> notes;
        int bar = 0;
        for (auto root : roots)
        {
            const auto start = bar++ * 4 * ppq;
            for (auto interval : { 0, 4, 7 })
                notes.push_back ({ root + interval, start, 4 * ppq });
        }
        return notes;
    }

    /** A quarter-note melody over the given number of bars. */
    std::vector<mtf::Note> melody (int bars)
    {
        const int line[] = { 60, 62, 64, 67 };
        std::vector<mtf::Note> notes;
        for (int q = 0; q < bars * 4; ++q)
            notes.push_back ({ line[q % 4], q * 480, 400 });
        return notes;
    }

    juce::var params (const juce::String& json)
    {
        return juce::JSON::parse (json);
    }

    /** One chord over the first two bars at 120 BPM, so the phrase's chords are fixed. */
    juce::String oneChordOverThePhrase (int root = 0)
    {
        // Only a fragment: the caller adds the braces and any other parameters around it. Four
        // seconds at 120 BPM are eight quarters, which is 3840 ticks, exactly the phrase.
        return R"("precomputedChords": [ { "root": )" + juce::String (root) + R"(, "type": "Major", "startTime": 0, "endTime": 4 } ])";
    }

    // Selects by start alone, so a note that begins before endTick and rings past it is kept
    // whole.
    std::vector<MidiNote> notesBefore (const std::vector<MidiNote>& notes, int endTick)
    {
        std::vector<MidiNote> kept;
        std::copy_if (notes.begin(), notes.end(), std::back_inserter (kept), [endTick] (const MidiNote& n) { return n.startTick < endTick; });
        return kept;
    }

    // The 32 sixteenths of the two-bar phrase: 0, 120, and so on up to 3720.
    std::vector<int> fullPhraseGrid()
    {
        std::vector<int> ticks;
        for (int t = 0; t < 3840; t += 120)
            ticks.push_back (t);
        return ticks;
    }

    std::vector<int> startsOf (const std::vector<MidiNote>& notes)
    {
        std::vector<int> starts;
        for (const auto& note : notes)
            starts.push_back (note.startTick);
        return starts;
    }
}

//==============================================================================
TEST (AcidBassAlgorithm, buildRhythmOnsets_fillsChordSixteenthsByDensityThenTopsUpToTwoPerBar)
{
    // Shared by the cases below; only noteDensity changes, and the other settings keep their
    // defaults.
    AcidBassSettings settings;

    struct Case
    {
        std::vector<ChordSpan> chords;
        double density;
        size_t count;
        std::vector<int> mustHave;
        const char* what;
    };
    // Where the chords fill no more than a few slots, the top-up decides the count: two onsets per
    // bar over two bars make 4. At density 1 a chord covering the phrase fills all 32 sixteenths,
    // and a density of 50 or a chord end of 9999 must not push the count beyond that.
    const Case cases[] = {
        { { { 0, "Major", 0, 3840 } }, 1.0, 32, fullPhraseGrid(), "every sixteenth of the chord" },
        { { { 0, "Major", 0, 1920 }, { 5, "Major", 1920, 9999 } }, 50.0, 32, fullPhraseGrid(), "density above 1, chord running past the phrase" },
        { { { 0, "Major", 0, 7680 } }, 0.0, 4, { 0 }, "density 0: the chord's start and three random sixteenths" },
        { { { 5, "Major", 3840, 7680 } }, 1.0, 4, {}, "a chord after the phrase adds nothing" },
        { { { 0, "Major", 0, 1920 }, { 7, "Major", 0, 3840 } }, 0.0, 4, { 0 }, "overlapping starts are both kept" },
        { {}, 1.0, 4, {}, "no chords" },
    };

    for (const auto& c : cases)
    {
        // Ten seeds, because the top-up picks its sixteenths at random and the count, the order
        // and the grid must hold whichever it picks.
        for (juce::uint64 seed = 1; seed <= 10; ++seed)
        {
            SCOPED_TRACE (juce::String (c.what) + " seed " + juce::String ((int) seed));
            settings.noteDensity = c.density;
            SeededRandom random (seed);
            const auto onsets = AcidBassAlgorithm::buildRhythmOnsets (c.chords, settings, 480, random);
            EXPECT_EQ (onsets.size(), c.count);
            EXPECT_TRUE (std::is_sorted (onsets.begin(), onsets.end()));
            for (auto tick : onsets)
            {
                EXPECT_EQ (tick % 120, 0);
                EXPECT_GE (tick, 0);
                EXPECT_LT (tick, 3840);
            }
            // Checks presence only; the duplicate start of the overlapping chords is counted after
            // the loop.
            for (auto tick : c.mustHave)
                EXPECT_NE (std::find (onsets.begin(), onsets.end(), tick), onsets.end()) << tick;
        }
    }

    // Both chords start at tick 0 and each adds its own onset there, without merging. The count of
    // 4 in the table therefore includes the duplicate, leaving two onsets for the top-up.
    SeededRandom random (3);
    settings.noteDensity = 0.0;
    const auto overlapping = AcidBassAlgorithm::buildRhythmOnsets ({ { 0, "Major", 0, 1920 }, { 7, "Major", 0, 3840 } }, settings, 480, random);
    EXPECT_EQ (std::count (overlapping.begin(), overlapping.end(), 0), 2);
}

TEST (AcidBassAlgorithm, buildRhythmOnsets_endsOnTheCoarsestTickGridItAccepts)
{
    // At 4 ticks per quarter the sixteenth is one tick: 32 slots for four onsets.
    AcidBassSettings settings;
    settings.noteDensity = 0.0;
    // From 4 to 7 ticks per quarter a whole-number sixteenth is a single tick, the smallest step
    // the search for onsets can work with.
    for (int ppq : { 4, 5, 6, 7 })
    {
        SCOPED_TRACE ("ppq " + std::to_string (ppq));
        SeededRandom random (1);
        // The limit is here because a top-up that never reaches its count would otherwise hang the
        // whole test run.
        const auto onsets = runWithinTimeLimit (10s, [&] {
            return AcidBassAlgorithm::buildRhythmOnsets ({ { 0, "Major", 0, 8 * ppq } }, settings, ppq, random);
        });
        EXPECT_EQ (onsets.size(), 4u);
        // A set drops duplicates, so a size of 4 proves that the four onsets lie on four different
        // ticks.
        EXPECT_EQ (std::set<int> (onsets.begin(), onsets.end()).size(), 4u);
        for (auto tick : onsets)
            EXPECT_LT (tick, 8 * ppq);
    }
}

TEST (AcidBassAlgorithm, buildPitchPool_takesTheLowestRootAndFifthClassesIntoTheBaseOctave)
{
    AcidBassSettings settings;
    struct Case
    {
        std::vector<int> roots;
        std::vector<int> expected;
    };
    // Each root brings its own pitch class and the one 7 semitones above; the classes are sorted,
    // cut to four and moved up to 24. The roots 7 and 7 give classes 7 and 2 once each, so 26 and
    // 31, with the fifth below the root.
    const Case cases[] = {
        { { 0, 7, 5, 9 }, { 24, 26, 28, 29 } },   // classes 0 2 4 5 7 9, first four
        { { 5 }, { 24, 29 } },                    // F and its fifth C
        { { 7, 7 }, { 26, 31 } },
        { {}, {} },
    };

    for (const auto& c : cases)
    {
        std::vector<ChordSpan> chords;
        for (auto root : c.roots)
            chords.push_back ({ root, "Major", 0, 1920 });
        EXPECT_EQ (AcidBassAlgorithm::buildPitchPool (chords, settings), c.expected);
    }
}

TEST (AcidBassAlgorithm, applySlides_tiesPitchChangesByChanceAndShortensEverythingElse)
{
    // The gaps to the next start are 120, 240, 0 and 120 ticks. The second and third notes share
    // pitch 31, so only the step between them is no pitch change. The third and fourth start
    // together, which is the gap of 0.
    const std::vector<MidiNote> phrase { { 24, 0, 150, 90, 0 }, { 31, 120, 130, 90, 0 }, { 31, 360, 200, 90, 0 }, { 24, 360, 180, 90, 0 }, { 29, 480, 200, 90, 0 } };

    struct Case
    {
        int slideAmount;
        std::vector<int> durations;
        const char* what;
    };
    // A tied note lasts its gap plus 1 tick: 120 gives 121 and 0 gives 1. An untied one gets 90 %
    // of its gap, 108 for 120, unless it is already shorter: 90 % of 240 is 216, so the second
    // note keeps its 130. The last note has no gap and gets 90 % of its own length, 180 of 200.
    const Case cases[] = {
        { 100, { 121, 130, 1, 121, 180 }, "every pitch change tied, including the one at gap 0" },
        { 500, { 121, 130, 1, 121, 180 }, "above 100 the same" },
        { 0, { 108, 130, 0, 108, 180 }, "no ties: 90 % of the gap, never longer than the note" },
        { -20, { 108, 130, 0, 108, 180 }, "negative: none either" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh copy for each case, since applySlides changes the notes in place.
        auto notes = phrase;
        SeededRandom random (9);
        AcidBassAlgorithm::applySlides (notes, c.slideAmount, random);
        std::vector<int> durations;
        for (const auto& note : notes)
            durations.push_back (note.durationTicks);
        EXPECT_EQ (durations, c.durations);
    }
}

TEST (AcidBassAlgorithm, applyAccents_accentsTheNamedStepsOfEveryBar)
{
    struct Case
    {
        const char* pattern;
        std::set<int> steps;
    };
    // Steps count sixteenths within a bar, from 0 to 15. An unknown name accents nothing, and
    // neither does a known one in another case, as "classic 303" shows.
    const Case cases[] = {
        { "Classic 303", { 0, 4, 8, 10, 14 } },
        { "Four-on-Floor", { 0, 4, 8, 12 } },
        { "Offbeat", { 2, 6, 10, 14 } },
        { "None", {} },
        { "Funky", {} },
        { "classic 303", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pattern);
        std::vector<MidiNote> notes;
        // Two full bars of sixteenths, so the pattern has to start again at tick 1920. The first
        // note is louder to reach the upper limit: 110 + 25 would be 135 and must stop at 127,
        // while 90 + 25 gives 115.
        for (int t = 0; t < 3840; t += 120)
            notes.push_back ({ 24, t, 100, t == 0 ? 110 : 90, 0 });
        AcidBassAlgorithm::applyAccents (notes, c.pattern, 480);

        for (const auto& note : notes)
        {
            // The remainder by 16 folds the second bar onto the first: tick 2400 is sixteenth 20
            // and so step 4.
            const auto accented = c.steps.count ((note.startTick / 120) % 16) > 0;
            const auto base = note.startTick == 0 ? 110 : 90;
            EXPECT_EQ (note.velocity, accented ? std::min (127, base + 25) : base) << note.startTick;
        }
    }
}

TEST (AcidBassAlgorithm, tilePhrase_repeatsThePhraseUpToTheEndAndVariesOnlyTheRepeatsVelocity)
{
    const std::vector<MidiNote> phrase { { 24, 0, 100, 90, 0 }, { 31, 3000, 1000, 120, 0 } };

    SeededRandom random (4);
    // The second copy starts at 3840 and puts the later note at 3000 + 3840 = 6840, just before
    // the end at 7000. A third copy would start at 7680 and is left out.
    const auto notes = AcidBassAlgorithm::tilePhrase (phrase, 3840, 7000, random);

    ASSERT_EQ (notes.size(), 4u);
    EXPECT_EQ (startsOf (notes), (std::vector<int> { 0, 3000, 3840, 6840 }));
    EXPECT_EQ (notes[0].velocity, 90);
    EXPECT_EQ (notes[1].velocity, 120);
    EXPECT_EQ (notes[1].durationTicks, 1000);
    // A repeat may move at most 9 from the original velocity: 90 gives 81 to 99, and 120 gives 111
    // to 129, which the MIDI limit cuts to 127. The first copy above stays exactly as it was.
    EXPECT_TRUE (notes[2].velocity >= 81 && notes[2].velocity <= 99) << notes[2].velocity;
    EXPECT_TRUE (notes[3].velocity >= 111 && notes[3].velocity <= 127) << notes[3].velocity;
    // Only 7000 - 6840 = 160 ticks are left of the original 1000.
    EXPECT_EQ (notes[3].durationTicks, 160);   // cut at the end
    EXPECT_EQ (notes[3].pitch, 31);

    // One draw per kept repeat.
    SeededRandom reference (4);
    // After two draws from the same seed both generators must give the same next value. That fixes
    // the number of draws at two, so neither the first copy nor a note past the end uses one up; a
    // change here would alter the output of every existing seed.
    reference.nextDouble();
    reference.nextDouble();
    EXPECT_EQ (random.nextRaw(), reference.nextRaw());

    SeededRandom low (4);
    // Ten copies of a note at velocity 60, which is also the lower limit for repeats: a variation
    // downwards must leave it at 60.
    const auto quiet = AcidBassAlgorithm::tilePhrase ({ { 24, 0, 100, 60, 0 } }, 100, 1000, low);
    for (const auto& note : quiet)
        EXPECT_GE (note.velocity, 60);
}

//==============================================================================
class AcidBassAlgorithmTest : public AlgorithmFileTest
{
protected:
    // Runs the algorithm under a time limit, with a seed of 1 unless the test gives another. A
    // seed of 0 counts as no seed, and the algorithm then takes one from the clock.
    std::vector<AlgorithmResult> run (const juce::File& source, int variationCount, const juce::var& parameters = {},
                                      juce::int64 seed = 1)
    {
        return runWithinTimeLimit (20s, [&] { return processWith<AcidBassAlgorithm> (source, variationCount, parameters, seed); });
    }

    /** The notes of the first track of a successful result's file. */
    std::vector<MidiNote> outputNotes (const AlgorithmResult& result, int track = 0)
    {
        // EXPECT is used because gtest's ASSERT macros cannot stand in a function that returns a
        // value; after a failure the read below still runs.
        EXPECT_TRUE (result.success) << result.errorMessage;
        return mtf::readNotes (juce::File (result.outputPath), track);
    }

    // The default name matters to the tests that look for it in the output file names and in the
    // log.
    juce::File input (const juce::String& name = "prog.mid") const { return AlgorithmFileTest::input (name); }
};

TEST_F (AcidBassAlgorithmTest, process_withASeedNamesVariationsAcid1To4AndTheFirstUsesTheSeedItself)
{
    mtf::writeNotes (input(), triads ({ 48, 53, 55, 48 }));

    // Seed 777 is used throughout this test so that the files of separate runs can be compared
    // byte for byte.
    const auto four = run (input(), 4, {}, 777);
    ASSERT_EQ (four.size(), 4u);
    for (size_t i = 0; i < four.size(); ++i)
    {
        ASSERT_TRUE (four[i].success) << four[i].errorMessage;
        EXPECT_EQ (four[i].name, "Acid" + juce::String ((int) i + 1));
        // The number appears in the variation's name but not in this prefix, which is the same for
        // all four files.
        EXPECT_TRUE (juce::File (four[i].outputPath).getFileName().startsWith ("prog_AcidBass_Acid_"));
    }

    // A single variation is named without a number, yet has the same bytes as the first of four:
    // asking for more variations must not change the first.
    const auto one = run (input(), 1, {}, 777);
    ASSERT_EQ (one.size(), 1u);
    EXPECT_EQ (one[0].name, "Acid");
    EXPECT_EQ (bytesOf (one[0]), bytesOf (four[0]));

    // With the random source no motif list is shared, so variation 2 is the seed XOR the step alone.
    const auto randomFour = run (input(), 2, params (R"({ "melodySource": "Random" })"), 777);
    // Running that derived seed on its own must reproduce variation 2. The cast to unsigned is
    // needed because the constant does not fit a signed 64-bit value.
    const auto second = run (input(), 1, params (R"({ "melodySource": "Random" })"),
                             (juce::int64) ((juce::uint64) 777 ^ 0x9E3779B97F4A7C15ull));
    EXPECT_EQ (bytesOf (randomFour[1]), bytesOf (second[0]));

    // Asking for no variations gives an empty list, not a failed result.
    EXPECT_TRUE (run (input(), 0).empty());
}

TEST_F (AcidBassAlgorithmTest, process_oneSeedGivesIdenticalFilesForBothMelodySources)
{
    mtf::writeNotes (input(), triads ({ 48, 53, 55, 48 }));

    for (const auto* source : { "Patterns", "Random" })
    {
        SCOPED_TRACE (source);
        const auto parameters = params (juce::String (R"({ "melodySource": ")") + source + R"(" })");
        const auto first = run (input(), 4, parameters, 2024);
        const auto second = run (input(), 4, parameters, 2024);
        ASSERT_EQ (first.size(), 4u);
        for (size_t i = 0; i < 4; ++i)
        {
            ASSERT_TRUE (first[i].success && second[i].success);
            // The second run must write new files; with equal paths the next check would compare
            // each file with itself.
            EXPECT_NE (first[i].outputPath, second[i].outputPath);
            EXPECT_EQ (bytesOf (first[i]), bytesOf (second[i])) << "variation " << i + 1;
        }
        // Guards against variations that ignore their own seed, which the comparison of the two
        // runs could not notice.
        EXPECT_NE (bytesOf (first[0]), bytesOf (first[1]));
        EXPECT_NE (bytesOf (first[2]), bytesOf (first[3]));
    }
}

TEST_F (AcidBassAlgorithmTest, process_withoutSeedEachVariationSeedsFromTheClockAndItsIndex)
{
    mtf::writeNotes (input(), triads ({ 48, 53 }));
    // With the clock held still, two runs without a seed must agree. The variations within one run
    // share that clock value too, so only their index can make them differ.
    fixSeedClock (1700000000123);

    const auto first = run (input(), 3, {}, 0);
    const auto second = run (input(), 3, {}, 0);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ (bytesOf (first[i]), bytesOf (second[i]));
    EXPECT_NE (bytesOf (first[0]), bytesOf (first[1]));
}

TEST_F (AcidBassAlgorithmTest, process_aDensityOf50SoundsEverySixteenthOfTheChordsInThePhrase)
{
    mtf::writeNotes (input(), triads ({ 48, 48 }));

    // The input is two bars long, the same as the phrase, so no repeats follow and the starts can
    // be compared with the whole grid. A density of 50 acts like 1.
    const auto results = run (input(), 1, params (R"({ "melodySource": "Random", "noteDensity": 50, "slideAmount": 0, )" + oneChordOverThePhrase() + " }"));
    const auto notes = outputNotes (results[0]);
    EXPECT_EQ (startsOf (notes), fullPhraseGrid());
    for (const auto& note : notes)
        EXPECT_TRUE (note.pitch == 24 || note.pitch == 31) << note.pitch;   // C's root and fifth
    // Without slides each note gets 90 % of the 120 ticks to the next one, which is 108. The last
    // note has no next one and is left out.
    for (size_t i = 0; i + 1 < notes.size(); ++i)
        EXPECT_EQ (notes[i].durationTicks, 108);
}

TEST_F (AcidBassAlgorithmTest, process_densityZeroOverOneChordGivesItsStartAndThreeMoreSixteenths)
{
    mtf::writeNotes (input(), triads ({ 48, 48, 48, 48 }));

    for (juce::int64 seed = 1; seed <= 5; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        // The chord lasts 8 seconds, or 7680 ticks at 120 BPM, and so runs past the phrase. It has
        // no "type", which must not keep it from being used.
        const auto results = run (input(), 1, params (R"({ "noteDensity": 0, "precomputedChords": [ { "root": 0, "startTime": 0, "endTime": 8 } ] })"), seed);
        const auto notes = outputNotes (results[0]);
        const auto phrase = notesBefore (notes, 3840);
        ASSERT_EQ (phrase.size(), 4u);
        EXPECT_EQ (phrase[0].startTick, 0);
        for (const auto& note : phrase)
            EXPECT_EQ (note.startTick % 120, 0);
        EXPECT_EQ (notes.size(), 8u);   // four bars: the phrase twice
    }
}

TEST_F (AcidBassAlgorithmTest, process_chordsAfterThePhraseLeaveItsPitchesToThePoolOrTheFirstRoot)
{
    mtf::writeNotes (input(), triads ({ 53, 53, 53, 53 }));
    // Four seconds is tick 3840, the first tick after the phrase, so this chord overlaps none of
    // it although it lies within the four-bar input.
    const juce::String lateChord = R"("precomputedChords": [ { "root": 5, "type": "Major", "startTime": 4, "endTime": 8 } ])";

    for (juce::int64 seed = 1; seed <= 5; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        // Random: no chord sounds at any onset, so every pitch comes from the pool {C, F}.
        for (const auto& note : outputNotes (run (input(), 1, params (R"({ "melodySource": "Random", )" + lateChord + " }"), seed)[0]))
            EXPECT_TRUE (note.pitch == 24 || note.pitch == 29) << note.pitch;

        // Patterns: the walk starts on F and stays on F minor pentatonic.
        const auto walked = outputNotes (run (input(), 1, params ("{ " + lateChord + " }"), seed)[0]);
        // ASSERT, because the next line reads the first note.
        ASSERT_FALSE (walked.empty());
        EXPECT_EQ (walked[0].pitch, 29);
        for (const auto& note : walked)
            EXPECT_EQ (std::set<int> ({ 5, 8, 10, 0, 3 }).count (note.pitch % 12), 1u) << note.pitch;
    }
}

TEST_F (AcidBassAlgorithmTest, process_fiveBarsGiveThreeCopiesOfThePhraseTheLastCutAtBarFive)
{
    // Five bars are 9600 ticks. Copies of the phrase start at 0, 3840 and 7680, and the third has
    // room for one bar only.
    mtf::writeNotes (input(), melody (5));

    for (const auto* source : { "Patterns", "Random" })
    {
        SCOPED_TRACE (source);
        const auto results = run (input(), 1, params (juce::String (R"({ "melodySource": ")") + source + R"(", "noteDensity": 0.7 })"));
        const auto notes = outputNotes (results[0]);
        // The last melody note ends at 19 * 480 + 400 = 9520, but the output track has to run to
        // the bar line.
        EXPECT_EQ (mtf::readFile (juce::File (results[0].outputPath)).getTrack (0)->getEndTime(), 9600.0);

        const auto phrase = notesBefore (notes, 3840);
        // With an empty phrase the comparisons below would pass without checking a note.
        ASSERT_FALSE (phrase.empty());
        std::vector<MidiNote> second, third;
        for (const auto& note : notes)
        {
            EXPECT_LE (note.startTick + note.durationTicks, 9600);
            if (note.startTick >= 3840 && note.startTick < 7680)
                second.push_back (note);
            else if (note.startTick >= 7680)
                third.push_back (note);
        }

        ASSERT_EQ (second.size(), phrase.size());
        for (size_t i = 0; i < phrase.size(); ++i)
        {
            EXPECT_EQ (second[i].startTick, phrase[i].startTick + 3840);
            EXPECT_EQ (second[i].pitch, phrase[i].pitch);
            EXPECT_EQ (second[i].durationTicks, phrase[i].durationTicks);
            // Pitch, start and length are repeated exactly; velocity alone may vary, by at most 10
            // and not below 60.
            EXPECT_GE (second[i].velocity, 60);
            EXPECT_LE (std::abs (second[i].velocity - phrase[i].velocity), 10);
        }

        const auto firstBar = notesBefore (phrase, 1920);
        // Only what starts in the first bar of the phrase fits again. Lengths are not compared
        // here, since a note reaching past tick 9600 is cut.
        ASSERT_EQ (third.size(), firstBar.size());
        for (size_t i = 0; i < firstBar.size(); ++i)
        {
            EXPECT_EQ (third[i].startTick, firstBar[i].startTick + 7680);
            EXPECT_EQ (third[i].pitch, firstBar[i].pitch);
        }
    }
}

TEST_F (AcidBassAlgorithmTest, process_accentsAreAppliedPerBarOfThePhraseAndCarriedByEveryRepeat)
{
    mtf::writeNotes (input(), triads ({ 48, 48, 48, 48 }));

    struct Case
    {
        const char* accent;
        std::set<int> steps;
    };
    // The empty entry leaves the parameter out and expects the steps of "Classic 303", which makes
    // that the default. "Funky" is unknown and accents nothing instead of falling back to it.
    const Case cases[] = {
        { "", { 0, 4, 8, 10, 14 } },
        { R"("accentPattern": "Four-on-Floor", )", { 0, 4, 8, 12 } },
        { R"("accentPattern": "Offbeat", )", { 2, 6, 10, 14 } },
        { R"("accentPattern": "None", )", {} },
        { R"("accentPattern": "Funky", )", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.accent);
        const auto results = run (input(), 1, params (juce::String (R"({ "melodySource": "Random", "noteDensity": 1, )") + c.accent + R"("precomputedChords": [ { "root": 0, "startTime": 0, "endTime": 8 } ] })"));
        const auto notes = outputNotes (results[0]);
        // Density 1 under a chord of four bars sounds every sixteenth, 4 * 16 = 64 notes, so each
        // step of each bar is checked.
        ASSERT_EQ (notes.size(), 64u);
        for (const auto& note : notes)
        {
            const auto accented = c.steps.count ((note.startTick / 120) % 16) > 0;
            if (note.startTick < 3840)
            {
                // In the phrase a plain note has a velocity of 85 to 99, and an accent adds 25 to
                // make 110 to 124. The two ranges do not meet, so a wrong step always shows.
                EXPECT_TRUE (accented ? (note.velocity >= 110 && note.velocity <= 124) : (note.velocity >= 85 && note.velocity <= 99))
                    << note.startTick << " " << note.velocity;
            }
            else
            {
                // A repeat may differ by up to 10, which widens the bounds to 110 - 10 = 100 for
                // accented notes and 99 + 10 = 109 for plain ones.
                EXPECT_TRUE (accented ? note.velocity >= 100 : note.velocity <= 109) << note.startTick << " " << note.velocity;
            }
        }
    }
}

TEST_F (AcidBassAlgorithmTest, process_slideAmountTiesPitchChangesIntoTheNextNote)
{
    mtf::writeNotes (input(), triads ({ 48, 48 }));
    const auto chord = oneChordOverThePhrase();

    const auto tied = outputNotes (run (input(), 1, params (R"({ "melodySource": "Random", "noteDensity": 1, "slideAmount": 100, )" + chord + " }"))[0]);
    ASSERT_EQ (tied.size(), 32u);
    int ties = 0;
    for (size_t i = 0; i + 1 < tied.size(); ++i)
    {
        const auto changes = tied[i + 1].pitch != tied[i].pitch;
        // At amount 100 every pitch change is tied: 120 ticks to the next note plus 1 of overlap.
        // A repeated pitch is never tied and keeps 90 % of the gap.
        EXPECT_EQ (tied[i].durationTicks, changes ? 121 : 108) << i;
        ties += changes ? 1 : 0;
    }
    // Without a single pitch change the loop would have checked only untied notes.
    EXPECT_GT (ties, 0);

    // A negative amount acts like 0, so even the pitch changes stay at 108.
    const auto untied = outputNotes (run (input(), 1, params (R"({ "melodySource": "Random", "noteDensity": 1, "slideAmount": -5, )" + chord + " }"))[0]);
    for (size_t i = 0; i + 1 < untied.size(); ++i)
        EXPECT_EQ (untied[i].durationTicks, 108) << i;
}

TEST_F (AcidBassAlgorithmTest, process_writesItsSettingsAndChordSourcesToTheDebugLog)
{
    mtf::writeNotes (input(), triads ({ 48, 53 }));
    mtf::writeNotes (input ("line.mid"), melody (2));

    // The density is passed as text and must still be read as a number; 0.125 appears in the log
    // with two decimals, as 0.13. The next two runs matter only for what they log: one has a
    // melody as input, the other brings its own chords.
    const auto results = run (input(), 2, params (R"({ "accentPattern": "Offbeat", "slideAmount": 45, "noteDensity": "0.125" })"));
    run (input ("line.mid"), 1);
    run (input(), 1, params ("{ " + oneChordOverThePhrase() + " }"));

    const auto log = readLog();
    EXPECT_TRUE (log.contains ("[DEBUG] AcidBass: Processing prog.mid melody=Patterns accent=Offbeat slide=45% density=0.13 variations=2"));
    // Ends before the number of chords, so the test does not depend on how many the detection
    // finds.
    EXPECT_TRUE (log.contains ("[DEBUG] AcidBass: Input detected as chords, found "));
    EXPECT_TRUE (log.contains ("[DEBUG] AcidBass: Input detected as melody, inferred 2 chords"));
    EXPECT_TRUE (log.contains ("[DEBUG] AcidBass: Loaded 1 precomputed chord segments"));
    EXPECT_TRUE (log.contains ("[DEBUG] AcidBass: Using 1 precomputed chord segments"));
    for (const auto& result : results)
        EXPECT_TRUE (log.contains ("[DEBUG] AcidBass: Created " + juce::File (result.outputPath).getFileName()));
}

TEST_F (AcidBassAlgorithmTest, process_variationsTakeDifferentMotifsUntilTheLibraryIsUsedUp)
{
    mtf::writeNotes (input(), triads ({ 48, 53 }));
    const auto& library = getAcidPatternLibrary();

    // Two variations more than there are motifs, so the last two can only get one that was used
    // before.
    const auto results = run (input(), (int) library.size() + 2);
    ASSERT_EQ (results.size(), library.size() + 2);

    juce::StringArray names;
    auto log = readLog();
    // Collects the motif name from each such log line. The search text is cut away together with
    // everything before it, so each round starts after the previous match and the loop ends.
    while (log.contains ("AcidBass [Patterns]: '"))
    {
        log = log.fromFirstOccurrenceOf ("AcidBass [Patterns]: '", false, false);
        names.add (log.upToFirstOccurrenceOf ("'", false, false));
    }
    ASSERT_EQ (names.size(), (int) library.size() + 2);
    // Putting the first library.size() names in a set removes duplicates; an unchanged size means
    // that each motif was used once before any came back.
    const std::set<juce::String> firstRound (names.begin(), names.begin() + (int) library.size());
    EXPECT_EQ (firstRound.size(), library.size());
}

TEST_F (AcidBassAlgorithmTest, process_drumEmptyAndNoteLessTracksAreCopiedUnchanged)
{
    juce::MidiMessageSequence tempoOnly;
    tempoOnly.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0);
    // The fourth value is the MIDI channel, and channel 10 is the one for drums.
    const auto drums = mtf::makeSequence ({ { 36, 0, 240, 10 }, { 38, 480, 240, 10 } });
    mtf::writeTracks (input(), 480, { tempoOnly, drums, juce::MidiMessageSequence(), mtf::makeSequence (melody (2)) });
    // Read back from the file, so that both sides of the comparison have been through the MIDI
    // format.
    const auto source = mtf::readFile (input());

    const auto results = run (input(), 1);
    ASSERT_TRUE (results[0].success) << results[0].errorMessage;
    const auto output = mtf::readFile (juce::File (results[0].outputPath));
    ASSERT_EQ (output.getNumTracks(), 4);
    for (int t : { 0, 1, 2 })
    {
        SCOPED_TRACE ("track " + std::to_string (t));
        expectSameEvents (*output.getTrack (t), *source.getTrack (t));
    }
    // The melody on track 3 is the only one to be replaced, so the bass line must be there.
    EXPECT_FALSE (outputNotes (results[0], 3).empty());
}

TEST_F (AcidBassAlgorithmTest, process_degenerateInputsEndCleanlyAndInTime)
{
    struct Case
    {
        // `write` prepares the input file, or deletes it. `error` is the message expected from
        // each variation; a null pointer means that the run must succeed.
        const char* what;
        std::function<void (const juce::File&)> write;
        const char* error;
    };

    // The "no notes" case captures this by reference, so it has to live as long as the table is
    // used.
    juce::MidiMessageSequence tempoOnly;
    tempoOnly.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0);

    const Case cases[] = {
        { "missing file", [] (const juce::File& f) { f.deleteFile(); }, "Failed to open source file" },
        { "empty file", [] (const juce::File& f) { mtf::writeBytes (f, {}); }, "Failed to parse MIDI file" },
        { "not MIDI", [] (const juce::File& f) { mtf::writeBytes (f, juce::MemoryBlock ("not a MIDI file", 15)); }, "Failed to parse MIDI file" },
        // Below 4 ticks per quarter the sixteenth is 0 ticks and the onset top-up would never end.
        { "time format 0", [] (const juce::File& f) { mtf::writeBytes (f, mtf::bytesWithTimeFormat (0)); }, TickResolution::unsupportedMessage },
        { "SMPTE time format", [] (const juce::File& f) { mtf::writeBytes (f, mtf::bytesWithTimeFormat (0xe728)); }, TickResolution::unsupportedMessage },
        { "1 tick per quarter", [] (const juce::File& f) { mtf::writeNotes (f, triads ({ 48, 53 }, 1), 1); }, TickResolution::unsupportedMessage },
        { "3 ticks per quarter", [] (const juce::File& f) { mtf::writeNotes (f, triads ({ 48, 53 }, 3), 3); }, TickResolution::unsupportedMessage },
        { "4 ticks per quarter", [] (const juce::File& f) { mtf::writeNotes (f, triads ({ 48, 53 }, 4), 4); }, nullptr },
        { "no tracks", [] (const juce::File& f) { mtf::writeBytes (f, mtf::bytesWithNoTracks()); }, AlgorithmVariation::noInputNotes },
        { "no notes", [&] (const juce::File& f) { mtf::writeTracks (f, 480, { tempoOnly }); }, AlgorithmVariation::noInputNotes },
        { "one note", [] (const juce::File& f) { mtf::writeNotes (f, { { 60, 0, 480 } }); }, nullptr },
        { "drums only", [] (const juce::File& f) { mtf::writeNotes (f, { { 36, 0, 240, 10 }, { 38, 480, 240, 10 } }); }, nullptr },
    };

    for (const auto& c : cases)
    {
        for (const auto* source : { "Patterns", "Random" })
        {
            SCOPED_TRACE (juce::String (c.what) + ", " + source);
            // Clears what earlier cases wrote, or expectNoOutputFiles would count their files
            // against this one.
            resetOutputFolder();
            c.write (input());

            // Density 0 leaves the onsets to the top-up, the step that could run on for ever at a
            // coarse resolution.
            const auto results = run (input(), 2, params (juce::String (R"({ "noteDensity": 0, "melodySource": ")") + source + R"(" })"));
            // A failure also yields one result per variation, not an empty list.
            ASSERT_EQ (results.size(), 2u);
            for (const auto& result : results)
            {
                if (c.error != nullptr)
                {
                    expectFailure (result, c.error);
                }
                else
                {
                    EXPECT_TRUE (result.success) << result.errorMessage;
                    EXPECT_TRUE (juce::File (result.outputPath).existsAsFile());
                }
            }
            if (c.error != nullptr)
                expectNoOutputFiles();
        }
    }

    // The text comes from the case with 1 tick per quarter and shows that the log survives the
    // clearing of the output folder between cases.
    EXPECT_TRUE (readLog().contains ("[INFO] AcidBass: unsupported MIDI time format 1 in prog.mid"));
}

TEST_F (AcidBassAlgorithmTest, runAlgorithm_theManagerRunsItUnderItsId)
{
    mtf::writeNotes (input(), triads ({ 48, 53 }));
    AlgorithmManager manager;

    // The number of variations arrives as a parameter here. No seed is given, so the test looks at
    // names, ids and success and leaves the notes alone.
    const auto outputs = manager.runAlgorithm (input().getFullPathName(), "acidbass", params (R"({ "variationCount": 2 })"));
    ASSERT_EQ (outputs.size(), 2u);
    EXPECT_EQ (outputs[0].name, "Acid1");
    EXPECT_EQ (outputs[1].name, "Acid2");
    for (const auto& output : outputs)
    {
        EXPECT_TRUE (output.success);
        EXPECT_EQ (output.algorithmId, "acidbass");
    }
}

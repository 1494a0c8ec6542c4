/*
 * Checks how a bass line is made from chords, first step by step and then through whole runs. The
 * first tests call the static steps with hand-made notes; the fixture tests write a chord file,
 * run the algorithm with JSON settings, and read notes, bends, names and log lines back. Steps
 * that draw random numbers are repeated over many seeds, to check their limits for each seed and
 * to see that the random choices do occur. Ticks are 480 per quarter and 1920 per bar unless a
 * case sets another resolution.
 */
#include "algorithms/AlgorithmManager.h"
#include "algorithms/AlgorithmVariation.h"
#include "algorithms/BassFromChordAlgorithm.h"
#include "algorithms/TickResolution.h"
#include "tests/algorithms/AlgorithmFileTest.h"
#include "tests/algorithms/MidiTestFiles.h"
#include "tests/algorithms/TimeLimit.h"
#include "theory/SeededRandom.h"

#include <algorithm>
#include <functional>
#include <set>

namespace mtf = midi_test_files;

namespace
{
    using namespace std::chrono_literals;

    // The position in this list is the pattern number used by humanise and shown in the log:
    // Walking is 1, the rolling patterns 3 and 4. The plain text Rolling is absent; it alternates
    // between those two from one variation to the next.
    const char* const allPatternTexts[] = { "Root", "Walking", "Lowest", "Rolling 8th", "Rolling 16th", "Velmor Style", "Pitch Bender" };

    // A major triad: the root, the third 4 semitones up and the fifth 7 up, all starting together.
    // On 48 it gives 48, 52 and 55. The default length is one 4/4 bar at 480 ticks per quarter.
    std::vector<mtf::Note> triad (int root, int startTick, int lengthTicks = 1920)
    {
        return { { root, startTick, lengthTicks }, { root + 4, startTick, lengthTicks }, { root + 7, startTick, lengthTicks } };
    }

    /** Whole-bar triads on the given roots, one bar each. */
    std::vector<mtf::Note> progression (std::initializer_list<int> roots, int ppq = 480)
    {
        std::vector<mtf::Note> notes;
        int bar = 0;
        for (auto root : roots)
        {
            // bar is read and then advanced, so the first chord starts at 0 and the second at 4 x
            // ppq; at 3 ticks per quarter that is tick 12.
            const auto chordNotes = triad (root, bar++ * 4 * ppq, 4 * ppq);
            notes.insert (notes.end(), chordNotes.begin(), chordNotes.end());
        }
        return notes;
    }

    juce::var params (const juce::String& json)
    {
        // Text that is not valid JSON parses to a void var, so a slip in a test's string acts like
        // sending no settings.
        return juce::JSON::parse (json);
    }

    // value is the 14-bit wheel position from 0 to 16383 with 8192 at rest; channel counts from 0,
    // one less than JUCE's own numbering.
    struct Bend
    {
        int tick;
        int value;
        int channel;
    };

    std::vector<Bend> readBends (const juce::File& file, int trackIndex = 0)
    {
        std::vector<Bend> bends;
        const auto midi = mtf::readFile (file);
        if (trackIndex >= midi.getNumTracks())
            return bends;
        const auto& track = *midi.getTrack (trackIndex);
        for (int i = 0; i < track.getNumEvents(); ++i)
        {
            const auto& m = track.getEventPointer (i)->message;
            if (m.isPitchWheel())
                bends.push_back ({ (int) m.getTimeStamp(), m.getPitchWheelValue(), m.getChannel() - 1 });
        }
        return bends;
    }
}

//==============================================================================
TEST (BassFromChordAlgorithm, placeOctave_putsTheLowestPitchIntoOctavePlusTwo)
{
    struct Case
    {
        std::vector<int> pitches;
        int octave;
        std::vector<int> expected;
    };
    // The lowest pitch moves by whole octaves into the twelve pitches from 12 x (octave + 2), and
    // the others follow by the same shift. Octave 1 means 36 to 47: 60 falls by 24 to 36 and takes
    // 64 to 40, while 30 rises to 42. Octave 12 would put 40 at 172, so both notes stop at 127;
    // octave -9 would go below zero and stops at 0.
    const Case cases[] = {
        { { 40, 52 }, 1, { 40, 52 } },
        { { 60, 64 }, 1, { 36, 40 } },
        { { 30, 35 }, 1, { 42, 47 } },
        { { 60, 64 }, 2, { 48, 52 } },
        { { 40 }, -1, { 16 } },
        { { 40, 100 }, 12, { 127, 127 } },
        { { 40, 100 }, -9, { 0, 0 } },
        { {}, 1, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("octave " + std::to_string (c.octave));
        std::vector<MidiNote> notes;
        for (auto pitch : c.pitches)
            notes.push_back ({ pitch, 0, 480, 100, 0 });
        BassFromChordAlgorithm::placeOctave (notes, c.octave);
        std::vector<int> pitches;
        for (const auto& note : notes)
            pitches.push_back (note.pitch);
        EXPECT_EQ (pitches, c.expected);
    }
}

TEST (BassFromChordAlgorithm, humanise_jumpsOnlyByOctavesInsideTheBassRangeAndNeverForRolling)
{
    // A jump is 12 semitones and has to land within 28 to 60. So 44 can go to 32 or 56, 29 only up
    // to 41, 59 only down to 47 and 70 only down to 58, while 10 and 80 have nowhere to go.
    const int pitches[] = { 10, 29, 44, 59, 70, 80 };

    for (int pattern : { 0, 1, 2, 3, 4, 5, 6 })
    {
        std::set<int> seen44;
        for (juce::uint64 seed = 1; seed <= 40; ++seed)
        {
            SCOPED_TRACE ("pattern " + std::to_string (pattern) + " seed " + std::to_string (seed));
            std::vector<MidiNote> notes;
            for (auto pitch : pitches)
                notes.push_back ({ pitch, 0, 480, 100, 0 });

            SeededRandom random (seed);
            BassFromChordAlgorithm::humanise (notes, pattern, random);

            for (size_t i = 0; i < notes.size(); ++i)
            {
                const auto before = pitches[i];
                const auto after = notes[i].pitch;
                if (pattern == 3 || pattern == 4)
                {
                    EXPECT_EQ (after, before);
                }
                else if (after != before)
                {
                    EXPECT_TRUE (std::abs (after - before) == 12 && after >= 28 && after <= 60) << before << " -> " << after;
                }
                // Velocity may vary for the rolling patterns as well, whose pitches are fixed;
                // from 100 it must end between 79 and 122.
                EXPECT_GE (notes[i].velocity, 100 - 21);
                EXPECT_LE (notes[i].velocity, 100 + 22);
            }
            // 44 is the one pitch here that can jump both ways, so it is the one watched for
            // movement across the seeds.
            seen44.insert (notes[2].pitch);
        }
        if (pattern != 3 && pattern != 4)
        {
            EXPECT_GT (seen44.size(), 1u) << "pattern " << pattern << " never jumped";
        }
    }

    std::vector<MidiNote> loud { { 40, 0, 480, 127, 0 }, { 40, 0, 480, 1, 0 } };
    SeededRandom random (3);
    BassFromChordAlgorithm::humanise (loud, 0, random);
    EXPECT_LE (loud[0].velocity, 127);
    EXPECT_GE (loud[1].velocity, 40);
}

TEST (BassFromChordAlgorithm, addPitchBenderBends_bendsEachNoteTowardsTheNextByUpToTwoSemitones)
{
    // The steps to the next note are +2, -46 and +10, and bends stop at two semitones, so the last
    // two act like -2 and +2. The final note has no next one and bends down, because 50 is not
    // below 48.
    const std::vector<MidiNote> notes { { 84, 0, 480, 100, 0 }, { 86, 480, 480, 100, 3 }, { 40, 960, 5, 100, 0 }, { 50, 1000, 200, 100, 0 } };

    struct Case
    {
        double density;
        std::vector<int> bentValues;
    };
    // One semitone is 4096 wheel steps, scaled by the density: at 0.5 a bend of +2 gives 8192 + 2
    // x 4096 x 0.5 = 12288 and one of -2 gives 4096. At density 0 the events are still written, at
    // the rest value.
    const Case cases[] = {
        { 1.0, { 16383, 0, 16383, 0 } },   // +2 would be 16384: held at the top of the wheel
        { 0.5, { 12288, 4096, 12288, 4096 } },
        { 0.0, { 8192, 8192, 8192, 8192 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("density " + std::to_string (c.density));
        std::vector<PitchBendEvent> bends;
        BassFromChordAlgorithm::addPitchBenderBends (notes, c.density, bends);

        // The 5-tick note bends at its own start instead of 5 ticks before it.
        const int expectedTicks[] = { 0, 470, 480, 950, 960, 960, 1000, 1190 };
        // Two events per note: the wheel at rest on its start and the bend ten ticks before its
        // end. The first note, from 0 to 480, has them at 0 and 470.
        ASSERT_EQ (bends.size(), 8u);
        for (size_t i = 0; i < bends.size(); ++i)
        {
            EXPECT_EQ (bends[i].tick, expectedTicks[i]) << i;
            EXPECT_EQ (bends[i].value, i % 2 == 0 ? 8192 : c.bentValues[i / 2]) << i;
            EXPECT_EQ (bends[i].channel, notes[i / 2].channel) << i;
        }
    }

    std::vector<PitchBendEvent> low;
    // A lone note counts as the last one. Its three ticks are fewer than the ten of lead time, so
    // the bend falls on the start, after the reset.
    BassFromChordAlgorithm::addPitchBenderBends ({ { 40, 0, 3, 100, 0 } }, 1.0, low);
    ASSERT_EQ (low.size(), 2u);
    EXPECT_EQ (low[1].tick, 0);
    EXPECT_EQ (low[1].value, 16383);   // a last note below 48 bends up
}

TEST (BassFromChordAlgorithm, addVelmorSlides_bendsIntoOrOutOfLeapsOfAFifthOrMore)
{
    // Up 12 at 960, down 7 at 2880, down 6 at 3840 (no slide).
    const std::vector<MidiNote> notes { { 48, 0, 480, 100, 0 }, { 60, 960, 480, 100, 2 }, { 54, 1920, 480, 100, 0 }, { 47, 2880, 480, 100, 0 }, { 41, 3840, 480, 100, 0 } };
    int preBends = 0, postBends = 0;

    for (juce::uint64 seed = 1; seed <= 30; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        std::vector<PitchBendEvent> bends;
        SeededRandom random (seed);
        // A slide density of 200 makes both leaps slide for each seed, so what stays random is the
        // shape and the depth.
        BassFromChordAlgorithm::addVelmorSlides (notes, 200, 0.5, 480, random, bends);

        struct Slide
        {
            int start;
            bool up;
            int channel;
        };
        const Slide slides[] = { { 960, true, 2 }, { 2880, false, 0 } };

        size_t next = 0;
        for (const auto& slide : slides)
        {
            const auto start = slide.start;
            const auto groupStart = next;
            ASSERT_LT (next, bends.size());
            const auto first = bends[next];
            // Wheel values before the upper limit, one or two semitones from 8192: below it for an
            // upward leap, above it for a downward one.
            const auto bentRaw = slide.up ? std::set<int> { 0, 4096 } : std::set<int> { 12288, 16384 };
            // A first event 120 ticks early marks the slide into the note: bent at -120, halfway
            // at -60 and at rest on the note. Otherwise it must be the slide out: at rest on the
            // note, halfway at +60, fully bent at +120 and back at rest at +180, so that later
            // notes are not left bent.
            if (first.tick == start - 120)
            {
                ++preBends;
                ASSERT_LE (next + 3, bends.size());
                EXPECT_TRUE (bentRaw.count (first.value) || first.value == 16383) << first.value;
                // 16384 does not fit the wheel and is stored as 16383, but the halfway value is
                // worked out before that limit: (16384 + 8192) / 2 = 12288, where 16383 would give
                // 12287.
                const auto raw = first.value == 16383 ? 16384 : first.value;
                EXPECT_EQ (bends[next + 1].tick, start - 60);
                EXPECT_EQ (bends[next + 1].value, (raw + 8192) / 2);
                EXPECT_EQ (bends[next + 2].tick, start);
                EXPECT_EQ (bends[next + 2].value, 8192);
                next += 3;
            }
            else
            {
                ++postBends;
                ASSERT_EQ (first.tick, start);
                ASSERT_LE (next + 4, bends.size());
                EXPECT_EQ (first.value, 8192);
                const auto last = bends[next + 2].value;
                EXPECT_TRUE (bentRaw.count (last) || last == 16383) << last;
                const auto raw = last == 16383 ? 16384 : last;
                EXPECT_EQ (bends[next + 1].tick, start + 60);
                EXPECT_EQ (bends[next + 1].value, (8192 + raw) / 2);
                EXPECT_EQ (bends[next + 2].tick, start + 120);
                EXPECT_EQ (bends[next + 3].tick, start + 180);
                EXPECT_EQ (bends[next + 3].value, 8192);
                next += 4;
            }
            for (auto i = groupStart; i < next; ++i)
                EXPECT_EQ (bends[i].channel, slide.channel);
        }
        // Nothing may be left over, which rules out bends on the two leaps of six semitones.
        EXPECT_EQ (next, bends.size());
    }
    EXPECT_GT (preBends, 0);
    EXPECT_GT (postBends, 0);
}

TEST (BassFromChordAlgorithm, addVelmorSlides_chanceComesFromSlideDensityOrTheDensityAndNoSlideStartsBeforeTickZero)
{
    const std::vector<MidiNote> leap { { 30, 0, 60, 100, 0 }, { 50, 60, 480, 100, 0 } };

    struct Case
    {
        int slideDensity;
        double density;
        bool always;
        bool never;
    };
    // A slideDensity of 0 or 200 overrides the density: 0 stops slides at density 1.0, and 200
    // forces them at density 0.0. With -1 the chance comes from the density, x 0.3 + 0.3, so 3.0
    // gives 1.2 and is certain, while -1.0 gives 0.
    const Case cases[] = {
        { 0, 1.0, false, true },
        { 200, 0.0, true, false },
        { -1, 3.0, true, false },    // density x 0.3 + 0.3 = 1.2
        { -1, -1.0, false, true },   // 0
    };

    for (const auto& c : cases)
    {
        // dropped counts the seeds without bends. Where a slide is certain, such a seed means an
        // early slide that was thrown away.
        int slides = 0, dropped = 0;
        for (juce::uint64 seed = 1; seed <= 30; ++seed)
        {
            SCOPED_TRACE ("slideDensity " + std::to_string (c.slideDensity) + " seed " + std::to_string (seed));
            std::vector<PitchBendEvent> bends;
            SeededRandom random (seed);
            BassFromChordAlgorithm::addVelmorSlides (leap, c.slideDensity, c.density, 480, random, bends);
            for (const auto& bend : bends)
                EXPECT_GE (bend.tick, 0);
            // A pre-bend would start at 60 - 120: it is dropped, so only the slide out of the leap stays.
            EXPECT_TRUE (bends.empty() || (bends.size() == 4 && bends[0].tick == 60));
            slides += bends.empty() ? 0 : 1;
            dropped += bends.empty() ? 1 : 0;
        }
        if (c.never)
        {
            EXPECT_EQ (slides, 0);
        }
        if (c.always)
        {
            // Both must occur: slides shows that the slide out survives, dropped that the early
            // one is discarded whole instead of being moved to tick 0.
            EXPECT_GT (slides, 0);
            EXPECT_GT (dropped, 0);
        }
    }
}

TEST (BassFromChordAlgorithm, collectWindowSpans_convertsSecondsAtTheChordTempoAndKeepsOnlyWindowsWithNotes)
{
    // The starts at 960 and 1920 sit exactly on window edges at 120 BPM and show to which side an
    // edge belongs.
    const std::vector<MidiNote> notes { { 48, 0, 480, 100, 0 }, { 52, 100, 300, 100, 0 }, { 55, 960, 960, 100, 0 }, { 60, 1920, 100, 100, 0 } };
    const std::vector<std::pair<double, double>> windows { { 0.0, 1.0 }, { 1.0, 2.0 }, { 5.0, 6.0 } };

    struct Case
    {
        double tempo;
        std::vector<std::vector<int>> spans;
    };   // start, end, note count, longest
    // Ticks are seconds x tempo / 60 x 480. At 120 a second is 960 ticks, so the note at 960 falls
    // into the second window and not the first. At 60 the second window covers 480 to 960, has no
    // start inside and is dropped. At 240 the first reaches 1920 and collects three notes. Tempos
    // of 0 and -30 count as 120.
    const Case cases[] = {
        { 120.0, { { 0, 960, 2, 480 }, { 960, 1920, 1, 960 } } },
        { 0.0, { { 0, 960, 2, 480 }, { 960, 1920, 1, 960 } } },
        { -30.0, { { 0, 960, 2, 480 }, { 960, 1920, 1, 960 } } },
        { 60.0, { { 0, 480, 2, 480 } } },
        { 240.0, { { 0, 1920, 3, 960 }, { 1920, 3840, 1, 100 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("tempo " + std::to_string (c.tempo));
        const auto spans = BassFromChordAlgorithm::collectWindowSpans (notes, 480, windows, c.tempo);
        ASSERT_EQ (spans.size(), c.spans.size());
        for (size_t i = 0; i < spans.size(); ++i)
        {
            EXPECT_EQ (spans[i].startTick, c.spans[i][0]);
            EXPECT_EQ (spans[i].endTick, c.spans[i][1]);
            EXPECT_EQ ((int) spans[i].notes.size(), c.spans[i][2]);
            EXPECT_EQ (spans[i].longestDurationTicks, c.spans[i][3]);
            EXPECT_EQ (spans[i].root, -1);
        }
    }
}

//==============================================================================
class BassFromChordAlgorithmTest : public AlgorithmFileTest
{
protected:
    // Seed 1 keeps runs repeatable by default; passing 0 makes the algorithm take its seed from
    // the clock. The 20 seconds apply to one run with all its variations.
    std::vector<AlgorithmResult> run (const juce::File& source, int variationCount, const juce::var& parameters = {},
                                      juce::int64 seed = 1)
    {
        return runWithinTimeLimit (20s, [&] { return processWith<BassFromChordAlgorithm> (source, variationCount, parameters, seed); });
    }

    // Hides the base method to give it a default name, which is why the log and output names
    // checked below contain prog.
    juce::File input (const juce::String& name = "prog.mid") const { return AlgorithmFileTest::input (name); }
};

TEST_F (BassFromChordAlgorithmTest, process_patternTextsSelectThePatternAndNameResultsAndFiles)
{
    mtf::writeNotes (input(), progression ({ 48, 53, 55, 48 }));

    struct Case
    {
        const char* params;
        std::vector<const char*> names;
    };
    // Texts are matched whole and with case: walking and Lowest Notes fall back to Root, as does a
    // missing setting. Rolling has no result name of its own and alternates by variation, first
    // Roll-8th, then Roll-16th.
    const Case cases[] = {
        { "{}", { "Root", "Root" } },
        { R"({ "pattern": "Walking" })", { "Walking", "Walking" } },
        { R"({ "pattern": "Lowest" })", { "Lowest", "Lowest" } },
        { R"({ "pattern": "Rolling 8th" })", { "Roll-8th", "Roll-8th" } },
        { R"({ "pattern": "Rolling 16th" })", { "Roll-16th", "Roll-16th" } },
        { R"({ "pattern": "Velmor Style" })", { "Velmor", "Velmor" } },
        { R"({ "pattern": "Pitch Bender" })", { "PitchBend", "PitchBend" } },
        { R"({ "pattern": "Lowest Notes" })", { "Root", "Root" } },
        { R"({ "pattern": "walking" })", { "Root", "Root" } },
        { R"({ "pattern": "Rolling" })", { "Roll-8th", "Roll-16th", "Roll-8th", "Roll-16th" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.params);
        const auto results = run (input(), (int) c.names.size(), params (c.params));
        ASSERT_EQ (results.size(), c.names.size());
        for (size_t i = 0; i < results.size(); ++i)
        {
            ASSERT_TRUE (results[i].success) << results[i].errorMessage;
            EXPECT_EQ (results[i].name, juce::String (c.names[i]));
            EXPECT_TRUE (juce::File (results[i].outputPath).getFileName().startsWith ("prog_BassFromChord_" + juce::String (c.names[i]) + "_"));
            const auto midi = mtf::readFile (juce::File (results[i].outputPath));
            EXPECT_EQ (midi.getTimeFormat(), 480);
            EXPECT_EQ (midi.getNumTracks(), 1);
            EXPECT_FALSE (mtf::readNotes (juce::File (results[i].outputPath)).empty());
        }
    }

    EXPECT_TRUE (run (input(), 0).empty());
    EXPECT_TRUE (run (input(), -2).empty());
}

TEST_F (BassFromChordAlgorithmTest, process_oneSeedGivesIdenticalFilesAndEachVariationItsOwnLine)
{
    mtf::writeNotes (input(), progression ({ 48, 53, 55, 48, 45, 50, 55, 48 }));

    for (const auto* pattern : allPatternTexts)
    {
        SCOPED_TRACE (pattern);
        const auto parameters = params (juce::String (R"({ "pattern": ")") + pattern + R"(" })");
        const auto first = run (input(), 3, parameters, 1234);
        const auto second = run (input(), 3, parameters, 1234);
        ASSERT_EQ (first.size(), 3u);
        ASSERT_EQ (second.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
        {
            ASSERT_TRUE (first[i].success && second[i].success);
            // The second run must not overwrite the first, or the byte comparison would read the
            // same file twice.
            EXPECT_NE (first[i].outputPath, second[i].outputPath);
            EXPECT_EQ (bytesOf (first[i]), bytesOf (second[i])) << "variation " << i + 1;
        }
        // The variations share the run's seed, yet neighbours must differ, so each needs random
        // draws of its own.
        EXPECT_NE (bytesOf (first[0]), bytesOf (first[1]));
        EXPECT_NE (bytesOf (first[1]), bytesOf (first[2]));
        EXPECT_NE (bytesOf (first[0]), bytesOf (run (input(), 1, parameters, 4321)[0]));
    }
}

TEST_F (BassFromChordAlgorithmTest, process_withoutSeedUsesTheClockSoAFixedClockRepeatsTheRun)
{
    mtf::writeNotes (input(), progression ({ 48, 53, 55, 48 }));
    // Both runs below pass seed 0 and see the same clock value, which makes them equal; on a
    // running clock they could differ.
    fixSeedClock (1700000000123);

    const auto first = run (input(), 2, {}, 0);
    const auto second = run (input(), 2, {}, 0);
    ASSERT_EQ (first.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        ASSERT_TRUE (first[i].success && second[i].success);
        EXPECT_EQ (bytesOf (first[i]), bytesOf (second[i]));
    }

    fixSeedClock (1700000000999);
    EXPECT_NE (bytesOf (first[0]), bytesOf (run (input(), 1, {}, 0)[0]));
}

TEST_F (BassFromChordAlgorithmTest, process_octaveEnabledIsOnOnlyForTheTextTrue)
{
    // Pitches 80 and up: humanising can never move them (both octave jumps leave 28..60).
    mtf::writeNotes (input(), triad (80, 0));

    struct Case
    {
        const char* params;
        bool placed;
    };
    // A missing setting counts as on. The match is by text and case, so True and the JSON value
    // true both switch it off: JUCE turns a boolean true into the text 1.
    const Case cases[] = {
        { R"({ "pattern": "Lowest", "density": 100 })", true },
        { R"({ "pattern": "Lowest", "density": 100, "octaveEnabled": "true" })", true },
        { R"({ "pattern": "Lowest", "density": 100, "octaveEnabled": "True" })", false },
        { R"({ "pattern": "Lowest", "density": 100, "octaveEnabled": true })", false },
        { R"({ "pattern": "Lowest", "density": 100, "octaveEnabled": "false" })", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.params);
        const auto results = run (input(), 1, params (c.params));
        ASSERT_TRUE (results[0].success) << results[0].errorMessage;
        const auto notes = mtf::readNotes (juce::File (results[0].outputPath));
        ASSERT_EQ (notes.size(), 16u);
        for (const auto& note : notes)
        {
            // 80 can get to 60 or below only by octave placement; without it the pitch has to stay
            // exact.
            if (c.placed)
            {
                EXPECT_LE (note.pitch, 60);
            }
            else
            {
                EXPECT_EQ (note.pitch, 80);
            }
        }
    }
}

TEST_F (BassFromChordAlgorithmTest, process_octaveIsReadFromTheLeadingDigitsOfItsText)
{
    // Rolling 8th draws no octave jumps: the line is 56 and 63 before the octave is placed.
    mtf::writeNotes (input(), triad (80, 0));

    struct Case
    {
        const char* octave;
        int lowest;
    };
    // Reading stops at the first character that is not part of a whole number, so 2.7 gives 2, a
    // leading space or plus is accepted, and abc gives 0. Octave 1 covers 36 to 47 and brings 56
    // down to 44; octave 3 covers 60 to 71 and gives 68; octave -1 covers 12 to 23 and gives 20;
    // octave 0 covers 24 to 35 and gives 32.
    const Case cases[] = {
        { "1", 44 },
        { "\"2\"", 56 },
        { "2.7", 56 },
        { "\"+2\"", 56 },
        { "\" 3x\"", 68 },
        { "\"-1\"", 20 },
        { "\"abc\"", 32 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.octave);
        const auto results = run (input(), 1, params (juce::String (R"({ "pattern": "Rolling 8th", "density": 100, "octave": )") + c.octave + " }"));
        ASSERT_TRUE (results[0].success) << results[0].errorMessage;
        const auto notes = mtf::readNotes (juce::File (results[0].outputPath));
        ASSERT_EQ (notes.size(), 8u);
        std::set<int> pitches;
        for (const auto& note : notes)
            pitches.insert (note.pitch);
        EXPECT_EQ (pitches, (std::set<int> { c.lowest, c.lowest + 7 }));
    }
}

TEST_F (BassFromChordAlgorithmTest, process_chordWindowsAreConvertedAtTheChordTempoOr120)
{
    mtf::writeNotes (input(), progression ({ 48, 55 }));

    struct Case
    {
        const char* tempo;
        int lastEnd;
    };
    // The window lasts two seconds: at 120 BPM that is four quarters, 1920 ticks, and at 60 BPM
    // two quarters, 960 ticks. A tempo that is absent, 0 or negative is taken as 120.
    const Case cases[] = { { "", 1920 }, { R"(, "chordTempo": 120)", 1920 }, { R"(, "chordTempo": 60)", 960 }, { R"(, "chordTempo": 0)", 1920 }, { R"(, "chordTempo": -5)", 1920 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tempo);
        const auto results = run (input(), 1, params (juce::String (R"({ "density": 100, "precomputedChords": [ { "startTime": 0, "endTime": 2, "root": 5 } ])") + c.tempo + " }"));
        ASSERT_TRUE (results[0].success) << results[0].errorMessage;
        const auto notes = mtf::readNotes (juce::File (results[0].outputPath));
        ASSERT_FALSE (notes.empty());
        // One window from 0: the line ends where the window does; the given root plays no part.
        EXPECT_EQ (notes.back().startTick + notes.back().durationTicks, c.lastEnd);
        // Octave jumps leave the remainder modulo 12 alone, so 0 shows that the root came from the
        // chord on 48 and not from the given 5.
        for (const auto& note : notes)
            EXPECT_EQ (note.pitch % 12, 0);
    }

    const auto log = readLog();
    EXPECT_TRUE (log.contains ("[DEBUG] BassFromChord: Loaded 1 precomputed chord boundaries"));
    EXPECT_TRUE (log.contains ("[DEBUG] BassFromChord: Using 1 precomputed chord boundaries"));
}

TEST_F (BassFromChordAlgorithmTest, process_windowsWithoutNotesFallBackToChordDetection)
{
    mtf::writeNotes (input(), progression ({ 48, 55 }));

    // The two bars end at 3840 ticks, four seconds at 120 BPM, so a window at 100 seconds catches
    // nothing. The run must not fail for that; it finds the chords in the notes instead.
    const auto results = run (input(), 1, params (R"({ "precomputedChords": [ { "startTime": 100, "endTime": 101 } ] })"));
    ASSERT_TRUE (results[0].success) << results[0].errorMessage;
    EXPECT_FALSE (mtf::readNotes (juce::File (results[0].outputPath)).empty());
    EXPECT_TRUE (readLog().contains ("[DEBUG] BassFromChord: Using 0 precomputed chord boundaries"));
}

TEST_F (BassFromChordAlgorithmTest, process_writesItsSettingsAndEachFileToTheDebugLog)
{
    mtf::writeNotes (input(), progression ({ 48, 53 }));

    // Density arrives as the text 75 and still counts as a percentage, logged as 0.75.
    const auto results = run (input(), 2, params (R"({ "pattern": "Walking", "density": "75", "octave": 2, "octaveEnabled": "true" })"));
    ASSERT_EQ (results.size(), 2u);

    const auto log = readLog();
    EXPECT_TRUE (log.contains ("[DEBUG] BassFromChord: pattern=1 density=0.75 octave=2 octaveEnabled=true variations=2"));
    for (const auto& result : results)
        EXPECT_TRUE (log.contains ("[DEBUG] BassFromChord: Created Walking at " + juce::File (result.outputPath).getFileName()));
}

TEST_F (BassFromChordAlgorithmTest, process_pitchBenderAtFullDensityBendsAWholeToneUpToTheTopOfTheWheel)
{
    // C then D, high enough that humanising leaves the pitches alone; windows fix the two spans.
    mtf::writeNotes (input(), [] { auto n = triad (84, 0); auto d = triad (86, 1920); n.insert (n.end(), d.begin(), d.end()); return n; }());

    const auto results = run (input(), 1, params (R"({ "pattern": "Pitch Bender", "density": 100, "octaveEnabled": "false",
                                                       "precomputedChords": [ { "startTime": 0, "endTime": 2 }, { "startTime": 2, "endTime": 4 } ] })"));
    ASSERT_TRUE (results[0].success) << results[0].errorMessage;

    const auto notes = mtf::readNotes (juce::File (results[0].outputPath));
    // Two bars of sixteenths at full density are 2 x 16 notes, and two wheel events for each make
    // the 64 below.
    ASSERT_EQ (notes.size(), 32u);
    const auto bends = readBends (juce::File (results[0].outputPath));
    ASSERT_EQ (bends.size(), 64u);

    // The last sixteenth of the C bar bends towards D, ten ticks before its end.
    const auto towardsD = std::find_if (bends.begin(), bends.end(), [] (const Bend& b) { return b.tick == 1910; });
    ASSERT_NE (towardsD, bends.end());
    EXPECT_EQ (towardsD->value, 16383);
    // The reset on each start undoes the bend of the note before, which would otherwise carry over
    // into the new note.
    for (const auto& note : notes)
        EXPECT_TRUE (std::any_of (bends.begin(), bends.end(), [&] (const Bend& b) { return b.tick == note.startTick && b.value == 8192; }));
}

TEST_F (BassFromChordAlgorithmTest, process_velmorSlidesFollowSlideDensity)
{
    // C then A: the approach note (a semitone below A, limited to 60) leaps down from C and up to A.
    mtf::writeNotes (input(), [] { auto n = triad (84, 0); auto a = triad (93, 1920); n.insert (n.end(), a.begin(), a.end()); return n; }());
    // The JSON stays open after the comma; each run below adds its slideDensity and the closing
    // brace.
    const juce::String base = R"({ "pattern": "Velmor Style", "octaveEnabled": "false",
                                   "precomputedChords": [ { "startTime": 0, "endTime": 2 }, { "startTime": 2, "endTime": 4 } ], )";

    for (juce::int64 seed = 1; seed <= 5; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        const auto none = run (input(), 1, params (base + R"("slideDensity": 0 })"), seed);
        ASSERT_TRUE (none[0].success) << none[0].errorMessage;
        EXPECT_TRUE (readBends (juce::File (none[0].outputPath)).empty());

        const auto all = run (input(), 1, params (base + R"("slideDensity": "200" })"), seed);
        ASSERT_TRUE (all[0].success) << all[0].errorMessage;
        const auto bends = readBends (juce::File (all[0].outputPath));
        // Two slides of three or four events: into or out of the approach note and the A.
        ASSERT_GE (bends.size(), 6u);
        ASSERT_LE (bends.size(), 8u);
        // The approach note starts at 1760, 160 ticks before the bar line, so the first event is
        // at 1640 for a slide into it and at 1760 for one out of it.
        EXPECT_TRUE (bends[0].tick == 1760 - 120 || bends[0].tick == 1760) << bends[0].tick;
        for (const auto& bend : bends)
        {
            EXPECT_GE (bend.tick, 1640);
            EXPECT_LE (bend.tick, 1920 + 180);
        }
    }
}

TEST_F (BassFromChordAlgorithmTest, process_drumEmptyAndNoteLessTracksAreCopiedUnchanged)
{
    juce::MidiMessageSequence tempoOnly;
    tempoOnly.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0);
    tempoOnly.addEvent (juce::MidiMessage::timeSignatureMetaEvent (3, 4), 0);
    const auto drums = mtf::makeSequence ({ { 36, 0, 240, 10 }, { 38, 480, 240, 10 }, { 42, 480, 120, 10 } });
    const auto chords = mtf::makeSequence (progression ({ 48, 53 }));
    // Track order matters: 0 to 2 are the ones to be copied, and the chords at 3 are the only
    // track that gets a bass line.
    mtf::writeTracks (input(), 480, { tempoOnly, drums, juce::MidiMessageSequence(), chords });
    const auto source = mtf::readFile (input());

    for (const auto* pattern : allPatternTexts)
    {
        SCOPED_TRACE (pattern);
        const auto results = run (input(), 1, params (juce::String (R"({ "pattern": ")") + pattern + R"(" })"));
        ASSERT_TRUE (results[0].success) << results[0].errorMessage;
        const auto output = mtf::readFile (juce::File (results[0].outputPath));
        // The empty track counts too, and the number has to hold before getTrack is dereferenced.
        ASSERT_EQ (output.getNumTracks(), 4);
        for (int t : { 0, 1, 2 })
        {
            SCOPED_TRACE ("track " + std::to_string (t));
            expectSameEvents (*output.getTrack (t), *source.getTrack (t));
        }
        EXPECT_FALSE (mtf::readNotes (juce::File (results[0].outputPath), 3).empty());
    }
}

TEST_F (BassFromChordAlgorithmTest, process_degenerateInputsEndCleanlyAndInTime)
{
    // mayBeEmpty: a pattern may find no step to play at this resolution, a clear failure.
    struct Case
    {
        // error is the message both variations must fail with; a null pointer means the run must
        // succeed, apart from the case marked mayBeEmpty.
        const char* what;
        std::function<void (const juce::File&)> write;
        const char* error;
        bool mayBeEmpty = false;
    };

    juce::MidiMessageSequence tempoOnly;
    tempoOnly.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0);

    // Time format 0, SMPTE, and 1 or 3 ticks per quarter are refused, while 4 is accepted, though
    // a line may then come out empty. A file with no tracks or no notes fails for lack of input,
    // but drum notes alone are enough to succeed.
    const Case cases[] = {
        { "missing file", [] (const juce::File& f) { f.deleteFile(); }, "Failed to open source file" },
        { "empty file", [] (const juce::File& f) { mtf::writeBytes (f, {}); }, "Failed to parse MIDI file" },
        { "not MIDI", [] (const juce::File& f) { mtf::writeBytes (f, juce::MemoryBlock ("not a MIDI file", 15)); }, "Failed to parse MIDI file" },
        { "time format 0", [] (const juce::File& f) { mtf::writeBytes (f, mtf::bytesWithTimeFormat (0)); }, TickResolution::unsupportedMessage },
        { "SMPTE time format", [] (const juce::File& f) { mtf::writeBytes (f, mtf::bytesWithTimeFormat (0xe728)); }, TickResolution::unsupportedMessage },
        { "1 tick per quarter", [] (const juce::File& f) { mtf::writeNotes (f, progression ({ 48, 53 }, 1), 1); }, TickResolution::unsupportedMessage },
        { "3 ticks per quarter", [] (const juce::File& f) { mtf::writeNotes (f, progression ({ 48, 53 }, 3), 3); }, TickResolution::unsupportedMessage },
        { "4 ticks per quarter", [] (const juce::File& f) { mtf::writeNotes (f, progression ({ 48, 53 }, 4), 4); }, nullptr, true },
        { "no tracks", [] (const juce::File& f) { mtf::writeBytes (f, mtf::bytesWithNoTracks()); }, AlgorithmVariation::noInputNotes },
        { "no notes", [&] (const juce::File& f) { mtf::writeTracks (f, 480, { tempoOnly }); }, AlgorithmVariation::noInputNotes },
        { "one note", [] (const juce::File& f) { mtf::writeNotes (f, { { 60, 0, 480 } }); }, nullptr },
        { "drums only", [] (const juce::File& f) { mtf::writeNotes (f, { { 36, 0, 240, 10 }, { 38, 480, 240, 10 } }); }, nullptr },
    };

    for (const auto& c : cases)
    {
        for (const auto* pattern : allPatternTexts)
        {
            SCOPED_TRACE (juce::String (c.what) + ", " + pattern);
            resetOutputFolder();
            c.write (input());

            const auto results = run (input(), 2, params (juce::String (R"({ "density": 100, "pattern": ")") + pattern + R"(" })"));
            // A failure is reported once for each requested variation, so there are two results
            // even when the file could not be opened.
            ASSERT_EQ (results.size(), 2u);
            for (const auto& result : results)
            {
                if (c.error != nullptr)
                {
                    expectFailure (result, c.error);
                }
                else if (c.mayBeEmpty && ! result.success)
                {
                    expectFailure (result, AlgorithmVariation::emptyOutput);
                }
                else
                {
                    ASSERT_TRUE (result.success) << result.errorMessage;
                    // Short notes and coarse resolutions are where a bend counted back from a
                    // note's start or end could fall before tick 0.
                    for (const auto& bend : readBends (juce::File (result.outputPath)))
                        EXPECT_GE (bend.tick, 0);
                }
            }
            // A refused input must leave nothing behind in the output folder, not even an empty
            // file.
            if (c.error != nullptr)
                expectNoOutputFiles();
        }
    }

    EXPECT_TRUE (readLog().contains ("[INFO] BassFromChord: unsupported MIDI time format 3 in prog.mid"));
}

TEST_F (BassFromChordAlgorithmTest, runAlgorithm_theManagerRunsItUnderItsId)
{
    mtf::writeNotes (input(), progression ({ 48, 53 }));
    AlgorithmManager manager;

    // Through the manager the number of variations travels inside the settings as variationCount,
    // not as a separate argument.
    const auto outputs = manager.runAlgorithm (input().getFullPathName(), "bassfromchord",
                                               params (R"({ "variationCount": 2, "pattern": "Walking" })"));
    ASSERT_EQ (outputs.size(), 2u);
    for (const auto& output : outputs)
    {
        EXPECT_TRUE (output.success);
        EXPECT_EQ (output.algorithmId, "bassfromchord");
        EXPECT_EQ (output.name, "Walking");
    }
}

/*
 * Tests motif extraction at two levels. The plain tests call static steps on hand-built notes:
 * making keys, reading arrangement names, finding recurring interval-and-rhythm windows, copying
 * one motif and laying copies out as a loop. The fixture tests send real MIDI files through the
 * whole process and read the written files back as notes, so timing, cutting, pitch folding and
 * the seeded choice of motif are compared in plain ticks. Both levels share expectNotes and a few
 * pitch lists whose motifs can be worked out by hand. The fixture fixes the seed clock first,
 * because the choice of the starting motif depends on it.
 */
#include "algorithms/AlgorithmManager.h"
#include "algorithms/AlgorithmVariation.h"
#include "algorithms/MotifExtractorAlgorithm.h"
#include "core/SettingsManager.h"
#include "tests/algorithms/AlgorithmFileTest.h"
#include "tests/algorithms/MidiTestFiles.h"
#include "theory/SeededRandom.h"

#include <functional>
#include <set>

namespace mtf = midi_test_files;

namespace
{
    using Motif = MotifExtractorAlgorithm::Motif;
    using Type = MotifExtractorAlgorithm::ArrangementType;
    using Ints = std::vector<int>;

    /** Melody notes of one channel, one every gapTicks, each 200 ticks long. */
    std::vector<MidiNote> melodyNotes (const Ints& pitches, int gapTicks = 240)
    {
        std::vector<MidiNote> notes;
        // Onsets are i * gapTicks, so with the default gap note 4 starts at 960. The last field is
        // the zero-based channel: 0 here is what a file calls channel 1.
        for (size_t i = 0; i < pitches.size(); ++i)
            notes.push_back ({ pitches[i], (int) i * gapTicks, 200, 100, 0 });
        return notes;
    }

    // The file counterpart of melodyNotes, for tests that go through process. The channel counts
    // from 1 here, as in juce::MidiMessage, and comes back one lower in the note model. A length
    // above the gap makes neighbouring notes overlap.
    std::vector<mtf::Note> melodyFileNotes (const Ints& pitches, int gapTicks = 240, int lengthTicks = 200, int channel = 1)
    {
        std::vector<mtf::Note> notes;
        // A gap of 0 is allowed and puts all the notes on tick 0, which one of the degenerate
        // cases below relies on.
        for (size_t i = 0; i < pitches.size(); ++i)
            notes.push_back ({ pitches[i], (int) i * gapTicks, lengthTicks, channel });
        return notes;
    }

    // A four-note figure played twice: the one motif (2, 2, -4) at melody notes 0 and 4.
    const Ints figureTwice { 60, 62, 64, 60, 60, 62, 64, 60 };

    // Even steps up: every window recurs, so overlapping occurrences must be thinned out.
    const Ints wholeToneRun { 60, 62, 64, 66, 68, 70, 72, 74, 76, 78, 80, 82 };

    // No interval-and-rhythm window of three or more steps occurs twice.
    const Ints neverRepeats { 60, 62, 65, 59, 67, 64, 72, 57, 69, 71 };

    // Builds the parameter object a caller would pass to process. Only the listed keys exist on
    // it, so a key left out exercises the algorithm's default.
    juce::var makeParams (std::initializer_list<std::pair<const char*, juce::var>> values)
    {
        // The raw pointer needs no delete: DynamicObject is reference-counted, and the var
        // returned below holds the reference that keeps it alive.
        auto* object = new juce::DynamicObject();
        for (const auto& [key, value] : values)
            object->setProperty (key, value);
        return juce::var (object);
    }

    // A motif with a single occurrence, for testing placement without running findMotifs.
    // Intervals and rhythm hold one entry per step and must be equally long. Empty noteIndices
    // selects the path where positions are counted straight through the note list.
    Motif makeMotif (const Ints& intervals, const Ints& rhythm, int melodyIndex, int startTick, int pitch, const Ints& noteIndices)
    {
        Motif motif;
        motif.intervals = intervals;
        motif.rhythm = rhythm;
        // Length counts notes, not steps: n intervals join n + 1 notes, so { 2, 2, -4 } has length
        // 4.
        motif.length = (int) intervals.size() + 1;
        motif.occurrenceCount = 1;
        motif.occurrences.push_back ({ melodyIndex, startTick, pitch, noteIndices });
        return motif;
    }

    // The part of a note that the layout tests compare. Velocity and channel are left out and are
    // checked separately where they matter.
    struct PlacedNote
    {
        int pitch;
        int startTick;
        int durationTicks;
    };

    // Compares notes one by one in list order, so the expected list must be written in the order
    // the code under test emits, including the order of chord notes that share a tick.
    void expectNotes (const std::vector<MidiNote>& actual, const std::vector<PlacedNote>& expected)
    {
        // Guards the indexing below. A fatal assertion leaves only this helper, so the calling
        // test carries on after a size mismatch.
        ASSERT_EQ (actual.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            SCOPED_TRACE ("note " + std::to_string (i));
            EXPECT_EQ (actual[i].pitch, expected[i].pitch);
            EXPECT_EQ (actual[i].startTick, expected[i].startTick);
            EXPECT_EQ (actual[i].durationTicks, expected[i].durationTicks);
        }
    }
}

// The key is the text form of a window: two windows get the same key exactly when their steps and
// gaps agree in value and order. Signs are kept, so -12 and 12 stay apart.
TEST (MotifExtractorAlgorithm, makeMotifKey_joinsIntervalsAndRhythmInDecimal)
{
    EXPECT_EQ (MotifExtractorAlgorithm::makeMotifKey ({ 2, 2, -4 }, { 240, 240, 480 }), "P:2,2,-4_R:240,240,480");
    EXPECT_EQ (MotifExtractorAlgorithm::makeMotifKey ({ -12 }, { 0 }), "P:-12_R:0");
    // Empty lists are valid input and leave just the two prefixes and the separator.
    EXPECT_EQ (MotifExtractorAlgorithm::makeMotifKey ({}, {}), "P:_R:");
}

// The order of the checks is alternating, then call-response, then progressive, with sequential as
// the fallback for empty or unknown text. Swapping two checks changes the result only for texts
// that match both, which is why two mixed texts are in the table.
TEST (MotifExtractorAlgorithm, parseArrangementType_testsSubstringsWithoutCaseInAFixedOrder)
{
    struct Case
    {
        const char* text;
        Type expected;
    };
    const Case cases[] = {
        { "Sequential", Type::Sequential },
        { "Alternating", Type::Alternating },
        { "abab", Type::Alternating },
        { "Call-Response", Type::CallResponse },
        { "CallResponse", Type::CallResponse },
        { "call and response", Type::CallResponse },
        { "AABA", Type::CallResponse },
        { "Progressive", Type::Progressive },
        { "form ABCD", Type::Progressive },
        { "Alternating call", Type::Alternating },   // the first test that matches wins
        { "Progressive call", Type::CallResponse },
        { "", Type::Sequential },
        { "Random", Type::Sequential },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (MotifExtractorAlgorithm::parseArrangementType (c.text), c.expected);
    }
}

// The eight pitches give the steps 2, 2, -4, 0, 2, 2, -4. The three-step window at 0 comes back at
// 4; a longer one would need a fourth step after note 4, and there are only three left.
TEST (MotifExtractorAlgorithm, findMotifs_aFigurePlayedTwiceIsOneMotifWithTwoOccurrences)
{
    // The arguments after the notes are the shortest and longest window, counted in steps, and the
    // ticks per quarter note.
    const auto motifs = MotifExtractorAlgorithm::findMotifs (melodyNotes (figureTwice), 3, 8, 480);

    ASSERT_EQ (motifs.size(), 1u);
    const auto& motif = motifs[0];
    EXPECT_EQ (motif.intervals, (Ints { 2, 2, -4 }));
    EXPECT_EQ (motif.rhythm, (Ints { 240, 240, 240 }));
    EXPECT_EQ (motif.length, 4);
    EXPECT_EQ (motif.occurrenceCount, 2);
    // Coverage is occurrences times notes per occurrence: 2 * 4 = 8, here the whole melody.
    EXPECT_EQ (motif.coverage, 8);
    // The expected scores in these tests all fit (occurrences - 1) * length, so here (2 - 1) * 4 =
    // 4. Repeats beyond the first are what counts.
    EXPECT_EQ (motif.score, 4);

    ASSERT_EQ (motif.occurrences.size(), 2u);
    EXPECT_EQ (motif.occurrences[0].melodyIndex, 0);
    EXPECT_EQ (motif.occurrences[0].startTick, 0);
    EXPECT_EQ (motif.occurrences[0].pitch, 60);
    EXPECT_EQ (motif.occurrences[0].noteIndices, (Ints { 0, 1, 2, 3 }));
    EXPECT_EQ (motif.occurrences[1].melodyIndex, 4);
    // Note 4 starts at 4 * 240 = 960. The occurrence keeps its own start tick as well as its index
    // into the melody.
    EXPECT_EQ (motif.occurrences[1].startTick, 960);
    EXPECT_EQ (motif.occurrences[1].noteIndices, (Ints { 4, 5, 6, 7 }));
}

// Twelve notes a whole tone apart give eleven equal steps, so a window of any length matches at
// each place it fits. The counts therefore show how occurrences are thinned: a six-note window
// fits twice without sharing a note, a seven-note one would need fourteen notes.
TEST (MotifExtractorAlgorithm, findMotifs_overlappingOccurrencesCountOnceAndContainedMotifsGiveWay)
{
    const auto motifs = MotifExtractorAlgorithm::findMotifs (melodyNotes (wholeToneRun), 3, 8, 480);

    // Three steps recur at notes 0, 4 and 8 (taken every four notes); five steps at 0 and 6.
    // Four steps (twice) lie inside the five-step motif, which recurs as often, and are dropped;
    // three steps recur more often than any longer motif and stay.
    ASSERT_EQ (motifs.size(), 2u);

    EXPECT_EQ (motifs[0].intervals, (Ints { 2, 2, 2 }));
    EXPECT_EQ (motifs[0].occurrenceCount, 3);
    // (3 - 1) * 4 = 8 beats the (2 - 1) * 6 = 6 of the five-step motif, so the shorter motif is
    // listed first although it covers no more notes.
    EXPECT_EQ (motifs[0].score, 8);
    EXPECT_EQ (motifs[0].coverage, 12);
    Ints firstIndices;
    for (const auto& occurrence : motifs[0].occurrences)
        firstIndices.push_back (occurrence.melodyIndex);
    EXPECT_EQ (firstIndices, (Ints { 0, 4, 8 }));

    EXPECT_EQ (motifs[1].intervals, (Ints { 2, 2, 2, 2, 2 }));
    EXPECT_EQ (motifs[1].occurrenceCount, 2);
    EXPECT_EQ (motifs[1].score, 6);
    EXPECT_EQ (motifs[1].occurrences[1].melodyIndex, 6);
}

// The grid step is an eighth of a quarter note, 480 / 8 = 60 ticks. Gaps are compared after
// rounding, so uneven playing still yields matching windows: 238 and 242 both become 240.
TEST (MotifExtractorAlgorithm, findMotifs_quantisesGapsToAThirtySecondGridRoundingHalvesUp)
{
    struct Case
    {
        Ints gaps;
        int ppq;
        Ints rhythm;
        const char* what;
    };
    // In the second row 90 / 60 = 1.5 steps, which becomes 2 steps or 120 ticks. In the third row
    // 7 / 8 leaves no whole tick for a step, so the raw gaps 238, 244, 238 and 242, 236, 242 are
    // compared and differ.
    const Case cases[] = {
        { { 238, 244, 238, 240, 242, 236, 242 }, 480, { 240, 240, 240 }, "played slightly off the grid" },
        { { 90, 90, 90, 90, 90, 90, 90 }, 480, { 120, 120, 120 }, "1.5 grid steps round up" },
        { { 238, 244, 238, 240, 242, 236, 242 }, 7, {}, "below eight ticks per quarter there is no grid" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto notes = melodyNotes (figureTwice);
        // Moves each note to the previous onset plus its gap. Seven gaps place eight notes, and
        // the loop starts at 1 because the first note stays at tick 0.
        for (size_t i = 1; i < notes.size(); ++i)
            notes[i].startTick = notes[i - 1].startTick + c.gaps[i - 1];

        const auto motifs = MotifExtractorAlgorithm::findMotifs (notes, 3, 8, c.ppq);
        // An empty rhythm in the table stands for no motif at all, so there is no element to look
        // at afterwards.
        if (c.rhythm.empty())
        {
            EXPECT_TRUE (motifs.empty());
            continue;
        }
        ASSERT_EQ (motifs.size(), 1u);
        EXPECT_EQ (motifs[0].rhythm, c.rhythm);
        EXPECT_EQ (motifs[0].occurrenceCount, 2);
    }
}

// Each row fails for a different reason, so together they pin down the filters: windows without
// any pitch movement, length limits that leave nothing to search, and melodies of fewer than six
// notes even when a window in them recurs.
TEST (MotifExtractorAlgorithm, findMotifs_findsNothingWhereNoWindowRecurs)
{
    struct Case
    {
        std::vector<MidiNote> notes;
        int minLength;
        int maxLength;
        const char* what;
    };

    // Ten notes on five onsets. The six-note minimum applies to the melody, which takes one note
    // per onset, so this input is too short despite its size.
    std::vector<MidiNote> fiveChords;
    for (int onset = 0; onset < 5; ++onset)
        for (auto pitch : { 60, 64 })
            fiveChords.push_back ({ pitch, onset * 480, 400, 100, 0 });

    // figureTwice has seven steps. A minimum of 8 therefore has no window to try, and with a
    // minimum of 4 the only recurring window, three steps long, is out of range.
    const Case cases[] = {
        { melodyNotes ({ 60, 60, 60, 60, 60, 60, 60, 60 }), 3, 8, "a repeated single pitch" },
        { melodyNotes (neverRepeats), 3, 8, "no window recurs" },
        { melodyNotes (figureTwice), 5, 4, "minimum above maximum" },
        { melodyNotes (figureTwice), 8, 12, "minimum above the melody's interval count" },
        { melodyNotes (figureTwice), 4, 8, "only the three-step figure recurs" },
        { fiveChords, 1, 8, "ten notes but only five melody notes" },
        { melodyNotes ({ 60, 62, 60, 62, 60 }), 1, 8, "five notes" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_TRUE (MotifExtractorAlgorithm::findMotifs (c.notes, c.minLength, c.maxLength, 480).empty());
    }
}

// The copy is shifted by the target pitch minus the motif's first pitch, and each note keeps its
// distance in ticks from the motif's start. Notes come out in source list order, with the chord
// notes around the melody note.
TEST (MotifExtractorAlgorithm, placeMotifCopy_bringsTheChordOnTheMelodyChannelAndLeavesOtherChannels)
{
    const std::vector<MidiNote> notes {
        { 60, 0, 400, 90, 0 },
        { 72, 0, 200, 100, 0 },
        { 36, 0, 400, 80, 1 },
        { 64, 0, 400, 90, 0 },
        { 74, 480, 200, 100, 0 },
        { 76, 960, 200, 100, 0 },
    };

    // The indices 1 and 4 pick 72 and 74 as melody. The target pitch 84 is 12 above 72, so the
    // chord notes 60 and 64 move to 72 and 76 while the 36 on the other channel is left behind.
    const auto withIndices = makeMotif ({ 2 }, { 480 }, 0, 0, 72, { 1, 4 });
    const auto placed = MotifExtractorAlgorithm::placeMotifCopy (withIndices, notes, 84, 1000);
    expectNotes (placed, { { 72, 1000, 400 }, { 84, 1000, 200 }, { 76, 1000, 400 }, { 86, 1480, 200 } });
    EXPECT_EQ (placed[1].velocity, 100);

    // Without note indices (the stand-in motif) each position is one note of the list, any channel.
    const auto withoutIndices = makeMotif ({ 12, -36 }, { 0, 0 }, 0, 0, 60, {});
    expectNotes (MotifExtractorAlgorithm::placeMotifCopy (withoutIndices, notes, 62, 10),
                 { { 62, 10, 400 }, { 74, 10, 200 }, { 38, 10, 400 } });

    // Positions past the end of the list stop the copy.
    const auto nearTheEnd = makeMotif ({ 2, 2 }, { 480, 480 }, 4, 480, 74, {});
    expectNotes (MotifExtractorAlgorithm::placeMotifCopy (nearTheEnd, notes, 74, 0), { { 74, 0, 200 }, { 76, 480, 200 } });

    // A negative melody index, note indices outside the list and a motif without occurrences each
    // give an empty copy instead of reading outside the vectors.
    EXPECT_TRUE (MotifExtractorAlgorithm::placeMotifCopy (makeMotif ({ 2 }, { 480 }, -1, 0, 72, {}), notes, 60, 0).empty());
    EXPECT_TRUE (MotifExtractorAlgorithm::placeMotifCopy (makeMotif ({ 2 }, { 480 }, 0, 0, 72, { 9, 10 }), notes, 60, 0).empty());
    EXPECT_TRUE (MotifExtractorAlgorithm::placeMotifCopy (Motif {}, notes, 60, 0).empty());
}

// Each form is a cycle of four slots. With two motifs it mixes A and B, and only the progressive
// form transposes; with one motif, transposition has to supply the contrast in all forms but the
// sequential one.
TEST (MotifExtractorAlgorithm, buildArrangement_laysOutFourCopiesInEachFormWithItsTranspositions)
{
    // A: 60 then 62 an eighth later (span 240 + 480); B: 67 then 65 a quarter later (span 480 + 480).
    const std::vector<MidiNote> notes { { 60, 0, 200, 100, 0 }, { 62, 240, 200, 100, 0 }, { 67, 960, 400, 100, 0 }, { 65, 1440, 400, 100, 0 } };
    // A copy takes the sum of its gaps plus one quarter note, so the next copy starts 480 ticks
    // after the last onset whatever that note's own length is.
    const auto a = makeMotif ({ 2 }, { 240 }, 0, 0, 60, { 0, 1 });
    const auto b = makeMotif ({ -2 }, { 480 }, 2, 960, 67, { 2, 3 });

    struct Copy
    {
        char motif;
        int transpose;
    };
    struct Case
    {
        Type type;
        bool twoMotifs;
        std::vector<Copy> form;
    };
    const Case cases[] = {
        { Type::Sequential, true, { { 'A', 0 }, { 'A', 0 }, { 'B', 0 }, { 'B', 0 } } },
        { Type::Alternating, true, { { 'A', 0 }, { 'B', 0 }, { 'A', 0 }, { 'B', 0 } } },
        { Type::CallResponse, true, { { 'A', 0 }, { 'A', 0 }, { 'B', 0 }, { 'A', 0 } } },
        { Type::Progressive, true, { { 'A', 0 }, { 'B', 0 }, { 'A', 5 }, { 'B', 7 } } },
        { Type::Sequential, false, { { 'A', 0 }, { 'A', 0 }, { 'A', 0 }, { 'A', 0 } } },
        { Type::Alternating, false, { { 'A', 0 }, { 'A', 5 }, { 'A', 0 }, { 'A', -5 } } },
        { Type::CallResponse, false, { { 'A', 0 }, { 'A', 0 }, { 'A', 7 }, { 'A', 0 } } },
        { Type::Progressive, false, { { 'A', 0 }, { 'A', 5 }, { 'A', 7 }, { 'A', 12 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("type " + std::to_string ((int) c.type) + (c.twoMotifs ? " two motifs" : " one motif"));
        // The motif count alone switches between the two sets of forms; the arrangement type and
        // the notes stay the same.
        const auto motifs = c.twoMotifs ? std::vector<Motif> { a, b } : std::vector<Motif> { a };

        std::vector<PlacedNote> expected;
        int position = 0;
        for (const auto& copy : c.form)
        {
            const auto isA = copy.motif == 'A';
            // Start from the motif's own first pitch and add the slot's shift: the last
            // progressive slot plays B from 67 + 7 = 74 down to 72.
            const auto base = (isA ? 60 : 67) + copy.transpose;
            if (isA)
                expected.insert (expected.end(), { { base, position, 200 }, { base + 2, position + 240, 200 } });
            else
                expected.insert (expected.end(), { { base, position, 400 }, { base - 2, position + 480, 400 } });
            // After the loop position is the length of the whole cycle, for example 720 + 720 +
            // 960 + 960 = 3360, and it is then passed on as the target length.
            position += isA ? 720 : 960;
        }

        // The target is exactly one cycle: nothing is repeated or cut.
        expectNotes (MotifExtractorAlgorithm::buildArrangement (motifs, notes, c.type, position, 480), expected);
    }

    EXPECT_TRUE (MotifExtractorAlgorithm::buildArrangement ({}, notes, Type::Sequential, 1920, 480).empty());
}

// A target longer than one cycle restarts the form from its first slot. Notes that start at or
// after the target are dropped, and one that crosses it is shortened: 3880 - 3840 leaves 40 of 200
// ticks.
TEST (MotifExtractorAlgorithm, buildArrangement_tilesTheCycleAndCutsEverythingAtTheTargetLength)
{
    const std::vector<MidiNote> notes { { 60, 0, 200, 100, 0 }, { 62, 240, 200, 100, 0 } };
    const auto a = makeMotif ({ 2 }, { 240 }, 0, 0, 60, { 0, 1 });

    // One cycle is four spans of 720 = 2880 ticks; the target ends 40 ticks into the note at 3840.
    const auto arranged = MotifExtractorAlgorithm::buildArrangement ({ a }, notes, Type::Sequential, 3880, 480);

    expectNotes (arranged, {
                               { 60, 0, 200 },
                               { 62, 240, 200 },
                               { 60, 720, 200 },
                               { 62, 960, 200 },
                               { 60, 1440, 200 },
                               { 62, 1680, 200 },
                               { 60, 2160, 200 },
                               { 62, 2400, 200 },
                               { 60, 2880, 200 },
                               { 62, 3120, 200 },
                               { 60, 3600, 200 },
                               { 62, 3840, 40 },
                           });
}

// Runs the algorithm on files and reads the results back. Tests that need other random choices
// call fixSeedClock again before run.
class MotifExtractorAlgorithmTest : public AlgorithmFileTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up before the clock is fixed, so this test's clock value is the
        // one in force when the test body starts.
        AlgorithmFileTest::SetUp();
        fixSeedClock (1234567);
    }

    // Returns one result per requested variation, failed ones included. Leaving parameters out
    // passes a void var, so each setting takes its default.
    std::vector<AlgorithmResult> run (const juce::File& source, int variationCount, const juce::var& parameters = {})
    {
        return processWith<MotifExtractorAlgorithm> (source, variationCount, parameters, 99);
    }

    // Reads track 0, the only track the algorithm is expected to write. An unreadable file gives
    // an empty list, so tests check success or emptiness as well.
    static std::vector<MidiNote> outputNotes (const AlgorithmResult& result)
    {
        return mtf::readNotes (juce::File (result.outputPath));
    }
};

// The name depends on the requested count: several variations are numbered from Motif1 whether or
// not they succeed, while a single one takes the arrangement text and stays unnamed on failure.
TEST_F (MotifExtractorAlgorithmTest, process_namesVariationsMotifNEvenWhenTheyFailAndASingleOneAfterItsArrangement)
{
    const auto good = mtf::writeNotes (input ("good.mid"), melodyFileNotes (figureTwice));
    const auto fiveNotes = mtf::writeNotes (input ("five.mid"), melodyFileNotes ({ 60, 62, 64, 65, 67 }));
    const auto arrangement = makeParams ({ { "arrangement", "Call-Response" } });

    struct Case
    {
        juce::File source;
        int count;
        juce::var params;
        juce::StringArray names;
        bool success;
        const char* what;
    };
    // Five notes are one short of the minimum, which makes that file the failing input. Counts of
    // 0 and below must give an empty list rather than an error result.
    const Case cases[] = {
        { good, 3, {}, { "Motif1", "Motif2", "Motif3" }, true, "three variations" },
        { fiveNotes, 3, {}, { "Motif1", "Motif2", "Motif3" }, false, "three failed variations" },
        { good, 1, arrangement, { "Call-Response" }, true, "one variation carries the arrangement text as passed" },
        { good, 1, {}, { "Sequential" }, true, "the default arrangement" },
        { fiveNotes, 1, arrangement, { "" }, false, "one failed variation has no name" },
        { good, 0, {}, {}, true, "no variations" },
        { good, -2, {}, {}, true, "a negative count" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto results = run (c.source, c.count, c.params);
        ASSERT_EQ ((int) results.size(), c.names.size());
        for (size_t i = 0; i < results.size(); ++i)
        {
            EXPECT_EQ (results[i].name, c.names[(int) i]);
            EXPECT_EQ (results[i].success, c.success);
            if (c.success)
            {
                EXPECT_TRUE (juce::File (results[i].outputPath).existsAsFile());
                // The prefix is the same for each variation, so it is only the part after it that
                // can tell their files apart.
                EXPECT_TRUE (juce::File (results[i].outputPath).getFileName().startsWith ("good_MotifExtract_1_"));
            }
            else
            {
                EXPECT_EQ (results[i].errorMessage, "Not enough notes for motif extraction (minimum 6 required)");
                EXPECT_TRUE (results[i].outputPath.isEmpty());
            }
        }
    }
}

// The second run passes the minimum length as text and the maximum as a number, and both must
// arrive as integers. The arrangement is logged as passed, not as the form it is resolved to.
TEST_F (MotifExtractorAlgorithmTest, process_logsItsSettingsOnceAndReadsOnlyTheKeysGiven)
{
    mtf::writeNotes (input(), melodyFileNotes (figureTwice));

    run (input(), 2);
    EXPECT_TRUE (readLog().contains ("[DEBUG] MotifExtractor: Processing input.mid arrangement=Sequential minLength=3 maxLength=8 variations=2"));

    run (input(), 1, makeParams ({ { "arrangement", "ABAB" }, { "minMotifLength", "4" }, { "maxMotifLength", 6 }, { "loopDuration", 2.0 } }));
    EXPECT_TRUE (readLog().contains ("MotifExtractor: Processing input.mid arrangement=ABAB minLength=4 maxLength=6 variations=1"));

    // One line per call, nothing per variation.
    auto lines = juce::StringArray::fromLines (readLog());
    lines.removeEmptyStrings();
    int motifLines = 0;
    for (const auto& line : lines)
        motifLines += line.contains ("MotifExtractor:") ? 1 : 0;
    // Two runs with three variations between them: a line per variation would make this 3 or more.
    EXPECT_EQ (motifLines, 2);
}

// A bar is taken as four quarter notes, 4 * 480 = 1920 ticks. Both the notes and the end of the
// track must respect that length, because the track end decides where a loop restarts.
TEST_F (MotifExtractorAlgorithmTest, process_numBarsGivesExactlyThatLengthWithNothingPastIt)
{
    // Notes of 700 ticks at a 240 tick gap ring far beyond the next onset, so some would sound
    // past the last bar if only their start were limited.
    mtf::writeNotes (input(), melodyFileNotes (figureTwice, 240, 700));

    for (auto numBars : { 1, 2, 5 })
    {
        SCOPED_TRACE ("bars " + std::to_string (numBars));
        const auto results = run (input(), 1, makeParams ({ { "numBars", numBars } }));
        ASSERT_TRUE (results[0].success) << results[0].errorMessage;

        const auto midi = mtf::readFile (juce::File (results[0].outputPath));
        ASSERT_EQ (midi.getNumTracks(), 1);
        EXPECT_EQ (midi.getTimeFormat(), 480);
        // Equality matters here: a track that ended with its last note would be shorter than the
        // loop whenever the loop closes with a rest.
        EXPECT_EQ (midi.getTrack (0)->getEndTime(), 1920.0 * numBars);

        const auto notes = outputNotes (results[0]);
        ASSERT_FALSE (notes.empty());
        for (const auto& note : notes)
        {
            EXPECT_LT (note.startTick, 1920 * numBars);
            EXPECT_LE (note.startTick + note.durationTicks, 1920 * numBars);
        }
    }
}

TEST_F (MotifExtractorAlgorithmTest, process_withoutARecurringMotifPlaysTheFirstNotesInTheOneMotifForm)
{
    // Ten notes, nothing recurs: the stand-in is the first five (10 / 2), spanning 4 * 480 + 480.
    mtf::writeNotes (input(), melodyFileNotes (neverRepeats, 480, 400));

    const auto results = run (input(), 1, makeParams ({ { "arrangement", "Alternating" }, { "numBars", 6 } }));
    ASSERT_TRUE (results[0].success) << results[0].errorMessage;

    // A, A + 5, A, A - 5 at 0, 2400, 4800, 7200; the cycle (9600) repeats once up to 11520 ticks.
    std::vector<PlacedNote> expected;
    // The fifth entry is the first slot of the repeated cycle, so its shift is back to 0.
    const int transpositions[] = { 0, 5, 0, -5, 0 };
    for (int copy = 0; copy < 5; ++copy)
        for (int i = 0; i < 5; ++i)
            if (copy * 2400 + i * 480 < 11520)
                expected.push_back ({ neverRepeats[(size_t) i] + transpositions[copy], copy * 2400 + i * 480, 400 });

    expectNotes (outputNotes (results[0]), expected);
}

TEST_F (MotifExtractorAlgorithmTest, process_copiesBringTheMelodyChordButNotOtherChannels)
{
    // The figure twice on channel 1, its first note voiced as a chord; a bass on channel 2 under it.
    auto melody = melodyFileNotes (figureTwice);
    // Raising the figure an octave makes its first note 72, above the chord notes 64 and 67 added
    // next. At the original 60 it would lie below them and no longer be the top of the chord.
    for (auto& note : melody)
        note.pitch += 12;
    for (auto start : { 0, 960 })
        for (auto pitch : { 64, 67 })
            melody.push_back ({ pitch, start, 200, 1 });
    const auto bass = mtf::makeSequence ({ { 36, 0, 200, 2 }, { 36, 960, 200, 2 } });
    mtf::writeTracks (input(), 480, { mtf::makeSequence (melody), bass });

    const auto results = run (input(), 1, makeParams ({ { "numBars", 2 } }));
    ASSERT_TRUE (results[0].success) << results[0].errorMessage;

    // One motif (span 720 + 480), four copies at 0, 1200, 2400 and 3600 (cut at 3840).
    const auto notes = outputNotes (results[0]);
    for (auto copyStart : { 0, 1200, 2400 })
    {
        SCOPED_TRACE ("copy at " + std::to_string (copyStart));
        // Multisets ignore the order of notes on one tick but still catch a doubled one.
        std::multiset<int> atStart, later;
        for (const auto& note : notes)
        {
            if (note.startTick == copyStart)
                atStart.insert (note.pitch);
            else if (note.startTick > copyStart && note.startTick < copyStart + 1200)
                later.insert (note.pitch);
        }
        EXPECT_EQ (atStart, (std::multiset<int> { 64, 67, 72 }));
        EXPECT_EQ (later, (std::multiset<int> { 74, 76, 72 }));
    }
    for (const auto& note : notes)
    {
        EXPECT_NE (note.pitch, 36);
        EXPECT_EQ (note.channel, 0);
    }
}

// Pitches leave the range both in the source and through transposition. Folding by whole octaves
// keeps the pitch class: 122 is still too high at 110 and lands on 98, and 124 + 5 = 129 becomes
// 105.
TEST_F (MotifExtractorAlgorithmTest, process_copiesTransposedPastTheKeyboardComeBackOnItByOctaves)
{
    auto high = figureTwice;
    for (auto& pitch : high)
        pitch += 60;   // 120, 122, 124, 120, ...
    mtf::writeNotes (input(), melodyFileNotes (high));

    // The two bars end at 3840, so the fourth copy, at 3600, has room for just its first note: 120
    // + 12 = 132, folded to 108.
    const auto results = run (input(), 1, makeParams ({ { "arrangement", "Progressive" }, { "numBars", 2 } }));
    ASSERT_TRUE (results[0].success) << results[0].errorMessage;

    // A, A + 5, A + 7, A + 12 at 0, 1200, 2400, 3600, each note folded into 21 ... 108 with its
    // pitch class (once nothing above 127 was written and the rest reached 127).
    const auto notes = outputNotes (results[0]);
    std::vector<PlacedNote> expected {
        { 108, 0, 200 },
        { 98, 240, 200 },
        { 100, 480, 200 },
        { 108, 720, 200 },
        { 101, 1200, 200 },
        { 103, 1440, 200 },
        { 105, 1680, 200 },
        { 101, 1920, 200 },
        { 103, 2400, 200 },
        { 105, 2640, 200 },
        { 107, 2880, 200 },
        { 103, 3120, 200 },
        { 108, 3600, 200 },
    };
    expectNotes (notes, expected);
}

// Covers both sides of the seeded choice: with one candidate the seed has no effect, and with two
// close candidates it picks which comes first. Results must repeat for one clock value and vary
// across values.
TEST_F (MotifExtractorAlgorithmTest, process_oneClockGivesOneFileAndVariationsDifferOnlyInTheShuffle)
{
    const auto single = mtf::writeNotes (input ("single.mid"), melodyFileNotes (figureTwice));
    const auto twoMotifs = mtf::writeNotes (input ("two.mid"), melodyFileNotes (wholeToneRun));

    // One motif above the threshold: every variation is the same loop.
    const auto singleRun = run (single, 3);
    ASSERT_EQ (singleRun.size(), 3u);
    std::vector<PlacedNote> firstLoop;
    for (const auto& note : outputNotes (singleRun[0]))
        firstLoop.push_back ({ note.pitch, note.startTick, note.durationTicks });
    EXPECT_FALSE (firstLoop.empty());
    for (const auto& result : singleRun)
    {
        ASSERT_TRUE (result.success) << result.errorMessage;
        expectNotes (outputNotes (result), firstLoop);
    }

    // Two motifs score within three quarters of each other: a variation starts with one or the
    // other, as its own random source decides, and the same clock reading decides the same.
    auto noteCounts = [] (const std::vector<AlgorithmResult>& results) {
        Ints counts;
        for (const auto& result : results)
        {
            // Non-fatal on purpose of type: gtest's fatal assertions return void and do not
            // compile in a lambda that returns a value.
            EXPECT_TRUE (result.success) << result.errorMessage;
            counts.push_back ((int) outputNotes (result).size());
        }
        return counts;
    };

    std::set<int> sizes;
    // Eight clock values with four variations each give 32 choices, enough for both outcomes to be
    // expected in sizes. A change to how seeds are derived can shift which clock gives which
    // outcome without breaking the test.
    for (juce::int64 clock : { 1, 2, 3, 4, 5, 6, 7, 8 })
    {
        fixSeedClock (clock * 1000);
        const auto once = run (twoMotifs, 4);
        const auto again = run (twoMotifs, 4);
        const auto onceSizes = noteCounts (once);
        EXPECT_EQ (onceSizes, noteCounts (again));
        for (size_t i = 0; i < once.size(); ++i)
        {
            const auto a = outputNotes (once[i]);
            const auto b = outputNotes (again[i]);
            ASSERT_EQ (a.size(), b.size());
            for (size_t n = 0; n < a.size(); ++n)
            {
                EXPECT_EQ (a[n].pitch, b[n].pitch);
                EXPECT_EQ (a[n].startTick, b[n].startTick);
            }
        }
        // The loop length is the source's own end, 11 * 240 + 200 = 2840 ticks. Copies at 0, 1200
        // and 2400 give 4 + 4 + 2 notes; copies at 0 and 1680 give 6 + 5.
        sizes.insert (onceSizes.begin(), onceSizes.end());
    }
    // Sequential A A B B cut at 2840 ticks: a three-step A (span 1200) leaves 10 notes, a
    // five-step A (span 1680) 11.
    EXPECT_EQ (sizes, (std::set<int> { 10, 11 }));
}

// Checks both which error is reported and which of several problems is reported first. The
// header-only cases hold a single note yet must report the time format, so that check comes before
// the one for too few notes.
TEST_F (MotifExtractorAlgorithmTest, process_degenerateInputFailsCleanlyOrStillMakesALoop)
{
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> write;
        const char* error;
    };

    juce::MidiMessageSequence tempoOnly;
    tempoOnly.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0);

    const auto eightNotes = melodyFileNotes (figureTwice);
    // A null error marks input that must still succeed. The last two rows have too few ticks for a
    // rhythm grid and no time between onsets, so nothing there may divide by a zero step or make a
    // copy of zero length.
    const Case cases[] = {
        { "missing file", [] (const juce::File& f) { f.deleteFile(); }, "Failed to open source file" },
        { "empty file", [] (const juce::File& f) { mtf::writeBytes (f, {}); }, "Failed to parse MIDI file" },
        { "not MIDI", [] (const juce::File& f) { mtf::writeBytes (f, juce::MemoryBlock ("not a MIDI file", 15)); },
          "Failed to parse MIDI file" },
        { "no tracks", [] (const juce::File& f) { mtf::writeBytes (f, mtf::bytesWithNoTracks()); }, "No note events found in MIDI file" },
        { "tempo only", [&] (const juce::File& f) { mtf::writeTracks (f, 480, { tempoOnly }); }, "No note events found in MIDI file" },
        { "one note", [] (const juce::File& f) { mtf::writeNotes (f, { { 60, 0, 480 } }); },
          "Not enough notes for motif extraction (minimum 6 required)" },
        // Without ticks per quarter note there are no beats to measure motifs in.
        { "time format 0", [] (const juce::File& f) { mtf::writeBytes (f, mtf::bytesWithTimeFormat (0)); },
          AlgorithmVariation::unsupportedTimeFormat },
        { "SMPTE time format", [] (const juce::File& f) { mtf::writeBytes (f, mtf::bytesWithTimeFormat (0xe728)); },
          AlgorithmVariation::unsupportedTimeFormat },
        { "SMPTE time format, eight notes", [&] (const juce::File& f) {
             // The header's time format patched to 25 frames of 40 subframes (JUCE's own setter
             // shifts a negative value).
             mtf::writeNotes (f, eightNotes);
             juce::MemoryBlock bytes;
             f.loadFileAsData (bytes);
             // Bytes 12 and 13 follow the chunk name, its length, the format and the track count,
             // and hold the time format with the high byte first. With eight notes in the file,
             // the note count cannot be the reason for refusing it.
             bytes[12] = (char) 0xe7;
             bytes[13] = (char) 0x28;
             mtf::writeBytes (f, bytes);
         },
          AlgorithmVariation::unsupportedTimeFormat },
        { "drum channel only", [&] (const juce::File& f) { mtf::writeNotes (f, melodyFileNotes (figureTwice, 240, 200, 10)); }, AlgorithmVariation::noPitchedNotes },
        { "two ticks per quarter note", [] (const juce::File& f) { mtf::writeNotes (f, melodyFileNotes (figureTwice, 1, 1), 2); }, nullptr },
        { "six notes at one tick", [] (const juce::File& f) { mtf::writeNotes (f, melodyFileNotes ({ 60, 62, 64, 65, 67, 69 }, 0)); }, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        resetOutputFolder();
        c.write (input());

        // Two variations are requested so that the same failure is seen in each result, not only
        // in the first.
        const auto results = run (input(), 2);
        ASSERT_EQ (results.size(), 2u);
        for (const auto& result : results)
        {
            if (c.error != nullptr)
            {
                expectFailure (result, c.error);
            }
            else
            {
                ASSERT_TRUE (result.success) << result.errorMessage;
                const auto midi = mtf::readFile (juce::File (result.outputPath));
                EXPECT_GT (midi.getTimeFormat(), 0);
                EXPECT_FALSE (outputNotes (result).empty());
            }
        }
        if (c.error != nullptr)
            expectNoOutputFiles();
    }
}

// Goes through the manager with a JSON object, so it covers what direct calls skip: looking up the
// id, reading variationCount, and passing names and ids on to the outputs.
TEST_F (MotifExtractorAlgorithmTest, runAlgorithm_isRegisteredUnderItsId)
{
    mtf::writeNotes (input(), melodyFileNotes (figureTwice));
    AlgorithmManager manager;

    const auto outputs = manager.runAlgorithm (input().getFullPathName(), "motifextractor",
                                               juce::JSON::parse (R"({ "variationCount": 2 })"));

    ASSERT_EQ (outputs.size(), 2u);
    for (size_t i = 0; i < outputs.size(); ++i)
    {
        EXPECT_TRUE (outputs[i].success);
        EXPECT_EQ (outputs[i].algorithmId, "motifextractor");
        EXPECT_EQ (outputs[i].name, "Motif" + juce::String ((int) i + 1));
        // Output files must land directly in the cache folder, not beside the source file or in a
        // subfolder.
        EXPECT_EQ (juce::File (outputs[i].outputPath).getParentDirectory(), getCacheFolder());
    }
}

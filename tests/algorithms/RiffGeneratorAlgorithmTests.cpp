/*
 * Checks the riff generator first through its static helpers, which take literal pitches and
 * ticks, and then through whole runs on MIDI files. A whole run writes a source file, generates
 * riffs from it, and reads back the produced notes and the log lines. The helper tables fix the
 * rules for pitch order, mirroring, rhythm and chord detection, and the expected notes of the
 * later tests follow from those rules. Tests on the fixture share its input file, output folder
 * and log, so a test that loops over several cases has to separate what one case leaves behind
 * from the next.
 */
#include "algorithms/AlgorithmManager.h"
#include "algorithms/RiffGeneratorAlgorithm.h"
#include "core/SettingsManager.h"
#include "tests/algorithms/AlgorithmFileTest.h"
#include "tests/algorithms/MidiTestFiles.h"
#include "theory/SeededRandom.h"

#include <algorithm>
#include <functional>
#include <set>

namespace mtf = midi_test_files;

namespace
{
    using Pitches = std::vector<int>;

    // Start and duration are in ticks. There is no channel field because expectNotes requires
    // channel 0 of every note it compares.
    struct ExpectedNote
    {
        int pitch;
        int startTick;
        int durationTicks;
        int velocity;
    };

    // Compares by position, so the expected notes must be listed in the order the reader returns
    // them. The size check is an ASSERT because the loop indexes both vectors with the same i. It
    // leaves only this helper, and the calling test carries on after a mismatch.
    void expectNotes (const std::vector<MidiNote>& actual, const std::vector<ExpectedNote>& expected)
    {
        ASSERT_EQ (actual.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            SCOPED_TRACE ("note " + std::to_string (i));
            EXPECT_EQ (actual[i].pitch, expected[i].pitch);
            EXPECT_EQ (actual[i].startTick, expected[i].startTick);
            EXPECT_EQ (actual[i].durationTicks, expected[i].durationTicks);
            EXPECT_EQ (actual[i].velocity, expected[i].velocity);
            EXPECT_EQ (actual[i].channel, 0);
        }
    }

    // Takes a juce::var rather than an int so that a test can pass a number or a text and have it
    // reach the algorithm with that type. The returned var holds a counted reference to the
    // DynamicObject, so nobody has to delete it.
    juce::var numBarsParams (const juce::var& numBars)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("numBars", numBars);
        return juce::var (object);
    }

    // One full bar of 4/4 at 480 ticks per quarter note: 4 * 480 = 1920.
    const std::vector<mtf::Note> cMajorWholeBar { { 60, 0, 1920 }, { 64, 0, 1920 }, { 67, 0, 1920 } };
}

// Order 2 fits the index min(i, count - 1 - i): five notes use indices 0, 1, 2, 1, 0, and two
// notes use 0, 0, so the lowest tone repeats. Order 3 alternates index 0 with count - 1. With four
// notes on two tones that is 0, 3, 0, 3, and 3 is clamped to 1. An order outside 0 to 3 gives an
// empty list, and so does a missing tone list or a count of 0.
TEST (RiffGeneratorAlgorithm, orderChordTones_takesIndicesInPresetOrderClampedToTheLastTone)
{
    struct Case
    {
        Pitches tones;
        int count;
        int order;
        Pitches expected;
        const char* what;
    };
    const Case cases[] = {
        { { 60, 64, 67 }, 3, 0, { 60, 64, 67 }, "upwards" },
        { { 60, 64, 67 }, 3, 1, { 67, 64, 60 }, "downwards" },
        { { 60, 64, 67 }, 2, 2, { 60, 60 }, "up and back, two" },
        { { 60, 64, 67 }, 3, 2, { 60, 64, 60 }, "up and back, three" },
        { { 60, 64, 67, 71 }, 5, 2, { 60, 64, 67, 64, 60 }, "up and back, five" },
        { { 60, 64, 67 }, 3, 3, { 60, 67, 60 }, "low high low" },
        { { 60, 64 }, 4, 0, { 60, 64, 64, 64 }, "more notes than tones repeat the top" },
        { { 60, 64 }, 4, 3, { 60, 64, 60, 64 }, "index n - 1 clamps to the top tone" },
        { { 60, 64, 67 }, 3, 4, {}, "unknown order" },
        { { 60, 64, 67 }, 3, -1, {}, "negative order" },
        { {}, 3, 0, {}, "no tones" },
        { { 60, 64, 67 }, 0, 0, {}, "no notes" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (RiffGeneratorAlgorithm::orderChordTones (c.tones, c.count, c.order), c.expected);
    }
}

// A tone at position p of the ascending tones becomes the one at size - 1 - p. With three tones,
// 60 at position 0 turns into 67 at position 2, while 64 at position 1 maps to itself. A pitch
// that is not among the tones is handled as position 0 and therefore becomes the highest tone.
TEST (RiffGeneratorAlgorithm, mirrorChordTones_reflectsEachPitchWithinTheTonesAndTreatsStrangersAsTheLowest)
{
    struct Case
    {
        Pitches pitches;
        Pitches tones;
        Pitches expected;
        const char* what;
    };
    const Case cases[] = {
        { { 60, 60 }, { 60, 64, 67 }, { 67, 67 }, "lowest becomes highest" },
        { { 60, 64, 67 }, { 60, 64, 67 }, { 67, 64, 60 }, "middle stays" },
        { { 62 }, { 60, 64, 67 }, { 67 }, "not a tone counts as position 0" },
        { { 60, 64 }, {}, { 60, 64 }, "no tones leaves the pitches" },
        { {}, { 60, 64 }, {}, "no pitches" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (RiffGeneratorAlgorithm::mirrorChordTones (c.pitches, c.tones), c.expected);
    }
}

// Rhythm 0 places its six onsets at 0, 0.75, 1.5, 2.25, 3 and 3.5 times q, which with q = 480
// gives 0, 360, 720, 1080, 1440 and 1680. The small q of 5 is there because its products are not
// whole numbers and so show the rounding direction. A count of zero or less and an unknown rhythm
// both give an empty template instead of an error.
TEST (RiffGeneratorAlgorithm, makeRhythmTemplate_truncatesFractionalOnsetsAndCutsToTheCount)
{
    struct Case
    {
        int rhythm;
        int q;
        int maxCount;
        Pitches expected;
    };
    const Case cases[] = {
        { 0, 480, 10, { 0, 360, 720, 1080, 1440, 1680 } },
        { 0, 96, 3, { 0, 72, 144 } },
        { 0, 5, 10, { 0, 3, 7, 11, 15, 17 } },   // 3.75, 7.5, 11.25, 17.5 truncated
        { 1, 480, 4, { 0, 480, 960, 1440 } },
        { 2, 5, 4, { 2, 7, 12, 17 } },   // q / 2 is an integer division
        { 3, 480, 5, { 0, 360, 720, 1080, 1440 } },
        { 3, 480, 0, {} },
        { 1, 480, -2, {} },
        { 4, 480, 4, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("rhythm " + std::to_string (c.rhythm) + " q " + std::to_string (c.q));
        EXPECT_EQ (RiffGeneratorAlgorithm::makeRhythmTemplate (c.rhythm, c.q, c.maxCount), c.expected);
    }
}

// The total durations in bar 0 are 600 for pitch 72, 500 for 67, 450 for 60, 400 for 64 and 50 for
// 48, so 48 is the fifth and is dropped. The survivors come back sorted by pitch, not by weight.
// The last note starts at 1919 + 1921 = 3840, the very first tick of bar 2, since 3840 / 1920 = 2.
TEST (RiffGeneratorAlgorithm, detectChordTonesPerBar_keepsTheFourLongestSoundingPitchesPerBarAscending)
{
    const std::vector<MidiNote> notes {
        // bar 0: 72 sounds longest in total (two notes), 48 is the shortest and drops out
        { 72, 0, 300, 100, 0 },
        { 72, 960, 300, 100, 0 },
        { 67, 0, 500, 100, 0 },
        { 64, 0, 400, 100, 0 },
        { 60, 0, 450, 100, 0 },
        { 48, 100, 50, 100, 0 },
        // bar 2 (bar 1 has no notes); a note is counted in the bar it starts in, whatever its length
        { 62, 1919 + 1921, 5000, 100, 0 },
    };

    const auto tones = RiffGeneratorAlgorithm::detectChordTonesPerBar (notes, 480);

    // The result is keyed by bar number and holds only bars in which a note starts. That is why
    // there are two entries, at 0 and 2, and none for bar 1. Code that walks the bars has to cope
    // with such gaps.
    ASSERT_EQ (tones.size(), 2u);
    EXPECT_EQ (tones.at (0), (Pitches { 60, 64, 67, 72 }));
    EXPECT_EQ (tones.at (2), (Pitches { 62 }));
}

// All twenty pitches weigh 480 ticks, so a tie goes to the lower pitch and the four lowest remain.
TEST (RiffGeneratorAlgorithm, detectChordTonesPerBar_equalWeightsGiveTheSameFourEveryTime)
{
    // Many pitches of equal weight (enough for an unstable sort to reorder them): which four
    // survive must not depend on the sort's whims.
    std::vector<MidiNote> notes;
    for (auto pitch : { 67, 60, 71, 64, 62, 72, 74, 76, 77, 79, 81, 83, 84, 86, 88, 89, 91, 93, 95, 96 })
        notes.push_back ({ pitch, 0, 480, 100, 0 });

    const auto tones = RiffGeneratorAlgorithm::detectChordTonesPerBar (notes, 480);
    ASSERT_EQ (tones.size(), 1u);
    EXPECT_EQ (tones.at (0), (Pitches { 60, 62, 64, 67 }));

    // The same notes in the opposite order must give the same chord, so the result cannot depend
    // on the order of the input either.
    std::reverse (notes.begin(), notes.end());
    EXPECT_EQ (RiffGeneratorAlgorithm::detectChordTonesPerBar (notes, 480).at (0), tones.at (0));
}

// Offers two ways in: run goes through the algorithm's processing, including the choice of
// presets, while variant calls the generator directly with one chosen preset.
class RiffGeneratorAlgorithmTest : public AlgorithmFileTest
{
protected:
    // The seed decides the preset only when a single variation is asked for. The default
    // parameters are an empty var, which leaves the riff length to the content.
    std::vector<AlgorithmResult> run (const juce::File& source, int variationCount, const juce::var& parameters = {},
                                      juce::int64 seed = 1)
    {
        return processWith<RiffGeneratorAlgorithm> (source, variationCount, parameters, seed);
    }

    // The presetIndex must be a valid position in the preset list, as it is used for indexing
    // without a check here. A numBars of 0 takes the length from the source notes.
    AlgorithmResult variant (const juce::File& source, int presetIndex, int numBars)
    {
        return RiffGeneratorAlgorithm::generateVariant (source, outputFolder,
                                                        RiffGeneratorAlgorithm::getArrangementPresets()[(size_t) presetIndex],
                                                        numBars, 0);
    }
};

// Covers the route through the manager, which looks the algorithm up by its id and receives the
// variation count as JSON.
TEST_F (RiffGeneratorAlgorithmTest, runAlgorithm_cMajorBarWithTwoVariationsGivesRiff1AndRiff2OfPresetsZeroAndOne)
{
    mtf::writeNotes (input(), cMajorWholeBar);
    AlgorithmManager manager;

    const auto outputs = manager.runAlgorithm (input().getFullPathName(), "riffgenerator",
                                               juce::JSON::parse (R"({ "variationCount": 2 })"));

    ASSERT_EQ (outputs.size(), 2u);
    EXPECT_EQ (outputs[0].name, "Riff1");
    EXPECT_EQ (outputs[1].name, "Riff2");
    for (const auto& output : outputs)
    {
        EXPECT_TRUE (output.success);
        EXPECT_EQ (output.algorithmId, "riffgenerator");
        EXPECT_EQ (juce::File (output.outputPath).getParentDirectory(), getCacheFolder());
    }
    // Only the start of the file name is compared: the source's name without its extension, then
    // the variation number counted from 1.
    EXPECT_TRUE (juce::File (outputs[0].outputPath).getFileName().startsWith ("input_Riff_1_"));
    EXPECT_TRUE (juce::File (outputs[1].outputPath).getFileName().startsWith ("input_Riff_2_"));

    // Preset 0 "A_BA": order 2 of two notes is C4, C4 on the dotted-eighth grid, sixteenths.
    const auto riff1 = mtf::readFile (juce::File (outputs[0].outputPath));
    EXPECT_EQ (riff1.getTimeFormat(), 480);
    EXPECT_EQ (riff1.getNumTracks(), 1);
    expectNotes (mtf::readNotes (juce::File (outputs[0].outputPath)), { { 60, 0, 120, 82 }, { 60, 360, 120, 88 } });

    // Preset 1 "AA_B": upwards on the off-beat eighths.
    expectNotes (mtf::readNotes (juce::File (outputs[1].outputPath)), { { 60, 240, 120, 82 }, { 64, 720, 120, 88 } });

    // With numBars=0 the bar count comes from the content: the chord ends at tick 1920, which
    // fills exactly one bar.
    const auto log = readLog();
    EXPECT_TRUE (log.contains ("[DEBUG] RiffGenerator: Processing input.mid variants=2 presetIdx=0"));
    EXPECT_TRUE (log.contains ("RiffGenerator: contentEnd=1920 numBars=0 bars=1 totalTicks=1920"));
    // The escaped bytes are a dash in UTF-8. They go through CharPointer_UTF8 because juce::String
    // expects plain ASCII from an ordinary char literal.
    EXPECT_TRUE (log.contains (juce::String (juce::CharPointer_UTF8 ("RiffGenerator: Variant 1 \xe2\x80\x94 2 notes arrangement=A_BA"))));
    EXPECT_TRUE (log.contains (juce::String (juce::CharPointer_UTF8 ("RiffGenerator: Variant 2 \xe2\x80\x94 2 notes arrangement=AA_B"))));
}

// A count of zero or less gives no results, and a count above the five presets is cut to five, so
// 7 gives 5. For the counts from 2 up to 5, variation i uses preset i.
TEST_F (RiffGeneratorAlgorithmTest, process_variationCountGivesUpToFiveResultsInPresetOrder)
{
    mtf::writeNotes (input(), cMajorWholeBar);
    const auto& presets = RiffGeneratorAlgorithm::getArrangementPresets();

    struct Case
    {
        int count;
        size_t results;
    };
    for (const auto& c : { Case { 0, 0 }, Case { -3, 0 }, Case { 3, 3 }, Case { 5, 5 }, Case { 7, 5 } })
    {
        SCOPED_TRACE ("count " + std::to_string (c.count));
        const auto results = run (input(), c.count);
        ASSERT_EQ (results.size(), c.results);
        for (size_t i = 0; i < results.size(); ++i)
        {
            EXPECT_TRUE (results[i].success) << results[i].errorMessage;
            EXPECT_EQ (results[i].name, "Riff" + juce::String ((int) i + 1));
            const auto line = juce::String (juce::CharPointer_UTF8 ("RiffGenerator: Variant "))
                              + juce::String ((int) i + 1) + juce::String (juce::CharPointer_UTF8 (" \xe2\x80\x94 "));
            // Ties the log to the file: the note count in the log line must equal the number of
            // notes read back from that variation's output.
            EXPECT_TRUE (readLog().contains (line + juce::String (mtf::readNotes (juce::File (results[i].outputPath)).size())
                                             + " notes arrangement=" + presets[i].pattern));
        }
    }
}

// With one variation the preset is no longer number 0 but a draw from the seed.
TEST_F (RiffGeneratorAlgorithmTest, process_singleVariationTakesItsPresetFromTheSeed)
{
    mtf::writeNotes (input(), cMajorWholeBar);
    const auto& presets = RiffGeneratorAlgorithm::getArrangementPresets();

    std::set<int> seen;
    for (juce::int64 seed : { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 })
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        // Repeats the draw the algorithm is expected to make: the first number from a generator
        // with the same seed. Another draw placed before it in the algorithm would shift the
        // preset and break this test.
        const auto expected = SeededRandom ((juce::uint64) seed).nextInt (0, 4);
        seen.insert (expected);

        const auto results = run (input(), 1, {}, seed);
        ASSERT_EQ (results.size(), 1u);
        ASSERT_TRUE (results[0].success) << results[0].errorMessage;
        // The name counts variations, not presets, so it stays "Riff1" whichever preset was drawn.
        EXPECT_EQ (results[0].name, "Riff1");

        const auto log = readLog();
        // The log still holds the lines of the earlier seeds, so only the text after the last
        // "Processing" entry belongs to this run. The searched words themselves are cut off, which
        // is why the next check starts with a space. Its closing newline makes sure the whole
        // index is compared.
        const auto lastProcessing = log.fromLastOccurrenceOf ("RiffGenerator: Processing", false, false);
        EXPECT_TRUE (lastProcessing.startsWith (" input.mid variants=1 presetIdx=" + juce::String (expected) + "\n"));
        EXPECT_TRUE (lastProcessing.contains ("arrangement=" + presets[(size_t) expected].pattern));
    }
    // Ten seeds must reach at least two different presets, otherwise a fixed index could satisfy
    // the loop above.
    EXPECT_GT (seen.size(), 1u);
}

// Each character of the pattern governs one bar, and bar n starts at 1920 * n, so the "B" bar
// begins at 3840 and the last "A" at 5760. The velocities start again at 82 in each bar that
// plays.
TEST_F (RiffGeneratorAlgorithmTest, generateVariant_fourBarsRestMirrorAndReuseTheOnlyChord)
{
    mtf::writeNotes (input(), cMajorWholeBar);

    const auto result = variant (input(), 0, 4);
    ASSERT_TRUE (result.success) << result.errorMessage;

    // "A_BA": bar 1 rests, bar 2 mirrors C4 C4 to G4 G4, bar 3 plays the figure again.
    expectNotes (mtf::readNotes (juce::File (result.outputPath)), {
                                                                      { 60, 0, 120, 82 },
                                                                      { 60, 360, 120, 88 },
                                                                      { 67, 3840, 120, 82 },
                                                                      { 67, 4200, 120, 88 },
                                                                      { 60, 5760, 120, 82 },
                                                                      { 60, 6120, 120, 88 },
                                                                  });
    EXPECT_TRUE (readLog().contains ("RiffGenerator: contentEnd=1920 numBars=4 bars=4 totalTicks=7680"));
}

// Onsets are the bar start plus 240, 720 and 1200, so bar 1 gives 1920 + 240 = 2160. Bar 2 is the
// rest of the pattern, and bar 3 still uses the F major tones of bar 1. Upwards they are 53, 57,
// 60, and mirroring turns them into 60, 57, 53.
TEST_F (RiffGeneratorAlgorithmTest, generateVariant_followsTheChordOfEachBarAndKeepsTheLastOneThroughEmptyBars)
{
    // Bar 0 C major, bar 1 F major; bars 2 and 3 have no notes of their own.
    mtf::writeNotes (input(), { { 60, 0, 1920 }, { 64, 0, 1920 }, { 67, 0, 1920 }, { 53, 1920, 1920 }, { 57, 1920, 1920 }, { 60, 1920, 1920 } });

    const auto result = variant (input(), 1, 4);
    ASSERT_TRUE (result.success) << result.errorMessage;

    // "AA_B", two notes upwards per "A" bar, three mirrored in the "B" bar, velocities cycling.
    expectNotes (mtf::readNotes (juce::File (result.outputPath)), {
                                                                      { 60, 240, 120, 82 },
                                                                      { 64, 720, 120, 88 },
                                                                      { 53, 2160, 120, 82 },
                                                                      { 57, 2640, 120, 88 },
                                                                      { 60, 6000, 120, 82 },
                                                                      { 57, 6480, 120, 88 },
                                                                      { 53, 6960, 120, 94 },
                                                                  });
}

// The late note ends at 1800 + 60 = 1860, which is rounded up to one bar of 1920 ticks. Going by
// the long note's end at 7680 would give four bars instead.
TEST_F (RiffGeneratorAlgorithmTest, generateVariant_lengthFollowsTheLatestStartingNoteNotTheLongest)
{
    // The long note starts first; the short late one decides the content's end (bar 1 of 1).
    mtf::writeNotes (input(), { { 48, 0, 7680 }, { 55, 1800, 60 } });

    const auto result = variant (input(), 4, 0);
    ASSERT_TRUE (result.success) << result.errorMessage;
    EXPECT_TRUE (readLog().contains ("RiffGenerator: contentEnd=1860 numBars=0 bars=1 totalTicks=1920"));

    const auto output = mtf::readFile (juce::File (result.outputPath));
    ASSERT_EQ (output.getNumTracks(), 1);
    // The last riff note ends at 360 + 240 = 600, so the end at 1920 comes from a later event that
    // stretches the track to the full bar.
    EXPECT_EQ (output.getTrack (0)->getEndTime(), 1920.0);
    // Preset 4 "A__B": eighth notes; order 2 gives the lowest tone twice.
    expectNotes (mtf::readNotes (juce::File (result.outputPath)), { { 48, 0, 240, 82 }, { 48, 360, 240, 88 } });
}

TEST_F (RiffGeneratorAlgorithmTest, generateVariant_unknownPitchOrderGivesAnEmptyRiffAndNoFile)
{
    mtf::writeNotes (input(), cMajorWholeBar);

    // The 7 is a pitch order outside 0 to 3, for which orderChordTones returns no tones. Without
    // tones there are no notes, and the variant fails before any file is left in the output
    // folder.
    const auto result = RiffGeneratorAlgorithm::generateVariant (input(), outputFolder, { 2, 2, "AB", 7, 0, 0 }, 2, 0);

    expectFailure (result, "Generated riff is empty");
    expectNoOutputFiles();
}

// A bad source still gives one result per requested variation, each carrying the error, rather
// than an empty list.
TEST_F (RiffGeneratorAlgorithmTest, process_degenerateInputFailsCleanlyForEveryVariantOrStillMakesARiff)
{
    // A null error marks a case in which a riff must come out. The writer is a std::function
    // because one of the lambdas captures a local.
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> write;
        const char* error;
    };

    // Captured by reference in the "tempo only" case, so it has to be declared before the table
    // and stay alive while the loop runs.
    juce::MidiMessageSequence tempoOnly;
    tempoOnly.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0);

    const Case cases[] = {
        { "missing file", [] (const juce::File& f) { f.deleteFile(); }, "Failed to open source file" },
        { "empty file", [] (const juce::File& f) { mtf::writeBytes (f, {}); }, "Failed to parse MIDI file" },
        { "not MIDI", [] (const juce::File& f) { mtf::writeBytes (f, juce::MemoryBlock ("not a MIDI file", 15)); },
          "Failed to parse MIDI file" },
        { "no tracks", [] (const juce::File& f) { mtf::writeBytes (f, mtf::bytesWithNoTracks()); }, AlgorithmVariation::noInputNotes },
        { "tempo only", [&] (const juce::File& f) { mtf::writeTracks (f, 480, { tempoOnly }); }, AlgorithmVariation::noInputNotes },
        // Without ticks per quarter note there are no bars to place a riff in.
        { "time format 0", [] (const juce::File& f) { mtf::writeBytes (f, mtf::bytesWithTimeFormat (0)); }, AlgorithmVariation::unsupportedTimeFormat },
        { "SMPTE time format", [] (const juce::File& f) { mtf::writeBytes (f, mtf::bytesWithTimeFormat (0xe728)); }, AlgorithmVariation::unsupportedTimeFormat },
        { "one note", [] (const juce::File& f) { mtf::writeNotes (f, { { 60, 0, 480 } }); }, nullptr },
        // Drum notes have no pitch to make a riff of.
        { "drum channel only", [] (const juce::File& f) { mtf::writeNotes (f, { { 36, 0, 240, 10 }, { 38, 480, 240, 10 } }); }, AlgorithmVariation::noPitchedNotes },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Gives each case a fresh output folder. The "one note" case produces riffs, and its files
        // would otherwise make the following drum case fail its check for no output.
        resetOutputFolder();
        c.write (input());

        const auto results = run (input(), 3);
        ASSERT_EQ (results.size(), 3u);
        for (const auto& result : results)
        {
            if (c.error != nullptr)
            {
                expectFailure (result, c.error);
            }
            else
            {
                ASSERT_TRUE (result.success) << result.errorMessage;
                EXPECT_TRUE (result.errorMessage.isEmpty());
                const auto midi = mtf::readFile (juce::File (result.outputPath));
                EXPECT_GT (midi.getTimeFormat(), 0);
                EXPECT_FALSE (mtf::readNotes (juce::File (result.outputPath)).empty());
            }
        }
        if (c.error != nullptr)
            expectNoOutputFiles();
    }
}

// A text such as "2" is converted to a number. Zero and negative values behave like a missing
// numBars and fall back to the one bar of content.
TEST_F (RiffGeneratorAlgorithmTest, process_readsNumBarsOnlyWhenPresentAndTreatsValuesBelowOneAsContentLength)
{
    mtf::writeNotes (input(), cMajorWholeBar);

    struct Case
    {
        juce::var params;
        int bars;
        const char* what;
    };
    const Case cases[] = {
        { numBarsParams (3), 3, "number" },
        { numBarsParams ("2"), 2, "text" },
        { numBarsParams (0), 1, "zero" },
        { numBarsParams (-4), 1, "negative" },
        { juce::JSON::parse ("{}"), 1, "absent" },
        { juce::var(), 1, "no object" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Two variations are requested because a single one would take its preset from the seed.
        // This way the first result is preset 0 in every case.
        const auto results = run (input(), 2, c.params);
        ASSERT_EQ (results.size(), 2u);
        ASSERT_TRUE (results[0].success) << results[0].errorMessage;
        const auto midi = mtf::readFile (juce::File (results[0].outputPath));
        // The length holds even when the last bar is silent: with two bars, preset 0 "A_BA" rests
        // in bar 1, yet the track must end at 3840.
        EXPECT_EQ (midi.getTrack (0)->getEndTime(), 1920.0 * c.bars);
    }
}

/*
 * Checks the time scaling of MIDI notes from the inside out: first the separate steps on a
 * hand-built NoteTrack, then whole runs that write a MIDI file and read it back. A requested
 * factor is read from the parameter var, accepted or replaced by 1.25, and then drives two passes,
 * one over event times and one over note lengths. The fixture tests share input(), outputFolder
 * and the log, and each writes its source before the run.
 */
#include "algorithms/AlgorithmManager.h"
#include "algorithms/AlgorithmVariation.h"
#include "algorithms/ShrinkExpandAlgorithm.h"
#include "core/SettingsManager.h"
#include "tests/algorithms/AlgorithmFileTest.h"
#include "tests/algorithms/MidiTestFiles.h"

#include <limits>

namespace mtf = midi_test_files;

namespace
{
    juce::var factorParams (const juce::var& factor)
    {
        // DynamicObject is reference counted and the var takes a reference, so the object goes
        // away with the last copy of the var and needs no delete.
        auto* object = new juce::DynamicObject();
        object->setProperty ("expansionFactor", factor);
        return juce::var (object);
    }
}

TEST (ShrinkExpandAlgorithm, factor_acceptsListedFactorsWithinAHundredthAndOtherwiseUses1_25)
{
    struct Case
    {
        juce::var params;
        double factor;
        const char* name;
        const char* what;
    };
    const Case cases[] = {
        { factorParams ("2x"), 2.0, "2x", "text with x" },
        { factorParams ("2"), 2.0, "2x", "plain text" },
        { factorParams (2), 2.0, "2x", "number" },
        { factorParams ("  2X \t"), 2.0, "2x", "blanks and capital X" },
        { factorParams ("0.5"), 0.5, "0_5x", "half" },
        { factorParams (0.1), 0.1, "0_1x", "smallest" },
        { factorParams ("4x"), 4.0, "4x", "largest" },
        { factorParams ("1.255"), 1.255, "1_255x", "within a hundredth keeps the value asked for" },
        { factorParams ("0.245"), 0.245, "0_245x", "near 0.25" },
        { factorParams ("1x"), 1.25, "1_25x", "one is no change, so not accepted" },
        { factorParams ("1"), 1.25, "1_25x", "one as plain text" },
        { factorParams ("fast"), 1.25, "1_25x", "no number" },
        { factorParams ("x"), 1.25, "1_25x", "x alone" },
        { factorParams (""), 1.25, "1_25x", "empty text" },
        { factorParams ("5"), 1.25, "1_25x", "beyond the list" },
        { factorParams ("1.7"), 1.25, "1_25x", "between listed factors" },
        { juce::JSON::parse ("{}"), 1.25, "1_25x", "no expansionFactor" },
        { juce::var ("1.5x"), 1.5, "1_5x", "the parameter var is itself a text" },
        { juce::var (3), 3.0, "3x", "the parameter var is itself a number" },
        { juce::var(), 1.25, "1_25x", "void parameters" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto factor = ShrinkExpandAlgorithm::acceptFactor (ShrinkExpandAlgorithm::readRequestedFactor (c.params));
        EXPECT_DOUBLE_EQ (factor, c.factor);
        EXPECT_EQ (ShrinkExpandAlgorithm::makeResultName (factor), juce::String (c.name));
    }
}

TEST (ShrinkExpandAlgorithm, scaleNoteLengths_endsANoteOneTickBeforeTheNextOfItsPitchAndChannel)
{
    NoteTrack track;
    track.lengthTicks = 1000;
    track.notes = {
        { 60, 0, 100, 100, 0 },   // next start at 1 leaves no gap and does not count; 50 does
        { 60, 1, 10, 100, 0 },
        { 60, 50, 100, 100, 0 },
        { 60, 60, 100, 100, 1 },   // other channel: uncut
        { 62, 55, 100, 100, 0 },   // other pitch: uncut
    };

    // With factor 1.0 the lengths change through cutting alone. The first note may last 50 - 0 - 1
    // = 49 ticks; the one starting at 1 ends at 11, well before 50, and keeps its 10.
    ShrinkExpandAlgorithm::scaleNoteLengths (track, 1.0);

    const int expected[] = { 49, 10, 100, 100, 100 };
    for (size_t i = 0; i < track.notes.size(); ++i)
        EXPECT_EQ (track.notes[i].durationTicks, expected[i]) << "note " << i;
}

TEST (ShrinkExpandAlgorithm, scaleEventTimes_roundsHalvesAwayFromZeroAndKeepsTempoValues)
{
    NoteTrack track;
    track.lengthTicks = 1001;
    track.notes = { { 60, 3, 10, 100, 0 } };
    track.tempos = { { 960, 90.0 } };
    track.timeSignatures = { { 5, 3, 4 } };
    track.controllers = { { 7, 0, 64, 127 } };

    // 2.5 and 500.5 are the telling values: rounding halves to even would give 2 and 500, while
    // 1.5 and 3.5 come out as 2 and 4 under both rules.
    ShrinkExpandAlgorithm::scaleEventTimes (track, 0.5);

    EXPECT_EQ (track.notes[0].startTick, 2);        // 1.5
    EXPECT_EQ (track.notes[0].durationTicks, 10);   // lengths are scaleNoteLengths' job
    EXPECT_EQ (track.tempos[0].tick, 480);
    EXPECT_DOUBLE_EQ (track.tempos[0].bpm, 90.0);
    EXPECT_EQ (track.timeSignatures[0].tick, 3);   // 2.5
    EXPECT_EQ (track.controllers[0].tick, 4);      // 3.5
    EXPECT_EQ (track.lengthTicks, 501);            // 500.5
}

TEST (ShrinkExpandAlgorithm, scaling_ticksFarOutStopAtHalfTheIntRangeAndKeepTheirOrder)
{
    // A damaged file put a note 1.78 billion ticks out: at 1.25 that was more than an int holds.
    constexpr int limit = std::numeric_limits<int>::max() / 2;
    struct Case
    {
        int tick;
        double factor;
        int scaled;
    };
    // limit is 1073741823. The first two products pass it and are held there; limit / 2 =
    // 536870911 doubles to 1073741822, just inside; limit x 0.5 = 536870911.5 rounds up to
    // 536870912.
    const Case cases[] { { 1780600000, 1.25, limit }, { std::numeric_limits<int>::max(), 4.0, limit }, { limit / 2, 2.0, limit - 1 }, { limit, 0.5, limit / 2 + 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.tick) + " x " + juce::String (c.factor));
        NoteTrack track;
        track.lengthTicks = c.tick;
        track.notes = { { 60, 0, 100, 100, 0 }, { 60, c.tick, c.tick, 100, 0 } };
        track.tempos = { { c.tick, 90.0 } };
        track.controllers = { { c.tick, 0, 64, 127 } };

        // Starts move first, so the length pass measures the gap to the next note in scaled ticks.
        ShrinkExpandAlgorithm::scaleEventTimes (track, c.factor);
        ShrinkExpandAlgorithm::scaleNoteLengths (track, c.factor);

        EXPECT_EQ (track.notes[1].startTick, c.scaled);
        EXPECT_EQ (track.tempos[0].tick, c.scaled);
        EXPECT_EQ (track.controllers[0].tick, c.scaled);
        EXPECT_EQ (track.lengthTicks, c.scaled);
        EXPECT_GE (track.notes[1].durationTicks, 1);
        // Summed in 64 bits because an int sum could overflow inside the check itself. A start and
        // a length of at most limit each add up to 2147483646, which still fits an int.
        EXPECT_LE ((juce::int64) track.notes[1].startTick + track.notes[1].durationTicks, (juce::int64) std::numeric_limits<int>::max());
        EXPECT_LT (track.notes[0].startTick, track.notes[1].startTick);
    }
}

class ShrinkExpandAlgorithmTest : public AlgorithmFileTest
{
protected:
    // Expects one result whatever variationCount says. An empty list is recorded as a failure and
    // answered with a default result, because front() on an empty vector is undefined and ASSERT
    // cannot be used in a function that returns a value.
    AlgorithmResult runOnce (const juce::File& source, const juce::var& parameters, int variationCount = 1)
    {
        const auto results = processWith<ShrinkExpandAlgorithm> (source, variationCount, parameters, 0);
        EXPECT_EQ (results.size(), 1u);
        return results.empty() ? AlgorithmResult() : results.front();
    }
};

TEST_F (ShrinkExpandAlgorithmTest, runAlgorithm_halvesTwoNotesIntoOneOutputNamed0_5x)
{
    mtf::writeNotes (input(), { { 60, 0, 480 }, { 60, 480, 480 } });
    AlgorithmManager manager;

    const auto outputs = manager.runAlgorithm (input().getFullPathName(), "shrinkexpand",
                                               juce::JSON::parse (R"({ "expansionFactor": "0.5", "variationCount": 5 })"));

    ASSERT_EQ (outputs.size(), 1u);
    EXPECT_TRUE (outputs[0].success);
    EXPECT_EQ (outputs[0].name, "0_5x");
    EXPECT_EQ (outputs[0].algorithmId, "shrinkexpand");

    const juce::File written (outputs[0].outputPath);
    EXPECT_EQ (written.getParentDirectory(), getCacheFolder());
    EXPECT_TRUE (written.getFileName().startsWith ("input_ShrinkExpand_0_5x_")) << written.getFileName();

    const auto notes = mtf::readNotes (written);
    ASSERT_EQ (notes.size(), 2u);
    EXPECT_EQ (notes[0].startTick, 0);
    // Both lengths halve to 240. The first note would then end at 240, where the same pitch starts
    // again, so it loses one tick; the second has no follower and keeps all 240.
    EXPECT_EQ (notes[0].durationTicks, 239);
    EXPECT_EQ (notes[1].startTick, 240);
    EXPECT_EQ (notes[1].durationTicks, 240);

    EXPECT_TRUE (readLog().contains ("[DEBUG] ShrinkExpand: Processing input.mid with factor 0.5x variations=5"));

    // "shrinkexpand" ran above, so the first id shows that case matters. An id that is not matched
    // gives an empty list, not a failed result.
    for (auto* id : { "ShrinkExpand", "drumpattern" })
        EXPECT_TRUE (manager.runAlgorithm (input().getFullPathName(), id, {}).empty()) << id;
}

TEST_F (ShrinkExpandAlgorithmTest, process_keepsResolutionTracksAndTempoValuesAndDropsWhatTheNoteModelLacks)
{
    juce::MidiMessageSequence conductor;
    conductor.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0);
    conductor.addEvent (juce::MidiMessage::tempoMetaEvent (666666), 960);   // 90 BPM
    conductor.addEvent (juce::MidiMessage::textMetaEvent (3, "Conductor"), 0);
    auto notes = mtf::makeSequence ({ { 64, 0, 96 }, { 67, 1920, 96 } });
    notes.addEvent (juce::MidiMessage::programChange (1, 5), 0);
    mtf::writeTracks (input(), 96, { conductor, notes });

    const auto result = runOnce (input(), factorParams ("2x"), 5);
    ASSERT_TRUE (result.success) << result.errorMessage;
    EXPECT_EQ (result.name, "2x");

    const auto output = mtf::readFile (juce::File (result.outputPath));
    EXPECT_EQ (output.getTimeFormat(), 96);
    ASSERT_EQ (output.getNumTracks(), 2);

    const auto tempoTrack = fromJuce (*output.getTrack (0), 96);
    ASSERT_EQ (tempoTrack.tempos.size(), 2u);
    EXPECT_EQ (tempoTrack.tempos[1].tick, 1920);
    // MIDI stores tempo in whole microseconds per quarter note, and 666666 of them make 90.00009
    // BPM, hence the tolerance. Only the tick of the change is doubled, not its BPM.
    EXPECT_NEAR (tempoTrack.tempos[1].bpm, 90.0, 0.001);

    const auto noteTrack = fromJuce (*output.getTrack (1), 96);
    ASSERT_EQ (noteTrack.notes.size(), 2u);
    EXPECT_EQ (noteTrack.notes[1].startTick, 3840);
    EXPECT_EQ (noteTrack.notes[1].durationTicks, 192);

    // Text type 3 is a track name, which JUCE also counts as a text event, so it must be gone
    // along with the program change. Both tracks are searched.
    for (int t = 0; t < 2; ++t)
        for (const auto* holder : *output.getTrack (t))
            EXPECT_FALSE (holder->message.isProgramChange() || holder->message.isTextMetaEvent());
}

TEST_F (ShrinkExpandAlgorithmTest, process_clipsANoteThatOutlastsTheTrackWhenShrinking)
{
    // The note-on at 800 has no note-off: it lasts a quarter note, past the track's end at 960.
    auto notes = mtf::makeSequence ({ { 60, 0, 960 } });
    notes.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 800);
    mtf::writeTracks (input(), 480, { notes });

    const auto result = runOnce (input(), factorParams ("0.5"));
    ASSERT_TRUE (result.success) << result.errorMessage;

    const auto output = mtf::readNotes (juce::File (result.outputPath));
    ASSERT_EQ (output.size(), 2u);
    EXPECT_EQ (output[0].durationTicks, 480);
    EXPECT_EQ (output[1].startTick, 400);
    // The missing note-off gives 480 ticks, halved to 240. From 400 that would reach 640, so 480 -
    // 400 leaves 80.
    EXPECT_EQ (output[1].durationTicks, 80);   // cut at the halved track length 480
}

TEST_F (ShrinkExpandAlgorithmTest, process_unreadableOrUnsupportedSourceGivesOneFailedResultAndNoFile)
{
    for (const auto& c : mtf::malformedFiles())
    {
        SCOPED_TRACE (c.what);
        mtf::writeBytes (input(), c.bytes);
        const auto result = runOnce (input(), factorParams ("2"));
        expectFailure (result, mtf::expectedLoadError (c));
        EXPECT_EQ (result.name, "2x");
    }

    const auto missing = runOnce (input ("missing.mid"), factorParams ("2"));
    EXPECT_EQ (missing.errorMessage, "Failed to open source file");

    expectNoOutputFiles();
    EXPECT_TRUE (readLog().contains ("ShrinkExpand: unsupported MIDI time format 0 in input.mid"));
}

// The source has no tracks to scale, and the error is the one for missing notes, not one of the
// load errors.
TEST_F (ShrinkExpandAlgorithmTest, process_sourceWithoutTracksFailsWithoutAnEmptyFile)
{
    mtf::writeBytes (input(), mtf::bytesWithNoTracks());

    const auto result = runOnce (input(), factorParams ("2"));
    EXPECT_FALSE (result.success);
    EXPECT_EQ (result.errorMessage, AlgorithmVariation::noInputNotes);
    EXPECT_TRUE (result.outputPath.isEmpty());
    expectNoOutputFiles();
}

TEST_F (ShrinkExpandAlgorithmTest, process_unwritableOutputFolderFailsToCreateTheFile)
{
    mtf::writeNotes (input(), { { 60, 0, 480 } });
    // A plain file stands where a parent folder is needed, so creating the output folder fails
    // even for a user who may write everywhere, which a test based on permissions could not
    // ensure.
    const auto blocker = getProductFolder().getChildFile ("plain-file");
    blocker.replaceWithText ("x");
    outputFolder = blocker.getChildFile ("below-a-file");

    const auto result = runOnce (input(), factorParams ("2"));
    EXPECT_FALSE (result.success);
    EXPECT_EQ (result.errorMessage, "Failed to create output file");
}

TEST_F (ShrinkExpandAlgorithmTest, generateVariation_factorOneCopiesTheSourceUnchanged)
{
    juce::MidiMessageSequence withProgram = mtf::makeSequence ({ { 60, 0, 480 } });
    // A file rewritten from the note model would lose this event, as the 2x run above shows, so
    // its survival tells a copy from a rewrite.
    withProgram.addEvent (juce::MidiMessage::programChange (1, 5), 0);
    mtf::writeTracks (input(), 480, { withProgram });

    // Called directly because the parameters cannot ask for factor 1: acceptFactor turns it into
    // 1.25.
    const auto result = ShrinkExpandAlgorithm::generateVariation (input(), outputFolder, 1.0);
    ASSERT_TRUE (result.success) << result.errorMessage;
    EXPECT_EQ (result.name, "1x");
    EXPECT_TRUE (juce::File (result.outputPath).hasIdenticalContentTo (input()));
}

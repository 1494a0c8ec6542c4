/*
 * Follows an algorithm run of the audio processor from end to end: the input buffer becomes a
 * temporary MIDI file, a worker passes it to each requested algorithm, and the output files are
 * loaded, trimmed to the loop at host tempo, numbered and handed to a completion callback.
 * Scripted algorithms stand in for the real ones where a test has to control output, timing or
 * failure. The fixture collects generations and failure reasons in two lists, and a test has to
 * run the message loop before it reads them. Further tests call single steps directly, such as
 * writing the temporary file, loading MIDI and scaling seconds between tempos.
 */
#include "algorithms/AlgorithmManager.h"
#include "algorithms/ChordMelodyShuffleAlgorithm.h"
#include "algorithms/CreateFromScratchMelodyGenerator.h"
#include "algorithms/MelodyVariationYAlgorithm.h"
#include "generator/MelvantaAudioProcessor.h"
#include "generator/MidiHelpers.h"
#include "platform/ProductFolders.h"
#include "tests/algorithms/MidiTestFiles.h"
#include "tests/algorithms/TestAlgorithms.h"
#include "tests/generator/MessageLoop.h"
#include "tests/support/SettingsFixture.h"

#include <limits>
#include <thread>

namespace mtf = midi_test_files;

namespace
{
    /** One note per beat at bpm, each lasting 0.8 beat, pitches cycling through four voices. */
    juce::MidiBuffer makeInput (int numBeats, double bpm, double sampleRate = 44100.0)
    {
        juce::MidiBuffer midi;
        // At 120 BPM and 44100 Hz a beat is 22050 samples, so the second note runs from 22050 to
        // 39690 and ends well before the third begins.
        const auto samplesPerBeat = 60.0 / bpm * sampleRate;
        for (int beat = 0; beat < numBeats; ++beat)
        {
            const auto start = (int) std::round (beat * samplesPerBeat);
            const auto end = (int) std::round ((beat + 0.8) * samplesPerBeat);
            // The pitches are 60, 63, 66 and 69, then 60 again, so neighbouring notes never share
            // a pitch and their note-offs cannot be confused.
            midi.addEvent (juce::MidiMessage::noteOn (1, 60 + 3 * (beat % 4), (juce::uint8) 100), start);
            midi.addEvent (juce::MidiMessage::noteOff (1, 60 + 3 * (beat % 4)), end);
        }
        return midi;
    }

    // JUCE reports a note-on with velocity 0 as a note-off, so such an event is not counted here.
    int countNoteOns (const juce::MidiBuffer& midi)
    {
        int count = 0;
        for (const auto event : midi)
            count += event.getMessage().isNoteOn() ? 1 : 0;
        return count;
    }

    // Includes note-ons with velocity 0, which JUCE treats as note-offs.
    int countNoteOffs (const juce::MidiBuffer& midi)
    {
        int count = 0;
        for (const auto event : midi)
            count += event.getMessage().isNoteOff() ? 1 : 0;
        return count;
    }

    /** Writes one real two-note file per entry of successes into the output folder (or reports a
        failure), like an algorithm would. */
    ScriptedAlgorithm::Script writeFiles (std::initializer_list<bool> successes)
    {
        // Copied into a vector because the script runs later on a worker, when the array behind
        // the initializer list no longer exists.
        std::vector<bool> plan (successes);
        return [plan] (auto& results, auto&, const juce::File& outputFolder, auto&, int) {
            for (size_t i = 0; i < plan.size(); ++i)
            {
                AlgorithmResult result;
                result.name = "v" + juce::String ((int) i + 1);
                result.success = plan[i];
                // The file name is chosen anew for each entry, so several outputs in one folder do
                // not overwrite each other. A failed entry leaves outputPath empty and carries
                // only a message.
                if (plan[i])
                    result.outputPath = mtf::writeNotes (outputFolder.getNonexistentChildFile ("written", ".mid"),
                                                         { { 60, 0, 480 }, { 64, 480, 480 } })
                                            .getFullPathName();
                else
                    result.errorMessage = "could not";
                results.push_back (result);
            }
        };
    }

    /** A result claiming success for a file with these bytes. */
    ScriptedAlgorithm::Script claimFile (juce::MemoryBlock bytes)
    {
        return [bytes] (auto& results, auto&, const juce::File& outputFolder, auto&, int) {
            auto file = outputFolder.getNonexistentChildFile ("claimed", ".mid");
            mtf::writeBytes (file, bytes);
            // The fields are, in order, output path, name, success and error message. Success is
            // claimed without looking at the bytes, so an unreadable file is first noticed when
            // the output is loaded.
            results.push_back ({ file.getFullPathName(), "claimed", true, {} });
        };
    }

    // Builds a manager from these scripted algorithms alone, in the given order, each reachable
    // under its id.
    std::unique_ptr<AlgorithmManager> makeManager (std::vector<std::pair<juce::String, ScriptedAlgorithm::Script>> scripts)
    {
        std::vector<std::unique_ptr<BaseAlgorithm>> algorithms;
        for (auto& [id, script] : scripts)
            algorithms.push_back (std::make_unique<ScriptedAlgorithm> (id, script));
        return std::make_unique<AlgorithmManager> (std::move (algorithms));
    }

    // A run does not hand out the path of its input file, so the log is the way to learn it. The
    // name is whatever follows the last "filename: " on a matching line.
    juce::StringArray tempInputFilesNamedInLog (const juce::String& log)
    {
        juce::StringArray names;
        for (const auto& line : juce::StringArray::fromLines (log))
            if (line.contains ("createTempMidiFile: Generated unique filename: "))
                names.add (line.fromLastOccurrenceOf ("filename: ", false, false).trim());
        return names;
    }
}

// Gives each test a processor in its effect variant, with the settings store already started and
// logging at DEBUG level, and gathers what the runs deliver. The two lists have no lock: they rely
// on completions arriving while the test's own thread runs the message loop.
class AlgorithmRunPipelineTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        // The log level has to be in the file before start() reads it, and the store has to run
        // before the processor is constructed.
        writeConfig (R"({ "logging": { "level": "DEBUG" } })");
        start();
        processor = std::make_unique<MelvantaAudioProcessor> (PluginVariant::effect);
    }

    void TearDown() override
    {
        // The processor goes first because its destructor waits for a running worker, which may
        // still use the log and the folders that the base class tears down.
        processor.reset();
        SettingsFixture::TearDown();
    }

    /** Starts a run and collects its completions. */
    void run (const juce::MidiBuffer& input, const juce::StringArray& ids, const juce::var& params,
              juce::Component* requester = nullptr)
    {
        processor->runAlgorithms (
            input, ids, params, [this] (juce::Array<Generation> generations, juce::StringArray reasons) {
                // Both lists grow together, so the same index in each belongs to the same run. The
                // order is that of arrival, which need not be the order in which the runs were
                // started.
                completions.push_back (generations);
                failures.push_back (reasons);
            },
            requester);
    }

    /** Runs the message loop until the completion came, then a little longer to catch a second. */
    bool waitForCompletion (size_t expected = 1)
    {
        // The expected number is the total since the test began, not the number of new
        // completions: a second run waits for 2. Waiting uses >= and the final check ==, so a
        // surplus completion that arrives in the extra 100 ms makes the result false.
        const bool arrived = runMessageLoopUntil ([&] { return completions.size() >= expected; });
        runMessageLoopFor (100);
        return arrived && completions.size() == expected;
    }

    std::unique_ptr<MelvantaAudioProcessor> processor;
    std::vector<juce::Array<Generation>> completions;
    std::vector<juce::StringArray> failures;
};

TEST_F (AlgorithmRunPipelineTest, runAlgorithms_shrinkExpandIsNumberedAfterTheHistoryAndTrimmedToTheLoopAtHostTempo)
{
    // Three entries in the history make the next number 04.
    for (int i = 0; i < 3; ++i)
        processor->getGenerationManager().addGeneration ({});
    processor->setRecordingTempo (120.0);
    processor->setHostTempo (60.0);

    // Sixteen beats at 120 BPM fill the 8 s loop; stretched by 1.25 and played at 60 BPM they last
    // 20 s, so the loop of 16 s at host tempo cuts the last notes.
    const auto params = juce::JSON::parse (R"({ "loopDurationSeconds": 8 })");
    run (makeInput (16, 120.0), { "shrinkexpand" }, params);
    ASSERT_TRUE (waitForCompletion());

    ASSERT_EQ (completions[0].size(), 1);
    const auto& generation = completions[0].getReference (0);
    EXPECT_EQ (generation.filename, "ShrinkExpand_1_25x-04.mid");
    EXPECT_EQ (generation.transformationType, "Shrink/Expand 1.25x");
    EXPECT_EQ (generation.algorithmName, "shrinkexpand");
    EXPECT_DOUBLE_EQ (generation.loopStartTime, 0.0);
    // The loop is given in seconds at the recording tempo: 8 s at 120 BPM are 16 beats, which last
    // 16 s at 60 BPM.
    EXPECT_DOUBLE_EQ (generation.loopEndTime, 16.0);
    EXPECT_DOUBLE_EQ (generation.generationTempo, 60.0);
    EXPECT_DOUBLE_EQ (generation.sampleRateHz, 44100.0);
    EXPECT_EQ (generation.id.length(), 32);
    EXPECT_TRUE (generation.id.containsOnly ("0123456789abcdef"));
    // The generation keeps the parameters as they were requested, so the loop length here is the
    // raw 8 s and not the corrected 16 s.
    EXPECT_DOUBLE_EQ ((double) generation.parameters["loopDurationSeconds"], 8.0);

    // The thirteenth note starts at 12 * 1.25 = 15 s and, at 0.8 * 1.25 = 1 s long, ends exactly
    // on the loop end. The fourteenth would start at 16.25 s and is cut, so note-ons and note-offs
    // stay balanced.
    EXPECT_EQ (countNoteOns (generation.midi), 13);   // starts at 0, 1.25, ... 15 s
    EXPECT_EQ (countNoteOffs (generation.midi), 13);
    EXPECT_LE (generation.midi.getLastEventTime(), 16 * 44100);

    const auto log = readLog();
    // The -1 values say that the request named no chord segments.
    EXPECT_TRUE (log.contains ("shrinkexpand timing: inFirstBar=0.000 outFirstBar=0.000 declaredDur=8.000s correctedDur=16.000s"
                               " firstSeg=-1.000s lastSeg=-1.000s"));
    // The untrimmed length comes from the sixteenth note: it starts at 15 * 1.25 = 18.75 s and
    // lasts 1 s, which gives 19.75 s.
    EXPECT_TRUE (log.contains ("Algorithm output trimmed: shrinkexpand duration=19.750s -> 16.000s target=16.000s (raw=8.000s)"));
    EXPECT_TRUE (log.contains ("Algorithm execution completed, generated 1 variations"));

    const auto tempNames = tempInputFilesNamedInLog (log);
    ASSERT_EQ (tempNames.size(), 1);
    EXPECT_TRUE (tempNames[0].startsWith ("melvanta_input_"));
    // The input file must be gone once the run has completed, though its name was logged when it
    // was created.
    EXPECT_FALSE (platform::getPrivateTempFolder().getChildFile (tempNames[0]).exists());
}

TEST_F (AlgorithmRunPipelineTest, runAlgorithms_namesOtherIdsGenerationNNAndSkipsFailedOutputs)
{
    processor->replaceAlgorithmManagerForTesting (makeManager ({ { "test-writer", writeFiles ({ true, false, true }) } }));

    // The second chord has no endTime, which the log shows as lastSeg=-1.000 next to the first
    // segment's start of 0.500.
    const auto params = juce::JSON::parse (R"({ "precomputedChords": [ { "root": 0, "startTime": 0.5, "endTime": 2 },
                                                                      { "root": 7, "startTime": 2 } ] })");
    run (makeInput (4, 120.0), { "test-writer", "no-such-id" }, params);
    ASSERT_TRUE (waitForCompletion());

    // Three results with a failed one in the middle give two generations, numbered 01 and 02: a
    // failure uses up no number. The unknown id is logged and does not end the run.
    ASSERT_EQ (completions[0].size(), 2);
    EXPECT_EQ (completions[0][0].filename, "generation_01.mid");
    EXPECT_EQ (completions[0][1].filename, "generation_02.mid");
    EXPECT_EQ (completions[0][0].transformationType, "test-writer");
    EXPECT_DOUBLE_EQ (completions[0][0].loopEndTime, 0.0);   // no loop given: untrimmed
    EXPECT_EQ (countNoteOns (completions[0][0].midi), 2);
    EXPECT_NE (completions[0][0].id, completions[0][1].id);

    const auto log = readLog();
    EXPECT_TRUE (log.contains ("Algorithm failed: test-writer - v2"));
    EXPECT_TRUE (log.contains ("declaredDur=0.000s correctedDur=0.000s firstSeg=0.500s lastSeg=-1.000s"));
    EXPECT_TRUE (log.contains ("AlgorithmManager: Unknown algorithm: no-such-id"));
}

TEST_F (AlgorithmRunPipelineTest, runAlgorithms_overlappingRunsNeverShareAGenerationNumber)
{
    // As one Generate click with parameter exploration does: several runs posted at once, none of
    // whose generations reach the history before the others number theirs.
    processor->getGenerationManager().addGeneration ({});
    // Either script yields two usable files, as the second of test-b's three fails. Two rounds of
    // both therefore make eight generations.
    processor->replaceAlgorithmManagerForTesting (makeManager ({ { "test-a", writeFiles ({ true, true }) },
                                                                 { "test-b", writeFiles ({ true, false, true }) } }));
    for (int i = 0; i < 2; ++i)
    {
        run (makeInput (4, 120.0), { "test-a" }, {});
        run (makeInput (4, 120.0), { "test-b" }, {});
    }
    ASSERT_TRUE (waitForCompletion (4));

    juce::StringArray names;
    for (const auto& generations : completions)
        for (const auto& generation : generations)
        {
            names.add (generation.filename);
            // The history grows only here, after all four runs have numbered their output, so the
            // numbers cannot have come from its size alone.
            processor->getGenerationManager().addGeneration (generation);
        }
    ASSERT_EQ (names.size(), 8);
    // Runs may finish in any order, so the test asks only that the numbers are unique and without
    // gaps. Zero padding makes the text order match the numeric order.
    names.sort (false);
    // One generation was in the history at the start, so i = 0 stands for 02 and i = 7 for 09.
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ (names[i], "generation_" + juce::String (i + 2).paddedLeft ('0', 2) + ".mid");

    // A later run numbers after all of them.
    run (makeInput (4, 120.0), { "test-a" }, {});
    ASSERT_TRUE (waitForCompletion (5));
    EXPECT_EQ (completions[4][0].filename, "generation_10.mid");
    EXPECT_EQ (completions[4][1].filename, "generation_11.mid");
}

TEST_F (AlgorithmRunPipelineTest, runAlgorithms_handsOnEachDistinctReasonOfTheFailedVariationsOnce)
{
    // One call reports three failures with two different texts. Run under two ids, that makes six
    // failures.
    const ScriptedAlgorithm::Script failing = [] (auto& results, auto&, auto&, auto&, int) {
        for (const auto* reason : { "Not enough sections to shuffle", "Not enough sections to shuffle", "No chords" })
            results.push_back ({ {}, "v", false, reason });
    };
    processor->replaceAlgorithmManagerForTesting (
        makeManager ({ { "first", failing }, { "second", failing }, { "writer", writeFiles ({ true }) } }));

    run (makeInput (4, 120.0), { "first", "second", "writer" }, {});
    ASSERT_TRUE (waitForCompletion());

    // Failures beside it do not keep back the generation of an algorithm that succeeded in the
    // same run.
    EXPECT_EQ (completions[0].size(), 1);
    ASSERT_EQ (failures.size(), 1u);
    // The six failures shrink to two reasons, in the order in which they first appeared and across
    // algorithm ids.
    EXPECT_EQ (failures[0], juce::StringArray ("Not enough sections to shuffle", "No chords"));
}

TEST_F (AlgorithmRunPipelineTest, runAlgorithms_outputThatCannotBeReadBuildsNoGenerationAndIsLogged)
{
    const char garbage[] = "not a MIDI file";
    // The top bit of 0xe728 is set, which in a MIDI header means SMPTE time instead of ticks per
    // quarter note. That file is refused for its time format, the garbage one because it is no
    // MIDI file.
    processor->replaceAlgorithmManagerForTesting (makeManager ({ { "test-garbage", claimFile (juce::MemoryBlock (garbage, sizeof (garbage))) },
                                                                 { "test-smpte", claimFile (mtf::bytesWithTimeFormat (0xe728)) },
                                                                 { "test-writer", writeFiles ({ true }) } }));

    run (makeInput (4, 120.0), { "test-garbage", "test-smpte", "test-writer" }, {});
    ASSERT_TRUE (waitForCompletion());

    ASSERT_EQ (completions[0].size(), 1);
    EXPECT_EQ (completions[0][0].algorithmName, "test-writer");
    // Number 01 shows that the two unreadable outputs ahead of it used up no number.
    EXPECT_EQ (completions[0][0].filename, "generation_01.mid");

    const auto log = readLog();
    EXPECT_TRUE (log.contains ("Algorithm output unreadable: test-garbage - claimed"));
    EXPECT_TRUE (log.contains ("Algorithm output unreadable: test-smpte - claimed"));
    EXPECT_TRUE (log.contains ("loadMidiFileToBuffer: unsupported time format"));
}

TEST_F (AlgorithmRunPipelineTest, runAlgorithms_exceptionCostsOnlyThatAlgorithmAndReleasesItsRunLock)
{
    // Shared and atomic because the script is copied into the algorithm and called on a worker,
    // while all copies must see the same flag.
    auto throwsOnce = std::make_shared<std::atomic<bool>> (true);
    auto writeOne = writeFiles ({ true });
    processor->replaceAlgorithmManagerForTesting (makeManager ({ { "test-throw", [throwsOnce, writeOne] (auto& results, auto& source, auto& folder, auto& params, int count) {
                                                                      // exchange() returns the old value, so the first
                                                                      // call throws and each later one falls through to
                                                                      // write a file. The same id can therefore fail in
                                                                      // one run and succeed in the next.
                                                                      if (throwsOnce->exchange (false))
                                                                          throw std::runtime_error ("boom");
                                                                      writeOne (results, source, folder, params, count);
                                                                  } },
                                                                 { "test-writer", writeOne } }));

    run (makeInput (4, 120.0), { "test-throw", "test-writer" }, {});
    ASSERT_TRUE (waitForCompletion());
    // The algorithm after the throwing one still ran, so the exception was caught per algorithm
    // and not for the run as a whole.
    ASSERT_EQ (completions[0].size(), 1);
    EXPECT_EQ (completions[0][0].algorithmName, "test-writer");
    EXPECT_TRUE (readLog().contains ("Algorithm failed: test-throw - Exception: boom"));

    // Had the lock stayed taken, this run would never complete.
    run (makeInput (4, 120.0), { "test-throw" }, {});
    ASSERT_TRUE (waitForCompletion (2));
    EXPECT_EQ (completions[1].size(), 1);
}

TEST_F (AlgorithmRunPipelineTest, runAlgorithms_inputFileLivesInThePrivateTempFolderOnlyDuringTheRun)
{
    // Held by shared pointers so that the script's copy on the worker and the test look at the
    // same values. They are read only after the completion has arrived, when the script is
    // finished.
    auto seen = std::make_shared<juce::String>();
    auto existedDuringRun = std::make_shared<bool> (false);
    processor->replaceAlgorithmManagerForTesting (makeManager ({ { "test-look", [seen, existedDuringRun] (auto&, const juce::File& source, auto&, auto&, int) {
                                                                      *seen = source.getFullPathName();
                                                                      *existedDuringRun = source.existsAsFile();
                                                                  } } }));

    run (makeInput (4, 120.0), { "test-look" }, {});
    ASSERT_TRUE (waitForCompletion());

    const juce::File input (*seen);
    EXPECT_TRUE (*existedDuringRun);
    EXPECT_EQ (input.getParentDirectory(), platform::getPrivateTempFolder());
    EXPECT_TRUE (input.getFileName().startsWith ("melvanta_input_"));
    EXPECT_FALSE (input.exists());
    // The script reports neither success nor failure. The run still completes, with an empty list.
    EXPECT_TRUE (completions[0].isEmpty());
}

TEST_F (AlgorithmRunPipelineTest, destructor_waitsForARunningWorkerAndDropsItsCompletion)
{
    struct Shared
    {
        // "entered" tells the test that the worker is inside the first algorithm, and "release"
        // holds it there until the test lets it go.
        juce::WaitableEvent entered, release;
        std::atomic<int> laterCalls { 0 };
        juce::String input;
    };
    auto shared = std::make_shared<Shared>();
    auto writeOne = writeFiles ({ true });

    processor->replaceAlgorithmManagerForTesting (makeManager ({ { "test-gate", [shared, writeOne] (auto& results, const juce::File& source, auto& folder, auto& params, int count) {
                                                                      shared->input = source.getFullPathName();
                                                                      shared->entered.signal();
                                                                      // The wait is bounded, so a test that goes wrong
                                                                      // ends after five seconds instead of hanging.
                                                                      shared->release.wait (5000);
                                                                      // A result is still written after the release, so
                                                                      // that there is something to deliver, which must
                                                                      // then be dropped.
                                                                      writeOne (results, source, folder, params, count);
                                                                  } },
                                                                 { "test-later", [shared] (auto&, auto&, auto&, auto&, int) { ++shared->laterCalls; } } }));

    run (makeInput (4, 120.0), { "test-gate", "test-later" }, {});
    // Without this wait the processor could be destroyed before the worker reached the gate, and
    // the test would check a different case.
    ASSERT_TRUE (shared->entered.wait (5000));

    // reset() blocks the test's thread until the worker ends, so the release has to come from
    // another thread. The 100 ms delay gives the destructor time to be waiting already.
    std::thread releaser ([shared] { juce::Thread::sleep (100); shared->release.signal(); });
    processor.reset();
    releaser.join();

    // The worker had ended when the destructor returned: it stopped before the next id and
    // removed its input file.
    EXPECT_EQ (shared->laterCalls.load(), 0);
    EXPECT_FALSE (juce::File (shared->input).exists());

    // A completion that had been posted in spite of the destruction would arrive during this time.
    runMessageLoopFor (200);
    EXPECT_TRUE (completions.empty());
}

TEST_F (AlgorithmRunPipelineTest, destructor_rightAfterStartingARunNeitherCrashesNorDelivers)
{
    // Nothing synchronises the destruction with the worker, so each round may catch it at a
    // different moment: not yet started, inside an algorithm or between two. Repeating makes it
    // likelier that more than one of these is met.
    for (int i = 0; i < 5; ++i)
    {
        auto another = std::make_unique<MelvantaAudioProcessor> (PluginVariant::instrument);
        another->runAlgorithms (makeInput (8, 120.0), { "shrinkexpand", "shrinkexpand" }, {},
                                [this] (juce::Array<Generation> g, juce::StringArray) { completions.push_back (g); });
        another.reset();
    }
    runMessageLoopFor (200);
    EXPECT_TRUE (completions.empty());
}

TEST_F (AlgorithmRunPipelineTest, runAlgorithms_completionIsDroppedWhenTheRequesterIsGone)
{
    auto requester = std::make_unique<juce::Component>();
    // The second run belongs to a component that stays alive. It shows that completions do arrive,
    // so the missing one is due to the destroyed requester.
    juce::Component stays;

    run (makeInput (4, 120.0), { "shrinkexpand" }, {}, requester.get());
    run (makeInput (4, 120.0), { "shrinkexpand" }, {}, &stays);
    // Destroyed before the message loop has run at all, so the first completion cannot have been
    // delivered yet.
    requester.reset();

    // Both runs have ended once the log shows two completed runs.
    auto endedRuns = [this] {
        const auto log = readLog();
        // Two different positions for the first and the last match mean that the text occurs at
        // least twice.
        return log.indexOf ("generated 1 variations") >= 0 && log.indexOf ("generated 1 variations") != log.lastIndexOf ("generated 1 variations");
    };
    ASSERT_TRUE (runMessageLoopUntil (endedRuns));
    // The log line may come before its completion is delivered, so the loop runs a little longer
    // before the completions are counted.
    runMessageLoopFor (200);
    EXPECT_EQ (completions.size(), 1u);
}

TEST_F (AlgorithmRunPipelineTest, createTempMidiFile_writesATempoTrackAndANoteTrackAtTheRecordingTempo)
{
    processor->setRecordingTempo (90.0);
    juce::MidiBuffer input;
    input.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 44100);   // 1 s
    input.addEvent (juce::MidiMessage::noteOff (1, 60), 88200);
    input.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 441000);   // 10 s

    const auto file = processor->createTempMidiFile (input, 4.0);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getParentDirectory(), platform::getPrivateTempFolder());
    EXPECT_TRUE (file.getFileName().startsWith ("melvanta_input_"));

    const auto midi = mtf::readFile (file);
    // The test called createTempMidiFile() itself, so no run removes the file afterwards.
    file.deleteFile();
    EXPECT_EQ (midi.getTimeFormat(), 480);
    ASSERT_EQ (midi.getNumTracks(), 2);

    const auto& tempoTrack = *midi.getTrack (0);
    ASSERT_GE (tempoTrack.getNumEvents(), 2);
    EXPECT_TRUE (tempoTrack.getEventPointer (0)->message.isTempoMetaEvent());
    // MIDI stores the tempo as whole microseconds per quarter note, so 60 / 90 s can only be met
    // to within a microsecond.
    EXPECT_NEAR (tempoTrack.getEventPointer (0)->message.getTempoSecondsPerQuarterNote(), 0.666666, 1e-6);
    int numerator = 0, denominator = 0;
    tempoTrack.getEventPointer (1)->message.getTimeSignatureInfo (numerator, denominator);
    EXPECT_EQ (numerator, 4);
    EXPECT_EQ (denominator, 4);

    // 90 BPM: 720 ticks a second. The controller is dropped but still sets the track's end.
    const auto& notes = *midi.getTrack (1);
    // The three events are the note-on, the note-off and the end-of-track marker.
    ASSERT_EQ (notes.getNumEvents(), 3);
    EXPECT_DOUBLE_EQ (notes.getEventPointer (0)->message.getTimeStamp(), 720.0);
    EXPECT_DOUBLE_EQ (notes.getEventPointer (1)->message.getTimeStamp(), 1440.0);
    EXPECT_TRUE (notes.getEventPointer (2)->message.isEndOfTrackMetaEvent());
    // The later of input end and loop end wins: 10 s * 720 = 7200 ticks against 4 s * 720 = 2880.
    EXPECT_DOUBLE_EQ (notes.getEventPointer (2)->message.getTimeStamp(), 7200.0);
}

TEST_F (AlgorithmRunPipelineTest, createTempMidiFile_loopLongerThanTheInputSetsTheTrackEnd)
{
    juce::MidiBuffer input;
    input.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 441000);   // 10 s at 120 BPM
    auto file = processor->createTempMidiFile (input, 4.0);
    // At the default 120 BPM a second is 960 ticks, so the input's 10 s give 9600 and outlast the
    // loop's 3840.
    EXPECT_DOUBLE_EQ (mtf::readFile (file).getTrack (1)->getEndTime(), 9600.0);
    file.deleteFile();

    file = processor->createTempMidiFile (input, 12.0);
    // Now the loop is longer than the input: 12 s * 960 = 11520 ticks.
    EXPECT_DOUBLE_EQ (mtf::readFile (file).getTrack (1)->getEndTime(), 11520.0);
    file.deleteFile();
}

TEST_F (AlgorithmRunPipelineTest, loadMidiFileToBuffer_placesNoteEventsAtSamplesOfTheGivenTempo)
{
    processor->prepareToPlay (48000.0, 512);
    const auto file = getProductFolder().getChildFile ("out.mid");
    auto track = mtf::makeSequence ({ { 60, 0, 240 }, { 62, 480, 480 } });
    // Only notes are loaded, so this controller is missing from the four events counted below, two
    // note-ons and two note-offs.
    track.addEvent (juce::MidiMessage::controllerEvent (1, 1, 5), 100);
    mtf::writeTracks (file, 480, { track });

    const auto midi = processor->loadMidiFileToBuffer (file.getFullPathName(), 60.0);
    EXPECT_EQ (midi.getNumEvents(), 4);
    EXPECT_EQ (midi.getFirstEventTime(), 0);
    // 960 ticks at 480 per quarter note are two beats, which last 2 s at 60 BPM, or 96000 samples
    // at 48 kHz.
    EXPECT_EQ (midi.getLastEventTime(), 96000);   // tick 960 at 60 BPM, 48 kHz
    EXPECT_TRUE (readLog().contains ("loadMidiFileToBuffer: ppq=480 tempo=60 notes=2 duration=2.00s"));

    // A tempo of 0 falls back to 120 BPM, so the same two beats take 1 s.
    EXPECT_EQ (processor->loadMidiFileToBuffer (file.getFullPathName(), 0.0).getLastEventTime(), 48000);   // 120 BPM
}

// A file whose ticks lie past what a buffer can hold: the cast to a sample position overflowed
// (undefined, in practice a negative position). Such events land on the last position.
TEST_F (AlgorithmRunPipelineTest, loadMidiFileToBuffer_ticksBeyondTheBufferLandOnItsLastPosition)
{
    processor->prepareToPlay (48000.0, 512);
    const auto file = getProductFolder().getChildFile ("far.mid");
    // With one tick per quarter note and 1 BPM, a tick lasts 60 s, or 2,880,000 samples. The first
    // note ends at 28,800,000, which fits an int, while the second starts at tick 134,217,728, far
    // beyond its range.
    mtf::writeTracks (file, 1, { mtf::makeSequence ({ { 60, 0, 10 }, { 62, 1 << 27, 1 << 26 } }) });

    const auto midi = processor->loadMidiFileToBuffer (file.getFullPathName(), 1.0);
    ASSERT_EQ (midi.getNumEvents(), 4);
    for (const auto metadata : midi)
        EXPECT_GE (metadata.samplePosition, 0);
    EXPECT_EQ (midi.getLastEventTime(), std::numeric_limits<int>::max());
}

TEST_F (AlgorithmRunPipelineTest, loadMidiFileToBuffer_malformedOrUnsupportedFilesGiveNothing)
{
    const auto file = getProductFolder().getChildFile ("bad.mid");
    for (const auto& c : mtf::malformedFiles())
    {
        SCOPED_TRACE (c.what);
        mtf::writeBytes (file, c.bytes);
        // The two loaders report failure differently: tryLoadMidiFileToBuffer() returns no value,
        // while loadMidiFileToBuffer() returns an empty buffer, which looks the same as a file
        // without notes.
        EXPECT_FALSE (processor->tryLoadMidiFileToBuffer (file.getFullPathName(), 120.0).has_value());
        EXPECT_TRUE (processor->loadMidiFileToBuffer (file.getFullPathName(), 120.0).isEmpty());
    }
    EXPECT_TRUE (readLog().contains ("loadMidiFileToBuffer: unsupported time format 0 in bad.mid"));

    // An empty path, a relative path and, below, a folder are refused like a malformed file.
    for (auto* path : { "", "relative.mid" })
        EXPECT_FALSE (processor->tryLoadMidiFileToBuffer (path, 120.0).has_value()) << path;
    EXPECT_FALSE (processor->tryLoadMidiFileToBuffer (getProductFolder().getFullPathName(), 120.0).has_value());

    mtf::writeBytes (file, mtf::bytesWithNoTracks());
    const auto empty = processor->tryLoadMidiFileToBuffer (file.getFullPathName(), 120.0);
    ASSERT_TRUE (empty.has_value());   // readable, only without notes
    EXPECT_TRUE (empty->isEmpty());
}

TEST_F (AlgorithmRunPipelineTest, scaleSecondsToTempo_scalesOnlyWhenEverythingIsKnown)
{
    struct Case
    {
        double seconds, recording, host, expected;
    };
    // The result is seconds * recording / host: 8 * 120 / 60 = 16 and 3 * 90 / 135 = 2. If either
    // tempo is 0 the value comes back unchanged, and so does -1, which therefore keeps its meaning
    // as "none" in the timing values.
    const Case cases[] = {
        { 8.0, 120.0, 60.0, 16.0 },
        { 8.0, 0.0, 60.0, 8.0 },
        { 8.0, 120.0, 0.0, 8.0 },
        { -1.0, 120.0, 60.0, -1.0 },
        { 0.0, 120.0, 60.0, 0.0 },
        { 3.0, 90.0, 135.0, 2.0 },
    };
    for (const auto& c : cases)
    {
        processor->setRecordingTempo (c.recording);
        processor->setHostTempo (c.host);
        EXPECT_DOUBLE_EQ (processor->scaleSecondsToTempo (c.seconds), c.expected) << c.seconds << " " << c.recording << " " << c.host;
    }
}

TEST (MelvantaAudioProcessorRunValues, firstNoteOnBar_findsTheFirstSoundingNoteOn)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 1), 0);
    // A note-on with velocity 0 is a note-off by MIDI convention, so it is passed over although it
    // comes before the sounding one.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0), 10);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 88200);
    // Sample 88200 is 2 s, which is four beats at 120 BPM, so the note lies one whole bar after
    // the start. An empty buffer gives -1.
    EXPECT_DOUBLE_EQ (MelvantaAudioProcessor::firstNoteOnBar (midi, 44100.0, 120.0), 1.0);
    EXPECT_DOUBLE_EQ (MelvantaAudioProcessor::firstNoteOnBar ({}, 44100.0, 120.0), -1.0);
}

TEST_F (AlgorithmRunPipelineTest, prepareToPlay_storesTheRateAndReplacesANonPositiveOne)
{
    EXPECT_DOUBLE_EQ (processor->getPreparedSampleRate(), 44100.0);
    processor->prepareToPlay (48000.0, 256);
    EXPECT_DOUBLE_EQ (processor->getPreparedSampleRate(), 48000.0);
    processor->prepareToPlay (0.0, 256);
    // A rate of 0 brings back the 44100 Hz default and does not keep the 48000 Hz set just before.
    EXPECT_DOUBLE_EQ (processor->getPreparedSampleRate(), 44100.0);
    EXPECT_TRUE (processor->isPadToBarEnabled());
    EXPECT_DOUBLE_EQ (processor->getRecordingTempo(), 120.0);
    EXPECT_DOUBLE_EQ (processor->getHostTempo(), 120.0);
}

TEST_F (AlgorithmRunPipelineTest, runAlgorithms_oneDrumHitKeepsItsTrackAndTheRestOfTheTakeIsTransformed)
{
    // Four bars of triads under a line, and one closed hi-hat on channel 10.
    const auto samplesPerBeat = 0.5 * 44100.0;
    juce::MidiBuffer take;
    // Holds the input's pitches in playing order, for comparison with what each algorithm returns.
    juce::Array<int> pitched;
    for (int bar = 0; bar < 4; ++bar)
    {
        // The root alternates between 48 and 53 from bar to bar, and the offsets 0, 4 and 7 make
        // major triads: 48, 52, 55 and then 53, 57, 60.
        const auto root = 48 + 5 * (bar % 2);
        for (int i = 0; i < 3; ++i)
        {
            const auto pitch = root + (i == 0 ? 0 : i == 1 ? 4
                                                           : 7);
            take.addEvent (juce::MidiMessage::noteOn (1, pitch, (juce::uint8) 90), (int) (bar * 4 * samplesPerBeat));
            // Each chord ends a tenth of a beat before the next bar, so no note is still sounding
            // when the harmony changes.
            take.addEvent (juce::MidiMessage::noteOff (1, pitch), (int) ((bar * 4 + 3.9) * samplesPerBeat));
            pitched.add (pitch);
        }
    }
    // Channel 10 is the General MIDI drum channel. The hit falls on the third beat of the first
    // bar, while a chord is sounding.
    take.addEvent (juce::MidiMessage::noteOn (10, 42, (juce::uint8) 100), (int) (2 * samplesPerBeat));
    take.addEvent (juce::MidiMessage::noteOff (10, 42), (int) (2.2 * samplesPerBeat));
    processor->setRecordingTempo (120.0);
    processor->setHostTempo (120.0);

    run (take, { "bassfromchord", "chordgen" }, juce::JSON::parse (R"({ "variationCount": 1 })"));
    ASSERT_TRUE (waitForCompletion());
    // One variation from each of two algorithms. Their order follows the ids, which is why labels
    // can be indexed by g.
    ASSERT_EQ (completions[0].size(), 2);

    const char* labels[] = { "Bass From Chord ", "Chord Generator" };
    for (int g = 0; g < 2; ++g)
    {
        const auto& generation = completions[0].getReference (g);
        SCOPED_TRACE (generation.algorithmName.toStdString());
        EXPECT_TRUE (generation.transformationType.startsWith (labels[g]));

        int hits = 0;
        juce::Array<int> outPitched;
        for (const auto event : generation.midi)
        {
            const auto message = event.getMessage();
            // Note-ons are sorted by channel: the drum hit has to survive exactly once, and
            // everything else counts as pitched material.
            if (! message.isNoteOn())
                continue;
            if (message.getChannel() == 10)
                ++hits;
            else
                outPitched.add (message.getNoteNumber());
        }
        EXPECT_EQ (hits, 1);
        EXPECT_FALSE (outPitched.isEmpty());
        // The whole sequence is compared, so an added, missing, changed or reordered pitch is
        // enough to count as a transformation.
        EXPECT_NE (outPitched, pitched) << "the chords came back as they went in";
    }
}

TEST_F (AlgorithmRunPipelineTest, runAlgorithms_noShuffleRowPlaysTheTwoBarMelodyItCameFrom)
{
    // A two-bar create-from-scratch melody in C minor whose fourth note is held over the bar line:
    // with the end kept, two bars cannot move, and only that note's tail changed.
    processor->prepareToPlay (48000.0, 512);
    processor->setRecordingTempo (120.0);
    processor->setHostTempo (120.0);
    // The fixed seed gives the same melody on each run of the test.
    juce::Random random (0);
    const auto melody = generateMelodyClip (0, "Minor", "Mixed", "Natural", 2, 120.0, 48000.0, random);
    // Converts samples to ticks: 960 ticks a second at 120 BPM divided by 48000 samples a second
    // is 0.02 ticks per sample. Comparing in ticks lets both buffers be judged on the same grid.
    const auto played = [] (const juce::MidiBuffer& midi) { return noteOnTicks (midi, 120.0 / 60.0 * 480.0 / 48000.0); };
    // An empty melody would leave the comparisons below with nothing to tell apart.
    ASSERT_FALSE (played (melody).empty());

    // Counts the completions since the test began, because waitForCompletion() expects a running
    // total.
    size_t runs = 0;
    for (const auto* mode : { "Auto", "Bars", "Chords", "Phrases" })
    {
        for (const auto* keepEnd : { "true", "false" })
        {
            SCOPED_TRACE (juce::String (mode) + " keepEnd=" + keepEnd);
            // Two bars of four beats at 120 BPM last 4 s, so the loop covers the melody exactly.
            auto params = juce::JSON::parse (R"({ "loopDurationSeconds": 4, "depth": "100", "variationCount": 4 })");
            params.getDynamicObject()->setProperty ("mode", mode);
            params.getDynamicObject()->setProperty ("keepEnd", keepEnd);
            run (melody, { "chordmelodyshuffle" }, params);
            ASSERT_TRUE (waitForCompletion (++runs));
            for (const auto& generation : completions.back())
                EXPECT_NE (played (generation.midi), played (melody)) << generation.filename;
            // With two bars and the last one fixed, a single bar is left and there is nothing to
            // reorder. The run then has to come back empty and must not offer the input as a
            // shuffle.
            if (juce::String (mode) == "Bars" && juce::String (keepEnd) == "true")
            {
                EXPECT_TRUE (completions.back().isEmpty());
            }
        }
    }
    EXPECT_TRUE (readLog().contains (ChordMelodyShuffleAlgorithm::notEnoughSections));
}

TEST_F (AlgorithmRunPipelineTest, runAlgorithms_aShuffleOrVariationYThatPlaysItsInputAfterTheTrimIsRefusedWithItsReason)
{
    // Writes the input back with one more note after the loop: another file, but after the trim
    // it plays the input again.
    const auto copyWithATail = [] (auto& results, const juce::File& source, const juce::File& outputFolder, auto&, int) {
        // Track 1 of the input file holds the notes, as track 0 carries the tempo.
        auto notes = mtf::readNotes (source, 1);
        std::vector<mtf::Note> written;
        // Halving the durations makes the file differ from the input, while pitches and start
        // times stay as they were. Shorter notes alone must not pass for a new melody.
        for (const auto& note : notes)
            written.push_back ({ note.pitch, note.startTick, note.durationTicks / 2 });
        // This note starts at tick 2160, beat 4.5, which is 4.5 s at 60 BPM. The 2 s loop becomes
        // 4 s at host tempo, so the trim removes the note and only the input's own notes remain.
        written.push_back ({ 72, 4 * 480 + 240, 240 });
        const auto file = mtf::writeNotes (outputFolder.getNonexistentChildFile ("copy", ".mid"), written);
        results.push_back ({ file.getFullPathName(), "Shuffle1", true, {} });
    };
    processor->replaceAlgorithmManagerForTesting (makeManager (
        { { "chordmelodyshuffle", copyWithATail }, { "melodyvariationy", copyWithATail }, { "melodyvariationmarkov", copyWithATail } }));
    processor->setRecordingTempo (120.0);
    processor->setHostTempo (60.0);

    run (makeInput (4, 120.0), { "chordmelodyshuffle", "melodyvariationy", "melodyvariationmarkov" },
         juce::JSON::parse (R"({ "loopDurationSeconds": 2 })"));
    ASSERT_TRUE (waitForCompletion());

    // The shuffle and Variation Y refuse their input, each with its own reason; other algorithms
    // keep their own rules.
    ASSERT_EQ (completions[0].size(), 1);
    EXPECT_EQ (completions[0][0].algorithmName, "melodyvariationmarkov");
    const auto log = readLog();
    EXPECT_TRUE (log.contains ("Algorithm failed: chordmelodyshuffle - Shuffle1 - " + juce::String (ChordMelodyShuffleAlgorithm::notEnoughSections)));
    EXPECT_TRUE (log.contains ("Algorithm failed: melodyvariationy - Shuffle1 - " + juce::String (MelodyVariationYAlgorithm::sameAsInput)));
    // The message the page shows carries both reasons.
    ASSERT_EQ (failures.size(), 1u);
    // The reasons follow the order of the requested ids. They reach the callback although both
    // results had claimed success.
    EXPECT_EQ (failures[0], juce::StringArray (ChordMelodyShuffleAlgorithm::notEnoughSections, MelodyVariationYAlgorithm::sameAsInput));
}

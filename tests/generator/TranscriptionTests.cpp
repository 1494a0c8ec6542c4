// The processor's transcription: settings, imports, takes and the jobs, with a transcriber that
// runs no models, so that every ordering of jobs and inputs can be set up on purpose.
#include "generator/MelvantaAudioProcessor.h"
#include "tests/generator/MessageLoop.h"
#include "tests/generator/SimulatedHost.h"
#include "tests/generator/TranscriptionTestSupport.h"
#include "tests/support/SettingsFixture.h"

#include <nlohmann/json.hpp>

#include <chrono>

namespace
{
    // Takes and tone files use this rate unless a test picks another. The fake's notes lie a
    // quarter second apart, so the second one starts at sample 11025 here.
    constexpr double rate = 44100.0;

    // Returns -1 for a take without note-ons, a value that can't be mistaken for a MIDI pitch.
    int firstPitchOf (MelvantaAudioProcessor& p)
    {
        const auto notes = noteOnsOf (takeOf (p));
        return notes.empty() ? -1 : notes.front().first;
    }

    // Runs the processor against a scripted transcriber. A test closes the script's gate to hold a
    // job in place, changes the input or the settings, opens the gate and then runs the message
    // loop so that results can arrive. The processor's callbacks point into this fixture, so a
    // processor must not outlive it.
    class TranscriptionTest : public SettingsFixture
    {
    protected:
        void SetUp() override
        {
            SettingsFixture::SetUp();
            // The config has to be in place before start(). Tests that need other settings repeat
            // the same two steps and make their processor afterwards.
            writeConfig (R"({"logging": {"level": "DEBUG"}})");
            start();
        }

        // Processors made in one test share the script, the completion list and the counter. Their
        // counts carry on from one processor to the next, which is why tests with several cases
        // compare against a value read beforehand or reset it.
        std::unique_ptr<MelvantaAudioProcessor> makeProcessor (PluginVariant variant = PluginVariant::effect)
        {
            auto p = std::make_unique<MelvantaAudioProcessor> (variant);
            // The factory has to be replaced before the first job, or the processor would go to
            // its own transcriber instead of the scripted one.
            p->setTranscriptionBackendFactory (fakeBackendFactory (script));
            p->onTranscriptionComplete = [this] (bool success) { completions.push_back (success); };
            p->onRetranscriptionDone = [this] { ++retranscriptionsDone; };
            return p;
        }

        juce::String flushedLog (MelvantaAudioProcessor& p)
        {
            // Lines logged from the audio callback are flushed first, so that a check on the log
            // file can find them.
            p.flushAudioThreadLog();
            return readLog();
        }

        juce::File toneFile (const juce::String& name, double seconds = 1.0, double fileRate = rate)
        {
            const auto file = scratch / name;
            // One channel at amplitude 0.5. The length is rounded to whole samples, and a failed
            // write marks the test as failed but still returns the file.
            EXPECT_TRUE (writeTestWav (file, fileRate, (juce::int64) std::llround (seconds * fileRate), { 0.5f }, true));
            return file;
        }

        /** Imports a file and waits for its answer. */
        bool importAndWait (MelvantaAudioProcessor& p, const juce::File& file)
        {
            // The count is taken before the call, so an answer given inside importAudioFile is
            // seen as well.
            const auto before = completions.size();
            p.importAudioFile (file.getFullPathName());
            // False means either a reported failure or no answer in time. The && also keeps back()
            // from being called on an empty list after a timeout.
            return runMessageLoopUntil ([&] { return completions.size() > before; }) && completions.back();
        }

        /** A take by hand of numSamples of a constant level (both input channels). */
        void recordTake (MelvantaAudioProcessor& p, juce::int64 numSamples, float level, const juce::MidiBuffer& hostMidi = {})
        {
            // Recording is started and stopped by hand, without a host transport. The audio goes
            // in as blocks of 512 with a shorter last one: 4411 samples make eight full blocks and
            // one of 315.
            p.startRecording();
            juce::AudioBuffer<float> audio;
            juce::MidiBuffer midi;
            for (juce::int64 done = 0; done < numSamples;)
            {
                const auto n = (int) juce::jmin<juce::int64> (512, numSamples - done);
                // The resize neither keeps nor clears the old contents, so both channels must be
                // filled again for each block.
                audio.setSize (2, n, false, false, true);
                for (int c = 0; c < 2; ++c)
                    juce::FloatVectorOperations::fill (audio.getWritePointer (c), level, n);
                midi.clear();
                // The host's MIDI goes in once, with the first block. The length of -1 sets no end
                // limit and the offset of 0 leaves the positions as they are, so they count from
                // the start of the take.
                if (done == 0)
                    midi.addEvents (hostMidi, 0, -1, 0);
                p.processBlock (audio, midi);
                done += n;
            }
            // Stops on the calling thread, so the caller can check the log and the take right
            // after this returns.
            p.stopRecording();
        }

        // Each fake backend holds its own reference, and so does the fixture. The counters
        // therefore stay readable after a processor and its backend are gone.
        std::shared_ptr<FakeTranscriptionScript> script = std::make_shared<FakeTranscriptionScript>();
        std::vector<bool> completions;
        int retranscriptionsDone = 0;
        ScratchFolder scratch;
    };
}

//==============================================================================
TEST_F (TranscriptionTest, importAudioFileRejectsMoreThanSixtySecondsAndLoadsExactlySixty)
{
    auto p = makeProcessor();
    // Two notes are needed to check timing: the first starts at sample 0 at any rate, so it would
    // not show a missing rate conversion.
    script->notesPerResult = 2;

    const auto tooLong = scratch / "long.wav";
    ASSERT_TRUE (writeTestWav (tooLong, 8000.0, 61 * 8000, { 0.1f }));
    EXPECT_FALSE (importAndWait (*p, tooLong));
    EXPECT_TRUE (flushedLog (*p).contains ("importAudioFile: rejected long.wav (duration=61.0s)"));
    EXPECT_FALSE (p->isAudioDetected());
    // The length check comes before any job: a rejected file doesn't reach the transcriber.
    EXPECT_EQ (script->read (&FakeTranscriptionScript::transcribeCalls), 0);

    const auto sixty = scratch / "sixty.wav";
    ASSERT_TRUE (writeTestWav (sixty, 8000.0, 60 * 8000, { 0.1f }));
    EXPECT_TRUE (importAndWait (*p, sixty));
    EXPECT_TRUE (flushedLog (*p).contains ("importAudioFile: loading sixty.wav (60.00s, 8000 Hz)"));
    // 60 s at 8000 Hz is 480000 samples, so the transcriber gets the file at its own rate, not
    // resampled.
    EXPECT_EQ (script->read (&FakeTranscriptionScript::lastSamples).size(), 480000u);
    EXPECT_EQ (script->read (&FakeTranscriptionScript::lastSampleRate), 8000.0);
    EXPECT_TRUE (p->isInputTranscribedAudio());
    EXPECT_TRUE (p->isInputImportedAudio());
    EXPECT_EQ (p->getImportedAudioName(), "sixty");

    // Notes timed at the file's 8 kHz play at the processor's 44.1 kHz.
    const std::vector<std::pair<int, int>> expected { { 60, 0 }, { 61, 11025 } };
    // The fake puts its second note at sample 2000 of an 8 kHz signal, which is 0.25 s and thus
    // sample 11025 at 44.1 kHz.
    EXPECT_EQ (noteOnsOf (takeOf (*p)), expected);
    EXPECT_EQ (p->getRecorder().getState(), RecordState::stopped);
}

// The imports here are expected to fail at reading. What counts is the name taken from the path:
// the last extension goes, earlier dots stay, a name that is nothing but an extension is kept
// whole, and backslashes separate folders too.
TEST_F (TranscriptionTest, importAudioFileKeepsTheNameWithoutFolderAndExtension)
{
    auto p = makeProcessor();
    struct Case
    {
        juce::String path;
        juce::String name;
        juce::String fileName;
    };
    const auto folder = scratch.get().getFullPathName();
    const Case cases[] = {
        { folder + "/take.one.wav", "take.one", "take.one.wav" },
        { folder + "/take", "take", "take" },
        { folder + "/.wav", ".wav", ".wav" },
        { "C:\\Music\\take.one.wav", "take.one", "take.one.wav" },
    };

    for (const auto& c : cases)
    {
        const auto before = completions.size();
        p->importAudioFile (c.path);
        // Checked before the message loop runs: the name is set during the call, even for a file
        // that then can't be read.
        EXPECT_EQ (p->getImportedAudioName(), c.name) << c.path;
        ASSERT_TRUE (runMessageLoopUntil ([&] { return completions.size() > before; }));
        EXPECT_FALSE (completions.back());
        // The line break in the expected text proves that the log line ends with the bare file
        // name, extension included and folder left out.
        EXPECT_TRUE (flushedLog (*p).contains ("importAudioFile: failed to read " + c.fileName + "\n")) << c.path;
    }
}

TEST_F (TranscriptionTest, importAudioFileTranscribesTheMeanOfAllChannels)
{
    auto p = makeProcessor();
    struct Case
    {
        std::vector<float> channels;
        float mean;
    };
    // The means are (0.2 + 0.6) / 2 = 0.4 and (0.1 + 0.2 + 0.3 + 0.6) / 4 = 0.3. Taking the first
    // channel alone, or the first two, would give a different value in at least one of the cases.
    const Case cases[] = { { { 0.2f, 0.6f }, 0.4f }, { { 0.1f, 0.2f, 0.3f, 0.6f }, 0.3f } };

    for (const auto& c : cases)
    {
        const auto file = scratch / ("channels" + juce::String ((int) c.channels.size()) + ".wav");
        ASSERT_TRUE (writeTestWav (file, rate, 4410, c.channels));
        ASSERT_TRUE (importAndWait (*p, file));

        const auto samples = script->read (&FakeTranscriptionScript::lastSamples);
        ASSERT_EQ (samples.size(), 4410u);
        // One step of a 16-bit file is about 0.00003, so the tolerance of 0.0001 leaves room for
        // the rounding when the file was written.
        for (const auto s : samples)
            ASSERT_NEAR (s, c.mean, 1.0e-4f);
    }
}

TEST_F (TranscriptionTest, importAudioFileReadsEveryFormatOfThePianoFixtureIntoTheSameSignal)
{
    auto p = makeProcessor();
    const auto data = juce::File (MELVANTA_GENERATOR_TEST_DATA);
    ASSERT_TRUE (importAndWait (*p, data.getChildFile ("c4_e4_g4.wav")));
    const auto wav = script->read (&FakeTranscriptionScript::lastSamples);
    // Three seconds at 44.1 kHz. The WAV file is the reference that the other formats are compared
    // with.
    ASSERT_EQ (wav.size(), 132300u);

    const auto rmsOf = [] (const std::vector<float>& x) {
        double sum = 0.0;
        for (const auto v : x)
            sum += (double) v * v;
        // Dividing by at least 1 makes an empty signal give 0 instead of a division by zero.
        return std::sqrt (sum / (double) juce::jmax<size_t> (1, x.size()));
    };

    struct Case
    {
        const char* name;
        bool lossless;
    };
    // Lossless files must match the WAV sample for sample. For the lossy ones the length may
    // differ by 0.05 s, which is 2205 samples, and the RMS by a tenth.
    for (const auto& c : { Case { "c4_e4_g4.flac", true }, Case { "c4_e4_g4.aiff", true },
                           Case { "c4_e4_g4.ogg", false }, Case { "c4_e4_g4.mp3", false } })
    {
        ASSERT_TRUE (importAndWait (*p, data.getChildFile (c.name))) << c.name;
        EXPECT_EQ (script->read (&FakeTranscriptionScript::lastSampleRate), 44100.0) << c.name;
        const auto samples = script->read (&FakeTranscriptionScript::lastSamples);

        if (c.lossless)
        {
            EXPECT_EQ (samples, wav) << c.name;
        }
        else
        {
            // Encoders pad the start and the end by a few milliseconds.
            EXPECT_NEAR ((double) samples.size(), (double) wav.size(), 0.05 * 44100.0) << c.name;
            EXPECT_NEAR (rmsOf (samples), rmsOf (wav), 0.1 * rmsOf (wav)) << c.name;
        }
    }
}

TEST_F (TranscriptionTest, importAudioFileLeavesTheNotesUnsnappedUntilAScaleIsChosen)
{
    writeConfig (R"({"transcription": {"scaleQuantize": 2}})");   // C major on
    start();
    auto p = makeProcessor();
    // Makes sure the config took effect. Without this, the later check that the import switched
    // snapping off would pass for nothing.
    ASSERT_TRUE (p->getTranscriptionSettings().scaleQuantize);
    script->notesPerResult = 2;   // C4 and C#4

    ASSERT_TRUE (importAndWait (*p, toneFile ("line.wav")));
    // The import itself switches snapping off, so C#4 stays at 61 although the config asked for C
    // major.
    EXPECT_FALSE (p->getTranscriptionSettings().scaleQuantize);
    EXPECT_EQ (noteOnsOf (takeOf (*p)), (std::vector<std::pair<int, int>> { { 60, 0 }, { 61, 11025 } }));

    // Key 0 without minor is C major. C#4 lies halfway between C and D and moves down to C, so 61
    // becomes 60 while its start stays at 11025.
    p->setScaleQuantize (0, false);
    ASSERT_TRUE (p->reapplyTranscriptionFilters());
    EXPECT_EQ (noteOnsOf (takeOf (*p)), (std::vector<std::pair<int, int>> { { 60, 0 }, { 60, 11025 } }));

    // Once MIDI is the input there is nothing to filter again, whether or not the panel also
    // cleared the audio.
    const auto midiInput = oneNoteClip (73, 0, 1000);
    p->setRecording (midiInput);
    EXPECT_FALSE (p->reapplyTranscriptionFilters());
    p->clearImportedAudio();
    EXPECT_FALSE (p->reapplyTranscriptionFilters());
    // 73 is a C# and snapping is still on for C major, so a filter run that touched this MIDI
    // would have moved the note.
    EXPECT_EQ (noteOnsOf (takeOf (*p)), (std::vector<std::pair<int, int>> { { 73, 0 } }));
}

//==============================================================================
TEST_F (TranscriptionTest, setTranscriptionSettingsClampsWhatItStores)
{
    auto p = makeProcessor();

    // Each value lies outside its range: 0.99 comes down to 0.95, a sensitivity of 0 goes up to
    // 0.05, and 0 ms becomes 0.01 of a bar. The note range is given the wrong way round, 90 to 30,
    // and is stored in order.
    p->setTranscriptionSettings (0.99f, 0.0f, 0.0f, 90, 30);
    auto s = p->getTranscriptionSettings();
    EXPECT_FLOAT_EQ (s.noteSensitivity, 0.95f);
    EXPECT_FLOAT_EQ (s.splitSensitivity, 0.05f);
    EXPECT_FLOAT_EQ (s.minDurationBars, 0.01f);
    EXPECT_EQ (s.noteRangeLow, 30);
    EXPECT_EQ (s.noteRangeHigh, 90);

    // 500 ms at the working tempo of 120 BPM is a quarter of a bar; the range is limited to MIDI.
    p->setTranscriptionSettings (0.5f, 0.4f, 500.0f, -5, 200);
    s = p->getTranscriptionSettings();
    EXPECT_FLOAT_EQ (s.noteSensitivity, 0.5f);
    EXPECT_FLOAT_EQ (s.splitSensitivity, 0.4f);
    EXPECT_FLOAT_EQ (s.minDurationBars, 0.25f);
    EXPECT_EQ (s.noteRangeLow, 0);
    EXPECT_EQ (s.noteRangeHigh, 127);
}

TEST_F (TranscriptionTest, loadTranscriptionSettingsMapsTheStoredValues)
{
    // Each case gives the stored JSON and the settings that must come out of it. The first one is
    // empty and so shows the defaults.
    struct Case
    {
        const char* json;
        float note, split, minBars;
        int low, high;
        bool scale;
        // Compared when snapping is on. The cases fit this mapping: from 2 upwards, half of (value
        // - 2) is the key and a remainder of 1 means minor. So 7 gives 5, which is key 2 minor,
        // and 27 gives the same as 25, which is key 11 minor. A 1 leaves snapping off.
        int key;
        bool minor;
    };
    // Preset 3 takes the stored limits and puts 100 and 50 in order, preset 1 gives 60 to 83, and
    // the unknown preset 5 falls back to 12 to 120, ignoring the stored limits. Sensitivities
    // above 1 count as percent: 30 becomes 0.3, while 99 becomes 0.99 and is then limited to 0.95.
    // A stored 0.25 is taken as it is.
    const Case cases[] = {
        { "{}", 0.7f, 0.5f, 0.04f, 12, 120, false, 0, false },
        { R"({"scaleQuantize": 7})", 0.7f, 0.5f, 0.04f, 12, 120, true, 2, true },
        { R"({"scaleQuantize": 1})", 0.7f, 0.5f, 0.04f, 12, 120, false, 0, false },
        { R"({"scaleQuantize": 27})", 0.7f, 0.5f, 0.04f, 12, 120, true, 11, true },
        { R"({"noteRangePreset": 3, "noteRangeMin": 100, "noteRangeMax": 50})", 0.7f, 0.5f, 0.04f, 50, 100, false, 0, false },
        { R"({"noteRangePreset": 5, "noteRangeMin": 100, "noteRangeMax": 50})", 0.7f, 0.5f, 0.04f, 12, 120, false, 0, false },
        { R"({"noteRangePreset": 1})", 0.7f, 0.5f, 0.04f, 60, 83, false, 0, false },
        { R"({"noteSensitivity": 99, "splitSensitivity": 0.01, "minDuration": 0.001})", 0.95f, 0.05f, 0.01f, 12, 120, false, 0, false },
        { R"({"noteSensitivity": 30, "splitSensitivity": 0.25, "minDuration": 0.5})", 0.3f, 0.25f, 0.5f, 12, 120, false, 0, false },
    };

    for (const auto& c : cases)
    {
        writeConfig (juce::String (R"({"transcription": )") + c.json + "}");
        start();
        // Made after the config is written and started, because the settings are checked straight
        // after construction. It needs no scripted transcriber, since no job is started.
        MelvantaAudioProcessor p (PluginVariant::effect);
        const auto s = p.getTranscriptionSettings();
        EXPECT_FLOAT_EQ (s.noteSensitivity, c.note) << c.json;
        EXPECT_FLOAT_EQ (s.splitSensitivity, c.split) << c.json;
        EXPECT_FLOAT_EQ (s.minDurationBars, c.minBars) << c.json;
        EXPECT_EQ (s.noteRangeLow, c.low) << c.json;
        EXPECT_EQ (s.noteRangeHigh, c.high) << c.json;
        EXPECT_EQ (s.scaleQuantize, c.scale) << c.json;
        if (c.scale)
        {
            EXPECT_EQ (s.scaleKey, c.key) << c.json;
            EXPECT_EQ (s.scaleMinor, c.minor) << c.json;
        }
    }
}

//==============================================================================
TEST_F (TranscriptionTest, stopRecordingTranscribesOnlyTakesLongAndLoudEnough)
{
    struct Case
    {
        juce::int64 samples;
        float level;
        bool transcribed;
        const char* line;
    };
    // The cases sit on both sides of each limit. A tenth of a second is 4410 samples, which is
    // still too short, and 4411 is enough. A constant signal has an RMS equal to its level, so
    // 0.001 is still too quiet and 0.0011 is loud enough.
    const Case cases[] = {
        { 4410, 0.5f, false, "Recording stopped: 4410 audio samples, RMS=0.5000" },
        { 4411, 0.5f, true, "Recording stopped: 4411 audio samples, RMS=0.5000" },
        { 44100, 0.001f, false, "Recording stopped: 44100 audio samples, RMS=0.0010" },
        { 44100, 0.0011f, true, "Recording stopped: 44100 audio samples, RMS=0.0011" },
    };

    for (const auto& c : cases)
    {
        auto p = makeProcessor();
        SimulatedHost host (*p, rate, 512);
        const auto callsBefore = script->read (&FakeTranscriptionScript::transcribeCalls);

        recordTake (*p, c.samples, c.level);
        const auto log = flushedLog (*p);
        EXPECT_TRUE (log.contains (c.line)) << c.line;

        if (c.transcribed)
        {
            EXPECT_TRUE (log.contains ("Audio detected (RMS=")) << c.line;
            // The log has already shown the decision, but the result comes from a job and is taken
            // over while the message loop runs.
            ASSERT_TRUE (runMessageLoopUntil ([&] { return p->isInputTranscribedAudio(); })) << c.line;
            EXPECT_EQ (script->read (&FakeTranscriptionScript::lastSamples).size(), (size_t) c.samples);
            EXPECT_TRUE (p->isAudioDetected());
        }
        else
        {
            EXPECT_TRUE (log.contains ("No audio detected, using MIDI recording")) << c.line;
            // Gives a job started by mistake some time to show up in the call count.
            runMessageLoopFor (50);
            EXPECT_EQ (script->read (&FakeTranscriptionScript::transcribeCalls), callsBefore) << c.line;
            EXPECT_FALSE (p->isInputTranscribedAudio());
            EXPECT_FALSE (p->isAudioDetected());
        }
    }
}

TEST_F (TranscriptionTest, aTakeKeepsSixtySecondsOfAudioAtTheHostsRateAndSaysWhenItWasCut)
{
    struct Case
    {
        double hostRate, seconds;
        size_t keptSamples;
        bool cut;
    };
    // The kept length is at most 60 s at the host's rate: 60 x 44100 = 2646000 and 60 x 96000 =
    // 5760000. The take of 59 s keeps its whole 59 x 96000 = 5664000.
    const Case cases[] = {
        { 44100.0, 61.0, 2'646'000, true },
        { 96000.0, 61.0, 5'760'000, true },
        { 96000.0, 59.0, 5'664'000, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.hostRate) + " Hz, " + juce::String (c.seconds) + " s");
        // The cases share one log file. Without deleting it, the line about the cut from an
        // earlier case would make the uncut take fail.
        logFile().deleteFile();
        auto p = makeProcessor();
        SimulatedHost host (*p, c.hostRate, 512);
        const auto callsBefore = script->read (&FakeTranscriptionScript::transcribeCalls);

        recordTake (*p, (juce::int64) (c.seconds * c.hostRate), 0.3f);
        // The fake raises its call count and stores the samples under one lock, so once the new
        // count is seen, the samples are those of this take.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return script->read (&FakeTranscriptionScript::transcribeCalls) > callsBefore; }));
        EXPECT_EQ (script->read (&FakeTranscriptionScript::lastSamples).size(), c.keptSamples);
        EXPECT_EQ (p->wasTakeAudioCut(), c.cut);
        EXPECT_EQ (flushedLog (*p).contains ("Recording: audio cut at 60 s"), c.cut);

        // The next input is no longer the cut take.
        p->setRecording ({});
        EXPECT_FALSE (p->wasTakeAudioCut());
        runMessageLoopUntil ([&] { return ! p->isTranscriptionRunning(); });
    }
}

TEST_F (TranscriptionTest, aTakeWhoseAudioGivesNoNotesKeepsItsMidi)
{
    auto p = makeProcessor();
    SimulatedHost host (*p, rate, 512);
    // The transcription succeeds but finds no notes, which must not replace what was played with
    // an empty take.
    script->notesPerResult = 0;

    juce::MidiBuffer played;
    played.addEvent (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 90), 10);
    played.addEvent (juce::MidiMessage::noteOff (1, 50), 400);
    recordTake (*p, 22050, 0.3f, played);

    // The input still counts as transcribed audio, although the notes in the take are the recorded
    // ones.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return p->isInputTranscribedAudio(); }));
    EXPECT_EQ (noteOnsOf (takeOf (*p)), (std::vector<std::pair<int, int>> { { 50, 10 } }));
    EXPECT_FALSE (p->isTranscriptionRunning());
}

TEST_F (TranscriptionTest, theHostsStopEndsTheTakeOnTheAudioThreadAndTheMessageThreadTranscribesIt)
{
    auto p = makeProcessor();
    std::vector<RecordState> states;
    p->setOnAutoRecordStateChanged ([&] (RecordState s) { states.push_back (s); });
    SimulatedHost host (*p, rate, 512);

    // The take starts from the host's transport: startRecording isn't called in this test.
    host.head.playing = true;
    // 40 blocks of 512 are 20480 samples, about 0.46 s, and the sine has an RMS near 0.18. The
    // take is therefore long and loud enough to be transcribed.
    const auto blocks = 40;
    for (int b = 0; b < blocks; ++b)
    {
        host.midi.clear();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                host.audio.setSample (c, i, 0.25f * (float) std::sin (0.05 * (b * 512 + i)));
        p->processBlock (host.audio, host.midi);
        host.advance (512);
    }
    EXPECT_EQ (p->getNumCapturedSamples(), blocks * 512);

    host.head.playing = false;
    // One block with the transport stopped ends the take. Its samples don't belong to the take,
    // which stays at 20480.
    host.run (512);

    // The block that saw the stop only ended the take.
    EXPECT_EQ (p->getRecorder().getState(), RecordState::stopped);
    // The message loop hasn't run since the stop, so a job seen here could only have been started
    // from the audio callback.
    EXPECT_FALSE (p->isTranscriptionRunning());
    EXPECT_EQ (script->read (&FakeTranscriptionScript::transcribeCalls), 0);
    EXPECT_FALSE (flushedLog (*p).contains ("Audio detected"));

    // Waits for both the result and the state callback, without assuming which of them comes
    // first.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return p->isInputTranscribedAudio() && ! states.empty() && states.back() == RecordState::stopped; }));
    const auto log = flushedLog (*p);
    EXPECT_TRUE (log.contains ("DAW stopped - auto-stopping recording"));
    EXPECT_TRUE (log.contains ("Recording stopped: " + juce::String (blocks * 512) + " audio samples"));
    EXPECT_EQ (script->read (&FakeTranscriptionScript::lastSamples).size(), (size_t) (blocks * 512));
    // The test thread runs the message loop, so a different id proves that the transcriber doesn't
    // block it.
    EXPECT_NE (script->read (&FakeTranscriptionScript::lastJobThread), std::this_thread::get_id());
    EXPECT_EQ (noteOnsOf (takeOf (*p)), (std::vector<std::pair<int, int>> { { 60, 0 } }));
}

//==============================================================================
TEST_F (TranscriptionTest, aResultForAnOlderInputIsDroppedWhenItArrives)
{
    struct Case
    {
        const char* what;
        std::function<void (MelvantaAudioProcessor&)> newerInput;
    };
    const auto midiInput = oneNoteClip (72, 0, 1000);
    // Three ways to replace the input while an import is being transcribed. The recorded take is
    // silent, so it stays MIDI and doesn't queue a transcription of its own.
    const Case cases[] = {
        { "MIDI loaded", [&] (MelvantaAudioProcessor& p) { p.setRecording (midiInput); } },
        { "imported audio cleared", [] (MelvantaAudioProcessor& p) { p.clearImportedAudio(); p.setRecording (oneNoteClip (72, 0, 1000)); } },
        { "MIDI take recorded", [this] (MelvantaAudioProcessor& p) { recordTake (p, 2048, 0.0f, oneNoteClip (72, 0, 1000)); } },
    };

    for (const auto& c : cases)
    {
        auto p = makeProcessor();
        SimulatedHost host (*p, rate, 512);
        completions.clear();
        const auto callsBefore = script->read (&FakeTranscriptionScript::transcribeCalls);

        script->setGate (false);
        p->importAudioFile (toneFile ("older.wav").getFullPathName());
        // The job must be waiting inside the transcriber before the input changes. Otherwise the
        // change could come before the job has begun, and the test would check a different order.
        ASSERT_TRUE (script->waitUntilRunning()) << c.what;
        c.newerInput (*p);
        script->setGate (true);

        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! completions.empty(); })) << c.what;
        // The transcription itself succeeded. The import still answers false, because its result
        // wasn't taken over.
        EXPECT_FALSE (completions.front()) << c.what;
        EXPECT_FALSE (p->isTranscriptionRunning()) << c.what;
        EXPECT_FALSE (p->isInputTranscribedAudio()) << c.what;
        // 72 is the newer input. The dropped results would have started at 60, 61 and 62 in the
        // three cases.
        EXPECT_EQ (firstPitchOf (*p), 72) << c.what;
        EXPECT_TRUE (flushedLog (*p).contains ("Transcription result dropped: the input changed while it ran")) << c.what;

        // The file's audio belongs to no input now: a settings change re-transcribes nothing.
        p->setTranscriptionSettings (0.3f, 0.3f, 100.0f, 0, 127);
        runMessageLoopFor (50);
        // The one extra call is the import itself.
        EXPECT_EQ (script->read (&FakeTranscriptionScript::transcribeCalls), callsBefore + 1) << c.what;
        EXPECT_EQ (script->read (&FakeTranscriptionScript::reconvertCalls), 0) << c.what;
        EXPECT_EQ (firstPitchOf (*p), 72) << c.what;
    }
}

TEST_F (TranscriptionTest, importAudioFileWhileAJobRunsAnswersFalseAtOnce)
{
    auto p = makeProcessor();
    script->setGate (false);
    p->importAudioFile (toneFile ("first.wav").getFullPathName());
    ASSERT_TRUE (script->waitUntilRunning());

    p->importAudioFile (toneFile ("second.wav").getFullPathName());
    // The gate is still closed, so this answer can't come from the first import. It is the refusal
    // of the second.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! completions.empty(); }));
    EXPECT_EQ (completions, std::vector<bool> { false });
    EXPECT_TRUE (p->isTranscriptionRunning());
    EXPECT_TRUE (flushedLog (*p).contains ("importAudioFile: ignored, a transcription is running"));

    script->setGate (true);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return completions.size() == 2; }));
    EXPECT_TRUE (completions.back());
    // The refused import must not leave its name on the audio that the first import brings in.
    EXPECT_EQ (p->getImportedAudioName(), "first");
}

TEST_F (TranscriptionTest, aTakeThatEndsWhileAJobRunsIsTranscribedWhenTheJobEnds)
{
    auto p = makeProcessor();
    std::vector<RecordState> states;
    p->setOnAutoRecordStateChanged ([&] (RecordState s) { states.push_back (s); });
    SimulatedHost host (*p, rate, 512);

    script->setGate (false);
    p->importAudioFile (toneFile ("older.wav").getFullPathName());
    ASSERT_TRUE (script->waitUntilRunning());

    recordTake (*p, 22050, 0.3f);
    EXPECT_TRUE (flushedLog (*p).contains ("Transcription queued until the running one ends"));
    // The fake counts a call after it has passed the gate, so the import that is still waiting
    // there isn't counted yet.
    EXPECT_EQ (script->read (&FakeTranscriptionScript::transcribeCalls), 0);

    script->setGate (true);
    // Between the two jobs the input isn't transcribed audio yet, so asking just whether a job is
    // running could end the wait too early.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return p->isInputTranscribedAudio() && ! p->isTranscriptionRunning(); }));

    // The import's result came for an older input; the take's (the second transcription) is the input.
    EXPECT_EQ (completions, std::vector<bool> { false });
    EXPECT_EQ (script->read (&FakeTranscriptionScript::transcribeCalls), 2);
    EXPECT_EQ (script->read (&FakeTranscriptionScript::lastSamples).size(), 22050u);
    // The fake's second transcription starts at 59 + 2 = 61. A 60 here would be the import's
    // outdated result.
    EXPECT_EQ (noteOnsOf (takeOf (*p)), (std::vector<std::pair<int, int>> { { 61, 0 } }));
    EXPECT_FALSE (p->isInputImportedAudio());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! states.empty() && states.back() == RecordState::stopped; }));
}

TEST_F (TranscriptionTest, aTranscriberThatFailsToLoadLeavesThePluginWorkingWithoutTranscription)
{
    struct Case
    {
        const char* what;
        TranscriptionBackend::Factory factory;
        const char* reason;
    };
    // The second factory throws the JSON library's parse error, which is a std::exception but not
    // a std::runtime_error. The processor therefore has to catch more than runtime errors when it
    // makes the transcriber.
    const Case cases[] = {
        { "runtime error", []() -> std::unique_ptr<TranscriptionBackend> { throw std::runtime_error ("Transcription unavailable: no session"); },
          "Transcription unavailable: no session" },
        { "JSON error", []() -> std::unique_ptr<TranscriptionBackend> {
             [[maybe_unused]] const auto document = nlohmann::json::parse ("{\"layers\": [");
             return nullptr;
         },
          "parse_error" },
    };

    for (const auto& c : cases)
    {
        auto p = makeProcessor();
        // Replaces the scripted factory before the first import, so the failing one is used from
        // the start.
        p->setTranscriptionBackendFactory (c.factory);
        SimulatedHost host (*p, rate, 512);
        completions.clear();

        p->importAudioFile (toneFile ("any.wav").getFullPathName());
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! completions.empty(); })) << c.what;
        EXPECT_FALSE (completions.front()) << c.what;
        const auto log = flushedLog (*p);
        EXPECT_TRUE (log.contains ("importAudioFile: transcription unavailable (")) << c.what;
        EXPECT_TRUE (log.contains (c.reason)) << c.what;
        EXPECT_FALSE (p->isAudioDetected()) << c.what;

        // A take with audio stays the MIDI it recorded.
        recordTake (*p, 22050, 0.3f, oneNoteClip (55, 0, 100));
        // The capital T and the bracket matter: the import's line has a small t, so it can't
        // satisfy this check in place of the take's line.
        EXPECT_TRUE (flushedLog (*p).contains ("Transcription unavailable (")) << c.what;
        EXPECT_FALSE (p->isTranscriptionRunning()) << c.what;
        EXPECT_EQ (noteOnsOf (takeOf (*p)), (std::vector<std::pair<int, int>> { { 55, 0 } })) << c.what;
    }
}

TEST_F (TranscriptionTest, aJobThatThrowsPostsAFailureAndTheNextImportWorks)
{
    auto p = makeProcessor();
    // Written without the script's mutex, which is fine while no job runs: the job that reads it
    // starts later.
    script->throwOnTranscribe = true;
    EXPECT_FALSE (importAndWait (*p, toneFile ("broken.wav")));
    EXPECT_TRUE (flushedLog (*p).contains ("importAudioFile: transcription failed (Transcription failed: the feature model refused the audio)"));
    EXPECT_FALSE (p->isTranscriptionRunning());
    EXPECT_FALSE (p->isAudioDetected());
    EXPECT_FALSE (p->isInputTranscribedAudio());

    script->throwOnTranscribe = false;
    // The same processor must recover. The fake clears its ready flag at the start of each
    // transcription and sets it again at the end, so the failed run left it not ready.
    EXPECT_TRUE (importAndWait (*p, toneFile ("fine.wav")));
    EXPECT_TRUE (p->isInputTranscribedAudio());
}

//==============================================================================
TEST_F (TranscriptionTest, aSettingsChangeDuringAnImportOrATakeReTranscribesOnceAfterIt)
{
    // An import and a take start their jobs in different ways, so both must remember a settings
    // change made in the meantime.
    for (const auto* source : { "import", "take" })
    {
        auto p = makeProcessor();
        SimulatedHost host (*p, rate, 512);
        retranscriptionsDone = 0;
        const auto reconvertsBefore = script->read (&FakeTranscriptionScript::reconvertCalls);

        script->setGate (false);
        if (juce::String (source) == "import")
            p->importAudioFile (toneFile ("line.wav").getFullPathName());
        else
            recordTake (*p, 22050, 0.3f);
        ASSERT_TRUE (script->waitUntilRunning()) << source;

        p->setTranscriptionSettings (0.4f, 0.6f, 100.0f, 0, 127);
        // The second change replaces the first. Both arrive while the job waits at the gate, so
        // one conversion with 0.3 has to follow, not two.
        p->setTranscriptionSettings (0.3f, 0.6f, 100.0f, 0, 127);
        script->setGate (true);

        ASSERT_TRUE (runMessageLoopUntil ([&] { return retranscriptionsDone == 1; })) << source;
        // Leaves time for a surplus conversion to finish, which the exact counts below would then
        // show.
        runMessageLoopFor (100);
        EXPECT_EQ (retranscriptionsDone, 1) << source;
        EXPECT_EQ (script->read (&FakeTranscriptionScript::reconvertCalls), reconvertsBefore + 1) << source;
        EXPECT_FLOAT_EQ (script->read (&FakeTranscriptionScript::lastNoteSensitivity), 0.3f) << source;
        // The finished transcription left the backend ready, so the new settings are applied by
        // reconvert without transcribing the audio again.
        EXPECT_TRUE (flushedLog (*p).contains ("retranscribeAudio: cached path")) << source;
        EXPECT_TRUE (p->isInputTranscribedAudio()) << source;
    }
}

TEST_F (TranscriptionTest, twoSettingsChangesDuringAReTranscriptionLeadToExactlyOneMoreWithTheLatest)
{
    auto p = makeProcessor();
    ASSERT_TRUE (importAndWait (*p, toneFile ("line.wav")));

    script->setGate (false);
    // This change starts a conversion that stops at the gate. The next two arrive while it waits
    // and are merged into one follow-up, which makes two conversions for three changes.
    p->setTranscriptionSettings (0.6f, 0.5f, 80.0f, 0, 127);
    ASSERT_TRUE (script->waitUntilRunning());
    p->setTranscriptionSettings (0.5f, 0.5f, 80.0f, 0, 127);
    p->setTranscriptionSettings (0.2f, 0.7f, 160.0f, 0, 127);
    script->setGate (true);

    ASSERT_TRUE (runMessageLoopUntil ([&] { return retranscriptionsDone == 2; }));
    runMessageLoopFor (100);
    EXPECT_EQ (retranscriptionsDone, 2);
    EXPECT_EQ (script->read (&FakeTranscriptionScript::reconvertCalls), 2);
    EXPECT_EQ (script->read (&FakeTranscriptionScript::transcribeCalls), 1);
    EXPECT_FLOAT_EQ (script->read (&FakeTranscriptionScript::lastNoteSensitivity), 0.2f);
    EXPECT_FLOAT_EQ (script->read (&FakeTranscriptionScript::lastSplitSensitivity), 0.7f);
    // The settings give the length in bars, where 160 ms is 0.08 of the 2 s bar at 120 BPM. The
    // transcriber has to get it in milliseconds.
    EXPECT_FLOAT_EQ (script->read (&FakeTranscriptionScript::lastMinNoteLengthMs), 160.0f);
    EXPECT_EQ (noteOnsOf (takeOf (*p)), (std::vector<std::pair<int, int>> { { 41, 0 } }));   // the second conversion
}

TEST_F (TranscriptionTest, destructionWhileAJobRunsWaitsForItAndDropsItsResult)
{
    auto p = makeProcessor();
    script->setGate (false);
    p->importAudioFile (toneFile ("line.wav").getFullPathName());
    ASSERT_TRUE (script->waitUntilRunning());

    // The gate has to be opened from another thread, because this one is blocked in the destructor
    // until the job ends.
    std::thread opener ([this] {
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        script->setGate (true);
    });

    const auto started = std::chrono::steady_clock::now();
    p.reset();
    const auto waited = std::chrono::steady_clock::now() - started;
    opener.join();

    // Less than the 200 ms of sleep, because the opener may have begun to sleep before the clock
    // was read.
    EXPECT_GE (waited, std::chrono::milliseconds (150));
    // The backend is gone once the destructor returns. The script can still be read because the
    // fixture shares it.
    EXPECT_EQ (script->read (&FakeTranscriptionScript::backendsAlive), 0);

    // The job's posted result finds no processor (the sanitizer build would see it touch one).
    runMessageLoopFor (100);
    EXPECT_TRUE (completions.empty());
}

//==============================================================================
TEST_F (TranscriptionTest, theInstrumentBuildRecordsMidiOnlyAndNeverTranscribes)
{
    auto p = makeProcessor (PluginVariant::instrument);
    SimulatedHost host (*p, rate, 512);

    EXPECT_FALSE (importAndWait (*p, toneFile ("line.wav")));
    // The list proves that the import was answered with false: importAndWait would also return
    // false if no answer came at all.
    EXPECT_EQ (completions, std::vector<bool> { false });
    EXPECT_TRUE (flushedLog (*p).contains ("importAudioFile: ignored in instrument variant (audio transcription unavailable)"));

    const auto before = p->getTranscriptionSettings();
    p->setTranscriptionSettings (0.2f, 0.2f, 1000.0f, 1, 2);
    const auto after = p->getTranscriptionSettings();
    // Compared exactly, since the call must leave the settings untouched rather than store
    // something close to them.
    EXPECT_EQ (after.noteSensitivity, before.noteSensitivity);
    EXPECT_EQ (after.minDurationBars, before.minDurationBars);
    EXPECT_EQ (after.noteRangeLow, before.noteRangeLow);

    p->startRecording();
    EXPECT_TRUE (flushedLog (*p).contains ("Recording started (MIDI-only instrument variant)"));
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> audio (2, 512);
    // 20 blocks are 10240 samples at level 0.5, long and loud enough that the effect variant would
    // transcribe the take.
    for (int b = 0; b < 20; ++b)
    {
        // Filled again for each block, because processBlock gets the buffer for writing and may
        // leave its output in it.
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (audio.getWritePointer (c), 0.5f, 512);
        p->processBlock (audio, midi);
    }
    p->stopRecording();
    EXPECT_EQ (p->getRecorder().getState(), RecordState::stopped);
    EXPECT_EQ (p->getNumCapturedSamples(), 0);

    runMessageLoopFor (50);
    // The factory wasn't called even once, so this variant doesn't so much as load a transcriber.
    EXPECT_EQ (script->read (&FakeTranscriptionScript::backendsMade), 0);
    EXPECT_FALSE (p->isAudioDetected());
}

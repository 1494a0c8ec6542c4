// Transcription through the processor with the real models: the committed recordings of a piano
// playing C4, E4 and G4 (tests/generator/data/make_fixtures.py) in every format the import reads.
#include "generator/MelvantaAudioProcessor.h"
#include "tests/generator/MessageLoop.h"
#include "tests/generator/SimulatedHost.h"
#include "tests/generator/TranscriptionTestSupport.h"
#include "tests/support/SettingsFixture.h"

namespace
{
    // The host runs at this rate, and expectPianoLine divides sample positions by it to get
    // seconds.
    constexpr double rate = 44100.0;
    const std::vector<std::pair<int, double>> pianoLine { { 60, 0.25 }, { 64, 1.00 }, { 67, 1.75 } };   // pitch, onset s
    // At 44100 Hz this allows 2205 samples either way.
    constexpr double onsetToleranceSeconds = 0.05;

    juce::File fixture (const juce::String& name)
    {
        return juce::File (MELVANTA_GENERATOR_TEST_DATA).getChildFile (name);
    }

    // Builds a processor whose transcription backend counts its calls, and a host to drive it.
    // Results arrive through callbacks while the message loop runs, so tests start an action, run
    // the loop until a recorded result appears, and then check the take.
    class TranscriptionEndToEndTest : public SettingsFixture
    {
    protected:
        void SetUp() override
        {
            SettingsFixture::SetUp();
            start();
            processor = std::make_unique<MelvantaAudioProcessor> (PluginVariant::effect);
            // The lambda holds its own shared pointer to the counters, so they stay valid for
            // every backend it creates, whichever is destroyed first.
            processor->setTranscriptionBackendFactory ([c = calls] { return std::make_unique<CountingModelBackend> (c); });
            processor->onTranscriptionComplete = [this] (bool success) { completions.push_back (success); };
            processor->onRetranscriptionDone = [this] { ++retranscriptionsDone; };
            host = std::make_unique<SimulatedHost> (*processor, rate, 512);
        }

        // The host goes first because its destructor takes the play head off the processor through
        // a reference.
        void TearDown() override
        {
            host.reset();
            processor.reset();
            SettingsFixture::TearDown();
        }

        // Lines from the audio thread are flushed before reading, or the newest ones could be
        // absent from the text.
        juce::String flushedLog()
        {
            processor->flushAudioThreadLog();
            return readLog();
        }

        /** The take's notes against the piano line: same pitches in order, onsets close enough. */
        void expectPianoLine (const juce::String& what)
        {
            const auto notes = noteOnsOf (takeOf (*processor));
            // Ends the check on a wrong count, since the loop indexes both lists by the same
            // number.
            ASSERT_EQ (notes.size(), pianoLine.size()) << what;
            for (size_t i = 0; i < notes.size(); ++i)
            {
                EXPECT_EQ (notes[i].first, pianoLine[i].first) << what << " note " << i;
                EXPECT_NEAR (notes[i].second / rate, pianoLine[i].second, onsetToleranceSeconds) << what << " note " << i;
            }
        }

        std::shared_ptr<ModelCalls> calls = std::make_shared<ModelCalls>();
        std::unique_ptr<MelvantaAudioProcessor> processor;
        std::unique_ptr<SimulatedHost> host;
        std::vector<bool> completions;
        int retranscriptionsDone = 0;
    };
}

TEST_F (TranscriptionEndToEndTest, importAudioFileTranscribesThePianoLineFromEveryFormat)
{
    for (const auto* name : { "c4_e4_g4.wav", "c4_e4_g4.flac", "c4_e4_g4.ogg", "c4_e4_g4.aiff", "c4_e4_g4.mp3" })
    {
        ASSERT_TRUE (fixture (name).existsAsFile()) << name;
        // The wait below ends at the first completion, so the one from the previous format must be
        // removed first.
        completions.clear();
        processor->importAudioFile (fixture (name).getFullPathName());
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! completions.empty(); }, 60000)) << name;
        ASSERT_TRUE (completions.front()) << name << "\n"
                                          << flushedLog();
        EXPECT_TRUE (processor->isInputTranscribedAudio()) << name;
        // The imported name leaves out the extension, so it is the same for all five files.
        EXPECT_EQ (processor->getImportedAudioName(), "c4_e4_g4") << name;
        expectPianoLine (name);
    }

    EXPECT_TRUE (flushedLog().contains ("importAudioFile: transcription complete, 3 notes"));
}

TEST_F (TranscriptionEndToEndTest, aNewNoteSensitivityConvertsTheKeptPosteriorgramsWithoutRunningTheModels)
{
    processor->importAudioFile (fixture ("c4_e4_g4.wav").getFullPathName());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! completions.empty(); }, 60000));
    ASSERT_TRUE (completions.front());
    ASSERT_EQ (calls->transcribes.load(), 1);

    const auto s = processor->getTranscriptionSettings();
    // Changes two values and passes the others back as they were read.
    processor->setTranscriptionSettings (0.6f, s.splitSensitivity, 80.0f, s.noteRangeLow, s.noteRangeHigh);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return retranscriptionsDone == 1; }, 60000));

    // The count stays at the one run made by the import; the new notes come from a single
    // reconversion of what that run kept.
    EXPECT_EQ (calls->transcribes.load(), 1);
    EXPECT_EQ (calls->reconverts.load(), 1);
    EXPECT_TRUE (flushedLog().contains ("retranscribeAudio: cached path"));
    expectPianoLine ("after the new sensitivity");
}

TEST_F (TranscriptionEndToEndTest, aTakeOfThePianoLineCapturedBlockByBlockTranscribesAsItsNotes)
{
    std::unique_ptr<juce::AudioFormatReader> reader (processor->getFormatManager().createReaderFor (fixture ("c4_e4_g4.wav")));
    ASSERT_NE (reader, nullptr);
    // One channel is enough: the read below takes only the reader's left channel.
    juce::AudioBuffer<float> line (1, (int) reader->lengthInSamples);
    reader->read (&line, 0, line.getNumSamples(), 0, true, false);

    // The host starts (and so the take) with the line's first sample and stops after its end.
    host->head.playing = true;
    // Does by hand what SimulatedHost::run does, because run clears the audio before processing
    // and would erase the recording.
    for (int start = 0; start < line.getNumSamples(); start += 512)
    {
        // The last block may be shorter than 512. Padding it would make the captured length differ
        // from the line's.
        const auto n = juce::jmin (512, line.getNumSamples() - start);
        host->audio.setSize (2, n, false, false, true);
        // The mono line goes to both channels, which also overwrites whatever the resized buffer
        // held.
        for (int c = 0; c < 2; ++c)
            host->audio.copyFrom (c, 0, line, 0, start, n);
        host->midi.clear();
        processor->processBlock (host->audio, host->midi);
        // Moves the play head on by the block just processed; without this the position would
        // stand still while the transport reports playing.
        host->advance (n);
    }
    host->head.playing = false;
    // The processor learns of the stop from the play head during a block, so one more has to run.
    // Its samples must not join the take, as the exact count below shows.
    host->run (512);

    ASSERT_TRUE (runMessageLoopUntil ([&] { return processor->isInputTranscribedAudio(); }, 60000)) << flushedLog();
    EXPECT_EQ (processor->getNumCapturedSamples(), line.getNumSamples());
    EXPECT_TRUE (flushedLog().contains ("Transcription complete: 3 notes"));
    expectPianoLine ("take");
}

// The whole transcriber with the models embedded in the plug-in, on audio rendered here: what a
// user hears as one note must come out as that note, and what holds no note must give none. On
// two played clips the notes are pinned, so that work on the pipeline's speed cannot move them.

#include "tests/transcription/TestAudio.h"
#include "transcription/AudioTranscriber.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace
{
    // A note heard in the MIDI result. endSeconds is −1 until its end is found and stays so if
    // none comes.
    struct Note
    {
        int pitch;
        double startSeconds;
        double endSeconds;
    };

    // Rebuilds notes from the MIDI events of one transcription. Each note-on opens a note, and
    // each other message closes the earliest open note of its pitch.
    std::vector<Note> transcribe (AudioTranscriber& transcriber, const std::vector<float>& audio, double sampleRate)
    {
        const auto result = transcriber.transcribe (audio.data(), (int) audio.size(), sampleRate);
        std::vector<Note> notes;
        for (const auto metadata : result.midi)
        {
            const auto message = metadata.getMessage();
            // Positions in the MIDI buffer are samples at the caller's rate, so dividing by that
            // rate gives seconds whatever rate the models use.
            const auto seconds = metadata.samplePosition / sampleRate;
            if (message.isNoteOn())
            {
                notes.push_back ({ message.getNoteNumber(), seconds, -1.0 });
            }
            else
            {
                for (auto& note : notes)
                    if (note.pitch == message.getNoteNumber() && note.endSeconds < 0.0)
                    {
                        note.endSeconds = seconds;
                        // Closes one note only, so that with a repeated pitch the first end goes
                        // to the first start.
                        break;
                    }
            }
        }
        return notes;
    }

    // Whole numbers only, so a note survives the trip through a text file unchanged and can be
    // compared exactly.
    struct PinnedNote
    {
        int pitch, startFrame, endFrame, velocity;
    };

    // Writes one line per note with its fields in the order readPinnedNotes expects, so a failed
    // comparison shows the differing notes line by line.
    std::string describe (const std::vector<PinnedNote>& notes)
    {
        std::ostringstream text;
        for (const auto& n : notes)
            text << n.pitch << " " << n.startFrame << " " << n.endFrame << " " << n.velocity << "\n";
        return text.str();
    }

    /** The clip's mono samples and rate, read as the command-line tool reads a file. */
    std::vector<float> readClip (const juce::String& name, double& sampleRate)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const auto file = juce::File (MELVANTA_TRANSCRIPTION_TEST_DATA_DIR).getChildFile (name);
        // The result is null when the file is missing or in no registered format. That, like a
        // clip with more than one channel, gives an empty vector and leaves sampleRate as it was;
        // the caller must check for it.
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader == nullptr || reader->numChannels != 1)
            return {};

        juce::AudioBuffer<float> buffer (1, (int) reader->lengthInSamples);
        // Only the left channel is read, which for a mono clip is all of it.
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, false);
        sampleRate = reader->sampleRate;
        // Copies the samples out, since the buffer ends with this function.
        return { buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples() };
    }

    // A missing file gives an empty list, not an error. Reading stops at the first thing that is
    // not a whole number, and a line cut short is dropped.
    std::vector<PinnedNote> readPinnedNotes (const std::string& name)
    {
        std::ifstream file (std::string (MELVANTA_TRANSCRIPTION_TEST_DATA_DIR) + "/" + name);
        std::vector<PinnedNote> notes;
        PinnedNote n {};
        while (file >> n.pitch >> n.startFrame >> n.endFrame >> n.velocity)
            notes.push_back (n);
        return notes;
    }

    // One transcriber serves the whole suite, built before its first test and destroyed after its
    // last. Each test therefore meets it in the state the previous one left, and no result may
    // depend on that.
    class TranscriptionEndToEnd : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { transcriber = std::make_unique<AudioTranscriber>(); }
        static void TearDownTestSuite() { transcriber.reset(); }

        static std::unique_ptr<AudioTranscriber> transcriber;
    };

    // A static member that is not inline needs this definition outside its class.
    std::unique_ptr<AudioTranscriber> TranscriptionEndToEnd::transcriber;
}

TEST_F (TranscriptionEndToEnd, transcribeFindsOneSecondOfA440HzToneAsOneA4)
{
    // The tone sounds from 0.3 s to 1.3 s and is followed by 0.3 s of silence, so the note can end
    // before the audio does.
    const auto audio = testaudio::harmonicTone (440.0, 44100.0, 1.6, 0.3, 1.0);
    const auto notes = transcribe (*transcriber, audio, 44100.0);

    ASSERT_EQ (notes.size(), 1u);
    EXPECT_EQ (notes[0].pitch, 69);
    EXPECT_NEAR (notes[0].startSeconds, 0.3, 0.06);
    // The end gets more room than the start: the tone has decayed to about half its level by then
    // (exp (−0.7) ≈ 0.5) and fades out.
    EXPECT_NEAR (notes[0].endSeconds, 1.3, 0.15);
}

TEST_F (TranscriptionEndToEnd, transcribeFindsNoNoteInSilenceOrQuietNoise)
{
    struct Case
    {
        const char* name;
        std::vector<float> audio;
    };

    // The decibels follow from the peak levels relative to a full scale of 1: 0.001 is −60 dB and
    // 0.01 is −40 dB. Fixed seeds keep the noise the same from run to run.
    const Case cases[] {
        { "silence", std::vector<float> (44100, 0.0f) },
        { "noise at -60 dBFS", testaudio::noise (11, 44100.0, 2.0, 0.001f) },
        { "noise at -40 dBFS", testaudio::noise (12, 44100.0, 2.0, 0.01f) },
    };

    for (const auto& c : cases)
    {
        const auto notes = transcribe (*transcriber, c.audio, 44100.0);
        EXPECT_TRUE (notes.empty()) << c.name << ": " << notes.size() << " notes, the first at pitch " << (notes.empty() ? 0 : notes[0].pitch);
    }
}

TEST_F (TranscriptionEndToEnd, transcribeFindsTheSameNoteAtEverySampleRate)
{
    // The first rate is the reference for the others, so 22050 Hz must stay at the front.
    const double rates[] { 22050.0, 44100.0, 48000.0 };

    std::vector<std::vector<Note>> found;
    for (const auto rate : rates)
    {
        // The sixth harmonic, 2640 Hz, lies far below the limit of harmonicTone even at 22050 Hz,
        // so each rate gets the same six harmonics.
        found.push_back (transcribe (*transcriber, testaudio::harmonicTone (440.0, rate, 1.6, 0.3, 1.0), rate));
        // Stops the test here, because the loop below reads the first note of every result without
        // asking.
        ASSERT_EQ (found.back().size(), 1u) << rate << " Hz";
        EXPECT_EQ (found.back()[0].pitch, 69) << rate << " Hz";
    }

    // Within two frames (about 23 ms) of the note found at the model's own rate.
    for (size_t i = 1; i < found.size(); ++i)
    {
        EXPECT_NEAR (found[i][0].startSeconds, found[0][0].startSeconds, 0.024) << rates[i] << " Hz";
        EXPECT_NEAR (found[i][0].endSeconds, found[0][0].endSeconds, 0.024) << rates[i] << " Hz";
    }
}

TEST_F (TranscriptionEndToEnd, transcribeFindsThePinnedNotesOfPlayedClips)
{
    // Made by data/make_played_clips.py: a saxophone line at the model's rate and piano passages
    // at 44.1 kHz, with the notes the pipeline found in them when they were made.
    for (const auto* name : { "line_22050", "chords_44100" })
    {
        double rate = 0.0;
        const auto audio = readClip (juce::String (name) + ".wav", rate);
        const auto expected = readPinnedNotes (std::string (name) + ".notes");
        // Without these two checks, a missing clip and a missing list could compare as two equal,
        // empty results.
        ASSERT_FALSE (audio.empty()) << name;
        ASSERT_FALSE (expected.empty()) << name;

        // The MIDI result is ignored. The notes are read from the engine instead, where they still
        // have frames and amplitudes, and they belong to the latest transcription only.
        transcriber->transcribe (audio.data(), (int) audio.size(), rate);
        std::vector<PinnedNote> found;
        for (const auto& e : transcriber->getEngine().getNoteEvents())
            found.push_back ({ e.pitch, e.startFrame, e.endFrame, TranscriptionResult::velocityForAmplitude (e.amplitude) });

        EXPECT_EQ (describe (found), describe (expected)) << name;
    }
}

#pragma once

#include "transcription/NoteCnn.h"
#include "transcription/StreamingResampler.h"
#include "transcription/TranscriptionEngine.h"
#include "transcription/TranscriptionResult.h"

#include <atomic>
#include <memory>
#include <string_view>
#include <vector>

/** Transcribes mono audio of any sample rate into MIDI notes: brings it to 22050 Hz, runs the
    transcription engine and turns its notes into a TranscriptionResult timed in samples of the
    caller's rate. It keeps the engine's posteriorgrams of the last audio, so reconvert can apply
    other sensitivities without running the models again.

    Construction builds the engine and so throws std::runtime_error ("Transcription unavailable:
    <reason>") when the feature model or the note CNN cannot be loaded; an owner that catches it
    has no transcription. transcribe throws std::runtime_error ("Transcription failed: <reason>")
    when the runtime fails on the audio: it never returns a silently empty result for a failure,
    so a job must catch and report it (ready then stays false).

    Each generator processor owns one. transcribe and reconvert run on a transcription job thread,
    one job at a time; the owner writes the three parameter fields only while no job runs, and may
    clear ready from the message thread at any time.
*/
class AudioTranscriber
{
public:
    /** Builds from the models embedded in the plug-in. Throws std::runtime_error (see above). */
    AudioTranscriber();

    /** Builds from the given feature model and note-CNN documents, which must outlive the
        transcriber. Throws std::runtime_error (see above). */
    AudioTranscriber (std::string_view featureModelOrt, const NoteCnn::Documents& cnnDocuments);

    ~AudioTranscriber();

    /** Full transcription of count mono samples at sampleRate. Audio within 1 Hz of 22050 Hz is
        used as it is; anything else is resampled first. Empty input (or a sample rate that is not
        positive) gives the empty result and leaves ready false. Sets ready when done. Throws
        std::runtime_error when the runtime fails. Job thread. */
    TranscriptionResult transcribe (const float* samples, int count, double sampleRate);

    /** Converts the kept posteriorgrams again with other sensitivities (clamped to 0.05..0.95,
        the shortest note to at least 10 ms), which are stored as the new parameter fields. Gives
        the empty result when ready is false. Runs neither model. Job thread. */
    TranscriptionResult reconvert (float newNoteSensitivity, float newSplitSensitivity, float newMinNoteLengthMs);

    /** The pipeline, with the posteriorgrams and notes of the last run. Job thread. */
    const TranscriptionEngine& getEngine() const noexcept { return *engine; }

    // Written by the owner directly before it starts transcribe.
    float noteSensitivity = 0.7f;
    float splitSensitivity = 0.5f;
    float minNoteLengthMs = 80.0f;   // shortest note

    /** The engine holds the posteriorgrams and notes of the audio last given to transcribe; the
        owner clears it (any thread) when that audio no longer counts. */
    std::atomic<bool> ready { false };

private:
    TranscriptionResult buildResult (double sampleRate, double durationSecondsOfSource) const;

    // Declared in this order so that the resampler goes first.
    std::unique_ptr<TranscriptionEngine> engine;
    std::unique_ptr<StreamingResampler> resampler;
    std::vector<float> pipelineInput;

    double sourceSampleRate = 0.0;
    double durationSeconds = 0.0;

    JUCE_DECLARE_NON_COPYABLE (AudioTranscriber)
};

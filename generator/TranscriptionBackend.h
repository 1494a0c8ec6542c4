#pragma once

#include "transcription/TranscriptionResult.h"

#include <functional>
#include <memory>

/** What the processor's transcription jobs ask of a transcriber: a full transcription of mono
    audio, a new note conversion of the kept posteriorgrams, and the flag that says whether those
    posteriorgrams belong to the audio last transcribed.

    The processor makes its one backend when transcription is first needed (the model-backed one,
    or whatever a test's factory makes) and shares it with the job that runs, so that neither
    outlives the other's use. At most one job uses it at a time.

    Threads: setParameters on the message thread while no job runs; transcribe and reconvert on the
    job thread (either may throw); isReady and clearReady on any thread.
*/
class TranscriptionBackend
{
public:
    virtual ~TranscriptionBackend() = default;

    /** The sensitivities (0.05..0.95) and the shortest note in milliseconds for the next transcribe. */
    virtual void setParameters (float noteSensitivity, float splitSensitivity, float minNoteLengthMs) = 0;

    /** Transcribes mono audio at any rate; the result is timed in samples of that rate. */
    virtual TranscriptionResult transcribe (const float* samples, int count, double sampleRate) = 0;

    /** The kept posteriorgrams converted again; the empty result when none are kept. */
    virtual TranscriptionResult reconvert (float noteSensitivity, float splitSensitivity, float minNoteLengthMs) = 0;

    virtual bool isReady() const noexcept = 0;
    virtual void clearReady() noexcept = 0;

    /** Makes a backend; may throw when its models cannot be loaded. */
    using Factory = std::function<std::unique_ptr<TranscriptionBackend>()>;

    /** The backend over the embedded models (AudioTranscriber). Throws std::exception when a
        model fails to load. */
    static std::unique_ptr<TranscriptionBackend> createModelBackend();
};

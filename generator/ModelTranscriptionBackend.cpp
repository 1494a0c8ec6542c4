// The transcription backend over the embedded models.
#include "generator/TranscriptionBackend.h"

#include "transcription/AudioTranscriber.h"

namespace
{
    // Adapts an AudioTranscriber to the backend interface by forwarding each call. setParameters
    // leaves its values in the transcriber's fields, whereas reconvert hands its own over as
    // arguments and does not store them here.
    class ModelTranscriptionBackend final : public TranscriptionBackend
    {
    public:
        void setParameters (float noteSensitivity, float splitSensitivity, float minNoteLengthMs) override
        {
            transcriber.noteSensitivity = noteSensitivity;
            transcriber.splitSensitivity = splitSensitivity;
            transcriber.minNoteLengthMs = minNoteLengthMs;
        }

        TranscriptionResult transcribe (const float* samples, int count, double sampleRate) override
        {
            return transcriber.transcribe (samples, count, sampleRate);
        }

        TranscriptionResult reconvert (float noteSensitivity, float splitSensitivity, float minNoteLengthMs) override
        {
            return transcriber.reconvert (noteSensitivity, splitSensitivity, minNoteLengthMs);
        }

        // The flag belongs to the transcriber; this class only reads it or resets it to false.
        bool isReady() const noexcept override { return transcriber.ready.load(); }
        void clearReady() noexcept override { transcriber.ready.store (false); }

    private:
        AudioTranscriber transcriber;   // its constructor loads the models and may throw
    };
}

// An exception from loading the models passes through to the caller, so a failure never shows up
// as a null pointer.
std::unique_ptr<TranscriptionBackend> TranscriptionBackend::createModelBackend()
{
    return std::make_unique<ModelTranscriptionBackend>();
}

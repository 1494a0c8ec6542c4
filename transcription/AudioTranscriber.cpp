/*
 * Brings mono audio to the pipeline's rate, lets the engine find the notes and packs them into a
 * result. transcribe does the full run and remembers the source's rate and duration; reconvert
 * relies on those and on what the engine kept, so it works only while ready is set. Both finish in
 * buildResult, which reads the engine's current notes.
 */
#include "transcription/AudioTranscriber.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double pipelineRate = NoteEvent::featureSampleRate;
}

AudioTranscriber::AudioTranscriber()
    : engine (std::make_unique<TranscriptionEngine>()),
      resampler (std::make_unique<StreamingResampler>())
{
}

AudioTranscriber::AudioTranscriber (std::string_view featureModelOrt, const NoteCnn::Documents& cnnDocuments)
    : engine (std::make_unique<TranscriptionEngine> (featureModelOrt, cnnDocuments)),
      resampler (std::make_unique<StreamingResampler>())
{
}

AudioTranscriber::~AudioTranscriber()
{
    resampler.reset();
    engine.reset();
}

TranscriptionResult AudioTranscriber::transcribe (const float* samples, int count, double sampleRate)
{
    // Cleared before anything can throw, so after a failed run reconvert gives the empty result.
    ready = false;

    // The negated comparison also catches NaN, for which every ordering comparison is false.
    if (samples == nullptr || count <= 0 || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return {};

    const auto duration = count / sampleRate;

    int length = count;
    if (std::abs (sampleRate - pipelineRate) < 1.0)
    {
        pipelineInput.assign (samples, samples + count);
    }
    else
    {
        // 100 samples of room; more only for rates so low that the history alone would need it.
        const auto wanted = (size_t) std::floor (count * pipelineRate / sampleRate) + 100;
        // At 44100 Hz, 1000 samples make wanted 500 + 100 = 600. This bound counts the resampler's
        // history as further input, and the larger of the two sizes the buffer.
        const auto produced = (size_t) std::floor ((count + StreamingResampler::historyLength) * pipelineRate / sampleRate) + 2;
        pipelineInput.assign (std::max (wanted, produced), 0.0f);
        resampler->prepare (sampleRate, count, pipelineRate);
        resampler->reset();
        length = resampler->process (samples, pipelineInput.data(), count);
    }

    engine->reset();
    engine->setParameters (noteSensitivity, splitSensitivity, minNoteLengthMs);
    engine->transcribeToNotes (pipelineInput.data(), length);

    // The copy is only needed during the run.
    std::vector<float>().swap (pipelineInput);

    sourceSampleRate = sampleRate;
    durationSeconds = duration;
    ready = true;
    return buildResult (sourceSampleRate, durationSeconds);
}

TranscriptionResult AudioTranscriber::reconvert (float newNoteSensitivity, float newSplitSensitivity, float newMinNoteLengthMs)
{
    if (! ready)
        return {};

    // A request of 1.2 is stored as 0.95. transcribe, by contrast, uses the fields without
    // clamping them.
    noteSensitivity = juce::jlimit (0.05f, 0.95f, newNoteSensitivity);
    splitSensitivity = juce::jlimit (0.05f, 0.95f, newSplitSensitivity);
    minNoteLengthMs = std::max (10.0f, newMinNoteLengthMs);

    engine->setParameters (noteSensitivity, splitSensitivity, minNoteLengthMs);
    engine->reconvertNotes();
    return buildResult (sourceSampleRate, durationSeconds);
}

TranscriptionResult AudioTranscriber::buildResult (double sampleRate, double durationSecondsOfSource) const
{
    return TranscriptionResult::fromNoteEvents (engine->getNoteEvents(), sampleRate, durationSecondsOfSource);
}

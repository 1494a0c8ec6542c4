#pragma once

#include "generator/MelvantaAudioProcessor.h"

// The processor's transcription jobs, shared by the files that start them and the one that runs
// and applies them (Transcription.cpp, TranscriptionJobs.cpp). Private to the processor.

/** One job's input, copied on the message thread when it starts. */
struct MelvantaAudioProcessor::TranscriptionJob
{
    enum class Kind
    {
        import,
        take,
        retranscription
    };

    Kind kind = Kind::take;
    std::shared_ptr<const std::vector<float>> samples;
    double sampleRate = 44100.0;
    double tempo = 120.0;
    float noteSensitivity = 0.7f, splitSensitivity = 0.5f, minNoteLengthMs = 80.0f;
    juce::uint64 input = 0;   // the input it transcribes for
};

/** What a job posts back to the message thread. */
struct MelvantaAudioProcessor::TranscriptionOutcome
{
    TranscriptionJob::Kind kind = TranscriptionJob::Kind::take;
    double sampleRate = 44100.0;
    double tempo = 120.0;
    juce::uint64 input = 0;
    bool succeeded = false;
    juce::String error;
    TranscriptionResult result;
};

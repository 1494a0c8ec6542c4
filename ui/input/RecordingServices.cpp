/*
 * Relays two processor callbacks to replaceable members. The lambdas look the member up when they
 * run, so it may be set, changed or emptied at any time after construction.
 */
#include "ui/input/RecordingServices.h"

RecordingServices::RecordingServices (MelvantaAudioProcessor& p)
    : processor (p)
{
    processor.onTranscriptionComplete = [this] (bool success) {
        if (transcriptionCompleteCallback)
            transcriptionCompleteCallback (success);
    };

    processor.onRetranscriptionDone = [this] {
        if (retranscriptionDoneCallback)
            retranscriptionDoneCallback();
    };
}

RecordingServices::~RecordingServices()
{
    // Both handlers capture this, so they must not outlive the object.
    processor.onTranscriptionComplete = nullptr;
    processor.onRetranscriptionDone = nullptr;
}

void RecordingServices::startRecording()
{
    processor.startRecording();
}

void RecordingServices::stopRecording()
{
    processor.stopRecording();
}

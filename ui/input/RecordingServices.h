#pragma once

#include "generator/MelvantaAudioProcessor.h"

#include <functional>

/** The recording and transcription services that the input panels ask of the processor: start and
    stop a take (the effect build captures the input audio with it and transcribes a take with
    audio when it ends; its notes arrive later and the processor's record-state update announces
    them), and the flags that say what the current input is.

    It installs the processor's two transcription callbacks while it lives and forwards them to
    its own, so the panel may set and clear those at will; the destructor takes them back out of
    the processor, so nothing calls into a panel that has gone.

    Message thread. One per left panel.
*/
class RecordingServices
{
public:
    explicit RecordingServices (MelvantaAudioProcessor& processor);
    ~RecordingServices();

    /** Starts a take at the host's tempo and sample rate. */
    void startRecording();

    /** Ends a running take (note-offs for held notes). With loud enough audio the effect build
        starts its transcription; the MIDI take is the input until the notes arrive. */
    void stopRecording();

    /** Whether the current input is transcribed audio, came from an imported audio file, or is
        being transcribed. */
    bool hasTranscribedAudio() const noexcept { return processor.isInputTranscribedAudio(); }
    bool isImportedAudio() const noexcept { return processor.isInputImportedAudio(); }
    bool isTranscriptionRunning() const noexcept { return processor.isTranscriptionRunning(); }

    /** Called when an audio import's transcription ends (true: its notes are the recording) and
        after a re-transcription installed new notes. */
    std::function<void (bool success)> transcriptionCompleteCallback;
    std::function<void()> retranscriptionDoneCallback;

private:
    MelvantaAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE (RecordingServices)
};
